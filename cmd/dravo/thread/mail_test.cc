// Mail in the cockpit against a scripted daemon: reading every local session, the agent's
// mail tab and the person's replies under a message, the mail view's order and keys,
// answering from the compose row and from the reply box, releasing held mail, and the
// details panel's rows.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/agentdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/thread/mail.h"
#include "cmd/dravo/thread/reply.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"
#include "vexa/ui/node.h"

namespace dravo::app::testing {
namespace {

using json = nlohmann::json;
namespace loc = dravo::locales;
namespace ui = vexa::ui;

ckMsg msg(int64_t id, std::string from, std::string to, int64_t sentAt, bool unread = false, std::string session = "s1") {
  ckMsg m;
  m.ID = id;
  m.From = std::move(from);
  m.FromName = m.From == "human" ? "you" : "agent-" + m.From;
  m.To = std::move(to);
  m.ToName = m.To.empty() ? "" : m.To == "human" ? "you" : "agent-" + m.To;
  m.Text = "message " + std::to_string(id);
  m.Thread = id;
  m.SentAt = sentAt;
  m.Unread = unread;
  m.Session = std::move(session);
  return m;
}

client::Agent agent(std::string window, std::string session = "s1", std::string host = "") {
  client::Agent ag;
  ag.Window = std::move(window);
  ag.Session = std::move(session);
  ag.Host = std::move(host);
  ag.Name = "agent-" + ag.Window;
  ag.State = "idle";
  return ag;
}

std::vector<int64_t> ids(const std::vector<ckMsg>& msgs) {
  std::vector<int64_t> out;
  for (const ckMsg& m : msgs) out.push_back(m.ID);
  return out;
}

TEST(MailRules, OrderAndWhoseMail) {
  // Equal times keep the order the daemon listed them in.
  std::vector<ckMsg> all = {msg(3, "p1", "p2", 30), msg(1, "p2", "p1", 20), msg(2, "p1", "", 20)};
  ckSortMail(all);
  EXPECT_EQ(ids(all), (std::vector<int64_t>{1, 2, 3}));

  // The person's mail: unread first, newest first within each.
  const std::vector<ckMsg> mine = {msg(1, "p1", "human", 10, true), msg(2, "p1", "human", 30, false),
                                   msg(3, "p2", "human", 20, true), msg(4, "p1", "p2", 40, true)};
  EXPECT_EQ(ids(ckHumanMail(mine)), (std::vector<int64_t>{3, 1, 2}));

  // Mail to everyone shows in every tab of the session, not in another session's.
  std::vector<ckMsg> box = {msg(1, "p1", "", 10), msg(2, "p1", "p2", 20), msg(3, "p3", "p4", 30),
                            msg(4, "p9", "", 40, false, "s2")};
  EXPECT_EQ(ids(ckAgentMail(box, agent("p1"))), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(ids(ckAgentMail(box, agent("p2"))), (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(ids(ckAgentMail(box, agent("p4"))), (std::vector<int64_t>{1, 3}));

  // The person's replies: same session and thread, later, from the person.
  ckMsg q = msg(5, "p1", "human", 50);
  ckMsg later = msg(6, "human", "p1", 60);
  later.Thread = 5;
  ckMsg earlier = later;
  earlier.ID = 7;
  earlier.SentAt = 40;
  ckMsg elsewhere = later;
  elsewhere.ID = 8;
  elsewhere.Session = "s2";
  EXPECT_EQ(ids(ckRepliesTo({q, later, earlier, elsewhere}, q)), (std::vector<int64_t>{6}));
  EXPECT_EQ(ckMsgName(q), "s1/5");
}

struct fixture {
  fixture() {
    s.a->local()->cl = d.client();
    s.a->local()->conn = connReady;
    s.a->ck.open = true;
  }
  agentDaemon d;
  scene s;
};

APP_TEST(Mail, FetchReadsEveryLocalSession) {
  fixture f;
  App& a = *f.s.a;
  a.ck.agents = {agent("p1", "s1"), agent("p2", "s2"), agent("p3", "s1"), agent("r1", "s3", "far")};
  client::AttentionItem it;
  it.ID = "i1";
  it.Session = "s4";
  client::AttentionItem remote = it;
  remote.Session = "s5";
  remote.Host = "far";
  a.ck.items = {it, remote};
  f.d.answerWith([](const std::string& verb, const json& p) -> json {
    if (verb != "read-agent-messages") return nullptr;
    const std::string sess = p.value("session", "");
    if (sess == "s2") return json{{"$error", "internal"}};
    if (sess == "s1") {
      return json{{"messages", json::array({{{"id", 2}, {"from", "p1"}, {"to", "human"}, {"text", "b"}, {"sent_at", 20}},
                                            {{"id", 1}, {"from", "p3"}, {"to", "p1"}, {"text", "a"}, {"sent_at", 20},
                                             {"session", "s1"}}})}};
    }
    if (sess == "s4") return json{{"messages", json::array({{{"id", 9}, {"from", "p8"}, {"text", "c"}, {"sent_at", 10}}})}};
    return json{{"messages", json::array()}};
  });
  a.fetchMail();
  ASSERT_TRUE(f.s.until([&] { return !a.mailState().loading; }));
  const auto reads = f.d.sent("read-agent-messages");
  ASSERT_EQ(reads.size(), 3u) << "the local sessions once each, in list order";
  EXPECT_EQ(reads[0].value("session", ""), "s1");
  EXPECT_EQ(reads[1].value("session", ""), "s2");
  EXPECT_EQ(reads[2].value("session", ""), "s4");
  EXPECT_EQ(reads[0].value("peek", false), true);
  EXPECT_EQ(reads[0].value("limit", 0), 200);
  EXPECT_FALSE(reads[0].contains("human_nonce"));
  // A failed session does not stop the others; equal times keep the daemon's order.
  ASSERT_EQ(ids(a.mailState().msgs), (std::vector<int64_t>{9, 2, 1}));
  EXPECT_EQ(a.mailState().msgs[0].Session, "s4") << "filled in with the session asked for";

  // Every read failing keeps the messages.
  f.d.answerWith([](const std::string& verb, const json&) -> json {
    return verb == "read-agent-messages" ? json{{"$error", "internal"}} : json(nullptr);
  });
  a.fetchMail();
  ASSERT_TRUE(f.s.until([&] { return !a.mailState().loading; }));
  EXPECT_EQ(a.mailState().msgs.size(), 3u);

  // A fetch asked for while one runs comes after it.
  f.d.answerWith(nullptr);
  const int before = f.d.count("read-agent-messages");
  a.fetchMail();
  a.fetchMail();
  EXPECT_TRUE(a.mailState().again);
  ASSERT_TRUE(f.s.until([&] { return !a.mailState().loading && !a.mailState().again; }));
  EXPECT_EQ(f.d.count("read-agent-messages"), before + 6);
  EXPECT_TRUE(a.mailState().msgs.empty()) << "an answer without error replaces the list";

  // Without the local client nothing is read.
  a.local()->conn = connConnecting;
  a.fetchMail();
  EXPECT_FALSE(a.mailState().loading);
}

// A window drawing one of the mail views.
struct mailWin {
  explicit mailWin(std::function<void(App&, ui::Context&, const palette&)> draw, float w = 900)
      : draw(std::move(draw)), win([this](ui::Context& c) { build(c); }, w, 900) {
    f.s.a->ck.focusW = w;
  }
  void build(ui::Context& c) {
    const palette pal = ownLook(false)->pal;
    ui::Column(c).Fill().Children([&] { draw(*f.s.a, c, pal); });
  }
  void frame() {
    win.clock.Advance(std::chrono::milliseconds(16));
    win.frame();
  }
  void press(ui::Key k) {
    win.key(k);
    frame();
  }
  ui::node* find(std::string_view key) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) {
      const ui::ElementKey k = n->key.view();
      return k.kind() == ui::ElementKey::kText && k.text() == key;
    });
  }
  std::vector<std::string> texts(ui::node* n) {
    std::vector<std::string> out;
    ui::testing::findNode(n, [&](ui::node* x) {
      if (x->ls.kind == ui::kindText) out.push_back(x->ls.text);
      return false;
    });
    return out;
  }
  bool shows(const std::string& text) { return !text.empty() && has(texts(win.rt->c.root), text); }
  static bool has(const std::vector<std::string>& v, const std::string& t) { return std::ranges::find(v, t) != v.end(); }
  void clickOn(ui::node* n) {
    const ui::Rect r = n->Bounds();
    win.click(r.X + r.W / 2, r.Y + r.H / 2);
    frame();
  }
  App& a() { return *f.s.a; }

  fixture f;
  std::function<void(App&, ui::Context&, const palette&)> draw;
  ui::testing::fieldWindow win;
};

APP_TEST(Mail, TheTabShowsBothDirectionsAndTheReplies) {
  client::Agent shown = agent("p1");
  mailWin w([&](App& a, ui::Context& c, const palette& pal) { a.mailView(c, pal, shown); });
  App& a = w.a();
  ckMail& m = a.mailState();
  ckMsg question = msg(5, "p1", "human", 50, true);
  ckMsg answer = msg(6, "human", "p1", 60, true);
  answer.Thread = 5;
  m.msgs = {msg(1, "p2", "", 10), msg(2, "p1", "p2", 20), msg(3, "p2", "p1", 30), question, answer};
  for (int i = 0; i < 3; i++) w.frame();
  EXPECT_EQ(w.f.d.count("read-agent-messages"), 0) << "a tab with state does not read";

  ui::node* all = w.find("s1/1");
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(mailWin::has(w.texts(all), "→ " + loc::CockpitEveryone()));
  EXPECT_EQ(w.texts(w.find("s1/2")).at(0), "→") << "sent by the agent";
  EXPECT_EQ(w.texts(w.find("s1/3")).at(0), "←") << "sent to the agent";
  EXPECT_NE(w.find("unread"), nullptr);

  // The person's reply stands under the question, queued until the agent reads it.
  ui::node* q = w.find("s1/5");
  ASSERT_NE(q, nullptr);
  ui::node* rep = w.find("rep-6");
  ASSERT_NE(rep, nullptr);
  EXPECT_TRUE(mailWin::has(w.texts(rep), loc::CockpitYouTo("agent-p1")));
  EXPECT_TRUE(mailWin::has(w.texts(rep), loc::CockpitQueued()));
  m.msgs.back().Unread = false;
  w.frame();
  EXPECT_FALSE(mailWin::has(w.texts(w.find("rep-6")), loc::CockpitQueued()));

  // In the other agent's tab the same message goes the other way.
  shown = agent("p2");
  w.frame();
  w.frame();
  EXPECT_EQ(w.texts(w.find("s1/2")).at(0), "←");
  EXPECT_EQ(w.find("s1/5"), nullptr);
  EXPECT_NE(w.find("s1/1"), nullptr);

  // An agent of another session has none of it.
  shown = agent("p7", "s9");
  w.frame();
  w.frame();
  EXPECT_TRUE(w.shows(loc::CockpitNoMail()));
  EXPECT_TRUE(w.shows(loc::CockpitNoMailDetail("agent-p7")));
}

APP_TEST(Mail, TheViewForThePersonAndItsKeys) {
  mailWin w([](App& a, ui::Context& c, const palette& pal) { a.humanMailView(c, pal); });
  App& a = w.a();
  a.ck.view = 2;
  a.ck.focusView = true;
  ckMail& m = a.mailState();
  for (int i = 0; i < 3; i++) w.frame();
  EXPECT_TRUE(w.shows(loc::CockpitNoMailForYou()));
  w.win.key(ui::KeyLetter('r'));
  w.frame();
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitKeysToMail());

