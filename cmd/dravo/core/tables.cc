/*
 * Supplies the app's look-up data through accessor functions, each holding its table in a
 * function-local static that C++ initialises once, even when threads race for it. Many of the
 * tables are heap objects that are never deleted, so the references handed out stay valid to the
 * end of the process. Tables reach each other through these accessors too, so one that needs
 * another builds it on the way. A file name becomes a drawing in two steps, first an icon name
 * from the theme, then a parsed SVG from a cache behind a mutex. The two maps for menus and
 * tooltips are writable and have no lock.
 */
#include "cmd/dravo/core/tables.h"

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>

#include "base/textutil.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/menu.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/side/fileicon.h"
#include "internal/dravo/settings/settings.h"
#include "vexa/ui/diagnostics.h"
#include "vexa/ui/textsys.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
using namespace std::chrono_literals;

namespace {

using names = std::initializer_list<const char*>;

// Icon name to the texts it serves, flattened into a text-to-icon map.
std::map<std::string, std::string, std::less<>> byIcon(std::initializer_list<std::pair<const char*, names>> groups) {
  // std::less<> lets a string_view be looked up without building a string, which fileIconName
  // relies on for its suffixes.
  std::map<std::string, std::string, std::less<>> out;
  for (const auto& [icon, list] : groups) {
    // emplace keeps the first entry, so a text listed under two icons stays with the earlier
    // group. The group {"lang-ruby", {"gemfile", "rakefile"}} becomes two entries, gemfile and
    // rakefile, both with the value lang-ruby.
    for (const char* n : list) out.emplace(n, icon);
  }
  return out;
}

}  // namespace

// --- Palette -------------------------------------------------------------------------------

const std::map<std::string, std::function<std::string()>, std::less<>>& paletteTitles() {
  // The values are functions rather than strings, so the message is asked for each time a title is
  // needed and is not frozen when the table is built.
  static const auto* m = new std::map<std::string, std::function<std::string()>, std::less<>>{
      {"pane.close", [] { return loc::PaneClose(); }},
      {"text.bigger", [] { return loc::PaletteTextBigger(); }},
      {"text.smaller", [] { return loc::PaletteTextSmaller(); }},
      {"text.reset", [] { return loc::PaletteTextReset(); }},
      {"agents.toggle", [] { return loc::PaletteAgents(); }},
      {"agents.new", [] { return loc::PaletteNewAgent(); }},
  };
  return *m;
}

// Neither action has an entry in paletteTitles, so the palette shows them under their own titles.
const std::set<std::string, std::less<>>& paletteDanger() {
  static const auto* s = new std::set<std::string, std::less<>>{"app.quitAll", "session.close"};
  return *s;
}

// --- Keys ----------------------------------------------------------------------------------

const std::map<ui::Key, uint8_t>& commandKeys() {
  // Command with these reaches a shell as the line-editing keys: kill to the start of the
  // line, start of line, end of line. Up, Down and Delete stay with the terminal's bindings.
  static const auto* m = new std::map<ui::Key, uint8_t>{
      {ui::KeyBackspace, 0x15},
      {ui::KeyLeft, 0x01},
      {ui::KeyRight, 0x05},
  };
  // The bytes are the ASCII control codes of letters: 0x15 is Ctrl+U, 0x01 is Ctrl+A and 0x05 is
  // Ctrl+E.
  return *m;
}

// Each value is its key without "prefix_", yet the pairs are spelled out because the prefix alone
// does not make a submenu: prefix_settings has it too and belongs to settingsActions.
const std::map<std::string, std::string, std::less<>>& subMenus() {
  static const auto* m = new std::map<std::string, std::string, std::less<>>{
      {"prefix_workspace", "workspace"},
      {"prefix_window", "window"},
      {"prefix_layout", "layout"},
      {"prefix_minimize", "minimize"},
  };
  return *m;
}

