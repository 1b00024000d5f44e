// Data drags from native content: one at a time in the process, reported once when they
// end, and handed straight to this process's own windows when dropped there.

#include <cstdio>
#include <cstdlib>

#include "vexa/backend.h"
#include "vexa/mainloop.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"

namespace vexa {

namespace {

// Reserved for the drag machinery: startPrepared refuses data that already carries this format.
constexpr std::string_view kSessionFormat = "application/x-vexa-drag-session";

// State of one drag from startPrepared until finish. The slot in activeDataDrag and the posted
// start task own it; the request's Done callback holds only a weak pointer.
struct dataSource : std::enable_shared_from_this<dataSource> {
  Window* w = nullptr;
  std::string token;
  transfer::Data data;
  std::any local;
  std::function<void(const transfer::Result&)> done;
  bool finished = false;
  // Set when the drag is ended from this side, so that finish reports Escaped even if the result
  // it gets lacks that flag.
  bool escaped = false;
  transfer::Operation operations = transfer::kOperationNone;

  void finish(transfer::Result r);
};

// Main thread only.
std::shared_ptr<dataSource>& activeDataDrag() {
  static auto* a = new std::shared_ptr<dataSource>();
  return *a;
}

transfer::Point cursorPoint() {
  auto p = backend().Screen().CursorPoint();
  return {p.X, p.Y};
}

// Puts the result into a consistent form, frees the slot and calls done. Only the first call
// counts, so the driver's report and cancelDataDrag may both arrive in either order.
void dataSource::finish(transfer::Result r) {
  if (finished) return;
  finished = true;
  auto op = r.Operation;
  // The operation must be none, or exactly copy or exactly move and among those offered. A move
  // from a copy-only drag becomes an error, and so does copy and move combined.
  bool allowed = op == transfer::kOperationNone ||
                 ((op == transfer::kOperationCopy || op == transfer::kOperationMove) && (operations & op) == op);
  if (!allowed) {
    r.Err = base::Error("vexa: destination returned a disallowed drag operation");
    r.Operation = transfer::kOperationNone;
    r.Canceled = false;
    r.Escaped = false;
  }
  if (r.Err || r.Canceled) r.Operation = transfer::kOperationNone;
  // No operation and no error always reads as canceled, so done need not treat that case
  // separately.
  if (r.Operation == transfer::kOperationNone && !r.Err) r.Canceled = true;
  r.Escaped = r.Canceled && (r.Escaped || escaped);
  // Clearing the slot may drop the last owning reference while members are still used below.
  auto self = shared_from_this();
  // The slot is free before done runs, so the callback can start the next drag without getting
  // errDragBusy.
  if (activeDataDrag() == self) activeDataDrag().reset();
  data = transfer::Data();
  local.reset();
  if (auto d = std::exchange(done, nullptr)) d(r);
}

// The preview as premultiplied blue, green, red, alpha rows.
std::vector<uint8_t> dragImage(const transfer::Image& img, int& w, int& h) {
  w = h = 0;
  if (img.Width == 0 && img.Height == 0 && img.Pixels.empty()) return {};
  // The limits also bound the buffer below: 4096 x 4096 x 4 is 67,108,864 bytes.
  if (img.Width < 1 || img.Width > 4096 || img.Height < 1 || img.Height > 4096) {
    std::fprintf(stderr, "vexa: drag preview size must be 1..4096 pixels\n");
    std::fflush(stderr);
    std::abort();
  }
  w = img.Width;
  h = img.Height;
  // Zero filled, so rows missing from a short pixel buffer come out transparent; surplus bytes are
  // ignored.
  std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0);
  std::copy_n(img.Pixels.begin(), std::min(px.size(), img.Pixels.size()), px.begin());
  // Swaps first and third byte: 10, 20, 30, 255 becomes 30, 20, 10, 255. Colours are not
  // multiplied by alpha here.
  for (size_t i = 0; i + 3 < px.size(); i += 4) std::swap(px[i], px[i + 2]);
  return px;
}

// Checks and registers the drag, then posts the native start. Ok means only that it was posted: a
// later failure arrives through Done, while an error returned here never calls Done.
base::Status startPrepared(Window& w, transfer::Data data, std::any local, transfer::DragOptions opts, double x,
                           double y, std::vector<uint8_t> preview, int pw, int ph) {
  if (!w.native_) return base::Err(errDestroyed());
  if (!w.conn_) return base::Err("vexa: a data drag requires native UI");
  if (activeDataDrag()) return base::Err(errDragBusy());
  auto formats = data.Formats();
  if (formats.empty() || std::find(formats.begin(), formats.end(), kSessionFormat) != formats.end()) {
    return base::Err("vexa: a data drag needs non-reserved representations");
  }
  auto ops = opts.Operations;
  // Zero means the default, copy. A nonzero mask with neither copy nor move is refused; other bits
  // beside them are dropped.
  if (ops != 0 && (ops & (transfer::kOperationCopy | transfer::kOperationMove)) == 0) {
    return base::Err("vexa: no supported drag operation");
  }
  ops = ops & (transfer::kOperationCopy | transfer::kOperationMove);
  if (ops == 0) ops = transfer::kOperationCopy;
  auto src = std::make_shared<dataSource>();
  src->w = &w;
  src->token = randomText();
  src->data = data.Snapshot();
  src->local = std::move(local);
  src->done = std::move(opts.Done);
  src->operations = ops;
  // Registered before the post, so a second start is refused and cancelDataDrag can find this drag
  // while the task is still queued.
  activeDataDrag() = src;

  platform::DragRequest req;
  req.Data = src->data;
  req.Operations = ops;
  req.Session = src->token;
  req.X = x;
  req.Y = y;
  req.Preview = std::move(preview);
  req.Width = pw;
  req.Height = ph;
  req.HotX = opts.Hotspot.X;
  req.HotY = opts.Hotspot.Y;
  std::weak_ptr<dataSource> weakSrc = src;
  req.Done = [weakSrc](const transfer::Result& r) {
    if (auto s = weakSrc.lock()) s->finish(r);
  };
  std::weak_ptr<Window> weak = w.weak_from_this();
  postMain([src, weak, req = std::move(req)]() mutable {
    // cancelDataDrag may have finished the drag between the post and this task.
    if (src->finished) return;
    auto w = weak.lock();
    if (w && w->native_ && w->conn_) {
      auto st = w->conn_->Surface->StartDataDrag(std::move(req));
      if (st) return;
      transfer::Result r;
      r.Err = st.error();
      r.Point = cursorPoint();
      src->finish(r);
      return;
    }
    // The window went away before the task ran; done hears of it as an escaped cancel.
    transfer::Result r;
    r.Canceled = true;
    r.Escaped = true;
    r.Point = cursorPoint();
    src->escaped = true;
    src->finish(r);
  });
  return base::Ok();
}

}  // namespace

