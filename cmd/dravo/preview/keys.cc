// The preview's vim-like keys on the viewer card: the table picks a row, the router says what
// it means for the screen at hand, and this file moves that screen.

#include <algorithm>
#include <climits>
#include <string>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/preview/preview.h"
#include "vexa/ui/motion.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace pv = dravo::preview;

namespace {

// Turns a chord's key text into the toolkit's key. Only lowercase letters match: "j" gives a
// letter key but "J" gives KeyUnknown, so a shifted letter has to be written as "j" with the
// chord's shift flag. lookKeys skips KeyUnknown, so a key text newly used in the table needs a
// case here before it can fire.
ui::Key keyOf(const std::string& k) {
  if (k.size() == 1) {
    const char ch = k[0];
    if (ch >= 'a' && ch <= 'z') return ui::KeyLetter(ch);
    if (ch >= '0' && ch <= '9') return ui::KeyDigit(ch - '0');
    switch (ch) {
      case '=':
        return ui::KeyEqual;
      case '-':
        return ui::KeyMinus;
      case ';':
        return ui::KeySemicolon;
      case '/':
        return ui::KeySlash;
      default:
        return ui::KeyUnknown;
    }
  }
  if (k == "Down") return ui::KeyDown;
  if (k == "Up") return ui::KeyUp;
  if (k == "Left") return ui::KeyLeft;
  if (k == "Right") return ui::KeyRight;
  if (k == "PageDown") return ui::KeyPageDown;
  if (k == "PageUp") return ui::KeyPageUp;
  if (k == "Home") return ui::KeyHome;
  if (k == "End") return ui::KeyEnd;
  if (k == "Space") return ui::KeySpace;
  return ui::KeyUnknown;
}

ui::Modifiers modsOf(const pv::lookChord& c) {
  ui::Modifiers m = 0;
  if (c.shift) m |= ui::ModShift;
  if (c.ctrl) m |= ui::ModCtrl;
  if (c.cmd) m |= ui::ModCmd;
  return m;
}

// Clamps before narrowing, so a row past either end can't wrap: -3 becomes 0 and 3,000,000,000
// becomes INT_MAX.
int rowOf(int64_t r) { return static_cast<int>(std::clamp<int64_t>(r, 0, INT_MAX)); }

// The list moves of the rows screens.
void listHalf(ui::ListState& list, std::pair<int, int> shown, int dir) {
  // Works from the row range the preview recorded, where visibleHalf asks the list itself.
  list.ScrollTo(rowOf(pv::lookHalfRow(shown.first, shown.second, dir)), ui::Align::Start);
}

void visibleHalf(ui::ListState& list, int dir) {
  const auto [first, last] = list.Visible();
  // A last row below the first is raised to it, so a range such as (0, -1) reaches the row
  // arithmetic as (0, 0).
  list.ScrollTo(rowOf(pv::lookTableHalfRow(first, std::max(last, first), dir)), ui::Align::Start);
}

void listEdge(ui::ListState& list, bool end) {
  if (end) {
    list.ScrollToEnd();
  } else {
    list.ScrollTo(0, ui::Align::Start);
  }
}

void scrollBy(ui::ScrollState& s, float dx, float dy) { s.ScrollTo(s.X + dx, s.Y + dy, ui::Smooth); }

}  // namespace

// Reduces the preview to flags and numbers, so the router decides without touching the parts
// themselves. A part that isn't loaded reads as false or 0.
pv::lookScreens lookScreensOf(const fileLook& l) {
  pv::lookScreens s;
  s.view = l.current();
  s.hex = l.hex != nullptr;
  s.big = l.big != nullptr;
  // A PDF counts only once its document is there, the same condition lookApply checks before it
  // moves one.
  s.pdf = l.pdf != nullptr && l.pdf->doc != nullptr;
  s.table = l.table != nullptr;
  s.markdown = l.md != nullptr;
  s.font = l.font != nullptr;
  s.archive = l.arc != nullptr;
  s.json = l.tree != nullptr;
  s.film = l.film != nullptr;
  s.filmFacts = l.film != nullptr && l.film->facts != nullptr;
  // Stays 0 until the film's facts are read; lookApply likewise ignores seeks without them.
  s.durationMs = s.filmFacts ? l.film->facts->DurationMs : 0;
  s.picture = l.img != nullptr;
  // A scale of 0 or less means not zoomed, and Pan below does nothing in that state.
  s.zoomed = l.img != nullptr && l.img->z.scale > 0;
  s.frames = l.img != nullptr ? l.img->frames : 0;
  s.player = l.img != nullptr && l.img->player != nullptr;
  s.search = l.big != nullptr && !l.big->find.empty();
  return s;
}

