// The approval and question card of the focus view: who asks and for how long, what is asked
// (a held edit, the prompt on the pane's screen, a command or a question), the risk rules
// it matches, the "always" scope, the reason field, and one button per decision.

#include <algorithm>
#include <chrono>

#include "base/textutil.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/sidebar/sidebar.h"
#include "internal/dravo/editreview/editreview.h"
#include "internal/invisible/invisible.h"
#include "internal/risk/rules.h"
#include "vexa/ui/components.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

// A decision button: the label and, when given, its key cap.
bool capButton(ui::Context& c, const std::string& key, const std::string& label, const std::string& keys, bool primary,
               const palette& pal) {
  // The key is set before the row is made, so callers pass one that is unique on the card;
  // approvalCard uses "ans-" plus the decision.
  c.Key(key);
  ui::Element b = ui::Row(c).Height(28).Padding(0, 12, 0, 12).Gap(8).Radius(8).AlignItems(ui::Center).Justify(ui::Center)
                      .Shrink(0).Label(label);
  if (!keys.empty()) ui::Tooltip(b, label + " (" + keys + ")");
  const ui::Color ink = primary ? pal.accentInk : pal.text;
  // Only the fill depends on the mouse. The ink is settled by primary alone, so the label keeps
  // its colour while the button is hovered or pressed.
  const ui::Color fill = primary ? pal.accentFill : pal.control;
  ui::Color state = fill;
  if (b.Pressed() && primary) state = awayFrom(fill, ink, 0.14f);
  else if (b.Pressed()) state = pal.rowHover.Mix(pal.text, 0.1f).Over(fill);
  else if (b.Hovered() && primary) state = awayFrom(fill, ink, 0.08f);
  else if (b.Hovered()) state = pal.controlHover;
  // The colour on screen lags behind state for up to 90 ms. The key cap's ink below is worked out
  // against this shown colour, not the target, so that it suits the fill in every frame of the
  // change.
  const ui::Color shown = b.AnimateColor("bg", state, ui::Animation{.Duration = 90ms});
  face(b, pal, shown).TextColor(ink);
  b.Children([&] {
    ui::Text(c, label).FontSize(13).FontWeight(500).SingleLine();
    if (!keys.empty()) {
      ui::Row(c).Height(18).MinWidth(18).Padding(0, 5, 0, 5).Radius(4).Background(ink.Alpha(0.12f)).Shrink(0)
          .AlignItems(ui::Center).Justify(ui::Center).Children([&] {
            ui::Text(c, keys).FontSize(11).FontWeight(500).SingleLine().TextColor(hintOn(ink, shown));
          });
    }
  });
  return b.Clicked();
}

// A quieter button than capButton: no fill at rest, no key cap and 4 units lower. It gets a
// background and full-strength ink only while hovered or pressed. Like capButton it draws itself
// and reports the click in one call.
bool ghostButton(ui::Context& c, const std::string& key, const std::string& label, const palette& pal) {
  c.Key(key);
  ui::Element b =
      ui::Row(c).Height(24).Padding(0, 8, 0, 8).Radius(8).AlignItems(ui::Center).Justify(ui::Center).Shrink(0).Label(label);
  ui::Color ink = pal.textMuted;
  if (b.Pressed()) {
    b.Background(pal.rowHover.Mix(pal.text, 0.1f));
    ink = pal.text;
  } else if (b.Hovered()) {
    b.Background(pal.rowHover);
    ink = pal.text;
  }
  b.Children([&] { ui::Text(c, label).FontSize(13).FontWeight(500).SingleLine().TextColor(ink); });
  return b.Clicked();
}

