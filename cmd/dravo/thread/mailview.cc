// The mail drawn: an agent's mail tab, one message's card with the person's replies under
// it, the compose row, and the cockpit's view of the mail for the person with its keys.

#include <algorithm>

#include "base/textutil.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "cmd/dravo/sidebar/usage.h"
#include "cmd/dravo/thread/mail.h"
#include "cmd/dravo/thread/thread.h"
#include "cmd/dravo/thread/reply.h"
#include "vexa/ui/components.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

namespace {

const ui::Cursor handCursor{1};

// Centres a column 760 wide, with at least 24 on each side. A width of 1000 gives 120; at 808 the
// sum is exactly 24, and anything narrower, such as 700 with its -30, stays at 24.
float mailSide(float focusW) { return std::max(24.0f, (focusW - 760) / 2); }

}  // namespace

// Draws the mail of one agent. The cards come from the filtered copy, but each also gets the full
// state m, because replies are looked up in all of m.msgs and not just in this agent's share.
void App::mailView(ui::Context& c, const palette& pal, const client::Agent& ag) {
  if (!ck.mail) fetchMail();
  ckMail& m = mailState();
  const std::vector<ckMsg> mine = ckAgentMail(m.msgs, ag);
  c.Key("mail");
  ui::Scroll(c).Grow(1).MinHeight(0).Padding(14, 24, 10, 24).AlignItems(ui::Stretch).Children([&] {
    ui::Column(c).Gap(12).AlignItems(ui::Stretch).Children([&] {
      if (mine.empty()) {
        emptyBlock(c, pal, nullptr, loc::CockpitNoMail(), loc::CockpitNoMailDetail(ckAgentName(ag)), false, nullptr);
        return;
      }
      // The arrow points in when the mail is addressed to this agent's window. Anything else, mail
      // to everyone included, is drawn as going out.
      for (const ckMsg& msg : mine) mailCard(c, pal, m, msg.To == ag.Window, msg);
    });
  });
}

// Draws one message for both the agent's tab and the person's view. The name from ckMsgName serves
// as the element key, the cursor value in m.cur and the key of the parsed body, so these three
// must keep using the same name.
void App::mailCard(ui::Context& c, const palette& pal, ckMail& m, bool in, const ckMsg& msg) {
  const std::string name = ckMsgName(msg);
  c.Key(name);
  ui::Element card = ui::Column(c).Gap(6).Padding(10, 14, 10, 14).Radius(14).Background(ckGround(pal)).AlignItems(ui::Stretch);
  // A message is matched by ID and session together. The tint for an open reply wins over the
  // cursor border, which is drawn while no reply is open, the same condition under which mailKeys
  // moves the cursor.
  if (m.replyTo == msg.ID && m.replySess == msg.Session) {
    card.Background(pal.accent.Alpha(0.10f)).Border(1, pal.accent.Alpha(0.45f));
  } else if (ck.view == 2 && m.cur == name && m.replyTo == 0) {
    card.Border(2, pal.accent);
  }
  const base::WallTime now = clock().WallNow();
  card.Children([&] {
    ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
      ui::Text(c, in ? "←" : "→").FontSize(13).TextColor(pal.accent).Shrink(0);
      ui::Text(c, msg.FromName).FontSize(13).FontWeight(600).TextColor(pal.text).SingleLine().Shrink(0);
      ui::Text(c, "→ " + (msg.ToName.empty() ? loc::CockpitEveryone() : msg.ToName)).FontSize(12)
          .TextColor(pal.textMuted).SingleLine().Shrink(0);
      if (!msg.Subject.empty()) oneLine(c, "· " + msg.Subject, 12, 400).TextColor(pal.textMuted).MinWidth(0);
      ui::Spacer(c);
      if (msg.Unread) {
        c.Key("unread");
        ui::Box(c).Size(7, 7).Radius(4).Background(pal.attention).Shrink(0);
      }
      ui::Text(c, ago(msg.SentAt / 1000000, now)).FontSize(12).TextColor(pal.textFaint).SingleLine().Shrink(0);
    });
    // The text is parsed the first time a card is drawn and reused on later frames. The entry is
    // found by message name, so a changed text under the same name would still show the old
    // blocks.
    ckBlocks& body = m.md[ckMsgName(msg)];
    if (!body) body = ckParse(msg.Text);
    c.Key("body");
    ui::Column(c).AlignItems(ui::Stretch).Selectable().CopyData(
        [](const std::vector<ui::SelectedText>& parts) { return copyThread(parts); }).Children([&] {
      markdownView(c, pal, *body, monoFamily());
    });
    // Replies are listed under mail to the person, whichever view draws the card.
    if (msg.To == "human") {
      for (const ckMsg& r : ckRepliesTo(m.msgs, msg)) {
        c.Key("rep-" + std::to_string(r.ID));
        ui::Column(c).Gap(4).Margin(4, 0, 0, 0).Padding(8, 12, 8, 12).Radius(8).Background(pal.accent.Alpha(0.10f))
            .AlignItems(ui::Stretch).Children([&] {
              ui::Row(c).Gap(6).AlignItems(ui::Center).Children([&] {
                ui::Text(c, loc::CockpitYouTo(r.ToName)).FontSize(12).FontWeight(600).TextColor(pal.text).SingleLine();
                // On a reply, Unread speaks of the recipient: the agent has not read it yet, so it
                // shows as queued instead of getting the attention dot.
                if (r.Unread) {
                  chip(c, pal, pal.chip, pal.textMuted, [&] {
                    ui::Text(c, loc::CockpitQueued()).FontSize(12).FontWeight(500).SingleLine();
                  }).Shrink(0);
                }
                ui::Spacer(c);
                ui::Text(c, ago(r.SentAt / 1000000, now)).FontSize(12).TextColor(pal.textFaint).SingleLine().Shrink(0);
              });
              ui::Text(c, r.Text).FontSize(13).TextColor(pal.text).MaxLines(6).Selectable();
            });
      }
    }
    c.Key("reply");
    ui::Element rep = ui::Row(c).Cursor(handCursor).Unselectable().Label(loc::CockpitReplyAsYou());
    rep.Children([&] { ui::Text(c, loc::CockpitReplyAsYou()).FontSize(12).TextColor(pal.accent); });
    if (rep.Clicked()) {
      // The click is seen after the card's background was chosen, so another frame is needed to
      // show the highlight.
      c.Invalidate();
      mailReplyTo(m, msg);
    }
  });
}

