// Answering agents: the decisions an item offers and their order, the guards before a
// decision is sent, the verbs and arguments the daemon gets, the outcomes as toasts, the
// confirmation question, the tabs of the focus view and the file-edit title line.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/agentdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/thread/reply.h"
#include "internal/session/verb_client.h"

namespace dravo::app::testing {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
namespace loc = dravo::locales;
namespace ks = kelvo::session;

// Checks the answering rules in two ways: tables over the plain functions, and an App wired to a
// test daemon whose received requests are inspected. item and held build the attention items;
// answerFix::show makes one the selected row and the card on screen, and answerFix::sent waits for
// a request and its reply. A test sets the daemon's reply before it answers, and clears
// pendingToast before a later sent, which would otherwise be satisfied by an older toast.
client::AttentionItem item(const std::string& id, const std::string& kind, const std::string& window) {
  client::AttentionItem it;
  it.ID = id;
  it.Kind = kind;
  it.Session = "s1";
  it.Window = window;
  it.Name = "agent-" + window;
  it.Summary = "Bash: make";
  return it;
}

// The request id is "r-" plus the item's id, which the reply-approval checks look for. The window
// is p1, that of the one agent in answerFix.
client::AttentionItem held(const std::string& id, std::vector<std::string> options) {
  client::AttentionItem it = item(id, "approval", "p1");
  it.RequestID = "r-" + id;
  it.Options = std::move(options);
  return it;
}

using list = std::vector<std::string>;

TEST(CockpitAnswer, OptionsOfEachItem) {
  scene s;
  App& a = *s.a;
  // All three decisions are listed, so any that is missing from the result was removed by
  // ckOptions.
  client::AttentionItem edit = held("e1", {"once", "always", "deny"});
  edit.HeldEdit = true;
  edit.DenyMessage = "true";
  client::AttentionItem denyFirst = held("h2", {"deny", "once"});
  client::AttentionItem noDeny = held("h3", {"once"});
  noDeny.DenyMessage = "true";
  ckPeek peek;
  // The allows stand in reverse of the held order, and "skip" is no known action: the result must
  // keep the order and drop the stranger.
  peek.actions = {"approve_always", "approve", "skip"};
  const client::AttentionItem screen = item("s1", "approval", "p1");
  struct row {
    const char* what;
    const client::AttentionItem* it;
    const ckPeek* peek;
    list want;
  };
  // The same screen item appears with and without a peek. Without one the default pair is offered,
  // so a card has buttons before its screen was read.
  const std::vector<row> table = {
      {"a held edit not yet reviewed", &edit, nullptr, {"deny", "reason"}},
      {"held, fixed order", &denyFirst, nullptr, {"once", "deny"}},
      {"a reason needs deny", &noDeny, nullptr, {"once"}},
      {"the screen's actions", &screen, &peek, {"always", "once"}},
      {"no screen read", &screen, nullptr, {"once", "deny"}},
  };
  for (const row& r : table) EXPECT_EQ(a.ckOptions(*r.it, r.peek), r.want) << r.what;

  // Once every line of the edit was seen it offers "once", never "always".
  auto e = std::make_shared<ckEdit>();
  // The edit carries the item's request id, a digest and a body from the start; between the two
  // checks below just the review changes.
  e->requestID = edit.RequestID;
  e->sha = "abc";
  e->body = std::make_shared<const kelvo::integration::EditBody>(
      kelvo::integration::EditBody{"Edit", "/w/a", {{"a\n", "b\n", false}}});
  // One line removed and one added make the 2 lines to review.
  e->review = editreview::New(2, 40);
  a.ck.edit = e;
  EXPECT_EQ(a.ckOptions(edit, nullptr), (list{"deny", "reason"}));
  editreview::Shown(e->review.get(), 40, 0, 2);
  EXPECT_EQ(a.ckOptions(edit, nullptr), (list{"once", "deny", "reason"}));

  // Reject leads and the reason comes last, whatever order went in.
  EXPECT_EQ(ckButtonOrder({"once", "reason", "always", "deny"}), (list{"deny", "once", "always", "reason"}));
  EXPECT_EQ(ckDecisionWords("deny"), loc::CockpitReject());
  EXPECT_EQ(ckDecisionWords("reason"), loc::CockpitRejectWhy());
}

TEST(CockpitAnswer, CardKeysAndScopes) {
  client::AttentionItem a = held("h1", {"once"});
  client::AttentionItem b = a;
  // Each copy differs from the first item in one field, so a key that left that field out would
  // fail here.
  b.AlwaysScope = {"Bash(make:*)"};
  client::AttentionItem c = a;
  c.Risk = {"recursive delete"};
  EXPECT_NE(ckShownKey(a), ckShownKey(b)) << "the scope alone makes another card";
  EXPECT_NE(ckShownKey(a), ckShownKey(c));
  // Two items built apart with equal fields share a key; a refresh that brings the same item again
  // must not make its card look new.
  EXPECT_EQ(ckShownKey(a), ckShownKey(held("h1", {"once"})));
  EXPECT_TRUE(ckSessionScope({"Bash for this session", "Edit for this session"}));
  // One entry without the session limit spoils the whole scope, and an empty scope does not count
  // as limited to the session.
  EXPECT_FALSE(ckSessionScope({"Bash for this session", "Edit"}));
  EXPECT_FALSE(ckSessionScope({}));
  const std::string sixty = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWX";
  ASSERT_EQ(sixty.size(), 60u);
  // 60 characters are past 48, so the first 23 and the last 24 remain; the tail starts at 60 - 24
  // = 36.
  EXPECT_EQ(ckShortCommand(sixty), sixty.substr(0, 23) + "…" + sixty.substr(36));
  // Exactly 48 characters still fit and come back unchanged.
  EXPECT_EQ(ckShortCommand(sixty.substr(0, 48)), sixty.substr(0, 48));
  // U+202E turns the direction of the text after it, so the command would read differently from
  // what runs.
  EXPECT_TRUE(ckHidesText("rm -rf \u202e/"));
  EXPECT_FALSE(ckHidesText("rm -rf build"));
}

base::Result<base::json::Raw> reply(const std::string& text) { return base::json::Raw{text}; }
// The hint is attached just when a parameter is named, so a code can be tried with and without
// one.
base::Result<base::json::Raw> daemonError(const std::string& code, const std::string& param = "") {
  std::optional<ks::VerbHint> hint;
  if (!param.empty()) {
    hint.emplace();
    hint->param = param;
  }
  return base::Err(base::Error::Make<ks::VerbCallError>(code, "failed", hint));
}

TEST(CockpitAnswer, Outcomes) {
  struct row {
    std::string verb, decision;
    base::Result<base::json::Raw> got;
    bool answered;
    std::string toast;
  };
  const std::string n = "ada";
  // The same request_id error means a gone hold for reply-approval but a plain failure for
  // respond, so the verb matters as well as the code. A reply counts as answered just when it says
  // what settled it: "timeout" and "gone" do not, and neither does "applied" without a decision.
  // Where the daemon reports "deny" after a click on "once", the toast follows the daemon.
  const std::vector<row> table = {
      {"reply-approval", "once", daemonError("invalid_params", "request_id"), false, loc::CockpitStoppedWaiting(n)},
      {"respond", "once", daemonError("invalid_params", "request_id"), false, loc::CockpitAnswerFailed()},
      {"reply-approval", "once", daemonError("not_human"), false, loc::CockpitNotHuman()},
      {"respond", "deny", daemonError("no_prompt"), false, loc::CockpitAnswerInPane()},
      {"respond", "deny", daemonError("risk_unacknowledged"), false, loc::CockpitJustChanged()},
      {"respond", "deny", base::Err(base::Error("broken pipe")), false, loc::CockpitAnswerFailed()},
      {"respond", "deny", reply(R"({"settled_by":"gone"})"), false, loc::CockpitStoppedWaiting(n)},
      {"respond", "always", reply(R"({"settled_by":"prompt"})"), true, loc::CockpitAnswered(n, loc::CockpitAllowAlways())},
      {"respond", "once", reply(R"({"settled_by":"timeout"})"), false, loc::CockpitStillWaits(n)},
      {"reply-approval", "once", reply(R"({"applied":true,"decision":"deny"})"), true,
       loc::CockpitAnswered(n, loc::CockpitReject())},
      {"reply-approval", "once", reply(R"({"applied":false,"reason":"changed"})"), false, loc::CockpitCallChanged(n)},
      {"reply-approval", "once", reply(R"({"applied":true})"), false, loc::CockpitStoppedWaiting(n)},
  };
  for (const row& r : table) {
    auto [answered, text] = ckAnswerOutcome(r.verb, n, r.decision, r.got);
    EXPECT_EQ(answered, r.answered) << r.verb << " " << r.toast;
    EXPECT_EQ(text, r.toast) << r.verb;
  }
}

TEST(CockpitAnswer, EditTitles) {
  using kelvo::integration::EditBody;
  // The first edit takes out two lines and puts in one, the second adds one more: two edits, +2
  // and −2 in the size text.
  const EditBody two{"MultiEdit", "/w/src/a.cc", {{"a\nb\n", "c\n", false}, {"", "d", false}}};
  // The last line has no line break and still counts, which makes three lines.
  const EditBody write{"Write", "/w/b.txt", {{"", "x\ny\nz", false}}};
  struct row {
    const EditBody* body;
    std::string tool, path, cwd;
    ckEditTitleParts want;
  };
  // The path is built from the running account's home, so the "~" row holds on any machine.
  const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "/root";
  // Without a body the title comes from the tool and path arguments and the size stays empty. With
  // a body its own tool and path win: both last rows pass "Edit" and an empty path, yet get the
  // multi-edit and write titles. A slash at the end of the cwd makes no difference.
  const std::vector<row> table = {
      {nullptr, "Edit", "/w/src/x/a.cc", "/w", {loc::CockpitEditFile("a.cc"), "src/x/", ""}},
      {nullptr, "Edit", "/w/a.cc", "/w/", {loc::CockpitEditFile("a.cc"), "", ""}},
      {nullptr, "Edit", home + "/other/a.cc", "/w", {loc::CockpitEditFile("a.cc"), "~/other/", ""}},
      {&two, "Edit", "", "/w", {loc::CockpitMultiEditFile("a.cc"), "src/", loc::CockpitEditCount(2) + " · +2 \u22122"}},
      {&write, "Edit", "", "/w", {loc::CockpitWriteFile("b.txt"), "", loc::CockpitEditLines(3)}},
  };
  for (const row& r : table) {
    const ckEditTitleParts got = ckEditTitleOf(r.body, r.tool, r.path, r.cwd);
    EXPECT_EQ(got.title, r.want.title) << r.path;
    EXPECT_EQ(got.folder, r.want.folder) << r.path;
    EXPECT_EQ(got.size, r.want.size) << r.path;
  }
}

// Session and name follow the pattern of item, so an agent and an item of one window describe the
// same pane.
client::Agent agent(const std::string& window, const std::string& state) {
  client::Agent a;
  a.Window = window;
  a.Session = "s1";
  a.Name = "agent-" + window;
  a.State = state;
  return a;
}

TEST(CockpitAnswer, TabsAndInsets) {
  scene s;
  App& a = *s.a;
  a.ck.agents = {agent("p1", "working"), agent("p2", "needs_input")};
  // The rows refer to agents by index, so they are built after the agents are set.
  a.ck.rows = a.buildCockpitRows(nullptr);
  const ckRow* working = nullptr;
  const ckRow* waiting = nullptr;
  for (const ckRow& r : a.ck.rows) {
    // The working agent must have a plain agent row, while the waiting one is accepted under a row
    // of any kind.
    if (r.kind == ckAgentRow && r.agent == 0) working = &r;
    if (r.agent == 1) waiting = &r;
  }
  ASSERT_NE(working, nullptr);
  ASSERT_NE(waiting, nullptr);
  EXPECT_EQ(a.ckTabFor(*working), "thread");
  a.ck.picked = "changes";
  EXPECT_EQ(a.ckTabFor(*working), "changes") << "the tab last picked for any agent";
  // The agent's own choice goes before the tab picked last, but just if it names a real tab;
  // "bogus" falls through to "changes".
  a.ck.chosen[a.ck.agents[0].Key()] = "bogus";
  EXPECT_EQ(a.ckTabFor(*working), "changes") << "a name that is no tab is ignored";
  a.ck.chosen[a.ck.agents[0].Key()] = "mail";
  EXPECT_EQ(a.ckTabFor(*working), "mail");
  // The picked tab is still "changes" here, so this shows that waiting for input overrides it.
  EXPECT_EQ(a.ckTabFor(*waiting), "thread") << "an agent that needs input opens on its thread";

  struct step {
    std::string from;
    int d;
    std::string to;
  };
  // The order is thread, changes, checkpoints, mail, and stepping wraps at both ends. An empty or
  // unknown name counts as thread: "" steps forward to changes, "board" steps back to mail.
  const std::vector<step> steps = {{"mail", 1, "thread"}, {"thread", -1, "mail"}, {"", 1, "changes"},
                                   {"board", -1, "mail"}, {"changes", 1, "checkpoints"}};
  for (const step& st : steps) {
    a.ck.tab = st.from;
    a.ckStepTab(st.d);
    EXPECT_EQ(a.ck.tab, st.to) << st.from << " " << st.d;
    // A step also becomes the tab picked last, which other agents then open on.
    EXPECT_EQ(a.ck.picked, st.to);
  }
  // (1000 - 760) / 2 = 120 centres the content. At 700 there is no room to spare and the inset
  // stays at 24; stacked it is 14.
  EXPECT_FLOAT_EQ(ckFocusInset(1000, false), 120);
  EXPECT_FLOAT_EQ(ckFocusInset(700, false), 24);
  EXPECT_FLOAT_EQ(ckFocusInset(1000, true), 14);
}

// The daemon's side of answering.
struct answerFix {
  answerFix() {
    s.a->local()->cl = d.client();
    // Marks the local connection as ready by hand, as no connect step runs in these tests.
    s.a->local()->conn = connReady;
    s.a->ck.agents = {agent("p1", "needs_input")};
  }
  // Shows the item as the card on screen and selects its row.
  void show(const client::AttentionItem& it) {
    s.a->ck.items = {it};
    // Rows come from the items, so they are rebuilt before the item's row can be found and
    // selected.
    s.a->ck.rows = s.a->buildCockpitRows(nullptr);
    for (const ckRow& r : s.a->ck.rows) {
      if (r.key == "i:" + it.ID) s.a->ckSelect(r);
    }
    // Without this key ckAnswer would take the card for one that was not drawn and send nothing.
    s.a->ck.shown = {ckShownKey(it), s.clock.Now()};
  }
  // Waits for the n-th request of the verb and for its reply to be taken.
  json sent(const std::string& verb, int n) {
    EXPECT_TRUE(s.until([&] { return d.count(verb) >= n; })) << verb;
    // The request reaches the daemon before its reply is handled. The toast shows that the
    // callback ran, and the end of fetching that its refresh is over.
    EXPECT_TRUE(s.until([&] { return !s.a->pendingToast.empty() && !s.a->ck.fetching; }));
    // Hands back the newest request, so n should be the number of the latest one.
    return d.sent(verb).back();
  }
  // Declared before the scene, so it is destroyed after it and outlives the App that holds its
  // client.
  agentDaemon d;
  scene s;
};

APP_TEST(CockpitAnswer, HeldCallsAndTheirArguments) {
  answerFix f;
  App& a = *f.s.a;
  client::AttentionItem it = held("h1", {"once", "always", "deny"});
  it.Risk = {"recursive delete"};
  it.DenyMessage = "true";
  f.show(it);
  f.d.replyVerb("reply-approval", json{{"applied", true}, {"decision", "once"}});

  // A card that was not drawn in this version sends nothing.
  a.ck.shown.key = "another";
  // True although nothing leaves: the decision was taken up and dropped.
  EXPECT_TRUE(a.ckAnswer("once"));
  a.ck.shown.key = ckShownKey(it);

  // A risky allow: the first click arms, a second within 3 s sends.
  EXPECT_TRUE(a.ckAnswer("once"));
  ASSERT_TRUE(a.ck.armed);
  // 100 ms past the limit, so the next click counts as a first one.
  f.s.clock.Advance(3100ms);
  EXPECT_TRUE(a.ckAnswer("once"));
  ASSERT_TRUE(a.ck.armed) << "after 3 s the click arms again";
  EXPECT_EQ(f.d.count("reply-approval"), 0);
  // One second after the new arming is within the limit; counted from the very first click it
  // would be 4.1 s.
  f.s.clock.Advance(1s);
  EXPECT_TRUE(a.ckAnswer("once"));
  EXPECT_TRUE(a.ck.answered.contains("h1")) << "marked before the request leaves";
  json p = f.sent("reply-approval", 1);
  EXPECT_EQ(p["request_id"], "r-h1");
  EXPECT_EQ(p["decision"], "once");
  EXPECT_EQ(p["summary"], "Bash: make");
  // The allow repeats the item's risks word for word as its acknowledgement.
  EXPECT_EQ(p["risk_ack"], json::array({"recursive delete"}));
  EXPECT_EQ(p["human_nonce"], f.d.nonce);
  EXPECT_FALSE(p.contains("edit_sha"));
  EXPECT_FALSE(p.contains("message"));
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitAnswered("agent-p1", loc::CockpitAllowOnce()));

