// The comparison as a modal dialog over the window: the header, the judge's verdict, the
// attempts as columns side by side (in a sideways scroll when they do not fit), the foot with
// its message, hints and buttons, and the dialog's keys. Everything it keeps lives in the
// comparison record.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "base/textutil.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/look/icons.h"
#include "cmd/dravo/thread/compare.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

namespace {

constexpr ui::Cursor cursorHand = 1;
// Ids into the chord table. Both the key handling and the labels on the buttons look the keys up
// by these, so they must match entries there.
constexpr int judgeChord = 16, keepChord = 17;

// Whether the element took the chord's key.
bool chordOn(const ui::Element& el, int id) {
  // The modifiers and key come from the table, so what is pressed agrees with what chordName
  // shows. An id missing from the table never matches.
  for (const chord& ch : ckChords()) {
    if (ch.id == id) return el.Shortcut(ch.mods, ch.key);
  }
  return false;
}

ui::Element figures(ui::Context& c, const std::string& text, ui::Color col) {
  // Tabular digits have equal widths, so the figures of stacked rows line up. They do not shrink;
  // the path beside them gives way instead.
  return ui::Text(c, text).FontSize(12).TextColor(col).FontFeatures("tnum").SingleLine().Shrink(0);
}

std::string plus(int64_t n) { return "+" + std::to_string(n); }
// Writes the real minus sign, which is as wide as the plus in most fonts. The sign is fixed, so n
// is meant to be a count, not a negative number.
std::string minus(int64_t n) { return "\u2212" + std::to_string(n); }

}  // namespace

void App::compareView(ui::Context& c, const palette& pal) {
  if (!ck.open || !ck.cmp) return;
  // Held through the frame: an action of the dialog may drop the cockpit's record.
  const std::shared_ptr<ckCompare> held = ck.cmp;
  ckCompare& cmp = *held;
  const float winW = c.Size().first, winH = c.Size().second;
  // Keeps 16 free on each side up to the largest size: a 1000 by 900 window gives a panel of 968
  // by 680.
  const float panelW = std::min(winW - 32, 1180.0f), panelH = std::min(winH - 32, 680.0f);
  c.Key("compare");
  // The dialog base gets the open flag itself, so closing through it and closing with the header's
  // button both end at the check after the dialog.
  ui::DialogBase(c, &cmp.open, [&](ui::Element backdrop, ui::Element panel) {
    dialogMotion(backdrop, panel, pal.overlay);
    floating(panel.Column().Width(panelW).Height(panelH).Padding(20).Gap(12).Radius(18).Background(pal.popover), pal)
        .Label(loc::CompareTitle());
    // Keys are handled before the content is built, so a moved focus shows in the same frame.
    // Until the first result n is 0 and movements do nothing.
    compareKeys(c, panel, cmp, cmp.res ? static_cast<int>(cmp.res->Rows.size()) : 0);
    panel.Children([&] {
      compareHeader(c, pal, cmp);
      // An error takes the whole body only when there is no result. A later failed read leaves the
      // columns in place and shows its error in the foot.
      if (!cmp.res && !cmp.err.empty()) {
        ui::Text(c, cmp.err).FontSize(13).TextColor(pal.danger).MaxLines(3);
        ui::Spacer(c);
      } else if (!cmp.res) {
        ui::Column(c).Grow(1).MinHeight(0).Justify(ui::Center).AlignItems(ui::Center).Children([&] { ui::Spinner(c); });
      } else {
        compareVerdict(c, pal, cmp);
        const auto& rows = cmp.res->Rows;
        // compareColumns gets the full panel width and accounts for the spacing itself: 275×4 +
        // 3×12 + 2×2 + 2×20 = 1180. Changing the panel's padding, or the row's gap or padding,
        // needs the same change there.
        const std::pair<float, bool> fit = compareColumns(panelW, rows.size());
        const float w = fit.first;
        const bool scrolled = fit.second;
        auto columns = [&] {
          for (size_t i = 0; i < rows.size() && cmp.res; i++) {
            compareAttempt(c, pal, cmp, static_cast<int>(i), w, rows[i]);
          }
        };
        c.Key("cols");
        if (!scrolled) {
          // The row takes the height left between header and foot. The zero minimum lets it be
          // lower than its content, so that long file lists scroll inside their columns. It takes
          // the focus without a ring.
          ui::Row(c).Grow(1).MinHeight(0).Gap(12).AlignItems(ui::Stretch).Padding(2).Focusable().FocusRing(false)
              .AutoFocus().Label(loc::CompareTitle()).Children(columns);
        } else {
          ui::ScrollHorizontal(c).Grow(1).MinHeight(0).Focusable().FocusRing(false).AutoFocus()
              .Label(loc::CompareTitle()).Children([&] {
                ui::Row(c).Gap(12).AlignItems(ui::Stretch).Padding(2).Children(columns);
              });
        }
      }
      // Drawn in each of the three states, so reading again stays possible after a failed first
      // read.
      compareFoot(c, pal, cmp);
    });
  });
  // Going to a pane or a finished keep may already have dropped or replaced the record. Only the
  // one drawn here is dropped, and the focus then returns to the fleet list.
  if (!cmp.open && ck.cmp == held) {
    ck.cmp.reset();
    ck.fleetFocus.Focus();
  }
}