  // p1 is a local agent of s1; p9 is gone.
  a.ck.agents = {agent("p1")};
  m.msgs = {msg(1, "p1", "human", 10, false), msg(2, "p9", "human", 20, true), msg(3, "p1", "human", 30, true),
            msg(4, "p1", "p2", 40, true)};
  w.frame();
  w.frame();
  // Unread first, newest first; the first is current.
  ui::node* list = w.find("hm");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(a.ck.fleetRect.W, list->Bounds().W);
  w.win.key(ui::KeyDown);
  w.frame();
  EXPECT_EQ(m.cur, "s1/2") << "the first, s1/3, was current";
  w.press(ui::KeyEnd);
  EXPECT_EQ(m.cur, "s1/1");
  w.press(ui::KeyDown);
  EXPECT_EQ(m.cur, "s1/1") << "clamped";
  w.press(ui::KeyHome);
  EXPECT_EQ(m.cur, "s1/3");
  w.press(ui::KeyDown);
  ASSERT_EQ(m.cur, "s1/2");

  // Typing answers the current message; its sender is gone, so the compose row takes it.
  w.win.key(ui::KeyLetter('o'));
  w.frame();
  w.frame();
  EXPECT_EQ(m.replyTo, 2);
  EXPECT_EQ(m.replySess, "s1");
  EXPECT_EQ(m.draft, "o");
  ASSERT_NE(w.find("mail-compose"), nullptr);
  EXPECT_TRUE(a.keysOwned()) << "the compose row has the keyboard";
  // Escape in the field ends the reply and gives the keys back to the list.
  w.press(ui::KeyEscape);
  w.frame();
  EXPECT_EQ(m.replyTo, 0);
  EXPECT_EQ(w.find("mail-compose"), nullptr);
  EXPECT_FALSE(a.keysOwned());

