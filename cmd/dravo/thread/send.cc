// Sending what the reply box holds: typed into the agent's prompt at once, queued by the
// daemon until the agent rests, or as mail; and the queue of prompts above the box.

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/base64.h"
#include "base/format.h"
#include "base/textutil.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/sidebar/usage.h"
#include "cmd/dravo/thread/mail.h"
#include "cmd/dravo/thread/reply.h"
#include "internal/session/verb_client.h"
#include "vexa/ui/components.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

namespace {

// The reply to queue-prompt; when it carries no id, sendReply keeps no text for the prompt.
struct queuedReply {
  std::string id;
};
BASE_JSON_FIELDS(queuedReply, (id, "id"))

struct queuedList {
  std::vector<ckQueued> entries;
};
BASE_JSON_FIELDS(queuedList, (entries, "entries"))

}  // namespace

// Moves the text and images aside, which leaves the box free for typing while the request runs.
// The sending flag stops a second send from overwriting the copies, so each call must be followed
// by sendDone or sendFailed.
void sendOff(ckDraft& d) {
  d.sending = true;
  d.outText = std::exchange(d.text, {});
  d.outImages = std::exchange(d.images, {});
}

// Drops only the sent copies; what was typed into the draft during the send stays.
void sendDone(ckDraft& d) {
  d.sending = false;
  d.outText.clear();
  d.outImages.clear();
}

// Puts the sent text and images back ahead of anything added since. Returns false when the added
// images no longer all fit within ckMaxImages and the rest were dropped.
bool sendFailed(ckDraft& d) {
  d.sending = false;
  // The inner exchange runs first: d.text gets the sent text, and typed gets what was entered
  // meanwhile. With "fix it" sent and "add a test" typed since, the box ends up with both, in that
  // order, on two lines.
  const std::string typed = std::exchange(d.text, std::exchange(d.outText, {}));
  if (!typed.empty()) d.text += d.text.empty() ? typed : "\n" + typed;
  std::vector<ckImage> added = std::exchange(d.images, std::exchange(d.outImages, {}));
  // Added images are renumbered after the highest number sent: with 1 and 2 sent, an added image
  // numbered 1 becomes 3.
  int64_t n = 1;
  for (const ckImage& im : d.images) n = std::max(n, im.n + 1);
  for (ckImage& im : added) {
    if (d.images.size() >= ckMaxImages) return false;
    im.n = n++;
    d.images.push_back(std::move(im));
  }
  return true;
}

std::string ckQueueError(const base::Error& err, const std::string& name) {
  // Null for an error that is not a VerbCallError, which then keeps its own message.
  const auto* ve = err.As<kelvo::session::VerbCallError>();
  if (ve != nullptr && ve->ErrorCode() == "queue_full") return loc::CockpitQueueFull(name);
  return err.Message();
}

// Any state but the two named, an unknown one included, reads as waiting.
std::string ckQueuedWhy(const std::string& state) {
  if (state == "stalled") return loc::CockpitQueuedStalled();
  if (state == "delivering") return loc::CockpitQueuedDelivering();
  return loc::CockpitQueuedWaiting();
}

// Text comes first, then the images in their order. An empty text gives no part, so one image
// alone makes a single part. The bytes go as Base64 because a JSON string cannot hold raw binary.
base::json::Array ckPromptParts(const std::string& text, const std::vector<ckImage>& images) {
  base::json::Array parts;
  if (!text.empty()) parts.push_back(base::json::Object{{"kind", "text"}, {"text", text}});
  for (const ckImage& im : images) {
    parts.push_back(base::json::Object{{"kind", "image"}, {"data", base::base64::Encode(im.data)}, {"n", im.n}});
  }
  return parts;
}

// Session, window and host must all match, and items of other kinds do not count. The answer is
// only as current as ck.items.
bool App::ckCardWaits(const client::Agent& ag) const {
  for (const client::AttentionItem& it : ck.items) {
    if (it.Session == ag.Session && it.Window == ag.Window && it.Host == ag.Host &&
        (it.Kind == "ask" || it.Kind == "plan" || it.Kind == "approval" || it.Kind == "question")) {
      return true;
    }
  }
  return false;
}