// Text an agent supplied, with invisible, bidi and control characters shown as marks; line
// breaks become spaces, or stay where breaks is set.
std::string shownText(std::string_view s, bool breaks = false) {
  // Walks the text one UTF-8 sequence at a time, decodes each into a code point and decides from
  // that whether to copy the bytes, write a space or write the mark. Bytes that pass are copied as
  // they came, not re-encoded.
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
    // A sequence cut off by the end of the text is shortened to the bytes left. The decoding below
    // branches on n, so it reads no byte past the end: a three-byte lead with one byte after it is
    // taken as two bytes.
    n = std::min(n, s.size() - i);
    const std::string_view one = s.substr(i, n);
    // For example E2 80 AE has n = 3 and gives 2 << 12, plus 0 << 6, plus 2E, which is U+202E, the
    // right-to-left override.
    char32_t r = 0;
    if (n == 1) r = b;
    else if (n == 2) r = ((b & 0x1fu) << 6) | (static_cast<unsigned char>(one[1]) & 0x3fu);
    else if (n == 3) r = ((b & 0x0fu) << 12) | ((static_cast<unsigned char>(one[1]) & 0x3fu) << 6) | (static_cast<unsigned char>(one[2]) & 0x3fu);
    else r = ((b & 0x07u) << 18) | ((static_cast<unsigned char>(one[1]) & 0x3fu) << 12) |
             ((static_cast<unsigned char>(one[2]) & 0x3fu) << 6) | (static_cast<unsigned char>(one[3]) & 0x3fu);
    // Line feed and tab are tested first because both lie below 0x20 and would otherwise be marked
    // as control characters. A carriage return has no case of its own and does get the mark.
    if (r == '\n' && breaks) out += '\n';
    else if (r == '\n' || r == '\t') out += ' ';
    else if (r < 0x20 || r == 0x7f || (r >= 0x80 && r < 0xa0)) out += "\u2426";  // a visible mark
    else if (kelvo::invisible::Rune(r) || kelvo::invisible::Blank(r)) out += "\u2426";
    else out.append(one);
    i += n;
  }
  return out;
}

// Rows have one fixed height because ckCommandBlock turns the scroll offset into row numbers by
// dividing by it. A row drawn at another height would put the wrong rows in view.
constexpr float commandRowH = 18;
// The most rows the whole command's view is tall; it scrolls past them.
constexpr int commandViewRows = 14;

}  // namespace

// Whether a text an agent supplied hides something: such an item counts as risky.
bool ckHidesText(std::string_view s) { return !kelvo::invisible::PrintableText(s); }

// Rows are offsets into text, not copies, so they hold only for the very string they were made
// from. With w = 3 and HardWrap splitting "cdef" into "cde" and "f", "ab\ncdef" gives (0, 2), (3,
// 3) and (6, 1), the last with cont set.
std::vector<ckCommandRow> ckCommandRows(std::string_view text, int w) {
  std::vector<ckCommandRow> out;
  size_t from = 0;
  while (true) {
    const size_t nl = text.find('\n', from);
    // After a line break at the very end, from equals the size of the text; substr accepts that
    // and yields an empty last line, which goes to HardWrap like the others.
    const std::string_view line = text.substr(from, nl == std::string_view::npos ? std::string_view::npos : nl - from);
    size_t at = from;
    bool cont = false;
    for (const std::string& r : editreview::HardWrap(line, w)) {
      out.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(r.size()), cont});
      // Offsets advance by the size of each piece, so this relies on HardWrap's pieces joining up
      // to the line with nothing added or dropped.
      at += r.size();
      cont = true;
    }
    if (nl == std::string_view::npos) return out;
    from = nl + 1;
  }
}

// Answers from the layout ckCommandBlock last stored, so it is false for a key that has not been
// laid out yet. Opening the whole command does not change the answer, as only the row count
// matters; a long command therefore stays risky after it has been read.
bool App::ckCommandCut(const std::string& key) const {
  return ck.command.key == key && ck.command.rows.size() > ckCommandShown;
}