  // A caller that already asked sends a risky allow at once.
  f.show(it);
  a.pendingToast.clear();
  // With this set one click is enough, though the item still carries its risk.
  a.ck.confirmed = true;
  EXPECT_TRUE(a.ckAnswer("always"));
  a.ck.confirmed = false;
  EXPECT_EQ(f.sent("reply-approval", 2)["decision"], "always");

  // A reject with a reason carries it and no risk acknowledgement; a gone hold unmarks.
  f.d.failVerb("reply-approval", "not_human");
  f.show(it);
  a.pendingToast.clear();
  // Opens the field and sends nothing; the text goes out by the direct ckSend below.
  a.ckAnswer("reason");
  EXPECT_EQ(a.ck.reasonFor, "h1");
  a.ckSend(it, agent("p1", "needs_input"), "deny", "not now");
  p = f.sent("reply-approval", 3);
  EXPECT_EQ(p["message"], "not now");
  // The item has a risk, so this shows that the acknowledgement belongs to allows alone.
  EXPECT_FALSE(p.contains("risk_ack"));
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitNotHuman());
  // The mark was set before the request left; the daemon's refusal has to take it back so the item
  // can be answered again.
  EXPECT_FALSE(a.ck.answered.contains("h1"));

  // Without a reason the agent takes, the field does not open.
  client::AttentionItem plain = held("h2", {"deny"});
  f.show(plain);
  a.ck.reasonFor.clear();
  a.ckAnswer("reason");
  EXPECT_TRUE(a.ck.reasonFor.empty());
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitNoReason());
  EXPECT_EQ(a.promptToasts[loc::CockpitNoReason()], ckShownKey(plain));

  // An item of another machine is never answered here.
  client::AttentionItem far = held("h3", {"once"});
  far.Host = "far";
  f.show(far);
  // False, not true: a remote item is turned away before the card key is even compared.
  EXPECT_FALSE(a.ckAnswer("once"));
}