void App::sendBox(const client::Agent& ag, const std::shared_ptr<ckDraft>& d, bool mail) {
  if (!mail) {
    sendReply(ag, d, false);
    return;
  }
  std::shared_ptr<client::Client> cl = ckClient();
  const std::string text(base::text::TrimSpace(d->text));
  if (!cl || d->sending || text.empty()) return;
  if (!d->images.empty()) {
    toast(loc::CockpitMailNoImages());
    return;
  }
  base::json::Object args{{"session", ag.Session}, {"to", ag.Window}, {"text", text}, {"from", "human"}};
  // A replyTo of 0 means no mail is being answered; a number belonging to another session's mail
  // is not sent along.
  if (ck.mail && ck.mail->replyTo != 0 && ck.mail->replySess == ag.Session) args["reply_to"] = ck.mail->replyTo;
  // Taken only after every refusal above, so a refused mail leaves the box as it was.
  sendOff(*d);
  std::weak_ptr<ckDraft> weakD = d;
  ckVerb("send-agent-message", std::move(args), [this, weakD, ag, text](base::Result<base::json::Raw> got) {
    auto dr = weakD.lock();
    if (!dr) return;
    if (!got) {
      toast(got.error().Message());
      if (!sendFailed(*dr)) toast(loc::CockpitTooManyImages(static_cast<int64_t>(ckMaxImages)));
      return;
    }
    sendDone(*dr);
    dr->last = text;
    int64_t id = 0;
    // The number is saved before it is cleared, because mailReplied needs it below. It stays 0
    // when ck.mail is null, which keeps the last line from dereferencing null.
    if (ck.mail) {
      id = ck.mail->replyTo;
      ck.mail->replyTo = 0;
    }
    mailAnswered(ag.Session, ag.Window, ag.Name);
    ckAdvanceAfter(ag);
    if (id != 0) mailReplied(*ck.mail, ag.Session, id);
  });
}

// With now set the text goes through send-text, otherwise through queue-prompt together with its
// images. An empty draft, or one still being sent, is ignored.
void App::sendReply(const client::Agent& ag, const std::shared_ptr<ckDraft>& d, bool now) {
  std::shared_ptr<client::Client> cl = ckClient();
  if (!cl) return;
  const std::string text(base::text::TrimSpace(d->text));
  if (d->sending || (text.empty() && d->images.empty())) return;
  if (now && !d->images.empty()) {
    toast(loc::CockpitNowNoImages());
    return;
  }
  bool forCard = false;
  // A waiting card turns sending now into queueing; forCard remembers this for the toast.
  if (now && ckCardWaits(ag)) {
    forCard = true;
    now = false;
  }
  const std::string verb = now ? "send-text" : "queue-prompt";
  base::json::Object args{{"session", ag.Session}, {"window", ag.Window}, {"text", text}};
  if (now) {
    args["submit"] = true;
  } else {
    args["parts"] = ckPromptParts(text, d->images);
    // Wall time in nanoseconds gives each queued prompt its own id as long as the clock moves on
    // between sends.
    const int64_t ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock().WallNow().time_since_epoch()).count();
    args["client_id"] = base::Sprintf("dravo-%d", ns);
  }
  // Read before sendOff, which empties d->images.
  const bool images = !d->images.empty();
  sendOff(*d);
  // The task holds the app and the draft weakly, so a slow request keeps neither alive; if either
  // is gone when the reply comes, the result is dropped without a toast.
  std::weak_ptr<App> weak = weak_from_this();
  std::weak_ptr<ckDraft> weakD = d;
  go([weak, weakD, cl, ag, verb, text, images, forCard, args = std::move(args)]() mutable {
    // Typing into a prompt is not an act on the person's behalf; queueing is.
    auto got = cl->Verb(verb, std::move(args), verb == "queue-prompt");
    auto self = weak.lock();
    if (!self) return;
    self->update([weak, weakD, ag, verb, text, images, forCard, got = std::move(got)] {
      auto a = weak.lock();
      auto dr = weakD.lock();
      if (!a || !dr) return;
      if (!got) {
        a->toast(ckQueueError(got.error(), ag.Name));
        if (!sendFailed(*dr)) a->toast(loc::CockpitTooManyImages(static_cast<int64_t>(ckMaxImages)));
        return;
      }
      sendDone(*dr);
      if (verb == "queue-prompt") {
        queuedReply r;
        // Keeps the full text so that queuedRows can offer to send it now. A prompt with images is
        // left out, since send-text carries text alone.
        if (base::json::Unmarshal(got->text, r) && !r.id.empty() && !images) {
          ckReply& rs = a->replyState();
          // At the cap the whole map goes; prompts queued earlier stay queued and lose only their
          // send-now button.
          if (rs.texts.size() >= ckMapCap) rs.texts.clear();
          rs.texts[r.id] = text;
        }
      }
      dr->last = text;
      if (verb == "send-text") a->toast(loc::CockpitSentNow(ag.Name));
      else if (forCard) a->toast(loc::CockpitQueuedAnswerFirst(ag.Name));
      else a->toast(loc::CockpitQueuedFor(ag.Name));
      a->fetchQueued(ag);
      a->ckAdvanceAfter(ag);
    });
  });
}

