/*
 * Connects one GTK widget to the framework's data drags, as a destination and as a source. For a
 * destination, each wanted motion asks the content through send_ and stores its answer in
 * accepted_, operation_ and wanted_. A drop then relies on that stored answer, requests the
 * targets, collects their bytes in drop_ and delivers once the fetch is complete. For a source,
 * StartDataDrag fills source_, GTK's callbacks serve data and note failures, and finish reports
 * the result through Done. The callbacks reach the object through the raw pointer given at
 * connection, so the destructor has to disconnect them.
 */
#include "vexa/internal/linux/dragdrop.h"

#include <algorithm>

#include "vexa/internal/linux/clipformats.h"
#include "vexa/internal/linux/keys.h"
#include "vexa/internal/linux/pixbufs.h"

namespace vexa::gtkb {

namespace {

constexpr int kDragOver = 23, kDragLeft = 24, kDropped = 25;

// The session of the drag this process runs, for drops that come from it.
const std::string* runningSession = nullptr;

// Keeps the order in which the source lists its targets. gdk_atom_name returns an allocated
// string, so each name is copied and then freed.
std::vector<std::string> targetNames(GdkDragContext* ctx) {
  std::vector<std::string> out;
  for (GList* l = gdk_drag_context_list_targets(ctx); l != nullptr; l = l->next) {
    gchar* n = gdk_atom_name(GDK_POINTER_TO_ATOM(l->data));
    if (n != nullptr) out.emplace_back(n);
    g_free(n);
  }
  return out;
}

// Reads the keyboard state directly, because the drag signals carry no modifier state.
platform::Modifiers heldModifiers(GtkWidget* w) {
  GdkKeymap* km = gdk_keymap_get_for_display(gtk_widget_get_display(w));
  return modsOf(gdk_keymap_get_modifier_state(km));
}

}  // namespace

// State of a drag started here, from StartDataDrag until finish or the destructor reports it. ctx
// stays null until gtk_drag_begin_with_coordinates returns, and CancelDataDrag does nothing before
// that.
struct surfaceDrags::source {
  platform::DragRequest req;
  GdkDragContext* ctx = nullptr;
  dragOutcome outcome;
  // Tells finish not to ask the context for an action after GTK has reported a failure.
  bool failed = false;
};

// A drop waiting for its bytes. ctx carries a reference taken in onDrop and given back in deliver
// or the destructor; time is the drop's timestamp, which gtk_drag_finish needs.
struct surfaceDrags::drop {
  GdkDragContext* ctx;
  double x, y;
  guint time;
  std::shared_ptr<platform::DataDragEvent> drag;
  dropFetch fetch;
  std::vector<std::string> targets;
};

surfaceDrags::surfaceDrags(GtkWidget* area, std::function<bool(platform::SurfaceEvent&)> send,
                           std::function<platform::Point()> cursor)
    : area_(area), send_(std::move(send)), cursor_(std::move(cursor)) {
  // Files can always be dropped, as on macOS where the view takes file URLs from the start.
  formats_ = {std::string(transfer::kFileList)};
  // No default behaviour and no target list are given, so the handlers here must answer each
  // motion with gdk_drag_status and end each drop with gtk_drag_finish themselves.
  gtk_drag_dest_set(area_, static_cast<GtkDestDefaults>(0), nullptr, 0,
                    static_cast<GdkDragAction>(kActionCopy | kActionMove));
  g_signal_connect(area_, "event", G_CALLBACK(&surfaceDrags::onEvent), this);
  g_signal_connect(area_, "drag-motion", G_CALLBACK(&surfaceDrags::onMotion), this);
  g_signal_connect(area_, "drag-leave", G_CALLBACK(&surfaceDrags::onLeave), this);
  g_signal_connect(area_, "drag-drop", G_CALLBACK(&surfaceDrags::onDrop), this);
  g_signal_connect(area_, "drag-data-received", G_CALLBACK(&surfaceDrags::onReceived), this);
  g_signal_connect(area_, "drag-begin", G_CALLBACK(&surfaceDrags::onBegin), this);
  g_signal_connect(area_, "drag-data-get", G_CALLBACK(&surfaceDrags::onGet), this);
  g_signal_connect(area_, "drag-failed", G_CALLBACK(&surfaceDrags::onFailed), this);
  g_signal_connect(area_, "drag-end", G_CALLBACK(&surfaceDrags::onEnd), this);
}

surfaceDrags::~surfaceDrags() {
  // Destroying the surface cancels its drag first.
  CancelDataDrag();
  // This removes all the handlers connected with this object as their data, so area_ must still be
  // alive here. It comes after the cancel so that onFailed and onEnd can still run for it.
  g_signal_handlers_disconnect_by_data(area_, this);
  if (leaveIdle_ != 0) g_source_remove(leaveIdle_);
  if (drop_) g_object_unref(drop_->ctx);
  if (press_ != nullptr) gdk_event_free(press_);
  // A source still present here was not ended by onEnd, and no callback can do it any more. Done
  // is called now with action 0, so the caller still gets its one result.
  if (source_) {
    if (runningSession == &source_->req.Session) runningSession = nullptr;
    auto done = std::move(source_->req.Done);
    auto r = source_->outcome.finish(0, cursor_ ? cursor_() : platform::Point{});
    source_.reset();
    if (done) done(r);
  }
}

void surfaceDrags::SetDropFormats(const std::vector<transfer::Format>& formats) {
  formats_ = formats;
  // The new list replaces the old one, so the file list has to be put back when the caller leaves
  // it out.
  if (std::find(formats_.begin(), formats_.end(), transfer::kFileList) == formats_.end()) {
    formats_.emplace_back(transfer::kFileList);
  }
}

// Keeps a copy of the latest left-button press, since GDK's event is valid only during the handler
// and StartDataDrag needs it later. The release discards it, after which a start is refused. FALSE
// lets the widget's other handlers see the event too.
gboolean surfaceDrags::onEvent(GtkWidget*, GdkEvent* ev, gpointer p) {
  auto* self = static_cast<surfaceDrags*>(p);
  if (ev->type == GDK_BUTTON_PRESS && ev->button.button == 1) {
    if (self->press_ != nullptr) gdk_event_free(self->press_);
    self->press_ = gdk_event_copy(ev);
  } else if (ev->type == GDK_BUTTON_RELEASE && ev->button.button == 1 && self->press_ != nullptr) {
    gdk_event_free(self->press_);
    self->press_ = nullptr;
  }
  return FALSE;
}

// Builds a fresh event from what the source offers now. The raw target names go out through
// targets, because onDrop needs them as well as the formats derived from them to plan its fetch.
std::shared_ptr<platform::DataDragEvent> surfaceDrags::offerOf(GdkDragContext* ctx, std::vector<std::string>& targets) {
  targets = targetNames(ctx);
  auto offered = formatsOfTargets(targets);
  auto d = std::make_shared<platform::DataDragEvent>();
  d->Offer.Formats = offered.formats;
  d->Offer.Operations = operationsOf(gdk_drag_context_get_actions(ctx));
  d->Offer.Suggested = suggestedOf(heldModifiers(area_));
  d->HasFiles = offered.hasFiles;
  // A drag of this process (there is one pointer: a drag offering the session target while
  // ours runs is ours): its session is known without asking the source.
  if (runningSession != nullptr && std::find(targets.begin(), targets.end(), kSessionFormat) != targets.end()) {
    d->Session = *runningSession;
  }
  return d;
}

gboolean surfaceDrags::onMotion(GtkWidget*, GdkDragContext* ctx, gint x, gint y, guint time, gpointer p) {
  auto* self = static_cast<surfaceDrags*>(p);
  self->tracker_.motion();
  std::vector<std::string> targets;
  auto drag = self->offerOf(ctx, targets);
  bool wanted = std::any_of(drag->Offer.Formats.begin(), drag->Offer.Formats.end(), [&](const transfer::Format& f) {
    return std::find(self->formats_.begin(), self->formats_.end(), f) != self->formats_.end();
  });
  // A drag with none of the registered formats is turned down without asking the content. Clearing
  // accepted_ matters, as an earlier motion may have set it.
  if (!wanted) {
    gdk_drag_status(ctx, static_cast<GdkDragAction>(0), time);
    self->accepted_ = false;
    return FALSE;
  }
  platform::SurfaceEvent ev;
  ev.Kind = kDragOver;
  ev.X = x;
  ev.Y = y;
  ev.Drag = drag;
  bool ok = self->send_(ev);
  // The content's choice is limited to what the source offers, then reduced to one action. If it
  // answers copy and move but the source offers only move, the mask leaves move and the action is
  // 4. An answer of true with no offered operation gives action 0, which counts as a refusal.
  transfer::Operation op = ok ? static_cast<transfer::Operation>(drag->Operation & drag->Offer.Operations) : 0;
  unsigned action = actionOf(op);
  self->accepted_ = action != 0;
  self->operation_ = operationsOf(action);
  self->wanted_ = self->accepted_ ? drag->Formats : std::vector<transfer::Format>{};
  gdk_drag_status(ctx, static_cast<GdkDragAction>(action), time);
  // TRUE even after a refusal: the widget is still the drop site, and only the status says that
  // nothing would be taken now.
  return TRUE;
}

void surfaceDrags::onLeave(GtkWidget*, GdkDragContext*, guint, gpointer p) {
  auto* self = static_cast<surfaceDrags*>(p);
  // At most one idle callback is pending. With leave, motion, leave in one loop turn, the second
  // leave is covered by the callback already queued, which flushes whatever state it finds.
  // accepted_ is left alone here because a drop right after this leave still reads it.
  if (!self->tracker_.leave() || self->leaveIdle_ != 0) return;
  // A drop follows a leave at once when there is one: wait for the loop to be idle.
  self->leaveIdle_ = g_idle_add(
      [](gpointer p) -> gboolean {
        auto* self = static_cast<surfaceDrags*>(p);
        self->leaveIdle_ = 0;
        // False when a motion or drop came in between; accepted_ then keeps its value and the
        // content hears nothing.
        if (self->tracker_.flush()) {
          self->accepted_ = false;
          platform::SurfaceEvent ev;
          ev.Kind = kDragLeft;
          ev.Drag = std::make_shared<platform::DataDragEvent>();
          self->send_(ev);
        }
        return G_SOURCE_REMOVE;
      },
      self);
}

gboolean surfaceDrags::onDrop(GtkWidget*, GdkDragContext* ctx, gint x, gint y, guint time, gpointer p) {
  auto* self = static_cast<surfaceDrags*>(p);
  self->tracker_.drop();
  // A drop is refused when the last motion was, or while an earlier drop is still waiting for
  // bytes, since drop_ holds just one.
  if (!self->accepted_ || self->drop_) {
    gtk_drag_finish(ctx, FALSE, FALSE, time);
    return TRUE;
  }
  std::vector<std::string> targets;
  auto drag = self->offerOf(ctx, targets);
  // The content is not asked again before the fetch; the operation and formats it chose at the
  // last motion apply.
  drag->Operation = self->operation_;
  drag->Formats = self->wanted_;
  // The context must outlive this handler, as the bytes can arrive later.
  g_object_ref(ctx);
  self->drop_ = std::unique_ptr<drop>(new drop{ctx, double(x), double(y), time, drag, dropFetch(self->wanted_, targets), targets});
  // True at once when no wanted format has a target to read: nothing would arrive to trigger the
  // delivery, so it happens here with empty data.
  if (self->drop_->fetch.complete()) {
    self->deliver();
    return TRUE;
  }
  for (const auto& t : self->drop_->fetch.targets()) {
    gtk_drag_get_data(self->area_, ctx, gdk_atom_intern(t.c_str(), FALSE), time);
  }
  return TRUE;
}

void surfaceDrags::onReceived(GtkWidget*, GdkDragContext* ctx, gint, gint, GtkSelectionData* sd, guint, guint,
                              gpointer p) {
  auto* self = static_cast<surfaceDrags*>(p);
  // Answers that belong to no pending drop, or to another drag, must not count towards this one.
  if (!self->drop_ || self->drop_->ctx != ctx) return;
  gchar* name = gdk_atom_name(gtk_selection_data_get_target(sd));
  std::string target = name != nullptr ? name : "";
  g_free(name);
  std::optional<std::string> bytes;
  int n = gtk_selection_data_get_length(sd);
  // A negative length means the source gave nothing, while zero is a valid empty value.
  if (n >= 0) {
    const guchar* data = gtk_selection_data_get_data(sd);
    bytes = std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    // An oversized value is treated as if it had not come, and so is an image that fails to
    // convert.
    if (bytes->size() > kMaxClipRepresentation) bytes.reset();
    if (bytes && needsImageConversion("image/png", target)) {
      auto png = toPNG(*bytes);
      bytes = png ? std::optional<std::string>(*png) : std::nullopt;
    }
  }
  // Called even without bytes, because complete() counts answers; a skipped one would leave the
  // drop waiting.
  self->drop_->fetch.received(target, std::move(bytes));
  if (self->drop_->fetch.complete()) self->deliver();
}

void surfaceDrags::deliver() {
  // drop_ is emptied before the content runs, so it is already free for another drop during send_.
  auto d = std::move(drop_);
  d->drag->Data = d->fetch.data();
  platform::SurfaceEvent ev;
  ev.Kind = kDropped;
  ev.X = d->x;
  ev.Y = d->y;
  ev.Drag = d->drag;
  bool taken = send_(ev);
  accepted_ = false;
  // The third argument asks the source to delete its data. It is set only for a drop that was
  // taken as a move, using the operation as the content leaves it.
  gtk_drag_finish(d->ctx, taken, taken && d->drag->Operation == transfer::kOperationMove, d->time);
  g_object_unref(d->ctx);
}

// Returns Ok on each path; a missing press or a failed start is reported through req.Done instead.
base::Status surfaceDrags::StartDataDrag(platform::DragRequest req) {
  if (press_ == nullptr) {
    transfer::Result r;
    r.Err = errDragNeedsPress();
    if (req.Done) req.Done(r);
    return base::Ok();
  }
  CancelDataDrag();
  double x = req.X, y = req.Y;
  // One negative coordinate replaces both: (-1, 40) starts the drag at the press position.
  if (x < 0 || y < 0) {
    x = press_->button.x;
    y = press_->button.y;
  }
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  for (const auto& t : targetsOfData(req.Data, true)) gtk_target_list_add(list, gdk_atom_intern(t.c_str(), FALSE), 0, 0);
  // The targets and actions must be read before req is moved into source_.
  auto ops = actionsOf(req.Operations);
  source_ = std::make_unique<source>();
  source_->req = std::move(req);
  // Points into the heap-allocated source, so it must be cleared before source_ is reset.
  runningSession = &source_->req.Session;
  GdkDragContext* ctx = gtk_drag_begin_with_coordinates(area_, list, static_cast<GdkDragAction>(ops), 1, press_,
                                                         static_cast<int>(x), static_cast<int>(y));
  gtk_target_list_unref(list);
  if (ctx == nullptr) {
    source_->outcome.error(errDragStart());
    finish(nullptr);
    return base::Ok();
  }
  // The drag may already have ended inside the begin call, in which case source_ is gone.
  if (source_) source_->ctx = ctx;
  return base::Ok();
}

void surfaceDrags::CancelDataDrag() {
  if (!source_ || source_->ctx == nullptr) return;
  // Noted before gtk_drag_cancel, so the end it causes is reported as escaped.
  source_->outcome.cancelledByCall();
  gtk_drag_cancel(source_->ctx);
}

void surfaceDrags::onBegin(GtkWidget*, GdkDragContext* ctx, gpointer p) {
  auto* self = static_cast<surfaceDrags*>(p);
  if (!self->source_) return;
  const auto& r = self->source_->req;
  // Without a complete preview GTK keeps its default icon. A 16 by 16 preview needs 16 * 16 * 4 =
  // 1024 bytes; widening to size_t first keeps the product from overflowing int.
  if (r.Preview.empty() || r.Width <= 0 || r.Height <= 0 ||
      r.Preview.size() < static_cast<size_t>(r.Width) * static_cast<size_t>(r.Height) * 4) {
    return;
  }
  // Premultiplied blue, green, red, alpha is cairo's ARGB32 on this byte order.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, r.Width, r.Height);
  int stride = cairo_image_surface_get_stride(s);
  cairo_surface_flush(s);
  unsigned char* px = cairo_image_surface_get_data(s);
  // Copied row by row because cairo's stride may be larger than Width * 4. Direct pixel access
  // needs the flush before it and mark_dirty after it.
  for (int row = 0; row < r.Height; row++) {
    std::copy_n(r.Preview.data() + static_cast<size_t>(row) * r.Width * 4, static_cast<size_t>(r.Width) * 4,
                px + static_cast<size_t>(row) * stride);
  }
  cairo_surface_mark_dirty(s);
  // The negative offset puts the hot spot, not the top left corner, under the pointer.
  cairo_surface_set_device_offset(s, -r.HotX, -r.HotY);
  gtk_drag_set_icon_surface(ctx, s);
  cairo_surface_destroy(s);
}

void surfaceDrags::onGet(GtkWidget*, GdkDragContext*, GtkSelectionData* sd, guint, guint, gpointer p) {
  auto* self = static_cast<surfaceDrags*>(p);
  if (!self->source_) return;
  gchar* name = gdk_atom_name(gtk_selection_data_get_target(sd));
  std::string target = name != nullptr ? name : "";
  g_free(name);
  auto b = bytesForTarget(self->source_->req.Data, target, self->source_->req.Session);
  if (!b) {
    // The receiver gets nothing for this target; the drag reports the error at its end.
    if (!b.error().Is(transfer::ErrFormat())) self->source_->outcome.error(b.error());
    return;
  }
  // 8 is the number of bits per unit, so the data goes out as plain bytes.
  gtk_selection_data_set(sd, gtk_selection_data_get_target(sd), 8, reinterpret_cast<const guchar*>(b->data()),
                         static_cast<gint>(b->size()));
}

// GTK emits this before drag-end, so the failure is only recorded and onEnd reports it. FALSE
// leaves GTK's own failure animation in place.
gboolean surfaceDrags::onFailed(GtkWidget*, GdkDragContext*, GtkDragResult result, gpointer p) {
  auto* self = static_cast<surfaceDrags*>(p);
  if (self->source_) {
    self->source_->failed = true;
    self->source_->outcome.failed(result == GTK_DRAG_RESULT_USER_CANCELLED);
  }
  return FALSE;
}

void surfaceDrags::onEnd(GtkWidget*, GdkDragContext* ctx, gpointer p) { static_cast<surfaceDrags*>(p)->finish(ctx); }

// Reached from onEnd and from a start that gave no context; without a source it does nothing, so
// Done runs once.
void surfaceDrags::finish(GdkDragContext* ctx) {
  if (!source_) return;
  unsigned action = ctx != nullptr && !source_->failed ? gdk_drag_context_get_selected_action(ctx) : 0;
  auto r = source_->outcome.finish(action, cursor_ ? cursor_() : platform::Point{});
  // Done lives inside source_, so it is moved out before the reset. It is called last, when
  // dragging() is already false and the callback may start another drag.
  auto done = std::move(source_->req.Done);
  if (runningSession == &source_->req.Session) runningSession = nullptr;
  source_.reset();
  if (done) done(r);
}

}  // namespace vexa::gtkb
