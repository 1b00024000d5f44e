// The command palette's entries: sessions and panes from the merged state, then the
// conversations and commands; matching them against the query and ranking them.

#include "cmd/dravo/keys/palitems.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <map>
#include <type_traits>
#include <utility>

#include "base/textutil.h"
#include "base/utf8.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/sidebar/choose.h"
#include "internal/dravo/actions/actions.h"
#include "internal/dravo/client/methods.h"
#include "cmd/dravo/core/calls.h"
#include "pkg/fuzzy/fuzzy.h"

namespace dravo::app {

namespace loc = dravo::locales;

namespace {

constexpr std::string_view dot = " · ";
// A top entry's score: above any match.
constexpr int64_t topScore = 2147483647;

// An underscore, hyphen or space is no word character, so it ends a word and lets the next one
// begin.
bool wordRune(char32_t r) {
  return u_isalpha(static_cast<UChar32>(r)) || u_isdigit(static_cast<UChar32>(r));
}

// Lower-cases one character at a time, with the same mapping wordFrom applies to the text. The two
// must stay alike, or a query word and an equal text would no longer match. The result may differ
// in byte length from the input.
std::string lowered(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto d = base::utf8::Decode(s.substr(i));
    i += d.size;
    base::utf8::Append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(d.rune))));
  }
  return out;
}

bool wordFrom(std::string_view s, size_t i, std::string_view t);

// startsWord with t already lower-cased; s is lowered a character at a time, so texts that
// are looked at for every entry of a ranking cost no allocation.
bool startsWordLow(std::string_view s, std::string_view t) {
  // Tells a word's first character from those inside it. In "prefix_new" both p and n begin a
  // word; in "web2" the digit does not.
  bool inWord = false;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      // ASCII, the usual case, without decoding: a word start whose first letter differs
      // from t's is passed over at once.
      const bool w = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      const char low = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
      // The test for an empty t must come before t[0] is read. An empty t matches at the first
      // word found.
      if (w && !inWord && (t.empty() || low == t[0]) && wordFrom(s, i, t)) return true;
      inWord = w;
      ++i;
      continue;
    }
    // No shortcut on the first byte here, since lower-casing can change a character's bytes, as
    // from "É" to "é".
    const auto d = base::utf8::Decode(s.substr(i));
    const bool w = wordRune(d.rune);
    if (w && !inWord && wordFrom(s, i, t)) return true;
    inWord = w;
    i += d.size;
  }
  return false;
}

// Whether the word of s that begins at i, lower-cased, begins with t.
bool wordFrom(std::string_view s, size_t i, std::string_view t) {
  // j walks the bytes of s and k counts the bytes of t matched so far. For "Panes", "pan" reaches
  // k = 3 and matches; "panel" stops at k = 4, where s meets l, and fails.
  size_t j = i, k = 0;
  while (k < t.size() && j < s.size()) {
    const auto e = base::utf8::Decode(s.substr(j));
    // Keeps the match within one word. A t that itself holds a non-word character, like "new_w",
    // stops here and does not match.
    if (!wordRune(e.rune)) break;
    char buf[4];
    const auto low = static_cast<char32_t>(u_tolower(static_cast<UChar32>(e.rune)));
    size_t n = 0;
    // An ASCII result goes straight into the buffer; anything else is encoded, at most four bytes
    // in UTF-8, which is the buffer's size.
    if (low < 0x80 && e.valid) {
      buf[n++] = static_cast<char>(low);
    } else {
      std::string enc = base::utf8::Encode(low);
      n = enc.size();
      std::copy(enc.begin(), enc.end(), buf);
    }
    // Compares no more bytes than t has left.
    const size_t take = std::min(n, t.size() - k);
    if (std::string_view(buf, take) != t.substr(k, take)) break;
    k += take;
    j += e.size;
  }
  return k == t.size();
}

// One ranking's scratch: the matcher, its result and the query's words lower-cased.
struct matchPass {
  // A reference, so the matcher must outlive the pass. r is reused as well: each Find for the next
  // entry or word overwrites it, and match copies out what it needs first.
  kelvo::fuzzy::Matcher& m;
  kelvo::fuzzy::Result r;
  // This and words are views into the caller's query, which must stay alive and unchanged as long
  // as the pass is used.
  std::string_view trimmed;
  std::vector<std::string_view> words;
  // low[i] is words[i] lower-cased, worked out once here and not again for each entry.
  std::vector<std::string> low;

  matchPass(kelvo::fuzzy::Matcher& matcher, std::string_view query) : m(matcher) {
    trimmed = base::text::TrimSpace(query);
    words = base::text::Fields(trimmed);
    for (auto w : words) low.push_back(lowered(w));
  }

