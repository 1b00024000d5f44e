// Exploring the sidebar's sessions with the keyboard: a cursor over the sessions in sidebar
// order, moved and acted on by kelvo's "sidebar" key bindings.

#include <charconv>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "internal/config/default_keys.h"
#include "internal/config/registry.h"
#include "vexa/ui/components.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace ui = vexa::ui;

namespace {

// The action of key name in kelvo's sidebar section; empty for none.
std::string sidebarAction(const kelvoKeys& tk, const std::string& name) {
  if (name == "esc") return "exit";
  if (!tk.reg) return {};
  const auto& tables = kelvo::config::keybindTables();
  for (size_t i = 0; i < tables.size(); ++i) {
    if (tables[i].name == "sidebar") {
      const auto t = static_cast<kelvo::config::Table>(i);
      return tk.reg->lookupKey(name, tk.reg->sectionMap(t));
    }
  }
  return {};
}

}  // namespace

void App::exploreSidebar() {
  if (sideKeys.on) {
    sideKeys.on = false;
    defer_([this] { focusTerminal(); });
    return;
  }
  if (!sidebarShown()) toggleSidebar();
  sideKeys.on = true;
  sideKeys.cursor = selected;
}

void App::sidebarKey(const std::string& name) {
  const std::vector<std::string> order = visibleOrder();
  auto end = [this] {
    sideKeys.on = false;
    defer_([this] { focusTerminal(); });
  };
  if (order.empty()) {
    end();
    return;
  }
  const int last = static_cast<int>(order.size()) - 1;
  int i = 0;
  for (int k = 0; k <= last; ++k) {
    if (order[static_cast<size_t>(k)] == sideKeys.cursor) i = k;
  }
  std::string action;
  {
    std::lock_guard lock(tk.mu);
    action = sidebarAction(tk, name);
  }
  const std::string& at = order[static_cast<size_t>(i)];
  if (action == "cursor_down") {
    i = std::min(i + 1, last);
  } else if (action == "cursor_up") {
    i = std::max(i - 1, 0);
  } else if (action == "first") {
    i = 0;
  } else if (action == "last") {
    i = last;
  } else if (action.starts_with("jump_")) {
    const std::string_view n = std::string_view(action).substr(5);
    int v = 0;
    auto [p, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
    if (ec == std::errc() && p == n.data() + n.size() && !n.empty() && v >= 1 && v <= last + 1) i = v - 1;
  } else if (action == "expand") {
    selectSession(at);
  } else if (action == "activate") {
    selectSession(at);
    end();
    return;
  } else if (action == "rename") {
    end();
    if (sessionByID(at) != nullptr) {
      renaming = at;
      renamingProject.clear();
      renameBuf.clear();
      renameFrames = 0;
    }
    return;
  } else if (action == "kill") {
    closeSession(at, true);
  } else if (action == "new_session") {
    end();
    newSession("");
    return;
  } else if (action == "palette") {
    end();
    openPalette();
    return;
  } else if (action == "help") {
    end();
    if (!help.open) toggleHelp();
    return;
  } else if (action == "exit" || action == "switch_edge") {
    end();
    return;
  }
  sideKeys.cursor = order[static_cast<size_t>(std::min(i, last))];
}

void App::sidebarKeysView(ui::Context& c) {
  if (!sideKeys.on) return;
  c.Key("sidebar-keys");
  ui::Element e = ui::Box(c).Width(0).Height(0).Focusable().FocusRing(false).AutoFocus();
  e.Label(loc::KeysSidebarLabel()).TextCaret({});
  e.HandleInput([this](const ui::InputEvent& ev) {
    if (ev.Kind == ui::InputKeyDown) {
      // A character key's text follows as its own event.
      if (byText(ev.Mods, ev.Key)) return true;
      if (auto name = keyString(ev.Mods, ev.Key)) sidebarKey(*name);
      return true;
    }
    if (ev.Kind == ui::InputText) {
      for (char32_t r : base::utf8::ToRunes(ev.Text)) sidebarKey(base::utf8::Encode(r));
      return true;
    }
    return false;
  });
}

}  // namespace dravo::app
