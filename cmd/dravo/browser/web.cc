// Browser panes' life: the entry and its web view, what the page reports, what the daemon is
// told, opening a page and find in page.

#include <cctype>
#include <memory>
#include <string>

#include "base/http/url.h"
#include "cmd/dravo/browser/browser.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "internal/dravo/client/methods.h"
#include "internal/dravo/proto/proto.h"
#include "vexa/mainloop.h"
#include "vexa/pagehandlers.h"

namespace dravo::app {

namespace {

std::string lowerScheme(std::string_view u) {
  std::string s(u.substr(0, u.find(':')));
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// Addresses the daemon's state may hand a pane: pages of the web and the blank page. Others
// (file:, javascript:...) would let anyone who can write the daemon's state open local files
// or run script in whatever site the pane shows.
bool stateAddress(std::string_view u) {
  if (u == blankPage) return true;
  if (u.find(':') == std::string_view::npos) return false;
  const std::string scheme = lowerScheme(u);
  return scheme == "http" || scheme == "https";
}

// Where a page's links and frames may go: the web, its own documents and local files.
// Schemes of the app's own (its front end and anything it registers) stay out of reach.
bool pageMayOpen(std::string_view u) {
  if (u.find(':') == std::string_view::npos) return false;
  const std::string scheme = lowerScheme(u);
  for (std::string_view ok : {"http", "https", "about", "data", "blob", "file"}) {
    if (scheme == ok) return true;
  }
  return false;
}

}  // namespace

void webEntry::load(const std::string& text) {
  // A typed script address would run inside the site the pane shows.
  std::string_view typed = text;
  while (!typed.empty() && (typed.front() == ' ' || typed.front() == '\t')) typed.remove_prefix(1);
  if (typed.find(':') != std::string_view::npos && lowerScheme(typed) == "javascript") {
    err = "Script addresses are not opened in a pane: " + std::string(typed);
    return;
  }
  const std::string u = proto::BrowserURL(text);
  url = u;
  address = u == blankPage ? std::string() : u;
  err.clear();
  stopped = false;
  if (!view) return;
  if (auto st = view->Page()->LoadURL(u); !st) err = st.error().Message();
  loading = true;
}

void webEntry::reload() {
  stopped = false;
  if (!live()) return;
  view->Page()->Reload();
  loading = true;
}

void webEntry::processGone(base::MonoTime now) {
  // A page that ends its process as soon as it runs would be reloaded for ever.
  const bool again = goneAt && now - *goneAt < pageGoneAgain;
  goneAt = now;
  loading = false;
  if (again) {
    stopped = true;
    return;
  }
  reload();
}

void webEntry::syncNav() {
  if (!live()) return;
  vexa::Page* pg = view->Page();
  back = pg->CanGoBack();
  fwd = pg->CanGoForward();
  loading = pg->IsLoading();
}

webEntry& App::ensureWeb(const proto::Pane& p) {
  if (auto it = webs.find(p.ID); it != webs.end()) return *it->second;
  auto e = std::make_shared<webEntry>();
  e->url = p.URL;
  e->title = p.Title;
  e->address = p.URL;
  e->told = {p.URL, p.Title};
  if (p.URL == blankPage) {
    e->address.clear();
    e->focusAddress = true;
  }
  // Kept before the view is made, so a failure is not tried again every frame.
  webs[p.ID] = e;
  if (!win) return *e;

  vexa::WebViewOptions o;
  o.Page.DevTools = 1;
  o.Page.UserAgentSuffix = "Version/18.0 Safari/605.1.15";
  // No page in a pane is trusted: none calls the app's services, gets the camera or the
  // microphone by default, or receives dropped paths.
  o.Page.Untrusted = true;
  if (set.BlockAds) {
    compileAds();
    o.Page.ContentRules = ads.rules;
  }
  auto v = win->NewWebView(o);
  if (!v) {
    e->err = v.error().Message();
    return *e;
  }
  e->view = std::move(*v);
  vexa::Page* pg = e->view->Page();
  const std::weak_ptr<App> weak = weak_from_this();
  const std::weak_ptr<webEntry> we = e;
  const std::string id = p.ID;
  // The posted work of the page's events, while the pane still has this very entry.
  auto post = [weak, we, id](std::function<void(App&, webEntry&)> fn) {
    auto self = weak.lock();
    if (!self) return;
    self->update([weak, we, id, fn = std::move(fn)] {
      auto a = weak.lock();
      auto entry = we.lock();
      if (!a || !entry) return;
      auto it = a->webs.find(id);
      if (it == a->webs.end() || it->second != entry) return;
      fn(*a, *entry);
    });
  };
  e->unlisten.push_back(pg->OnDidNavigate([post, id](const std::string& url) {
    post([url, id](App& a, webEntry& en) {
      en.url = url;
      // A new document has no title until it reports one: one without a title is named by its
      // address, not by the page before it.
      en.title.clear();
      en.err.clear();
      en.stopped = false;
      en.iconURL.clear();
      if (!en.editing) en.address = url == blankPage ? std::string() : url;
      en.syncNav();
      a.tellPage(id, en);
    });
  }));
  e->unlisten.push_back(pg->OnPageTitleUpdated([post, id](vexa::TitleEvent& ev) {
    post([title = ev.Title, id](App& a, webEntry& en) {
      en.title = title;
      if (en.live()) {
        if (std::string u = en.view->Page()->URL(); !u.empty()) {
          en.url = u;
          if (!en.editing) en.address = u == blankPage ? std::string() : u;
        }
      }
      en.syncNav();
      a.tellPage(id, en);
      a.findFavicon(id);
    });
  }));
  e->unlisten.push_back(pg->OnDidFinishLoad([post, id] {
    post([id](App& a, webEntry& en) {
      en.syncNav();
      a.findFavicon(id);
    });
  }));
  e->unlisten.push_back(pg->OnDidFailLoad([post](vexa::LoadError& le) {
    post([code = le.Code, desc = le.Description](App&, webEntry& en) {
      en.syncNav();
      // Cancelled by the next navigation.
      if (code == -999) return;
      if (!desc.empty()) en.err = desc;
    });
  }));
  // A browser pane browses: links and frames of every site load (a page without a listener
  // would keep to its own origin), while the page stays untrusted.
  e->unlisten.push_back(pg->OnWillNavigate([](vexa::NavigateEvent& ev) {
    if (!pageMayOpen(ev.URL)) ev.PreventDefault();
  }));
  // An untrusted page downloads only while someone listens; the default path stands.
  e->unlisten.push_back(vexa::OnWillDownload(pg, [](vexa::DownloadEvent&) {}));
  e->unlisten.push_back(pg->OnRenderProcessGone([post](const std::string&) {
    post([](App& a, webEntry& en) { en.processGone(a.clock().Now()); });
  }));

  if (p.URL != blankPage) {
    if (stateAddress(p.URL)) {
      e->load(p.URL);
    } else {
      e->err = "This address is not opened from the session's state: " + p.URL;
    }
  }
  return *e;
}

void App::dropWeb(const std::string& pane) {
  auto it = webs.find(pane);
  if (it == webs.end()) return;
  std::shared_ptr<webEntry> e = it->second;
  webs.erase(it);
  if (!e->view) return;
  for (auto& off : e->unlisten) {
    if (off) off();
  }
  e->unlisten.clear();
  vexa::postMain([v = e->view] { v->Destroy(); });
}

bool App::isBrowser(const std::string& pane) const {
  for (const auto& s : st.Sessions) {
    for (const auto& p : s.Panes) {
      if (p.ID == pane) return p.Browser();
    }
  }
  return false;
}

std::vector<std::string> App::webPanes() const {
  std::vector<std::string> ids;
  ids.reserve(webs.size());
  for (const auto& [id, e] : webs) ids.push_back(id);
  return ids;
}

namespace {

// A page's address as the daemon keeps it: a user and password typed into the address stay in
// the view and never reach the daemon's state.
std::string withoutUser(const std::string& url) {
  auto u = base::http::ParseURL(url);
  if (!u || u->userinfo.empty()) return url;
  u->userinfo.clear();
  return u->String();
}

}  // namespace

void App::tellPage(const std::string& pane, webEntry& e) {
  if (e.url.empty() || std::pair(e.url, e.title) == e.told) return;
  e.told = {e.url, e.title};
  const std::string url = withoutUser(e.url);
  for (auto& s : st.Sessions) {
    for (auto& p : s.Panes) {
      if (p.ID != pane) continue;
      p.URL = url;
      p.Title = e.title;
    }
  }
  reportOn(hostOf(pane), "page " + pane, "pane.page", paramsOf(client::PageParams{pane, url, e.title}));
}

void App::openBrowser(const std::string& url) {
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr) return;
  const std::string pane = focusOf(*s);
  if (url.empty() && isBrowser(pane)) {
    if (auto it = webs.find(pane); it != webs.end()) it->second->focusAddress = true;
    return;
  }
  client::CreateParams p;
  p.Split = pane;
  p.Direction = "right";
  // Typed text ("example.com", "localhost:3000") as the address field would load it: the
  // pane takes only web addresses from the session's state.
  p.URL = url.empty() ? std::string(blankPage) : proto::BrowserURL(url);
  split(*s, std::move(p));
}

void App::focusAddress() {
  const proto::Session* s = sessionByID(selected);
  if (s == nullptr) return;
  if (auto it = webs.find(focusOf(*s)); it != webs.end()) it->second->focusAddress = true;
}

void App::findInPage(const std::string& pane, bool next, bool back) {
  auto it = webs.find(pane);
  if (it == webs.end() || !it->second->view) return;
  std::shared_ptr<webEntry> e = it->second;
  e->findText = find.query;
  const int64_t seq = ++e->findSeq;
  std::shared_ptr<vexa::WebView> v = e->view;
  if (e->findText.empty()) {
    e->found = {};
    go([v] {
      if (!v->IsDestroyed()) v->Page()->StopFindInPage();
    });
    return;
  }
  const std::weak_ptr<App> weak = weak_from_this();
  const std::weak_ptr<webEntry> we = e;
  go([weak, we, v, seq, text = e->findText, next, back] {
    if (v->IsDestroyed()) return;
    auto r = v->Page()->FindInPage(text, vexa::FindOptions{.MatchCase = false, .Backward = back, .FindNext = next});
    auto self = weak.lock();
    if (!self || !r) return;
    self->update([we, seq, found = *r] {
      auto en = we.lock();
      if (!en || en->findSeq != seq) return;
      en->found = found;
    });
  });
}

void App::stopFindInPage(const std::string& pane) {
  auto it = webs.find(pane);
  if (it == webs.end() || !it->second->view) return;
  it->second->findText.clear();
  it->second->findSeq++;
  it->second->found = {};
  go([v = it->second->view] {
    if (!v->IsDestroyed()) v->Page()->StopFindInPage();
  });
}

}  // namespace dravo::app
