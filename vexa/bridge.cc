// The page bridge on the app side: what a page posts, and the framework events sent back.

#include "vexa/bridge.h"

#include <cmath>
#include <thread>

#include "base/embed.h"
#include "base/format.h"
#include "base/json.h"
#include "vexa/app.h"
#include "vexa/app_locale.h"
#include "vexa/backend.h"
#include "vexa/modules.h"
#include "vexa/pagehandlers.h"
#include "vexa/plugins.h"
#include "vexa/scheme.h"
#include "vexa/services.h"
#include "vexa/webview.h"
#include "vexa/window_internal.h"

namespace vexa {

const base::embed::FS& bridgeFiles();

namespace {

// Untrusted pages' messages are bounded; the secret counts.
constexpr size_t kMaxUntrustedMessage = 4096;
constexpr std::string_view kCallPrefix = R"({"t":"call",)";

// If marshalling fails the result is an empty JSON string, which keeps the text around it valid.
std::string quote(std::string_view s) { return base::json::Marshal(std::string(s)).value_or("\"\""); }

// Compatibility quoting for text inside a script: HTML-significant characters and the two
// JavaScript line separators escaped, so the configuration cannot end a script element.
std::string scriptSafe(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); i++) {
    char c = json[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xe2' && i + 2 < json.size() && json[i + 1] == '\x80' && (json[i + 2] == '\xa8' || json[i + 2] == '\xa9')) {
      out += json[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Converts native sizes to the page's own units: a height of 28 at zoom 2 is 14 for the page. A
// zoom of zero or less counts as 1, which avoids dividing by zero.
double perZoom(double v, double zoom) { return v / (zoom <= 0 ? 1 : zoom); }

std::string number(double v) { return base::json::Marshal(base::json::Value(v)).value_or("0"); }

std::string direction() { return appRightToLeft() ? "rtl" : "ltr"; }

std::string localePayload(const std::string& locale) {
  return R"({"locale":)" + quote(locale) + R"(,"dir":)" + quote(direction()) + "}";
}

std::string fitPayload(const fitContent& f) {
  return R"({"minWidth":)" + number(perZoom(f.min.Width, f.zoom)) + R"(,"minHeight":)" +
         number(perZoom(f.min.Height, f.zoom)) + R"(,"maxWidth":)" + number(perZoom(f.max.Width, f.zoom)) +
         R"(,"maxHeight":)" + number(perZoom(f.max.Height, f.zoom)) + "}";
}

std::string titleBarPayload(int height, int left, int right, double zoom) {
  return R"({"height":)" + number(perZoom(height, zoom)) + R"(,"left":)" + number(perZoom(left, zoom)) +
         R"(,"right":)" + number(perZoom(right, zoom)) + "}";
}

// The test on window.__vexa makes the script do nothing in a document where the bridge has not
// been set up.
std::string receiveScript(const pageMessage& m) { return "window.__vexa&&window.__vexa.receive(" + m.head + m.value + m.tail + ");"; }

// A missing or non-numeric member reads as 0, so callers cannot tell it from a real 0.
double member(const base::json::Value& v, std::string_view key) {
  const auto* m = v.Find(key);
  if (m == nullptr) return 0;
  return m->AsDouble().value_or(0);
}

std::string text(const base::json::Value& v, std::string_view key) {
  const auto* m = v.Find(key);
  return m != nullptr && m->IsString() ? m->string_value() : std::string();
}

void installScripts(Window& w) {
  // The list is kept on the window as well as given to the native view, because sendPreferences
  // later compares and replaces a single entry of it.
  w.userScripts_ = pageScripts(w);
  w.native_->SetUserScripts(w.userScripts_);
}

}  // namespace

pageMessage eventMessage(const std::string& name, std::string payload) {
  // The name is quoted here but the payload goes in as it is, so it must already be valid JSON. A
  // locale event reads {"t":"event","n":"vexa:locale","p":{"locale":"ja","dir":"ltr"}}.
  return pageMessage{R"({"t":"event","n":)" + quote(name) + R"(,"p":)", std::move(payload), "}"};
}

std::string bridgeScriptText(std::string_view library, std::string_view configJSON) {
  std::string s;
  s.reserve(library.size() + configJSON.size() + 64);
  s += "(function(__VEXA_CONFIG__){\n";
  // The library goes in unescaped, since it is code; only the configuration passes through
  // scriptSafe. If the library's last line is a // comment it must end in a newline, or the
  // closing bracket after it would become part of the comment.
  s += library;
  s += "})(";
  s += scriptSafe(configJSON);
  s += ");";
  return s;
}

std::string bridgeConfig(Window& w) {
  std::string c = R"({"platform":)" + quote(backend().Name()) + R"(,"windowId":)" +
                  std::to_string(w.hostWindow()->ID()) + R"(,"version":)" + quote(kBridgeVersion) +
                  R"(,"secret":)" + quote(w.secret_) + R"(,"locale":)" + quote(App().Locale()) + R"(,"dir":)" +
                  quote(direction());
  // The object is still open at this point, so optional members can be added before the closing
  // brace.
  if (w.fit_) c += R"(,"fit":)" + fitPayload(*w.fit_);
  return c + "}";
}

std::string titleBarScript(int height, int left, int right, double zoom) {
  return receiveScript(eventMessage("vexa:title-bar", titleBarPayload(height, left, right, zoom)));
}

std::string preferencesScript() {
  return receiveScript(eventMessage("vexa:preferences", Theme().preferences().MarshalJSON()));
}

// False means the message was refused: too long for an untrusted page, or without the window's
// secret in front. Once the secret matches the result is true, even for broken JSON or an unknown
// kind.
bool handleMessage(Window& w, const std::string& msg) {
  if (w.untrusted_ && msg.size() > kMaxUntrustedMessage) return false;
  // An empty secret has to be ruled out first, because every string starts with the empty string.
  if (w.secret_.empty() || !msg.starts_with(w.secret_)) return false;
  std::string_view body = std::string_view(msg).substr(w.secret_.size());
  // Calls are told by their first twelve bytes, never decoded here.
  if (body.size() > kCallPrefix.size() && body.starts_with(kCallPrefix)) {
    startCall(w, std::string(body));
    return true;
  }
  base::json::Value v;
  if (!base::json::Unmarshal(body, v) || !v.IsObject()) return true;
  std::string kind = text(v, "t");
  if (kind == "drag") {
    if (!w.untrusted_ && w.native_) w.native_->StartDrag();
  } else if (kind == "dblclick") {
    if (!w.untrusted_ && w.native_) w.native_->TitleBarDoubleClicked();
  } else if (kind == "drop") {
    if (!w.native_) return true;
    // The page supplies only the position; the list of files comes from the native view. Fractions
    // are cut toward zero, so 12.7 becomes 12.
    w.filesDropped(w.native_->DroppedFiles(), static_cast<int64_t>(std::trunc(member(v, "x"))),
                   static_cast<int64_t>(std::trunc(member(v, "y"))));
  } else if (kind == "chan-ack") {
    // The channel is looked up by number and key together; an acknowledgement for a channel that
    // is not found is dropped.
    if (auto c = findChannel(w, static_cast<int64_t>(member(v, "c")), text(v, "k"))) c->ack(static_cast<int64_t>(member(v, "n")));
  } else if (kind == "chan-close") {
    pageClosedChannel(w, static_cast<int64_t>(member(v, "c")), text(v, "k"));
  } else if (kind == "escape") {
    escape(w);
  } else if (kind == "dom-ready") {
    w.domReadyNow();
  } else if (kind == "theme-color") {
    std::string c = text(v, "v");
    // An empty or unreadable colour both end as nullopt, which removes the colour set before.
    auto parsed = c.empty() ? base::Result<platform::Color>(base::Err("none")) : parseColor(c);
    w.setThemeColor(parsed ? std::optional<platform::Color>(*parsed) : std::nullopt);
  } else if (kind == "content-size") {
    fitContentSize(w, {member(v, "w"), member(v, "h"), member(v, "sw"), member(v, "sh")});
  } else if (kind == "context-menu") {
    // Without a listener there is no use for the target, so the fields are not read.
    if (w.onContextMenu.len() == 0) return true;
    platform::ContextTarget t;
    t.LinkURL = text(v, "l");
    t.LinkText = text(v, "lt");
    t.ImageURL = text(v, "i");
    t.MediaURL = text(v, "m");
    t.SelectionText = text(v, "s");
    const auto* e = v.Find("e");
    // Only a JSON true counts; a missing member, a number or a string reads as not editable.
    t.Editable = e != nullptr && e->IsBool() && e->bool_value();
    w.recordContextTarget(std::move(t), member(v, "x"), member(v, "y"));
  }
  return true;
}

void sendTitleBar(Window& w) {
  if (w.content_ || !w.hiddenTitleBar_ || !w.native_) return;
  auto tb = w.native_->TitleBar();
  w.enqueue(eventMessage("vexa:title-bar", titleBarPayload(tb.Height, tb.Left, tb.Right, w.native_->Zoom())), true);
}

void sendLocale(Window& w) {
  if (w.content_ || !w.native_) return;
  w.enqueue(eventMessage("vexa:locale", localePayload(App().Locale())), true);
}

void pagesLocaleChanged(const std::string& locale) {
  std::string payload = localePayload(locale);
  for (const auto& w : pageWindows()) {
    if (w->content_ || !w->native_) continue;
    // The new scripts carry the locale to documents loaded from now on; the event after them tells
    // the page that is already open.
    installScripts(*w);
    w->enqueue(eventMessage("vexa:locale", payload), true);
  }
}

void sendPreferences() {
  std::string prefs = Theme().preferences().MarshalJSON();
  std::string script = receiveScript(eventMessage("vexa:preferences", prefs));
  for (const auto& w : pageWindows()) sendPreferences(*w, prefs, script);
}

void sendPreferences(Window& w, const std::string& prefsJSON, const std::string& script) {
  // Entry 1 must be the preferences script, the order that bridgeScripts returns. A shorter list
  // means that the scripts have not been installed yet.
  if (w.content_ || !w.native_ || w.userScripts_.size() < 2) return;
  // Unchanged preferences stop here, so the page gets no repeated event.
  if (w.userScripts_[1].Source == script) return;
  auto scripts = w.userScripts_;
  // Only this entry is replaced; the configuration script, with the window's secret, stays as it
  // was.
  scripts[1].Source = script;
  w.userScripts_ = scripts;
  w.native_->SetUserScripts(scripts);
  w.enqueue(eventMessage("vexa:preferences", prefsJSON), true);
}

void zoomChanged(Window& w) {
  // Comes before the check on fit_, since the title bar's sizes depend on the zoom whether or not
  // the window fits its content.
  sendTitleBar(w);
  if (!w.fit_ || w.content_ || !w.native_) return;
  // Must be stored before the scripts are rebuilt, because bridgeConfig and the event below both
  // divide by this value.
  w.fit_->zoom = w.native_->Zoom();
  installScripts(w);
  w.enqueue(eventMessage("vexa:fit-content", fitPayload(*w.fit_)), true);
  // The page has reported its content size before, so the window is fitted again with that size at
  // the new zoom.
  if (w.fit_->told) fitContentSize(w, w.fit_->content);
}

std::string_view bridgeLibrary() {
  static const std::string_view text = bridgeFiles().Read("bridge.js").value_or("");
  return text;
}

std::vector<platform::UserScript> bridgeScripts(Window& w) {
  // Main frame only: WebKitGTK tells no frame with a script message, so the secret, which
  // only the main frame's script holds, is the whole guard against frames posting.
  return {{bridgeScriptText(bridgeLibrary(), bridgeConfig(w)), false, false}, {preferencesScript(), false, false}};
}

void installBridgeHooks() {
  auto& h = pageHooks();
  fillHook(h.bridgeScripts, bridgeScripts);
  fillHook(h.handleMessage, handleMessage);
  fillHook(h.encodeEvent, [](const std::string& name, const std::string& json) -> base::Result<pageMessage> {
    // eventMessage inserts the payload unchecked, so text that is not JSON has to be refused here;
    // it would break the whole message.
    if (!base::json::Valid(json)) return base::Err(base::Errorf("vexa: cannot encode event %q: %s", name, "not JSON"));
    return eventMessage(name, json);
  });
  fillHook(h.sendTitleBar, sendTitleBar);
  fillHook(h.sendLocale, sendLocale);
  fillHook(h.pagesLocaleChanged, pagesLocaleChanged);
  fillHook(h.zoomChanged, zoomChanged);
  installPageHandlers();
  // The name is overloaded, so the lambda selects the form without arguments, which goes through
  // all page windows.
  fillHook(appHooks().sendPreferences, [] { sendPreferences(); });
  bindWindowService();
  fillHook(h.schemeRequest, [](Window& w, std::shared_ptr<platform::SchemeRequest> req) { serve(w, std::move(req)); });
  fillHook(h.schemeDownload, [](Window& w, const std::string& url) {
    // The detached thread may outlive this call, so it holds its own reference to the window and
    // its own copy of the address.
    std::thread([keep = w.shared_from_this(), url] { downloadScheme(*keep, url); }).detach();
  });
  setPluginBinder([](const std::string& name, const std::any& service, bool internal) -> base::Status {
    // The pointer form of any_cast gives null on another type and does not throw. The match is
    // exact: a shared_ptr to a derived class does not count, and bind then receives a null
    // service.
    const auto* s = std::any_cast<std::shared_ptr<Service>>(&service);
    return vexa::bind(name, s != nullptr ? s->get() : nullptr, internal);
  });
}

}  // namespace vexa