APP_TEST(CockpitAnswer, HeldEditsGoOnlyOnceAndReviewed) {
  answerFix f;
  App& a = *f.s.a;
  client::AttentionItem it = held("e1", {"once", "always", "deny"});
  it.HeldEdit = true;
  f.show(it);
  f.d.replyVerb("reply-approval", json{{"applied", true}, {"decision", "once"}});
  auto e = std::make_shared<ckEdit>();
  e->requestID = it.RequestID;
  e->sha = "d1g3st";
  e->body = std::make_shared<const kelvo::integration::EditBody>(
      kelvo::integration::EditBody{"Edit", "/w/a", {{"a\n", "b\n", false}}});
  e->review = editreview::New(2, 40);
  a.ck.edit = e;
  // Calls ckSend directly, past the options and the second click, to test its own guard on held
  // edits.
  a.ckSend(it, agent("p1", "x"), "once", "");
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitAnswerInPane()) << "not reviewed yet";
  editreview::Shown(e->review.get(), 40, 0, 2);
  a.pendingToast.clear();
  // The review is complete by now, so the decision itself is what gets refused.
  a.ckSend(it, agent("p1", "x"), "always", "");
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitAnswerInPane()) << "never always on a held edit";
  // Both refusals happened before a request was made.
  EXPECT_EQ(f.d.count("reply-approval"), 0);
  a.pendingToast.clear();
  a.ckSend(it, agent("p1", "x"), "once", "");
  EXPECT_EQ(f.sent("reply-approval", 1)["edit_sha"], "d1g3st");
}

