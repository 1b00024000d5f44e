#pragma once

// Drags and drops: values dragged between elements of one window, draggable elements moved by
// the pointer, platform data drags started from elements or dropped on them, and file drops.
// The records here live in element states and in the engine; the operations are the engine's
// (dragdrop.cc, draggable.cc, drop.cc, data_drag.cc).

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "vexa/internal/platform/surface.h"
#include "vexa/transfer/transfer.h"
#include "vexa/ui/color.h"
#include "vexa/ui/motion.h"
#include "vexa/ui/pose.h"
#include "vexa/ui/values.h"

namespace vexa::surface {
class WebView;
}

namespace vexa::ui {

struct node;
struct Theme;

// An in-window value drag under way. A cancelled drag stays until the button is released, so
// the release does not click.
struct valueDrag {
  uint64_t src = 0;
  std::any value;
  std::function<int(const std::any&)> count;  // the number of items dragged, when the value tells
  float offX = 0, offY = 0;                   // press point inside the source, local
  uint64_t over = 0;                          // the accepting target under the pointer
  node* elem = nullptr;                       // the source in the current pass
  bool canceled = false, native = false;
};

// How a draggable element moves: its axes, the offsets it may take, whether it stops hard at
// them, where a release settles, and the animation that takes it there.
struct DraggableOptions {
  Orientation Axis = 0;  // 0: both
  std::optional<Rect> Bounds;
  bool Rigid = false;
  std::function<Point(Point)> Snap;
  ui::Animation Animation;
};

struct state;
// Where an element keeps its draggable record.
std::unique_ptr<dragRec>& dragRecOf(state* st);

// A data drag source: the data to hand the platform, and how.
struct dataSource {
  std::function<transfer::Data()> data;
  transfer::DragOptions options;
};

// A CPU rendering of the last frame: premultiplied blue, green, red, alpha rows, scale pixels
// per point.
struct frameImage {
  int width = 0, height = 0;
  float scale = 1;
  std::vector<uint8_t> bgra;
};

// What drags, drops and accessibility ask of the window beyond `host`. The window host fills
// these; an empty one means the window cannot.
struct windowAbilities {
  std::function<base::Status(transfer::Data data, std::any local, transfer::DragOptions options, float x, float y)>
      startDataDrag;
  std::function<void()> cancelDataDrag;
  std::function<void(const std::vector<transfer::Format>& formats)> setDropFormats;
  std::function<void(const platform::AccessTree& tree)> updateAccessibility;
  std::function<platform::WebView*(vexa::surface::WebView* view)> platformWebView;
  // The last frame's scene drawn by the CPU renderer, for drag previews.
  std::function<frameImage()> renderLastFrame;
  // The host asked for a frame and the content is not detached.
  std::function<bool()> framePending;
};

// What the drag preview asks of the painter: the source subtree painted again, and the count
// badge.
class previewPainter {
 public:
  virtual ~previewPainter() = default;
  // Paints the subtree at the given opacity, clipped to the window, in the theme, ignoring the
  // element's own opacity setting.
  virtual void element(node* e, float opacity, Rect clip, const Theme& t) = 0;
  virtual std::pair<float, float> measureText(std::string_view s, float size, int weight) = 0;
  virtual void fill(Rect r, float radius, Color c) = 0;
  virtual void text(std::string_view s, float x, float y, float size, int weight, Color c) = 0;
};

// Formats every window accepts as a drop target.
inline constexpr std::string_view formatSession = "application/x-vexa-drag-session";
const std::vector<transfer::Format>& builtInDropFormats();

// Dropped data is read into memory up to this many bytes, all formats together; a larger drop
// is refused.
inline constexpr size_t maxDroppedBytes = 64 << 20;

// A fling faster than this many points per second is slowed to it.
inline constexpr float maxFling = 8000;
Point flingVelocity(Point v);

}  // namespace vexa::ui