  // Enter on a message of a local agent answers in that agent's box, as mail.
  w.press(ui::KeyHome);
  w.press(ui::KeyEnter);
  w.frame();
  EXPECT_EQ(m.replyTo, 3);
  EXPECT_TRUE(a.replyState().asMail[agent("p1").Key()]);
  EXPECT_NE(w.find("reply-box"), nullptr);
  EXPECT_EQ(w.find("mail-compose"), nullptr);
  EXPECT_TRUE(w.shows(loc::CockpitMailReplyTo("agent-p1")));
  // Escape in the box while the mail view shows ends the reply.
  std::string text;
  auto [took, set] = a.replyKey(0, ui::KeyEscape, text);
  EXPECT_TRUE(took);
  EXPECT_EQ(m.replyTo, 0);

  // Escape on the list goes back to the agent list.
  w.frame();
  w.press(ui::KeyEscape);
  EXPECT_EQ(a.ck.view, 0);
}

APP_TEST(Mail, ReplyAsYouWithTheSenderGone) {
  mailWin w([](App& a, ui::Context& c, const palette& pal) { a.humanMailView(c, pal); });
  App& a = w.a();
  a.ck.view = 2;
  ckMail& m = a.mailState();
  m.msgs = {msg(4, "p9", "human", 10, true)};
  for (int i = 0; i < 3; i++) w.frame();
  ui::node* reply = nullptr;
  ui::node* card = w.find("s1/4");
  ASSERT_NE(card, nullptr);
  reply = ui::testing::findNode(card, [&](ui::node* n) {
    const ui::ElementKey k = n->key.view();
    return k.kind() == ui::ElementKey::kText && k.text() == "reply";
  });
  ASSERT_NE(reply, nullptr);
  w.clickOn(reply);
  w.frame();
  EXPECT_EQ(m.replyTo, 4);
  EXPECT_EQ(m.cur, "s1/4");
  EXPECT_TRUE(a.replyState().asMail.empty()) << "no agent's box is set to mail";
  EXPECT_NE(w.find("mail-compose"), nullptr);
  EXPECT_TRUE(w.shows(loc::CockpitMailReply(4)) || w.find("mail-text-4") != nullptr);
}

APP_TEST(Mail, SendingFromTheComposeRowMarksTheMailAnswered) {
  fixture f;
  App& a = *f.s.a;
  a.ck.view = 2;
  ckMail& m = a.mailState();
  ckMsg q1 = msg(5, "p1", "human", 50, true);
  ckMsg q2 = msg(7, "p1", "human", 70, true);
  ckMsg other = msg(8, "p2", "human", 80, true);
  m.msgs = {q1, q2, other};
  m.replyTo = 5;
  m.replySess = "s1";
  m.draft = "yes, go on ";
  f.d.hold(false);
  a.sendMail("s1", "p1", m);
  ASSERT_TRUE(f.s.until([&] { return f.d.count("read-agent-messages") >= 2; }));
  const json sent = f.d.sent("send-agent-message").at(0);
  EXPECT_EQ(sent.value("session", ""), "s1");
  EXPECT_EQ(sent.value("to", ""), "p1");
  EXPECT_EQ(sent.value("text", ""), "yes, go on ") << "as typed";
  EXPECT_EQ(sent.value("from", ""), "human");
  EXPECT_EQ(sent.value("reply_to", 0), 5);
  EXPECT_TRUE(sent.contains("human_nonce"));
  EXPECT_TRUE(m.draft.empty());
  EXPECT_EQ(m.replyTo, 0);
  EXPECT_EQ(m.cur, "s1/5") << "the list stays on the answered message";
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitQueuedFor("agent-p1"));
  std::vector<int64_t> threads;
  for (const json& r : f.d.sent("read-agent-messages")) {
    if (r.contains("thread")) {
      EXPECT_EQ(r.value("to", ""), "human");
      EXPECT_EQ(r.value("limit", 0), 50);
      threads.push_back(r.value("thread", 0));
    }
  }
  std::ranges::sort(threads);
  EXPECT_EQ(threads, (std::vector<int64_t>{5, 7}));