void App::fetchQueued(const client::Agent& ag) {
  std::shared_ptr<client::Client> cl = ckClient();
  if (!cl || ag.Window.empty() || !ag.Host.empty()) return;
  std::weak_ptr<App> weak = weak_from_this();
  const std::string key = ag.Key();
  ckReply& rs = replyState();
  // Both maps are cleared together: if only the asked numbers were, they would restart at 1, below
  // an applied number such as 7, and new lists would be dropped.
  if (rs.queuedAsked.size() >= ckMapCap) {
    rs.queuedAsked.clear();
    rs.queuedApplied.clear();
  }
  // Numbers the requests per agent, because replies can arrive out of order.
  const uint64_t n = ++rs.queuedAsked[key];
  base::json::Object args{{"session", ag.Session}, {"window", ag.Window}};
  go([weak, cl, key, n, args = std::move(args)]() mutable {
    auto got = cl->Verb("list-queued", std::move(args), false);
    auto self = weak.lock();
    if (!self || !got) return;
    queuedList l;
    if (!base::json::Unmarshal(got->text, l)) return;
    self->update([weak, key, n, l = std::move(l)]() mutable {
      if (auto a = weak.lock()) {
        ckReply& r = a->replyState();
        // If request 2 was applied first, the late reply to request 1 is dropped here rather than
        // bringing back an older list.
        if (n < r.queuedApplied[key]) return;
        r.queuedApplied[key] = n;
        if (r.queued.size() >= ckMapCap) r.queued.clear();
        r.queued[key] = std::move(l.entries);
      }
    });
  });
}

void App::queuedRows(ui::Context& c, const palette& pal, const client::Agent& ag, bool cardWaits) {
  ckReply& r = replyState();
  // A copy, so the loop does not depend on r.queued staying unchanged while the buttons act. An
  // agent without a fetched list gets an empty one and draws no rows.
  const std::vector<ckQueued> rows = r.queued[ag.Key()];
  for (const ckQueued& q : rows) {
    c.Key("q-" + q.ID);
    ui::Row(c).Gap(8).AlignItems(ui::Center).Padding(6, 10, 6, 10).Radius(8).Background(ckGround(pal)).Children([&] {
      ui::Column(c).Grow(1).MinWidth(0).Gap(2).Children([&] {
        oneLine(c, q.Text, 13, 400).TextColor(pal.text);
        oneLine(c, cardWaits ? loc::CockpitWaitsForAnswer() : ckQueuedWhy(q.State), 12, 400).TextColor(pal.textMuted);
      });
      auto full = r.texts.find(q.ID);
      // Sending now needs the full text kept by sendReply, so prompts queued elsewhere show only
      // the cancel button.
      if (full != r.texts.end() && q.State != "delivering" && !cardWaits) {
        const std::string text = full->second;
        if (sizedButtonAt(c, "now", loc::CockpitSendNowButton(), "", true, 24, 8, pal, false)) {
          sendQueuedNow(ag, q.ID, text);
        }
      }
      if (sizedButtonAt(c, "cancel", loc::CockpitCancelQueued(), "", false, 24, 8, pal, false)) cancelQueued(ag, q.ID);
    });
  }
}

// Cancels the queued prompt first and types it second; the other order could deliver it twice.
void App::sendQueuedNow(const client::Agent& ag, const std::string& id, const std::string& text) {
  std::shared_ptr<client::Client> cl = ckClient();
  if (!cl) return;
  // Checked again at the click, since cardWaits was settled by the caller of queuedRows.
  if (ckCardWaits(ag)) {
    toast(loc::CockpitWaitsForAnswer());
    return;
  }
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl, ag, id, text] {
    base::Status st = [&]() -> base::Status {
      TRY(cl->Verb("cancel-queued", base::json::Object{{"session", ag.Session}, {"window", ag.Window}, {"id", id}}, true));
      return base::Ok();
    }();
    // Kept apart from st, which may still turn into an error when the typing fails; only a prompt
    // that really left the queue is given back to the draft.
    bool cancelled = static_cast<bool>(st);
    if (cancelled) {
      auto typed = cl->Verb("send-text",
                            base::json::Object{{"session", ag.Session}, {"window", ag.Window}, {"text", text}, {"submit", true}},
                            false);
      if (!typed) st = base::Err(typed.error());
    }
    auto self = weak.lock();
    if (!self) return;
    self->update([weak, ag, id, text, cancelled, st = std::move(st)] {
      auto a = weak.lock();
      if (!a) return;
      if (!st) {
        a->toast(st.error().Message());
        // Cancelled but not typed: the prompt is gone from the queue, so its text goes back
        // into the draft rather than being lost.
        if (cancelled) {
          std::shared_ptr<ckDraft>& d = a->replyState().drafts[ag.Key()];
          if (!d) d = std::make_shared<ckDraft>();
          d->text = d->text.empty() ? text : d->text + "\n" + text;
        }
      } else {
        a->replyState().texts.erase(id);
        a->toast(loc::CockpitSentNow(ag.Name));
      }
      // Fetched after success and failure alike, so the rows follow the daemon's list.
      a->fetchQueued(ag);
    });
  });
}

void App::cancelQueued(const client::Agent& ag, const std::string& id) {
  if (!ckClient()) return;
  ckVerb("cancel-queued", base::json::Object{{"session", ag.Session}, {"window", ag.Window}, {"id", id}},
         [this, ag](base::Result<base::json::Raw> got) {
           if (!got) toast(got.error().Message());
           fetchQueued(ag);
         });
}

}  // namespace dravo::app