base::Status startDataDrag(Window& w, transfer::Data data, std::any local, transfer::DragOptions opts, double x,
                           double y) {
  int pw, ph;
  auto preview = dragImage(opts.Preview, pw, ph);
  return startPrepared(w, std::move(data), std::move(local), std::move(opts), x, y, std::move(preview), pw, ph);
}

base::Status Window::StartDataDrag(transfer::Data data, transfer::DragOptions opts) {
  int pw, ph;
  auto preview = dragImage(opts.Preview, pw, ph);
  // What the caller gets if onMain returns without running the closure.
  base::Status r = base::Err(errLoopStopped());
  onMain([&] { r = startPrepared(*this, std::move(data), {}, std::move(opts), -1, -1, std::move(preview), pw, ph); });
  return r;
}

void Window::CancelDataDrag() {
  onMain([&] { cancelDataDrag(*this); });
}

// Ends the drag only if this window started it; a drag of another window is left alone.
void cancelDataDrag(Window& w) {
  auto src = activeDataDrag();
  if (!src || src->w != &w) return;
  // Slot and flag are set before the driver is told, so a report it makes during the call already
  // finds them in their final state. The finish below then returns at once.
  activeDataDrag().reset();
  src->escaped = true;
  if (w.conn_) w.conn_->Surface->CancelDataDrag();
  transfer::Result r;
  r.Canceled = true;
  r.Escaped = true;
  r.Point = cursorPoint();
  src->finish(r);
}

// Fills in the event from the live drag when its session token matches, giving access to the local
// value as well as the data.
void resolveDataDrag(platform::DataDragEvent* ev) {
  if (ev == nullptr) return;
  ev->Local.reset();
  // Data filled in by an earlier call is dropped first, so an event used again cannot keep the
  // contents of a drag that has ended.
  if (ev->Resolved) {
    ev->Data = transfer::Data();
    ev->Resolved = false;
  }
  auto src = activeDataDrag();
  if (!src || ev->Session.empty() || ev->Session != src->token) return;
  ev->Local = src->local;
  ev->Data = src->data;
  ev->Resolved = true;
  ev->Offer.Formats = src->data.Formats();
}

}  // namespace vexa