const std::set<std::string, std::less<>>& daemonActions() {
  static const auto* s = new std::set<std::string, std::less<>>{"resize_width_50", "resize_height_50",
                                                                 "close_workspace", "last_workspace"};
  return *s;
}

// The corners are numbered row by row: 1 and 2 are the top left and right, 3 and 4 the bottom left
// and right.
const std::map<std::string, std::string, std::less<>>& snapCorners() {
  static const auto* m = new std::map<std::string, std::string, std::less<>>{
      {"snap_corner_1", "top-left"},
      {"snap_corner_2", "top-right"},
      {"snap_corner_3", "bottom-left"},
      {"snap_corner_4", "bottom-right"},
  };
  return *m;
}

const std::set<std::string, std::less<>>& settingsActions() {
  static const auto* s =
      new std::set<std::string, std::less<>>{"prefix_settings", "prefix_keybinds", "prefix_agents_settings"};
  return *s;
}

// --- Text patterns -------------------------------------------------------------------------

constinit const base::LazyRegex lineSuffix(R"((:\d+){1,2}$)");
constinit const base::LazyRegex hintPattern(
    R"(https?://[^\s'"<>()]+|(?:~|\.{1,2})?/[\w.@%+-]+(?:/[\w.@%+-]*)*|\b[0-9a-f]{7,40}\b|\b\d{1,3}(?:\.\d{1,3}){3}(?::\d+)?\b)");
