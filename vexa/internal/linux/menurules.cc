/*
 * Decides how menu records behave on this desktop without touching a widget. Accelerator texts
 * become pairs of key symbol and modifiers, which comboMatches compares with a press in widening
 * steps. Role names become actions, and from those follow which items are enabled and which menus
 * ask the focused content. menuRegistry groups native copies by item ID and releases them by
 * owner. keyEquivalents keeps the application menu and flattens it into a list of shortcuts; set
 * and update rebuild that list whole, and match reads nothing else.
 */
#include "vexa/internal/linux/menurules.h"

#include <algorithm>
#include <charconv>

#include "vexa/internal/accelerator/accelerator.h"

namespace vexa::gtkb {

namespace {

struct namedKey {
  std::string_view name;
  unsigned keyval;
};
constexpr namedKey namedKeys[] = {
    {"Enter", 0xff0d},  {"Tab", 0xff09},  {"Space", 0x20},     {"Backspace", 0xff08},   {"Delete", 0xffff},
    {"Escape", 0xff1b}, {"Up", 0xff52},   {"Down", 0xff54},    {"Left", 0xff51},        {"Right", 0xff53},
    {"Home", 0xff50},   {"End", 0xff57},  {"PageUp", 0xff55},  {"PageDown", 0xff56},    {"Insert", 0xff63},
    {"PrintScreen", 0xff61},
};
constexpr unsigned kF1 = 0xffbe;  // F1 to F35 follow one another

// Folds ASCII letters only: 'K' (0x4b) becomes 'k' (0x6b), and other symbols pass through
// unchanged.
unsigned lowerKeyval(unsigned k) { return k >= 'A' && k <= 'Z' ? k + ('a' - 'A') : k; }

bool printableNonLetter(unsigned k) { return k > 0x20 && k < 0x7f && !(k >= 'a' && k <= 'z'); }

// The symbol the key at a US position types without modifiers.
unsigned keyvalOfPosition(platform::Key p) {
  namespace keys = platform::keys;
  if (p >= keys::A && p <= keys::Z) return 'a' + (p - keys::A);
  if (p >= keys::Digit0 && p <= keys::Digit9) return '0' + (p - keys::Digit0);
  switch (p) {
    case keys::Minus: return '-';
    case keys::Equal: return '=';
    case keys::Comma: return ',';
    case keys::Period: return '.';
    case keys::Slash: return '/';
    case keys::Semicolon: return ';';
    case keys::Apostrophe: return '\'';
    case keys::LeftBracket: return '[';
    case keys::RightBracket: return ']';
    case keys::Backslash: return '\\';
    case keys::Grave: return '`';
    // Zero can't equal a shortcut's symbol, because comboMatches turns empty combos away first.
    default: return 0;
  }
}

// Symbols from 0xff00 to 0xffff, such as Enter and the function keys, count as Latin so that they
// are never reinterpreted by their position. The Cyrillic 0x6c3 falls outside both ranges.
bool latin(unsigned keyval) { return keyval < 0x100 || (keyval >= 0xff00 && keyval <= 0xffff); }

const std::vector<std::string_view>& editRoles() {
  static const std::vector<std::string_view> r = [] {
    std::vector<std::string_view> v;
    for (const auto& s : platform::EditCommands()) v.push_back(s);
    return v;
  }();
  return r;
}

}  // namespace

keyCombo comboOf(std::string_view text) {
  if (text.empty()) return {};
  auto a = accelerator::Parse(text, "darwin");
  if (!a) return {};
  keyCombo c;
  if (a->Has(accelerator::kSuper)) c.mods |= platform::kModSuper;
  if (a->Has(accelerator::kCtrl)) c.mods |= platform::kModCtrl;
  if (a->Has(accelerator::kAlt)) c.mods |= platform::kModAlt;
  if (a->Has(accelerator::kShift)) c.mods |= platform::kModShift;
  const std::string& k = a->Key;
  if (k.size() == 1) {
    auto ch = static_cast<unsigned char>(k[0]);
    // A lone byte of 0x80 or more is not ASCII; it leaves the symbol 0, and the check at the end
    // returns no combo.
    if (ch < 0x80) c.keyval = lowerKeyval(ch);
  } else if (auto it = std::find_if(std::begin(namedKeys), std::end(namedKeys), [&](const namedKey& n) { return n.name == k; });
             it != std::end(namedKeys)) {
    c.keyval = it->keyval;
  } else if (k.size() > 1 && k[0] == 'F') {
    unsigned n = 0;
    auto r = std::from_chars(k.data() + 1, k.data() + k.size(), n);
    // The whole rest of the text must be a number, so trailing characters give no key. F5 becomes
    // 0xffbe + 5 - 1 = 0xffc2.
    if (r.ec == std::errc() && r.ptr == k.data() + k.size() && n >= 1 && n <= 35) c.keyval = kF1 + n - 1;
  }
  // Returns a fresh combo rather than c, so that modifiers already collected don't survive without
  // a key and the result equals an empty combo.
  if (c.keyval == 0) return {};
  return c;
}

// Tries the typed symbol first, then the key's unmodified symbol, then its US position. Each step
// is reached only when the earlier ones fail, so a layout's own letters win over positions.
bool comboMatches(const keyCombo& c, const keyPress& k) {
  if (!c) return false;
  unsigned typed = lowerKeyval(k.keyval);
  if (typed == c.keyval) {
    if (k.mods == c.mods) return true;
    // Shift typed the character ("+" on a US keyboard is Shift and "="): it is no modifier
    // of the shortcut then.
    if ((c.mods & platform::kModShift) == 0 && k.mods == (c.mods | platform::kModShift) && printableNonLetter(c.keyval)) {
      // Command-Plus is stored as '+' with Super, and a US press arrives as '+' with Super and
      // Shift, so it matches here. Shift-Command-K does not match Command-K, because 'k' is a
      // letter.
      return true;
    }
  }
  // Both fallbacks below need exactly the shortcut's modifiers; only the case above forgives an
  // extra Shift.
  if (k.mods != c.mods) return false;
  // Shift held with a shortcut that names it: the key's own symbol ("=" of Shift-Command-=).
  if (k.base != 0 && lowerKeyval(k.base) == c.keyval) return true;
  // A layout without Latin letters: the key at the shortcut's US place.
  if ((k.mods & (platform::kModCtrl | platform::kModAlt | platform::kModSuper)) != 0 && !latin(k.keyval) &&
      (k.base == 0 || !latin(k.base))) {
    // A press of 0x6c3 with Super at the US C position yields 'c' and so matches Command-C.
    // Without Control, Alt or Super the position is not consulted, so ordinary typing is left
    // alone.
    return keyvalOfPosition(k.physical) == c.keyval;
  }
  return false;
}

roleAction nativeRole(std::string_view role) {
  // The platform's edit commands are looked up before the fixed table, so a name in both would
  // count as edit.
  if (std::find(editRoles().begin(), editRoles().end(), role) != editRoles().end()) return roleAction::edit;
  struct row {
    std::string_view role;
    roleAction act;
  };
  static constexpr row rows[] = {
      {"minimize", roleAction::minimize},   {"zoom", roleAction::zoom},         {"close", roleAction::close},
      {"front", roleAction::front},         {"togglefullscreen", roleAction::fullScreen},
      {"about", roleAction::about},         {"hide", roleAction::hide},         {"hideOthers", roleAction::hideOthers},
      {"unhide", roleAction::unhide},       {"quit", roleAction::quit},         {"startSpeaking", roleAction::speech},
      {"stopSpeaking", roleAction::speech},
  };
  for (const auto& r : rows) {
    if (r.role == role) return r.act;
  }
  return roleAction::none;
}

bool inertRole(std::string_view role) {
  auto a = nativeRole(role);
  return a == roleAction::hideOthers || a == roleAction::speech;
}

bool isWindowMenu(std::string_view role) { return role == "window" || role == "windowMenu"; }

// Looks only at the menu's direct items for existing roles, not into submenus. An own menu holding
// just a zoom item becomes Minimize, separator, zoom, separator, Bring All to Front.
platform::Menu windowMenu(const platform::Menu& own, const platform::Texts& texts) {
  auto has = [&](std::string_view role) {
    return std::any_of(own.Items.begin(), own.Items.end(), [&](const platform::MenuItem& it) { return it.Role == role; });
  };
  auto roleItem = [](std::string role, std::string label) {
    platform::MenuItem it;
    it.Role = std::move(role);
    it.Label = std::move(label);
    return it;
  };
  platform::MenuItem separator;
  separator.Type = platform::kSeparator;
  platform::Menu out;
  out.RightToLeft = own.RightToLeft;
  if (!has("minimize")) out.Items.push_back(roleItem("minimize", texts.Minimize));
  if (!has("zoom")) out.Items.push_back(roleItem("zoom", texts.Zoom));
  // The separator is added only when there is something on both sides of it; at this point out
  // holds just the added items.
  if (!out.Items.empty() && !own.Items.empty()) out.Items.push_back(separator);
  out.Items.insert(out.Items.end(), own.Items.begin(), own.Items.end());
  if (!has("front")) {
    if (!out.Items.empty()) out.Items.push_back(separator);
    out.Items.push_back(roleItem("front", texts.BringAllToFront));
  }
  return out;
}

// Other native roles don't switch validation on: a menu with only a quit item follows the Enabled
// fields alone.
bool autoEnables(const platform::Menu& m) {
  return std::any_of(m.Items.begin(), m.Items.end(), [](const platform::MenuItem& it) {
    auto a = nativeRole(it.Role);
    return a == roleAction::edit || a == roleAction::speech;
  });
}

bool itemSensitive(const platform::MenuItem& it, bool autoEnabling,
                   const std::function<bool(std::string_view role)>& validates) {
  if (!it.Enabled || inertRole(it.Role)) return false;
  if (!autoEnabling || nativeRole(it.Role) == roleAction::none) return true;
  // An empty function counts as a refusal, so a role item in an auto-enabling menu is then
  // insensitive.
  return validates && validates(it.Role);
}

bool needsZoomTwin(const platform::MenuItem& it) { return it.Type != platform::kSeparator && it.Role == "zoomIn"; }

platform::MenuItem zoomTwin(const platform::MenuItem& it) {
  // Only the fields set here carry over; the others, such as the tooltip and the check mark, keep
  // their defaults.
  platform::MenuItem t;
  t.ID = it.ID;
  t.Label = it.Label;
  t.Role = it.Role;
  t.Enabled = it.Enabled;
  t.Accelerator = "CmdOrCtrl+=";
  t.Visible = false;
  return t;
}

bool twinTakesOnlyEnabled(const platform::MenuItem& update, bool copyIsTwin) {
  return copyIsTwin && update.Role == "zoomIn";
}

menuRegistry::~menuRegistry() {
  for (auto& [id, list] : byID_) {
    for (auto& c : list) release_(c.native);
  }
}

// One ID can have several copies, even under one owner, as an item and its twin do. Each call adds
// an entry that is later released once, so the caller must hand over one reference per call.
void menuRegistry::track(int64_t owner, int64_t id, void* native, bool twin) {
  auto it = std::find_if(byID_.begin(), byID_.end(), [&](const auto& e) { return e.first == id; });
  if (it == byID_.end()) {
    byID_.push_back({id, {}});
    it = byID_.end() - 1;
  }
  it->second.push_back({owner, native, twin});
}

void menuRegistry::dropOwner(int64_t owner) {
  std::vector<void*> gone;
  for (auto& [id, list] : byID_) {
    std::erase_if(list, [&](const copy& c) {
      if (c.owner != owner) return false;
      gone.push_back(c.native);
      return true;
    });
  }
  // IDs left without copies are removed, so the search in track doesn't walk over dead entries.
  std::erase_if(byID_, [](const auto& e) { return e.second.empty(); });
  // Released after the walk: a release may destroy widgets whose handlers look here.
  for (void* n : gone) release_(n);
}

// Returns the list by value, so a caller can walk it while the registry changes. The snapshot
// holds no references to the native items.
std::vector<menuRegistry::copy> menuRegistry::copies(int64_t id) const {
  for (const auto& [i, list] : byID_) {
    if (i == id) return list;
  }
  return {};
}

size_t menuRegistry::size() const {
  size_t n = 0;
  for (const auto& e : byID_) n += e.second.size();
  return n;
}

void keyEquivalents::set(std::optional<platform::Menu> menu) {
  menu_ = std::move(menu);
  rebuild();
}

void keyEquivalents::update(const platform::MenuItem& it) {
  if (!menu_) return;
  menu_->Apply(it);
  // Rebuilt from scratch, since one changed role can alter whether its whole menu is validated.
  rebuild();
}

void keyEquivalents::rebuild() {
  entries_.clear();
  if (menu_) collect(*menu_);
}

// Walks depth first in menu order, and that order decides which of two equal shortcuts wins in
// match. Auto-enabling is worked out anew for each submenu.
void keyEquivalents::collect(const platform::Menu& m) {
  bool autoEnabling = autoEnables(m);
  for (const auto& it : m.Items) {
    if (it.Type == platform::kSeparator) continue;
    if (it.Submenu) {
      // A hidden submenu takes the shortcuts of everything below it with it.
      if (it.Visible) collect(*it.Submenu);
      continue;
    }
    bool validate = autoEnabling && nativeRole(it.Role) != roleAction::none;
    if (it.Visible && it.Enabled && !inertRole(it.Role)) {
      if (auto c = comboOf(it.Accelerator)) entries_.push_back({c, {it.ID, it.Role, validate}});
    }
    // Visibility is not asked here, so Command-= keeps working for a zoom-in item that is itself
    // hidden. Disabling the item removes both entries.
    if (needsZoomTwin(it) && it.Enabled) {
      entries_.push_back({comboOf(zoomTwin(it).Accelerator), {it.ID, it.Role, validate}});
    }
  }
}

std::optional<keyEquivalents::hit> keyEquivalents::match(const keyPress& k) const {
  for (const auto& e : entries_) {
    // The hit is returned as a copy and stays valid when an update rebuilds the entries.
    if (comboMatches(e.combo, k)) return e.h;
  }
  return std::nullopt;
}

}  // namespace vexa::gtkb
