// Page context menus: the web view's own menu offered to the application's listeners, who may
// edit, replace or refuse it; entries left alone keep their built-in actions.

#include <cmath>
#include <mutex>

#include "vexa/window.h"
#include "vexa/window_internal.h"

namespace vexa {

namespace {

// Whether the target the page recorded belongs to this request: a keyboard request always
// does; a pointer request when the points agree within two points (scaled by the zoom).
bool recordedFor(const Window::contextTargetRecord& rec, const platform::ContextMenu& req, Window& w) {
  if (!req.Pointer) return true;
  double zoom = w.native_ ? w.native_->Zoom() : 1;
  // The negated test also catches NaN; an unusable zoom counts as 1.
  if (!(zoom > 0) || !std::isfinite(zoom)) zoom = 1;
  // At zoom 1.5 a recorded x of 100 becomes 150 and the tolerance 3, so requests from 147 to 153
  // match. Below zoom 1 the tolerance stays 2.
  double tol = 2 * std::max(zoom, 1.0);
  return std::abs(zoom * rec.X - req.X) <= tol && std::abs(zoom * rec.Y - req.Y) <= tol;
}

void fill(std::string& field, const std::string& recorded) {
  if (field.empty()) field = recorded;
}

}  // namespace

void Window::recordContextTarget(platform::ContextTarget t, double x, double y) {
  // Without listeners nobody would read the record. Otherwise the newest target replaces the one
  // before.
  if (onContextMenu.len() == 0) return;
  contextTarget_ = contextTargetRecord{std::move(t), x, y};
}

std::function<void()> Page::OnContextMenu(std::function<void(ContextMenuEvent&)> fn) {
  static std::once_flag once;
  // The hook is set with the first listener, and once only, however many pages or threads
  // register.
  std::call_once(once, [] { pageHooks().contextMenu = contextMenu; });
  return w->onContextMenu.add(std::move(fn));
}

std::vector<MenuItemPtr> contextItems(const std::vector<platform::MenuItem>& items) {
  std::vector<MenuItemPtr> out;
  for (const auto& p : items) {
    MenuItem it;
    it.ID = p.Name;
    it.Label = p.Label;
    it.Accelerator = p.Accelerator;
    it.Disabled = !p.Enabled;
    it.Hidden = !p.Visible;
    it.Checked = p.Checked;
    if (p.Type == platform::kSeparator) it.Type = "separator";
    if (p.Type == platform::kCheckbox) it.Type = "checkbox";
    if (p.Type == platform::kRadio) it.Type = "radio";
    // Comes after the type checks, so an entry with a submenu is a submenu whatever its type says.
    if (p.Submenu) {
      it.Type = "submenu";
      it.Submenu = contextItems(p.Submenu->Items);
    }
    auto item = NewItem(std::move(it));
    // This number is what later ties an entry to the built-in one, in onceEach and sameItems.
    setNativeNumber(item, p.Native);
    out.push_back(item);
  }
  return out;
}

// Keeps the first entry of each native number, in reading order with submenus included, since seen
// is shared by all levels. Entries numbered 0 are not built-in and all stay: 7, 0, 7, 0 becomes 7,
// 0, 0.
void onceEach(platform::Menu& m, std::set<int64_t>& seen) {
  std::vector<platform::MenuItem> kept;
  for (auto& it : m.Items) {
    if (it.Native != 0 && !seen.insert(it.Native).second) continue;
    if (it.Submenu) onceEach(*it.Submenu, seen);
    kept.push_back(std::move(it));
  }
  m.Items = std::move(kept);
}

// True only for an untouched menu: same entries, same order, same state. An entry numbered 0 or
// hidden makes the lists differ, even if both have it.
bool sameItems(const std::vector<platform::MenuItem>& a, const std::vector<platform::MenuItem>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    const auto& x = a[i];
    const auto& y = b[i];
    if (x.Native == 0 || x.Native != y.Native || !x.Visible || x.Label != y.Label || x.Enabled != y.Enabled ||
        x.Checked != y.Checked || x.Accelerator != y.Accelerator) {
      return false;
    }
    if (x.Submenu.has_value() != y.Submenu.has_value()) return false;
    if (x.Submenu && !sameItems(x.Submenu->Items, y.Submenu->Items)) return false;
  }
  return true;
}

platform::ContextMenuResponse contextMenu(Window& w, const platform::ContextMenu& req) {
  platform::ContextTarget t = req.Target;
  // The recorded target only fills gaps: what the request itself says wins, and a complete request
  // ignores the record.
  if (w.contextTarget_ && !req.Complete && recordedFor(*w.contextTarget_, req, w)) {
    const auto& r = w.contextTarget_->target;
    fill(t.LinkURL, r.LinkURL);
    fill(t.LinkText, r.LinkText);
    fill(t.ImageURL, r.ImageURL);
    fill(t.MediaURL, r.MediaURL);
    fill(t.SelectionText, r.SelectionText);
    t.Editable = t.Editable || r.Editable;
  }
  // Dropped whether used or not, so it cannot describe a later request.
  w.contextTarget_.reset();
  auto menu = NewMenu(contextItems(req.Items));
  menu->SetTransient(true);
  ContextMenuEvent ev;
  ev.LinkURL = t.LinkURL;
  ev.LinkText = t.LinkText;
  ev.ImageURL = t.ImageURL;
  ev.MediaURL = t.MediaURL;
  ev.SelectionText = t.SelectionText;
  ev.Editable = t.Editable;
  ev.FrameURL = req.Target.FrameURL;
  ev.Menu = menu;
  w.onContextMenu.fire(ev);
  // False without a menu means refused; true without one, below, means the menu was left
  // unchanged.
  if (ev.DefaultPrevented() || !ev.Menu) return {false, std::nullopt};
  // The listener may have put another menu in the event, so the window holds that one after this
  // function returns.
  w.shownContextMenu_ = ev.Menu;
  auto copy = snapshot(ev.Menu).value_or(platform::Menu{});
  std::set<int64_t> seen;
  onceEach(copy, seen);
  // Compared before the separators are tidied, as tidying could make an untouched menu look
  // edited.
  if (sameItems(copy.Items, req.Items)) return {true, std::nullopt};
  copy.TidySeparators();
  return {false, std::move(copy)};
}

}  // namespace vexa
