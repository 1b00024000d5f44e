#pragma once

// The command palette's records: one entry, the palette's state, and the matching and ranking
// of entries against the typed query. App builds the entries (palitems.cc) every frame the
// palette shows; nothing here is cached between frames.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/dravo/proto/proto.h"
#include "vexa/ui/list.h"
#include "vexa/ui/span.h"

namespace kelvo::fuzzy {
class Matcher;
}  // namespace kelvo::fuzzy

namespace dravo::app {

struct host;
struct palette;
using hostPtr = std::shared_ptr<host>;

// An ended (or running) agent conversation and the machine it lives on.
struct hostConversation {
  hostPtr host;
  proto::Conversation conv;
};

// One palette entry. The references point into the app's state of the frame that built the
// entry and are not kept beyond it; run captures ids, never these references.
struct paletteItem {
  const proto::Session* session = nullptr;
  const proto::Pane* pane = nullptr;
  const hostConversation* conv = nullptr;
  std::string title;
  std::string detail;
  // The app's shortcut as glyphs, then the leader-key sequence; either may be empty.
  std::array<std::string, 2> keys;
  std::function<void()> run;
  int64_t score = 0;
  std::vector<int64_t> hits;  // byte offsets into title
  std::string words;          // searched, never shown
  bool top = false;           // kept whatever the query, ranked first
  bool danger = false;        // destructive: drawn in the danger colour, after other commands
};

// The entry's group: 0 sessions, 1 panes, 2 conversations, 3 commands.
int paletteGroup(const paletteItem& it);
// The group titles in group order.
const std::array<std::function<std::string()>, 4>& paletteGroups();

struct paletteState {
  bool open = false;
  std::string query;
  int64_t index = 0;  // in the ranked list, not in the drawn rows
  vexa::ui::ListState list;
  bool reveal = false;
  std::vector<hostConversation> convs;
  bool only = false;  // conversations only
  int64_t gen = 0;    // raised at every opening
  std::optional<std::vector<paletteItem>> custom;
  std::string customLabel;
};

// What one entry's match against the query gives.
struct paletteFit {
  int64_t score = 0;
  std::vector<int64_t> hits;
  bool ok = false;
};

// Matches one entry: the whole query fuzzily against the title, else word by word against
// the title fuzzily or the detail and words at word starts. m is reused for a whole ranking.
paletteFit paletteMatch(kelvo::fuzzy::Matcher& m, std::string_view query, const paletteItem& it);
// Whether a word of s (runs of letters and digits of any script, lower-cased) begins with
// t lower-cased.
bool startsWord(std::string_view s, std::string_view t);
// The entries that match, best first with equal scores in build order; an empty trimmed
// query keeps the build order. score and hits are filled in. A kept list gives copies of its
// matching entries, a given-up one its entries themselves.
std::vector<paletteItem> paletteRank(const std::vector<paletteItem>& items, std::string_view query);
std::vector<paletteItem> paletteRank(std::vector<paletteItem>&& items, std::string_view query);
// Commands without danger first, each side in its order.
void dangerLast(std::vector<paletteItem>& commands);
// The title as spans, its matched characters emphasised in the accent colour.
std::vector<vexa::ui::Span> paletteSpans(std::string_view title, const std::vector<int64_t>& hits,
                                         const palette& pal);

}  // namespace dravo::app
