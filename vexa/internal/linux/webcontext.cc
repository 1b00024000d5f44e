// A page's context menu on the engine's side: WebKit's menu read and described, the window
// handler asked, and the menu refilled from the answer, WebKit's own items kept where the
// answer keeps them so that their actions still work.

#include <atomic>
#include <string>

#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/webmenu.h"
#include "vexa/internal/linux/webview.h"
#include "vexa/internal/linux/window.h"

namespace vexa::gtkb {

namespace {

// Items in numbering order: an item before the items of its submenu.
std::vector<nativeItem> readMenu(WebKitContextMenu* m, std::vector<WebKitContextMenuItem*>& order) {
  std::vector<nativeItem> out;
  for (GList* l = WK(webkit_context_menu_get_items)(m); l != nullptr; l = l->next) {
    auto* it = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    order.push_back(it);
    nativeItem n;
    n.separator = WK(webkit_context_menu_item_is_separator)(it) != FALSE;
    n.action = WK(webkit_context_menu_item_get_stock_action)(it);
    if (!n.separator) {
      // Only the older action type tells an item's label and state.
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      if (GtkAction* a = WK(webkit_context_menu_item_get_action)(it)) {
        const char* label = gtk_action_get_label(a);
        n.label = label != nullptr ? label : "";
        n.enabled = gtk_action_get_sensitive(a) != FALSE;
        n.visible = gtk_action_get_visible(a) != FALSE;
        if (GTK_IS_TOGGLE_ACTION(a)) {
          n.checkable = true;
          n.checked = gtk_toggle_action_get_active(GTK_TOGGLE_ACTION(a)) != FALSE;
        }
      }
      G_GNUC_END_IGNORE_DEPRECATIONS
      if (WebKitContextMenu* sub = WK(webkit_context_menu_item_get_submenu)(it)) n.submenu = readMenu(sub, order);
    }
    out.push_back(std::move(n));
  }
  return out;
}

// The pointer in the view when a button opened the menu.
bool pointerIn(GtkWidget* view, GdkEvent* ev, double& x, double& y) {
  if (ev == nullptr) return false;
  GdkEventType t = gdk_event_get_event_type(ev);
  if (t != GDK_BUTTON_PRESS && t != GDK_BUTTON_RELEASE && t != GDK_2BUTTON_PRESS && t != GDK_3BUTTON_PRESS) return false;
  double rx = 0, ry = 0;
  GdkWindow* win = gtk_widget_get_window(view);
  if (win == nullptr || !gdk_event_get_root_coords(ev, &rx, &ry)) return false;
  gint ox = 0, oy = 0;
  gdk_window_get_origin(win, &ox, &oy);
  x = rx - ox;
  y = ry - oy;
  if (!gtk_widget_get_has_window(view)) {
    GtkAllocation a;
    gtk_widget_get_allocation(view, &a);
    x -= a.x;
    y -= a.y;
  }
  return true;
}

struct contextFill {
  menus& m;
  int64_t owner;
  const std::vector<WebKitContextMenuItem*>& natives;
};

std::string actionName() {
  static std::atomic<uint64_t> n{0};
  return "vexa-context-" + std::to_string(++n);
}

// A plain item of an action that is never enabled.
WebKitContextMenuItem* disabledItem(const std::string& label) {
  GSimpleAction* a = g_simple_action_new(actionName().c_str(), nullptr);
  g_simple_action_set_enabled(a, FALSE);
  WebKitContextMenuItem* it = WK(webkit_context_menu_item_new_from_gaction)(G_ACTION(a), engineLabel(label).c_str(), nullptr);
  g_object_unref(a);
  return it;
}

void fill(WebKitContextMenu* menu, const std::vector<contextEntry>& entries, contextFill& f);

WebKitContextMenuItem* submenuItem(const std::string& label, const std::vector<contextEntry>& entries, contextFill& f) {
  WebKitContextMenu* sub = WK(webkit_context_menu_new)();
  fill(sub, entries, f);
  return WK(webkit_context_menu_item_new_with_submenu)(engineLabel(label).c_str(), sub);
}

WebKitContextMenuItem* appItem(const contextEntry& e, contextFill& f) {
  const platform::MenuItem& m = e.item;
  if (e.hasSubmenu) return submenuItem(m.Label, e.submenu, f);
  if (!m.Enabled) return disabledItem(m.Label);
  if (int stock = contextRoleAction(m.Role); stock != 0) {
    return WK(webkit_context_menu_item_new_from_stock_action_with_label)(static_cast<WebKitContextMenuAction>(stock),
                                                                      engineLabel(m.Label).c_str());
  }
  bool check = m.Type == platform::kCheckbox || m.Type == platform::kRadio;
  // The framework answers a click on a check item with an update; the action keeps its state.
  GSimpleAction* a = check ? g_simple_action_new_stateful(actionName().c_str(), nullptr, g_variant_new_boolean(m.Checked))
                           : g_simple_action_new(actionName().c_str(), nullptr);
  f.m.trackContextAction(f.owner, m.ID, a);
  WebKitContextMenuItem* it = WK(webkit_context_menu_item_new_from_gaction)(G_ACTION(a), engineLabel(m.Label).c_str(), nullptr);
  g_object_unref(a);
  return it;
}

void fill(WebKitContextMenu* menu, const std::vector<contextEntry>& entries, contextFill& f) {
  for (const auto& e : entries) {
    WebKitContextMenuItem* it = nullptr;
    WebKitContextMenuItem* native = e.number > 0 ? f.natives[static_cast<size_t>(e.number) - 1] : nullptr;
    switch (e.kind) {
      case contextEntry::separator:
        it = WK(webkit_context_menu_item_new_separator)();
        break;
      case contextEntry::native:
        it = WEBKIT_CONTEXT_MENU_ITEM(g_object_ref(native));
        if (WebKitContextMenu* sub = WK(webkit_context_menu_item_get_submenu)(native); sub != nullptr && e.hasSubmenu) {
          WK(webkit_context_menu_remove_all)(sub);
          fill(sub, e.submenu, f);
        }
        break;
      case contextEntry::retitled:
        // A stock item keeps its label: it is made anew with the new one.
        it = e.hasSubmenu ? submenuItem(e.item.Label, e.submenu, f)
                          : WK(webkit_context_menu_item_new_from_stock_action_with_label)(
                                WK(webkit_context_menu_item_get_stock_action)(native), engineLabel(e.item.Label).c_str());
        break;
      case contextEntry::disabled:
        it = disabledItem(e.item.Label);
        break;
      case contextEntry::app:
        it = appItem(e, f);
        break;
    }
    WK(webkit_context_menu_append)(menu, it);
    if (e.kind == contextEntry::native) g_object_unref(it);
  }
}

}  // namespace

// What WebKit knows of the element under the menu: it hands its hit test with the menu, so
// the target is filled here, and the framework completes it from the page only where WebKit
// cannot tell, the selected text: only a menu without a selection is known whole.
void describeTarget(WebKitHitTestResult* hit, platform::ContextMenu& req) {
  if (hit == nullptr) return;
  auto text = [](const gchar* s) { return std::string(s != nullptr ? s : ""); };
  platform::ContextTarget& t = req.Target;
  if (WK(webkit_hit_test_result_context_is_link)(hit)) {
    t.LinkURL = text(WK(webkit_hit_test_result_get_link_uri)(hit));
    t.LinkText = text(WK(webkit_hit_test_result_get_link_label)(hit));
  }
  if (WK(webkit_hit_test_result_context_is_image)(hit)) t.ImageURL = text(WK(webkit_hit_test_result_get_image_uri)(hit));
  if (WK(webkit_hit_test_result_context_is_media)(hit)) t.MediaURL = text(WK(webkit_hit_test_result_get_media_uri)(hit));
  t.Editable = WK(webkit_hit_test_result_context_is_editable)(hit);
  req.Complete = !WK(webkit_hit_test_result_context_is_selection)(hit);
}

gboolean webPage::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent* ev, WebKitHitTestResult* hit, gpointer p) {
  auto* self = static_cast<webPage*>(p);
  if (self->gone() || !self->h().HandlesContextMenu()) return FALSE;
  std::vector<WebKitContextMenuItem*> order;
  std::vector<nativeItem> read = readMenu(menu, order);
  platform::ContextMenu req;
  std::vector<const nativeItem*> natives;
  req.Items = describeContext(read, natives);
  req.Pointer = pointerIn(self->widget(), ev, req.X, req.Y);
  describeTarget(hit, req);
  // The handler may close the window: the window and the natives are held until the end.
  auto keep = self->w_.shared_from_this();
  for (auto* n : order) g_object_ref(n);
  platform::ContextMenuResponse ans = self->h().ContextMenu(req);
  gboolean suppress = FALSE;
  if (!ans.Default) {
    menus& m = self->w_.backend().menuService();
    contextFill f{m, m.newContextOwner(keep), order};
    std::vector<contextEntry> entries;
    if (ans.Menu) entries = rewriteContext(ans.Menu->Items, indexContext(req.Items), order.size());
    WK(webkit_context_menu_remove_all)(menu);
    if (!keep->closed) fill(menu, entries, f);
    // An empty menu is not shown at all.
    suppress = WK(webkit_context_menu_get_n_items)(menu) == 0 ? TRUE : FALSE;
  }
  for (auto* n : order) g_object_unref(n);
  return suppress;
}

}  // namespace vexa::gtkb
