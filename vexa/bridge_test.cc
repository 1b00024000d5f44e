/*
 * Checks the page bridge from both ends: the text it builds for pages, and what happens when a
 * page posts a message. Tests that need a running app live as DISABLED_ cases in VexaBridgeChild,
 * which gtest skips in a normal run; the VexaBridge test of the same name passes its name to
 * expectChild. Inside runApp, a test drives the headless window's handler as a page would, calls
 * Settle so queued work runs, and then reads the call log and the recorded evals. Both records
 * accumulate, so they are cleared before a step that is judged by them.
 */
#include <gtest/gtest.h>

#include "base/json.h"
#include "vexa/bridge.h"
#include "vexa/test_app_test.h"
#include "vexa/ui/nodejs_test.h"
#include "vexa/webview.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"

namespace vexa {
namespace {

using testing::expectChild;
using testing::runApp;

// Native content for a window that shows no page itself. It keeps the connection it is given, so
// the connection lives as long as the holder does.
struct holder : surface::Content {
  std::shared_ptr<surface::Conn> conn;
  void AttachContent(std::shared_ptr<surface::Conn> c) override { conn = c; }
};

// Compares whole entries such as "w3 StartDrag", window id included, over the entire log. An old
// entry matches as well as a new one, so callers clear the log first.
bool logged(headless::Backend& hb, const std::string& call) {
  for (const auto& c : hb.Log().Calls()) {
    if (c == call) return true;
  }
  return false;
}

// The event message comes in three pieces, head, value and tail, which only form JSON when joined.
// The name is escaped into the head, while the payload goes in as the JSON it already is.
TEST(VexaBridge, MessagesAndScripts) {
  EXPECT_EQ(eventMessage("vexa:x", "{\"a\":1}").head, R"({"t":"event","n":"vexa:x","p":)");
  auto m = eventMessage("say \"hi\"", "null");
  EXPECT_EQ(m.head + m.value + m.tail, R"({"t":"event","n":"say \"hi\"","p":null})");
  // The configuration cannot end the script element it is injected with.
  EXPECT_EQ(bridgeScriptText("LIB;\n", "{\"s\":\"</script>&\xe2\x80\xa8\"}"),
            "(function(__VEXA_CONFIG__){\nLIB;\n})({\"s\":\"\\u003c/script\\u003e\\u0026\\u2028\"});");
  // Sizes are divided by the zoom: at zoom 2 a height of 28 becomes 14 and a left inset of 70
  // becomes 35.
  EXPECT_EQ(titleBarScript(28, 70, 0, 2),
            R"(window.__vexa&&window.__vexa.receive({"t":"event","n":"vexa:title-bar","p":{"height":14,"left":35,"right":0}});)");
  EXPECT_EQ(titleBarScript(28, 70, 0, 0), titleBarScript(28, 70, 0, 1)) << "a zoom of 0 counts as 1";
}

// The page library in jsdom pages with a fake message handler (the checks are in the script).
TEST(VexaBridge, PageLibrary) {
  ui::testing::nodeReference ref;
  NEED_NODE_REFERENCE(ref, "jsdom", "24.1.3");
  std::string config = R"({"platform":"linux","windowId":3,"version":"0.7.4","secret":"S","locale":"en","dir":"ltr"})";
  EXPECT_EQ(ref.run("bridge_page.mjs", bridgeScriptText(bridgeLibrary(), config)), "ok\n");
}

TEST(VexaBridgeChild, DISABLED_HandleMessage) {
  runApp([](headless::Backend& hb) {
    std::vector<std::string> drops;
    // Commits a navigation and marks the document ready, so each window starts with a live page.
    // Both windows' listeners append to the one drops list, which therefore shows the order of
    // drops across windows.
    auto make = [&](bool untrusted) {
      auto w = NewWindow({.Page = {.Untrusted = untrusted}});
      auto hw = hb.LastWindow();
      hw->handler().NavigationCommitted("vexa://localhost/");
      w->domReadyNow();
      w->OnFileDrop([&](FileDropEvent& e) { drops.push_back(std::to_string(e.X) + "," + std::to_string(e.Y)); });
      return std::pair{w, hw};
    };
    auto t = make(false);
    auto u = make(true);
    // Plain names: lambdas below capture them.
    WindowPtr trusted = t.first, untrusted = u.first;
    std::shared_ptr<headless::Window> ht = t.second, hu = u.second;
    EXPECT_TRUE(trusted->trusted_);
    EXPECT_FALSE(untrusted->trusted_);

    struct Case {
      std::string name;
      bool untrusted;
      std::string body;     // after the secret
      bool wrongSecret;
      std::string effect;   // a backend call it makes; empty: none
    };
    // Sized so that secret, JSON frame and padding total exactly 4096 bytes for the untrusted
    // window. The trusted row adds one more x, which makes 4097 when both secrets have the same
    // length. An untrusted drag has no effect whether or not it was read, so this table can't
    // prove the limit for untrusted pages; dropOf does that below.
    std::string pad4096(4096 - untrusted->secret_.size() - std::string(R"({"t":"drag","p":""})").size(), 'x');
    const Case cases[] = {
        {"drag", false, R"({"t":"drag"})", false, "StartDrag"},
        {"drag, kind not first", false, R"({"x":1,"t":"drag"})", false, "StartDrag"},
        {"dblclick", false, R"({"t":"dblclick"})", false, "TitleBarDoubleClicked"},
        {"untrusted drag", true, R"({"t":"drag"})", false, ""},
        {"untrusted dblclick", true, R"({"t":"dblclick"})", false, ""},
        {"wrong secret", false, R"({"t":"drag"})", true, ""},
        {"not JSON", false, R"({"t":"drag")", false, ""},
        {"unknown kind", false, R"({"t":"fly"})", false, ""},
        {"4096 bytes untrusted", true, R"({"t":"drag","p":")" + pad4096 + R"("})", false, ""},
        {"4096 bytes trusted", false, R"({"t":"drag","p":")" + pad4096 + "x" + R"("})", false, "StartDrag"},
    };
    for (const auto& c : cases) {
      auto& w = c.untrusted ? untrusted : trusted;
      auto& hw = c.untrusted ? hu : ht;
      // Without this, a StartDrag logged by an earlier row would satisfy, or break, the checks of
      // a later one.
      hb.Log().Clear();
      // The body equals that of the first row, so the secret alone explains why nothing happens.
      std::string secret = c.wrongSecret ? std::string(26, 'A') : w->secret_;
      hw->handler().Message(secret + c.body);
      std::string want = c.effect.empty() ? "" : "w" + std::to_string(hw->id()) + " " + c.effect;
      // Rows without an effect check that neither of the two title bar calls was logged; other
      // backend calls would go unnoticed here.
      if (want.empty()) {
        EXPECT_FALSE(logged(hb, "w" + std::to_string(hw->id()) + " StartDrag")) << c.name;
        EXPECT_FALSE(logged(hb, "w" + std::to_string(hw->id()) + " TitleBarDoubleClicked")) << c.name;
      } else {
        EXPECT_TRUE(logged(hb, want)) << c.name;
      }
    }
    // 4096 bytes from an untrusted page are read, 4097 are not: told by the drop they carry.
    auto dropOf = [&](size_t total) {
      // The 2 stands for the closing quote and brace, so that secret, head, padding and ending add
      // up to total bytes. The fraction in x is cut off, not rounded: 1.9 arrives as 1.
      std::string head = R"({"t":"drop","x":1.9,"y":2,"p":")";
      std::string body = head + std::string(total - untrusted->secret_.size() - head.size() - 2, 'x') + "\"}";
      hu->dropped = {"/tmp/u"};
      hu->handler().Message(untrusted->secret_ + body);
    };
    drops.clear();
    dropOf(4096);
    dropOf(4097);
    // One entry for two messages: the one of 4096 bytes was read, the one of 4097 was ignored.
    EXPECT_EQ(drops, std::vector<std::string>{"1,2"});

    // A drop reaches the listeners either way; only the trusted page is told the paths.
    ht->state().evals.clear();
    hu->state().evals.clear();
    ht->dropped = {"/tmp/t"};
    ht->handler().Message(trusted->secret_ + R"({"t":"drop","x":10.7,"y":20.2})");
    hu->dropped = {"/tmp/u"};
    hu->handler().Message(untrusted->secret_ + R"({"t":"drop","x":3,"y":4})");
    hb.Settle();
    // The first entry is left from the size check above, since drops was not cleared in between.
    // Coordinates are truncated again, 10.7 to 10 and 20.2 to 20.
    EXPECT_EQ(drops, (std::vector<std::string>{"1,2", "10,20", "3,4"}));
    ASSERT_EQ(ht->state().evals.size(), 1u);
    EXPECT_NE(ht->state().evals[0].find(R"("n":"vexa:file-drop")"), std::string::npos) << ht->state().evals[0];
    EXPECT_TRUE(hu->state().evals.empty());

    // Theme colours, content sizes and context targets.
    std::vector<std::string> colors;
    // Records the red channel, and "none" when the page has no theme colour, so "#ff000080" is
    // noted as "255" and an empty value as "0 none".
    trusted->Page()->OnThemeColorChanged([&](platform::Color c, bool has) {
      colors.push_back(std::to_string(c.R) + (has ? "" : " none"));
    });
    ht->handler().Message(trusted->secret_ + R"({"t":"theme-color","v":"#ff000080"})");
    ht->handler().Message(trusted->secret_ + R"({"t":"theme-color","v":"#ff000080"})");
    ht->handler().Message(trusted->secret_ + R"({"t":"theme-color","v":""})");
    // Three messages give two entries, because repeating the same colour does not call the
    // listener again.
    EXPECT_EQ(colors, (std::vector<std::string>{"255", "0 none"}));
    ht->handler().Message(trusted->secret_ + R"({"t":"context-menu","l":"https://x/","x":5,"y":6})");
    EXPECT_FALSE(trusted->contextTarget_) << "nobody listens for context menus";
    // From here on a context message is kept in contextTarget_; the same kind of message sent
    // before this listener existed left it unset.
    trusted->Page()->OnContextMenu([](ContextMenuEvent&) {});
    ht->handler().Message(trusted->secret_ +
                          R"({"t":"context-menu","l":"https://x/","lt":"X","i":"i","m":"m","s":"sel","e":true,"x":5,"y":6})");
    ASSERT_TRUE(trusted->contextTarget_);
    EXPECT_EQ(trusted->contextTarget_->target.LinkURL, "https://x/");
    EXPECT_EQ(trusted->contextTarget_->target.SelectionText, "sel");
    EXPECT_TRUE(trusted->contextTarget_->target.Editable);
    EXPECT_EQ(trusted->contextTarget_->X, 5);

    // "dom-ready": held events leave in order, with the locale, then the listeners hear it.
    int ready = 0;
    // Added after the first document was already ready, so the count of 1 at the end belongs to
    // the document committed next.
    trusted->Page()->OnDOMReady([&] { ready++; });
    // Committing a new document makes the window hold events again until that document reports
    // "dom-ready". The evals are cleared after it, so that only what the new document receives is
    // counted.
    ht->handler().NavigationCommitted("vexa://localhost/next");
    ht->state().evals.clear();
    trusted->enqueue(eventMessage("one", "1"), true);
    trusted->enqueue(eventMessage("two", "2"), true);
    hb.Settle();
    EXPECT_TRUE(ht->state().evals.empty()) << "events wait for the document";
    ht->handler().Message(trusted->secret_ + R"({"t":"dom-ready"})");
    hb.Settle();
    // Everything held goes out in a single eval, as one array with the locale event last.
    ASSERT_EQ(ht->state().evals.size(), 1u);
    EXPECT_EQ(ht->state().evals[0],
              R"(__vexa.receive([{"t":"event","n":"one","p":1},{"t":"event","n":"two","p":2},)"
              R"({"t":"event","n":"vexa:locale","p":{"locale":"en","dir":"ltr"}}]))");
    EXPECT_EQ(ready, 1);
  });
}
TEST(VexaBridge, HandleMessage) { expectChild("VexaBridge", "HandleMessage"); }

// A page that runs the framework's wrappers: the expression form of "return 5" is a syntax
// error; everything else answers as the page would.
std::pair<std::string, std::optional<base::Error>> fakePage(const std::string& body) {
  // The two wrapper forms are told apart by the async function that only the statement form
  // contains.
  bool statement = body.find("await(async()=>{") != std::string::npos;
  // The wrappers put the page's code on lines of its own, so the text between the first and the
  // last newline is the code: "await(\n1+1\n)" gives back "1+1".
  std::string code = body.substr(body.find('\n') + 1);
  code = code.substr(0, code.rfind('\n'));
  if (code == "return 5") {
    if (!statement) return {"", base::Error("SyntaxError: Unexpected token 'return'")};
    return {R"({"ok":true,"v":5})", std::nullopt};
  }
  if (code == "1+1") return {R"({"ok":true,"v":2})", std::nullopt};
  if (code == "throw new Error('x')") return {R"({"ok":false,"e":"x"})", std::nullopt};
  if (code == "undefined") return {R"({"ok":true})", std::nullopt};
  return {"", base::Error("SyntaxErro")};  // too short to be read as a syntax error
}

TEST(VexaBridgeChild, DISABLED_Eval) {
  runApp([](headless::Backend& hb) {
    auto w = NewWindow({});
    auto hw = hb.LastWindow();
    hw->call_answer = fakePage;
    // The trailing semicolons and blanks must be gone from the recorded call, since a semicolon
    // inside the parentheses of await( ) is a syntax error.
    auto two = w->Page()->Eval("1+1;; \n");
    ASSERT_TRUE(two) << two.error().Message();
    EXPECT_EQ(base::json::Marshal(**two).value(), "2");
    EXPECT_EQ(hw->state().calls.back(),
              "try{return JSON.stringify({ok:true,v:await(\n1+1\n)})}catch(e){return "
              "JSON.stringify({ok:false,e:String(e&&e.message||e)})}");
    // The expression form fails with a syntax error, so Eval tries again with the statement form.
    // The last recorded call is therefore the async function.
    auto five = w->Page()->Eval("return 5");
    ASSERT_TRUE(five) << five.error().Message();
    EXPECT_EQ(base::json::Marshal(**five).value(), "5");
    EXPECT_EQ(hw->state().calls.back(),
              "try{return JSON.stringify({ok:true,v:await(async()=>{\nreturn 5\n})()})}catch(e){return "
              "JSON.stringify({ok:false,e:String(e&&e.message||e)})}");
    // A script that throws still answers with JSON, {"ok":false,"e":"x"}, which becomes an
    // EvalError holding the bare text; Message() puts the prefix in front.
    auto thrown = w->Page()->Eval("throw new Error('x')");
    ASSERT_FALSE(thrown);
    ASSERT_NE(thrown.error().As<EvalError>(), nullptr);
    EXPECT_EQ(thrown.error().As<EvalError>()->ScriptMessage(), "x");
    EXPECT_EQ(thrown.error().Message(), "vexa: javascript error: x");
    // JSON.stringify leaves out a member that is undefined, so the answer has no "v". That is a
    // success with an empty value, not an error.
    auto none = w->Page()->Eval("undefined");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    // A second attempt would raise the count by two, so an increase of one proves that this error
    // ended the evaluation.
    size_t calls = hw->state().calls.size();
    EXPECT_EQ(w->Page()->Eval("other").error().Message(), "SyntaxErro");
    EXPECT_EQ(hw->state().calls.size(), calls + 1) << "no statement form for other errors";
  });
}
TEST(VexaBridge, Eval) { expectChild("VexaBridge", "Eval"); }

// A locale change must reach pages in two ways: new user scripts for documents loaded later, and
// an event for the document now open. The test covers an ordinary window, a child web view, and a
// host window whose content is native.
TEST(VexaBridgeChild, DISABLED_LocaleReinstallsEveryPage) {
  runApp([](headless::Backend& hb) {
    auto a = NewWindow({.Page = {.PreloadScript = "pre()"}});
    auto ha = hb.LastWindow();
    auto content = std::make_shared<holder>();
    auto host = NewWindow({.Content = content});
    auto hhost = hb.LastWindow();
    // A child web view has a headless window of its own, so LastWindow must be read right after
    // each creation, before the next one replaces it.
    auto child = host->NewWebView({.Page = {.PreloadScript = "child()"}});
    ASSERT_TRUE(child);
    auto hc = hb.LastWindow();
    // Pages that are not ready would hold the locale event, and no eval would be recorded.
    for (const auto& w : {a, (*child)->w}) {
      w->domReadyNow();
    }
    hb.Settle();
    hb.Log().Clear();
    ha->state().evals.clear();
    hc->state().evals.clear();
    pagesLocaleChanged("de");
    hb.Settle();
    for (const auto& hw : {ha, hc}) {
      // The three scripts are the bridge, the preferences and the page's own preload script, which
      // is why the preload is looked up at index 2 below.
      EXPECT_TRUE(logged(hb, "w" + std::to_string(hw->id()) + " SetUserScripts 3")) << hw->id();
      ASSERT_EQ(hw->state().evals.size(), 1u);
      EXPECT_NE(hw->state().evals[0].find(R"("n":"vexa:locale","p":{"locale":"de","dir":"ltr"})"), std::string::npos);
    }
    EXPECT_EQ(ha->state().user_scripts[2].Source, "pre()");
    EXPECT_EQ(hc->state().user_scripts[2].Source, "child()");
    // The child's configuration names its host window.
    EXPECT_NE(hc->state().user_scripts[0].Source.find(R"("windowId":)" + std::to_string(host->ID()) + ","),
              std::string::npos);
    EXPECT_FALSE(logged(hb, "w" + std::to_string(hhost->id()) + " SetUserScripts 3")) << "native content has no page";
  });
}
TEST(VexaBridge, LocaleReinstallsEveryPage) { expectChild("VexaBridge", "LocaleReinstallsEveryPage"); }

}  // namespace
}  // namespace vexa
