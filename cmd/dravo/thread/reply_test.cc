// The reply box's drafts, images and keys, and sending them: at once, queued, as mail, and
// the queue's own buttons, against a scripted daemon.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/file.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/agentdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/thread/reply.h"
#include "internal/dravo/actions/actions.h"

namespace dravo::app::testing {
namespace {

using json = nlohmann::json;
namespace loc = dravo::locales;
namespace ui = vexa::ui;

TEST(ThreadReply, SizesAndKeyNames) {
  EXPECT_EQ(humanSize(0), "0 B");
  EXPECT_EQ(humanSize(1023), "1023 B");
  EXPECT_EQ(humanSize(1024), "1 KB");
  EXPECT_EQ(humanSize(1048575), "1023 KB");
  EXPECT_EQ(humanSize(1572864), "1.5 MB");
#ifdef __APPLE__
  EXPECT_EQ(keyName("CmdOrCtrl+V"), "⌘V");
  EXPECT_EQ(keyName("CmdOrCtrl+Enter"), "⌘↵");
#else
  // Super is Command here, and no key cap of the app shows a Mac glyph.
  EXPECT_EQ(keyName("CmdOrCtrl+V"), "Super+V");
  EXPECT_EQ(keyName("CmdOrCtrl+Enter"), "Super+Enter");
#endif
  EXPECT_EQ(keyName("CmdOrCtrl+V"), actions::Label("CmdOrCtrl+V"));
  EXPECT_EQ(keyName("Enter"), "↵");
}

client::Agent agent() {
  client::Agent ag;
  ag.Window = "p1";
  ag.Session = "s1";
  ag.Name = "claude";
  ag.State = "idle";
  return ag;
}

struct fixture {
  fixture() {
    s.a->local()->cl = d.client();
    s.a->local()->conn = connReady;
  }
  std::shared_ptr<ckDraft> draft(const std::string& text) {
    auto dr = std::make_shared<ckDraft>();
    dr->text = text;
    return dr;
  }
  // Waits until the verb was sent n times and the draft is idle again.
  void sent(const std::string& verb, int n, const std::shared_ptr<ckDraft>& dr) {
    ASSERT_TRUE(s.until([&] { return d.count(verb) >= n && !dr->sending; })) << verb;
  }
  agentDaemon d;
  scene s;
};

APP_TEST(ThreadReply, ImageBoundsAndNumbers) {
  fixture f;
  App& a = *f.s.a;
  ckDraft d;
  a.addImage(d, "exact", std::string(8388608, 'x'));
  ASSERT_EQ(d.images.size(), 1u);
  a.addImage(d, "big", std::string(8388609, 'x'));
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitImageTooBig("big"));
  ASSERT_EQ(d.images.size(), 1u);
  for (int i = 0; i < 7; i++) a.addImage(d, "i", "x");
  ASSERT_EQ(d.images.size(), 8u);
  a.pendingToast.clear();
  a.addImage(d, "ninth", "x");
  EXPECT_EQ(d.images.size(), 8u);
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitTooManyImages(8));

  // Numbers are one past the highest present.
  ckDraft two;
  a.addImage(two, "a", "x");
  a.addImage(two, "b", "x");
  ckDraft other = two;
  two.images.erase(two.images.begin());
  a.addImage(two, "c", "x");
  EXPECT_EQ(two.images.back().n, 3);
  other.images.pop_back();
  a.addImage(other, "c", "x");
  EXPECT_EQ(other.images.back().n, 2);
}

APP_TEST(ThreadReply, DroppedFiles) {
  fixture f;
  App& a = *f.s.a;
  const std::string dir = f.s.tmp.path();
  for (const char* name : {"shot.JPG", "photo.jpeg", "notes.txt", "pic.png"}) {
    ASSERT_TRUE(base::WriteFile(dir + "/" + name, "data"));
  }
  // A FIFO named like an image is refused without waiting for a writer.
  ASSERT_EQ(mkfifo((dir + "/pipe.png").c_str(), 0600), 0);
  ckDraft d;
  a.addImageFiles(d, {dir + "/notes.txt"});
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitNotImage("notes.txt"));
  a.addImageFiles(d, {dir + "/photo.jpeg"});
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitNotImage("photo.jpeg"));
  a.pendingToast.clear();
  a.addImageFiles(d, {dir + "/pipe.png", dir + "/shot.JPG", dir + "/notes.txt", dir + "/pic.png"});
  ASSERT_EQ(d.images.size(), 2u) << "a refused file does not stop the others";
  EXPECT_EQ(d.images[0].name, "shot.JPG");
  EXPECT_EQ(d.images[1].name, "pic.png");
  EXPECT_EQ(d.images[1].data, "data");
  EXPECT_FALSE(d.images[1].bm) << "bytes that do not decode stay, without a thumbnail";

  // A file past the size bound: too big for a draft with room, too many for a full one.
  ASSERT_TRUE(base::WriteFile(dir + "/huge.png", std::string(size_t{9} << 20, 'x')));
  a.addImageFiles(d, {dir + "/huge.png"});
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitImageTooBig("huge.png"));
  while (d.images.size() < 8) a.addImage(d, "i", "x");
  a.addImageFiles(d, {dir + "/huge.png"});
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitTooManyImages(8));
  EXPECT_EQ(d.images.size(), 8u);
}

