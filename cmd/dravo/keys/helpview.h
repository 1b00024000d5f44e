#pragma once

// The key-binding help: every key the main window answers to, grouped by where it acts, with
// a search over them. UI thread only.

#include <string>
#include <string_view>
#include <vector>

#include "vexa/ui/engine.h"
#include "vexa/ui/span.h"

namespace dravo::app {

struct palette;

// The overlay's state, held by App as help. Whoever opens it sets open and clears query and
// scroll.
struct helpState {
  bool open = false;
  std::string query;
  vexa::ui::ScrollState scroll;
};

// One line of the list.
struct helpRow {
  std::string group;  // the title of its group
  std::string keys;   // the key text as shown
  std::string what;   // what the key does
  bool operator==(const helpRow&) const = default;
};

// The app's words for a kelvo binding: kelvo's windows are the app's panes, so those actions
// say so; every other action keeps the binding's description.
std::string paneWords(std::string_view key, std::string_view description, bool submenu, std::string_view action);

// The key text as its key cap shows it: a last word such as "h/l" reads "h or l".
std::string keyCap(std::string_view keys);

// The description with the first case-insensitive occurrence of the whole query marked.
std::vector<vexa::ui::Span> helpSpans(std::string_view what, std::string_view query, const palette& pal);

}  // namespace dravo::app
