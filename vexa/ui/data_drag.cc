// Platform data drags started from elements: the source declarations, the hand-over to the
// platform once the pointer passed the drag threshold, the completion that ends the drag, and
// the preview image cut from the last frame.

#include <algorithm>
#include <cmath>

#include "vexa/ui/diagnostics.h"
#include "vexa/ui/engine.h"

namespace vexa::ui {

namespace {

// A drag declaration is kept on the element's state as a function, so the data is made only when
// startNativeDrag runs. That call marks the running drag native, settles the preview, wraps the
// caller's Done and hands everything to the window's startDataDrag ability. Success and failure
// end in the same wrapped Done, which clears the engine's drag state before the caller hears the
// result.
constexpr int maxPreview = 512;  // pixels on each side

}  // namespace

node& node::DragData(const transfer::Data& data, const transfer::DragOptions* options, size_t n) {
  if (n > 1) fail("ui: DragData expects at most one options value");
  return DragDataFrom([data] { return data; }, options, n);
}

node& node::DragDataFrom(std::function<transfer::Data()> data, const transfer::DragOptions* options, size_t n) {
  if (n > 1) fail("ui: DragData expects at most one options value");
  if (!data) fail("ui: nil drag data source");
  flags |= flagDraggable | flagHover;
  // Without a state the flags are still set, but the source is dropped.
  if (!st) return *this;
  auto& src = st->takeDrops().dataSource;
  // A fresh record replaces the previous one, so options from an earlier declaration do not linger
  // when this one passes none.
  src = std::make_unique<dataSource>();
  src->data = std::move(data);
  if (n == 1) src->options = options[0];
  return *this;
}

// Needs a running drag and a data source declared on src; both are dereferenced unchecked.
void engine::startNativeDrag(state* src, float x, float y) {
  drag->native = true;
  const transfer::DragOptions& o = src->dropsOf().dataSource->options;
  transfer::DragOptions out;
  out.Operations = o.Operations;
  if (o.Preview.Width > 0 && o.Preview.Height > 0) {
    out.Preview = o.Preview;
    out.Hotspot = o.Hotspot;
  } else {
    auto [image, hotspot] = dataPreview(src);
    out.Preview = std::move(image);
    out.Hotspot = hotspot;
  }
  // Called by the host on the UI thread when the platform drag ends; the window may be gone.
  std::weak_ptr<engineRef> owner = self;
  // Copied out, so the completion does not depend on the element's source record, which a later
  // declaration replaces.
  auto done = o.Done;
  out.Done = [owner, done](const transfer::Result& r) {
    // With the engine gone only the caller's own Done runs.
    auto ref = owner.lock();
    if (engine* rt = ref ? ref->rt : nullptr) {
      rt->drag.reset();
      if (state* p = rt->pressed) {
        p->pressed = false;
        rt->pressed = nullptr;
      }
      rt->clearDataOver();
      if (!rt->closed && !rt->inFrame) rt->requestFrame();
    }
    if (done) done(r);
  };
  transfer::Data data = src->dropsOf().dataSource->data();
  float z = contentZoom == 0 ? 1 : contentZoom;
  base::Status started = abilities.startDataDrag
                             ? abilities.startDataDrag(std::move(data), drag->value, out, x * z, y * z)
                             : base::Status(base::Err("ui: the window cannot start drags"));
  // A refused start runs the completion by hand, so the drag is reset and the caller gets the
  // error through Done.
  if (!started) {
    transfer::Result r;
    r.Err = started.error();
    out.Done(r);
  }
}

// Samples the nearest frame pixel for each preview pixel. An element larger than maxPreview is
// cropped, not scaled: 400 units wide at zoom 1.5 is 600 pixels, of which the left 512 are kept.
std::pair<transfer::Image, transfer::Point> engine::dataPreview(const state* st) {
  float z = contentZoom == 0 ? 1 : contentZoom;
  int w = static_cast<int>(st->vw * z), h = static_cast<int>(st->vh * z);
  if (w <= 0 || h <= 0 || !abilities.renderLastFrame) return {};
  frameImage frame = abilities.renderLastFrame();
  transfer::Image img;
  img.Width = std::min(w, maxPreview);
  img.Height = std::min(h, maxPreview);
  img.Pixels.assign(static_cast<size_t>(img.Width) * static_cast<size_t>(img.Height) * 4, 0);
  float s = frame.scale;
  for (int k = 0; k < img.Height; k++) {
    // Preview pixel to content unit to frame pixel: k = 30 at zoom 1.5 with vy = 10 and scale 2
    // gives (20 + 10) * 2 = row 60. Rows and columns outside the frame stay transparent.
    int sy = static_cast<int>((static_cast<float>(k) / z + st->vy) * s);
    if (sy < 0 || sy >= frame.height) continue;
    for (int l = 0; l < img.Width; l++) {
      int sx = static_cast<int>((static_cast<float>(l) / z + st->vx) * s);
      if (sx < 0 || sx >= frame.width) continue;
      const uint8_t* in = &frame.bgra[(static_cast<size_t>(sy) * static_cast<size_t>(frame.width) + static_cast<size_t>(sx)) * 4];
      uint8_t* out = &img.Pixels[(static_cast<size_t>(k) * static_cast<size_t>(img.Width) + static_cast<size_t>(l)) * 4];
      // The frame is blue first and the preview red first, so those two bytes swap.
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
    }
  }
  Point p = pressPoint(st);
  transfer::Point hot;
  hot.X = std::clamp(static_cast<int>((p.X - st->vx) * z), 0, w - 1);
  hot.Y = std::clamp(static_cast<int>((p.Y - st->vy) * z), 0, h - 1);
  return {std::move(img), hot};
}

}  // namespace vexa::ui