APP_TEST(CockpitAnswer, ScreenPromptsAreReadOnceAndRespondPressesTheirKeys) {
  answerFix f;
  App& a = *f.s.a;
  client::AttentionItem it = item("s1", "approval", "p1");
  // 1000 ns after the epoch lies far before the scene's clock, so one read settles the item.
  it.Since = 1000;
  f.show(it);
  // The actions mix a text, an object with an "action" and a number; the number must be skipped
  // without losing the others.
  f.d.replyVerb("peek-prompt", json{{"prompt_id", "pr1"},
                                    {"lines", {"Run rm -rf build?", "1. Yes", "2. No"}},
                                    {"actions", json::array({"approve", json{{"action", "deny"}}, 7})},
                                    {"risk", {"recursive delete"}}});
  f.d.replyVerb("respond", json{{"settled_by", "state"}});

  // While the screen is read an answer only says so.
  const client::Agent ag = a.ck.agents[0];
  a.ckFetchPeek(ag, it);
  // Loading is set before the request goes out, so it can be seen at once, without waiting for the
  // daemon.
  ASSERT_TRUE(a.ck.peek && a.ck.peek->loading);
  EXPECT_TRUE(a.ckAnswer("deny"));
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitReadingPrompt());
  ASSERT_TRUE(f.s.until([&] { return !a.ck.peek->loading; }));
  EXPECT_EQ(a.ck.peek->actions, (list{"approve", "deny"}));
  EXPECT_EQ(a.ck.peek->promptID, "pr1");
  // Reading a prompt carries no nonce, unlike the reply-approval request checked above.
  EXPECT_FALSE(f.d.sent("peek-prompt")[0].contains("human_nonce"));

  // The same item does not read again; a change after the read does.
  a.ckFetchPeek(ag, it);
  EXPECT_EQ(f.d.count("peek-prompt"), 1);
  // 5 ns ahead of the clock: the change is later than the first read, so a second one starts. Its
  // time is then set to 1 ns past the item's, which keeps the next call from reading again.
  it.Since = std::chrono::duration_cast<std::chrono::nanoseconds>(f.s.clock.WallNow().time_since_epoch()).count() + 5;
  a.ckFetchPeek(ag, it);
  EXPECT_TRUE(f.s.until([&] { return f.d.count("peek-prompt") == 2; }));
  ASSERT_TRUE(f.s.until([&] { return !a.ck.peek->loading; }));
  // A change time ahead of the clock reads once, not on every frame.
  a.ckFetchPeek(ag, it);
  EXPECT_FALSE(a.ck.peek->loading);
  EXPECT_EQ(f.d.count("peek-prompt"), 2);

  // "always" is not on this screen; reject goes in one click with no risk acknowledgement.
  f.show(it);
  a.pendingToast.clear();
  // The finished read of p1 lists "deny", which is what allows the reject.
  EXPECT_TRUE(a.ckCanReject());
  EXPECT_TRUE(a.ckAnswer("always"));
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitAnswerInPane());
  a.pendingToast.clear();
  a.ckReject();
  json p = f.sent("respond", 1);
  EXPECT_EQ(p["action"], "deny");
  EXPECT_EQ(p["window"], "p1");
  EXPECT_EQ(p["timeout"], 3000);
  EXPECT_EQ(p["prompt_id"], "pr1");
  // The prompt did report a risk, but a reject has nothing to acknowledge.
  EXPECT_FALSE(p.contains("risk_ack"));
  EXPECT_FALSE(a.ck.peek) << "an answer reads the screen again next time";
}