// Carries out one routed action. Each part is checked for null again here, because lookKeys defers
// this call and the preview may have changed since the action was chosen. A target paired with a
// move it has no branch for does nothing.
void lookApply(App& a, const fileLookPtr& l, const pv::lookDo& d, const std::function<void()>& toggleFull) {
  using T = pv::lookTarget;
  using H = pv::lookHow;
  switch (d.target) {
    case T::None:
      return;
    case T::Look:
      if (d.how == H::View) setView(a, l, l->view + d.dir);
      // route passes an empty function, so Full has an effect only when it comes through lookKeys.
      if (d.how == H::Full && toggleFull) toggleFull();
      return;
    case T::Hex:
    case T::Big: {
      // Hex and large text share their list moves. The pointer is null when the wanted part isn't
      // loaded, and the return below must stay ahead of the read of shown, which dereferences that
      // part.
      ui::ListState* list = d.target == T::Hex ? (l->hex ? &l->hex->list : nullptr) : (l->big ? &l->big->list : nullptr);
      if (list == nullptr) return;
      const std::pair<int, int> shown = d.target == T::Hex ? l->hex->shown : l->big->shown;
      switch (d.how) {
        case H::Half:
          listHalf(*list, shown, d.dir);
          break;
        case H::Row:
          // Steps from the first shown row and stops at the top: first row 0 with dir -1 stays at
          // 0.
          list->ScrollTo(std::max(shown.first + d.dir, 0), ui::Align::Start);
          break;
        case H::Edge:
          listEdge(*list, d.end);
          break;
        case H::GoTo:
          lookGoTo(a, l);
          break;
        case H::Find:
          lookFind(a, l);
          break;
        case H::FindNext:
          lookFindNext(a, l, d.back);
          break;
        case H::Wrap:
          l->big->wrap = !l->big->wrap;
          break;
        default:
          break;
      }
      return;
    }
    case T::PDF: {
      if (!l->pdf || !l->pdf->doc) return;
      lookPDF& p = *l->pdf;
      switch (d.how) {
        case H::Page:
          pdfGo(a, l, p.page + d.dir);
          break;
        case H::Half:
          // Half the view's height, signed by dir: a height of 800 with dir -1 scrolls by -400.
          scrollBy(p.scroll, 0, static_cast<float>(d.dir) * p.viewH / 2);
          break;
        case H::Scroll:
          scrollBy(p.scroll, static_cast<float>(d.dx), static_cast<float>(d.dy));
          break;
        case H::Edge:
          // Pages count from 0, so the end of a three-page document is page 2.
          pdfGo(a, l, d.end ? p.pages - 1 : 0);
          break;
        case H::Zoom:
          pdfZoom(a, l, static_cast<float>(d.k), -1, -1);
          break;
        case H::Fit:
          pdfFit(a, l);
          break;
        case H::GoTo:
          lookGoTo(a, l);
          break;
        default:
          break;
      }
      return;
    }
    case T::Table:
      if (!l->table) return;
      if (d.how == H::Half) visibleHalf(l->table->list, d.dir);
      // The inner max treats a negative first row as 0 before stepping, so -1 with dir 1 goes to
      // row 1; the outer one stops a step back at row 0.
      if (d.how == H::Row) l->table->list.ScrollTo(std::max(std::max(l->table->list.Visible().first, 0) + d.dir, 0));
      if (d.how == H::Edge) listEdge(l->table->list, d.end);
      return;
    case T::Archive:
    case T::JSON: {
      ui::ListState* list = d.target == T::Archive ? (l->arc ? &l->arc->state.List : nullptr)
                                                  : (l->tree ? &l->tree->state.List : nullptr);
      if (list == nullptr) return;
      if (d.how == H::Half) visibleHalf(*list, d.dir);
      if (d.how == H::Edge) listEdge(*list, d.end);
      return;
    }
    case T::Font:
      if (!l->font) return;
      if (d.how == H::Half) scrollBy(l->font->scroll, 0, static_cast<float>(d.dir) * l->font->viewH / 2);
      // Moves vertically only: X is set to 0 and the action's dx is ignored.
      if (d.how == H::Scroll) l->font->scroll.ScrollTo(0, l->font->scroll.Y + static_cast<float>(d.dy), ui::Smooth);
      if (d.how == H::Zoom) {
        l->font->size = static_cast<float>(pv::lookFontSize(l->font->size, d.k));
        // Reset together with the size, so nothing kept for the old size outlives the change.
        l->font->bm = {};
        l->font->bmW = 0;
      }
      return;
    case T::Markdown: {
      if (!l->md) return;
      ui::ScrollState& sc = l->md->scroll;
      // Every action on the markdown view drops the earlier aim first; only a jump to the end sets
      // a new one, to the MaxY known at that moment. The reset must therefore come before the Edge
      // branch.
      l->md->endAim = -1;
      if (d.how == H::Half) sc.ScrollTo(0, sc.Y + static_cast<float>(d.dir) * l->md->viewH / 2, ui::Smooth);
      if (d.how == H::Scroll) sc.ScrollTo(0, sc.Y + static_cast<float>(d.dy), ui::Smooth);
      if (d.how == H::Edge) {
        if (d.end) l->md->endAim = sc.MaxY;
        sc.ScrollTo(0, d.end ? sc.MaxY : 0, ui::Smooth);
      }
      return;
    }
    case T::Film:
      if (!l->film) return;
      // Here ms is an offset added to rd.want(), while for Edge below it is the position itself.
      if (d.how == H::Seek && l->film->facts) filmSeek(a, l, l->film->rd.want() + d.ms);
      if (d.how == H::Edge && l->film->facts) filmSeek(a, l, d.ms);
      if (d.how == H::Strip) {
        l->film->strip = !l->film->strip;
        // The flag is flipped first, so the strip is read on opening and not on closing.
        if (l->film->strip) readStrip(a, l);
      }
      return;
    case T::Picture: {
      if (!l->img) return;
      lookImage& im = *l->img;
      switch (d.how) {
        case H::Frame:
          gifStep(a, l, d.dir);
          break;
        case H::Pan:
          // Besides limiting panning to a zoomed picture, this keeps the divisions below from
          // dividing by zero. Dividing by the scale makes a step smaller the larger the zoom: a dx
          // of 80 changes cx by 40 at scale 2. The clamp runs once both values have moved.
          if (im.z.scale > 0) {
            im.z.cx += static_cast<float>(d.dx) / im.z.scale;
            im.z.cy += static_cast<float>(d.dy) / im.z.scale;
            im.z.clamp();
          }
          break;
        case H::Zoom:
          im.z.zoom(static_cast<float>(d.k), -1, -1);
          break;
        case H::Play:
          // Holds the animation only if it is playing and no stepped frame is set. With stepAt at
          // 0 or more it asks for play, whatever Playing() says.
          if (im.player) gifPlay(a, l, !(im.stepAt < 0 && im.player->Playing()));
          break;
        default:
          break;
      }
      return;
    }
  }
}