void App::compareKeys(ui::Context& c, ui::Element panel, ckCompare& cmp, int n) {
  // One handler per press, in this order: the chords, typed text, then the movements.
  bool handled = true;
  // First a step left or right, second a jump: negative to the first attempt, positive to the
  // last, 0 for none.
  std::optional<std::pair<int, int>> move;
  if (chordOn(panel, judgeChord)) {
    // The chord only puts the question; Enter starts the judge. Disarming first keeps that Enter
    // from meaning the keep. It is ignored while a request runs or before the first result.
    if (cmp.busy.empty() && cmp.res) {
      cmp.armed.clear();
      cmp.askJudge = true;
    }
  } else if (chordOn(panel, keepChord)) {
    // Passes false each time, so pressing the chord twice cannot confirm; from the keyboard that
    // takes Enter.
    compareKeep(false);
  } else if (typedText(panel)) {
    // Typing is taken as a sign that the person meant another place, so pending questions are
    // withdrawn and a toast says where the keys go.
    cmp.armed.clear();
    cmp.askJudge = false;
    toast(loc::CompareKeysHere());
  } else if (panel.Shortcut(0, ui::KeyLeft)) {
    move = std::pair{-1, 0};
  } else if (panel.Shortcut(0, ui::KeyRight)) {
    move = std::pair{1, 0};
  } else if (auto m = listMove(panel)) {
    move = m;
  } else if (panel.Shortcut(0, ui::KeyEnter)) {
    // Enter answers what is pending: the judge's question first, then an armed keep, and with
    // neither it opens the attempt's pane.
    if (cmp.askJudge) {
      cmp.askJudge = false;
      compareJudge();
    } else if (!cmp.armed.empty()) {
      compareKeep(true);
    } else {
      compareGo();
    }
  } else {
    handled = false;
  }
  // The check on n also protects the clamp below, which is undefined when its upper bound, n - 1,
  // is under 0.
  if (move && n > 0) {
    const auto [d, to] = *move;
    // A jump wins over a step. With three attempts and the focus on 2, a step right gives 3, which
    // is clamped back to 2.
    int target = to < 0 ? 0 : to > 0 ? n - 1 : cmp.focus + d;
    target = std::clamp(target, 0, n - 1);
    // Only a real move disarms, since the armed keep names the attempt that had the focus. Right
    // on the last column leaves the question standing.
    if (target != cmp.focus && target >= 0) {
      cmp.focus = target;
      cmp.armed.clear();
      cmp.askJudge = false;
    }
  }
  // Asks for another frame, as the press may have changed state that is drawn.
  if (handled) c.Invalidate();
}