APP_TEST(CockpitAnswer, AllowChordAndQuestion) {
  answerFix f;
  App& a = *f.s.a;
  // A question: the note, nothing sent.
  f.show(item("q1", "question", "p1"));
  a.ckAllowChord();
  EXPECT_TRUE(a.ck.nothingQuestion);
  EXPECT_NE(a.ck.nothingAt, base::MonoTime{});
  // Approvals off and a claude-code prompt the daemon does not hold.
  client::AttentionItem screen = item("s1", "approval", "p1");
  screen.Harness = "claude-code";
  a.ck.agents[0].Harness = "claude-code";
  // With approvals off the chord has its own note, apart from the one for a question.
  a.set.Approvals = false;
  f.show(screen);
  a.ckAllowChord();
  EXPECT_TRUE(a.ck.nothingOff);
  // A risky held call asks first; Enter then sends "once".
  client::AttentionItem risky = held("h1", {"once", "deny"});
  risky.Summary = "Bash: rm -rf build/and/a/very/long/path/that/goes/on/and/on/forever";
  risky.Risk = {"recursive delete"};
  f.show(risky);
  f.d.replyVerb("reply-approval", json{{"applied", true}, {"decision", "once"}});
  a.ckAllowChord();
  ASSERT_TRUE(a.ck.question);
  EXPECT_EQ(a.ck.question->decision, "once");
  // The question names the command without its "Bash: " prefix. At 61 characters it is past 48, so
  // its middle is cut.
  EXPECT_EQ(a.ck.question->target, ckShortCommand("rm -rf build/and/a/very/long/path/that/goes/on/and/on/forever"));
  // Asking alone must not send anything.
  EXPECT_EQ(f.d.count("reply-approval"), 0);
  a.ckQuestionRun();
  EXPECT_FALSE(a.ck.question);
  EXPECT_EQ(f.sent("reply-approval", 1)["decision"], "once");
  // A prompt that changed under the question sends nothing.
  f.show(risky);
  // 2 asks about a reject. The question remembers the card it was asked for, so the new summary
  // shown below makes it stale.
  a.ckAskFor(2);
  ASSERT_TRUE(a.ck.question);
  client::AttentionItem changed = risky;
  changed.Summary = "Bash: rm -rf /";
  f.show(changed);
  a.ckQuestionRun();
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitJustChanged());
  // Still the one request from the allow before.
  EXPECT_EQ(f.d.count("reply-approval"), 1);
}

