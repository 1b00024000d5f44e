// The web prompt in a page window of the desktop backend on an X server of its own, through
// the page bridge: the session's views stream into the page in order, a new question rebuilds
// and enables the buttons while a progress update keeps them, Escape and Return answer once
// per question (not over a focused button, not while composing), the page asks for its size
// only when it changes, a notes link reaches the default handler while a scripted navigation
// is dropped, the context menu opens only over the notes and the detail, and another window is
// refused. The scenario (DesktopScenario.DISABLED_*) runs in a fresh process.

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

#include "base/testutil/testutil.h"
#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/plugins/updater/internal/markdown/markdown.h"
#include "vexa/plugins/updater/session.h"
#include "vexa/plugins/updater/updater.h"
#include "vexa/plugins/updater/web.h"
#include "vexa/window.h"

// X11 last: its macros would clash with the names above.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#undef Success

// fontconfig keeps its caches for the life of the process behind pointers the leak checker
// cannot follow, and the web engine's script library does the same with its tables.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:_dl_init\n";
}

namespace vexa::updater {
namespace {

using base::testutil::Eventually;
using frontend::Button;
using frontend::View;
using gtkb::testing::desk;
using namespace std::chrono_literals;

// The framework's prompt window, with the sizes the session asked of it.
class sizedWindow final : public promptWindow {
 public:
  explicit sizedWindow(std::shared_ptr<promptWindow> w) : w_(std::move(w)) {}
  void Show() override { w_->Show(); }
  void ShowInactive() override { w_->ShowInactive(); }
  void Focus() override { w_->Focus(); }
  bool IsVisible() override { return w_->IsVisible(); }
  std::function<void()> OnClosed(std::function<void()> fn) override { return w_->OnClosed(std::move(fn)); }
  void SetContentSize(int64_t w, int64_t h) override {
    {
      std::lock_guard lock(mu);
      sizes.emplace_back(w, h);
    }
    w_->SetContentSize(w, h);
  }
  void Center() override { w_->Center(); }
  void Close() override { w_->Close(); }
  void SetEmptyMenu() override { w_->SetEmptyMenu(); }
  vexa::WindowPtr native() override { return w_->native(); }

  std::vector<std::pair<int64_t, int64_t>> asked() {
    std::lock_guard lock(mu);
    return sizes;
  }

 private:
  std::shared_ptr<promptWindow> w_;
  std::mutex mu;
  std::vector<std::pair<int64_t, int64_t>> sizes;
};

std::string text(vexa::Window& w, const std::string& code) {
  auto r = w.Page()->Eval(code);
  if (!r || !*r) return "";
  return (*r)->AsString().value_or("");
}

View question(const std::string& message, bool checked) {
  View v;
  v.Title = "A new version of Nuvi is available!";
  v.Message = message;
  v.Checkbox = true;
  v.Checked = checked;
  v.Buttons = {{"skip", "Skip", false, false, true, false},
               {"later", "Later", false, true, false, false},
               {"install", "Install", true, false, false, false}};
  return v;
}

constexpr const char* kButtons =
    R"(Array.from(document.querySelectorAll("button")).map(function(b){return b.textContent+(b.disabled?"-":"+")}).join(","))";

struct scenario {
  std::shared_ptr<updater> u;
  std::shared_ptr<sizedWindow> sized;
  std::mutex mu;
  std::vector<std::string> opened, navigations;
  base::testutil::TempDir dir;

  // The session's next answer, or "none" within a while (the waiter then stays until the
  // window closes, so this is the last question asked).
  std::string answer(const std::shared_ptr<session>& s) {
    auto got = std::make_shared<std::promise<std::string>>();
    auto ready = got->get_future();
    std::thread([s, got] {
      auto r = s->wait();
      got->set_value(r.action + (r.automaticDownloads ? "+" : ""));
    }).detach();
    return ready.wait_for(10s) == std::future_status::ready ? ready.get() : "none";
  }

  // Types a key and waits until the page has had it.
  void key(vexa::Window& w, const std::string& xid, const std::string& key) {
    int before = std::stoi("0" + text(w, "String(window.keysSeen)"));
    EXPECT_TRUE(desk::xdotool({"key", "--window", xid, key}));
    EXPECT_TRUE(Eventually([&] { return std::stoi("0" + text(w, "String(window.keysSeen)")) > before; }, 60s)) << key;
  }

