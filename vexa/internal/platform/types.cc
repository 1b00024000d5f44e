/*
 * Implements the platform-neutral rules backends share: menu clean-up, cookie matching, flyout and
 * window placement, key and UTF-16 conversion, accessibility roles, and checks on text handed to
 * the desktop. Most functions compute from their arguments alone and can be called in any order.
 * Placement is a chain: a flyout's side and alignment become signs, each axis is positioned and
 * perhaps flipped by itself, and the result is then fitted into the work area. The state kept
 * between calls is the content-rules switch and the published texts, both atomic, besides
 * constants built on first use.
 */
#include "vexa/internal/platform/types.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>

#include "base/sha256.h"
#include "base/unsupported.h"
#include "base/utf8.h"

namespace vexa::platform {

// A separate flag records that make ran, so an empty result is kept too and make is not tried
// again.
const std::any& MenuIcon::Native(const std::function<std::any()>& make) {
  if (!made) {
    native = make();
    made = true;
  }
  return native;
}

bool Menu::operator==(const Menu& o) const { return RightToLeft == o.RightToLeft && Items == o.Items; }

// Icons compare by pointer, so two separately created icons with the same PNG make the items
// unequal. Submenus compare by value, down through the whole tree.
bool MenuItem::operator==(const MenuItem& o) const {
  return ID == o.ID && Type == o.Type && Label == o.Label && Role == o.Role && Accelerator == o.Accelerator &&
         Enabled == o.Enabled && Visible == o.Visible && Checked == o.Checked && ToolTip == o.ToolTip &&
         Icon == o.Icon && Submenu == o.Submenu && Native == o.Native && Name == o.Name;
}

// Hidden items stay in place but count neither as content nor as separators. With S a separator
// and h hidden, S A S h S B S becomes A S h B: the first S has nothing before it, the third
// follows another with only h between, and the last is removed by the backward pass.
void Menu::TidySeparators() {
  std::vector<MenuItem> kept;
  bool content = false;  // a visible non-separator was kept since the start or the last separator
  for (auto& it : Items) {
    // Submenus are tidied before the item is moved out of the old list, and those of hidden items
    // are tidied as well.
    if (it.Submenu) it.Submenu->TidySeparators();
    if (!it.Visible) {
      kept.push_back(std::move(it));
      continue;
    }
    if (it.Type == kSeparator) {
      if (!content) continue;
      content = false;
    } else {
      content = true;
    }
    kept.push_back(std::move(it));
  }
  // One removal is enough, since the pass above never keeps two visible separators without visible
  // content between them. Hidden items at the end are stepped over to reach the last visible one.
  for (size_t i = kept.size(); i-- > 0;) {
    if (!kept[i].Visible) continue;
    if (kept[i].Type == kSeparator) kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
    break;
  }
  Items = std::move(kept);
}

// Duplicate IDs are all replaced. The search does not go down into an item it has just replaced,
// so the new submenu stays exactly as given.
void Menu::Apply(const MenuItem& it) {
  for (auto& item : Items) {
    if (item.ID == it.ID) {
      item = it;
    } else if (item.Submenu) {
      item.Submenu->Apply(it);
    }
  }
}

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast matters: tolower is undefined for negative values, which bytes of 0x80 and above are
  // where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isIPv4(std::string_view h) {
  int parts = 0;
  size_t i = 0;
  // Running up to and including the size gives a trailing dot an empty last part, so "1.2.3." is
  // refused.
  while (i <= h.size()) {
    size_t j = h.find('.', i);
    if (j == std::string_view::npos) j = h.size();
    std::string_view p = h.substr(i, j - i);
    // At most three digits per part also keeps stoi from overflowing.
    if (p.empty() || p.size() > 3 || !std::all_of(p.begin(), p.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    if (std::stoi(std::string(p)) > 255) return false;
    parts++;
    i = j + 1;
    if (j == h.size()) break;
  }
  return parts == 4;
}

// Any colon is taken as IPv6, which holds only because the caller has already cut off the port and
// brackets.
bool isIP(std::string_view h) { return h.find(':') != std::string_view::npos || isIPv4(h); }

}  // namespace

// Domain, path and the secure flag must all match; expiry is not looked at. A URL without "//"
// right after its first colon leaves scheme and host empty.
bool CookieMatchesURL(const Cookie& c, std::string_view url) {
  std::string_view scheme, rest = url;
  if (auto colon = url.find(':'); colon != std::string_view::npos && url.substr(colon + 1).starts_with("//")) {
    scheme = url.substr(0, colon);
    rest = url.substr(colon + 3);
  } else {
    rest = {};
  }
  std::string_view host, path;
  if (!scheme.empty()) {
    size_t end = rest.find_first_of("/?#");
    host = rest.substr(0, end);
    if (end != std::string_view::npos) {
      path = rest.substr(end);
      if (auto q = path.find_first_of("?#"); q != std::string_view::npos) path = path.substr(0, q);
    }
    // User information goes before the port is looked for: in "user:pw@host" the last colon would
    // otherwise cut the text down to "user".
    if (auto at = host.rfind('@'); at != std::string_view::npos) host = host.substr(at + 1);
    // A bracketed IPv6 host has colons of its own, so it is cut at the bracket: "[::1]:80" gives
    // "::1".
    if (host.starts_with("[")) {
      auto close = host.find(']');
      host = host.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
    } else if (auto p = host.rfind(':'); p != std::string_view::npos) {
      host = host.substr(0, p);
    }
  }
  std::string h = lower(host);
  std::string domain = lower(c.Domain);
  bool domain_ok;
  // A leading dot also admits subdomains: ".example.com" matches "example.com" and
  // "a.example.com", but not "badexample.com", because the compared suffix includes the dot. An IP
  // address has no subdomains and must match whole.
  if (domain.starts_with(".")) {
    std::string d = domain.substr(1);
    domain_ok = h == d || (h.ends_with("." + d) && !isIP(h));
  } else {
    domain_ok = h == domain;
  }
  std::string upath = (path.empty() || path[0] != '/') ? "/" : std::string(path);
  std::string cpath = c.Path.empty() ? "/" : c.Path;
  // A prefix counts only at a segment boundary: "/app" covers "/app/x" but not "/apple". Equality
  // is tested first, so the index after the prefix falls on a real character.
  bool path_ok = upath == cpath || (upath.starts_with(cpath) && (cpath.ends_with("/") || upath[cpath.size()] == '/'));
  bool secure_ok = !c.Secure || lower(scheme) == "https";
  return domain_ok && path_ok && secure_ok;
}

// Part of the rules' hash is in the name, so changed rules get a new identifier and
// StaleContentRules can recognise the old one.
std::string ContentRulesIdentifier(std::string_view id, std::string_view rules) {
  return std::string(id) + "-" + base::Sha256Hex(rules).substr(0, 16);
}

// Checking the exact form of the suffix protects other ids that share the prefix. For id "ads",
// "ads-extra-" plus 16 digits leaves 22 characters after "ads-", so it is not taken for an old
// version of "ads".
bool StaleContentRules(std::string_view id, std::string_view current, std::string_view identifier) {
  std::string prefix = std::string(id) + "-";
  if (!identifier.starts_with(prefix) || identifier == current) return false;
  std::string_view rest = identifier.substr(prefix.size());
  return rest.size() == 16 &&
         std::all_of(rest.begin(), rest.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

namespace {
std::atomic<bool> contentRulesOn{false};
}  // namespace

void EnableContentRules() { contentRulesOn = true; }
bool ContentRulesEnabled() { return contentRulesOn; }

// Signs pick a point on each rectangle: -1 the left or top edge, 0 the middle, 1 the right or
// bottom edge. Place lays the window's point on the anchor's and adds the offset. Side 0 with
// alignment 0 puts the window's top left corner on the anchor's bottom left, Gap lower. An unknown
// side opens below. The struct keyword is needed because the method hides the type of the same
// name.
struct Flyout::Gravities Flyout::Gravities() const {
  int c = static_cast<int>(Align) - 1;
  switch (Side) {
    case 1:
      return {{c, -1}, {c, 1}, {0, -Gap}};
    case 2:
      return {{1, c}, {-1, c}, {Gap, 0}};
    case 3:
      return {{-1, c}, {1, c}, {-Gap, 0}};
    default:
      return {{c, 1}, {c, -1}, {0, Gap}};
  }
}

// Positions one axis. The flipped try mirrors both signs and the offset. With bounds 0 to 1000, an
// anchor at 900 of size 40, a window of 100, signs 1 and -1 and offset 8, the primary is 948 and
// would end at 1048; the flipped position is 792, ending 8 before the anchor. If neither fits, the
// primary is returned for the caller to clamp.
Flip flipPosition(int bounds_pos, int bounds_size, int rect_pos, int rect_size, int size, int rect_sign,
                  int window_sign, int offset) {
  auto fits = [&](int p) { return bounds_pos <= p && p + size <= bounds_pos + bounds_size; };
  int primary = offset + rect_pos + ((rect_sign + 1) * rect_size) / 2 - ((window_sign + 1) * size) / 2;
  if (fits(primary)) return {primary, false};
  int flipped = rect_pos + ((1 - rect_sign) * rect_size) / 2 - offset - ((1 - window_sign) * size) / 2;
  if (fits(flipped)) return {flipped, true};
  return {primary, false};
}

Placement Flyout::Place(Rect anchor, Size size, Rect work) const {
  auto g = Gravities();
  Flip x = flipPosition(work.X, work.Width, anchor.X, anchor.Width, size.Width, g.anchor.X, g.window.X, g.offset.X);
  Flip y = flipPosition(work.Y, work.Height, anchor.Y, anchor.Height, size.Height, g.anchor.Y, g.window.Y, g.offset.Y);
  // The order decides what gives way: the end is pulled in first, then the start, which wins, and
  // only then is the length cut. In a work area from 0 to 500, a window at 450 of length 600 moves
  // to -100, then to 0, and shrinks to 500. The length never falls below 1.
  auto fit = [](int& pos, int& len, int start, int extent) {
    int end = start + extent;
    if (pos + len > end) pos = end - len;
    if (pos < start) pos = start;
    if (pos + len > end) len = end - pos;
    if (len <= 0) len = 1;
  };
  Rect f{x.pos, y.pos, size.Width, size.Height};
  fit(f.X, f.Width, work.X, work.Width);
  fit(f.Y, f.Height, work.Y, work.Height);
  return {f, x.flipped, y.flipped};
}

// A bare side name is centred, while the empty name is start-aligned. An unknown suffix, as in
// "top-middle", matches no side and gives nullopt.
std::optional<std::pair<Side, Align>> ParsePlacement(std::string_view name) {
  if (name.empty()) return std::pair<Side, Align>{0, 0};
  static const char* sides[] = {"bottom", "top", "right", "left"};
  for (Side s = 0; s < 4; s++) {
    std::string_view sn = sides[s];
    if (!name.starts_with(sn)) continue;
    std::string_view rest = name.substr(sn.size());
    if (rest.empty()) return std::pair<Side, Align>{s, 1};
    if (rest == "-start") return std::pair<Side, Align>{s, 0};
    if (rest == "-end") return std::pair<Side, Align>{s, 2};
  }
  return std::nullopt;
}

// Chooses the display whose work area overlaps r most; on a tie the earlier one stays. No displays
// gives an empty rectangle.
Rect WorkAreaFor(Rect r, const std::vector<Display>& displays) {
  if (displays.empty()) return {};
  long best = 0;
  const Display* win = nullptr;
  for (const auto& d : displays) {
    const Rect& w = d.WorkArea;
    long dx = std::min(r.X + r.Width, w.X + w.Width) - std::max(r.X, w.X);
    long dy = std::min(r.Y + r.Height, w.Y + w.Height) - std::max(r.Y, w.Y);
    long area = (dx <= 0 || dy <= 0) ? 0 : dx * dy;
    if (area > best) {
      best = area;
      win = &d;
    }
  }
  // With no overlap, the display nearest to r's centre is taken, by squared distance. This
  // measures to the full bounds, so a window lying wholly under a taskbar still finds its own
  // display at distance 0.
  if (win == nullptr) {
    int cx = r.X + r.Width / 2, cy = r.Y + r.Height / 2;
    long bestd = -1;
    for (const auto& d : displays) {
      const Rect& b = d.Bounds;
      // The last pixel inside is at X + Width - 1, hence the + 1: on a display from 0 of width
      // 1920, a centre at 1920 is 1 away.
      long dx = std::max({0, b.X - cx, cx - b.X - b.Width + 1});
      long dy = std::max({0, b.Y - cy, cy - b.Y - b.Height + 1});
      long dist = dx * dx + dy * dy;
      if (bestd < 0 || dist < bestd) {
        bestd = dist;
        win = &d;
      }
    }
  }
  return win->WorkArea;
}

Rect PrimaryWorkArea(const std::vector<Display>& displays) {
  for (const auto& d : displays) {
    if (d.Primary) return d.WorkArea;
  }
  return displays.empty() ? Rect{} : displays.front().WorkArea;
}

// The size is capped to the area first, so the result never starts before the area or reaches past
// it.
Rect Centered(Rect area, Size size) {
  int w = std::min(size.Width, area.Width), h = std::min(size.Height, area.Height);
  return {area.X + (area.Width - w) / 2, area.Y + (area.Height - h) / 2, w, h};
}

Key KeyForRune(char32_t r) {
  switch (r) {
    case ' ':
      return keys::Space;
    case '-':
      return keys::Minus;
    case '=':
      return keys::Equal;
    case ',':
      return keys::Comma;
    case '.':
      return keys::Period;
    case '/':
      return keys::Slash;
    case ';':
      return keys::Semicolon;
    case '\'':
      return keys::Apostrophe;
    case '[':
      return keys::LeftBracket;
    case ']':
      return keys::RightBracket;
    case '\\':
      return keys::Backslash;
    case '`':
      return keys::Grave;
    default:
      break;
  }
  // These shifts rely on the key constants being consecutive: '0' is 48 and Digit0 is 40, while
  // 'A' (65) and 'a' (97) both give A, 50.
  if (r >= '0' && r <= '9') return static_cast<Key>(r - 8);
  if (r >= 'A' && r <= 'Z') return static_cast<Key>(r - 15);
  if (r >= 'a' && r <= 'z') return static_cast<Key>(r - 47);
  return keys::None;
}

// Holds when a key has no logical value, as when KeyForRune returns None for a Cyrillic letter,
// but its position is known and Ctrl, Alt or Super is down. Shift alone does not count, since it
// is part of ordinary typing.
bool KeyByPosition(Modifiers mods, Key key, Key physical) {
  return key == 0 && physical != 0 && (mods & (kModCtrl | kModAlt | kModSuper)) != 0;
}

int UTF16Len(std::string_view s) {
  int n = 0;
  while (!s.empty()) {
    auto d = base::utf8::Decode(s);
    // Code points from 0x10000 up take a surrogate pair, two units, in UTF-16.
    n += d.rune >= 0x10000 ? 2 : 1;
    s.remove_prefix(d.size);
  }
  return n;
}

// Converts an offset in UTF-16 units to a byte offset. An offset inside a surrogate pair falls
// back to the character's start: in "a😀b", 2 gives byte 1 and 3 gives byte 5. Negative offsets
// give 0, and those past the end give the size.
int UTF16ByteOffset(std::string_view s, int offset) {
  if (offset < 0) return 0;
  size_t i = 0;
  while (i < s.size()) {
    auto d = base::utf8::Decode(s.substr(i));
    int units = d.rune >= 0x10000 ? 2 : 1;
    if (offset < units) return static_cast<int>(i);
    offset -= units;
    i += d.size;
  }
  return static_cast<int>(s.size());
}

// Orders the ends and raises negatives to 0, so {5, -2} becomes {0, 5}. There is no upper limit,
// as the text's length is not known here.
TextRange NormalizeTextRange(TextRange r) {
  return {std::max(0, std::min(r.Start, r.End)), std::max(0, std::max(r.Start, r.End))};
}

// Frame is not consulted: a point belongs to the web view if it is inside Clip and under none of
// the Covers.
bool WebViewPlacement::At(double x, double y) const {
  if (!Clip.Contains(x, y)) return false;
  return std::none_of(Covers.begin(), Covers.end(), [&](const RectF& c) { return c.Contains(x, y); });
}

// These are the slider, progress indicator, level indicator and incrementor in the table of
// MacAccessRole, so the numbers must follow that table's order.
bool Ranged(AccessRole r) { return r == 7 || r == 8 || r == 34 || r == 35; }

// The role is the index, so the order of entries is fixed by the role numbers. A slash separates a
// role from its subrole.
const char* MacAccessRole(AccessRole r) {
  static const char* roles[] = {"AXGroup",
                                "AXStaticText",
                                "AXButton",
                                "AXLink",
                                "AXCheckBox",
                                "AXRadioButton",
                                "AXCheckBox/AXSwitch",
                                "AXSlider",
                                "AXProgressIndicator",
                                "AXTextField",
                                "AXImage",
                                "AXTable",
                                "AXScrollArea",
                                "AXGroup/AXDialog",
                                "AXPopover",
                                "AXHelpTag",
                                "AXPopUpButton",
                                "AXTabGroup",
                                "AXRadioButton/AXTabButton",
                                "AXSplitter",
                                "AXGroup/AXApplicationStatus",
                                "AXTable",
                                "AXRow/AXTableRow",
                                "AXCell",
                                "AXCell",
                                "AXOutline",
                                "AXRow/AXOutlineRow",
                                "AXRow/AXTableRow",
                                "AXMenuButton",
                                "AXToolbar",
                                "AXRadioGroup",
                                "AXCheckBox/AXToggle",
                                "AXComboBox",
                                "AXDisclosureTriangle",
                                "AXLevelIndicator",
                                "AXIncrementor",
                                "AXColorWell",
                                "AXGroup/AXApplicationAlertDialog",
                                "AXMenu",
                                "AXMenuBar",
                                "AXMenuItem",
                                "AXMenuItem",
                                "AXMenuItem",
                                "AXHeading"};
  // The bound is the table's length and has to change with it; roles beyond it are reported as
  // plain groups.
  return r < 44 ? roles[r] : "AXGroup";
}

const std::vector<std::string>& EditCommands() {
  static const std::vector<std::string> c = {"undo", "redo", "cut", "copy", "paste", "pasteAndMatchStyle", "delete",
                                             "selectAll"};
  return c;
}

const Texts& DefaultTexts() {
  // Values follow the order of the fields in Texts. The explicit length 7 keeps the NUL after
  // "About ", where construction from a plain literal would stop.
  static const Texts t{"OK", "Cancel", "Open", "Save", "Select Folder", std::string("About \0", 7),
                       "Minimize", "Zoom", "Bring All to Front", "Don’t show more dialogs from this page"};
  return t;
}

namespace {
std::atomic<std::shared_ptr<const Texts>>& publishedTexts() {
  static std::atomic<std::shared_ptr<const Texts>> t;
  return t;
}
}  // namespace

// Publishes a complete new copy, so a concurrent CurrentTexts sees either the old set or the new
// one, never a mixture.
void SetTexts(const Texts& t) { publishedTexts().store(std::make_shared<const Texts>(t)); }

Texts CurrentTexts() {
  auto t = publishedTexts().load();
  return t ? *t : DefaultTexts();
}

// The error is allocated once and never freed, so references to it stay valid even while static
// objects are destroyed at exit. The errors below are built the same way.
const base::Error& ErrUnsupported() {
  static const base::Error& e = *new base::Error("not supported on this platform", std::string(base::ErrUnsupported().Code()));
  return e;
}
const base::Error& ErrClipboardChanged() {
  static const base::Error& e = *new base::Error("vexa: clipboard contents changed while reading");
  return e;
}
const base::Error& ErrClipboardPersistence() {
  static const base::Error& e = *new base::Error("vexa: desktop cannot persist clipboard contents");
  return e;
}
const base::Error& ErrNotificationsDenied() {
  static const base::Error& e = *new base::Error("vexa: the user does not allow notifications");
  return e;
}
const base::Error& ErrSecretNotFound() {
  static const base::Error& e = *new base::Error("vexa: secret not found");
  return e;
}
const base::Error& ErrFileWatchOverflow() {
  static const base::Error& e = *new base::Error("file watch queue overflow");
  return e;
}
const base::Error& ErrOpenAsked() {
  static const base::Error& e = *new base::Error("vexa: the open waits for the person's answer", "open_asked");
  return e;
}
const base::Error& ErrOpenCancelled() {
  static const base::Error& e = *new base::Error("vexa: the open was cancelled", "open_cancelled");
  return e;
}

// Each input character is handled once, so the ampersands it inserts are not escaped again. Text
// that is already escaped does get escaped a second time, so call this once per text.
std::string EscapeMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

base::Result<std::string> OpenerURL(std::string_view url) {
  auto refuse = [&] { return base::Err("vexa: refusing to open \"" + std::string(url) + "\""); };
  if (url.empty() || url.front() == '-') return refuse();
  for (char c : url) {
    // Without the cast, bytes of 0x80 and above would be negative where char is signed, and every
    // URL with non-ASCII text would be refused.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return refuse();
  }
  size_t colon = url.find(':');
  if (colon == std::string_view::npos) return refuse();
  std::string scheme = lower(url.substr(0, colon));
  if (scheme != "http" && scheme != "https" && scheme != "mailto") return refuse();
  // A mailto address has no "//" part; for the web schemes a form such as "http:x" is refused.
  if (scheme != "mailto" && !url.substr(colon + 1).starts_with("//")) return refuse();
  return std::string(url);
}

}  // namespace vexa::platform
