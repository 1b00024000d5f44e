/*
 * Tests the bridge that lets a web page call native methods, from the type descriptions up to
 * whole message exchanges. The first tests build or look up descriptions and check which types
 * JSON can carry and which member names result. The service tests bind a Service or free
 * functions, find a method by its full name and compare the encoded reply as text. The Child tests
 * feed page messages to a headless window and read back what was flushed to the page. Bound names
 * are shared between calls, so the order of binds within a test matters.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vexa/bridge.h"
#include "vexa/bridgetypes.h"
#include "vexa/services.h"
#include "vexa/test_app_test.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"

namespace vexa {

// The kids member makes the type's description lead back to itself, so a check that follows
// members has to notice a type it has already entered.
struct treeNode {
  std::string name;
  std::vector<treeNode> kids;
};
BASE_JSON_FIELDS(treeNode, (name, "name"), (kids, "kids"))

struct point {
  int64_t x = 0;
  std::string label;
};
// The omitempty option is what makes label optional: structFields lists this type as x and label?,
// with x always present.
BASE_JSON_FIELDS(point, (x, "x"), (label, "label", omitempty))

namespace {

using testing::expectChild;
using testing::runApp;

// Builds a Record description by hand, for member combinations that no struct here has. Member
// types are given by address, often of a local, so they must stay alive as long as the record is
// used.
typeInfo record(std::string name, std::vector<fieldInfo> fields) {
  typeInfo t;
  t.name = std::move(name);
  t.kind = typeKind::Record;
  t.fields = std::move(fields);
  return t;
}

// Flattens each field to one string so whole lists compare at once: ? marks an optional field and
// $ a quoted one. An optional label becomes label? and a B with the string option becomes B$.
std::vector<std::string> names(const std::vector<field>& fs) {
  std::vector<std::string> out;
  for (const auto& f : fs) out.push_back(f.name + (f.optional ? "?" : "") + (f.quoted ? "$" : ""));
  return out;
}

TEST(VexaBridgeTypes, Validate) {
  EXPECT_TRUE(validate(*typeOf<treeNode>())) << "a record holding itself ends";
  EXPECT_TRUE(validate(*typeOf<std::map<std::string, std::vector<point>>>()));
  EXPECT_TRUE(validate(*typeOf<std::optional<double>>()));
  // The value type is fine here; the bool key alone causes the refusal, and the message names the
  // key type.
  auto m = validate(*typeOf<std::map<bool, std::string>>());
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().Message(), "map key type bool cannot be encoded as JSON");
  typeInfo textKey;
  textKey.name = "version";
  textKey.kind = typeKind::Record;
  // A record can be a map key here because this flag gives it a text form, which is what a JSON
  // member name needs.
  textKey.textOnRef = true;
  typeInfo byText;
  byText.name = "map[version]string";
  byText.kind = typeKind::Map;
  byText.key = &textKey;
  byText.elem = typeOf<std::string>();
  EXPECT_TRUE(validate(byText)) << "a key with its own text encoding";

  typeInfo fn;
  fn.name = "func()";
  fn.kind = typeKind::Func;
  // The func type sits one level down, so the expected message starts with the name of the field
  // that leads to it.
  auto withFn = record("handler", {{"Name", "", typeOf<std::string>()}, {"OnDone", "", &fn}});
  auto st = validate(withFn);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "field OnDone: type func() cannot be encoded as JSON");
  // The same func type does no harm in a field that is not encoded: the lowercase field, with
  // false as its fifth value, is passed over.
  auto hidden = record("handler", {{"Name", "", typeOf<std::string>()}, {"onDone", "", &fn, false, false}});
  EXPECT_TRUE(validate(hidden));
  // An error value has no JSON form of its own: a page would get an empty object for it.
  auto err = validate(*typeOf<base::Error>());
  ASSERT_FALSE(err);
  // The type's name is read from its description, so the check does not depend on how that name is
  // spelled.
  EXPECT_EQ(err.error().Message(), "type " + typeOf<base::Error>()->name + " cannot be encoded as JSON");
  auto withErr = record("outcome", {{"Name", "", typeOf<std::string>()}, {"Failure", "", typeOf<base::Error>()}});
  auto we = validate(withErr);
  ASSERT_FALSE(we);
  EXPECT_EQ(we.error().Message(), "field Failure: type " + typeOf<base::Error>()->name + " cannot be encoded as JSON");

  // Special types and their client types.
  EXPECT_EQ(special(*typeOf<std::chrono::system_clock::time_point>()), "string");
  EXPECT_EQ(special(*typeOf<std::chrono::nanoseconds>()), "number");
  EXPECT_EQ(special(*typeOf<rawValue>()), "unknown");
  // A byte vector reaches the client as one string, not as an array of numbers.
  EXPECT_EQ(special(*typeOf<std::vector<uint8_t>>()), "string");
  typeInfo both;
  both.jsonOnRef = both.textSelf = true;
  EXPECT_EQ(special(both), "unknown") << "own JSON before own text";
  // An empty result means the type has no special client type, as for an ordinary record.
  EXPECT_FALSE(special(*typeOf<point>()));
  EXPECT_EQ(runtimeTypes().at("ThemePreferences"), "ThemePreferences");
}

TEST(VexaBridgeTypes, TagsAndMembers) {
  struct Case {
    std::string tag, name;
    std::vector<std::string> opts;
  };
  // The part before the first comma is the name, without its single quotes, and the rest are
  // options in order. A tag of ",string" therefore has an empty name and one option.
  const Case cases[] = {
      {"id", "id", {}},
      {"'id',omitempty", "id", {"omitempty"}},
      {",string", "", {"string"}},
      {"", "", {}},
      {"n,omitzero,embed", "n", {"omitzero", "embed"}},
  };
  for (const auto& c : cases) {
    auto [name, opts] = parseTag(c.tag);
    EXPECT_EQ(name, c.name) << c.tag;
    EXPECT_EQ(opts, c.opts) << c.tag;
  }
  EXPECT_EQ(names(structFields(*typeOf<point>())), (std::vector<std::string>{"x", "label?"}));

  // The tag decides the outcome below: A gives its member the name id through a tag, while B's
  // member is called id only by its own field name.
  auto a = record("A", {{"ID", "id", typeOf<int64_t>()}, {"A", "", typeOf<std::string>()}});
  auto b = record("B", {{"id", "", typeOf<int64_t>()}, {"B", ",string", typeOf<int64_t>()}});
  // Both embedded declare "id" at the same depth: the outer record has none, unless
  // exactly one names it.
  auto clash = record("Outer", {{"A", "", &a, true}, {"B2", "", &b, true}, {"Own", "-", typeOf<int64_t>()}});
  EXPECT_EQ(names(structFields(clash)), (std::vector<std::string>{"id", "A", "B$"})) << "only A's annotated id";
  // Now both sides name id by tag, so neither wins and the name disappears, leaving only A.
  auto b2 = record("B2", {{"ID", "id", typeOf<int64_t>()}});
  auto drop = record("Outer2", {{"A", "", &a, true}, {"B", "", &b2, true}});
  EXPECT_EQ(names(structFields(drop)), (std::vector<std::string>{"A"}));
  // A member reached through an embedded reference is optional; an own member wins over a
  // deeper one.
  typeInfo ref;
  ref.name = "*A";
  ref.kind = typeKind::Ref;
  ref.elem = &a;
  // Label takes the name A at depth 0 and hides the A inside the embedded record at depth 1. The
  // embedded id remains, marked optional because the reference may be empty.
  auto viaRef = record("Outer3", {{"A", "", &ref, true}, {"Label", "A", typeOf<std::string>()}});
  EXPECT_EQ(names(structFields(viaRef)), (std::vector<std::string>{"id?", "A"}));
  auto none = record("Empty", {});
  // Addresses are compared, not contents, because two separate empty lists would also be equal.
  EXPECT_EQ(&structFields(none), &structFields(record("Empty2", {}))) << "one shared empty list";
}

// One service covering the call forms: a context parameter, a variadic tail, a status, a result
// that fails, and two kinds of throw. Its own name, Calc, is used when bind gets an empty one.
struct callable {
  Service s{"Calc"};
  callable() {
    // The context is supplied by the bridge and is not counted as a page argument, so a is
    // argument 1 and b is argument 2.
    s.Method("Add", [](CallContext, int64_t a, std::string b) { return std::to_string(a) + "|" + b; })
        .Method("Sum", [](Variadic<int64_t> v) {
          int64_t n = 0;
          for (auto x : v.Values) n += x;
          return n;
        })
        .Method("Check", [](int64_t) -> base::Status { return base::Ok(); })
        .Method("Fail", []() -> base::Result<int64_t> { return base::Err("no luck"); })
        .Method("Boom", []() -> int64_t { throw std::runtime_error("kaput"); })
        .Method("Odd", []() -> int64_t { throw 42; });
  }
};

// Joins the three pieces of an encoded reply into the full message. The id 7 and key tok are fixed
// here, so they show up in the expected replies of the tests that use it.
std::string reply(const callOutcome& o) {
  auto m = encodeReply(7, "tok", o);
  return m.head + m.value + m.tail;
}

// Calls a bound method directly, without a page or an event loop. An unknown method gives an error
// outcome, so a missing binding shows up as a wrong reply and not as a crash.
callOutcome run(const char* method, std::vector<std::string> args) {
  auto m = lookupMethod(method);
  if (!m) return callOutcome{base::Errorf("no %s", method), std::nullopt};
  Window w;
  std::vector<rawValue> raw;
  // Each argument is raw JSON text, so a string argument has to bring its own quotes: 21 is a
  // number, "\"you\"" a string.
  for (auto& a : args) raw.push_back({a});
  return callMethod(*m, w, nullptr, "tok", raw);
}

struct counted {
  int64_t n = 0;
};
BASE_JSON_FIELDS(counted, (n, "n"))

// Arguments and results cross in the bridge's strict dialect, and a value returned with an
// error answers the error.
TEST(VexaServices, StrictArgumentsAndResults) {
  Service s("Strict");
  s.Method("Count", [](counted c) { return c.n; })
      .Method("Text", [](std::string t) { return static_cast<int64_t>(t.size()); })
      .Method("None", []() { return std::optional<std::vector<int64_t>>(); })
      .Method("Both", []() { return std::tuple<int64_t, base::Error>{5, base::Error("half done")}; });
  // With an empty name, bind takes the service's own, which is why the methods are looked up as
  // Strict.Count and so on.
  ASSERT_TRUE(vexa::bind("", &s, false));
  // Member names match by exact case, so N is ignored and n stays 0 without an error, while a
  // repeated n is refused. The byte e9 starts a multi-byte UTF-8 sequence that the closing quote
  // cuts short. An empty optional list is answered as [], not null, and the 5 from Both is dropped
  // in favour of its error.
  struct Case {
    const char* method;
    std::vector<std::string> args;
    std::string want;
  } cases[] = {
      {"Strict.Count", {R"({"n":3})"}, R"({"t":"reply","id":7,"k":"tok","ok":true,"v":3})"},
      {"Strict.Count", {R"({"N":3})"}, R"({"t":"reply","id":7,"k":"tok","ok":true,"v":0})"},
      {"Strict.Count", {R"({"n":3,"n":4})"},
       R"({"t":"reply","id":7,"k":"tok","ok":false,"e":"invalid argument 1: duplicate member name \"n\""})"},
      {"Strict.Text", {"\"caf\xe9\""},
       R"({"t":"reply","id":7,"k":"tok","ok":false,"e":"invalid argument 1: invalid UTF-8 in string literal"})"},
      {"Strict.None", {}, R"({"t":"reply","id":7,"k":"tok","ok":true,"v":[]})"},
      {"Strict.Both", {}, R"({"t":"reply","id":7,"k":"tok","ok":false,"e":"half done"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(reply(run(c.method, c.args)), c.want) << c.method << " " << c.args.size();
}

TEST(VexaServices, BindAndCall) {
  callable c;
  ASSERT_TRUE(vexa::bind("", &c.s, false)) << "the type's name";
  // Only the first argument is sent. The missing string is filled with an empty one, so 5 gives
  // "5|" and not an error.
  EXPECT_EQ(reply(run("Calc.Add", {"5"})), R"({"t":"reply","id":7,"k":"tok","ok":true,"v":"5|"})");
  // The variadic parameter collects all three arguments, so 1 + 2 + 3 gives 6.
  EXPECT_EQ(reply(run("Calc.Sum", {"1", "2", "3"})), R"({"t":"reply","id":7,"k":"tok","ok":true,"v":6})");
  // A method that returns only a status has no value to give, so success is answered with null.
  EXPECT_EQ(reply(run("Calc.Check", {"1"})), R"({"t":"reply","id":7,"k":"tok","ok":true,"v":null})");
  EXPECT_EQ(reply(run("Calc.Fail", {})), R"({"t":"reply","id":7,"k":"tok","ok":false,"e":"no luck"})");
  EXPECT_EQ(reply(run("Calc.Boom", {})), R"({"t":"reply","id":7,"k":"tok","ok":false,"e":"panic: kaput"})");
  // Whatever escapes a method, not only a standard exception, is answered, not fatal.
  EXPECT_EQ(reply(run("Calc.Odd", {})), R"({"t":"reply","id":7,"k":"tok","ok":false,"e":"panic: unknown exception"})");
  // The number 2 does not fit the string parameter b. The message counts it as argument 2, leaving
  // out the context.
  auto bad = run("Calc.Add", {"1", "2"});
  ASSERT_TRUE(bad.err);
  EXPECT_TRUE(bad.err->Message().starts_with("invalid argument 2: ")) << bad.err->Message();
  // Values in a variadic tail are numbered singly, so the bad second value is reported as 2.
  EXPECT_TRUE(run("Calc.Sum", {"1", "\"x\""}).err->Message().starts_with("invalid argument 2: "));

  // Names and signatures.
  Service one("One");
  // The same service is bound under several names below; a name passed to bind takes the place of
  // its own.
  one.Method("Get", [] { return 1; });
  struct Case {
    std::string name;
    bool internal;
    std::string err;  // empty: bound
  };
  // The rows run in order and depend on earlier binds. Calc is taken by the bind at the top of
  // this test. The last row repeats a name that is bound by then, yet is refused for its form, so
  // the identifier check comes before the duplicate check.
  const Case cases[] = {
      {"my-svc", false, "vexa: service name \"my-svc\" is not a valid identifier"},
      {"1abc", false, "vexa: service name \"1abc\" is not a valid identifier"},
      {"_$a1", false, ""},
      {"Calc", false, "vexa: a service named Calc is already bound"},
      {"plugin:updater", true, ""},
      {"plugin:updater", false, "vexa: service name \"plugin:updater\" is not a valid identifier"},
  };
  for (const auto& c : cases) {
    auto st = vexa::bind(c.name, &one, c.internal);
    EXPECT_EQ(st ? "" : st.error().Message(), c.err) << c.name;
  }
  EXPECT_EQ(vexa::bind("x", nullptr, false).error().Message(), "vexa: cannot bind nil");
  Service nameless;
  EXPECT_EQ(vexa::bind("", &nameless, false).error().Message(), "vexa: cannot bind Service: type has no name, use BindAs");
  Service empty("Nothing");
  EXPECT_EQ(vexa::bind("", &empty, false).error().Message(), "vexa: Nothing has no exported methods to bind");

  // Binds a one-method service and returns the error text, empty on success. Every use shares the
  // name S, which works because each bind is refused; one that succeeded would keep the name for
  // the rest of the process.
  auto sig = [](auto fn) {
    Service s("S");
    s.Method("M", fn);
    auto st = vexa::bind("", &s, false);
    return st ? std::string() : st.error().Message();
  };
  // With two results the second has to be an error, so a pair of numbers is refused at bind time,
  // before any call.
  EXPECT_EQ(sig([]() { return std::tuple<int64_t, int64_t>{1, 2}; }), "vexa: S.M: the second result must be an error");
  EXPECT_EQ(sig([]() { return std::tuple<int64_t, int64_t, base::Error>{1, 2, base::Error("x")}; }),
            "vexa: S.M: methods may return at most a value and an error");
  // Types no page value can fill are refused from their descriptions.
  auto spec = [](std::vector<const typeInfo*> params, std::vector<const typeInfo*> results = {}) {
    // Describes a method by its types alone, with no function behind it, so parameter and result
    // types can be tried without writing a method for each. The result is the error text, empty
    // when accepted.
    methodSpec m;
    m.name = "M";
    m.params = std::move(params);
    m.results = std::move(results);
    auto r = newMethod("S", m);
    return r ? std::string() : r.error().Message();
  };
  EXPECT_EQ(spec({typeOf<std::map<bool, int64_t>>()}), "vexa: S.M: parameter 1: map key type bool cannot be encoded as JSON");
  EXPECT_EQ(spec({typeOf<int64_t>(), typeOf<Channel<int64_t>>()}),
            "vexa: S.M: parameter 2: type " + typeOf<Channel<int64_t>>()->name +
                " holds a Channel, which can only be a parameter");
  // A shared pointer to a Channel is accepted as a parameter by itself, but not inside a vector.
  // Only part of the message is matched, since the full text contains the type's name.
  EXPECT_NE(spec({typeOf<std::vector<std::shared_ptr<Channel<int64_t>>>>()}).find("holds a Channel"), std::string::npos);
  EXPECT_EQ(spec({typeOf<std::shared_ptr<Channel<std::map<bool, int64_t>>>>()}),
            "vexa: S.M: parameter 1: map key type bool cannot be encoded as JSON")
      << "a channel's element type is checked";
  EXPECT_EQ(spec({}, {typeOf<std::map<bool, int64_t>>()}), "vexa: S.M: result: map key type bool cannot be encoded as JSON");
  EXPECT_EQ(spec({typeOf<std::shared_ptr<Channel<int64_t>>>()}), "");
}

int64_t twice(int64_t x) { return 2 * x; }
std::string greet(CallContext, std::string name) { return "hi " + name; }
// Valid by itself. Below it is refused once because the service name is taken and once because of
// the function bound next to it.
int64_t pair() { return 1; }
std::tuple<int64_t, int64_t> notPair() { return {1, 2}; }

TEST(VexaServices, FreeFunctions) {
  ASSERT_TRUE(bindFuncs("funcs:test", Func{"Twice", &twice}, Func{"Greet", &greet}))
      << "an internal name outside the identifier rule";
  auto m = lookupMethod("funcs:test.Twice");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->pc, reinterpret_cast<const void*>(&twice)) << "the function is the method's identity";
  // The flag records that greet takes a context, so the page passes just the name.
  EXPECT_TRUE(lookupMethod("funcs:test.Greet")->ctx);
  EXPECT_EQ(reply(run("funcs:test.Twice", {"21"})), R"({"t":"reply","id":7,"k":"tok","ok":true,"v":42})");
  EXPECT_EQ(reply(run("funcs:test.Greet", {"\"you\""})), R"({"t":"reply","id":7,"k":"tok","ok":true,"v":"hi you"})");
  EXPECT_EQ(bindFuncs("funcs:test", Func{"Pair", &pair}).error().Message(),
            "vexa: a service named funcs:test is already bound");
  // Pair is acceptable and comes first, but the error in Two refuses the whole set. The lookup
  // after this shows that Pair was not left behind.
  EXPECT_EQ(bindFuncs("funcs:bad", Func{"Pair", &pair}, Func{"Two", &notPair}).error().Message(),
            "vexa: funcs:bad.Two: the second result must be an error");
  EXPECT_FALSE(lookupMethod("funcs:bad.Pair")) << "nothing of a refused service is bound";
}

// The page's view of the bridge: every message flushed to it, in order.
std::vector<std::string> pageGot(headless::Window& hw) {
  std::vector<std::string> out;
  // One script can carry several messages in an array, so the result counts messages, not scripts.
  // Clearing evals restarts the count, which the tests do before each new exchange.
  for (const auto& e : hw.state().evals) {
    if (!e.starts_with("__vexa.receive([")) continue;
    std::vector<rawValue> v;
    // The 15 skipped characters are "__vexa.receive(" and the length drops the closing parenthesis
    // too. From "__vexa.receive([1])", 19 characters long, substr(15, 3) leaves [1].
    if (!base::json::Unmarshal(e.substr(15, e.size() - 16), v)) continue;
    for (auto& m : v) out.push_back(std::move(m.text));
  }
  return out;
}

TEST(VexaServicesChild, DISABLED_TrustAndWindowService) {
  runApp([](headless::Backend& hb) {
    auto w = NewWindow({.URL = "https://other.example/"});
    auto hw = hb.LastWindow();
    // The window was opened on another origin, but the committed navigation decides: calls are now
    // accepted because the current page is the application's own.
    hw->handler().NavigationCommitted("vexa://localhost/");
    w->domReadyNow();
    hb.Settle();
    // Drops the scripts from page start, so the counts below cover only replies.
    hw->state().evals.clear();
    auto callText = [](const std::string& m) { return R"({"t":"call","id":1,"k":"T","m":")" + m + R"(","a":[]})"; };
    // Messages from the page start with the window's own secret, followed directly by the JSON
    // text.
    hw->handler().Message(w->secret_ + callText("vexa:window.IsMaximized"));
    // The reply arrives while the loop runs, so the test pumps until the expected number is there.
    // The counts 1, 2 and 3 are cumulative, as evals is not cleared in between.
    ASSERT_TRUE(testing::pumpUntil(hb, [&] { return pageGot(*hw).size() == 1; }));
    EXPECT_EQ(pageGot(*hw)[0], R"({"t":"reply","id":1,"k":"T","ok":true,"v":false})");
    hw->handler().Message(w->secret_ + callText("vexa:window.Maximize"));
    ASSERT_TRUE(testing::pumpUntil(hb, [&] { return pageGot(*hw).size() == 2; }));
    EXPECT_TRUE(hw->IsMaximized());
    hw->handler().Message(w->secret_ + callText("nope.Method"));
    ASSERT_TRUE(testing::pumpUntil(hb, [&] { return pageGot(*hw).size() == 3; }));
    EXPECT_EQ(pageGot(*hw)[2], R"({"t":"reply","id":1,"k":"T","ok":false,"e":"method nope.Method is not bound"})");

    // A page whose origin is not trusted is refused; an untrusted window's page at once.
    hw->handler().NavigationCommitted("https://other.example/");
    w->domReadyNow();
    hw->state().evals.clear();
    hw->handler().Message(w->secret_ + callText("vexa:window.IsMaximized"));
    ASSERT_TRUE(testing::pumpUntil(hb, [&] { return pageGot(*hw).size() == 1; }));
    EXPECT_NE(pageGot(*hw)[0].find("not allowed to call the application's methods"), std::string::npos) << pageGot(*hw)[0];
    EXPECT_NE(pageGot(*hw)[0].find("PageOptions.TrustedOrigins"), std::string::npos);
    // This window shows the application's own page, which was accepted in the first window. The
    // Untrusted option still refuses it, and the error names that option.
    auto u = NewWindow({.Page = {.Untrusted = true}});
    auto hu = hb.LastWindow();
    hu->handler().NavigationCommitted("vexa://localhost/");
    u->domReadyNow();
    hu->state().evals.clear();
    hu->handler().Message(u->secret_ + callText("vexa:window.IsMaximized"));
    // Answered on this thread: the reply is queued before the loop runs again.
    {
      // outbox_ is shared with other threads, so it is read under outMu_, and the block frees the
      // lock before the loop is pumped again.
      std::lock_guard lock(u->outMu_);
      ASSERT_EQ(u->outbox_.size(), 1u);
      EXPECT_NE(u->outbox_[0].value.find("PageOptions.Untrusted"), std::string::npos);
    }
    // A malformed call is logged, not answered.
    hw->state().evals.clear();
    // The id is a string where a number belongs, so there is no usable id to address a reply to.
    handleCall(*w, w->pageContextNow(), R"({"t":"call","id":"x"})", true);
    hb.Settle();
    EXPECT_TRUE(pageGot(*hw).empty());
  });
}
// A plain gtest run skips DISABLED_ tests, so this enabled test is the one that asks for the body
// above, by suite and test name.
TEST(VexaServices, TrustAndWindowService) { expectChild("VexaServices", "TrustAndWindowService"); }

TEST(VexaServicesChild, DISABLED_CallTaskLimit) {
  runApp([](headless::Backend& hb) {
    // Calls that block until released: 300 of them, of which only kMaxCallTasks may run.
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    int running = 0, most = 0;
    Service gate("Gate");
    gate.Method("Wait", [&] {
      std::unique_lock lock(mu);
      // Counts the call in and keeps the highest number seen at once; this peak is later compared
      // with the limit.
      most = std::max(most, ++running);
      cv.notify_all();
      // Waiting releases mu, so further calls can enter and be counted. Once open is true it stays
      // true, and later calls pass straight through.
      cv.wait(lock, [&] { return open; });
      running--;
    });
    // Calls that each wait for the other: answered true only when both run at once.
    int met = 0;
    gate.Method("Quick", [] {}).Method("Meet", [&] {
      std::unique_lock lock(mu);
      met++;
      cv.notify_all();
      // wait_for returns the condition's final value. The first call sleeps, the second raises met
      // to 2 and wakes it, and both return true. Run one after the other, the first would give
      // false after ten seconds.
      return cv.wait_for(lock, std::chrono::seconds(10), [&] { return met == 2; });
    });
    ASSERT_TRUE(vexa::bind("", &gate, false));
    auto w = NewWindow({.URL = "vexa://localhost/"});
    auto hw = hb.LastWindow();
    hw->handler().NavigationCommitted("vexa://localhost/");
    w->domReadyNow();
    hb.Settle();
    hw->state().evals.clear();
    constexpr int kCalls = 300;
    auto call = [&](int id) {
      // The message has no argument list at all, which is accepted for a method without
      // parameters.
      hw->handler().Message(w->secret_ + R"({"t":"call","id":)" + std::to_string(id) + R"(,"k":"T","m":"Gate.Wait"})");
    };
    for (int i = 1; i <= kCalls; i++) call(i);
    {
      std::unique_lock lock(mu);
      // Waits until the limit is reached while every running call is still blocked, so the
      // remaining calls must be queued at this point.
      ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return running == kMaxCallTasks; }));
    }
    // The calls after the limit wait for a slot and are answered too, none refused.
    {
      std::lock_guard lock(mu);
      open = true;
    }
    // Wakes all blocked calls at once; as each returns, its slot goes to a call that was still
    // waiting.
    cv.notify_all();
    ASSERT_TRUE(testing::pumpUntil(hb, [&] { return pageGot(*hw).size() == kCalls; }));
    // Equality checks both sides: the limit was reached and, even while the queue drained, not
    // exceeded.
    EXPECT_EQ(most, kMaxCallTasks);
    for (const auto& m : pageGot(*hw)) EXPECT_NE(m.find(R"("ok":true)"), std::string::npos) << m;
    // Once idle, a later call is still answered.
    call(999);
    ASSERT_TRUE(testing::pumpUntil(hb, [&] { return pageGot(*hw).size() == kCalls + 1; }));

    // A window whose one task has just answered a call and watches for the next: two calls
    // then still run side by side.
    auto w2 = NewWindow({.URL = "vexa://localhost/"});
    auto hw2 = hb.LastWindow();
    hw2->handler().NavigationCommitted("vexa://localhost/");
    w2->domReadyNow();
    hb.Settle();
    hw2->state().evals.clear();
    auto call2 = [&](int id, const char* m) {
      hw2->handler().Message(w2->secret_ + R"({"t":"call","id":)" + std::to_string(id) + R"(,"k":"T","m":"Gate.)" + m + "\"}");
    };
    call2(1, "Quick");
    // Waits for the Quick reply first, so the two Meet calls arrive when the window's task has
    // finished its work.
    ASSERT_TRUE(testing::pumpUntil(hb, [&] { return pageGot(*hw2).size() == 1; }));
    call2(2, "Meet");
    call2(3, "Meet");
    ASSERT_TRUE(testing::pumpUntil(hb, [&] { return pageGot(*hw2).size() == 3; }));
    auto got = pageGot(*hw2);
    // Quick returns nothing and is answered with null, so only the two Meet replies can match.
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& m) { return m.find(R"("ok":true,"v":true)") != std::string::npos; }), 2);
  });
}
TEST(VexaServices, CallTaskLimit) { expectChild("VexaServices", "CallTaskLimit"); }

TEST(VexaChannelsChild, DISABLED_Streams) {
  runApp([](headless::Backend& hb) {
    // Static, so the method lambdas can use them without capturing. sentCount and stopped are
    // atomic because methods and test run on different threads; failure is a plain string, so the
    // test reads it only after the method's reply has arrived.
    static std::atomic<int> sentCount{0};
    static std::atomic<bool> stopped{false};
    static std::string failure;
    Service s("Streamer");
    s.Method("Three", [](std::shared_ptr<Channel<int64_t>> ch) {
         // The method never closes its channel, yet an end message is expected below: returning
         // from the method ends it.
         for (int64_t i = 1; i <= 3; i++) (void)ch->Send(i);
       })
        .Method("Big", [](std::shared_ptr<Channel<std::string>> ch) {
          // 65534 characters plus the two JSON quotes make exactly 65536 bytes, so 16 values are 1
          // MiB and all 32 are 2 MiB.
          std::string v(65534, 'x');
          for (int i = 0; i < 32; i++) {
            if (!ch->Send(v)) return;
            // Counted only after Send has returned, so a Send that is blocked waiting for the page
            // is not included.
            sentCount++;
          }
        })
        .Method("Endless", [](CallContext c, std::shared_ptr<Channel<int64_t>> ch) {
          for (int64_t i = 0;; i++) {
            auto st = ch->Send(i);
            if (!st) {
              // Taken at the moment Send fails, to show that the call's context had been stopped
              // by then as well.
              stopped = c.Done.stop_requested();
              failure = st.error().Message();
              return;
            }
            sentCount++;
          }
        })
        .Method("Twice", [](std::shared_ptr<Channel<int64_t>> ch) {
          ch->Close();
          ch->Close();
          return ch->Send(1).error().Message();
        });
    ASSERT_TRUE(vexa::bind("", &s, false));
    auto w = NewWindow({});
    auto hw = hb.LastWindow();
    hw->handler().NavigationCommitted("vexa://localhost/");
    w->domReadyNow();
    hb.Settle();
    // A channel argument is sent as a plain number chosen by the page. The tests mostly use the
    // call's own id for it.
    auto call = [&](int id, const std::string& m, int chan) {
      return w->secret_ + R"({"t":"call","id":)" + std::to_string(id) + R"(,"k":"T","m":"Streamer.)" + m +
             R"(","a":[)" + std::to_string(chan) + "]}";
    };

    // Three values, the end, then the reply.
    hw->state().evals.clear();
    hw->handler().Message(call(1, "Three", 1));
    // Three values, one end message and one reply make five.
    ASSERT_TRUE(testing::pumpUntil(hb, [&] { return pageGot(*hw).size() == 5; }));
    EXPECT_EQ(pageGot(*hw), (std::vector<std::string>{
                                R"({"t":"chan","c":1,"k":"T","p":1})", R"({"t":"chan","c":1,"k":"T","p":2})",
                                R"({"t":"chan","c":1,"k":"T","p":3})", R"({"t":"chan","c":1,"k":"T","end":true})",
                                R"({"t":"reply","id":1,"k":"T","ok":true,"v":null})"}));

    // 2 MiB in 64 KiB values: the eighth asks; the seventeenth waits for the eighth's taking.
    hw->state().evals.clear();
    hw->handler().Message(call(2, "Big", 2));
    ASSERT_TRUE(testing::pumpUntil(hb, [&] { return sentCount == 16 && pageGot(*hw).size() == 16; }));
    auto got = pageGot(*hw);
    for (int i = 0; i < 16; i++) {
      // The "a":1 member marks a message that asks to be acknowledged. It is on values 8 and 16,
      // indexes 7 and 15, that is once per 512 KiB.
      bool asks = got[i].starts_with(R"({"t":"chan","c":2,"k":"T","a":1,)");
      EXPECT_EQ(asks, i == 7 || i == 15) << i;
    }
    // Gives a Send that was wrongly let through time to raise the count before it is checked.
    for (int i = 0; i < 50; i++) hb.Settle();
    EXPECT_EQ(sentCount, 16) << "more than 1 MiB is out";
    hw->handler().Message(w->secret_ + R"({"t":"chan-ack","c":2,"k":"T","n":7})");
    for (int i = 0; i < 50; i++) hb.Settle();
    EXPECT_EQ(sentCount, 16) << "the seventh asked nothing";
    hw->handler().Message(w->secret_ + R"({"t":"chan-ack","c":2,"k":"other","n":8})");
    // Acknowledging value 8 frees 512 KiB, room for eight more values, so the count goes from 16
    // to 24. The message before it carries another key and so does not belong to this page's
    // channel.
    hw->handler().Message(w->secret_ + R"({"t":"chan-ack","c":2,"k":"T","n":8})");
    ASSERT_TRUE(testing::pumpUntil(hb, [&] { return sentCount == 24; }));
    // An acknowledgement covers everything up to its number, so 24 also settles 16 and lets the
    // last eight out. The 34 messages are 32 values, the end and the reply.
    hw->handler().Message(w->secret_ + R"({"t":"chan-ack","c":2,"k":"T","n":24})");
    ASSERT_TRUE(testing::pumpUntil(hb, [&] { return pageGot(*hw).size() == 34; }));
    EXPECT_EQ(sentCount, 32);

    // The page closes while the method sends: its context ends, no end message follows.
    sentCount = 0;
    hw->state().evals.clear();
    hw->handler().Message(call(3, "Endless", 3));
    ASSERT_TRUE(testing::pumpUntil(hb, [&] { return sentCount > 0; }));
    hw->handler().Message(w->secret_ + R"({"t":"chan-close","c":3,"k":"T"})");
    // How many values get out before the close is not fixed, so the wait looks for the reply as
    // the last message and not for a count.
    ASSERT_TRUE(testing::pumpUntil(hb, [&] {
      auto g = pageGot(*hw);
      return !g.empty() && g.back().starts_with(R"({"t":"reply","id":3)");
    }));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(failure, "vexa: channel closed");
    for (const auto& m : pageGot(*hw)) EXPECT_EQ(m.find("\"end\""), std::string::npos);

    // Closed before the call made it: closed by the page from the start.
    stopped = false;
    failure.clear();
    hw->state().evals.clear();
    hw->handler().Message(w->secret_ + R"({"t":"chan-close","c":4,"k":"T"})");
    hw->handler().Message(call(4, "Endless", 4));
    // The reply is the only message: the first Send already fails, so no value and no end go out.
    ASSERT_TRUE(testing::pumpUntil(hb, [&] { return pageGot(*hw).size() == 1; }));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(failure, "vexa: channel closed");

    // Close twice sends one end message; a later Send fails.
    hw->state().evals.clear();
    hw->handler().Message(call(5, "Twice", 5));
    ASSERT_TRUE(testing::pumpUntil(hb, [&] { return pageGot(*hw).size() == 2; }));
    EXPECT_EQ(pageGot(*hw), (std::vector<std::string>{R"({"t":"chan","c":5,"k":"T","end":true})",
                                                      R"({"t":"reply","id":5,"k":"T","ok":true,"v":"vexa: channel closed"})"}));
    // A channel id below 1 is no channel.
    hw->state().evals.clear();
    hw->handler().Message(call(6, "Three", 0));
    ASSERT_TRUE(testing::pumpUntil(hb, [&] { return pageGot(*hw).size() == 1; }));
    EXPECT_EQ(pageGot(*hw)[0], R"({"t":"reply","id":6,"k":"T","ok":false,"e":"invalid argument 1: not a Channel"})");
  });
}
TEST(VexaChannels, Streams) { expectChild("VexaChannels", "Streams"); }

}  // namespace
}  // namespace vexa