  // Tries the whole query on the title first, then each word by itself on the title, the detail
  // and the search words. An entry fits only if no word is left unfound.
  paletteFit match(const paletteItem& it) {
    paletteFit f;
    // A blank query fits everything, with no hits to highlight.
    if (trimmed.empty()) {
      f.ok = true;
      return f;
    }
    if (m.Find(trimmed, it.title, &r)) {
      f.ok = true;
      // A whole-query match weighs twice as much as a single word's: a matcher score of 50 counts
      // 200 here and 100 in the loop below.
      f.score = 4 * static_cast<int64_t>(r.Score);
      f.hits.assign(r.Positions.begin(), r.Positions.end());
      return f;
    }
    // A one-word query is the whole query, which did not match the title.
    const bool one = words.size() == 1;
    for (size_t i = 0; i < words.size(); ++i) {
      if (!one && m.Find(words[i], it.title, &r)) {
        f.hits.insert(f.hits.end(), r.Positions.begin(), r.Positions.end());
        f.score += 2 * static_cast<int64_t>(r.Score);
      } else if (startsWordLow(it.detail, low[i]) || startsWordLow(it.words, low[i])) {
        // Counts the word's bytes, so longer words weigh more. For the query "new far", a "far"
        // found only in the detail adds 4 * 3 = 12 and no highlight.
        f.score += 4 * static_cast<int64_t>(words[i].size());
      } else {
        // One unfound word drops the entry, together with the hits and score gathered from the
        // words before it.
        return {};
      }
    }
    // Words can hit the title out of order and overlap: {4, 5} and then {0, 4} become {0, 4, 5}.
    // paletteSpans looks positions up by binary search and needs them ascending.
    std::sort(f.hits.begin(), f.hits.end());
    f.hits.erase(std::unique(f.hits.begin(), f.hits.end()), f.hits.end());
    f.ok = true;
    return f;
  }
};

// Empty parts take their separator with them: "", "web", "", "~/code" gives "web · ~/code".
std::string joinDot(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!out.empty()) out += dot;
    out += p;
  }
  return out;
}

}  // namespace

// --- Records -------------------------------------------------------------------------------

int paletteGroup(const paletteItem& it) {
  // The pane is tested first because a pane's entry sets session too and would otherwise count as
  // a session. The result is an index into paletteGroups.
  if (it.pane != nullptr) return 1;
  if (it.session != nullptr) return 0;
  if (it.conv != nullptr) return 2;
  return 3;
}

// The order must match the numbers paletteGroup returns.
const std::array<std::function<std::string()>, 4>& paletteGroups() {
  static const auto* g = new std::array<std::function<std::string()>, 4>{
      [] { return loc::PaletteSessions(); },
      [] { return loc::PalettePanes(); },
      [] { return loc::PaletteConversations(); },
      [] { return loc::PaletteCommands(); },
  };
  return *g;
}

// --- Matching and ranking ------------------------------------------------------------------

bool startsWord(std::string_view s, std::string_view t) { return startsWordLow(s, lowered(t)); }

// Prepares the query for a single entry. For a list, rankList shares one pass instead, so the
// query is split and lower-cased once.
paletteFit paletteMatch(kelvo::fuzzy::Matcher& m, std::string_view query, const paletteItem& it) {
  matchPass p(m, query);
  return p.match(it);
}

namespace {

// Ranks a list that is kept (its matching entries copied) or given up (moved).
template <class List>
std::vector<paletteItem> rankList(List&& items, std::string_view query) {
  // Declared before the pass, which holds a reference to it.
  kelvo::fuzzy::Matcher m;
  matchPass p(m, query);
  std::vector<paletteItem> kept;
  for (auto& it : items) {
    paletteFit f = p.match(it);
    if (!f.ok && !it.top) continue;
    // The list's constness decides: elements of a const list are copied and the caller keeps them,
    // others are moved out.
    if constexpr (std::is_const_v<std::remove_reference_t<decltype(it)>>) {
      kept.push_back(it);
    } else {
      kept.push_back(std::move(it));
    }
    // Reads it.top after it may have been moved from, so top has to remain a plain flag that a
    // move leaves unchanged.
    kept.back().score = it.top ? topScore : f.score;
    kept.back().hits = std::move(f.hits);
  }
  // Without a query the entries keep the order they were built in.
  if (p.trimmed.empty()) return kept;
  // Sort positions rather than the entries themselves, then move each entry once.
  std::vector<std::pair<int64_t, size_t>> order(kept.size());
  for (size_t i = 0; i < kept.size(); ++i) order[i] = {kept[i].score, i};
  // Compares scores only, highest first, and being stable leaves equal ones in build order: scores
  // 12, 40, 12 give positions 1, 0, 2.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<paletteItem> out;
  out.reserve(kept.size());
  for (const auto& [score, i] : order) out.push_back(std::move(kept[i]));
  return out;
}

}  // namespace