void App::compareHeader(ui::Context& c, const palette& pal, ckCompare& cmp) {
  ui::Row(c).Gap(12).AlignItems(ui::Center).Shrink(0).Children([&] {
    oneLine(c, loc::CompareTitle(), 15, 600).TextColor(pal.text).Shrink(0);
    if (cmp.res) {
      const ckCompareResult& r = *cmp.res;
      oneLine(c, r.Base.empty() ? r.Group : loc::CompareFromBase(r.Group, r.Base), 12, 0).TextColor(pal.textFaint)
          .Shrink(1).MinWidth(0);
    }
    ui::Spacer(c);
    // The spinner sits beside the title because the last result stays on screen while a new read
    // runs.
    if (cmp.loading) ui::Spinner(c);
    // Only lowers the flag; compareView drops the record once the dialog has been drawn.
    iconButton(c, "cmp-close", closeIcon(), loc::CompareBack() + " (Esc)", pal, [&cmp] { cmp.open = false; });
  });
  if (cmp.res && !cmp.res->Prompt.empty()) {
    ui::Text(c, flat(cmp.res->Prompt)).FontSize(13).TextColor(pal.textMuted).MaxLines(2).Shrink(0);
  }
}

void App::compareVerdict(ui::Context& c, const palette& pal, ckCompare& cmp) {
  if (!cmp.res || !cmp.res->Verdict) return;
  const ckCompareResult& r = *cmp.res;
  const ckFanVerdict& v = *r.Verdict;
  // Falls back to the bare session name when the picked attempt is no longer among the rows.
  // Otherwise row 2 with branch agent/fix-3 reads "C, agent/fix-3".
  std::string pick = v.Pick;
  for (size_t i = 0; i < r.Rows.size(); i++) {
    if (r.Rows[i].Session == v.Pick) {
      pick = ckFanLetter(i) + ", " + r.Rows[i].Branch;
      break;
    }
  }
  ui::Column(c).Shrink(0).Gap(4).Padding(12).Radius(14).Background(pal.accent.Alpha(0.1f))
      .InsetShadow(0, 0, 0, 1, pal.accent.Alpha(0.35f)).Children([&] {
        ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
          oneLine(c, loc::CompareVerdictPick(pick), 13, 600).TextColor(pal.text);
          // Trimming removes the joining space when either part is empty; with both empty nothing
          // is drawn.
          const std::string by(base::text::TrimSpace(v.Judge + " " + v.By));
          if (!by.empty()) oneLine(c, by, 12, 0).TextColor(pal.textFaint);
        });
        if (!v.Summary.empty()) ui::Text(c, v.Summary).FontSize(13).TextColor(pal.textMuted).MaxLines(3);
        for (const std::string& reason : v.Reasons) {
          ui::Text(c, "· " + flat(reason)).FontSize(12).TextColor(pal.textMuted).MaxLines(2);
        }
      });
}