  void run() {
    CheckForUpdates();
    std::shared_ptr<session> s;
    ASSERT_TRUE(Eventually([&] { return (s = u->currentSession()) && s->window() && s->window()->IsVisible(); }, 60s))
        << "the prompt did not show";
    vexa::WindowPtr w = s->window()->native();
    ASSERT_TRUE(Eventually([&] { return text(*w, R"(document.getElementById("title").textContent)") == s->t.Checking; }, 60s))
        << "the first view was not rendered";
    // The messages the page shows, in the order it showed them.
    text(*w, R"(window.seen = []; new MutationObserver(function (rs) { rs.forEach(function (r) {
               r.addedNodes.forEach(function (n) { window.seen.push(n.data); }); }); })
               .observe(document.getElementById("message"), {childList: true}); "")");

    // A new question builds its buttons; updates with the same question keep them.
    s->set(question("step 0", false));
    ASSERT_TRUE(Eventually([&] { return text(*w, kButtons) == "Skip+,Later+,Install+"; }, 60s)) << text(*w, kButtons);
    text(*w, R"(document.querySelector("button").dataset.kept = "yes"; "")");
    for (int i = 1; i <= 20; i++) s->set(question("step " + std::to_string(i), false));
    ASSERT_TRUE(Eventually([&] { return text(*w, R"(window.seen[window.seen.length - 1])") == "step 20"; }, 60s));
    std::string seen = text(*w, R"(window.seen.map(function (m) { return m.slice(5); }).join(" "))");
    int last = -1;
    for (size_t at = 0; at < seen.size();) {
      size_t sp = seen.find(' ', at);
      int n = std::stoi(seen.substr(at, sp - at));
      EXPECT_GT(n, last) << "out of order: " << seen;
      last = n;
      at = sp == std::string::npos ? seen.size() : sp + 1;
    }
    EXPECT_EQ(text(*w, R"(document.querySelector("button").dataset.kept || "rebuilt")"), "yes");

    // The size goes out only when it changes: same-sized updates ask nothing again.
    auto sizes = sized->asked();
    ASSERT_FALSE(sizes.empty()) << "the page never asked for its size";
    EXPECT_LT(sizes.size(), 6u) << "twenty same-sized views asked again";
    for (size_t i = 1; i < sizes.size(); i++) EXPECT_NE(sizes[i], sizes[i - 1]) << "asked twice for one size";
    size_t before = sizes.size();
    s->set(question(std::string(400, 'x').replace(100, 1, " ").replace(200, 1, " ").replace(300, 1, " "), false));
    ASSERT_TRUE(Eventually([&] { return sized->asked().size() == before + 1; }, 60s)) << "a taller view asked nothing";
    EXPECT_GT(sized->asked().back().second, sizes.back().second);

    // Keys, with the keyboard on the page.
    GtkWidget* top = reinterpret_cast<GtkWidget*>(w->NativeHandle());
    GdkWindow* gw = gtk_widget_get_window(top);
    std::string xid = std::to_string(GDK_WINDOW_XID(gw));
    vexa::RunOnMain([&] {
      XSetInputFocus(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw), RevertToParent, CurrentTime);
      XSync(GDK_WINDOW_XDISPLAY(gw), False);
    });
    auto c = w->ContentBounds();
    ASSERT_TRUE(desk::xdotool({"mousemove", std::to_string(c.X + 120), std::to_string(c.Y + 24), "click", "1"}));
    text(*w, R"(window.keysSeen = 0; document.addEventListener("keyup", function () { window.keysSeen++; }); "")");
    key(*w, xid, "Escape");
    EXPECT_EQ(answer(s), "later");
    EXPECT_EQ(text(*w, kButtons), "Skip-,Later-,Install-") << "every button waits for the next question";
    key(*w, xid, "Return");
    s->set(question("again", true));
    ASSERT_TRUE(Eventually([&] { return text(*w, kButtons) == "Skip+,Later+,Install+"; }, 60s));
    EXPECT_EQ(text(*w, R"(document.querySelector("button").dataset.kept || "rebuilt")"), "rebuilt");
    key(*w, xid, "Return");
    EXPECT_EQ(answer(s), "install+") << "Return answers the new question with the checkbox's state";
    // Over a focused button, Return is that button's; keys of an input method's composition
    // are not the page's.
    s->set(question("focused", false));
    ASSERT_TRUE(Eventually([&] { return text(*w, kButtons) == "Skip+,Later+,Install+"; }, 60s));
    text(*w, R"(document.dispatchEvent(new KeyboardEvent("keydown", {key: "Escape", isComposing: true, bubbles: true})); "")");
    EXPECT_EQ(text(*w, kButtons), "Skip+,Later+,Install+");
    text(*w, R"(document.querySelector("button").focus(); "")");
    key(*w, xid, "Return");
    EXPECT_EQ(answer(s), "skip");
    key(*w, xid, "Escape");
    EXPECT_EQ(answer(s), "none") << "one answer per question";

    // A link in the notes opens outside; the page never navigates.
    View notes = question("with notes", false);
    notes.Notes = markdown::Parse("See [the notes](https://example.com/notes).");
    notes.Release = true;
    s->set(notes);
    ASSERT_TRUE(Eventually([&] { return text(*w, R"(document.querySelector("#notesText a") ? "yes" : "")") == "yes"; }, 60s));
    // Late enough that no gesture of a script run from outside carries over to it.
    text(*w, R"(setTimeout(function () { location.href = "https://example.com/scripted"; }, 1500); "")");
    ASSERT_TRUE(Eventually([&] {
      std::lock_guard lock(mu);
      return !navigations.empty();
    }, 60s));
    std::string rect = text(*w, R"((function () { var r = document.querySelector("#notesText a").getBoundingClientRect();
                                     return Math.round(r.left + 4) + " " + Math.round(r.top + r.height / 2); })())");
    ASSERT_FALSE(rect.empty());
    c = w->ContentBounds();
    int x = std::stoi(rect), y = std::stoi(rect.substr(rect.find(' ') + 1));
    ASSERT_TRUE(desk::xdotool({"mousemove", std::to_string(c.X + x), std::to_string(c.Y + y), "click", "1"}));
    ASSERT_TRUE(Eventually([&] {
      std::lock_guard lock(mu);
      return !opened.empty();
    }, 60s));
    {
      std::lock_guard lock(mu);
      EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/notes"}));
      EXPECT_EQ(navigations, (std::vector<std::string>{"https://example.com/scripted scripted", "https://example.com/notes person"}));
    }
    EXPECT_EQ(text(*w, "location.href"), "about:blank");
    // The context menu only over the notes and the detail line.
    for (auto [where, menu] : {std::pair{"#title", false}, {"#footer", false}, {"#notesText a", true}, {"#detail", true}}) {
      std::string prevented = text(*w, std::string(R"((function () { var e = new MouseEvent("contextmenu", {bubbles: true, cancelable: true});
          document.querySelector(")") + where + R"(").dispatchEvent(e); return e.defaultPrevented ? "none" : "menu"; })())");
      EXPECT_EQ(prevented, menu ? "menu" : "none") << where;
    }
    EXPECT_EQ(text(*w, R"(document.getElementById("message").textContent)"), "with notes");

    // The update window's own calls are answered; any other window's are refused.
    const std::string fit = R"(vexa.call("plugin:updater.Fit", 1, 1).then(function () { return "ok"; }, function (e) { return e.message; }))";
    EXPECT_EQ(text(*w, fit), "ok");
    auto other = vexa::NewWindow({.Width = 200, .Height = 100, .Hidden = true});
    other->Page()->LoadHTML("<p>other</p>", "");
    ASSERT_TRUE(Eventually([&] { return text(*other, "document.body ? document.body.textContent : ''") == "other"; }, 60s));
    EXPECT_EQ(text(*other, fit), notUpdateWindow);
    other->Close();

    // Closing the window ends the session and the page's stream with it.
    s->window()->Close();
    ASSERT_TRUE(Eventually([&] { return u->currentSession() == nullptr; }, 60s));
  }
};

