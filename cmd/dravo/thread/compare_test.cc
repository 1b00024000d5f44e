// A fan-out's comparison against a scripted daemon: the attempt letters, names and order,
// reads matched by generation, the judge, the keep's three steps with its re-read and its
// signature and ignored-file checks as the person's guard, the keep's toast, going to a pane
// and the refusals of an older daemon.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/agentdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/thread/compare.h"

namespace dravo::app::testing {
namespace {

using json = nlohmann::json;
namespace loc = dravo::locales;

// --- Letters, names and order ---------------------------------------------------------------------

client::Agent attemptAgent(const std::string& session, const std::string& group) {
  // Only the session, group and name are set. Tests that need a pane or another machine fill in
  // Window or Host afterwards, and an agent with no Host counts as local.
  client::Agent a;
  a.Session = session;
  a.Group = group;
  a.Name = "claude";
  return a;
}

TEST(CompareRules, LettersAndNames) {
  // The input is out of order on purpose: letters follow the attempt number, not the position in
  // the list. A name without a number counts as the first, so fix, fix-2, fix-10 become A, B, C,
  // where plain text order would put fix-10 before fix-2.
  const auto letters = ckFanLetters({attemptAgent("fix-2", "g"), attemptAgent("fix", "g"), attemptAgent("fix-10", "g")});
  EXPECT_EQ(letters.at("fix-2"), "B");
  EXPECT_EQ(letters.at("fix"), "A");
  EXPECT_EQ(letters.at("fix-10"), "C");

  std::vector<client::Agent> many;
  // Builds t, t-2 up to t-27. The letters start over after 26, so index 26 is A again and a letter
  // alone does not identify an attempt in a large group.
  for (int i = 1; i <= 27; i++) many.push_back(attemptAgent(i == 1 ? "t" : "t-" + std::to_string(i), "g"));
  EXPECT_EQ(ckFanLetters(many).at("t-27"), "A") << "the 27th attempt";
  EXPECT_EQ(ckFanLetters(many).at("t-26"), "Z");
  EXPECT_EQ(ckFanLetter(26), "A");

  // One local session in a group: no letter, the agent's own name.
  EXPECT_TRUE(ckFanLetters({attemptAgent("solo", "g")}).empty());
  // With no letter for its session the agent keeps its plain name. The lookups below pass a map
  // that has the session, which is what switches to a name taken from the task.
  EXPECT_EQ(ckAgentName(attemptAgent("solo", "g"), {}), "claude");

  // Without a prompt the name comes from the group: the part after the slash, without "fan-",
  // dashes turned into spaces.
  client::Agent a = attemptAgent("add-2", "team/fan-add-login-page");
  const std::map<std::string, std::string> lettered = {{"add-2", "B"}};
  EXPECT_EQ(ckAgentName(a, lettered), "add login page");
  // A prompt wins over the group, and only its first line counts, with the leading spaces trimmed.
  a.Meta["prompt"] = base::json::Value(std::string("  Add tests\nand more text"));
  EXPECT_EQ(ckAgentName(a, lettered), "Add tests");
}

// The order as first written: stem and number when the stems match, else the whole texts;
// numbers of any length.
int partOrder(const std::string& a, const std::string& b, bool* sameStem) {
  // The number stays a digit string, so a suffix of any length can be compared without overflowing
  // an integer.
  struct parts {
    std::string stem;
    std::string num;  // digits without leading zeros; "1" for none
  };
  // Splits at the last dash: "fix-010" gives stem "fix" and number "10". A dash in first place
  // does not split, since the stem would be empty.
  auto split = [](const std::string& s) {
    const size_t dash = s.rfind('-');
    if (dash != std::string::npos && dash >= 1) {
      std::string n = s.substr(dash + 1);
      // One plus sign before the digits is accepted, so "a-+2" splits like "a-2".
      if (!n.empty() && n[0] == '+') n.erase(0, 1);
      if (!n.empty() && std::all_of(n.begin(), n.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
        // Drops leading zeros but keeps at least one digit. For "000" the search finds nothing,
        // the minimum picks size - 1 = 2, and "0" remains, so n[0] on the next line exists.
        n.erase(0, std::min(n.find_first_not_of('0'), n.size() - 1));
        // Suffixes 0 and 1 are not attempt numbers: "a-1" stays a stem of its own and does not tie
        // with "a", which already stands for number 1.
        if (n.size() > 1 || n[0] >= '2') return parts{s.substr(0, dash), n};
      }
    }
    return parts{s, "1"};
  };
  // The caller may expect agreement only for equal stems whose numbers have at most 18 digits,
  // which fit a signed 64-bit integer. Longer numbers are still ordered here, but sameStem comes
  // back false.
  const parts pa = split(a), pb = split(b);
  *sameStem = pa.stem == pb.stem && pa.num.size() < 19 && pb.num.size() < 19;
  if (pa.stem == pb.stem) {
    // Without leading zeros the longer number is the larger one, so 9 sorts before 10 by length
    // alone. Equal lengths compare digit by digit as text.
    if (pa.num.size() != pb.num.size()) return pa.num.size() < pb.num.size() ? -1 : 1;
    return pa.num.compare(pb.num) < 0 ? -1 : pa.num.compare(pb.num) > 0 ? 1 : 0;
  }
  // Mixing this text rule with the number rule above lets the order run in a circle: x-9 < x-10 by
  // number, x-10 < x-1a by text, and x-1a < x-9 by text. The end of the next test sorts exactly
  // these three.
  return a < b ? -1 : a > b ? 1 : 0;
}

TEST(CompareRules, FanOrderIsAStrictWeakOrderingAgreeingForEqualStems) {
  // A fixed seed makes a failure repeatable from one run to the next.
  std::mt19937 rng(20261229);
  // The small alphabet makes shared stems, dashes, plus signs and leading zeros turn up often,
  // which are the cases where the splitting rules matter.
  const std::string alphabet = "ab-+0129";
  auto name = [&] {
    std::string s;
    const int n = 1 + static_cast<int>(rng() % 7);
    for (int i = 0; i < n; i++) s += alphabet[rng() % alphabet.size()];
    // About one name in eight gets a dash and one digit repeated 1 to 24 times.
    if (rng() % 8 == 0) s += "-" + std::string(1 + rng() % 24, static_cast<char>('1' + rng() % 9));  // past 64 bits too
    return s;
  };
  // Chosen by hand: the three x- names form the circle, and a-02, a-2 and a-+2 have the same stem
  // and number but different texts, so the full order has to tell them apart.
  std::vector<std::string> names = {"x-10", "x-1a", "x-9", "fix-login", "fix-login-2", "fix-login-10", "a-02", "a-2", "a-+2"};
  for (int i = 0; i < 300; i++) names.push_back(name());
  auto sign = [](int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; };
  int agreed = 0;
  for (const std::string& a : names) {
    EXPECT_EQ(ckFanOrder(a, a), 0) << a;
    for (const std::string& b : names) {
      const int ab = sign(ckFanOrder(a, b));
      EXPECT_EQ(ab, -sign(ckFanOrder(b, a))) << a << " " << b;
      // Only equal texts compare equal: the order is total, so incomparability is transitive.
      EXPECT_EQ(ab == 0, a == b) << a << " " << b;
      bool same = false;
      const int part = partOrder(a, b, &same);
      // A tie in the first order, such as a-02 against a-2, says nothing about which comes first,
      // so it is left out of the agreement check.
      if (same && part != 0) {
        EXPECT_EQ(ab, part) << a << " " << b;
        agreed++;
      }
    }
  }
  // Guards against an empty test: if hardly any pair shared a stem, the agreement check inside the
  // loop would pass without having run.
  EXPECT_GT(agreed, 100);
  for (size_t i = 0; i < names.size(); i++) {
    // The strides thin out the triples: 309 names give 309 × 103 × 45, about 1.4 million, instead
    // of about 29.5 million.
    for (size_t j = 0; j < names.size(); j += 3) {
      for (size_t k = 0; k < names.size(); k += 7) {
        const std::string &a = names[i], &b = names[j], &c = names[k];
        // Transitivity only promises something when both steps go the same way, so other triples
        // are skipped.
        if (ckFanOrder(a, b) < 0 && ckFanOrder(b, c) < 0) {
          EXPECT_LT(ckFanOrder(a, c), 0) << a << " " << b << " " << c;
        }
      }
    }
  }
  // The cycle of the first order is broken.
  std::vector<std::string> cycle = {"x-9", "x-1a", "x-10"};
  // std::sort requires a strict weak ordering; with a circular order its behaviour is undefined.
  std::sort(cycle.begin(), cycle.end(), [](const std::string& a, const std::string& b) { return ckFanOrder(a, b) < 0; });
  EXPECT_EQ(cycle, (std::vector<std::string>{"x-9", "x-10", "x-1a"}));
}

TEST(CompareRules, SignatureAndIgnoredFailures) {
  std::vector<ckFanAttempt> rows(3);
  rows[0].Session = "s-a";
  rows[0].IgnoredHash = "h1";
  rows[1].Session = "s-b";
  rows[1].IgnoredError = "git ls-files:\nfailed";
  rows[2].Session = "s-c";
  rows[2].IgnoredHash = "h3";
  // The signature is session and ignored hash of each row except the kept one, each ended by a
  // NUL. The length is passed because the text contains NULs: (3+1+2+1) × 2 = 14.
  EXPECT_EQ(ckKeepSig(rows, 1), std::string("s-a\0h1\0s-c\0h3\0", 14));
  // Row 1 has no hash, so its empty field still leaves its NUL: 3+1+0+1 = 5, plus 7 for s-c, makes
  // 12.
  EXPECT_EQ(ckKeepSig(rows, 0), std::string("s-b\0\0s-c\0h3\0", 12));
  // Row 1 is the one being kept here, and a failed listing in the kept attempt does not matter,
  // since only its siblings are removed.
  EXPECT_EQ(ckIgnoredFailed(rows, 1), "");
  // The letter comes from the row's index, and the line break in the error is flattened so that
  // the message stays on one line.
  EXPECT_EQ(ckIgnoredFailed(rows, 0), "B: git ls-files: failed");
  rows[2].IgnoredError = "no";
  EXPECT_EQ(ckIgnoredFailed(rows, 0), "B: git ls-files: failed · C: no");

  ckFanAttempt a;
  a.State = "done";
  // Neither a file count nor a file list is set yet.
  EXPECT_TRUE(ckNothingToKeep(a)) << "no files";
  a.Files = 0;
  EXPECT_TRUE(ckNothingToKeep(a));
  a.Files = 2;
  EXPECT_FALSE(ckNothingToKeep(a));
  // The two files are still counted, so it is the working state alone that refuses.
  a.State = "working";
  EXPECT_TRUE(ckNothingToKeep(a));
  a.State = "done";
  a.Gone = true;
  EXPECT_TRUE(ckNothingToKeep(a));
  a.Gone = false;
  // With the count unset, a non-empty file list is enough to make the attempt worth keeping.
  a.Files.reset();
  a.FileList.push_back({"a.txt", 1, 0});
  EXPECT_FALSE(ckNothingToKeep(a));

  // The widths fit the dialog's layout: 1180 less 2×20 panel padding, 2×2 row padding and three
  // gaps of 12 leaves 1100, or 275 for each of four. Five would get 217.6, so they take 260 and
  // scroll.
  EXPECT_EQ(compareColumns(1180, 4), (std::pair<float, bool>{275, false}));
  EXPECT_EQ(compareColumns(1180, 5), (std::pair<float, bool>{260, true}));
  EXPECT_EQ(compareColumns(1180, 0).second, false);
}

// --- Against the scripted daemon -----------------------------------------------------------------

json attempt(const std::string& session, const std::string& state = "done", const std::string& hash = "") {
  // Each attempt gets its own ignored hash by default, so a test can tell whose hash was sent. An
  // empty hash argument means this default, not an empty hash in the reply.
  return json{{"session", session},
              {"branch", "agent/" + session},
              {"agent", "claude"},
              {"harness", "claude-code"},
              {"state", state},
              {"files", 1},
              {"added", 3},
              {"removed", 1},
              {"file_list", json::array({json{{"path", "src/a.txt"}, {"added", 3}, {"removed", 1}}})},
              {"ignored_count", 2},
              {"ignored_hash", hash.empty() ? "h-" + session : hash}};
}

json result(const std::vector<json>& rows) {
  // The group, fan_id and repo_root given here are the ones the keep request is expected to send
  // back.
  return json{{"group", "agent/fix"}, {"fan_id", "fan-1"}, {"repo", "app"}, {"repo_root", "/src/app"},
              {"base", "main"},       {"prompt", "Fix it"}, {"rows", rows}};
}

struct fixture {
  fixture() {
    // The app is handed the scripted daemon's client and marked connected, so no test has to go
    // through connecting.
    s.a->local()->cl = d.client();
    s.a->local()->conn = connReady;
    s.a->ck.open = true;
    reply(result({attempt("fix"), attempt("fix-2"), attempt("fix-3")}));
  }
  void reply(json r) { answer("compare-fan", std::move(r)); }
  // What the daemon answers to the verb, or the error code it fails with (empty: none).
  void answer(const std::string& verb, json r) { d.replyVerb(verb, std::move(r)); }
  void fail(const std::string& verb, const std::string& code) { d.failVerb(verb, code); }
  ckCompare& cmp() { return *s.a->ck.cmp; }
  // A comparison opened on the attempt, its first read in.
  void open(const std::string& session) {
    // The record is built by hand, so no cockpit row needs to be selected. focusOn tells the first
    // read which attempt to focus, so opening on fix-2 ends with focus 1.
    auto c = std::make_shared<ckCompare>();
    c->open = true;
    c->session = session;
    c->focusOn = session;
    s.a->ck.cmp = c;
    s.a->compareFetch();
    settle();
  }
  // Waits until no read or request of the comparison runs.
  void settle() {
    // A comparison that has closed counts as settled, since a successful keep drops the record. A
    // failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(s.until([&] { return !s.a->ck.cmp || (!cmp().loading && cmp().busy.empty()); }));
  }
  // Declared before the scene, so it is destroyed after it: the app holds the daemon's client to
  // its end.
  agentDaemon d;
  scene s;
};

APP_TEST(Compare, OpensOnTheSelectedAttempt) {
  fixture f;
  // Nothing is selected yet, so no record may be made and a toast explains why.
  f.s.a->openCompare();
  EXPECT_EQ(f.s.a->ck.cmp, nullptr);
  EXPECT_EQ(f.s.a->pendingToast.last(), loc::CompareSelectAttempt());

  f.d.set(json::array({json{{"window_id", "1"}, {"session", "fix-2"}, {"name", "claude"}, {"state", "done"},
                            {"group", "agent/fix"}},
                       json{{"window_id", "2"}, {"session", "fix"}, {"name", "claude"}, {"state", "done"},
                            {"group", "agent/fix"}}}),
          json::array());
  f.s.a->refreshCockpit();
  // The load has to finish before the rows are built from it and the selection is clamped to them.
  ASSERT_TRUE(f.s.until([&] { return f.s.a->ck.loaded && !f.s.a->ck.fetching; }));
  f.s.a->ck.rows = f.s.a->buildCockpitRows(nullptr);
  f.s.a->ckClamp();
  const client::Agent* sel = f.s.a->ckSelectedAgent();
  ASSERT_NE(sel, nullptr);
  // The test takes whichever attempt the cockpit selected instead of relying on the row order. The
  // name is copied because sel points into the app's own data.
  const std::string session = sel->Session;
  f.s.a->openCompare();
  ASSERT_NE(f.s.a->ck.cmp, nullptr);
  EXPECT_TRUE(f.cmp().open);
  EXPECT_EQ(f.cmp().session, session);
  EXPECT_TRUE(f.cmp().loading);
  EXPECT_TRUE(f.s.a->keysOwned()) << "the dialog has the keys";
  f.settle();
  ASSERT_TRUE(f.cmp().res);
  EXPECT_EQ(f.cmp().res->Rows[static_cast<size_t>(f.cmp().focus)].Session, session) << "focused on its attempt";
  const json sent = f.d.sent("compare-fan").at(0);
  // Comparing the whole object makes any additional field fail the test, not just a wrong one.
  EXPECT_EQ(sent, (json{{"session", session}, {"detail", true}})) << "no nonce";
}

APP_TEST(Compare, ReadsApplyByGeneration) {
  fixture f;
  f.open("fix-2");
  ASSERT_TRUE(f.cmp().res);
  EXPECT_EQ(f.cmp().focus, 1);
  EXPECT_EQ(f.cmp().gen, 1u);

  // Two reads in flight: only the newest applies.
  f.s.a->compareFetch();
  f.s.a->compareFetch();
  // Each started read raises the generation at once, before its answer is in: 1 after opening, 3
  // after two more.
  EXPECT_EQ(f.cmp().gen, 3u);
  ckCompareResult old;
  old.Rows.resize(1);
  // Generation 2 is applied by hand with a single row, so wrongly accepting it would show as 3
  // rows becoming 1.
  f.s.a->applyCompare(2, old);
  EXPECT_EQ(f.cmp().res->Rows.size(), 3u) << "an older read is dropped";
  EXPECT_TRUE(f.cmp().loading);
  f.settle();
  EXPECT_EQ(f.cmp().gen, 3u);

  // A failed read keeps the last result and says why on one line.
  f.fail("compare-fan", "internal");
  f.s.a->compareFetch();
  f.settle();
  EXPECT_EQ(f.cmp().err, loc::CompareCannotRead("compare-fan failed (internal)"));
  EXPECT_EQ(f.cmp().res->Rows.size(), 3u);
  // An empty code lifts the failure, so the next read succeeds and clears the error.
  f.fail("compare-fan", "");

  // The focus stays in range when attempts go.
  f.cmp().focus = 2;
  f.reply(result({attempt("fix")}));
  f.s.a->compareFetch();
  f.settle();
  EXPECT_EQ(f.cmp().focus, 0);
  EXPECT_TRUE(f.cmp().err.empty());
}

APP_TEST(Compare, EventsReadAgainOnlyWhenNothingIsPending) {
  fixture f;
  f.open("fix");
  // Counts reads as they start, so the checks below need not wait for answers.
  const int64_t reads = f.s.a->compareReads;
  f.s.a->compareEvent("elsewhere");
  EXPECT_EQ(f.s.a->compareReads, reads);
  // The comparison was opened on fix, but an event from any of its attempts starts a read.
  f.s.a->compareEvent("fix-3");
  EXPECT_EQ(f.s.a->compareReads, reads + 1);
  f.s.a->compareEvent("fix-3");
  EXPECT_EQ(f.s.a->compareReads, reads + 1) << "a read in flight";
  f.settle();
  // The judge's session is not among the rows; its events count only because the record names it.
  f.cmp().judge = "judge-1";
  f.s.a->compareEvent("judge-1");
  EXPECT_EQ(f.s.a->compareReads, reads + 2);
  f.settle();
  f.cmp().armed = "fix";
  f.s.a->compareEvent("fix");
  EXPECT_EQ(f.s.a->compareReads, reads + 2) << "an armed keep freezes the result";
  f.cmp().armed.clear();
  f.cmp().busy = "judge";
  f.s.a->compareEvent("fix");
  EXPECT_EQ(f.s.a->compareReads, reads + 2);
  // Set by hand, so it has to be cleared by hand: settle waits until busy is empty.
  f.cmp().busy.clear();

  // Through the cockpit's event handler: a verdict moves the focus to the pick.
  json withVerdict = result({attempt("fix"), attempt("fix-2"), attempt("fix-3")});
  withVerdict["verdict"] = json{{"pick", "fix-3"}, {"summary", "Tidiest"}, {"at", 7}};
  f.reply(withVerdict);
  // A leftover message that the new verdict has to clear.
  f.cmp().note = "old";
  proto::DaemonEvent ev;
  ev.Type = "fan-verdict";
  // The judge's session, still recorded from above. The pick fix-3 is row 2, hence the focus
  // checked below.
  ev.Session = "judge-1";
  f.s.a->cockpitEvent(ev);
  f.settle();
  EXPECT_EQ(f.cmp().focus, 2);
  EXPECT_EQ(f.cmp().verdictAt, 7);
  EXPECT_TRUE(f.cmp().note.empty());
}

APP_TEST(Compare, Judge) {
  fixture f;
  f.reply(result({attempt("fix")}));
  f.open("fix");
  // Armed beforehand to show that asking for the judge withdraws a pending keep, even when the
  // judge is refused.
  f.cmp().armed = "fix";
  f.s.a->compareJudge();
  EXPECT_EQ(f.cmp().note, loc::CompareOneLeft());
  EXPECT_TRUE(f.cmp().armed.empty());
  EXPECT_EQ(f.d.count("judge-fan"), 0);

  f.reply(result({attempt("fix"), attempt("fix-2")}));
  f.s.a->compareFetch();
  f.settle();
  f.answer("judge-fan", json{{"judge_session", "judge-1"}, {"ready", false}, {"reason", "no\nprompt yet"}});
  f.s.a->compareJudge();
  // Set before the answer arrives, which is what makes the second call below do nothing.
  EXPECT_EQ(f.cmp().busy, "judge");
  f.s.a->compareJudge();
  f.settle();
  EXPECT_EQ(f.d.count("judge-fan"), 1) << "one at a time";
  EXPECT_EQ(f.d.sent("judge-fan").at(0), (json{{"session", "fix"}})) << "no nonce";
  // The judge's session is recorded even though it is not ready, so its later events are still
  // followed.
  EXPECT_EQ(f.cmp().judge, "judge-1");
  EXPECT_EQ(f.cmp().note, loc::CompareJudgeNotReady("judge-1", "no prompt yet"));

  f.answer("judge-fan", json{{"judge_session", "judge-2"}, {"ready", true}});
  f.s.a->compareJudge();
  f.settle();
  EXPECT_EQ(f.cmp().note, loc::CompareJudgeStarted("judge-2"));

  // This code is shown as the message about an older daemon instead of the raw failure.
  f.fail("judge-fan", "unknown_verb");
  f.s.a->compareJudge();
  f.settle();
  EXPECT_EQ(f.cmp().note, loc::CompareJudgeFailed(loc::CompareOldDaemon()));
}

APP_TEST(Compare, KeepInThreeStepsWithAReadBeforeEach) {
  fixture f;
  f.open("fix");
  // Arm: a read starts, and a confirmation waits for it.
  f.s.a->compareKeep(false);
  EXPECT_EQ(f.cmp().armed, "fix");
  // The keep remembers the generation it was armed with; a confirmation counts only while that is
  // still the newest read and it has arrived.
  EXPECT_EQ(f.cmp().armedGen, f.cmp().gen);
  EXPECT_TRUE(f.cmp().loading);
  const int64_t reads = f.s.a->compareReads;
  f.s.a->compareKeep(false);
  EXPECT_EQ(f.s.a->compareReads, reads) << "K twice arms once";
  f.s.a->compareKeep(true);
  EXPECT_FALSE(f.cmp().confirm) << "the arming read is still out";
  f.settle();

  // A later read replaced the arming read: confirming does nothing.
  f.s.a->compareFetch();
  f.settle();
  f.s.a->compareKeep(true);
  EXPECT_FALSE(f.cmp().confirm);
  EXPECT_EQ(f.d.count("keep-fan"), 0);

  // Armed anew; confirmed; the confirming read matches: the keep goes out.
  f.cmp().armed.clear();
  // Arming an attempt that is already armed does nothing, as shown above, so the old arming had to
  // be cleared first.
  f.s.a->compareKeep(false);
  f.settle();
  f.answer("keep-fan", json{{"removed", json::array({json{{"removed", true}}, json{{"removed", true}}})}, {"left", 0}});
  f.s.a->compareKeep(true);
  EXPECT_TRUE(f.cmp().confirm);
  // A successful keep closes the dialog, so the missing record is the sign that the answer has
  // been handled.
  ASSERT_TRUE(f.s.until([&] { return f.s.a->ck.cmp == nullptr; }));
  ASSERT_EQ(f.d.count("keep-fan"), 1);
  const json sent = f.d.sent("keep-fan").at(0);
  // The siblings and their ignored hashes come from the confirming read; the kept attempt itself
  // is in neither.
  EXPECT_EQ(sent, (json{{"session", "fix"},
                        {"stash", true},
                        {"group", "agent/fix"},
                        {"repo_root", "/src/app"},
                        {"fan_id", "fan-1"},
                        {"siblings", json::array({"fix-2", "fix-3"})},
                        {"ignored", json{{"fix-2", "h-fix-2"}, {"fix-3", "h-fix-3"}}}}))
      << "no nonce";
  EXPECT_EQ(f.s.a->pendingToast.last(), loc::CompareKept(2, "A", "fix"));
}

APP_TEST(Compare, TheConfirmingReadMustMatchWhatWasConfirmed) {
  struct change {
    std::string name;
    std::vector<json> rows;  // what the confirming read shows
  };
  // Each case changes the signature in another way: one session more, one fewer, or another hash
  // for the same sessions.
  const std::vector<change> table = {
      {"a new sibling", {attempt("fix"), attempt("fix-2"), attempt("fix-3"), attempt("fix-4")}},
      {"a sibling gone", {attempt("fix"), attempt("fix-3")}},
      {"changed ignored files", {attempt("fix"), attempt("fix-2", "done", "h-new"), attempt("fix-3")}},
  };
  for (const change& ch : table) {
    fixture f;
    f.open("fix");
    f.s.a->compareKeep(false);
    f.settle();
    // Swapped in after the arming read has settled, so the confirming read is the first to see the
    // change.
    f.reply(result(ch.rows));
    f.s.a->compareKeep(true);
    f.settle();
    EXPECT_EQ(f.d.count("keep-fan"), 0) << ch.name;
    EXPECT_EQ(f.cmp().note, loc::CompareChanged()) << ch.name;
    EXPECT_EQ(f.cmp().armed, "fix") << ch.name;
    // Confirming again against what the person now sees keeps.
    f.s.a->compareKeep(true);
    ASSERT_TRUE(f.s.until([&] { return f.s.a->ck.cmp == nullptr; })) << ch.name;
    ASSERT_EQ(f.d.count("keep-fan"), 1) << ch.name;
    std::vector<std::string> siblings;
    // Row 0 is the kept attempt in each case, so the siblings start at 1.
    for (size_t i = 1; i < ch.rows.size(); i++) siblings.push_back(ch.rows[i]["session"]);
    EXPECT_EQ(f.d.sent("keep-fan").at(0)["siblings"], json(siblings)) << ch.name;
  }
}

APP_TEST(Compare, IgnoredFilesThatCannotBeListedStopTheKeep) {
  fixture f;
  json bad = attempt("fix-2");
  bad["ignored_error"] = "git ls-files failed";
  f.reply(result({attempt("fix"), bad}));
  f.open("fix");
  f.s.a->compareKeep(false);
  f.settle();
  const int64_t reads = f.s.a->compareReads;
  f.s.a->compareKeep(true);
  EXPECT_EQ(f.s.a->compareReads, reads + 1) << "a confirmation reads again instead";
  EXPECT_FALSE(f.cmp().confirm);
  // The arming moves on to the new read, so the person can confirm again without arming anew.
  EXPECT_EQ(f.cmp().armedGen, f.cmp().gen);
  f.settle();
  EXPECT_EQ(f.cmp().armed, "fix");
  EXPECT_EQ(f.d.count("keep-fan"), 0);
  // Listed again: the next confirmation goes on.
  f.reply(result({attempt("fix"), attempt("fix-2")}));
  // The result on hand still holds the failure, so this confirmation only fetches the repaired
  // listing. The one after it sends the keep.
  f.s.a->compareKeep(true);
  f.settle();
  f.s.a->compareKeep(true);
  f.settle();
  EXPECT_EQ(f.d.count("keep-fan"), 1);
}

APP_TEST(Compare, NothingToKeep) {
  fixture f;
  f.reply(result({attempt("fix", "working"), attempt("fix-2")}));
  f.open("fix");
  // Armed on the other attempt to show that the refusal also disarms.
  f.cmp().armed = "fix-2";
  f.s.a->compareKeep(false);
  EXPECT_TRUE(f.cmp().armed.empty());
  EXPECT_EQ(f.cmp().note, loc::CompareNothingToKeep("A"));
}

APP_TEST(Compare, KeepOutcomes) {
  fixture f;
  f.open("fix");
  f.s.a->ck.agents = {attemptAgent("fix", "agent/fix"), attemptAgent("fix-2", "agent/fix")};
  f.s.a->ck.agents[0].Window = "7";
  // Three removed, one of them left behind.
  f.answer("keep-fan", json{{"removed", json::array({json{{"removed", true}}, json{{"removed", true}}, json{{"removed", false}}})}, {"left", 1}});
  // Called directly, without arming or a confirming read: only the outcome is under test here.
  f.s.a->compareKeepNow();
  EXPECT_EQ(f.cmp().busy, "keep");
  ASSERT_TRUE(f.s.until([&] { return f.s.a->ck.cmp == nullptr; }));
  // The count is of entries with removed true, 2 of 3, and the second sentence comes from the
  // reply's left.
  EXPECT_EQ(f.s.a->pendingToast.last(), loc::CompareKept(2, "A", "fix") + " " + loc::CompareKeptLeft(1));
  // The literal is split so that the NUL and the 7 are not read as one octal escape. Its length is
  // 1+3+1+1 = 6.
  EXPECT_EQ(f.s.a->ck.selectWhenSeen, std::string("\0fix\0" "7", 6));

  // Refused by an older daemon while the dialog is open: a note in it.
  f.open("fix");
  f.fail("keep-fan", "unknown_verb");
  f.s.a->compareKeepNow();
  f.settle();
  ASSERT_NE(f.s.a->ck.cmp, nullptr);
  EXPECT_EQ(f.cmp().note, loc::CompareKeepFailed(loc::CompareOldDaemon()));
  EXPECT_TRUE(f.cmp().busy.empty());
  // Refused after the dialog closed: a toast.
  f.fail("keep-fan", "internal");
  f.s.a->compareKeepNow();
  // The dialog goes while the request is still out, so its answer has no record to write a note
  // into. settle would return at once here, hence the wait on the toast.
  f.s.a->ck.cmp.reset();
  // An empty reason gives the message's fixed beginning, which tells this toast from the one left
  // by the earlier keep.
  ASSERT_TRUE(f.s.until([&] { return f.s.a->pendingToast.last().starts_with(loc::CompareKeepFailed("")); }));
  EXPECT_EQ(f.s.a->pendingToast.last(), loc::CompareKeepFailed("keep-fan failed (internal)"));
}

APP_TEST(Compare, GoingToAnAttempt) {
  fixture f;
  f.open("fix-2");
  f.s.a->compareGo();
  ASSERT_NE(f.s.a->ck.cmp, nullptr) << "the dialog stays";
  EXPECT_EQ(f.cmp().note, loc::CompareNoPane("fix-2"));
  f.s.a->ck.agents = {attemptAgent("fix-2", "agent/fix")};
  f.s.a->ck.agents[0].Host = "far";
  f.s.a->compareGo();
  EXPECT_NE(f.s.a->ck.cmp, nullptr) << "another machine's agent is no attempt here";
  // The local agent comes second, so the search has to pass over the remote one with the same
  // session name.
  f.s.a->ck.agents.push_back(attemptAgent("fix-2", "agent/fix"));
  f.s.a->compareGo();
  EXPECT_EQ(f.s.a->ck.cmp, nullptr);
}

}  // namespace
}  // namespace dravo::app::testing
