#include <gtest/gtest.h>

#include <thread>

#include "base/format.h"
#include "base/testutil/testutil.h"

#include "vexa/session.h"
#include "vexa/test_app_test.h"
#include "vexa/webdata.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"

namespace vexa {
namespace {

using testing::expectChild;
using testing::runApp;

std::string state(std::string_view system, std::string_view address, std::string_view native) {
  return encodeSessionState({std::string(system), std::string(address), std::string(native)});
}

TEST(VexaSessionState, Decode) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    bool ok;
    std::string system, address, native;
  };
  const Case cases[] = {
      {state("headless", "https://a.example/", "N\0X"s), true, "headless", "https://a.example/", "N\0X"s},
      {"vexa-session\x01\0\0"s, true, "", "", ""},
      {"vexa-session"s, false, "", "", ""},                  // 12 bytes
      {"vexa-session\x01headless\0only"s, false, "", "", ""},  // one zero byte
      {"vexa-session\x02headless\0\0"s, false, "", "", ""},    // another version
      {"vexa-sessioN\x01headless\0\0"s, false, "", "", ""},
      {""s, false, "", "", ""},
  };
  for (const auto& c : cases) {
    auto s = decodeSessionState(c.bytes);
    ASSERT_EQ(s.has_value(), c.ok) << c.bytes;
    if (!s) continue;
    EXPECT_EQ(s->system, c.system);
    EXPECT_EQ(s->address, c.address);
    EXPECT_EQ(s->native, c.native);
  }
  EXPECT_EQ(state("darwin", "u", "n"), "vexa-session\x01" "darwin\0u\0n"s);
}

TEST(VexaCookies, ModuleWithAndWithoutTable) {
  const std::string none = "vexa: cookies: a CookiesModule of no session; use vexa.Cookies or Session.Cookies";
  CookiesModule zero;
  EXPECT_EQ(zero.List({}).error().Message(), none);
  EXPECT_EQ(zero.Set({}).error().Message(), none);
  EXPECT_EQ(zero.Delete({}).error().Message(), none);
  EXPECT_EQ(zero.Clear().error().Message(), none);

  std::vector<std::string> asked;
  auto calls = std::make_shared<CookieCalls>();
  calls->list = [&](const CookieFilter& f) -> base::Result<std::vector<Cookie>> {
    asked.push_back("list " + f.URL);
    Cookie c;
    c.Name = "a";
    return std::vector<Cookie>{c};
  };
  calls->set = [&](const Cookie& c) -> base::Status {
    asked.push_back("set " + c.Name);
    return base::Ok();
  };
  calls->remove = [&](const Cookie& c) -> base::Status {
    asked.push_back("delete " + c.Name);
    return base::Err("refused");
  };
  Session s("work", false, calls);
  CookieFilter f;
  f.URL = "https://a.example/";
  auto got = s.Cookies.List(f);
  ASSERT_TRUE(got);
  EXPECT_EQ((*got)[0].Name, "a");
  Cookie b, c;
  b.Name = "b";
  c.Name = "c";
  EXPECT_TRUE(s.Cookies.Set(b));
  EXPECT_EQ(s.Cookies.Delete(c).error().Message(), "refused");
  EXPECT_EQ(s.Cookies.Clear().error().Message(), none) << "the table has no clear entry";
  EXPECT_EQ(asked, (std::vector<std::string>{"list https://a.example/", "set b", "delete c"}));
}

TEST(VexaNativeCallsChild, DISABLED_CallsFromBothThreads) {
  runApp([](headless::Backend&) {
    // On the main thread the loop steps until the completion, which comes later.
    auto r = nativeCall([](std::function<void(nativeResult)> done) {
      postMain([done] {
        nativeResult x;
        x.list = std::make_shared<int>(7);
        done(x);
        done(nativeResult::failed(base::Error("second")));  // counts once
      });
    });
    ASSERT_FALSE(r.err);
    EXPECT_EQ(*std::static_pointer_cast<int>(r.list), 7);
    nativeResult off;
    std::thread t([&] {
      off = nativeCall([](std::function<void(nativeResult)> done) { done(nativeResult::failed(base::Error("no"))); });
    });
    testing::pumpUntil(testing::testBackend(), [&] { return off.err.has_value(); });
    t.join();
    EXPECT_EQ(off.err->Message(), "no");
  });
  // Once the application finished, calls fail at once.
  auto r = nativeCall([](std::function<void(nativeResult)>) {});
  ASSERT_TRUE(r.err);
  EXPECT_EQ(r.err->Message(), "vexa: the event loop has stopped");
}
TEST(VexaNativeCalls, CallsFromBothThreads) { expectChild("VexaNativeCalls", "CallsFromBothThreads"); }

