// Mail of the local sessions: reading it all on one task, starting a reply as the person,
// sending from the compose row, marking answered mail as read, and releasing held mail.

#include "cmd/dravo/thread/mail.h"

#include <algorithm>
#include <set>

#include "base/textutil.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/thread/reply.h"

namespace dravo::app {

namespace loc = dravo::locales;

namespace {

// The shape of a read-agent-messages answer, filled by VerbInto in fetchMail.
struct mailList {
  std::vector<ckMsg> messages;
};
BASE_JSON_FIELDS(mailList, (messages, "messages"))

constexpr int kFetchLimit = 200;
// Applies to each thread that mailAnswered marks, not to all of them together.
constexpr int kMarkLimit = 50;

}  // namespace

// With the session in the name, message 5 of s1 and message 5 of s2 stay apart in the list and as
// the current message.
std::string ckMsgName(const std::string& session, int64_t id) { return session + "/" + std::to_string(id); }
std::string ckMsgName(const ckMsg& m) { return ckMsgName(m.Session, m.ID); }

void ckSortMail(std::vector<ckMsg>& msgs) {
  std::ranges::stable_sort(msgs, [](const ckMsg& a, const ckMsg& b) { return a.SentAt < b.SentAt; });
}

std::vector<ckMsg> ckHumanMail(const std::vector<ckMsg>& msgs) {
  std::vector<ckMsg> out;
  for (const ckMsg& m : msgs) {
    if (m.To == "human") out.push_back(m);
  }
  std::ranges::stable_sort(out, [](const ckMsg& a, const ckMsg& b) {
    // When the two differ, a goes first exactly if it is the unread one. Unread mail sent at 10
    // and 20 and read mail sent at 30 come out as 20, 10, 30.
    if (a.Unread != b.Unread) return a.Unread;
    return a.SentAt > b.SentAt;
  });
  return out;
}

std::vector<ckMsg> ckAgentMail(const std::vector<ckMsg>& msgs, const client::Agent& ag) {
  std::vector<ckMsg> out;
  for (const ckMsg& m : msgs) {
    // The session is checked for every message; otherwise mail to everyone in one session would
    // show up for agents of the others.
    if (m.Session == ag.Session && (m.From == ag.Window || m.To == ag.Window || m.To.empty())) out.push_back(m);
  }
  return out;
}

std::vector<ckMsg> ckRepliesTo(const std::vector<ckMsg>& msgs, const ckMsg& m) {
  std::vector<ckMsg> out;
  for (const ckMsg& r : msgs) {
    if (r.Session == m.Session && r.Thread == m.Thread && r.From == "human" && r.SentAt > m.SentAt) out.push_back(r);
  }
  return out;
}

// Made on first use, so callers need no null check. Code that reads ck.mail directly must still
// test it.
ckMail& App::mailState() {
  if (!ck.mail) ck.mail = std::make_shared<ckMail>();
  return *ck.mail;
}

// One read runs at a time. The sessions are collected here, a task reads them one by one, and the
// result is put in place through update. Without a client it returns before loading is set, so the
// flag cannot get stuck.
void App::fetchMail() {
  ckMail& m = mailState();
  std::shared_ptr<client::Client> cl = ckClient();
  if (!cl) return;
  if (m.loading) {
    // Remembered, not dropped: mail that came while the first read ran would be missed.
    m.again = true;
    return;
  }
  std::vector<std::string> sessions;
  auto add = [&](const std::string& s) {
    // Several agents can share a session; each session is read once, in the order first seen.
    if (!s.empty() && std::ranges::find(sessions, s) == sessions.end()) sessions.push_back(s);
  };
  for (const client::Agent& ag : ck.agents) {
    if (ag.Host.empty()) add(ag.Session);
  }
  for (const client::AttentionItem& it : ck.items) {
    if (it.Host.empty()) add(it.Session);
  }
  // Set before the task starts, so that a call made in the meantime lands in the branch above.
  m.loading = true;
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl, sessions = std::move(sessions)] {
    std::vector<ckMsg> all;
    bool failed = false;
    for (const std::string& s : sessions) {
      mailList l;
      // Peek is set here, unlike in mailAnswered, whose reads are there to mark mail as read.
      base::Status st = cl->VerbInto("read-agent-messages",
                                     base::json::Object{{"session", s}, {"peek", true}, {"limit", kFetchLimit}}, false, &l);
      if (!st) {
        failed = true;
        continue;
      }
      for (ckMsg& msg : l.messages) {
        // Names, replies and an agent's mail all go by the session, so a message that lacks it
        // gets the one asked for.
        if (msg.Session.empty()) msg.Session = s;
        all.push_back(std::move(msg));
      }
    }
    ckSortMail(all);
    auto self = weak.lock();
    if (!self) return;
    self->update([weak, failed, all = std::move(all)]() mutable {
      auto a = weak.lock();
      if (!a) return;
      ckMail& ms = a->mailState();
      ms.loading = false;
      // If some sessions fail, the list becomes what the others returned. The old list stays only
      // when a read failed and nothing came at all; an empty answer without failure clears it.
      if (!failed || !all.empty()) ms.msgs = std::move(all);
      if (ms.again) {
        // Loading is already false here, or fetchMail would only set the flag again. However many
        // calls came in meanwhile, one more read follows.
        ms.again = false;
        a->fetchMail();
      }
    });
  });
}