// A draft in the selected agent's box goes out now on the allow chord, whether or not the box
// is on screen; a mail draft is no prompt and leaves the chord to its usual work.
APP_TEST(CockpitAnswer, AllowChordSendsAWaitingDraft) {
  answerFix f;
  App& a = *f.s.a;
  // With no items left, clamping the selection lands on the agent's own row, which the draft is
  // keyed by.
  a.ck.items.clear();
  a.ck.rows = a.buildCockpitRows(nullptr);
  a.ckClamp();
  const std::string key = a.ck.agents[0].Key();
  ASSERT_EQ(a.ck.selAgt, key);
  auto d = std::make_shared<ckDraft>();
  d->text = "yes";
  a.replyState().drafts[key] = d;
  // The draft exists but is marked as mail, so the chord finds nothing to send or allow.
  a.replyState().asMail[key] = true;
  EXPECT_FALSE(a.ckDraftWaiting());
  a.ckAllowChord();
  EXPECT_NE(a.ck.nothingAt, base::MonoTime{}) << "nothing to allow";
  EXPECT_EQ(f.d.count("send-text"), 0);
  a.replyState().asMail[key] = false;
  EXPECT_TRUE(a.ckDraftWaiting());
  a.ckAllowChord();
  ASSERT_TRUE(f.s.until([&] { return f.d.count("send-text") == 1; }));
  EXPECT_EQ(f.d.sent("send-text").back()["text"], "yes");
  // The draft goes straight to the agent and is not queued behind its current work.
  EXPECT_EQ(f.d.count("queue-prompt"), 0);
}

}  // namespace
}  // namespace dravo::app::testing