TEST(VexaContentRulesChild, DISABLED_CompileAndApply) {
  runApp([](headless::Backend& hb) {
    auto w = NewWindow({.URL = "vexa://localhost/"});
    auto hw = hb.LastWindow();
    // Before any compilation rule lists change nothing.
    ContentRules fake{"x", std::make_shared<int>(1)};
    w->Page()->SetContentRules({fake});
    EXPECT_TRUE(hw->state().content_rules.empty());
    auto w0 = NewWindow({.Page = {.ContentRules = {fake}}});
    EXPECT_TRUE(hb.LastWindow()->state().content_rules.empty());

    for (const std::string& id : {std::string(65, 'a'), std::string("has space"), std::string()}) {
      auto r = CompileContentRules(id, "[]");
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().Message(), "vexa: content rules: invalid id " + base::Sprintf("%q", id));
    }
    EXPECT_EQ(hb.ContentRuleStore().size(), 0u) << "refused before the backend is asked";

    const std::string rules = R"([{"trigger":{"url-filter":"ads"},"action":{"type":"block"}}])";
    auto a = CompileContentRules("ads", rules);
    auto b = CompileContentRules("ads", rules);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->Compiled, b->Compiled) << "the second comes from the store";
    EXPECT_EQ(hb.ContentRulesCompiled(), 1);
    std::string first = platform::ContentRulesIdentifier("ads", rules);
    EXPECT_EQ(hb.ContentRuleStore().count(first), 1u);
    // A changed text gets a new identifier; the older one of the id leaves the store.
    auto c = CompileContentRules("ads", "[ ]");
    ASSERT_TRUE(c);
    auto store = hb.ContentRuleStore();
    EXPECT_EQ(store.count(first), 0u);
    EXPECT_EQ(store.count(platform::ContentRulesIdentifier("ads", "[ ]")), 1u);
    auto bad = CompileContentRules("broken", "{");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().Message(), "vexa: content rules broken: the rule list is not a JSON array");

    // On, rule lists reach pages: non-empty entries in order; only empty entries clear them.
    w->Page()->SetContentRules({*a, {}, *c});
    EXPECT_EQ(hw->state().content_rules, (std::vector<std::shared_ptr<void>>{a->Compiled, c->Compiled}));
    w->Page()->SetContentRules({{}, {}});
    EXPECT_TRUE(hw->state().content_rules.empty());
    NewWindow({.Page = {.ContentRules = {*a}}});
    EXPECT_EQ(hb.LastWindow()->state().content_rules, std::vector<std::shared_ptr<void>>{a->Compiled});
    // Off the main thread the caller waits.
    base::Result<ContentRules> off = base::Err("not yet");
    std::thread t([&] { off = CompileContentRules("other.list_1", "[]"); });
    testing::pumpUntil(hb, [&] { return hb.ContentRuleStore().size() == 2; });
    t.join();
    EXPECT_TRUE(off) << off.error().Message();
  });
}
TEST(VexaContentRules, CompileAndApply) { expectChild("VexaContentRules", "CompileAndApply"); }

TEST(VexaContentRulesDeathTest, CompileBeforeRunStops) {
  testing::testBackend();
  EXPECT_DEATH((void)CompileContentRules("ads", "[]"),
               "vexa: CompileContentRules called before App.Run; call it once the application is ready \\(App.WhenReady\\)");
}

TEST(VexaSessionStateChild, DISABLED_SaveAndLoad) {
  runApp([](headless::Backend& hb) {
    using namespace std::string_literals;
    auto w = NewWindow({.URL = "vexa://localhost/a"});
    auto hw = hb.LastWindow();
    hw->session_state = "ENGINE\0BYTES"s;
    auto saved = w->Page()->SessionState();
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, state("headless", "vexa://localhost/a", "ENGINE\0BYTES"s));

    struct Case {
      std::string name, state, url;
      bool engine_takes;
      std::string loaded;  // the address loaded; empty: nothing loaded
      bool restore_asked;
    };
    const Case cases[] = {
        {"restored", *saved, "vexa://localhost/given", true, "", true},
        {"refused: the saved address", *saved, "vexa://localhost/given", false, "vexa://localhost/a", true},
        {"another system", state("darwin", "vexa://localhost/a", "N"), "vexa://localhost/given", true,
         "vexa://localhost/a", false},
        {"no native part", state("headless", "", ""), "vexa://localhost/given", true, "vexa://localhost/given", false},
        {"empty address and url", state("headless", "", "N"), "", false, "", true},
        {"12 bytes", "vexa-session", "vexa://localhost/given", true, "vexa://localhost/given", false},
        {"one zero byte", "vexa-session\x01headless\0N"s, "vexa://localhost/given", true, "vexa://localhost/given",
         false},
    };
    for (const auto& c : cases) {
      auto v = NewWindow({.Hidden = true});
      auto hv = hb.LastWindow();
      hv->session_state_taken = c.engine_takes;
      hb.Log().Clear();
      ASSERT_TRUE(loadPage(*v, c.state, c.url)) << c.name;
      bool asked = false;
      for (const auto& call : hb.Log().Calls()) asked = asked || call.find("RestoreSessionState") != std::string::npos;
      EXPECT_EQ(asked, c.restore_asked) << c.name;
      EXPECT_EQ(hv->state().url, c.loaded) << c.name;
    }
    // Native content has no page state; a destroyed window has none either.
    struct none : surface::Content {
      void AttachContent(std::shared_ptr<surface::Conn>) override {}
    };
    auto native = NewWindow({.Content = std::make_shared<none>()});
    EXPECT_EQ(native->Page(), nullptr);
    EXPECT_EQ(native->pg_->SessionState().error().Message(), "vexa: the window shows Content, not a web page");
    w->Destroy();
    EXPECT_EQ(w->pg_->SessionState().error().Message(), "vexa: window has been destroyed");
  });
}
TEST(VexaSessionState, SaveAndLoad) { expectChild("VexaSessionState", "SaveAndLoad"); }

}  // namespace
}  // namespace vexa
