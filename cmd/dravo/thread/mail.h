#pragma once

// Mail between the agents of a session and the person: the messages of every local session,
// read in one go, the reply being written and the mail view's current message.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "internal/dravo/client/client.h"
#include "vexa/ui/api.h"
#include "cmd/dravo/thread/markdown.h"

namespace dravo::app {

// One message. Times are nanoseconds since the Unix epoch; From and To are window ids, or
// "human" for the person; an empty To is everyone of the session.
struct ckMsg {
  int64_t ID = 0;
  std::string From;
  std::string FromName;
  std::string To;
  std::string ToName;
  std::string Subject;
  std::string Text;
  int64_t Thread = 0;
  int64_t SentAt = 0;
  bool Unread = false;
  std::string Session;
  bool Held = false;
};
BASE_JSON_FIELDS(ckMsg, (ID, "id"), (From, "from"), (FromName, "from_label", omitempty), (To, "to", omitempty),
                 (ToName, "to_label", omitempty), (Subject, "subject", omitempty), (Text, "text"),
                 (Thread, "thread_id", omitempty), (SentAt, "sent_at"), (Unread, "was_unread", omitempty),
                 (Session, "session", omitempty), (Held, "held", omitempty))

struct ckMail {
  bool loading = false;
  bool again = false;  // a fetch was asked for while one ran
  std::vector<ckMsg> msgs;  // oldest first
  std::string draft;
  int64_t replyTo = 0;
  std::string replySess;
  bool sending = false;  // a message is on its way: Enter again sends nothing
  vexa::ui::Handle focus;
  std::string cur;
  bool composing = false;  // the compose row was drawn in the last frame
  std::string composeKey;  // the compose field drawn last
  // The parsed bodies by message name: a message's body stays the same for its name.
  std::map<std::string, ckBlocks> md;
};

// A message's name: its session, "/" and its id.
std::string ckMsgName(const ckMsg& m);
std::string ckMsgName(const std::string& session, int64_t id);
// Messages of several sessions as one list: sorted by SentAt, oldest first, equal times in
// the order given.
void ckSortMail(std::vector<ckMsg>& msgs);
// The person's messages: unread first, then newest first, equal ones in list order.
std::vector<ckMsg> ckHumanMail(const std::vector<ckMsg>& msgs);
// An agent's mail: what it sent, what came to it and what went to everyone of its session.
std::vector<ckMsg> ckAgentMail(const std::vector<ckMsg>& msgs, const client::Agent& ag);
// The person's replies to a message: same session and thread, from the person, sent later.
std::vector<ckMsg> ckRepliesTo(const std::vector<ckMsg>& msgs, const ckMsg& m);

}  // namespace dravo::app
