/*
 * Describes the settable config keys and reads or writes them by dotted path. buildSpecs joins the
 * rows of optionRows with the tables below into Option records, which reg builds once and keeps.
 * SetOptionValue looks the path up, lets Option::checkValue judge the text, finds the member
 * through resolveOptionField, then parses and stores by the option's declared type. GetOptionValue
 * finds the member the same way and gives the registered default for an unset optional. A key
 * therefore has to exist both in the registry and as a named field of UserConfig, with types that
 * agree.
 */
#include "internal/config/options.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <set>

#include "base/duration.h"
#include "base/format.h"
#include "base/textutil.h"
#include "internal/config/accessors.h"
#include "internal/config/agent_accessors.h"
#include "internal/config/boxsize.h"
#include "internal/config/chrome.h"
#include "internal/config/options_internal.h"
#include "internal/config/settings.h"
#include "internal/config/sidebar.h"
#include "internal/config/values.h"
#include "internal/theme/colorspec.h"
#include "internal/theme/glyphs.h"
#include "internal/theme/userthemes.h"
#include "internal/worktree/worktree.h"

namespace kelvo::config {
namespace {

using namespace std::chrono_literals;

std::string joinComma(const std::vector<std::string>& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) out += (i ? ", " : "") + v[i];
  return out;
}

bool contains(const std::vector<std::string>& v, std::string_view s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// A decimal integer with an optional sign, as a whole.
std::pair<int64_t, bool> parseInt(std::string_view s) {
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (s.empty() || s[0] == '+' || s[0] == '-') return {0, false};
  }
  int64_t n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // The whole text has to be consumed, so "12px", an empty text and numbers beyond int64_t are
  // refused. "+5" gives 5, while "+-5" is already refused above.
  if (ec != std::errc() || end != s.data() + s.size()) return {0, false};
  return {n, true};
}

// Exceptions come first, then the path's own first part. Under appearance a nested table names the
// section: "appearance.sidebar.width" gives "sidebar", "appearance.gap" gives "appearance".
std::string sectionOf(std::string_view path) {
  static const std::set<std::string, std::less<>> dock = {
      "appearance.dock_background",       "appearance.clock_format",
      "appearance.dockbar_position",      "appearance.dock_workspace_tabs",
      "appearance.dock_workspace_tab_format", "appearance.dock_workspace_tooltip",
      "appearance.dock_workspace_label_max",  "appearance.dock_pill_caps",
      "appearance.dock_prefix_indicator", "appearance.dock_mode_icon_window",
      "appearance.dock_mode_icon_terminal", "appearance.dock_mode_icon_tiling",
      "appearance.dock_mode_pill",        "appearance.dock_mode_split_letter",
      "appearance.dock_compact",          "appearance.show_clock",
      "appearance.hide_clock",            "appearance.show_cpu",
      "appearance.show_ram"};
  if (path == "appearance.git_dirty") return "sidebar";
  if (dock.contains(path)) return "dock";
  if (path == "tasks.auto_stage") return "agents";
  if (path == "path_picker.show_hidden") return "panes";
  if (path == "shell.integration") return "appearance";
  if (path.starts_with("paste_buffers.")) return "selection";
  std::string_view first = path.substr(0, path.find('.'));
  if (first == "appearance") {
    // substr throws when nothing follows "appearance", so a path in that group needs a key after
    // the dot.
    std::string_view rest = path.substr(first.size() + 1);
    size_t dot = rest.find('.');
    if (dot != std::string_view::npos) return std::string(rest.substr(0, dot));
  }
  return std::string(first);
}

// Inclusive limits for an integer option; a max of 0 would switch the check off in SetOptionValue.
struct range {
  const char* path;
  int64_t min, max;
};
// Several of these limits are also written as clamps in normalize.cc and motion.cc, so a change
// has to be made in both places. The effect differs: setting appearance.gap to 9 through
// SetOptionValue is refused, while a loaded 9 is lowered to 8 by fillMissingAppearance.
const range kRanges[] = {
    {"appearance.scrollback_lines", 100, 1000000},
    {"appearance.scroll_lines", 1, 50},
    {"appearance.modal_dim", 0, 90},
    {"appearance.popup_dim", 0, 90},
    {"appearance.border_gradient_angle", 0, 359},
    {"appearance.gap", 0, 8},
    {"appearance.master_ratio", 10, 90},
    {"appearance.master_count", 1, 9},
    {"appearance.scroll_column_width", 20, 100},
    {"appearance.zoom_size", 50, 100},
    {"appearance.animation_speed", 25, 400},
    {"appearance.theme_transition_duration", 100, 2000},
    {"appearance.workspace_transition_ms", 0, 1000},
    {"motion.workspace_ms", 0, 1000},
    {"motion.layout_ms", 0, 1000},
    {"motion.zoom_ms", 0, 1000},
    {"motion.overlays_ms", 0, 1000},
    {"motion.scroll_ms", 0, 1000},
    {"appearance.scroll_column_max", 20, 100},
    {"appearance.niri_scroll_cells", 1, 200},
    {"appearance.prefix_repeat_time", 0, 5000},
    {"appearance.panel_padding", 1, 6},
    {"appearance.dim_unfocused", 0, 90},
    {"appearance.dock_workspace_label_max", 0, 200},
    {"appearance.selection.flash_ms", 80, 3000},
    {"appearance.sidebar.subagent_max_rows", 0, 16},
    {"daemon.persist_scrollback_lines", 0, 1000000},
    {"daemon.persist_scrollback_kb", 0, 1048576},
    {"notifications.duration", 0, 3600},
    {"notifications.warning_duration", 0, 3600},
    {"notifications.error_duration", 0, 3600},
    {"notifications.agent.sound_cooldown_seconds", 0, 3600},
    {"notifications.agent.settle_seconds", 0, 3600},
    {"screenshot.padding", 0, 128},
    {"screenshot.radius", 0, 32},
    {"screenshot.scale", 1, 4},
    {"screensaver.idle_minutes", 1, 240},
    {"spotlight.radius", 2, 200},
    {"spotlight.dim", 10, 95},
    {"pip.width", 12, 200},
    {"pip.height", 3, 100},
    {"hints.dim", 10, 90},
    {"paste_buffers.limit", 0, 1000},
    {"paste_buffers.max_kb", 0, 262144},
    {"files.open_copy_ask_mb", 0, 1048576},
    {"files.open_copy_max_mb", 0, 1048576},
    {"files.open_copy_keep_days", -1, 3650},
};

// These take the colour branch of checkValue, which accepts an empty value, a word from Accepted
// or a colour that theme::SpecOf understands.
const char* const kColorPaths[] = {
    "appearance.overlay_border_color", "appearance.border_focused_color",
    "appearance.border_focused_color_window", "appearance.border_focused_color_terminal",
    "appearance.border_unfocused_color", "appearance.background", "appearance.pane_background",
    "appearance.desktop_background", "appearance.window_chrome_background",
    "appearance.dock_background", "appearance.scrollbar.tint", "appearance.selection.bg",
    "appearance.selection.fg", "appearance.selection.search_bg", "appearance.selection.search_fg",
    "appearance.selection.match_bg", "appearance.selection.match_fg",
    "appearance.selection.cursor_bg", "appearance.selection.cursor_fg",
    "appearance.selection.flash_color", "appearance.sidebar.background",
    "appearance.sidebar.cursor_background"};

// The flag does not change how SetOptionValue parses an integer: "50%" is still not a whole
// number.
const char* const kPercentPaths[] = {
    "appearance.modal_dim", "appearance.popup_dim", "appearance.master_ratio",
    "appearance.scroll_column_width", "appearance.zoom_size", "appearance.animation_speed",
    "appearance.scroll_column_max", "appearance.dim_unfocused", "spotlight.dim", "hints.dim"};

// The text is advice for the user. SetOptionValue does not look at it, so being listed here does
// not stop a key from being set.
const std::pair<const char*, const char*> kDeprecated[] = {
    {"appearance.animations_enabled",
     "folded into appearance.motion on load (false is none); set appearance.motion"},
    {"appearance.zoom_animation", "folded into motion.zoom on load; set motion.zoom"},
    {"appearance.workspace_transition",
     "folded into motion.workspace on load; set motion.workspace"},
    {"appearance.workspace_transition_ms",
     "folded into motion.workspace_ms on load; set motion.workspace_ms"},
    {"appearance.sidebar_enabled",
     "folded into [appearance.sidebar] on load; set appearance.sidebar.enabled"},
    {"appearance.sidebar_position",
     "folded into [appearance.sidebar] on load; set appearance.sidebar.position"},
    {"appearance.sidebar_width",
     "folded into [appearance.sidebar] on load; set appearance.sidebar.width"},
    {"appearance.sidebar_show_windows",
     "folded into [appearance.sidebar] on load; set appearance.sidebar.show_windows"},
    {"appearance.sidebar_show_glyphs",
     "folded into [appearance.sidebar] on load; set appearance.sidebar.show_glyphs"},
    {"appearance.sidebar_show_counts",
     "folded into [appearance.sidebar] on load; set appearance.sidebar.show_counts"},
    {"appearance.hide_clock",
     "superseded by appearance.show_clock, which says the same thing the right way round"},
    {"appearance.sidebar.show_windows",
     "folded into appearance.sidebar.sections on load; leave terminals out of the layout"},
    {"appearance.sidebar.show_agents",
     "folded into appearance.sidebar.sections on load; leave agents out of the layout"},
    {"appearance.sidebar.workspaces",
     "no longer used: panes name their own workspace, and switching lives on the dock and "
     "alt+1..9"},
};

// Builds a record from each row, then lays the tables above and the one-off settings below over
// them by path. Later assignments win, as with the mermaid.background list.
std::vector<Option> buildSpecs() {
  std::vector<Option> specs;
  specs.reserve(optionRows().size());
  for (const optionRow& r : optionRows()) {
    Option o;
    o.Path = r.path;
    o.Type = r.type;
    o.Section = sectionOf(o.Path);
    o.Description = r.description;
    o.Default = r.default_;
    // A row may come without an accepted function; its list then stays empty and checkValue does
    // not restrict the value by it.
    if (r.accepted) o.Accepted = r.accepted();
    specs.push_back(std::move(o));
  }
  // Hands out references into specs, which stay valid because nothing is added after the row loop.
  // A path missing from the rows ends the program the first time the registry is built.
  auto at = [&](std::string_view path) -> Option& {
    for (Option& o : specs) {
      if (o.Path == path) return o;
    }
    // Every name below is in the table; the registry test walks them all.
    std::abort();
  };
  for (const range& r : kRanges) {
    at(r.path).Min = r.min;
    at(r.path).Max = r.max;
  }
  for (const char* p : kColorPaths) at(p).Color = true;
  for (const char* p : kPercentPaths) at(p).Percent = true;
  for (const auto& [p, why] : kDeprecated) at(p).Deprecated = why;
  at("appearance.theme").Theme = true;
  at("appearance.theme_light").Theme = true;
  at("appearance.glyphs").GlyphSet = true;
  // When the member is optional, giving one of these icons its default unsets it instead of
  // storing a copy.
  for (const char* p : {"appearance.dock_mode_icon_window", "appearance.dock_mode_icon_terminal",
                        "appearance.dock_mode_icon_tiling"}) {
    at(p).DefaultClears = true;
    at(p).Icon = true;
  }
  at("scratch.width").BoxSize = true;
  at("scratch.height").BoxSize = true;
  // A mail switch names the agent switch it follows, and SetOptionValue clears it on a blank value
  // when the member is optional.
  for (const char* k : {"enabled", "notify", "sound", "dock"}) {
    at(std::string("notifications.mail.") + k).Follows = std::string("notifications.agent.") + k;
  }
  at("appearance.drop_preview_delay").Check = checkDropPreviewDelay;
  at("appearance.sidebar.agent_rest_fold").Check = checkAgentRestFold;
  at("appearance.sidebar.subagent_fields").Check = CheckSubagentFields;
  at("appearance.sidebar.subagent_hide_finished").Check = CheckSubagentHide;
  at("worktree.path").Check = worktree::ValidatePathTemplate;

  // Defaults computed from the program's own numbers.
  at("appearance.drop_preview_delay").Default = base::FormatDuration(120ms);
  // Accepts "auto" as well as a number. A Max above zero is what makes SetOptionValue test the
  // range.
  Option& fps = at("appearance.max_fps");
  fps.Auto = true;
  fps.Max = MaxFPSCap;
  fps.Description = base::Sprintf(
      "Highest frame rate kelvo draws at. Your terminal and monitor can show fewer frames. A "
      "value above what they can show does not make kelvo smoother. 0 uses %d. auto uses the "
      "refresh rate of your display. The range is %d to %d.",
      DefaultFPS, MinConfiguredFPS, MaxFPSCap);
  at("mermaid.background").Accepted = {"theme", "none"};
  return specs;
}

// specs keeps the row order; byPath holds separate copies for lookup, and its transparent
// comparator lets a string_view search without building a string.
struct registry {
  std::vector<Option> specs;
  std::map<std::string, Option, std::less<>> byPath;
};

const registry& reg() {
  // A function-local static is initialised once even when several threads arrive together. The
  // copies for byPath are made after buildSpecs has finished, so they carry the flags too.
  static const registry r = [] {
    registry out;
    out.specs = buildSpecs();
    for (const Option& o : out.specs) out.byPath.emplace(o.Path, o);
    return out;
  }();
  return r;
}

// Walks one record by TOML names; the first member with a matching name wins.
template <class R>
bool walk(R& rec, const std::vector<std::string_view>& parts, size_t i, optionMember& out) {
  // The two differ when a name is found but the path goes on into something that is not a record:
  // the search then stops and the walk fails.
  bool matched = false, ok = false;
  auto visit = [&](std::string_view key, auto& member, unsigned) {
    if (matched || key != parts[i]) return;
    matched = true;
    using M = std::remove_cvref_t<decltype(member)>;
    // Parts remain, so this member has to be a record to go down into. For
    // "appearance.sidebar.width" the calls run with i at 0, 1 and 2, and the last one sets
    // out.ptr.
    if (i + 1 < parts.size()) {
      // if constexpr keeps walk from being instantiated for member types that are not config
      // records.
      if constexpr (ConfigRecord<M>) ok = walk(member, parts, i + 1, out);
      return;
    }
    ok = true;
    // These types have a typed handle in optionMember. A type added here also needs its case in
    // optionKind, SetOptionValue and GetOptionValue.
    if constexpr (std::is_same_v<M, bool> || std::is_same_v<M, std::optional<bool>> ||
                  std::is_same_v<M, int64_t> || std::is_same_v<M, std::optional<int64_t>> ||
                  std::is_same_v<M, std::string> ||
                  std::is_same_v<M, std::optional<std::string>> || std::is_same_v<M, FPSLimit> ||
                  std::is_same_v<M, AutoEnterTerminalPolicy>) {
      out.ptr = &member;
    } else if constexpr (ConfigRecord<M>) {
      // From here on a member gets only a kind name for error messages, and the walk still
      // succeeds without setting a pointer. The order matters: a map also has begin(), so it is
      // tested before the plain sequence.
      out.otherKind = "struct";
    } else if constexpr (requires { member.has_value(); }) {
      out.otherKind = "ptr";
    } else if constexpr (requires { member.begin()->first; }) {
      out.otherKind = "map";
    } else if constexpr (requires { member.begin(); }) {
      out.otherKind = "slice";
    } else {
      out.otherKind = "struct";
    }
  };
  R::VisitFields(rec, visit);
  return ok;
}

}  // namespace

