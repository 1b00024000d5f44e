/*
 * Holds the built-in glyph sets, loads the user's sets from JSON files and publishes the active
 * one. A reload decodes and checks each file, swaps in the new map of user sets and then
 * refreshes; a refresh resolves the active id along its inheritance chain and stores the result
 * for lock-free reading through Glyphs, with a few glyphs passed on to the overlay. An empty glyph
 * means "keep the default" throughout. The refresh lock is taken before the glyph lock, so code
 * holding the glyph lock must not start a refresh.
 */
#include "internal/theme/glyphs.h"

#include <dirent.h>
#include <utf8proc.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/json.h"
#include "base/utf8.h"
#include "internal/overlay/chrome.h"
#include "internal/theme/userthemes.h"

namespace kelvo::theme {
namespace {

namespace json = base::json;

// The width is left unchecked, though the text must still be printable.
constexpr int kNoCheck = -1;
constexpr int kStateBudget = 0;  // 1 or 2 cells

// Ties a JSON key to a member and its width in cells. Decoding, checking, merging and the ASCII
// test all walk the table of these, so a GlyphSet field without a row would be skipped by all
// four.
struct glyphRole {
  std::string_view name;
  std::string GlyphSet::*field;
  int budget;
};

using G = GlyphSet;
const glyphRole kGlyphRoles[] = {
    {"close", &G::Close, 1},
    {"maximize", &G::Maximize, 1},
    {"minimize", &G::Minimize, 1},
    {"dot", &G::Dot, 1},
    {"pill_left", &G::PillLeft, 1},
    {"pill_right", &G::PillRight, 1},
    {"rule", &G::Rule, 1},
    {"separator", &G::Separator, kNoCheck},
    {"arrow_left", &G::ArrowLeft, 1},
    {"arrow_right", &G::ArrowRight, 1},
    {"focus", &G::Focus, 1},
    {"marker", &G::Marker, 1},
    {"section_sessions", &G::SectionSessions, 1},
    {"section_terminals", &G::SectionTerminals, 1},
    {"section_agents", &G::SectionAgents, 1},
    {"section_files", &G::SectionFiles, 1},
    {"section_git", &G::SectionGit, 1},
    {"attention", &G::Attention, 1},
    {"bullet", &G::Bullet, 1},
    {"add", &G::Add, 1},
    {"collapse", &G::Collapse, kNoCheck},
    {"expand", &G::Expand, kNoCheck},
    {"tree_branch", &G::TreeBranch, 3},
    {"tree_last", &G::TreeLast, 3},
    {"fold_open", &G::FoldOpen, 1},
    {"fold_shut", &G::FoldShut, 1},
    {"folder", &G::Folder, 1},
    {"parent", &G::Parent, 1},
    {"file", &G::File, 1},
    {"state_working", &G::StateWorking, kStateBudget},
    {"state_needs_input", &G::StateNeedsInput, kStateBudget},
    {"state_idle", &G::StateIdle, kStateBudget},
    {"state_done", &G::StateDone, kStateBudget},
    {"state_errored", &G::StateErrored, kStateBudget},
    {"state_unknown", &G::StateUnknown, kStateBudget},
    {"state_waiting", &G::StateWaiting, kStateBudget},
    {"scrollbar_thumb", &G::ScrollbarThumb, 1},
    {"scrollbar_track", &G::ScrollbarTrack, 1},
    {"ellipsis", &G::Ellipsis, kNoCheck},
    {"sigil", &G::Sigil, 1},
    {"dash_rule", &G::DashRule, 1},
};
// Catches a change in the number of rows, not a row that points at the wrong member.
static_assert(std::size(kGlyphRoles) == 41);

using B = BorderGlyphs;
const std::pair<std::string_view, std::string BorderGlyphs::*> kBorderRoles[] = {
    {"top", &B::Top},
    {"bottom", &B::Bottom},
    {"left", &B::Left},
    {"right", &B::Right},
    {"top_left", &B::TopLeft},
    {"top_right", &B::TopRight},
    {"bottom_left", &B::BottomLeft},
    {"bottom_right", &B::BottomRight},
    {"middle", &B::Middle},
    {"middle_top", &B::MiddleTop},
    {"middle_bottom", &B::MiddleBottom},
    {"middle_left", &B::MiddleLeft},
    {"middle_right", &B::MiddleRight},
};

// One horizontal and one vertical glyph serve two sides each. The braces fill BorderGlyphs by
// position, so this depends on the order in which its members are declared.
BorderGlyphs border(const char* h, const char* v, const char* tl, const char* tr, const char* bl,
                    const char* br, const char* m, const char* mt, const char* mb, const char* ml,
                    const char* mr) {
  return BorderGlyphs{h, h, v, v, tl, tr, bl, br, m, mt, mb, ml, mr};
}

// Fields not assigned stay empty. The default set is therefore nothing but an id and a name.
std::vector<GlyphSet> makeBuiltins() {
  std::vector<GlyphSet> sets;
  GlyphSet def;
  def.ID = "default";
  def.DisplayName = "Default";
  sets.push_back(def);

  GlyphSet u;
  u.ID = "unicode";
  u.DisplayName = "Unicode only";
  u.Close = "×";
  u.Maximize = "□";
  u.Minimize = "\u2212";
  u.Dot = "●";
  u.PillLeft = "▏";
  u.PillRight = "▕";
  u.Rule = "─";
  u.ArrowLeft = "‹";
  u.ArrowRight = "›";
  u.Focus = "▎";
  u.Marker = "›";
  u.SectionSessions = "◆";
  u.SectionTerminals = "▸";
  u.SectionAgents = "●";
  u.SectionFiles = "▤";
  u.SectionGit = "±";
  u.Attention = "▎";
  u.Bullet = "\u00B7";
  u.Add = "+";
  u.Collapse = "«";
  u.Expand = "»";
  // The trailing space is part of the glyph: the tree roles are budgeted three cells.
  u.TreeBranch = "├─ ";
  u.TreeLast = "└─ ";
  u.FoldOpen = "▾";
  u.FoldShut = "▸";
  u.Folder = "▸";
  u.Parent = "▴";
  u.File = "\u00B7";
  u.Ellipsis = "…";
  u.Sigil = "›";
  u.DashRule = "╌";
  sets.push_back(u);

  GlyphSet h;
  h.ID = "heavy";
  h.DisplayName = "Heavy";
  h.Border = border("━", "┃", "┏", "┓", "┗", "┛", "╋", "┳", "┻", "┣", "┫");
  h.Rule = "━";
  h.Focus = "█";
  h.Attention = "█";
  h.Bullet = "•";
  h.ScrollbarThumb = "█";
  h.ScrollbarTrack = "│";
  sets.push_back(h);

  GlyphSet a;
  a.ID = "ascii";
  a.DisplayName = "ASCII";
  // Set by hand, since built-in sets do not pass through sanitizeGlyphSet. ResolveGlyphSet works
  // the flag out afresh in any case.
  a.ASCII = true;
  a.Border = border("-", "|", "+", "+", "+", "+", "+", "+", "+", "+", "+");
  a.Close = "X";
  a.Maximize = "O";
  a.Minimize = "-";
  a.Dot = "o";
  a.PillLeft = "[";
  a.PillRight = "]";
  a.Rule = "-";
  a.Separator = " | ";
  a.ArrowLeft = "<";
  a.ArrowRight = ">";
  a.Focus = ">";
  a.Marker = ">";
  a.Attention = "!";
  a.Bullet = ".";
  a.Add = "+";
  a.Collapse = "<<";
  a.Expand = ">>";
  a.TreeBranch = "|- ";
  a.TreeLast = "`- ";
  a.FoldOpen = "v";
  a.FoldShut = ">";
  a.Folder = ">";
  a.Parent = "^";
  a.File = ".";
  a.StateWorking = "*";
  a.StateNeedsInput = "!";
  a.StateIdle = "o";
  a.StateDone = "#";
  a.StateErrored = "x";
  a.StateUnknown = "?";
  a.StateWaiting = "%";
  a.ScrollbarThumb = "|";
  a.ScrollbarTrack = ".";
  a.Ellipsis = "...";
  a.Sigil = ">";
  a.DashRule = "-";
  sets.push_back(a);
  return sets;
}

const std::vector<GlyphSet>& builtinGlyphSets() {
  static const std::vector<GlyphSet> sets = makeBuiltins();
  return sets;
}

// The pointer leads into a constant static vector, so it stays valid after the call without a
// lock.
const GlyphSet* builtinGlyphSet(std::string_view id) {
  for (const GlyphSet& s : builtinGlyphSets()) {
    if (s.ID == id) return &s;
  }
  return nullptr;
}

// Guards g_user_sets and g_active_id. g_active is atomic and is read without it.
std::shared_mutex g_glyph_mu;
std::map<std::string, GlyphSet, std::less<>> g_user_sets;
std::string g_active_id = "default";
// Null until the first refresh, which Glyphs allows for.
std::atomic<std::shared_ptr<const GlyphSet>> g_active;

bool pureASCII(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool glyphPrintable(std::string_view s) {
  if (!base::utf8::Valid(s)) return false;
  for (char32_t r : base::utf8::ToRunes(s)) {
    // Refuses the control ranges 0x00 to 0x1F and 0x7F to 0x9F. Newline and escape are among them,
    // so a glyph that passes is a single line and cannot begin a terminal escape sequence.
    if (r <= 0x1F || (r >= 0x7F && r <= 0x9F)) return false;
  }
  return true;
}

int runeWidth(char32_t r) {
  int w = utf8proc_charwidth(static_cast<utf8proc_int32_t>(r));
  // utf8proc's width is clamped so that a negative value could not shrink a total.
  return w < 0 ? 0 : w;
}

// Width by grapheme clusters: each cluster counts as its widest character.
int clusterWidth(std::string_view line) {
  std::u32string runes = base::utf8::ToRunes(line);
  int total = 0, cluster = 0;
  // The break test carries context from rune to rune in state, which flags and joined emoji need,
  // so it must live across the whole line.
  utf8proc_int32_t state = 0;
  for (size_t i = 0; i < runes.size(); ++i) {
    auto r = static_cast<utf8proc_int32_t>(runes[i]);
    if (i > 0 && utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(runes[i - 1]), r, &state)) {
      total += cluster;
      cluster = 0;
    }
    // A letter followed by a combining accent has widths 1 and 0 in one cluster and counts as 1,
    // not as two characters.
    cluster = std::max(cluster, runeWidth(runes[i]));
  }
  // The last cluster has no break after it and is added here. An empty line gives 0.
  return total + cluster;
}

// Adds up the runes without regard to clusters. MarkWidth compares this with the cluster width.
int runeByRuneWidth(std::string_view s) {
  int w = 0;
  for (char32_t r : base::utf8::ToRunes(s)) w += runeWidth(r);
  return w;
}

// Empty glyphs count as ASCII, so a set that overrides nothing passes.
bool glyphSetIsASCII(const GlyphSet& g) {
  for (const glyphRole& r : kGlyphRoles) {
    if (!pureASCII(g.*r.field)) return false;
  }
  if (g.Border) {
    for (const auto& [name, f] : kBorderRoles) {
      // Unary * binds tighter than .*, so this reads as (*g.Border).*f.
      if (!pureASCII(*g.Border.*f)) return false;
    }
  }
  return true;
}

// Empties each glyph that cannot be used and returns one message for each, so a single bad entry
// does not cost the user the whole set.
std::vector<std::string> sanitizeGlyphSet(GlyphSet& g) {
  std::vector<std::string> problems;
  for (const glyphRole& r : kGlyphRoles) {
    std::string& glyph = g.*r.field;
    if (glyph.empty()) continue;
    // Comes before the width checks, so undecodable bytes are not measured.
    if (!glyphPrintable(glyph)) {
      problems.push_back(base::Sprintf(
          "glyph set %s: %s holds a control character or a byte that is not UTF-8, so it keeps the default",
          g.ID, r.name));
      glyph.clear();
      continue;
    }
    if (r.budget == kStateBudget) {
      // State marks may be one or two cells wide and must also pass the stricter agreement test in
      // MarkWidth.
      auto [w, ok] = MarkWidth(glyph);
      if (!ok) {
        problems.push_back(base::Sprintf(
            "glyph set %s: %s is %d cells wide and the layout budgets 1 or 2, so it keeps the default",
            g.ID, r.name, w));
        glyph.clear();
      }
      continue;
    }
    if (r.budget == kNoCheck) continue;
    // The width must match exactly, not merely fit: a tree_branch of two cells is refused just as
    // one of four is.
    if (int w = DisplayWidth(glyph); w != r.budget) {
      problems.push_back(base::Sprintf(
          "glyph set %s: %s is %d cells wide and the layout budgets %d, so it keeps the default", g.ID,
          r.name, w, r.budget));
      glyph.clear();
    }
  }
  if (g.Border) {
    for (const auto& [name, f] : kBorderRoles) {
      std::string& glyph = *g.Border.*f;
      if (glyph.empty()) continue;
      if (!glyphPrintable(glyph) || DisplayWidth(glyph) != 1) {
        problems.push_back(base::Sprintf(
            "glyph set %s: a border rune must be one cell, so %q keeps the default", g.ID, glyph));
        glyph.clear();
      }
    }
  }
  // Replaces whatever the file claimed, and runs last because clearing a bad glyph can turn the
  // set into an ASCII one.
  g.ASCII = glyphSetIsASCII(g);
  return problems;
}

// An exact key wins over one that matches after folding, and among folded matches the first is
// taken. The pointer leads into obj, which must outlive it.
const json::Value* member(const json::Value& obj, std::string_view key) {
  if (!obj.IsObject()) return nullptr;
  if (const json::Value* v = obj.Find(key)) return v;
  std::string folded = json::detail::FoldName(key);
  for (const auto& [k, v] : obj.object()) {
    if (json::detail::FoldName(k) == folded) return &v;
  }
  return nullptr;
}

base::Status readText(const json::Value& obj, std::string_view key, std::string& out) {
  const json::Value* v = member(obj, key);
  // A missing key and a JSON null both leave out as it was.
  if (!v || v->IsNull()) return base::Ok();
  if (!v->IsString()) {
    auto text = json::Marshal(*v);
    return base::Err(base::Errorf("json: cannot unmarshal %s into field %s of type string",
                                  text ? *text : "value", key));
  }
  out = v->string_value();
  return base::Ok();
}

// A value of the wrong type fails the whole file, whereas an unsuitable glyph is dealt with later
// by sanitizeGlyphSet and costs just that glyph.
base::Result<GlyphSet> decodeGlyphSet(std::string_view data) {
  json::Value doc;
  TRY(json::Unmarshal(data, doc));
  if (!doc.IsObject()) return base::Err(base::Error("json: cannot unmarshal a non-object into a glyph set"));
  GlyphSet g;
  TRY(readText(doc, "id", g.ID));
  TRY(readText(doc, "display_name", g.DisplayName));
  TRY(readText(doc, "inherits", g.Inherits));
  if (const json::Value* a = member(doc, "ascii"); a && !a->IsNull()) {
    if (!a->IsBool()) return base::Err(base::Error("json: cannot unmarshal ascii into a truth value"));
    g.ASCII = a->bool_value();
  }
  for (const glyphRole& r : kGlyphRoles) TRY(readText(doc, r.name, g.*r.field));
  if (const json::Value* b = member(doc, "border"); b && !b->IsNull()) {
    if (!b->IsObject()) return base::Err(base::Error("json: cannot unmarshal border into an object"));
    BorderGlyphs bg;
    for (const auto& [name, f] : kBorderRoles) TRY(readText(*b, name, bg.*f));
    g.Border = bg;
  }
  return g;
}

std::string lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return s;
}

base::Result<std::pair<GlyphSet, std::vector<std::string>>> loadGlyphSetFile(const std::string& path) {
  auto data = base::ReadRegularFile(path, kThemeFileLimit);
  if (!data) return base::Err(base::Errorf("failed to read glyph set: %w", data.error()));
  auto g = decodeGlyphSet(*data);
  if (!g) return base::Err(base::Errorf("failed to parse glyph set JSON: %w", g.error()));
  // The id has to be settled before the glyphs are checked, because the messages quote it.
  if (g->ID.empty()) {
    g->ID = idOfFileName(path);
    if (g->ID.empty()) return base::Err(base::Error("glyph set has no id"));
  }
  if (g->DisplayName.empty()) g->DisplayName = g->ID;
  auto problems = sanitizeGlyphSet(*g);
  return std::pair{std::move(*g), std::move(problems)};
}

// User sets are searched first and so can replace a built-in set of the same id. A copy is
// returned because a reload may swap the map as soon as the lock is released.
std::optional<GlyphSet> lookupGlyphSet(const std::string& id) {
  {
    std::shared_lock lock(g_glyph_mu);
    if (auto it = g_user_sets.find(id); it != g_user_sets.end()) return it->second;
  }
  if (const GlyphSet* b = builtinGlyphSet(id)) return *b;
  return std::nullopt;
}

void fill(std::string& dst, const std::string& src) {
  if (dst.empty()) dst = src;
}

// Fills gaps and overwrites nothing, so merging from the nearest set outwards lets the nearest one
// win. ID and ASCII are not merged; ResolveGlyphSet sets both.
void mergeGlyphSet(GlyphSet& dst, const GlyphSet& src) {
  fill(dst.DisplayName, src.DisplayName);
  fill(dst.Inherits, src.Inherits);
  for (const glyphRole& r : kGlyphRoles) fill(dst.*r.field, src.*r.field);
  if (src.Border) {
    // Starts from an empty border, so a set without one can take over the inherited pieces.
    if (!dst.Border) dst.Border = BorderGlyphs{};
    for (const auto& [name, f] : kBorderRoles) fill(*dst.Border.*f, *src.Border.*f);
  }
}

// Serialises refreshes, so one that read an older active id cannot publish after one that
// read the newer.
std::mutex g_refresh_mu;

void refreshActiveGlyphs() {
  std::lock_guard refresh(g_refresh_mu);
  // This takes the glyph lock, which is not recursive, so the caller must have released it.
  std::string id = ActiveGlyphSetID();
  auto set = std::make_shared<const GlyphSet>(ResolveGlyphSet(id));
  // The set is stored before the overlay's chrome is published. For a moment a reader can see the
  // new set beside the old overlay glyphs.
  g_active.store(set);
  auto chrome = std::make_shared<overlay::Chrome>();
  chrome->Ellipsis = set->Ellipsis;
  chrome->Sigil = set->Sigil;
  chrome->ArrowLeft = set->ArrowLeft;
  chrome->ArrowRight = set->ArrowRight;
  chrome->Rule = set->Rule;
  chrome->DashRule = set->DashRule;
  overlay::PublishChrome(std::move(chrome));
}

}  // namespace