// Group 1 is the kind, so "[!NOTE]" gives NOTE. The pattern is anchored at both ends: words after
// the bracket on the same line keep it from matching.
constinit const base::LazyRegex alertMark(R"(^\s*\[!(NOTE|TIP|IMPORTANT|WARNING|CAUTION)\]\s*$)");
// The lazy .*? ends at the first "-->", so the text between two comments survives, and (?s) lets
// one comment run over several lines.
constinit const base::LazyRegex htmlComment(R"((?s)<!--.*?-->)");
// Group 1 is the image's source, which must be quoted and hold at least one character.
constinit const base::LazyRegex htmlImg(R"((?i)<img\s[^>]*?src\s*=\s*["']([^"']+)["'][^>]*>)");
// Unlike the source in htmlImg, the value may be empty: alt="" matches with an empty group 1.
constinit const base::LazyRegex htmlAlt(R"((?i)\balt\s*=\s*["']([^"']*)["'])");
// Group 1 is the leading digits only and the quotes are optional: width="120px" and width=120 both
// give 120.
constinit const base::LazyRegex htmlWidth(R"((?i)\bwidth\s*=\s*["']?(\d+))");
constinit const base::LazyRegex htmlCenter(R"((?i)<(p|div|h[1-6])[^>]*\balign\s*=\s*["']?center)");
// The match ends at the first ">". In "<!-- a > b -->" that would take "<!-- a >" and leave " b
// -->" as text, so comments have to be gone before this pattern is used to strip tags.
constinit const base::LazyRegex htmlTag(R"((?s)<[^>]+>)");
// Takes the element together with what it holds; htmlTag alone would remove the two tags and leave
// the script or style rules behind as text. The \b keeps longer tag names that merely begin with
// "style" from matching.
constinit const base::LazyRegex htmlDrop(R"((?is)<(script|style)\b.*?</(script|style)>)");

// --- Colours -------------------------------------------------------------------------------

ui::Color roduzTileFill() {
  // The hex text is parsed on the first call only; later calls copy the stored colour.
  static const ui::Color c = ui::Hex("#262637");
  return c;
}
ui::Color roduzTileEdge() {
  static const ui::Color c = ui::Hex("#45475a");
  return c;
}
ui::Color roduzFocusEdge() {
  static const ui::Color c = ui::Hex("#74c7ec");
  return c;
}

const std::map<std::string, std::pair<ui::Color, ui::Color>, std::less<>>& hostColors() {
  static const auto* m = [] {
    static constexpr std::pair<const char*, const char*> pairs[] = {
        {"#d9453b", "#ff7a70"}, {"#dc6a1f", "#ff9d5c"}, {"#b8860b", "#f2c14e"}, {"#3a8f47", "#6fd27c"},
        {"#13897b", "#4fd1c0"}, {"#3b6cf6", "#7b9fff"}, {"#8257e6", "#b493ff"}, {"#cf4c7c", "#f58fb5"},
    };
    // Colours are tied to host names by position, and this checks only that the two lists are
    // equally long. A name added to or moved within settings::HostColors needs its pair at the
    // same index here.
    static_assert(std::size(pairs) == settings::HostColors.size());
    auto* out = new std::map<std::string, std::pair<ui::Color, ui::Color>, std::less<>>;
    // Index 0, for instance, gives the first host name #d9453b for the light palette and #ff7a70
    // for the dark one.
    for (size_t i = 0; i < std::size(pairs); i++) {
      (*out)[std::string(settings::HostColors[i])] = {ui::Hex(pairs[i].first), ui::Hex(pairs[i].second)};
    }
    return out;
  }();
  return *m;
}

// --- Icons ---------------------------------------------------------------------------------

#define DRAVO_DEFINE_ICON(name, file)            \
  const ui::SVG& name() {                        \
    static const ui::SVG* icon = new ui::SVG(glyph(file)); \
    return *icon;                                \
  }
// Each row of the list becomes one function that parses its file on the first call. Two names may
// share a file, as hostIcon and machineIcon do; each then holds an SVG of its own.
DRAVO_GLYPH_ICONS(DRAVO_DEFINE_ICON)
DRAVO_LINE_ICONS(DRAVO_DEFINE_ICON)
#undef DRAVO_DEFINE_ICON

const std::vector<ui::SVG>& settingsPageIcons() {
  // An icon belongs to a page by its index alone, so an entry put in the middle shifts the icons
  // of the pages after it.
  static const auto* v = new std::vector<ui::SVG>{
      glyph("f7-gear-alt"), glyph("f7-paintbrush"), terminalIcon(), glyph("f7-chevron-left-slash-chevron-right"),
      globeIcon(),          glyph("f7-bell"),       glyph("f7-keyboard"), glyph("f7-sparkles"),
      hostIcon(),           glyph("f7-slider-horizontal-3"),
  };
  return *v;
}

// --- File icons ----------------------------------------------------------------------------

const iconTheme& fileIconTheme() {
  static const auto* t = [] {
    auto* out = new iconTheme;
    // Keys here must be lower case, since fileIconName lower-cases the file name before it looks:
    // "Gemfile" is found as "gemfile". An entry with a capital would never match.
    out->names = byIcon({
        {"babel", {".babelrc", ".babelrc.json", "babel.config.cjs", "babel.config.js", "babel.config.json",
                   "babel.config.mjs"}},
        {"bash-duo", {".bash_profile", ".bashrc", ".zprofile", ".zshenv", ".zshrc"}},
        {"biome", {"biome.json", "biome.jsonc"}},
        {"bootstrap-duo", {"bootstrap.bundle.js", "bootstrap.bundle.min.js", "bootstrap.css", "bootstrap.js",
                           "bootstrap.min.css", "bootstrap.min.js"}},
        {"browserslist-duo", {".browserslistrc"}},
        {"bun-duo", {"bun.lock", "bun.lockb", "bunfig.toml"}},
        {"claude", {"claude.md"}},
        {"docker", {".dockerignore", "dockerfile", "compose.yaml", "compose.yml", "docker-compose.override.yml",
                    "docker-compose.yaml", "docker-compose.yml"}},
        {"eslint", {".eslintignore", ".eslintrc", ".eslintrc.cjs", ".eslintrc.js", ".eslintrc.json", ".eslintrc.yaml",
                    ".eslintrc.yml", "eslint.config.cjs", "eslint.config.js", "eslint.config.mjs", "eslint.config.mts",
                    "eslint.config.ts"}},
        {"git", {".gitattributes", ".gitignore", ".gitkeep", ".gitmodules"}},
        {"lang-ruby", {"gemfile", "rakefile"}},
        {"nextjs", {"next.config.js", "next.config.mjs", "next.config.mts", "next.config.ts"}},
        {"npm", {".npmignore", ".npmrc", "package-lock.json", "package.json"}},
        {"oxc", {".oxlintrc.json"}},
        {"postcss", {".postcssrc", ".postcssrc.json", ".postcssrc.yaml", ".postcssrc.yml", "postcss.config.cjs",
                     "postcss.config.js", "postcss.config.mjs", "postcss.config.ts"}},
        {"prettier", {".prettierignore", ".prettierrc", ".prettierrc.cjs", ".prettierrc.js", ".prettierrc.json",
                      ".prettierrc.mjs", ".prettierrc.toml", ".prettierrc.yaml", ".prettierrc.yml",
                      "prettier.config.cjs", "prettier.config.js", "prettier.config.mjs"}},
        {"stylelint", {".stylelintignore", ".stylelintrc", ".stylelintrc.cjs", ".stylelintrc.js", ".stylelintrc.json",
                       ".stylelintrc.mjs", ".stylelintrc.yaml", ".stylelintrc.yml", "stylelint.config.cjs",
                       "stylelint.config.js", "stylelint.config.mjs"}},
        {"svgo", {"svgo.config.cjs", "svgo.config.js", "svgo.config.mjs", "svgo.config.ts"}},
        {"tailwind", {"tailwind.config.cjs", "tailwind.config.js", "tailwind.config.mjs", "tailwind.config.ts"}},
        {"terraform", {".terraform.lock.hcl"}},
        {"vite", {"vite.config.js", "vite.config.mjs", "vite.config.mts", "vite.config.ts"}},
        {"webpack", {"webpack.config.babel.js", "webpack.config.cjs", "webpack.config.js", "webpack.config.mjs",
                     "webpack.config.ts"}},
    });
    // Keys have no leading dot but may hold dots inside. Dotfiles can be found here as well:
    // ".editorconfig" is not among the names, and what follows its first dot, "editorconfig", is.
    out->extensions = byIcon({
        {"astro", {"astro"}},
        {"bash-duo", {"bash", "csh", "fish", "ksh", "sh", "zsh"}},
        {"braces", {"json", "json5", "jsonc", "jsonl"}},
        {"file-table-duo", {"csv", "ods", "tsv", "xls", "xlsx"}},
        {"file-text-duo", {"authors", "changelog", "contributors", "license", "cfg", "conf", "editorconfig", "env",
                           "env.development", "env.local", "env.production", "ini", "log", "rst", "rtf", "txt"}},
        {"file-zip-duo", {"7z", "bz2", "gz", "jar", "rar", "tar", "tgz", "war", "xz", "zip"}},
        {"font", {"eot", "otf", "ttf", "woff", "woff2"}},
        {"graphql", {"gql", "graphql"}},
        {"image-duo", {"avif", "bmp", "gif", "icns", "ico", "jpeg", "jpg", "png", "tif", "tiff", "webp"}},
        {"lang-c", {"c", "h"}},
        {"lang-cpp", {"cc", "cpp", "cxx", "hh", "hpp", "hxx", "inl"}},
        {"lang-csharp", {"cs"}},
        {"lang-css-duo", {"css", "less", "postcss", "styl"}},
        {"lang-go", {"go"}},
        {"lang-html-duo", {"htm", "html", "xhtml"}},
        {"lang-javascript-duo", {"cjs", "js", "mjs"}},
        {"lang-markdown", {"markdown", "md", "mdx"}},
        {"lang-objc", {"m", "mm"}},
        {"lang-python", {"py", "pyi", "pyw", "pyx"}},
        {"lang-ruby", {"erb", "gemspec", "rake", "rb"}},
        {"lang-rust", {"rs"}},
        {"lang-swift", {"swift"}},
        {"lang-typescript-duo", {"cts", "mts", "ts"}},
        {"react", {"jsx", "tsx"}},
        {"sass", {"sass", "scss"}},
        {"server-duo", {"db", "sql", "sqlite", "sqlite3"}},
        {"svelte", {"svelte"}},
        {"svg-2", {"svg"}},
        {"terraform", {"tf", "tfstate", "tfvars"}},
        {"vscode", {"code-workspace"}},
        {"vue", {"vue"}},
        {"wasm-duo", {"wasm", "wast", "wat"}},
        {"yml", {"yaml", "yml"}},
        {"zig", {"zig"}},
    });
    // The folders map is left empty, so with this theme folderIconName falls through to the plain
    // open or closed folder.
    return out;
  }();
  return *t;
}

std::string fileIconName(const iconTheme& t, std::string_view fileName) {
  std::string name = base::text::ToLowerASCII(fileName);
  // The whole name goes first so that it beats its extension: "package.json" gets npm here, where
  // its suffix "json" would give braces.
  if (auto it = t.names.find(name); it != t.names.end()) return it->second;
  // "app.env.local" tries "env.local", then "local".
  for (size_t dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
    // Suffixes go from longest to shortest, so the more specific entry wins. "a.tar.gz" tries
    // "tar.gz", finds nothing, then "gz" gives file-zip-duo. A name that ends in a dot tries an
    // empty suffix, which has no entry.
    if (auto it = t.extensions.find(std::string_view(name).substr(dot + 1)); it != t.extensions.end()) {
      return it->second;
    }
  }
  return t.file;
}

std::string folderIconName(const iconTheme& t, std::string_view name, bool open) {
  // A folder with an icon of its own keeps it whether open or closed; the open flag counts only
  // for the others.
  if (auto it = t.folders.find(base::text::ToLowerASCII(name)); it != t.folders.end()) return it->second;
  return open ? t.folderOpen : t.folder;
}

const ui::SVG& fileIconSVG(std::string_view icon, bool dark) {
  static std::mutex mu;
  static auto* cache = new std::map<std::string, ui::SVG, std::less<>>;
  std::string key(icon);
  // Light and dark drawings are separate files and separate cache entries: "git" is the dark one,
  // "git_light" the light one.
  if (!dark) key += "_light";
  // Held through reading and parsing, so two threads asking for the same new icon cannot both
  // build it. The reference returned outlives the lock because map nodes do not move and no entry
  // is ever erased.
  std::lock_guard lock(mu);
  if (auto it = cache->find(key); it != cache->end()) return it->second;
  auto data = icons::files().Read("icons/files/" + key + ".svg");
  if (!data) data = icons::files().Read("icons/files/" + fileIconTheme().file + ".svg");
  if (!data) ui::fail("nuvi: no file icon " + key);
  return cache->emplace(key, ui::MustParseSVG(*data)).first->second;
}

// --- Motion --------------------------------------------------------------------------------

const ui::Easing& easeOut() {
  static const auto* e = new ui::Easing(ui::CubicBezier(0.2f, 0.9f, 0.3f, 1));
  return *e;
}

const motion& motionOut() {
  static const auto* m = new motion{80ms, easeOut()};
  return *m;
}
const motion& motionQuick() {
  static const auto* m = new motion{120ms, easeOut()};
  return *m;
}
const motion& motionBase() {
  static const auto* m = new motion{160ms, easeOut()};
  return *m;
}
const motion& motionLayout() {
  static const auto* m = new motion{200ms, easeOut()};
  return *m;
}
const motion& sidebarMotion() {
  // The duration is taken from motionLayout, so changing that one changes both; only the curve
  // differs.
  static const auto* m = new motion{motionLayout().d, ui::CubicBezier(0.25f, 1, 0.5f, 1)};
  return *m;
}

const std::vector<ui::Keyframe>& enterKeys() {
  // The last keyframe sits at motionQuick's duration, 120 ms, so a change to that preset moves the
  // end of the entrance with it.
  static const auto* k = new std::vector<ui::Keyframe>{
      {.At = base::Duration(0), .Value = 0},
      {.At = motionQuick().d, .Value = 1, .Ease = easeOut()},
  };
  return *k;
}

// --- Media ---------------------------------------------------------------------------------

const std::map<std::string, std::string, std::less<>>& pasteImageTypes() {
  static const auto* m = new std::map<std::string, std::string, std::less<>>{
      {"image/png", ".png"}, {"image/jpeg", ".jpg"}, {"image/gif", ".gif"}, {"image/webp", ".webp"}};
  return *m;
}

const std::set<std::string, std::less<>>& peekable() {
  // These keep their leading dot, unlike the extensions of the icon theme, and the look-up is
  // case-sensitive: ".PNG" is found only once it is lower-cased.
  static const auto* s = new std::set<std::string, std::less<>>{".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp"};
  return *s;
}

// --- Environment ---------------------------------------------------------------------------

bool lookTrace() {
  // Read once and kept, so changing the variable while the program runs has no effect. Any
  // non-empty value turns it on, "0" included.
  static const bool on = [] {
    const char* v = std::getenv("DRAVO_LOOK_TRACE");
    return v != nullptr && *v != '\0';
  }();
  return on;
}

// --- Fonts ---------------------------------------------------------------------------------

const std::vector<std::string>& otherFonts() {
  static const auto* v = [] {
    // The settings window always shows "JetBrainsMono Nerd Font Mono" first, then the system's
    // default monospace; these follow.
    static constexpr const char* fixed[] = {"SF Mono",       "Menlo",        "Monaco",          "JetBrains Mono",
                                            "Fira Code",     "Cascadia Code", "Iosevka",        "Berkeley Mono",
                                            "Geist Mono",    "IBM Plex Mono", "Source Code Pro", "Hack",
                                            "Maple Mono"};
    auto* out = new std::vector<std::string>;
    // Starts with the family the settings window already shows first, so the system's list cannot
    // bring it in a second time.
    std::set<std::string, std::less<>> seen{"JetBrainsMono Nerd Font Mono"};
    auto add = [&](const std::string& name) {
      // insert reports whether the name was new, so this one test both drops duplicates and
      // records the name.
      if (name.empty() || !seen.insert(name).second) return;
      out->push_back(name);
    };
    // The fixed names go first and keep their order, installed or not. The system's monospaced
    // families follow, and one already in the fixed list is skipped there, so it stays at its
    // earlier place.
    for (const char* f : fixed) add(f);
    for (const auto& f : ui::FontFamilies()) {
      if (f.Monospaced) add(f.Name);
    }
    return out;
  }();
  return *v;
}

// --- Caches --------------------------------------------------------------------------------

std::map<std::string, float, std::less<>>& menuWidths() {
  // Handed out as a writable reference with no lock, so it must be used on the UI thread alone.
  static auto* m = new std::map<std::string, float, std::less<>>;
  return *m;
}

std::map<std::string, ui::Point, std::less<>>& tipsAt() {
  static auto* m = new std::map<std::string, ui::Point, std::less<>>;
  return *m;
}

// --- Start ---------------------------------------------------------------------------------

void initTables() {
  // In the order the tables build on each other; the menus' tables first.
  fastActions();
  actionTitles();
  layoutModes();
  commandKeys();
  for (const base::LazyRegex* re : {&lineSuffix, &hintPattern, &alertMark, &htmlComment, &htmlImg, &htmlAlt,
                                    &htmlWidth, &htmlCenter, &htmlTag, &htmlDrop}) {
    // The patterns are constinit objects that compile when first asked for; Get forces that now. A
    // new pattern has to be added to this list by hand, or a mistake in it shows only at its first
    // use.
    re->Get();
  }
  keyNames();
  paletteTitles();
  paletteDanger();
  subMenus();
  daemonActions();
  snapCorners();
  settingsActions();
  roduzTileFill();
  roduzTileEdge();
  roduzFocusEdge();
  hostColors();
// The same lists that define the icons are expanded into calls here, so an icon added to a list is
// built at start without a further line.
#define DRAVO_TOUCH_ICON(name, file) name();
  DRAVO_GLYPH_ICONS(DRAVO_TOUCH_ICON)
  DRAVO_LINE_ICONS(DRAVO_TOUCH_ICON)
#undef DRAVO_TOUCH_ICON
  settingsPageIcons();
  fileIconTheme();
  // Also builds motionLayout and easeOut, which it reads, just as enterKeys builds motionQuick;
  // that is why those have no line of their own.
  sidebarMotion();
  motionOut();
  motionBase();
  enterKeys();
  ownLook(false);
  ownLook(true);
  pasteImageTypes();
  peekable();
  lookTrace();
  inspectorWanted();
  ckChords();
}

// The cockpit's chords. Their command key is the platform's (Super here), so that none of
// them is a key that types: plain letters write to the selected agent, plain Enter opens its
// pane, and allowing once and allowing always differ by Alt.
const std::vector<chord>& ckChords() {
  // The first field is the id that chordWords turns into text. Ids 0 and 15 are both the command
  // key with Enter and differ only in the last field, so the keys alone do not tell which row is
  // meant.
  static const std::vector<chord> table = [] {
    constexpr ui::Modifiers cmd = ui::ModCmd;
    return std::vector<chord>{
        {0, cmd, ui::KeyEnter, true},
        {1, cmd | ui::ModAlt, ui::KeyEnter, true},
        {2, cmd | ui::ModShift, ui::KeyLetter('x'), true},
        {3, cmd, ui::KeyLetter('s'), true},
        {4, cmd, ui::KeyLetter('u'), true},
        {5, cmd | ui::ModShift, ui::KeyLetter('h'), true},
        {6, cmd | ui::ModShift, ui::KeyLetter('k'), true},
        {7, cmd | ui::ModShift, ui::KeyLetter('m'), true},
        {8, cmd, ui::KeyLetter('i'), true},
        {9, ui::ModAlt, ui::KeyBracketLeft, true},
        {10, ui::ModAlt, ui::KeyBracketRight, true},
        {11, cmd | ui::ModShift, ui::KeyLetter('n'), false},
        {12, cmd, ui::KeyLetter('e'), false},
        {13, ui::ModAlt | ui::ModShift, ui::KeyLeft, false},
        {14, ui::ModAlt | ui::ModShift, ui::KeyRight, false},
        {15, cmd, ui::KeyEnter, false},
        {16, cmd | ui::ModAlt, ui::KeyLetter('j'), false},
        {17, cmd | ui::ModAlt, ui::KeyLetter('k'), false},
    };
  }();
  return table;
}

std::string chordWords(int id) {
  // The cases mirror the ids in ckChords, 0 to 17, and the two must change together: a new row
  // with id 18 and no case here would have empty words. The text is fetched on each call, not
  // stored in the table.
  switch (id) {
    case 0: return loc::CockpitAllowOnce();
    case 1: return loc::CockpitAllowAlways();
    case 2: return loc::CockpitReject();
    case 3: return loc::CockpitSettle();
    case 4: return loc::KeysUndoSettle();
    case 5: return loc::CockpitSnooze();
    case 6: return loc::CockpitTabBoard();
    case 7: return loc::CockpitMailForYou();
    case 8: return loc::KeysNeedsOnly();
    case 9: return loc::KeysTabPrev();
    case 10: return loc::KeysTabNext();
    case 11: return loc::ActionNewAgent();
    case 12: return loc::KeysGiveCard();
    case 13: return loc::KeysMoveCardLeft();
    case 14: return loc::KeysMoveCardRight();
    case 15: return loc::CockpitAddCard();
    case 16: return loc::CompareJudge();
    case 17: return loc::KeysKeepAttempt();
    default: return {};
  }
}

}  // namespace dravo::app