void App::compareAttempt(ui::Context& c, const palette& pal, ckCompare& cmp, int i, float w, const ckFanAttempt& at) {
  const bool focused = cmp.focus == i;
  // Keyed by session, not by index, so that what the toolkit keeps for a column stays with its
  // attempt when rows come or go.
  c.Key("att-" + at.Session);
  ui::Element col = ui::Column(c).Width(w).Shrink(0).Gap(8).Padding(12).Radius(14).Background(pal.card)
                        .AlignItems(ui::Stretch).Cursor(cursorHand);
  // Both outlines are inset shadows, which take no room, so moving the focus does not shift the
  // content.
  if (focused) col.InsetShadow(0, 0, 0, 2, pal.accent);
  else col.InsetShadow(0, 0, 0, 1, pal.divider);
  const std::string letter = ckFanLetter(static_cast<size_t>(i));
  const bool picked = cmp.res && cmp.res->Verdict && cmp.res->Verdict->Pick == at.Session;
  col.Children([&] {
    ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
      ui::Box(c).Width(20).Height(20).Radius(4).Shrink(0).Background(pal.accent.Alpha(0.18f)).Center().Children([&] {
        ui::Text(c, letter).FontSize(12).FontWeight(600).TextColor(pal.accent).SingleLine();
      });
      // The branch is the part that gives way in a narrow column; the letter and the judge's chip
      // keep their size.
      oneLine(c, at.Branch, 13, 600).TextColor(pal.text).Shrink(1).MinWidth(0);
      ui::Spacer(c);
      if (picked) {
        chip(c, pal, pal.accent.Alpha(0.15f), pal.accent, [&] {
          ui::Text(c, loc::CompareJudgePick()).FontSize(12).FontWeight(500).SingleLine();
        }).Shrink(0);
      }
    });
    ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
      ui::Icon(c, harnessIcon(at.Harness)).Size(12, 12).TextColor(pal.textFaint).Shrink(0);
      oneLine(c, compareAgentName(at), 12, 0).TextColor(pal.textMuted).Shrink(1).MinWidth(0);
      ui::Spacer(c);
      const std::pair<std::string, ui::Color> state = compareState(pal, at);
      chip(c, pal, state.second.Alpha(0.15f), state.second, [&] {
        ui::Text(c, state.first).FontSize(12).FontWeight(500).SingleLine();
      }).Shrink(0);
    });
    ui::Row(c).Gap(8).AlignItems(ui::Center).Children([&] {
      // The three figures are optional: a missing one is left out, while a known zero is still
      // shown as a number.
      if (at.Files) figures(c, loc::CompareFiles(*at.Files), pal.textMuted);
      if (at.Added) figures(c, plus(*at.Added), pal.done);
      if (at.Removed) figures(c, minus(*at.Removed), pal.danger);
      ui::Spacer(c);
      if (at.Verify && !at.Verify->State.empty()) {
        const std::string& s = at.Verify->State;
        // Accepts both spellings of each outcome. Any other state is shown in the muted colour,
        // neither good nor bad.
        const ui::Color ink = s == "fail" || s == "failed" ? pal.danger : s == "pass" || s == "passed" ? pal.done
                                                                                                     : pal.textMuted;
        ui::Element v = oneLine(c, loc::CompareVerify(s), 12, 500).TextColor(ink);
        if (!at.Verify->Command.empty()) ui::Tooltip(v, at.Verify->Command);
      }
    });
    if (!at.Note.empty()) ui::Text(c, flat(at.Note)).FontSize(12).TextColor(pal.textMuted).MaxLines(3);
    ui::Box(c).Height(1).Shrink(0).Background(pal.divider);
    c.Key("files");
    ui::Scroll(c).Grow(1).MinHeight(0).Children([&] {
      ui::Column(c).Gap(2).AlignItems(ui::Stretch).Children([&] {
        // The return leaves only this inner block; the rest of the column is drawn as usual.
        if (at.FileList.empty()) {
          ui::Text(c, loc::CompareNoChanges()).FontSize(12).TextColor(pal.textFaint);
          return;
        }
        for (const ckFanFile& f : at.FileList) {
          ui::Row(c).Gap(8).AlignItems(ui::Center).Height(22).Children([&] {
            pathLine(c, "p-" + f.Path, f.Path, 12, pal.text);
            figures(c, plus(f.Added), pal.done);
            figures(c, minus(f.Removed), pal.danger);
          });
        }
      });
    });
  });
  // Tested before the single click, so that one press is not handled as both.
  if (col.DoubleClicked()) {
    compareGo();
  } else if (col.Clicked()) {
    // A click on the focused column leaves an armed keep alone; a click on another withdraws it,
    // because it was armed for a different attempt.
    if (!focused) cmp.armed.clear();
    cmp.focus = i;
    c.Invalidate();
  }
}