// Keeps its layout in ck.command between frames. A new key resets the view and takes the text
// again; a new width only wraps the stored text anew, so resizing keeps the command open and its
// scroll offset. While the key stays the same, a changed command argument is not picked up.
void App::ckCommandBlock(ui::Context& c, const palette& pal, const std::string& key, std::string_view command) {
  ckCommand& cmd = ck.command;
  ckMeasureCell(c);
  const std::string family = monoFamily();
  c.Key("command");
  ui::Element box = ui::Column(c).Radius(8).Background(ckCodeBg(pal)).Padding(8, 0, 8, 0).Clip().AlignItems(ui::Stretch);
  // Until the box was placed once, its width as the card's insets give it.
  float bw = box.Bounds().W;
  // Takes off the card's side margins, as approvalCard computes them, and its 16 of padding on
  // both sides. A focusW of 1000 gives margins of 120 and a width of 728; 700 gives margins of 24
  // and 620. Change these together with the card's insets.
  if (bw <= 0) bw = std::max(ck.focusW - 2 * std::max(24.0f, (ck.focusW - 760) / 2) - 32, 0.0f);
  const int cells = std::max(ckEditCells(bw), 20);
  if (cmd.key != key || cmd.cells != cells) {
    if (cmd.key != key) {
      cmd.whole = false;
      cmd.scroll = {};
      // The marks and spaces go in before wrapping, so the row offsets refer to the text as shown.
      // Line breaks are kept because ckCommandRows splits on them.
      cmd.text = shownText(command, true);
    }
    cmd.key = key;
    cmd.cells = cells;
    cmd.rows = ckCommandRows(cmd.text, cells);
  }
  const size_t n = cmd.rows.size();
  const bool cut = n > ckCommandShown;
  auto row = [&](size_t i) {
    const ckCommandRow& r = cmd.rows[i];
    ui::Row(c).Key(static_cast<int64_t>(i)).Height(commandRowH).Padding(0, 12, 0, 12).AlignItems(ui::Center).Shrink(0)
        .Children([&] {
          // The narrow gutter tells wrapped rows from real lines: "$" stands at the first row, an
          // arrow at a row that continues the one above, and nothing at a row that begins after a
          // line break.
          ui::Row(c).Width(14).Shrink(0).Children([&] {
            if (i == 0) ui::Text(c, "$").Font(family).FontSize(12).TextColor(pal.textFaint);
            else if (r.cont) ui::Text(c, "↳").FontSize(11).TextColor(pal.textFaint);
          });
          ui::Text(c, std::string_view(cmd.text).substr(r.start, r.size)).Font(family).FontSize(12).TextColor(pal.text)
              .SingleLine().Selectable();
        });
  };
  box.Children([&] {
    if (!cut || !cmd.whole) {
      for (size_t i = 0; i < std::min(n, ckCommandShown); i++) row(i);
      if (cut) ckCodeFade(c, pal, "command-fade");
      return;
    }
    // Whole: only the rows in view (and a few beside them) are built, so a command of any
    // length costs a view's worth of rows a frame.
    const float viewH = static_cast<float>(std::min<size_t>(n, commandViewRows)) * commandRowH;
    c.Key("command-whole");
    ui::Element sc = ui::Scroll(c).Height(viewH).Shrink(0).AlignItems(ui::Stretch).TrackScroll(&cmd.scroll)
                         .Label(loc::CockpitCommandLabel());
    // The stored offset is held to the range the content allows, so a command that now wraps into
    // fewer rows still has rows in view. viewH is at most the height of all n rows, so the upper
    // bound is not negative.
    const float y = std::clamp(cmd.scroll.Y, 0.0f, static_cast<float>(n) * commandRowH - viewH);
    // With 61 rows, a view of 14 rows (252) and y = 360, first is 20 - 4 = 16 and last is 34 + 5 =
    // 39, so rows 16 to 38 are built.
    const size_t first = static_cast<size_t>(std::max(0.0f, y / commandRowH - 4));
    const size_t last = std::min(n, static_cast<size_t>((y + viewH) / commandRowH) + 5);
    sc.Children([&] {
      // The two empty boxes stand in for the rows not built and keep the content n rows tall, so
      // the scroll range does not depend on what is in view. In the example above, 288 + 414 + 396
      // is 1098, which is 61 times 18.
      if (first > 0) ui::Box(c).Key("above").Height(static_cast<float>(first) * commandRowH).Shrink(0);
      for (size_t i = first; i < last; i++) row(i);
      if (last < n) ui::Box(c).Key("below").Height(static_cast<float>(n - last) * commandRowH).Shrink(0);
    });
  });
  if (cut && !cmd.whole) {
    ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
      ui::Text(c, loc::CockpitCommandCut(static_cast<int64_t>(n))).FontSize(12).TextColor(pal.textMuted).Grow(1)
          .MinWidth(0).MaxLines(2);
      if (ghostButton(c, "ans-whole", loc::CockpitCommandWhole(), pal)) {
        cmd.whole = true;
        // The box above was already built cut in this frame, so another frame is needed to show
        // the whole command.
        c.Invalidate();
      }
    });
  }
}