  // A failed send keeps the draft.
  f.d.failVerb("send-agent-message", "internal");
  m.draft = "again";
  const int before = f.d.count("send-agent-message");
  // A toast from the fetches the first send started must not pass for the failure's.
  a.pendingToast.clear();
  a.sendMail("s1", "p9", m);
  ASSERT_TRUE(f.s.until([&] {
    return f.d.count("send-agent-message") == before + 1 && !m.sending && !a.pendingToast.empty() &&
           a.pendingToast.last() != loc::CockpitQueuedFor("agent-p1");
  }));
  EXPECT_EQ(m.draft, "again");
  EXPECT_FALSE(f.d.sent("send-agent-message").back().contains("reply_to"));

  // Enter again while the message is on its way sends nothing more.
  f.d.failVerb("send-agent-message", "");
  // Only the send is held: a poll of the agents in flight would hold the requests behind it.
  f.d.holdVerb("send-agent-message");
  f.d.holdList(false);
  f.d.hold(true);
  const int held = f.d.count("send-agent-message");
  a.sendMail("s1", "p9", m);
  ASSERT_TRUE(f.s.until([&] { return f.d.count("send-agent-message") == held + 1; }));
  a.sendMail("s1", "p9", m);
  EXPECT_TRUE(m.sending);
  f.d.hold(false);
  ASSERT_TRUE(f.s.until([&] { return !m.sending && m.draft.empty(); }));
  // The next message goes; by its answer the second Enter would have gone too.
  m.draft = "third";
  a.sendMail("s1", "p9", m);
  ASSERT_TRUE(f.s.until([&] { return !m.sending && m.draft.empty(); }));
  EXPECT_EQ(f.d.count("send-agent-message"), held + 2);
}