void App::compareFoot(ui::Context& c, const palette& pal, ckCompare& cmp) {
  const ckFanAttempt* f = cmp.focused();
  // A negative focus would turn into a huge index when cast, so it is raised to 0 first.
  const size_t at = static_cast<size_t>(std::max(cmp.focus, 0));
  const std::string letter = ckFanLetter(at);
  // One message at a time, by urgency: the judge's question, the armed keep's warning, the last
  // note, then a read error. The error needs a result, since without one the body already shows
  // it.
  if (cmp.askJudge) {
    ui::Text(c, loc::CompareAskJudge()).FontSize(12).TextColor(pal.attention).MaxLines(2).Shrink(0);
  } else if (!cmp.armed.empty() && f != nullptr) {
    const auto& rows = cmp.res->Rows;
    std::string text;
    // A sibling whose ignored files could not be listed replaces the warning, because a
    // confirmation then reads again instead of keeping.
    if (const std::string failed = ckIgnoredFailed(rows, at); !failed.empty()) {
      text = loc::CompareIgnoredFailed(failed);
    } else {
      std::string others;
      int64_t ignored = 0;
      // Names what would be removed. Keeping A of three, with 2 ignored files in each, gives "B,
      // C" and 4.
      for (size_t i = 0; i < rows.size(); i++) {
        if (i == at) continue;
        if (!others.empty()) others += ", ";
        others += ckFanLetter(i);
        // A negative count adds nothing, so it cannot hide another sibling's files from the sum.
        ignored += std::max<int64_t>(rows[i].IgnoredCount, 0);
      }
      text = loc::CompareKeepWarn(letter, others);
      if (ignored > 0) text += " " + loc::CompareKeepIgnored(ignored);
    }
    ui::Text(c, text).FontSize(12).TextColor(pal.attention).MaxLines(3).Shrink(0);
  } else if (!cmp.note.empty()) {
    ui::Text(c, cmp.note).FontSize(12).TextColor(pal.textMuted).MaxLines(2).Shrink(0);
  } else if (!cmp.err.empty() && cmp.res) {
    ui::Text(c, cmp.err).FontSize(12).TextColor(pal.danger).MaxLines(2).Shrink(0);
  }

  ui::Row(c).Gap(12).AlignItems(ui::Center).Shrink(0).Children([&] {
    // The hints take the spare width and are clipped, so a narrow window cuts them before the
    // buttons.
    ui::Row(c).Gap(12).AlignItems(ui::Center).Grow(1).MinWidth(0).Clip().Children([&] {
      keyHint(c, pal, "← →", loc::CompareHintPick());
      keyHint(c, pal, "↵", loc::CockpitHintOpen());
      keyHint(c, pal, "Esc", loc::CockpitHintBack());
    });
    if (sizedButtonAt(c, "cmp-read", loc::CompareReadAgain(), "", false, 28, 8, pal, false)) {
      // A new read outdates the one the keep was armed with, so the pending questions are
      // withdrawn before it starts.
      cmp.armed.clear();
      cmp.askJudge = false;
      compareFetch();
    }
    const std::string judge = loc::CompareJudge() + (cmp.busy == "judge" ? "…" : "");
    // The button starts the judge at once, unlike the chord, which asks first.
    if (sizedButtonAt(c, "cmp-judge", judge, chordName(judgeChord), false, 28, 8, pal, false)) compareJudge();
    if (f != nullptr) {
      // A disabled button with the reason in its tooltip takes the place of the usual one, and the
      // chord is still shown on it.
      if (ckNothingToKeep(*f)) {
        c.Key("cmp-keep");
        ui::Element b = ui::ButtonBase(c).Height(28).Padding(0, 12).Gap(6).Radius(8).AlignItems(ui::Center)
                            .Justify(ui::Center).Shrink(0).Disabled(true).Label(loc::CompareKeep(letter));
        face(b, pal, pal.control).TextColor(pal.textFaint);
        ui::Tooltip(b, loc::CompareNothingToKeep(letter));
        b.Children([&] {
          ui::Text(c, loc::CompareKeep(letter)).FontSize(13).FontWeight(500).SingleLine();
          ui::Text(c, chordName(keepChord)).FontSize(12).SingleLine();
        });
      } else {
        // Armed counts only for the focused attempt, so the label asks for a confirmation just
        // where a second press would give one.
        const bool armed = cmp.armed == f->Session;
        const std::string label =
            (armed ? loc::CompareKeepAgain(letter) : loc::CompareKeep(letter)) + (cmp.busy == "keep" ? "…" : "");
        if (kindButtonEl(c, "cmp-keep", label, chordName(keepChord), kindDanger, 28, 8, pal, false, nullptr)) {
          // The same button arms on the first press and confirms on the next, where the chord can
          // only arm.
          compareKeep(armed);
        }
      }
    }
    if (kindButtonEl(c, "cmp-open", loc::CockpitOpenPane(), "↵", kindPrimary, 28, 8, pal, false, nullptr)) compareGo();
  });
}

}  // namespace dravo::app