void App::mailReplyTo(ckMail& m, const ckMsg& msg) {
  m.replyTo = msg.ID;
  m.replySess = msg.Session;
  m.cur = ckMsgName(msg);
  if (ck.view == 0) {
    if (const client::Agent* sel = ckSelectedAgent()) replyAsMail(sel->Key());
    replyState().box.Focus();
  } else if (ck.view == 2) {
    const client::Agent* ag = ckMailSender(msg);
    // The sender may be gone. replyTo is already set by then, so the answer can still be written
    // in the compose row.
    if (ag == nullptr) return;
    replyAsMail(ag->Key());
    replyState().focusNext = true;
  }
}

// The pointer leads into ck.agents, so use it before that list changes. Only agents of this
// machine match, since mail is read from local sessions alone.
const client::Agent* App::ckMailSender(const ckMsg& msg) const {
  for (const client::Agent& ag : ck.agents) {
    if (ag.Host.empty() && ag.Session == msg.Session && ag.Window == msg.From) return &ag;
  }
  return nullptr;
}

void App::sendMail(const std::string& sess, const std::string& to, ckMail& m) {
  if (!ckClient() || m.sending) return;
  m.sending = true;
  base::json::Object args{{"session", sess}, {"to", to}, {"text", m.draft}, {"from", "human"}};
  // Zero means a new message, which is sent without the field.
  if (m.replyTo != 0) args["reply_to"] = m.replyTo;
  std::string name = to;
  // msgs is sorted oldest first, so going backwards finds the sender's latest label. Without one
  // the toast shows the window id.
  for (auto it = m.msgs.rbegin(); it != m.msgs.rend(); ++it) {
    if (it->Session == sess && it->From == to && !it->FromName.empty()) {
      name = it->FromName;
      break;
    }
  }
  ckVerb("send-agent-message", std::move(args), [this, sess, to, name](base::Result<base::json::Raw> got) {
    ckMail& ms = mailState();
    // Cleared before the error check, so a failed send can be tried again. The draft and replyTo
    // are still there in that case.
    ms.sending = false;
    if (!got) {
      toast(got.error().Message());
      return;
    }
    ms.draft.clear();
    // Kept before the reset, because mailReplied needs the id to stay on the answered message.
    const int64_t id = ms.replyTo;
    ms.replyTo = 0;
    mailAnswered(sess, to, name);
    if (id != 0) mailReplied(ms, sess, id);
  });
}

// An answer settles all unread mail from that sender, not just the message replied to: with unread
// mail in threads 5 and 7, both are marked.
void App::mailAnswered(const std::string& sess, const std::string& from, const std::string& name) {
  std::shared_ptr<client::Client> cl = ckClient();
  if (!cl) return;
  std::set<int64_t> threads;
  for (ckMsg& msg : mailState().msgs) {
    if (msg.Session == sess && msg.From == from && msg.To == "human" && msg.Unread) {
      threads.insert(msg.Thread);
      // Changed here at once, so the unread marks go without waiting for the daemon.
      msg.Unread = false;
    }
  }
  toast(loc::CockpitQueuedFor(name));
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl, sess, threads = std::move(threads)] {
    for (int64_t t : threads) {
      // Reading as the person marks the thread's mail to the person read; errors show in
      // the next fetch.
      (void)cl->Verb("read-agent-messages",
                     base::json::Object{{"session", sess}, {"to", "human"}, {"thread", t}, {"limit", kMarkLimit}}, false);
    }
    auto self = weak.lock();
    if (!self) return;
    // The fetch has to come after the marking reads; an earlier one could bring the same mail back
    // as unread.
    self->update([weak] {
      if (auto a = weak.lock()) {
        a->fetchMail();
        a->refreshCockpit();
      }
    });
  });
}

void App::mailReplied(ckMail& m, const std::string& sess, int64_t id) {
  // In the other views there is no mail list to return to, so the current message and the focus
  // stay as they are.
  if (!ck.mail || ck.view != 2) return;
  m.cur = ckMsgName(sess, id);
  m.focus.Focus();
}

void App::ckPassHeld(const client::AttentionItem& it) {
  // A HeldID of 0 means the item holds no message, and nothing is sent.
  if (!ckClient() || it.HeldID == 0) return;
  ckVerb("release-agent-message", base::json::Object{{"session", it.Session}, {"id", it.HeldID}},
         [this](base::Result<base::json::Raw> got) {
           if (!got) toast(got.error().Message());
           // Runs after a failure too, so the list shows what the daemon holds now.
           refreshCockpit();
         });
}

bool App::mailComposing() const {
  // composing dates from the last drawn frame; testing replyTo as well makes this false as soon as
  // a reply ends, before the next frame.
  return ck.open && ck.view == 2 && ck.mail && ck.mail->replyTo != 0 && ck.mail->composing;
}

}  // namespace dravo::app