// Reply row for a sender that ckMailSender finds no agent for. It sets composing on each frame it
// is drawn, which humanMailView uses to notice when the row has been away.
void App::mailCompose(ui::Context& c, const palette& pal, ckMail& m, const std::string& sess, const std::string& to,
                      const std::string& name) {
  m.composing = true;
  const float side = mailSide(ck.focusW);
  c.Key("mail-compose");
  ui::Row(c).Shrink(0).Gap(8).AlignItems(ui::Center).Padding(8, side, 8, side).Children([&] {
    // The key holds the message ID, so going from a reply to 7 to a reply to 9 changes
    // "mail-text-7" to "mail-text-9" and focuses the new field. On later frames the key matches
    // and focus is left alone. The draft is not part of the key: both fields edit m.draft.
    const std::string key = "mail-text-" + std::to_string(m.replyTo);
    const bool first = m.composeKey != key;
    m.composeKey = key;
    const std::string hint = m.replyTo != 0 ? loc::CockpitMailReply(m.replyTo) : loc::CockpitMailTo(name);
    ui::Element f = textField(c, key, &m.draft, hint, pal, 0);
    if (first) f.Focus();
    bool send = f.Shortcut(0, ui::KeyEnter) || f.Submitted();
    // Gives up the reply but leaves m.draft as it is. Focus goes back to the list, since mailKeys
    // runs only with focus inside that column.
    if (f.Shortcut(0, ui::KeyEscape)) {
      m.replyTo = 0;
      m.focus.Focus();
      c.Invalidate();
    }
    if (sizedButtonAt(c, "mail-send", loc::CockpitSendMail(), "", false, 28, 7, pal, false)) send = true;
    // Enter, submit and the button all end in this one test, so a frame sends at most once, and a
    // draft of nothing but blanks is not sent.
    if (send && !base::text::TrimSpace(m.draft).empty()) sendMail(sess, to, m);
  });
}