// Draws the card from top to bottom in one pass, and the order matters: the body lays out the
// command, which settles whether it is cut, and the risk lines and buttons below use that result.
// Clicks are handled where the buttons are drawn and go through ckAnswer, or through ckSend for a
// typed reason.
void App::approvalCard(ui::Context& c, const palette& pal, const client::Agent& ag, const client::AttentionItem& it) {
  const base::MonoTime now = c.Now();
  const std::string key = ckShownKey(it);
  cardKey = key;
  ckNoteHeld(it);
  // When another request takes the card, the first click of a risky allow is dropped, so it cannot
  // count towards the new one. The time noted here starts the 400 ms of the heavier border.
  if (key != ck.shown.key) {
    ck.shown = {key, now};
    ck.armed.reset();
  }
  const bool fresh = now - ck.shown.since < 400ms;
  // Asks for a frame at the moment the border goes back to normal; without it the change would
  // wait for some other redraw.
  if (fresh) c.After(ck.shown.since + 400ms - now);
  const bool held = ckHeld(it);
  if (!held) ckFetchPeek(ag, it);
  // The stored screen reading is used only if it belongs to this agent's window, so the lines and
  // options of another pane do not end up on this card.
  const ckPeek* peek = ck.peek && ck.peek->window == ag.Window ? ck.peek.get() : nullptr;
  const bool question = !held && (it.Kind == "question" || it.Kind == "ask");
  // Once a prompt's screen has been read, the rules found there replace the item's own in the risk
  // lines. The risky flag below still counts both, and hidden text as well, so the card can be
  // marked risky with no rule line under it.
  const std::vector<std::string>& rules = !held && peek != nullptr ? peek->risk : it.Risk;
  const bool hides = ckHidesText(it.Summary) || (peek != nullptr && std::ranges::any_of(peek->lines, ckHidesText));
  // A command cut on the card may hide its risky part: the card as last drawn tells.
  const bool cutBefore = ckCommandCut(key);
  bool risky = !it.Risk.empty() || (!held && peek != nullptr && !peek->risk.empty()) || hides || cutBefore;
  const std::vector<std::string> options = ckOptions(it, peek);
  const bool reasonOffered = !question && std::ranges::find(options, "reason") != options.end();
  // The reason button has one of two places: the scope row when there is an "always" scope,
  // otherwise the end of the buttons row. The two conditions exclude each other, so the key
  // "ans-reason" is used once a frame.
  const bool reasonInRow = reasonOffered && it.AlwaysScope.empty();
  const std::string family = monoFamily();
  const float side = std::max(24.0f, (ck.focusW - 760) / 2);
  const std::string age = ago(it.Since / 1000000, clock().WallNow());
  auto openReason = [&] {
    ckAnswer("reason");
    moveKeys("card");
  };

  c.Key("approval");
  ui::Element card = ui::Column(c).Shrink(0).Margin(0, side, 10, side).Padding(14, 16, 14, 16).Gap(10).Radius(14)
                         .Background(pal.card).AlignItems(ui::Stretch);
  if (fresh) card.Border(2, pal.attention);
  else card.Border(1, pal.attention.Alpha(0.7f));
  card.Children([&] {
    // Head row.
    ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
      ui::Box(c).Width(8).Height(8).Radius(4).Background(pal.attention).Shrink(0);
      std::string tool, target;
      const bool split = ckAsk(it.Summary, tool, target);
      if (question) {
        oneLine(c, loc::CockpitNameAsks(ag.Name), 13, 600).TextColor(pal.text);
        oneLine(c, age, 12, 400).TextColor(pal.textMuted).Shrink(0);
      } else if (split && (ckIsEdit(it) || ckEditTool(tool))) {
        const ckEditTitleParts t = ckEditTitle(it, tool, target, ag.Cwd);
        oneLine(c, shownText(t.title), 13, 600).TextColor(pal.text).Shrink(1);
        if (!t.folder.empty()) {
          ui::Element f = oneLine(c, shownText(t.folder), 12, 400).TextColor(pal.textFaint).Shrink(3);
          ui::Tooltip(f, shownText(target));
        }
        if (!t.size.empty()) oneLine(c, t.size, 12, 400).TextColor(pal.textMuted).Shrink(0);
        ui::Text(c, "·").FontSize(12).TextColor(pal.textFaint);
        oneLine(c, loc::CockpitWaits(ag.Name, age), 12, 400).TextColor(pal.textMuted).Shrink(4);
      } else if (split) {
        oneLine(c, shownText(tool), 13, 600).TextColor(pal.text).Shrink(0);
        ui::Text(c, "·").FontSize(12).TextColor(pal.textFaint);
        oneLine(c, loc::CockpitWaits(ag.Name, age), 12, 400).TextColor(pal.textMuted).Shrink(2);
      } else if (it.Kind == "approval" || it.Kind == "plan") {
        oneLine(c, loc::CockpitWaits(ag.Name, age), 13, 600).TextColor(pal.text);
      } else {
        oneLine(c, ckLine2(&it, ag, clock().WallNow()).first + "?", 13, 600).TextColor(pal.text);
        oneLine(c, loc::CockpitWaits(ag.Name, age), 12, 400).TextColor(pal.textMuted).Shrink(2);
      }
      ui::Spacer(c);
      // This is the state from before the body is drawn. When a long command first appears the
      // chip is missing for one frame, until the redraw requested below.
      if (risky) {
        chip(c, pal, pal.danger.Alpha(0.14f), pal.dangerText, [&] {
          ui::Text(c, loc::CockpitRisky()).FontSize(12).FontWeight(500).SingleLine();
        }).Shrink(0);
      }
    });

    // Body.
    if (ckIsEdit(it)) {
      ckEditBlock(c, pal, it);
    } else if (ckEndedEdit(c, pal, it)) {
    } else if (!held && peek != nullptr && !peek->lines.empty() && (!question || !peek->actions.empty())) {
      ui::Column(c).Radius(8).Background(ckCodeBg(pal)).Padding(8, 12, 8, 12).Gap(1).Clip().Children([&] {
        for (const std::string& l : peek->lines) {
          ui::Text(c, shownText(l)).Font(family).FontSize(12).TextColor(pal.text).SingleLine();
        }
      });
    } else {
      std::string tool, target;
      // A summary that does not split into tool and target is shown whole, so the request still
      // has its text on the card.
      if (!ckAsk(it.Summary, tool, target)) target = it.Summary;
      if (!question || target.empty()) {
        // An edit tool's target is not drawn as a command here. A question with an empty summary
        // also comes through this branch and draws nothing.
        if (!target.empty() && !ckEditTool(tool)) ckCommandBlock(c, pal, key, target);
      } else {
        ui::Text(c, shownText(target)).FontSize(14).LineHeight(22.0f / 14).TextColor(pal.text).MaxLines(6).Selectable();
      }
    }

    // The block just drawn says whether the command is cut; the head row follows next frame.
    const bool cut = ckCommandCut(key);
    // Redraws when the head row used an outdated answer, which happens on the first layout and
    // when a new width moves the row count across the limit. From the next frame both agree, so
    // this does not repeat. The buttons below already use the updated risky.
    if (cut != cutBefore) c.Invalidate();
    risky = risky || cut;
    std::vector<std::string> names = rules;
    if (cut) names.emplace_back(kelvo::risk::CutShortHit.Rule);

    // Risk lines.
    for (const std::string& name : names) {
      std::string why = std::string(kelvo::risk::Why(name).value_or(std::string_view()));
      // A rule with no built-in explanation gets a general wording. This also ensures that why has
      // a first character to raise to upper case in the next step.
      if (why.empty()) why = loc::CockpitRiskYours();
      why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
      ui::Text(c, loc::CockpitRiskLine(shownText(name), why)).FontSize(12).TextColor(pal.dangerText).MaxLines(2);
    }

    // The second click of a risky allow.
    if (ck.armed && ck.armed->item == key && now - ck.armed->at <= 3s) {
      ui::Text(c, loc::CockpitClickAgain()).FontSize(12).FontWeight(600).TextColor(pal.attnText);
      // The line goes away by itself: a frame is scheduled for when the three seconds run out. A
      // new key also clears ck.armed, further up.
      c.After(ck.armed->at + 3s - now);
    }

    // Scope row.
    if (!it.AlwaysScope.empty()) {
      ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
        std::string scope;
        for (const std::string& s : it.AlwaysScope) scope += (scope.empty() ? "" : ", ") + shownText(s);
        ui::Text(c, loc::CockpitAlwaysAllows(scope)).FontSize(12).TextColor(pal.textMuted).Grow(1).MinWidth(0).MaxLines(2);
        if (reasonOffered && ghostButton(c, "ans-reason", ckDecisionWords("reason"), pal)) openReason();
      });
    }

    if (ck.reasonFor == it.ID) ckReasonField(c, pal, it);

    // Buttons row.
    c.Key("ans-row");
    // There are three outcomes: a question with no choices read from the screen points to the
    // reply box, a request without options offers its pane or says that it is still being read,
    // and the others get one button per decision.
    ui::Row(c).Wrap().Gap(8).AlignItems(ui::Center).Children([&] {
      if (question && (peek == nullptr || peek->actions.empty())) {
        if (sizedButtonAt(c, "ans-reply", loc::CockpitReply(), "", false, 28, 8, pal, false)) {
          if (ui::Handle* box = replyRef()) box->Focus();
        }
        oneLine(c, loc::CockpitAnswerByReply(), 12, 400).TextColor(pal.textMuted).Shrink(2);
        return;
      }
      if (options.empty()) {
        if (!held && ck.peek && ck.peek->loading) {
          ui::Text(c, loc::CockpitReadingPrompt()).FontSize(12).TextColor(pal.textMuted).MaxLines(2).MinWidth(0).Grow(1);
          // An empty box as tall as a button holds the row's height, so the card does not jump
          // when the options arrive and buttons replace this text.
          ui::Box(c).Width(0).Height(28).Shrink(0);
          return;
        }
        // The note stays empty in one case: approvals are off, the harness is claude-code and the
        // item is an approval or a plan. ckApprovalsOffLine is called either way, with the same
        // item and agent.
        std::string note;
        if (ckHoldEnded(it)) note = loc::CockpitHoldEnded();
        else if (set.Approvals || ag.Harness != "claude-code" || (it.Kind != "approval" && it.Kind != "plan")) {
          note = loc::CockpitAnswerInPane();
        }
        if (!note.empty()) ui::Text(c, note).FontSize(12).TextColor(pal.textMuted).MaxLines(2).MinWidth(0).Grow(1);
        ckApprovalsOffLine(c, pal, it, ag);
        if (!ag.Window.empty() && sizedButtonAt(c, "ans-open", loc::CockpitOpenPane(), "↵", false, 28, 8, pal, false)) {
          goToAgent(ag);
        }
        return;
      }
      for (const std::string& d : ckButtonOrder(options)) {
        // The reason has its own quieter button, either on the scope row or after this loop.
        if (d == "reason") continue;
        std::string words = ckDecisionWords(d);
        if (d == "always" && ckSessionScope(it.AlwaysScope)) words = loc::CockpitAllowSession();
        // Allowing once is the highlighted choice only when nothing is risky. On a risky card no
        // button is highlighted until a decision is pending in ck.question.
        bool primary = d == "once" && !risky;
        std::string keys = ckDecisionKey(d);
        float opacity = 1;
        // While a decision waits to be confirmed, its button shows the Enter key and takes the
        // highlight, even on a risky card, and the others are dimmed. They are still drawn as
        // buttons, and a click on one goes to ckAnswer.
        if (ck.question && ck.question->item == key) {
          if (ck.question->decision == d) {
            keys = "↵";
            primary = true;
          } else {
            primary = false;
            opacity = 0.55f;
          }
        }
        ui::Row(c).Opacity(opacity).Children([&] {
          if (capButton(c, "ans-" + d, words, keys, primary, pal)) {
            ckAnswer(d);
            moveKeys("card");
          }
        });
      }
      if (reasonInRow && ghostButton(c, "ans-reason", ckDecisionWords("reason"), pal)) openReason();
      ui::Spacer(c);
      if (!held) oneLine(c, loc::CockpitScreenPrompt(), 12, 400).TextColor(pal.textFaint);
    });
  });
}