APP_TEST(ThreadReply, TheBoxKeys) {
  fixture f;
  App& a = *f.s.a;
  const client::Agent ag = agent();
  auto d = f.draft("");
  std::string text;
  // Enter in an empty box in prompt mode goes to the pane (none here: a toast).
  EXPECT_EQ(a.replyKeyFor(ag, d, false, 0, ui::KeyEnter, text), std::make_pair(true, false));
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitNoPane());
  // In mail mode it sends nothing.
  a.pendingToast.clear();
  EXPECT_EQ(a.replyKeyFor(ag, d, true, 0, ui::KeyEnter, text), std::make_pair(true, false));
  EXPECT_TRUE(a.pendingToast.empty());
  // Up in an empty box brings the last text back; with text it is the field's.
  d->last = "again";
  EXPECT_EQ(a.replyKeyFor(ag, d, false, 0, ui::KeyUp, text), std::make_pair(true, true));
  EXPECT_EQ(text, "again");
  EXPECT_EQ(a.replyKeyFor(ag, d, false, 0, ui::KeyUp, text), std::make_pair(false, false));
  // Shift+Enter is the field's new line; Shift+Tab and Escape leave the box.
  EXPECT_EQ(a.replyKeyFor(ag, d, false, ui::ModShift, ui::KeyEnter, text), std::make_pair(false, false));
  EXPECT_EQ(a.replyKeyFor(ag, d, false, ui::ModShift, ui::KeyTab, text), std::make_pair(true, false));
  EXPECT_EQ(a.replyKeyFor(ag, d, false, 0, ui::KeyEscape, text), std::make_pair(true, false));
  // Cmd+Enter in mail mode is left to the field.
  EXPECT_EQ(a.replyKeyFor(ag, d, true, ui::ModCmd, ui::KeyEnter, text), std::make_pair(false, false));
  // Enter with text queues it, and empties the field for the next; Cmd+Enter types it at once.
  text = "  hello  ";
  EXPECT_EQ(a.replyKeyFor(ag, d, false, 0, ui::KeyEnter, text), std::make_pair(true, true));
  EXPECT_EQ(text, "");
  f.sent("queue-prompt", 1, d);
  json q = f.d.sent("queue-prompt").back();
  EXPECT_EQ(q["text"], "hello");
  EXPECT_EQ(q["human_nonce"], f.d.nonce);
  EXPECT_EQ(q["parts"], json::array({{{"kind", "text"}, {"text", "hello"}}}));
  EXPECT_TRUE(q["client_id"].get<std::string>().starts_with("dravo-"));
  EXPECT_EQ(d->text, "");
  EXPECT_EQ(d->last, "hello");
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitQueuedFor("claude"));
  ASSERT_TRUE(f.s.until([&] { return f.d.count("list-queued") >= 1; })) << "the queue is read again";
  text = "now";
  EXPECT_EQ(a.replyKeyFor(ag, d, false, ui::ModCmd, ui::KeyEnter, text), std::make_pair(true, true));
  f.sent("send-text", 1, d);
  json t = f.d.sent("send-text").back();
  EXPECT_EQ(t["text"], "now");
  EXPECT_EQ(t["submit"], true);
  EXPECT_FALSE(t.contains("human_nonce"));
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitSentNow("claude"));
}