APP_TEST(Mail, TheUnreadDotGoesAtOnce) {
  fixture f;
  App& a = *f.s.a;
  ckMail& m = a.mailState();
  m.msgs = {msg(5, "p1", "human", 50, true), msg(6, "p2", "human", 60, true), msg(7, "p1", "p2", 70, true)};
  f.d.hold(true);  // the refresh after the markings waits; the marks do not
  a.mailAnswered("s1", "p1", "agent-p1");
  EXPECT_FALSE(m.msgs[0].Unread);
  EXPECT_TRUE(m.msgs[1].Unread);
  EXPECT_TRUE(m.msgs[2].Unread) << "only the person's mail";
  f.d.hold(false);
  ASSERT_TRUE(f.s.until([&] { return f.d.count("read-agent-messages") >= 1; }));
}

APP_TEST(Mail, TheBoxSendsMailAsAnAnswer) {
  fixture f;
  App& a = *f.s.a;
  a.ck.view = 2;
  const client::Agent ag = agent("p1");
  ckMail& m = a.mailState();
  m.msgs = {msg(5, "p1", "human", 50, true)};
  m.replyTo = 5;
  m.replySess = "s1";
  auto d = std::make_shared<ckDraft>();
  d->text = "  done  ";
  a.sendBox(ag, d, true);
  ASSERT_TRUE(f.s.until([&] { return !d->sending && f.d.count("send-agent-message") == 1; }));
  const json sent = f.d.sent("send-agent-message").at(0);
  EXPECT_EQ(sent.value("text", ""), "done");
  EXPECT_EQ(sent.value("reply_to", 0), 5);
  EXPECT_EQ(m.replyTo, 0);
  EXPECT_EQ(m.cur, "s1/5");
  // Answered: the question's thread is read as the person.
  ASSERT_TRUE(f.s.until([&] { return f.d.count("read-agent-messages") >= 1; }));
  EXPECT_EQ(f.d.sent("read-agent-messages").at(0).value("thread", 0), 5);

  // An answer under way in another session is not this mail's.
  m.replyTo = 9;
  m.replySess = "s2";
  d->text = "more";
  a.sendBox(ag, d, true);
  ASSERT_TRUE(f.s.until([&] { return !d->sending && f.d.count("send-agent-message") == 2; }));
  EXPECT_FALSE(f.d.sent("send-agent-message").back().contains("reply_to"));
}

