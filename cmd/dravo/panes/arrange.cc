// Arrange requests and their replies, the draggable line between the master area and the
// stack, and the neighbouring pane in a direction among arranged rectangles.

#include <algorithm>
#include <memory>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/calls.h"
#include "cmd/dravo/locales/messages.h"
#include "internal/dravo/client/arrange_ops.h"
#include "internal/layout/master.h"
#include "internal/layout/snap.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
namespace layout = kelvo::layout;

namespace {

// Sends arrange requests and applies their replies, draws and drags the master line, and finds a
// pane's neighbour from the arranged rectangles. A request leaves through go with copies of what
// it needs, and its reply comes back to the app's state through update. The master line keeps its
// drag in mdrag from frame to frame and sends a single request on release. The code here leaves
// the stored rectangles alone: a new arrangement has to arrive with the session's state.
constexpr ui::Cursor columnResize = 16, rowResize = 17;
constexpr float lineThick = 8;

layout::Rect cells(const proto::Rect& r) { return layout::Rect{r.X, r.Y, r.W, r.H}; }

}  // namespace

// --- Requests ------------------------------------------------------------------------------

void App::arrange(const proto::Session& s, const std::string& op,
                  const std::function<void(proto::ArrangeParams&)>& fill) {
  proto::ArrangeParams p;
  p.Session = s.ID;
  p.Op = op;
  p.Pane = focusOf(s);
  // Runs after the defaults are set, so the caller can replace the focused pane or any other
  // field.
  if (fill) fill(p);
  const hostPtr h = hostOf(s.ID);
  // Without a client the request is dropped, with no toast.
  if (!h->cl) return;
  std::weak_ptr<App> weak = weak_from_this();
  // The work may outlast this call and the app itself, so it holds copies and a weak pointer, not
  // this or s.
  go([weak, cl = h->cl, fn = method_, id = s.ID, params = paramsOf(p)] {
    auto raw = fn(*cl, "arrange", params);
    // Starts as an empty result, so a reply without text counts as success that names no focus. A
    // reply that does not parse turns into an error and is shown like a failed call.
    base::Result<proto::ArrangeResult> got = proto::ArrangeResult{};
    if (!raw) {
      got = base::Err(raw.error());
    } else if (!raw->text.empty()) {
      if (auto st = base::json::Unmarshal(raw->text, *got); !st) got = base::Err(st.error());
    }
    auto self = weak.lock();
    if (!self) return;
    self->update([self, id, got = std::move(got)] {
      if (!got) {
        const std::string msg = got.error().Message();
        // The error is recognised by its message text, so that text has to match ErrTooSmall for
        // the catalog's wording to appear.
        self->toast(msg == client::ErrTooSmall().Message() ? loc::ToastLayoutTooSmall() : msg);
        return;
      }
      proto::Session* live = self->editSession(id);
      const std::string f = got->Focus;
      // The session or the pane may have gone while the request was out; the focus then stays
      // where it was.
      if (live == nullptr || f.empty() || live->PaneByID(f) == nullptr) return;
      self->focus[id] = f;
      live->Focus = f;
      self->ref(f).Focus();
      self->wantFocus = f;
    });
  });
}

// --- The master line -----------------------------------------------------------------------