// Turns the typed reason into a denial. Text of nothing but white space sends nothing and leaves
// the field open; Escape discards the text and any pending decision.
void App::ckReasonField(ui::Context& c, const palette& pal, const client::AttentionItem& it) {
  const bool opened = ck.reasonShownFor != it.ID;
  ck.reasonShownFor = it.ID;
  ui::Element f = textField(c, "reason", &ck.reason, loc::CockpitReasonPlaceholder(), pal, 0);
  // Focus is taken only in the frame where the field appears for a different item. Taking it each
  // frame would pull the keyboard back from wherever the person moved it.
  if (opened) f.Focus();
  if (f.Shortcut(0, ui::KeyEnter) || f.Submitted()) {
    if (!base::text::TrimSpace(ck.reason).empty()) {
      const ckRow* r = ckSelected();
      const client::Agent* ap = r != nullptr ? ck.agentOf(*r) : nullptr;
      client::Agent ag;
      // The agent is copied, so the send does not depend on a pointer into the cockpit's state.
      // With no agent for the selected row, one is built from the item with only its window,
      // session and name filled in.
      if (ap != nullptr) ag = *ap;
      else {
        ag.Window = it.Window;
        ag.Session = it.Session;
        ag.Name = it.Name;
      }
      // The text is copied out before the field's state is cleared, because ckSend runs after the
      // clearing and still needs it.
      const std::string reason = ck.reason;
      ck.reason.clear();
      ck.reasonFor.clear();
      ckSend(it, ag, "deny", reason);
      moveKeys("card");
    }
  } else if (f.Shortcut(0, ui::KeyEscape)) {
    ck.reason.clear();
    ck.reasonFor.clear();
    ck.question.reset();
    moveKeys("card");
  }
}

}  // namespace dravo::app