// The words are lower case because parseOptionBool lowers its input before comparing.
const std::vector<std::pair<std::string, bool>>& optionBoolWords() {
  static const std::vector<std::pair<std::string, bool>> words = {
      {"true", true},   {"on", true},   {"1", true},   {"yes", true},  {"enabled", true},
      {"false", false}, {"off", false}, {"0", false},  {"no", false},  {"disabled", false}};
  return words;
}

const std::vector<Option>& optionSpecs() { return reg().specs; }

std::pair<Option, bool> LookupOption(std::string_view path) {
  const auto& m = reg().byPath;
  auto it = m.find(path);
  if (it == m.end()) return {Option{}, false};
  return {it->second, true};
}

// Splits the path at its dots and walks the config. The handle points into *cfg, so it must not
// outlive that object.
std::pair<optionMember, bool> resolveOptionField(UserConfig* cfg, std::string_view path) {
  if (!cfg || path.empty()) return {{}, false};
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = path.find('.', start);
    parts.push_back(path.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  optionMember m;
  if (!walk(*cfg, parts, 0, m)) return {{}, false};
  return {m, true};
}

// The stored type decides, not the option's declared type. FPSLimit counts as a string since it is
// written from text, which is why an integer option with Auto can end on a string member.
optionValueKind optionKind(const optionMember& m) {
  const auto& p = m.ptr;
  if (std::holds_alternative<bool*>(p) || std::holds_alternative<std::optional<bool>*>(p)) {
    return optionValueKind::kBool;
  }
  if (std::holds_alternative<int64_t*>(p) || std::holds_alternative<std::optional<int64_t>*>(p)) {
    return optionValueKind::kInt;
  }
  if (std::holds_alternative<std::string*>(p) ||
      std::holds_alternative<std::optional<std::string>*>(p) ||
      std::holds_alternative<FPSLimit*>(p) || std::holds_alternative<AutoEnterTerminalPolicy*>(p)) {
    return optionValueKind::kString;
  }
  return optionValueKind::kOther;
}

// Serves the messages about a registry type that does not fit the field; kOther falls back on the
// name walk recorded.
std::string optionKindName(const optionMember& m) {
  switch (optionKind(m)) {
    case optionValueKind::kBool: return "bool";
    case optionValueKind::kInt: return "int64";
    case optionValueKind::kString: return "string";
    default: return m.otherKind.empty() ? "invalid" : m.otherKind;
  }
}

bool optionIsOptional(const optionMember& m) {
  return std::holds_alternative<std::optional<bool>*>(m.ptr) ||
         std::holds_alternative<std::optional<int64_t>*>(m.ptr) ||
         std::holds_alternative<std::optional<std::string>*>(m.ptr);
}

// Members that are not optional have no unset state and count as set.
bool optionIsSet(const optionMember& m) {
  if (auto p = std::get_if<std::optional<bool>*>(&m.ptr)) return (*p)->has_value();
  if (auto p = std::get_if<std::optional<int64_t>*>(&m.ptr)) return (*p)->has_value();
  if (auto p = std::get_if<std::optional<std::string>*>(&m.ptr)) return (*p)->has_value();
  return true;
}

void optionClear(const optionMember& m) {
  if (auto p = std::get_if<std::optional<bool>*>(&m.ptr)) (*p)->reset();
  if (auto p = std::get_if<std::optional<int64_t>*>(&m.ptr)) (*p)->reset();
  if (auto p = std::get_if<std::optional<std::string>*>(&m.ptr)) (*p)->reset();
}

std::pair<bool, base::Status> parseOptionBool(std::string_view text) {
  std::string w = base::text::ToLowerASCII(base::text::TrimSpace(text));
  for (const auto& [word, v] : optionBoolWords()) {
    if (word == w) return {v, base::Ok()};
  }
  return {false, base::Err(base::Errorf("%q is not a true or false value", text))};
}

// Judges the text before any parsing by type; number ranges and true or false words are tested
// later in SetOptionValue. The first failing test returns, and Check runs last, on a value that
// has passed the others.
base::Status Option::checkValue(std::string_view value) const {
  // Colours return from inside this branch, because for them Accepted lists extra words beside
  // real colours. The Accepted test further down would refuse a plain colour whenever that list is
  // not empty.
  if (Color) {
    if (!value.empty() && !contains(Accepted, value) &&
        theme::SpecOf(value).kind == theme::colorKind::kNone) {
      return base::Err(base::Errorf("%s: %s. Use an empty value to unset it", Path,
                                    ColourProblem(value, Accepted)));
    }
    return base::Ok();
  }
  std::string v(value);
  if (Theme && !theme::Exists(v)) {
    return base::Err(base::Errorf(
        "%s: no theme named %q; call list-themes for the ones there are, or write %s.json in "
        "the themes directory first",
        Path, value, value));
  }
  if (GlyphSet && !theme::GlyphSetExists(v)) {
    return base::Err(base::Errorf(
        "%s: no glyph set named %q; call list-glyphs for the ones there are, or write %s.json "
        "in the glyphs directory first",
        Path, value, value));
  }
  if (Icon && value != Default && !DockModeIconUsable(value)) {
    return base::Err(base::Errorf(
        "%s: %q is not a usable icon; use at most %d cells and no control characters", Path,
        value, kDockModeIconMaxCells));
  }
  // A blank size passes, and fillMissingScratch turns a blank one into the default.
  if (BoxSize && !base::text::TrimSpace(value).empty()) {
    if (auto b = ParseBoxSize(value); !b) return base::Err(base::Errorf("%s: %w", Path, b.error()));
  }
  // The match is exact, so case and surrounding spaces count. An empty list means no restriction.
  if (!Accepted.empty() && !contains(Accepted, value)) {
    return base::Err(base::Errorf("%s: %q is not one of %s", Path, value, joinComma(Accepted)));
  }
  if (Check) {
    if (auto st = Check(value); !st) return base::Err(base::Errorf("%s: %w", Path, st.error()));
  }
  return base::Ok();
}

// Each failure returns before the store, so cfg is unchanged unless the result is Ok. Strings go
// in as given, while whole numbers are trimmed first.
base::Status SetOptionValue(UserConfig& cfg, std::string_view path, std::string_view value) {
  auto [opt, found] = LookupOption(path);
  if (!found) {
    // A retired key gets its own explanation instead of the unknown-option error.
    if (path == "scratch.session") {
      return base::Err(base::Error(std::string(path) +
                                   ": This key is no longer used. The scratch key shows one "
                                   "shell in a popup. Remove the key."));
    }
    return base::Err(base::Errorf("unknown config option %q", path));
  }
  TRY(opt.checkValue(value));
  auto resolved = resolveOptionField(&cfg, path);
  if (!resolved.second) return base::Err(base::Errorf("unknown config option %q", path));
  const optionMember m = resolved.first;

  std::string_view trimmed = base::text::TrimSpace(value);
  // Clearing makes GetOptionValue report the registered default again. A blank
  // notifications.mail.sound goes this way if its member is optional; without this branch the
  // blank would go on to the type parsing below.
  if (optionIsOptional(m) && ((!opt.Follows.empty() && trimmed.empty()) ||
                              (opt.DefaultClears && trimmed == opt.Default))) {
    optionClear(m);
    return base::Ok();
  }
  const optionValueKind kind = optionKind(m);
  if (opt.Type == "bool") {
    auto [b, st] = parseOptionBool(value);
    if (!st) return base::Err(base::Errorf("%s: %w", path, st.error()));
    // Stops a mismatch between registry and struct here; otherwise neither get_if below would
    // match and the value would be dropped with an Ok.
    if (kind != optionValueKind::kBool) {
      return base::Err(base::Errorf("%s: registry says bool, config field is %s", path,
                                    optionKindName(m)));
    }
    if (auto p = std::get_if<bool*>(&m.ptr)) **p = b;
    if (auto p = std::get_if<std::optional<bool>*>(&m.ptr)) **p = b;
    return base::Ok();
  }
  // Covers the member types that optionKind calls kString, so the kind is checked before each
  // call.
  auto storeText = [&](std::string text) {
    if (auto p = std::get_if<std::string*>(&m.ptr)) **p = std::move(text);
    else if (auto p = std::get_if<std::optional<std::string>*>(&m.ptr)) **p = std::move(text);
    else if (auto p = std::get_if<FPSLimit*>(&m.ptr)) **p = FPSLimit(std::move(text));
    else if (auto p = std::get_if<AutoEnterTerminalPolicy*>(&m.ptr)) (*p)->Value = std::move(text);
  };
  if (opt.Type == "string") {
    if (kind != optionValueKind::kString) {
      return base::Err(base::Errorf("%s: registry says string, config field is %s", path,
                                    optionKindName(m)));
    }
    storeText(std::string(value));
    return base::Ok();
  }
  if (opt.Type == "int") {
    // Tested before the number parse, which would refuse the word. " AUTO " is stored as "auto".
    if (opt.Auto && base::text::ToLowerASCII(trimmed) == "auto") {
      if (kind != optionValueKind::kString) {
        return base::Err(base::Errorf("%s: registry says int or auto, config field is %s", path,
                                      optionKindName(m)));
      }
      storeText("auto");
      return base::Ok();
    }
    auto [n, parsed] = parseInt(trimmed);
    if (!parsed) {
      return base::Err(opt.Auto ? base::Errorf("%s: %q is not a whole number or auto", path, value)
                                : base::Errorf("%s: %q is not a whole number", path, value));
    }
    // A Max of 0 means no limits are registered. With 0..8 for appearance.gap, 8 passes and 9 is
    // refused.
    if (opt.Max > 0 && (n < opt.Min || n > opt.Max)) {
      return base::Err(base::Errorf("%s: %d is outside %d..%d", path, n, opt.Min, opt.Max));
    }
    // Zero is stored as empty text, which GetOptionValue reads back as the default; 60 is stored
    // as "60".
    if (opt.Auto && kind == optionValueKind::kString) {
      storeText(n == 0 ? std::string() : std::to_string(n));
      return base::Ok();
    }
    if (kind != optionValueKind::kInt) {
      return base::Err(base::Errorf("%s: registry says int, config field is %s", path,
                                    optionKindName(m)));
    }
    if (auto p = std::get_if<int64_t*>(&m.ptr)) **p = n;
    if (auto p = std::get_if<std::optional<int64_t>*>(&m.ptr)) **p = n;
    return base::Ok();
  }
  // Reached when the row's Type is none of bool, string or int.
  return base::Err(base::Errorf("%s: registry carries no type", path));
}

// A false result means the path is not registered, has no field, or ends on a member with no text
// form, such as a list.
std::pair<std::string, bool> GetOptionValue(const UserConfig& cfg, std::string_view path) {
  auto [opt, found] = LookupOption(path);
  if (!found) return {"", false};
  // The walk hands out writable handles; this function only reads through them.
  auto [m, ok] = resolveOptionField(const_cast<UserConfig*>(&cfg), path);
  if (!ok) return {"", false};
  // Returning here for an unset optional is what makes the double dereferences below valid.
  if (optionIsOptional(m) && !optionIsSet(m)) return {opt.Default, true};
  if (auto p = std::get_if<bool*>(&m.ptr)) return {**p ? "true" : "false", true};
  if (auto p = std::get_if<std::optional<bool>*>(&m.ptr)) return {**(*p) ? "true" : "false", true};
  if (auto p = std::get_if<int64_t*>(&m.ptr)) return {std::to_string(**p), true};
  if (auto p = std::get_if<std::optional<int64_t>*>(&m.ptr)) return {std::to_string(**(*p)), true};
  std::string text;
  if (auto p = std::get_if<std::string*>(&m.ptr)) text = **p;
  else if (auto p = std::get_if<std::optional<std::string>*>(&m.ptr)) text = **(*p);
  else if (auto p = std::get_if<FPSLimit*>(&m.ptr)) text = (*p)->Text();
  else if (auto p = std::get_if<AutoEnterTerminalPolicy*>(&m.ptr)) text = (*p)->Value;
  else return {"", false};
  // Tidies text that did not come through SetOptionValue: " Auto " gives "auto" and a blank gives
  // the default.
  if (opt.Auto) {
    std::string t(base::text::TrimSpace(text));
    if (base::text::ToLowerASCII(t) == "auto") return {"auto", true};
    if (t.empty()) return {opt.Default, true};
    return {t, true};
  }
  return {text, true};
}

}  // namespace kelvo::config