void App::masterLine(ui::Context& c, const palette& pal, const proto::Session& s, ui::Rect bounds) {
  if (!s.Arrange || !s.Arrange->Master || bounds.W <= 0) return;
  const proto::Rect& box = s.Arrange->Box;
  const proto::MasterLine& ml = *s.Arrange->Master;
  const bool vertical = ml.Vertical;
  const bool live = mdrag.session == s.ID;
  // The line's cell becomes a share of the box: At 50 in a box from 0, 100 wide, is 0.5, and
  // bounds of 800 pixels then put the 8 pixel line at 396. The max keeps an empty box from
  // dividing by zero.
  double share = vertical ? static_cast<double>(ml.At - box.X) / std::max(box.W, 1)
                          : static_cast<double>(ml.At - box.Y) / std::max(box.H, 1);
  // During a drag the pointer's ratio wins, so a state arriving meanwhile does not pull the line
  // back.
  if (live) share = mdrag.ratio;
  const float length = vertical ? bounds.W : bounds.H;

  c.Key("master-line");
  ui::Element e = ui::Box(c).Absolute().KeepFocus();
  if (vertical) {
    e.Left(static_cast<float>(share) * bounds.W - lineThick / 2).Top(0).Bottom(0).Width(lineThick).Cursor(columnResize);
  } else {
    e.Top(static_cast<float>(share) * bounds.H - lineThick / 2).Left(0).Right(0).Height(lineThick).Cursor(rowResize);
  }
  // Plain names: the drawing below captures them.
  const auto drag = e.Dragged();
  const ui::Point moved = drag.first;
  const bool dragged = drag.second;
  if (e.Hovered() || e.Pressed() || dragged) {
    e.Children([&] {
      if (dragged) {
        c.Key("line");
        ui::Element l = ui::Box(c).Absolute().Radius(1).PassThrough().Background(pal.accent.Alpha(0.8f));
        if (vertical) {
          l.Left(lineThick / 2 - 1).Width(2).Top(0).Bottom(0);
        } else {
          l.Top(lineThick / 2 - 1).Height(2).Left(0).Right(0);
        }
      }
      const float gw = vertical ? 3 : 36, gh = vertical ? 36 : 3;
      c.Key("grip");
      ui::Element g = ui::Box(c).Absolute().Size(gw, gh).Radius(1.5f).PassThrough().Background(
          pal.textFaint.Alpha(0.7f));
      if (vertical) {
        g.Left((lineThick - gw) / 2).Top((bounds.H - gh) / 2);
      } else {
        g.Top((lineThick - gh) / 2).Left((bounds.W - gw) / 2);
      }
    });
  }
  if (dragged) {
    const float step = vertical ? moved.X : moved.Y;
    // The drag starts with the first movement along the axis, from the share on screen, so a press
    // without movement sends nothing.
    if (step != 0 && !live) mdrag = masterDrag{s.ID, share};
    if (step != 0 && length > 0) {
      // Each frame's movement is added as a share of the length: 80 of 800 pixels adds 0.1. The
      // sum is clamped at each step, so movement past a limit is not stored up and the line turns
      // back at once.
      mdrag.ratio = std::clamp(mdrag.ratio + step / length, layout::MinSplitRatio, layout::MaxSplitRatio);
    }
    if (mdrag.session == s.ID) c.AnimationFrame();
    return;
  }
  // The button is up and a drag was live. Clearing mdrag makes this branch run once per drag.
  if (live && !e.Pressed()) {
    // The request carries the master's share, while the line is measured from the left or top.
    // With the master after the line, 0.9 is sent as 0.1.
    const double ratio = ml.Before ? mdrag.ratio : 1 - mdrag.ratio;
    mdrag = {};
    proto::ArrangeParams p;
    p.Session = s.ID;
    p.Op = "master.ratio";
    p.Ratio = ratio;
    call(s.ID, "arrange", paramsOf(p));
  }
}

// --- Neighbours ----------------------------------------------------------------------------

std::string App::arrangedNeighbour(const proto::Session& s, const std::string& from,
                                   const std::string& direction) const {
  const layout::ParsedSide side = layout::ParseSide(direction);
  // An unknown direction, a session without an arrangement and a pane without a rectangle all give
  // an empty id.
  if (!side.ok || !s.Arrange) return {};
  auto own = s.Arrange->Rects.find(from);
  if (own == s.Arrange->Rects.end()) return {};
  // The two lists grow together, so the index found among the rectangles also names the pane.
  // Panes without a rectangle enter neither.
  std::vector<std::string> ids;
  std::vector<layout::Rect> cands;
  for (const auto& p : s.Panes) {
    if (p.ID == from) continue;
    auto it = s.Arrange->Rects.find(p.ID);
    if (it == s.Arrange->Rects.end()) continue;
    ids.push_back(p.ID);
    cands.push_back(cells(it->second));
  }
  const int at = layout::Neighbour(cells(own->second), cands, side.side, false);
  return at < 0 ? std::string() : ids[static_cast<size_t>(at)];
}

}  // namespace dravo::app