APP_TEST(Mail, PassingHeldMail) {
  fixture f;
  App& a = *f.s.a;
  client::AttentionItem it;
  it.ID = "m1";
  it.Kind = "mail";
  it.Session = "s1";
  it.HeldID = 42;
  const int64_t fetches = a.ckFetches;
  a.ckPassHeld(it);
  ASSERT_TRUE(f.s.until([&] { return f.d.count("release-agent-message") == 1 && a.ckFetches > fetches; }));
  const json sent = f.d.sent("release-agent-message").at(0);
  EXPECT_EQ(sent.value("session", ""), "s1");
  EXPECT_EQ(sent.value("id", uint64_t{0}), 42u);
  EXPECT_TRUE(sent.contains("human_nonce"));

  // A failure says so and still refreshes.
  f.d.failVerb("release-agent-message", "invalid_params");
  ASSERT_TRUE(f.s.until([&] { return !a.ck.fetching; }));
  const int64_t again = a.ckFetches;
  a.ckPassHeld(it);
  ASSERT_TRUE(f.s.until([&] { return !a.pendingToast.empty() && a.ckFetches > again; }));
  EXPECT_NE(a.pendingToast.last().find("release-agent-message failed"), std::string::npos);

  // Nothing held: nothing sent.
  it.HeldID = 0;
  a.ckPassHeld(it);
  ASSERT_TRUE(f.s.until([&] { return !a.ck.fetching; }));
  EXPECT_EQ(f.d.count("release-agent-message"), 2);
}

