/*
 * Builds the update prompt's HTML from a template and ties its window to the running session.
 * openWindow loads a document that already embeds the session's current view; from then on the
 * page talks to the service, where Watch streams views to it and Fit and Respond carry its size
 * and answers back. Each service call looks up the current session again through caller, so a call
 * from another window gets an error instead of reaching the session.
 */
#include "vexa/plugins/updater/web.h"

#include "base/base64.h"
#include "base/embed.h"
#include "base/random.h"
#include "vexa/plugins/updater/session.h"
#include "vexa/plugins/updater/updater.h"
#include "vexa/window.h"

namespace vexa::updater {

const base::embed::FS& pageFiles();

// Filled during static initialization, so code that runs before main must not rely on it. If the
// read fails the template is empty, and page then returns an empty document.
const std::string_view pageHTML = pageFiles().Read("page.html").value_or("");

namespace {

std::string nonce() { return base::base64::Encode(base::RandomBytes(16)); }

// Quotes are escaped as well as angle brackets, so the result also fits inside an attribute value
// such as lang.
std::string escaped(std::string_view s) {
  std::string out;
  markdown::escape(out, s);
  return out;
}

// Replaces every "{{name}}" of the table in one pass; replaced text is never searched again.
std::string fill(std::string_view tmpl, const std::vector<std::pair<std::string_view, std::string>>& with) {
  std::string out;
  out.reserve(tmpl.size() + 4096);
  size_t at = 0;
  while (at < tmpl.size()) {
    size_t open = tmpl.find("{{", at);
    if (open == std::string_view::npos) break;
    size_t close = tmpl.find("}}", open + 2);
    // An opening "{{" without an end stops the search; the append after the loop copies the rest
    // as it stands.
    if (close == std::string_view::npos) break;
    std::string_view name = tmpl.substr(open + 2, close - open - 2);
    const std::string* value = nullptr;
    for (const auto& [k, v] : with) {
      if (k == name) value = &v;
    }
    // An unknown name keeps its "{{" and the search resumes right behind it, so in "{{x {{lang}}"
    // the inner placeholder is still replaced.
    if (value == nullptr) {
      out.append(tmpl.substr(at, open + 2 - at));
      at = open + 2;
      continue;
    }
    out.append(tmpl.substr(at, open - at));
    out += *value;
    at = close + 2;
  }
  out.append(tmpl.substr(at));
  return out;
}

// The session whose window made the call; none for every other caller.
std::shared_ptr<session> caller(updater& u, const CallContext& ctx) {
  auto s = u.currentSession();
  if (!s || ctx.Caller == nullptr) return nullptr;
  auto w = s->window();
  // The match is by identity of the native window, so a session that has no window yet matches no
  // caller.
  if (!w || w->native().get() != ctx.Caller) return nullptr;
  return s;
}

base::Status refused() { return base::Err(base::Error(std::string(notUpdateWindow))); }

}  // namespace

pageView newPageView(const frontend::View& v) {
  pageView p;
  p.Prompt = v.Prompt;
  p.Release = v.Release;
  p.Title = v.Title;
  p.Message = v.Message;
  p.Detail = v.Detail;
  p.Bar = v.Bar;
  p.Progress = v.Progress;
  p.Checkbox = v.Checkbox;
  p.Checked = v.Checked;
  p.Buttons = v.Buttons;
  // Empty notes stay an empty string, which omitempty then keeps out of the JSON.
  if (!v.Notes.empty()) p.Notes = markdown::HTML(v.Notes);
  return p;
}

std::string iconURL(frontend::Session& s) {
  std::string png = s.Icon();
  return png.empty() ? "" : "data:image/png;base64," + base::base64::Encode(png);
}

// The value table is built once per call, so each "{{nonce}}" in the document gets the same value.
// The icon is inserted unescaped and must already fit an attribute, as the result of iconURL does.
// If marshalling fails the view is empty and the script reads "[][0]", which still parses and
// gives undefined.
std::string page(const frontend::Texts& t, const std::string& icon, const frontend::View& v) {
  // base::json writes < > & U+2028 U+2029 as \u escapes, so the text cannot end the script.
  std::string view = base::json::Marshal(newPageView(v)).value_or("");
  return fill(pageHTML, {{"lang", escaped(t.Lang)},
                         {"dir", t.RTL ? "rtl" : "ltr"},
                         {"background", "#ececec"},
                         {"darkBackground", "#1e1e1e"},
                         {"title", escaped(t.Title)},
                         {"releaseNotes", escaped(t.ReleaseNotes)},
                         {"automaticDownloads", escaped(t.AutomaticDownloads)},
                         {"nonce", nonce()},
                         {"icon", icon},
                         {"view", std::move(view)}});
}

void openWindow(std::shared_ptr<frontend::Session> s) {
  auto w = s->NewWindow(nullptr);
  if (!w || w->Page() == nullptr) return;
  w->Page()->OnWillNavigate([](NavigateEvent& e) {
    e.PreventDefault();
    // The navigation is already cancelled here, so the prompt's page stays in place; what is left
    // is to open a user's link outside the window if its address passes SafeURL.
    if (!e.UserInitiated || !markdown::SafeURL(e.URL)) return;
    ops().go([url = e.URL] { ops().openExternal(url); });
  });
  bool user = s->User();
  // A shared pointer captured by the window's own handler would make the window keep itself alive.
  std::weak_ptr<vexa::Window> weak = w;
  w->OnReadyToShow([weak, user] {
    if (auto w = weak.lock()) frontend::show(frontend::presentable(w), user);
  });
  std::string html = page(s->Texts(), iconURL(*s), s->Current().first);
  // The task owns the window until the load is done, and asks for the page again because it may be
  // gone by the time the task runs.
  ops().runOnMain([w, html = std::move(html)] {
    if (auto* p = w->Page()) p->LoadHTML(html, "");
  });
}

// The handlers capture the shared pointer, so the updater lives at least as long as the service's
// methods.
std::shared_ptr<vexa::Service> pageService(std::shared_ptr<updater> u) {
  auto svc = std::make_shared<vexa::Service>("updater");
  svc->Method("Watch",
              [u](CallContext ctx, std::shared_ptr<Channel<pageView>> views) -> base::Status {
                auto s = caller(*u, ctx);
                if (!s) return refused();
                for (;;) {
                  // The view is read together with its change signal and sent before the wait, so
                  // a new watcher gets the current view at once.
                  auto [v, changed] = s->Current();
                  if (!views->Send(newPageView(v))) return base::Ok();
                  frontend::waitAny({changed, ctx.Done, s->Done()});
                  // Checked before the next read: if the view changes just as the session ends,
                  // that last view is not sent.
                  if (ctx.Done.stop_requested() || s->Done().stop_requested()) return base::Ok();
                }
              })
      .Method("Fit",
              [u](CallContext ctx, int64_t width, int64_t height) -> base::Status {
                auto s = caller(*u, ctx);
                if (!s) return refused();
                s->Fit(width, height);
                return base::Ok();
              })
      .Method("Respond", [u](CallContext ctx, int64_t prompt, std::string action, bool automaticDownloads) -> base::Status {
        auto s = caller(*u, ctx);
        if (!s) return refused();
        s->Respond(prompt, action, automaticDownloads);
        return base::Ok();
      });
  return svc;
}

vexa::Plugin Plugin() { return makePlugin(Options{}, openWindow); }

}  // namespace vexa::updater