std::vector<paletteItem> paletteRank(const std::vector<paletteItem>& items, std::string_view query) {
  return rankList(items, query);
}

// Chosen for a temporary or moved list, which is used up and must not be read afterwards.
std::vector<paletteItem> paletteRank(std::vector<paletteItem>&& items, std::string_view query) {
  return rankList(std::move(items), query);
}

// The partition is stable, so both the harmless and the dangerous entries keep their order among
// themselves.
void dangerLast(std::vector<paletteItem>& commands) {
  std::stable_partition(commands.begin(), commands.end(), [](const paletteItem& it) { return !it.danger; });
}

// Cuts the title into runs of highlighted and plain text. hits are byte offsets into the title in
// ascending order: "Pane" with {0, 1} gives an accented "Pa" and a plain "ne".
std::vector<vexa::ui::Span> paletteSpans(std::string_view title, const std::vector<int64_t>& hits,
                                         const palette& pal) {
  auto span = [](std::string_view text) {
    vexa::ui::Span s;
    s.Text = std::string(text);
    return s;
  };
  if (hits.empty()) return {span(title)};
  auto isHit = [&](size_t at) { return std::binary_search(hits.begin(), hits.end(), static_cast<int64_t>(at)); };
  auto styled = [&](std::string_view text, bool hit) {
    vexa::ui::Span s = span(text);
    if (hit) {
      s.Color = pal.accent;
      s.Weight = 650;
    }
    return s;
  };
  std::vector<vexa::ui::Span> out;
  bool hit = isHit(0);
  size_t start = 0;
  for (size_t i = 0; i < title.size();) {
    const bool h = isHit(i);
    if (h != hit) {
      out.push_back(styled(title.substr(start, i - start), hit));
      start = i;
      hit = h;
    }
    // Steps by whole characters, so a span never ends inside one and a hit counts only at a
    // character's first byte.
    i += base::utf8::Decode(title.substr(i)).size;
  }
  // The loop pushes a run only when the next one begins, so the last run is added here.
  out.push_back(styled(title.substr(start), hit));
  return out;
}

// --- The app's entries ---------------------------------------------------------------------

void App::resetPalette() {
  // Starting from a fresh state drops the old query, custom entries and conversations-only mode.
  // Only the list and scroll objects are carried over, and gen counts on from its old value, so
  // these must be taken before pal is replaced.
  paletteState fresh;
  fresh.open = true;
  fresh.reveal = true;
  fresh.gen = pal.gen + 1;
  fresh.list = std::move(pal.list);
  fresh.scroll = std::move(pal.scroll);
  pal = std::move(fresh);
}

void App::openPalette() {
  resetPalette();
  loadConversations();
}

std::vector<paletteItem> App::paletteItems() {
  if (pal.custom) return *pal.custom;
  if (pal.only) return conversationItems();
  std::vector<paletteItem> out = sessionItems();
  for (auto& it : paneItems()) out.push_back(std::move(it));
  std::vector<paletteItem> convs = conversationItems();
  // With nothing typed, five conversations at most come before the commands; a query searches them
  // all.
  if (pal.query.empty() && convs.size() > 5) convs.resize(5);
  for (auto& it : convs) out.push_back(std::move(it));
  for (auto& it : commandItems()) out.push_back(std::move(it));
  return out;
}

std::vector<paletteItem> App::paletteRanked() {
  // Custom entries stay the caller's: only those that match are copied.
  if (pal.custom) return paletteRank(*pal.custom, pal.query);
  // The built list is a temporary, so this takes the overload that moves entries.
  return paletteRank(paletteItems(), pal.query);
}