TEST(WebPromptDesktop, ThePageFollowsTheSessionAndAnswers) {
  // glib keeps its first block of quarks unfreed once the engine is loaded; the leak checker
  // tells it by the loader's frames only when it unwinds fully.
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string opts = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : std::string();
  gtkb::testing::runOnDisplay("UpdatePage", false, false, {"ASAN_OPTIONS=" + opts + "fast_unwind_on_malloc=0"});
}
TEST(DesktopScenario, DISABLED_UpdatePage) {
  SetBackendFactory(gtkb::NewBackend);
  scenario sc;
  auto& o = ops();
  o.enabled = [] { return true; };
  // The check waits until the session ends, so the scenario sets the views itself.
  o.check = [](std::stop_token st) -> base::Result<std::optional<release>> {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait(lock, st, [] { return false; });
    return std::optional<release>();
  };
  o.appName = [] { return std::string("Nuvi"); };
  o.appVersion = [] { return std::string("1.0"); };
  o.locale = [] { return std::string("en_US"); };
  o.stateDir = [&]() -> base::Result<std::string> { return sc.dir.path(); };
  o.resourcesDir = [&]() -> base::Result<std::string> { return sc.dir.path(); };
  o.openExternal = [&](const std::string& url) {
    std::lock_guard lock(sc.mu);
    sc.opened.push_back(url);
  };
  o.newWindow = [&](const vexa::WindowOptions& opts) -> std::shared_ptr<promptWindow> {
    auto w = vexa::NewWindow(opts);
    w->Page()->OnWillNavigate([&](NavigateEvent& e) {
      std::lock_guard lock(sc.mu);
      sc.navigations.push_back(e.URL + (e.UserInitiated ? " person" : " scripted"));
    });
    sc.sized = std::make_shared<sizedWindow>(frameworkWindow(w));
    return sc.sized;
  };
  Options opts;
  opts.DisableAutomaticChecks = true;
  // The application binds plugin services once it exists.
  (void)App();
  ASSERT_TRUE(vexa::use(makePlugin(opts, openWindow)));
  sc.u = active.load();
  ASSERT_TRUE(sc.u);
  std::thread body;
  App().WhenReady([&] {
    body = std::thread([&] {
      sc.run();
      App().Quit();
    });
  });
  auto st = App().Run();
  body.join();
  EXPECT_TRUE(st) << st.error().Message();
}

}  // namespace
}  // namespace vexa::updater