std::string GlyphSet::StateMark(std::string_view state) const {
  if (state == "working") return StateWorking;
  if (state == "needs_input") return StateNeedsInput;
  if (state == "idle") return StateIdle;
  if (state == "done") return StateDone;
  if (state == "errored") return StateErrored;
  if (state == "unknown") return StateUnknown;
  if (state == "waiting") return StateWaiting;
  // A word that is not a known state gives an empty mark, not the mark for "unknown".
  return "";
}

// Measures the widest line, so "ab\nabc" gives 3. Empty text gives 0.
int DisplayWidth(std::string_view s) {
  int widest = 0;
  while (true) {
    auto nl = s.find('\n');
    // On the last line nl is npos, and substr then takes the rest of the text.
    widest = std::max(widest, clusterWidth(s.substr(0, nl)));
    if (nl == std::string_view::npos) break;
    s.remove_prefix(nl + 1);
  }
  return widest;
}

std::pair<int, bool> MarkWidth(std::string_view s) {
  if (!glyphPrintable(s)) return {0, false};
  int w = clusterWidth(s);
  // Both ways of measuring must agree. Two double-width runes joined into one cluster measure 2 by
  // cluster but 4 by rune, and such a mark is refused.
  bool ok = (w == 1 || w == 2) && runeByRuneWidth(s) == w;
  return {w, ok};
}