// While a reply is on its way the box holds the next one: what is typed stays, Return waits
// for the first to end (also in an empty box, which would otherwise go to the pane), and a
// failed send puts its text and images back in front of what was typed meanwhile.
APP_TEST(ThreadReply, TheNextReplyWhileOneGoesOut) {
  fixture f;
  App& a = *f.s.a;
  const client::Agent ag = agent();
  f.d.holdVerb("queue-prompt");
  f.d.hold(true);
  auto d = f.draft("");
  a.addImage(*d, "shot.png", "x");
  std::string text = "first";
  EXPECT_EQ(a.replyKeyFor(ag, d, false, 0, ui::KeyEnter, text), std::make_pair(true, true));
  ASSERT_TRUE(f.s.until([&] { return f.d.count("queue-prompt") == 1; }));
  EXPECT_TRUE(d->sending);
  EXPECT_EQ(d->text, "");
  EXPECT_TRUE(d->images.empty());
  // The next reply, as the field and the key replay write it.
  d->text = "second";
  a.addImage(*d, "next.png", "y");
  text = d->text;
  a.pendingToast.clear();
  EXPECT_EQ(a.replyKeyFor(ag, d, false, 0, ui::KeyEnter, text), std::make_pair(true, false));
  text.clear();
  EXPECT_EQ(a.replyKeyFor(ag, d, false, 0, ui::KeyEnter, text), std::make_pair(true, false));
  EXPECT_EQ(a.replyKeyFor(ag, d, false, ui::ModCmd, ui::KeyEnter, text), std::make_pair(true, false));
  EXPECT_TRUE(a.pendingToast.empty()) << "nothing went to the pane";
  f.d.hold(false);
  f.sent("queue-prompt", 1, d);
  EXPECT_EQ(f.d.count("queue-prompt"), 1);
  EXPECT_EQ(f.d.sent("queue-prompt").back()["parts"].size(), 2u) << "the text and its image";
  EXPECT_EQ(d->last, "first");
  EXPECT_EQ(d->text, "second");
  ASSERT_EQ(d->images.size(), 1u);
  EXPECT_EQ(d->images[0].name, "next.png");

  // A failure: the sent text and image come back first, the next ones after them.
  f.d.failVerb("queue-prompt", "queue_full");
  f.d.hold(true);
  text = d->text;
  EXPECT_EQ(a.replyKeyFor(ag, d, false, 0, ui::KeyEnter, text), std::make_pair(true, true));
  ASSERT_TRUE(f.s.until([&] { return f.d.count("queue-prompt") == 2; }));
  d->text = "third";
  a.addImage(*d, "later.png", "z");
  f.d.hold(false);
  f.sent("queue-prompt", 2, d);
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitQueueFull("claude"));
  EXPECT_EQ(d->text, "second\nthird");
  ASSERT_EQ(d->images.size(), 2u);
  EXPECT_EQ(d->images[0].name, "next.png");
  EXPECT_EQ(d->images[1].name, "later.png");
  EXPECT_EQ(d->images[1].n, d->images[0].n + 1) << "numbers stay distinct";
  EXPECT_EQ(d->last, "first");
}

APP_TEST(ThreadReply, WhenSendNowQueues) {
  fixture f;
  App& a = *f.s.a;
  const client::Agent ag = agent();
  // An image goes only queued.
  auto d = f.draft("look");
  a.addImage(*d, "x.png", "x");
  a.sendReply(ag, d, true);
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitNowNoImages());
  EXPECT_FALSE(d->sending);
  // Mail takes no images either.
  a.sendBox(ag, d, true);
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitMailNoImages());
  EXPECT_EQ(d->images.size(), 1u);
  // While a card waits, now is queued.
  client::AttentionItem it;
  it.ID = "i1";
  it.Kind = "approval";
  it.Session = "s1";
  it.Window = "p1";
  a.ck.items = {it};
  auto t = f.draft("go on");
  a.sendReply(ag, t, true);
  f.sent("queue-prompt", 1, t);
  EXPECT_EQ(f.d.count("send-text"), 0);
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitQueuedAnswerFirst("claude"));
  // Whitespace alone sends nothing.
  auto w = f.draft(" \n ");
  a.sendReply(ag, w, false);
  EXPECT_FALSE(w->sending);
}