APP_TEST(CockpitSide, TheDetailsRows) {
  base::testutil::ScopedEnv env({"TZ"});
  env.Set("TZ", "UTC");
  tzset();
  scene s;
  App& a = *s.a;
  const std::string home = std::getenv("HOME");
  proto::Session sess;
  sess.ID = "s1";
  proto::Pane pane;
  pane.ID = "p1";
  proto::GitInfo git;
  git.Root = home + "/src";
  git.Branch = "fix-mail";
  pane.Git = git;
  sess.Panes = {pane};
  a.st.Sessions = {sess};
  client::Agent ag = agent("p1");
  ag.Meta["model"] = "opus";
  ag.Cwd = home + "/src";
  ag.StateAt = int64_t{9 * 3600 + 5 * 60} * 1000000000;
  ag.Source = "osc";
  ag.Unread = 2;
  ag.Queued = 1;
  using rows = std::vector<std::pair<std::string, std::string>>;
  const rows got = a.ckDetails(ag);
  ASSERT_EQ(got.size(), 7u);
  EXPECT_EQ(got[0], (std::pair<std::string, std::string>{loc::CockpitDetailModel(), "opus"}));
  EXPECT_EQ(got[1].first, loc::CockpitDetailBranch());
  EXPECT_NE(got[1].second.find("fix-mail"), std::string::npos);
  EXPECT_EQ(got[2], (std::pair<std::string, std::string>{loc::CockpitDetailFolder(), "~/src"}));
  EXPECT_EQ(got[3], (std::pair<std::string, std::string>{loc::CockpitDetailSince(), "09:05"}));
  EXPECT_EQ(got[4].first, loc::CockpitDetailSource());
  EXPECT_EQ(got[5], (std::pair<std::string, std::string>{loc::CockpitDetailMail(), "2"}));
  EXPECT_EQ(got[6], (std::pair<std::string, std::string>{loc::CockpitDetailQueued(), "1"}));

  // A remote agent: its folder as it is, no branch; a hook's word and a model that is no
  // text show nothing.
  client::Agent far = ag;
  far.Host = "far";
  far.Source = "hook";
  far.Meta["model"] = 3;
  far.Unread = 0;
  far.Queued = 0;
  far.StateAt = 0;
  EXPECT_EQ(a.ckDetails(far), (rows{{loc::CockpitDetailFolder(), home + "/src"}}));
}

APP_TEST(CockpitSide, ThePanelShowsTheSubagents) {
  fixture f;
  App& a = *f.s.a;
  client::Agent ag = agent("p1");
  ag.Cwd = "/srv/x";
  ag.SubagentList = {{"Explore", "find the tests"}, {"Plan", "the order"}};
  a.ck.agents = {ag};
  a.ck.loaded = true;
  a.ck.rows = a.buildCockpitRows(nullptr);
  for (const ckRow& r : a.ck.rows) {
    if (r.kind == ckAgentRow) a.ckSelect(r);
  }
  ASSERT_NE(a.ckSelectedAgent(), nullptr);
  ui::testing::fieldWindow win(
      [&](ui::Context& c) {
        const palette pal = ownLook(false)->pal;
        ui::Row(c).Fill().Children([&] { a.cockpitSide(c, pal); });
      },
      600, 600);
  win.frame();
  win.frame();
  std::vector<std::string> texts;
  ui::testing::findNode(win.rt->c.root, [&](ui::node* x) {
    if (x->ls.kind == ui::kindText) texts.push_back(x->ls.text);
    return false;
  });
  const std::vector<std::string> want = {loc::CockpitDetails(), loc::CockpitDetailFolder(), "/srv/x",
                                         loc::CockpitSubagents(), "├", "Explore", "find the tests", "└", "Plan",
                                         "the order"};
  EXPECT_EQ(texts, want);
}

}  // namespace
}  // namespace dravo::app::testing