base::Result<std::string> GetGlyphsDir() {
  // Asks for the path of a file inside the folder and takes its parent below.
  auto file = configFilePath("kelvo/glyphs/.keep");
  if (!file) return base::Err(base::Errorf("failed to get glyphs directory: %w", file.error()));
  return base::filepath::Dir(*file);
}

std::pair<std::vector<std::string>, std::vector<std::string>> ReloadGlyphSets() {
  auto dir = GetGlyphsDir();
  // A failure here or in opendir returns before anything is replaced, so the sets loaded earlier
  // stay in use.
  if (!dir) return {{}, {dir.error().Message()}};
  DIR* d = opendir(dir->c_str());
  if (!d) {
    return {{}, {base::Sprintf("failed to read glyphs directory: %v", base::PathErr("open", *dir, errno))}};
  }
  std::vector<std::string> names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  // readdir promises no order. Sorting makes the outcome repeatable when two files carry the same
  // id: the later file name wins.
  std::sort(names.begin(), names.end());
  std::vector<std::string> loaded, problems;
  std::map<std::string, GlyphSet, std::less<>> sets;
  for (const std::string& name : names) {
    std::string path = base::filepath::Join({*dir, name});
    if (base::IsDir(path) || !lower(name).ends_with(".json")) continue;
    auto r = loadGlyphSetFile(path);
    if (!r) {
      problems.push_back(base::Sprintf("skipping glyph set %s: %v", name, r.error()));
      continue;
    }
    problems.insert(problems.end(), r->second.begin(), r->second.end());
    // Copied before the set is moved into the map on the next line.
    std::string id = r->first.ID;
    sets.insert_or_assign(id, std::move(r->first));
    loaded.push_back(id);
  }
  std::sort(loaded.begin(), loaded.end());
  {
    // The files were read without the lock, which is held just for the swap, so readers see either
    // the old map or the complete new one.
    std::unique_lock lock(g_glyph_mu);
    g_user_sets = std::move(sets);
  }
  // Runs after the block above has released the lock, since the refresh takes it again.
  refreshActiveGlyphs();
  return {loaded, problems};
}