APP_TEST(ThreadReply, AnImageOnlyPromptInBase64) {
  fixture f;
  App& a = *f.s.a;
  std::string bytes;
  for (int i = 0; i < 1000; i++) bytes.push_back(static_cast<char>(i * 37 % 256));
  const std::string path = f.s.tmp.path() + "/img.bin";
  ASSERT_TRUE(base::WriteFile(path, bytes));
  std::string want;
  {
    FILE* p = popen(("base64 -w0 " + path).c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    size_t n = 0;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) want.append(buf, n);
    ASSERT_EQ(pclose(p), 0);
  }
  auto d = f.draft("");
  a.addImage(*d, "img.png", bytes);
  a.sendReply(agent(), d, false);
  f.sent("queue-prompt", 1, d);
  json q = f.d.sent("queue-prompt").back();
  EXPECT_EQ(q["text"], "");
  ASSERT_EQ(q["parts"].size(), 1u);
  EXPECT_EQ(q["parts"][0]["kind"], "image");
  EXPECT_EQ(q["parts"][0]["n"], 1);
  EXPECT_EQ(q["parts"][0]["data"], want);
  EXPECT_TRUE(d->images.empty());
}

APP_TEST(ThreadReply, QueueFullAndMail) {
  fixture f;
  App& a = *f.s.a;
  f.d.failVerb("queue-prompt", "queue_full");
  auto d = f.draft("more");
  a.sendReply(agent(), d, false);
  f.sent("queue-prompt", 1, d);
  EXPECT_EQ(a.pendingToast.last(), loc::CockpitQueueFull("claude"));
  EXPECT_EQ(d->text, "more") << "a failed send keeps the draft";

  a.sendBox(agent(), d, true);
  f.sent("send-agent-message", 1, d);
  json m = f.d.sent("send-agent-message").back();
  EXPECT_EQ(m["to"], "p1");
  EXPECT_EQ(m["from"], "human");
  EXPECT_EQ(m["text"], "more");
  EXPECT_EQ(m["human_nonce"], f.d.nonce);
  EXPECT_EQ(d->text, "");
}

APP_TEST(ThreadReply, TheQueueListIsTheDaemons) {
  fixture f;
  App& a = *f.s.a;
  f.d.replyVerb("list-queued", json{{"entries", json::array({{{"id", "q1"}, {"window", "p1"}, {"preview", "first"},
                                                              {"by", "human"}, {"state", "stalled"}}})}});
  a.fetchQueued(agent());
  ASSERT_TRUE(f.s.until([&] { return !a.replyState().queued[agent().Key()].empty(); }));
  const ckQueued& q = a.replyState().queued[agent().Key()][0];
  EXPECT_EQ(q.ID, "q1");
  EXPECT_EQ(q.Text, "first");
  EXPECT_EQ(q.State, "stalled");
  EXPECT_FALSE(f.d.sent("list-queued").back().contains("human_nonce"));
  // Another machine's agent has no queue here.
  client::Agent far = agent();
  far.Host = "far";
  a.fetchQueued(far);
  EXPECT_EQ(a.replyState().queuedAsked.count(far.Key()), 0u);
}

APP_TEST(ThreadReply, SendNowOfAQueuedPrompt) {
  fixture f;
  App& a = *f.s.a;
  const client::Agent ag = agent();
  a.replyState().texts["q1"] = "full text";
  a.sendQueuedNow(ag, "q1", "full text");
  ASSERT_TRUE(f.s.until([&] { return f.d.count("send-text") == 1 && f.d.count("list-queued") == 1; }));
  EXPECT_EQ(f.d.sent("cancel-queued").back()["id"], "q1");
  EXPECT_EQ(f.d.sent("send-text").back()["text"], "full text");
  ASSERT_TRUE(f.s.until([&] { return !a.replyState().texts.contains("q1"); }));

  // Cancelled but not typed: the text goes back into the draft.
  f.d.failVerb("send-text", "busy");
  a.sendQueuedNow(ag, "q2", "second");
  ASSERT_TRUE(f.s.until([&] {
    auto dr = a.replyState().drafts.find(ag.Key());
    return dr != a.replyState().drafts.end() && dr->second->text == "second";
  }));
  // The cancel failing types nothing.
  f.d.failNone();
  f.d.failVerb("cancel-queued", "invalid_params");
  const int typed = f.d.count("send-text");
  a.sendQueuedNow(ag, "q3", "third");
  ASSERT_TRUE(f.s.until([&] { return f.d.count("list-queued") == 3; }));
  EXPECT_EQ(f.d.count("send-text"), typed);
  EXPECT_EQ(ckQueuedWhy("stalled"), loc::CockpitQueuedStalled());
  EXPECT_EQ(ckQueuedWhy("delivering"), loc::CockpitQueuedDelivering());
  EXPECT_EQ(ckQueuedWhy("later"), loc::CockpitQueuedWaiting());
}

}  // namespace
}  // namespace dravo::app::testing
