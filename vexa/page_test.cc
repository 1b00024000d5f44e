/*
 * Checks a window's page side against the headless backend: which addresses are trusted, how
 * addresses and files resolve, navigation and popups, the outgoing queue, evaluation, capture,
 * file drops and data sessions. Tests that need a running application carry the DISABLED_ prefix,
 * so gtest skips them by default, and a VexaPage test of the same bare name starts them through
 * expectChild; the two names have to stay in step. Inside, a test plays the engine by calling the
 * window's handler, then reads what the window asked for from the backend's log and recorded
 * state. Work posted to the main thread shows up there only after Settle or pumpUntil has turned
 * the loop.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "base/testutil/testutil.h"
#include "vexa/app.h"
#include "vexa/launch.h"
#include "vexa/modules.h"
#include "vexa/session.h"
#include "vexa/test_app_test.h"
#include "base/http/url.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"

namespace vexa {
namespace {

using base::testutil::ScopedEnv;
using testing::expectChild;
using testing::runApp;

TEST(VexaPageTrust, Table) {
  testing::testBackend();
  ASSERT_TRUE(Protocol().Handle("app", [](auto) {}));
  EXPECT_EQ(Protocol().schemes(), (std::vector<std::string>{"app", "vexa"}));
  struct Case {
    const char* url;
    bool dev, production;  // trusted in a development run, in a production run
  };
  // Two rows guard against comparing text instead of meaning: /app/uix/index.html begins with the
  // characters of /app/ui but lies outside that folder, and port 8443 makes another origin than
  // the default https port. The last two rows are text that does not parse as an absolute address,
  // which is refused in both modes.
  const Case cases[] = {
      {"vexa://localhost/index.html", true, true},
      {"app://bundle/main.js", true, true},  // a scheme the application serves
      {"https://Trusted.Example/page", true, true},
      {"https://trusted.example:8443/", false, false},  // the port is part of the origin
      {"https://other.example/", false, false},
      {"http://localhost:5173/", true, false},
      {"http://127.0.0.1/", true, false},
      {"http://[::1]:3000/", true, false},
      // Local pages are not trusted by their scheme alone.
      {"file:///app/ui/index.html", true, true},
      {"file:///app/ui/sub/page.html", true, true},
      {"file:///home/someone/Downloads/index.html", false, false},
      {"file:///app/uix/index.html", false, false},
      {"about:blank", false, false},
      {"not a url", false, false},
      {"https://%zz/", false, false},
  };
  // The whole table runs once per mode. Only the loopback rows differ between the two columns:
  // they count as trusted in a development run and not in production.
  for (bool production : {false, true}) {
    ScopedEnv env;
    if (production) {
      env.Set("VEXA_ENV", "production");
    } else {
      env.Unset("VEXA_ENV");
    }
    Window w;
    w.trustedOrigins_ = {"HTTPS://trusted.example/"};
    w.loadedFolder_ = "/app/ui";
    for (const auto& c : cases) {
      EXPECT_EQ(w.isTrusted(c.url), production ? c.production : c.dev) << c.url << (production ? " production" : "");
    }
    // about:blank is trusted only as the document the application loaded itself.
    w.html_ = std::make_shared<Window::htmlDocument>(Window::htmlDocument{"<p>", "", true});
    EXPECT_TRUE(w.isTrusted("about:blank"));
    // "*" trusts any page, but only in a development run.
    Window star;
    star.trustedOrigins_ = {"*"};
    EXPECT_EQ(star.isTrusted("https://anything.example/"), !production);
    // An untrusted window trusts nothing.
    Window untrusted;
    untrusted.untrusted_ = true;
    // The same document that made about:blank trusted in w, so the refusal below can come only
    // from untrusted_, which outranks both the window's own document and the framework's scheme.
    untrusted.html_ = w.html_;
    EXPECT_FALSE(untrusted.isTrusted("about:blank"));
    EXPECT_FALSE(untrusted.isTrusted("vexa://localhost/"));
  }
  Protocol().Unhandle("app");
}

TEST(VexaPageURLs, ResolveAndOrigins) {
  testing::testBackend();
  ScopedEnv env;
  // Both variables are cleared first, or settings in the developer's shell would change the
  // expected addresses.
  env.Unset("VEXA_ENV");
  env.Unset("VEXA_DEV_URL");
  EXPECT_EQ(*resolveURL("index.html"), "vexa://localhost/index.html");
  // Dot segments are folded, /a/../b becoming /b, while the query and the fragment survive.
  EXPECT_EQ(*resolveURL("/a/../b?x=1#top"), "vexa://localhost/b?x=1#top");
  EXPECT_EQ(*resolveURL("https://example.com/x"), "https://example.com/x");
  EXPECT_FALSE(resolveURL("https://exa mple.com/"));
  // The address is read again at each resolve, not once at start. Its path ends in a slash, so
  // page.html lands inside /app/.
  env.Set("VEXA_DEV_URL", "http://localhost:5173/app/");
  EXPECT_EQ(*resolveURL("page.html"), "http://localhost:5173/app/page.html");
  // Only the origin counts here: the case of scheme and host is ignored, and so is the /app/ path
  // of the configured address.
  EXPECT_TRUE(isDevOrigin("HTTP://LOCALHOST:5173"));
  // VEXA_DEV_URL is still set at this point; production has to win over it.
  env.Set("VEXA_ENV", "production");
  EXPECT_EQ(*resolveURL("page.html"), "vexa://localhost/page.html") << "no development server in production";
  EXPECT_FALSE(isDevOrigin("http://localhost:5173"));

  struct Case {
    const char* url;
    const char* origin;
  };
  const Case origins[] = {
      {"HTTPS://Example.COM:8080/path", "https://example.com:8080"},
      {"blob:https://app.example/1234-5678", "https://app.example"},
      {"BLOB:bad url", ""},
      {"file:///x/y", "file://"},
      {"%%%", ""},
  };
  for (const auto& c : origins) EXPECT_EQ(pageOrigin(c.url), c.origin) << c.url;
}

// A page found through the working folder would let whoever controls that folder supply the
// application's page, so a relative name must fail even when a file of that name lies right there.
TEST(VexaPageFiles, ResolveFileNeverLooksInTheWorkingFolder) {
  base::testutil::TempDir dir;
  std::ofstream(dir.path() + "/planted.html") << "<script>evil()</script>";
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  auto r = resolveFile("planted.html");
  // The working folder belongs to the whole process. It is put back before the first ASSERT, which
  // would leave the test early and strand later tests in a temporary folder.
  std::filesystem::current_path(old);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "vexa: file \"planted.html\" not found");

  // Beside the executable, or in the bundle's resources folder.
  std::string exeDir = std::filesystem::path(startExe()).parent_path().string();
  // The process id keeps two runs of the same executable from writing and removing each other's
  // file.
  std::string name = "vexa-page-test-" + std::to_string(::getpid()) + ".html";
  std::ofstream(exeDir + "/" + name) << "<p>";
  EXPECT_EQ(*resolveFile(name), exeDir + "/" + name);
  std::filesystem::remove(exeDir + "/" + name);
  // An absolute path is taken as given, wherever it points, but the file must exist.
  EXPECT_EQ(*resolveFile(dir.path() + "/planted.html"), dir.path() + "/planted.html");
  EXPECT_FALSE(resolveFile(dir.path() + "/missing.html"));
}

TEST(VexaPageURLs, ParseAndResolveReferences) {
  struct Case {
    const char* base;
    const char* ref;
    const char* want;  // empty: the reference does not parse
  };
  // The rows climb through what a reference may replace: "#f" keeps path and query, "?r" keeps the
  // path, "//other/p" keeps only the scheme, and "a:b" has a scheme of its own and ignores the
  // base. "1a:b" fails because a scheme cannot start with a digit, and a first segment with a
  // colon cannot be a relative path.
  const Case cases[] = {
      {"vexa://localhost/", "a/b/../c", "vexa://localhost/a/c"},
      {"http://h/x/y", "../z", "http://h/z"},
      {"http://h/x/y", "//other/p", "http://other/p"},
      {"http://h/x/y?q", "?r", "http://h/x/y?r"},
      {"http://h/x/y", "#f", "http://h/x/y#f"},
      {"http://h/x", "a:b", "a:b"},
      {"http://h/x", "1a:b", ""},
      {"http://h/x", "http://h:port/", ""},
      {"http://h/x", "p%zzq", ""},
  };
  for (const auto& c : cases) {
    auto b = base::http::ParseURL(c.base);
    ASSERT_TRUE(b) << c.base;
    auto r = base::http::ParseURL(c.ref);
    // These references must fail in ParseURL already, so the loop goes on before r is
    // dereferenced.
    if (std::string(c.want).empty()) {
      EXPECT_FALSE(r) << c.ref;
      continue;
    }
    ASSERT_TRUE(r) << c.ref;
    EXPECT_EQ(base::http::Resolve(*b, *r).String(), c.want) << c.ref;
  }
}

// --- navigation ---------------------------------------------------------------------------

platform::Navigation nav(std::string url, bool main = true) {
  // Reload and Unasked are left alone; a test that needs them sets them on the result.
  platform::Navigation n;
  n.URL = std::move(url);
  n.IsMainFrame = main;
  return n;
}

TEST(VexaPageChild, DISABLED_Navigation) {
  runApp([](headless::Backend& hb) {
    // The first page: a relative address goes against the framework's scheme; a saved
    // navigation state the engine does not take gives its own address.
    NewWindow({.URL = "index.html"});
    EXPECT_EQ(hb.LastWindow()->state().url, "vexa://localhost/index.html");
    using namespace std::string_literals;
    // The s suffix is needed: the state contains NUL bytes, and a plain literal would be cut at
    // the first one. The part after the last NUL, "engine", is six bytes long, which is the 6 in
    // the log line below.
    NewWindow({.URL = "index.html", .Page = {.SessionState = "vexa-session\x01headless\0https://saved.example/\0engine"s}});
    EXPECT_EQ(hb.LastWindow()->state().url, "https://saved.example/");
    EXPECT_EQ(hb.Log().Count("w2 RestoreSessionState 6"), 1u);

    // An untrusted window without listeners stays within the origin of the page shown.
    auto u = NewWindow({.Page = {.Untrusted = true}});
    auto& h = hb.LastWindow()->handler();
    h.NavigationCommitted("https://site.example/start");
    EXPECT_TRUE(h.WillNavigate(nav("https://site.example/next")));
    EXPECT_TRUE(h.WillNavigate(nav("blob:https://site.example/77")));
    EXPECT_FALSE(h.WillNavigate(nav("https://elsewhere.example/")));
    EXPECT_TRUE(h.WillNavigate(nav("https://elsewhere.example/", false))) << "a sub-frame";
    auto back = nav("https://elsewhere.example/");
    back.Unasked = true;
    EXPECT_TRUE(h.WillNavigate(back)) << "history moves are not asked";
    // With a listener, the listener decides.
    std::vector<std::string> asked;
    // The listener replaces the origin rule instead of adding to it: elsewhere.example, refused a
    // moment ago, now passes because nothing prevents it.
    u->Page()->OnWillNavigate([&](NavigateEvent& e) {
      asked.push_back(e.URL);
      if (e.URL.find("blocked") != std::string::npos) e.PreventDefault();
    });
    EXPECT_TRUE(h.WillNavigate(nav("https://elsewhere.example/")));
    EXPECT_FALSE(h.WillNavigate(nav("https://blocked.example/")));
    EXPECT_EQ(asked.size(), 2u);

    // Reloading an HTML text shows the same text again instead of a blank page.
    auto w = NewWindow({});
    auto hw = hb.LastWindow();
    w->Page()->LoadHTML("<h1>hi</h1>", "");
    // LoadHTML alone does not make the text the page shown; the commit of about:blank that follows
    // it does.
    hw->handler().NavigationCommitted("about:blank");
    auto reload = nav("about:blank");
    reload.Reload = true;
    reload.Unasked = true;
    // The log is cleared so that the first LoadHTML does not count below.
    hb.Log().Clear();
    // The engine's own reload is refused, as it would show an empty about:blank, and the window
    // loads the kept text again. Unasked does not let it through here, unlike the history move
    // above. The new load shows only after Settle. The window is w4 because three were opened
    // before it.
    EXPECT_FALSE(hw->handler().WillNavigate(reload));
    hb.Settle();
    EXPECT_EQ(hb.Log().Count("w4 LoadHTML"), 1u);
    EXPECT_EQ(hw->state().html, "<h1>hi</h1>");
    // The shown text is trusted as the application's own document; once the page moved on,
    // it is not.
    hw->handler().NavigationCommitted("about:blank");
    EXPECT_TRUE(w->trusted_);
    // Even a commit that adds just a fragment counts as moving on and drops the document, so the
    // plain about:blank after it is no longer the application's own.
    hw->handler().NavigationCommitted("about:blank#x");
    hw->handler().NavigationCommitted("about:blank");
    EXPECT_FALSE(w->trusted_);
  });
}
TEST(VexaPage, Navigation) { expectChild("VexaPage", "Navigation"); }

TEST(VexaPageChild, DISABLED_WindowOpen) {
  runApp([](headless::Backend& hb) {
    auto w = NewWindow({});
    auto& h = hb.LastWindow()->handler();
    platform::NewWindowRequest req;
    req.URL = "https://docs.example/";
    // A null result tells the engine that no window was made for it; the address goes to the
    // system's browser instead, which the log records as OpenExternal.
    EXPECT_EQ(h.NewWindow(req), nullptr);
    for (const char* url : {"javascript:alert(1)", "file:///etc/passwd"}) {
      req.URL = url;
      EXPECT_EQ(h.NewWindow(req), nullptr);
    }
    auto untrusted = NewWindow({.Page = {.Untrusted = true}});
    req.URL = "https://docs.example/untrusted";
    EXPECT_EQ(hb.LastWindow()->handler().NewWindow(req), nullptr);
    // The external open is not done by the time NewWindow returns, so the loop is pumped until it
    // is logged.
    EXPECT_TRUE(testing::pumpUntil(hb, [&] { return hb.Log().Count("OpenExternal") >= 1; }));
    // Comparing the whole list also shows that the javascript, file and untrusted requests opened
    // nothing.
    EXPECT_EQ(hb.Snapshot().opened_external, (std::vector<std::string>{"https://docs.example/"}));

    // An open handler's options with width 0 take the size the page asked for and the
    // opener's data session.
    auto session = std::make_shared<Session>("work", false);
    auto opener = NewWindow({.Page = {.Session = session}});
    opener->Page()->SetWindowOpenHandler([](const WindowOpenRequest& r) -> std::optional<WindowOptions> {
      if (r.URL.find("deny") != std::string::npos) return std::nullopt;
      // The URL given here is not loaded, and the unreadable colour does not keep the window from
      // being made. Width and Height stay unset, so the requested 400 by 300 applies.
      return WindowOptions{.URL = "ignored", .BackgroundColor = "bad colour"};
    });
    auto& ho = hb.LastWindow()->handler();
    req = {};
    req.URL = "https://popup.example/";
    req.Width = 400;
    req.Height = 300;
    req.Native = 77;
    auto* made = ho.NewWindow(req);
    ASSERT_NE(made, nullptr);
    auto hm = hb.LastWindow();
    EXPECT_EQ(made, hm.get());
    EXPECT_EQ(hm->options().Width, 400);
    EXPECT_EQ(hm->options().Height, 300);
    EXPECT_EQ(hm->options().Native, 77u);
    EXPECT_EQ(hm->state().url, "") << "the engine loads the request itself";
    // One page is the opener's, the other the popup's, which joined the session although the
    // handler named none.
    EXPECT_EQ(session->pages(), 2);
    req.URL = "https://deny.example/";
    EXPECT_EQ(ho.NewWindow(req), nullptr);
    // Closing detaches the pages again.
    opener->Destroy();
    for (const auto& x : Windows()) x->Destroy();
    EXPECT_EQ(session->pages(), 0);
  });
}
TEST(VexaPage, WindowOpen) { expectChild("VexaPage", "WindowOpen"); }

// --- the outgoing queue, evaluation and capture --------------------------------------------

pageMessage msg(std::string v) { return {"", std::move(v), ""}; }

TEST(VexaPageChild, DISABLED_Queue) {
  runApp([](headless::Backend& hb) {
    // The queue alone: no locale event joins the flush at "dom-ready".
    pageHooks().sendLocale = nullptr;
    auto w = NewWindow({});
    auto hw = hb.LastWindow();
    // Until this call, events go to held_ instead of the outbox; the evaluations it causes are
    // cleared before the real check.
    w->domReadyNow();
    hw->state().evals.clear();
    // Three messages from a task before the main thread runs again: one evaluation.
    std::thread([&] {
      // The first message sets flushing_ and posts one flush; the next two find it set and only
      // join the outbox. The main thread is blocked in join meanwhile, so the flush cannot run in
      // between. Head, value and tail are written back to back, giving <a>.
      w->enqueue({"<", "a", ">"}, true);
      w->enqueue(msg("b"), false);
      w->enqueue(msg("c"), true);
    }).join();
    hb.Settle();
    EXPECT_EQ(hw->state().evals, (std::vector<std::string>{"__vexa.receive([<a>,b,c])"}));

    // A navigation makes events wait for the new document; at most 1024 wait, the oldest
    // dropped. A reply never waits and leaves first.
    hw->handler().NavigationCommitted("vexa://localhost/two");
    hw->state().evals.clear();
    // 1100 events against room for 1024: the first 76, numbers 0 to 75, are pushed out and 76 to
    // 1099 remain.
    for (int i = 0; i < 1100; i++) w->enqueue(msg(std::to_string(i)), true);
    w->enqueue(msg("reply"), false);
    // The reply is already in the outbox and the held events are appended behind it, so it leads.
    // The flush in here sends them all at once and clears flushing_.
    w->domReadyNow();
    // This posts a second flush, but the one posted for the reply is still waiting and runs first,
    // taking "after" with it. The second finds the outbox empty and returns, so there are two
    // evaluations, not three.
    w->enqueue(msg("after"), true);
    hb.Settle();
    ASSERT_EQ(hw->state().evals.size(), 2u);
    std::string want = "__vexa.receive([reply";
    for (int i = 76; i < 1100; i++) want += "," + std::to_string(i);
    EXPECT_EQ(hw->state().evals[0], want + "])");
    EXPECT_EQ(hw->state().evals[1], "__vexa.receive([after])");

    // Messages for a closed window are dropped; a content window has no page to send to.
    w->enqueue(msg("late"), false);
    // The flush for "late" is posted but has not run. When it does, it empties the outbox and
    // returns before any evaluation because the native window is gone.
    w->Destroy();
    hb.Settle();
    EXPECT_EQ(hw->state().evals.size(), 2u);
  });
}
TEST(VexaPage, Queue) { expectChild("VexaPage", "Queue"); }


// Answers the page's asynchronous function calls as a page would: the code inside the
// framework's wrapper, mapped through answer.
void answerCalls(headless::Window& hw, std::function<platform::EvalResult(const std::string&)> answer) {
  hw.call_answer = [answer](const std::string& body) -> std::pair<std::string, std::optional<base::Error>> {
    // "await(" and its newline are 7 characters, so a is where the caller's code begins. Searching
    // for the end from the back keeps code with its own line breaks whole. This fits the
    // expression wrapper only; the statement wrapper has no such opening.
    size_t a = body.find("await(\n") + 7, b = body.rfind("\n)");
    auto r = answer(body.substr(a, b - a));
    if (r.Threw) return {R"({"ok":false,"e":)" + *base::json::Marshal(r.Message) + "}", std::nullopt};
    // No v member stands for undefined: evalAnswer turns it into an empty string and EvalContext
    // that into an empty optional.
    if (r.JSON.empty()) return {R"({"ok":true})", std::nullopt};
    // Broken JSON is returned bare, without the ok wrapper, so that evalAnswer fails at its first
    // parse and reports the text.
    if (!base::json::Valid(r.JSON)) return {r.JSON, std::nullopt};
    return {R"({"ok":true,"v":)" + r.JSON + "}", std::nullopt};
  };
}

TEST(VexaPageChild, DISABLED_EvalAndCapture) {
  runApp([](headless::Backend& hb) {
    auto w = NewWindow({});
    auto hw = hb.LastWindow();
    answerCalls(*hw, [](const std::string& s) {
      platform::EvalResult r;
      if (s == "undefined") return r;
      if (s == "throw") {
        r.Threw = true;
        r.Message = "ReferenceError: x is not defined";
      } else if (s == "junk") {
        r.JSON = "{oops";
      } else if (s == "find") {
        r.JSON = R"({"matches":3,"active":1})";
      } else {
        r.JSON = R"({"a":[1,"two"]})";
      }
      return r;
    });
    auto none = w->Page()->Eval("undefined");
    ASSERT_TRUE(none);
    // The call succeeded but holds no value, which is different from a failed call.
    EXPECT_FALSE(*none);
    auto thrown = w->Page()->Eval("throw");
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error().Message(), "vexa: javascript error: ReferenceError: x is not defined");
    EXPECT_NE(thrown.error().As<EvalError>(), nullptr);
    auto junk = w->Page()->Eval("junk");
    ASSERT_FALSE(junk);
    EXPECT_TRUE(junk.error().Message().starts_with("vexa: unexpected eval result \"{oops\": ")) << junk.error().Message();
    auto value = w->Page()->Eval("value");
    ASSERT_TRUE(value && *value);
    auto found = EvalAs<FindResult>(w->Page(), "find");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Matches, 3);
    EXPECT_EQ(found->Active, 1);
    std::string findScript;
    answerCalls(*hw, [&](const std::string& s) {
      findScript = s;
      return platform::EvalResult{R"({"matches":2,"active":0})", false, "", std::nullopt};
    });
    auto inPage = w->Page()->FindInPage("say \"hi\"", {.MatchCase = true});
    ASSERT_TRUE(inPage);
    EXPECT_EQ(inPage->Matches, 2);
    // The search text is written as a JSON string, so its quotes arrive escaped and cannot end the
    // script's literal early.
    EXPECT_EQ(findScript, R"(window.__vexa.find("say \"hi\"", {"backward":false,"matchCase":true,"next":false}))");
    answerCalls(*hw, [](const std::string&) { return platform::EvalResult{"", true, "boom", std::nullopt}; });
    // The evaluation error keeps its own prefix and FindInPage adds another in front.
    EXPECT_EQ(w->Page()->FindInPage("x").error().Message(), "vexa: finding in the page: vexa: javascript error: boom");

    // A context that ends first wins over an answer that comes later.
    hw->hold_evals = true;
    std::stop_source stop;
    std::thread([&] { stop.request_stop(); }).detach();
    // It does not matter whether the stop comes before or during the call: eval registers its stop
    // callback before it asks the page, and a callback registered on a stopped token runs at once.
    // With the answers held back, the cancellation is all that can fill the slot.
    auto canceled = w->Page()->EvalContext(stop.get_token(), "value");
    ASSERT_FALSE(canceled);
    EXPECT_TRUE(canceled.error().HasCode("canceled"));
    hw->hold_evals = false;
    // The late answer now reaches a slot whose first result has already been taken. The callback
    // shares ownership of the slot, so it is still there to receive it.
    hw->ReleaseEvals();

    // Capture: the engine answers later; the main thread keeps the loop running meanwhile.
    hw->capture_answer = [] { return std::pair<std::string, std::optional<base::Error>>{"PNG!", std::nullopt}; };
    auto png = w->CapturePage();
    ASSERT_TRUE(png);
    EXPECT_EQ(*png, "PNG!");

    // A content window has no page; a closed one answers that it is gone.
    struct nothing : surface::Content {
      void AttachContent(std::shared_ptr<surface::Conn>) override {}
    };
    auto c = NewWindow({.Content = std::make_shared<nothing>()});
    EXPECT_EQ(c->Page(), nullptr) << "a content window hands out no page";
    // Compared again after the three refusals, to show that the engine was not asked at all.
    size_t evals = hb.LastWindow()->state().calls.size();
    // The page object is reached directly because Page() gives null; the operations have to refuse
    // by themselves too.
    auto r = c->pg_->Eval("1");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "vexa: the window shows Content, not a web page");
    EXPECT_EQ(c->pg_->LoadURL("https://x.example/").error().Message(), r.error().Message());
    EXPECT_EQ(c->pg_->FindInPage("x").error().Message(), r.error().Message());
    EXPECT_EQ(hb.LastWindow()->state().calls.size(), evals);
    // After this, run no longer calls the function it is given, so asked stays false and both
    // calls answer at once instead of waiting for a result that cannot come.
    w->Destroy();
    EXPECT_EQ(w->CapturePage().error().Message(), "vexa: window has been destroyed");
    EXPECT_EQ(w->Page()->Eval("1").error().Message(), "vexa: window has been destroyed");
  });
}
TEST(VexaPage, EvalAndCapture) { expectChild("VexaPage", "EvalAndCapture"); }

TEST(VexaPageChild, DISABLED_Accessors) {
  runApp([](headless::Backend& hb) {
    auto w = NewWindow({});
    auto hw = hb.LastWindow();
    std::vector<std::string> colors;
    w->Page()->OnThemeColorChanged([&](platform::Color c, bool has) {
      colors.push_back(std::to_string(c.R) + (has ? " declared" : " none"));
    });
    hw->handler().NavigationCommitted("vexa://localhost/one");
    w->setThemeColor(platform::Color{10, 20, 30, 255});
    w->setThemeColor(platform::Color{10, 20, 30, 255});  // the same: nobody is told
    hw->handler().LoadFinished();
    EXPECT_EQ(w->Page()->ThemeColor(), (std::pair<platform::Color, bool>{{10, 20, 30, 255}, true}));
    // The next page declares none: cleared once its load ends.
    hw->handler().NavigationCommitted("vexa://localhost/two");
    // The colour is dropped here, not at the commit, so a page that declares one while loading
    // causes no change to "none" in between.
    hw->handler().LoadFinished();
    EXPECT_EQ(colors, (std::vector<std::string>{"10 declared", "0 none"}));

    hb.Log().Clear();
    // Kind 5 is out of range and reads as 0; the next call has a valid kind but a state out of
    // range. The empty log shows that both are stopped before the engine.
    EXPECT_EQ(w->Page()->CaptureState(5), 0);
    w->Page()->SetCaptureState(1, 3);
    EXPECT_EQ(hb.Log().Calls().size(), 0u) << "out-of-range kinds and states ask nothing";
    w->Page()->SetCaptureState(1, 2);
    EXPECT_EQ(w->Page()->CaptureState(1), 2);
    w->Page()->SetAudioMuted(true);
    EXPECT_TRUE(w->Page()->IsAudioMuted());
    EXPECT_FALSE(w->Page()->IsPictureInPictureActive());

    // A child web view's page belongs to its host window.
    auto view = NewWindow({.Hidden = true});
    view->host_ = w.get();
    EXPECT_EQ(view->Page()->Window(), w.get());
    EXPECT_EQ(view->Page()->WebView(), view);
    EXPECT_EQ(w->Page()->WebView(), nullptr);
  });
}
TEST(VexaPage, Accessors) { expectChild("VexaPage", "Accessors"); }

TEST(VexaPageChild, DISABLED_FileDrops) {
  runApp([](headless::Backend& hb) {
    std::vector<std::string> sent;
    // The replacement encoder records name and JSON, so sent lists exactly what would go to a
    // page.
    pageHooks().encodeEvent = [&](const std::string& name, const std::string& json) -> base::Result<pageMessage> {
      sent.push_back(name + " " + json);
      return pageMessage{"", json, ""};
    };
    auto host = NewWindow({});
    std::vector<std::string> drops;
    host->OnFileDrop([&](FileDropEvent& e) {
      drops.push_back(e.Paths[0] + " " + std::to_string(e.X) + "," + std::to_string(e.Y));
    });
    // A child web view placed at (100, 40): the point moves into the host's coordinates.
    auto view = NewWindow({.Hidden = true});
    view->host_ = host.get();
    view->hostOffset_ = {100, 40};
    view->filesDropped({"/tmp/a.txt"}, 5, 5);
    // A drop without paths reaches no listener, so drops still has one entry. The first drop was
    // moved by the view's offset: 100 + 5 and 40 + 5.
    view->filesDropped({}, 1, 1);
    EXPECT_EQ(drops, (std::vector<std::string>{"/tmp/a.txt 105,45"}));
    // Only a trusted page is sent the paths.
    EXPECT_TRUE(sent.empty());
    // The host was created first and is therefore window 0. Before this commit it showed no
    // trusted page, so its listener was told of the drop but the page was not.
    hb.Windows()[0]->handler().NavigationCommitted("vexa://localhost/");
    host->filesDropped({"/tmp/b.txt"}, 1, 2);
    EXPECT_EQ(sent, (std::vector<std::string>{R"(vexa:file-drop {"paths":["/tmp/b.txt"],"x":1,"y":2})"}));
    // The hook captures sent by reference and must not outlive it.
    pageHooks().encodeEvent = nullptr;
  });
}
TEST(VexaPage, FileDrops) { expectChild("VexaPage", "FileDrops"); }

// --- web data sessions --------------------------------------------------------------------

TEST(VexaSession, PageAccounting) {
  testing::testBackend();
  int opened = 0;
  std::vector<std::shared_ptr<headless::DataStore>> stores;
  auto& hb = testing::testBackend();
  // Each opened store is kept in order, so stores[i] can be examined after its session has let go
  // of it. The opener refers to locals and is removed at the end of the test.
  SetStoreOpener([&](Session& s) -> base::Result<std::shared_ptr<platform::DataStore>> {
    opened++;
    stores.push_back(std::make_shared<headless::DataStore>(hb, s.Name()));
    return stores.back();
  });
  Session def("", false);
  // Attaching succeeds with a null store, which is not the same as failing.
  EXPECT_FALSE(*def.attach()) << "the default session has no store of its own";
  def.detach();

  // An ephemeral session opens its store at the first attach, shares it with later ones and closes
  // it when the last page detaches.
  Session eph("", true);
  auto a = eph.attach();
  auto b = eph.attach();
  ASSERT_TRUE(a && *a);
  EXPECT_EQ(*a, *b);
  eph.detach();
  EXPECT_FALSE(stores[0]->closed) << "one page left";
  eph.detach();
  EXPECT_TRUE(stores[0]->closed);
  // The count stops at 0 rather than going negative.
  eph.detach();  // more detaches than attaches: nothing twice
  EXPECT_EQ(eph.pages(), 0);
  auto c = eph.attach();
  EXPECT_NE(*c, *a) << "a fresh, empty store";
  // One store served the first two attaches and one the third; the default session opened none.
  EXPECT_EQ(opened, 2);

  Session named("work", false);
  (void)named.attach();
  named.detach();
  // Index 2, because the ephemeral session took 0 and 1.
  EXPECT_FALSE(stores[2]->closed) << "a persistent store stays open";
  EXPECT_EQ(named.ClearData(platform::kSiteDataAll).error().Message(),
            "vexa: cookies: a CookiesModule of no session; use vexa.Cookies or Session.Cookies");

  // An opener that fails leaves the store unset, so a later attach tries again.
  SetStoreOpener([](Session&) -> base::Result<std::shared_ptr<platform::DataStore>> { return base::Err("no"); });
  Session later("later", false);
  EXPECT_FALSE(later.attach());
  // A failed attach is not counted as a page, so no detach is owed for it.
  EXPECT_EQ(later.pages(), 0);
  SetStoreOpener(nullptr);
}

}  // namespace
}  // namespace vexa