// Draws the person's mail with the reply area below it. Keys are handled before the children are
// drawn, so a moved cursor or a newly opened reply already shows in the same frame.
void App::humanMailView(ui::Context& c, const palette& pal) {
  if (!ck.mail) fetchMail();
  ckMail& m = mailState();
  // A row not drawn last frame takes the focus again when it comes back.
  if (!m.composing) m.composeKey.clear();
  m.composing = false;
  const std::vector<ckMsg> mine = ckHumanMail(m.msgs);
  c.Key("human-mail");
  ui::Element col = ui::Column(c).Grow(1).Basis(0).MinWidth(0).AlignItems(ui::Stretch).Focusable().FocusRing(false)
                        .Bind(&m.focus).Label(loc::CockpitMailForYou());
  // A one-time request: it is cleared as it is met, or the list would pull focus back from the
  // reply field on each frame.
  if (ck.focusView) {
    ck.focusView = false;
    m.focus.Focus();
  }
  if (m.focus.FocusWithin(c)) {
    // With a reply open the list keys are off, so typed text is not taken as the start of another
    // reply.
    if (m.replyTo == 0) {
      mailKeys(c, col, m, mine);
    } else if (col.Shortcut(0, ui::KeyEscape)) {
      ckSetView(0);
      c.Invalidate();
    }
  }
  col.Children([&] {
    if (mine.empty()) {
      c.Key("hm-empty");
      ui::Column(c).Grow(1).MinHeight(0).Justify(ui::Center).Children([&] {
        emptyBlock(c, pal, nullptr, loc::CockpitNoMailForYou(), loc::CockpitNoMailForYouDetail(), false, nullptr);
      });
    } else {
      c.Key("hm");
      const float side = mailSide(ck.focusW);
      ui::Element sc = ui::Scroll(c).Grow(1).MinHeight(0).Padding(14, side, 10, side).AlignItems(ui::Stretch);
      ck.fleetRect = sc.Bounds();
      sc.Children([&] {
        ui::Column(c).Gap(12).AlignItems(ui::Stretch).Children([&] {
          ui::Text(c, loc::CockpitMailForYou()).FontSize(15).FontWeight(600).TextColor(pal.text);
          for (const ckMsg& msg : mine) mailCard(c, pal, m, true, msg);
        });
      });
    }
    if (m.replyTo == 0) return;
    // The open reply is looked up again on each frame. If its message is no longer in the list, no
    // reply area is drawn, though replyTo stays set.
    const ckMsg* msg = nullptr;
    for (const ckMsg& x : mine) {
      if (x.ID == m.replyTo && x.Session == m.replySess) msg = &x;
    }
    if (msg == nullptr) return;
    if (const client::Agent* ag = ckMailSender(*msg)) {
      // Copied so that replyBox works on its own value, whatever happens to the agent the pointer
      // refers to.
      const client::Agent sender = *ag;
      replyBox(c, pal, sender);
    } else {
      mailCompose(c, pal, m, msg->Session, msg->From, msg->FromName);
    }
  });
}

// Handles at most one kind of input per call, in the order typed text, movement, Enter, Escape.
// The cursor is kept as a message name, not an index, so it stays on its message when mail arrives
// or the order changes.
void App::mailKeys(ui::Context& c, const ui::Element& col, ckMail& m, const std::vector<ckMsg>& mine) {
  int at = -1;
  for (size_t i = 0; i < mine.size(); i++) {
    if (ckMsgName(mine[i]) == m.cur) at = static_cast<int>(i);
  }
  // With no cursor yet, or with its message gone, the first message is taken. Below this point at
  // is negative only when the list is empty.
  if (at < 0 && !mine.empty()) {
    at = 0;
    m.cur = ckMsgName(mine[0]);
  }
  if (auto text = typedText(col)) {
    if (at < 0) {
      toast(loc::CockpitKeysToMail());
    } else {
      const ckMsg msg = mine[static_cast<size_t>(at)];
      mailReplyTo(m, msg);
      // The typed text that opened the reply is passed on, to the agent's reply box or to the mail
      // draft, so the first keystroke is not lost.
      if (const client::Agent* ag = ckMailSender(msg)) toReply(ag->Key(), *text);
      else m.draft += *text;
    }
    c.Invalidate();
    return;
  }
  if (auto mv = listMove(col)) {
    if (at < 0) return;
    const int last = static_cast<int>(mine.size()) - 1;
    // A nonzero second is a jump to the first or last message; otherwise first is the step. With
    // five messages, a step of +1 from index 4 gives 5 and is clamped back to 4. The return above
    // for an empty list keeps last from being -1 here, which clamp could not take.
    int to = mv->second < 0 ? 0 : mv->second > 0 ? last : at + mv->first;
    to = std::clamp(to, 0, last);
    m.cur = ckMsgName(mine[static_cast<size_t>(to)]);
    c.Invalidate();
    return;
  }
  if (col.Shortcut(0, ui::KeyEnter)) {
    if (at >= 0) mailReplyTo(m, mine[static_cast<size_t>(at)]);
    c.Invalidate();
    return;
  }
  if (col.Shortcut(0, ui::KeyEscape)) {
    ckSetView(0);
    c.Invalidate();
  }
}

}  // namespace dravo::app