// The id is stored even if no such set is found, and an empty one means "default". An unknown id
// triggers a reload from disk, in case its file was added since the last one.
void SetActiveGlyphs(const std::string& id) {
  std::string active = id.empty() ? "default" : id;
  bool known;
  {
    std::unique_lock lock(g_glyph_mu);
    g_active_id = active;
    known = g_user_sets.contains(active);
  }
  // A reload that cannot find or list the folder returns before it refreshes, so the
  // refresh here is not left to it.
  if (active != "default" && !known && !builtinGlyphSet(active)) ReloadGlyphSets();
  refreshActiveGlyphs();
}

std::string ActiveGlyphSetID() {
  std::shared_lock lock(g_glyph_mu);
  return g_active_id;
}

// Does not return null: before the first refresh the caller gets a shared empty set. The pointer
// keeps a set alive for its holder even when another one is published meanwhile.
std::shared_ptr<const GlyphSet> Glyphs() {
  static const auto kEmpty = std::make_shared<const GlyphSet>();
  auto s = g_active.load();
  return s ? s : kEmpty;
}

bool GlyphSetExists(const std::string& id) {
  if (id.empty() || id == "default") return true;
  {
    std::shared_lock lock(g_glyph_mu);
    if (g_user_sets.contains(id)) return true;
  }
  if (builtinGlyphSet(id)) return true;
  // A miss reads the folder again, so asking about an unknown id does file work and can replace
  // the user sets and refresh the active one.
  ReloadGlyphSets();
  std::shared_lock lock(g_glyph_mu);
  return g_user_sets.contains(id);
}

// Walks the inheritance chain and fills gaps at every step. An id that is not found yields a set
// with that id and no glyphs.
GlyphSet ResolveGlyphSet(const std::string& id) {
  GlyphSet out;
  out.ID = id;
  std::set<std::string> visited;
  std::string name = id;
  // At most eight sets are merged. If a inherits b and b inherits a, the third step finds a
  // already visited and stops, keeping what was gathered.
  for (int i = 0; i < 8; ++i) {
    if (name.empty() || name == "default" || visited.contains(name)) break;
    visited.insert(name);
    auto set = lookupGlyphSet(name);
    if (!set) break;
    mergeGlyphSet(out, *set);
    // Follows the parent of the set just merged. out.Inherits would not do, as it keeps the first
    // parent found.
    name = set->Inherits;
  }
  out.ASCII = glyphSetIsASCII(out);
  return out;
}

namespace testing_only {
void ResetGlyphs() {
  {
    std::unique_lock lock(g_glyph_mu);
    g_user_sets.clear();
    g_active_id = "default";
  }
  // With null stored, Glyphs goes back to its empty set, as before the first refresh.
  g_active.store(nullptr);
  overlay::PublishChrome(nullptr);
}
}  // namespace testing_only

}  // namespace kelvo::theme
