#pragma once

// Data drags onto and from a surface's widget with gtk_drag_*: drops become surface events 23
// (over), 24 (left) and 25 (dropped, with the accepted formats fetched first); the toolkit's
// leave before a drop never reaches the content. A drag the content starts serves its data
// per target when a destination asks and reports its end once, Escape told from a drop
// nobody took.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "vexa/internal/linux/dragrules.h"
#include "vexa/internal/platform/surface.h"

namespace vexa::gtkb {

class surfaceDrags {
 public:
  // `send` hands an event to the content and gives its answer; `cursor` is the pointer in
  // the framework's screen coordinates.
  surfaceDrags(GtkWidget* area, std::function<bool(platform::SurfaceEvent&)> send,
               std::function<platform::Point()> cursor);
  ~surfaceDrags();
  surfaceDrags(const surfaceDrags&) = delete;
  surfaceDrags& operator=(const surfaceDrags&) = delete;

  // The surface operations.
  void SetDropFormats(const std::vector<transfer::Format>& formats);
  base::Status StartDataDrag(platform::DragRequest req);
  void CancelDataDrag();
  bool dragging() const { return source_ != nullptr; }

 private:
  struct source;
  struct drop;
  std::shared_ptr<platform::DataDragEvent> offerOf(GdkDragContext* ctx, std::vector<std::string>& targets);
  void deliver();
  void finish(GdkDragContext* ctx);

  static gboolean onEvent(GtkWidget*, GdkEvent* ev, gpointer self);
  static gboolean onMotion(GtkWidget*, GdkDragContext* ctx, gint x, gint y, guint time, gpointer self);
  static void onLeave(GtkWidget*, GdkDragContext* ctx, guint time, gpointer self);
  static gboolean onDrop(GtkWidget*, GdkDragContext* ctx, gint x, gint y, guint time, gpointer self);
  static void onReceived(GtkWidget*, GdkDragContext* ctx, gint x, gint y, GtkSelectionData* sd, guint info, guint time,
                         gpointer self);
  static void onBegin(GtkWidget*, GdkDragContext* ctx, gpointer self);
  static void onGet(GtkWidget*, GdkDragContext* ctx, GtkSelectionData* sd, guint info, guint time, gpointer self);
  static gboolean onFailed(GtkWidget*, GdkDragContext* ctx, GtkDragResult result, gpointer self);
  static void onEnd(GtkWidget*, GdkDragContext* ctx, gpointer self);

  GtkWidget* area_;
  std::function<bool(platform::SurfaceEvent&)> send_;
  std::function<platform::Point()> cursor_;
  std::vector<transfer::Format> formats_;
  // The press a drag starts from, in the widget.
  GdkEvent* press_ = nullptr;
  // Drops.
  dropTracker tracker_;
  bool accepted_ = false;
  transfer::Operation operation_ = transfer::kOperationNone;
  std::vector<transfer::Format> wanted_;
  std::unique_ptr<drop> drop_;
  guint leaveIdle_ = 0;
  // The running drag started here.
  std::unique_ptr<source> source_;
};

}  // namespace vexa::gtkb