// Each entry's session pointer leads into the app's state and is good only until that changes, so
// a list must be rebuilt after a change. The run function therefore works from copied ids.
std::vector<paletteItem> App::sessionItems() {
  std::map<std::string, std::string> projects;
  for (const auto& p : st.Projects) projects[p.ID] = p.Name;
  // The first nine of the sidebar's order take Cmd and their digit.
  std::map<std::string, int> digit;
  for (const auto& id : visibleOrder()) {
    if (digit.size() == 9) break;
    // The size is read before the insertion, so the first id gets 1 and the ninth 9.
    digit.emplace(id, static_cast<int>(digit.size()) + 1);
  }
  const std::string sessionsTitle = loc::PaletteSessions();
  std::vector<paletteItem> out;
  for (const auto& h : hosts) {
    for (const auto& g : hostGroups(h)) {
      for (const auto& gs : g.sessions) {
        const proto::Session* s = sessionByID(gs.ID);
        if (s == nullptr) continue;
        const hostPtr sh = hostOf(s->ID);
        std::string project;
        if (auto it = projects.find(s->Project); it != projects.end() && it->second != sessionsTitle) {
          project = it->second;
        }
        paletteItem it;
        it.session = s;
        it.title = s->DisplayName(set.SessionName);
        it.detail = joinDot({sh->name, project, s->Process, sh->shortDir(s->WorkDir())});
        if (auto lb = sbLabels.find(s->ID); lb != sbLabels.end()) {
          it.detail += dot;
          it.detail += lb->second;
        }
        if (auto d = digit.find(s->ID); d != digit.end()) {
          it.keys[0] = actions::Label("CmdOrCtrl+" + std::to_string(d->second));
        }
        std::weak_ptr<App> weak = weak_from_this();
        it.run = [weak, id = s->ID, projectID = s->Project] {
          auto self = weak.lock();
          if (!self) return;
          // Unfolds the session's project first, so that the sidebar does not keep the chosen
          // session hidden.
          self->pr.Collapsed.erase(projectID);
          showSession(*self, id);
        };
        out.push_back(std::move(it));
      }
    }
  }
  return out;
}

std::vector<paletteItem> App::paneItems() {
  std::vector<paletteItem> out;
  std::weak_ptr<App> weak = weak_from_this();
  for (const auto& h : hosts) {
    for (const auto& g : hostGroups(h)) {
      for (const auto& gs : g.sessions) {
        const proto::Session* s = sessionByID(gs.ID);
        // A lone pane gets no entry, as its session's entry already leads there. Panes of other
        // workspaces count: one here and one elsewhere make two, and both are listed.
        if (s == nullptr || s->Panes.size() + s->Others.size() <= 1) continue;
        const std::string name = s->DisplayName(set.SessionName);
        const hostPtr sh = hostOf(s->ID);
        const bool several = s->Workspaces.size() > 1;
        auto add = [&](const proto::Pane& p, int workspace, std::string leader) {
          paletteItem it;
          it.session = s;
          it.pane = &p;
          it.title = p.PaneName();
          it.detail = name;
          if (several) {
            it.detail += dot;
            it.detail += loc::PaletteWorkspace(std::to_string(workspace));
          }
          // The directory is left out when it would only repeat the session's name or the pane's
          // title.
          if (std::string dir = sh->shortDir(p.WorkDir()); !dir.empty() && dir != name && dir != it.title) {
            it.detail += dot;
            it.detail += dir;
          }
          it.keys[1] = std::move(leader);
          // The fixed words at the end let a query of "pane" or "window" find these entries
          // whatever they are titled.
          it.words = name + " " + p.Process + " " + p.Agent + " pane window";
          it.run = [weak, sid = s->ID, pane = p.ID] {
            if (auto self = weak.lock()) self->jumpToPane(sid, pane);
          };
          out.push_back(std::move(it));
        };
        for (size_t k = 0; k < s->Panes.size(); ++k) {
          std::string leader;
          if (s->ID == selected && k < 10) {
            // Only the selected session's first ten panes have a digit, with 0 standing for the
            // tenth: k = 0 gives 1, k = 8 gives 9 and k = 9 gives 0.
            leader = prefixKeys("prefix_select_" + std::to_string((k + 1) % 10));
          }
          add(s->Panes[k], s->Workspace, std::move(leader));
        }
        // These carry their own workspace number and get no leader key.
        for (const auto& p : s->Others) add(p, p.Workspace, {});
      }
    }
  }
  return out;
}

void App::jumpToPane(const std::string& sid, const std::string& pane) {
  const proto::Session* s = sessionByID(sid);
  if (s == nullptr) return;
  pr.Collapsed.erase(s->Project);
  if (sid != selected) selectSession(sid);
  // Looked up again because selecting a session may change the state that the earlier pointer led
  // into.
  s = sessionByID(sid);
  if (s == nullptr) return;
  // Found among the session's current panes, so focus can move at once without asking the daemon.
  if (s->PaneByID(pane) != nullptr) {
    setFocus(*s, pane);
    moveKeys("palette");
    return;
  }
  // The pane lies in another workspace: the daemon shows it and focus follows.
  focus[sid] = pane;
  client::FocusParams p;
  p.Session = sid;
  p.Pane = pane;
  call(sid, "focus", paramsOf(p));
}

}  // namespace dravo::app