namespace {

// The way in for callers that name a move instead of pressing a key. It uses the same router as
// lookKeys but acts at once, and a null preview is ignored.
void route(App& a, const fileLookPtr& l, pv::lookKey k) {
  if (!l) return;
  lookApply(a, l, pv::lookRoute(lookScreensOf(*l), k), {});
}

}  // namespace

// In these wrappers a dir of 0 counts as back, since only a positive one goes on.
void lookSeek(App& a, const fileLookPtr& l, int dir) {
  route(a, l, dir > 0 ? pv::lookKey::SeekOn : pv::lookKey::SeekBack);
}
void lookHalf(App& a, const fileLookPtr& l, int dir) {
  route(a, l, dir > 0 ? pv::lookKey::HalfOn : pv::lookKey::HalfBack);
}
void lookLine(App& a, const fileLookPtr& l, int dir) {
  route(a, l, dir > 0 ? pv::lookKey::LineOn : pv::lookKey::LineBack);
}
void lookColumn(App& a, const fileLookPtr& l, int dir) {
  route(a, l, dir > 0 ? pv::lookKey::ColumnRight : pv::lookKey::ColumnLeft);
}
void lookEdge(App& a, const fileLookPtr& l, bool end) { route(a, l, end ? pv::lookKey::End : pv::lookKey::Start); }
void lookZoom(App& a, const fileLookPtr& l, double k) {
  // Only the direction of k is used; the factor applied comes from the router's answer. Exactly 0
  // fits, 1.25 zooms in, and 0.8 or 1 zooms out.
  route(a, l, k == 0 ? pv::lookKey::ZoomFit : k > 1 ? pv::lookKey::ZoomIn : pv::lookKey::ZoomOut);
}
void lookSpace(App& a, const fileLookPtr& l) { route(a, l, pv::lookKey::Space); }

// Offers each chord of the key table to the card and routes the rows that fired. It needs the card
// element, so it is called while the card is being built.
void lookKeys(App& a, ui::Element card, const std::function<void()>& toggleFull, const fileLookPtr& l) {
  if (!l || !pv::lookKeysOn(l->detected, l->size, l->current())) return;
  // While a bar's field is open the keys are its text.
  if ((l->big && l->big->prompt != 0) || (l->pdf && l->pdf->goTo)) return;
  for (const pv::lookKeyRow& row : pv::lookKeyTable()) {
    bool fired = false;
    for (const pv::lookChord& ch : row.chords) {
      const ui::Key k = keyOf(ch.key);
      // There is no early exit after a hit, so the row's remaining chords are still offered to the
      // card; two hits in a row still make one action.
      if (k != ui::KeyUnknown && card.Shortcut(modsOf(ch), k)) fired = true;
    }
    if (!fired) continue;
    const pv::lookDo d = pv::lookRoute(lookScreensOf(*l), row.key);
    // The action is chosen now but runs later. The copies of l and toggleFull keep the preview and
    // the callback alive until then, which matters because a lambda passed as toggleFull lives in
    // a temporary. The App is held by reference and must outlive the deferred work.
    a.defer_([&a, l, d, toggleFull] { lookApply(a, l, d, toggleFull); });
  }
}

}  // namespace dravo::app
