#pragma once

// Records and small platform-independent utilities shared by every backend and the UI
// toolkit, so that their behaviour does not differ between backends.

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace vexa::platform {

class Tray;
class WebView;
struct DataDragEvent;

struct Point {
  int X = 0;
  int Y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int Width = 0;
  int Height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  bool operator==(const Rect&) const = default;
};

struct Display {
  uint64_t ID = 0;
  std::string Label;
  Rect Bounds;
  Rect WorkArea;
  double ScaleFactor = 1;
  int Rotation = 0;
  bool Internal = false;
  bool Primary = false;
};

// Bits as backends report them with key and pointer events.
using Modifiers = uint8_t;
inline constexpr Modifiers kModShift = 1;
inline constexpr Modifiers kModCtrl = 2;
inline constexpr Modifiers kModAlt = 4;
inline constexpr Modifiers kModSuper = 8;

using Key = uint16_t;
namespace keys {
inline constexpr Key None = 0, Enter = 1, Escape = 2, Backspace = 3, Tab = 4, Space = 5, Delete = 6, Insert = 7,
                     Home = 8, End = 9, PageUp = 10, PageDown = 11, Left = 12, Right = 13, Up = 14, Down = 15,
                     F1 = 16, F12 = 27, Minus = 28, Equal = 29, Comma = 30, Period = 31, Slash = 32,
                     Semicolon = 33, Apostrophe = 34, LeftBracket = 35, RightBracket = 36, Backslash = 37,
                     Grave = 38, ContextMenu = 39, Digit0 = 40, Digit9 = 49, A = 50, Z = 75;
}  // namespace keys

// A menu item's image; copies of a frozen menu share one, so the backend's native image is
// made once.
struct MenuIcon {
  std::string PNG;
  bool Template = false;
  std::any native;
  bool made = false;

  // Runs make on the first call and keeps its result. Main thread only.
  const std::any& Native(const std::function<std::any()>& make);
};

enum MenuItemType : int { kNormal = 0, kSeparator = 1, kSubmenu = 2, kCheckbox = 3, kRadio = 4 };

struct MenuItem;

// A frozen menu handed to the backend.
struct Menu {
  std::vector<MenuItem> Items;
  bool RightToLeft = false;

  // Drops leading, doubled and trailing visible separators, submenus included.
  void TidySeparators();
  // Replaces every item of the tree whose ID equals it.ID with a copy of it.
  void Apply(const MenuItem& it);
  bool operator==(const Menu&) const;
};

struct MenuItem {
  int64_t ID = 0;
  int Type = kNormal;
  std::string Label;
  std::string Role;
  std::string Accelerator;
  bool Enabled = true;
  bool Visible = true;
  bool Checked = false;
  std::string ToolTip;
  std::shared_ptr<MenuIcon> Icon;
  std::optional<Menu> Submenu;
  int64_t Native = 0;
  std::string Name;
  bool operator==(const MenuItem&) const;
};

struct Cookie {
  std::string Name, Value, Domain, Path;
  std::chrono::system_clock::time_point Expires{};
  bool Secure = false;
  bool HTTPOnly = false;
  std::string SameSite;
};

bool CookieMatchesURL(const Cookie& c, std::string_view url);

std::string ContentRulesIdentifier(std::string_view id, std::string_view rules);
bool StaleContentRules(std::string_view id, std::string_view current, std::string_view identifier);
// Content rules are off until the framework's rule feature switches them on, once for the
// process: until then compiling answers unsupported and applying does nothing.
void EnableContentRules();
bool ContentRulesEnabled();

// Side of the anchor a flyout opens on: 0 bottom, 1 top, 2 right, 3 left.
using Side = uint8_t;
// Alignment along the anchor's edge: 0 start, 1 centre, 2 end.
using Align = uint8_t;

struct Gravity {
  int X = 0;
  int Y = 0;
  bool operator==(const Gravity&) const = default;
};

struct Placement {
  Rect Frame;
  bool FlippedX = false;
  bool FlippedY = false;
};

struct Flyout {
  Rect Anchor;
  platform::Tray* Tray = nullptr;
  platform::Side Side = 0;
  platform::Align Align = 0;
  int Gap = 0;
  bool Focusable = false;
  bool Popover = false;
  int Radius = 0;

  struct Gravities {
    Gravity anchor, window;
    Point offset;
  };
  Gravities Gravities() const;
  Placement Place(Rect anchor, Size size, Rect work) const;
};

// Side and alignment of a placement name such as "top-end" (empty is "bottom-start").
std::optional<std::pair<Side, Align>> ParsePlacement(std::string_view name);

struct Flip {
  int pos = 0;
  bool flipped = false;
};
Flip flipPosition(int bounds_pos, int bounds_size, int rect_pos, int rect_size, int size, int rect_sign,
                  int window_sign, int offset);

Rect WorkAreaFor(Rect r, const std::vector<Display>& displays);
Rect PrimaryWorkArea(const std::vector<Display>& displays);
Rect Centered(Rect area, Size size);

Key KeyForRune(char32_t r);
bool KeyByPosition(Modifiers mods, Key key, Key physical);

struct TextRange {
  int Start = 0;
  int End = 0;
  bool operator==(const TextRange&) const = default;
};

struct TextSelection {
  TextRange Range;
  bool Reversed = false;
  int Caret() const { return Reversed ? Range.Start : Range.End; }
};

int UTF16Len(std::string_view s);
int UTF16ByteOffset(std::string_view s, int offset);
TextRange NormalizeTextRange(TextRange r);

struct RectF {
  double X = 0, Y = 0, W = 0, H = 0;
  bool Contains(double x, double y) const { return X <= x && x < X + W && Y <= y && y < Y + H; }
};

struct WebViewPlacement {
  platform::WebView* WebView = nullptr;
  RectF Frame;
  RectF Clip;
  std::vector<RectF> Covers;
  bool At(double x, double y) const;
};

using SurfaceEventKind = int;
using AccessActionKind = uint8_t;

// One input event from the backend to a native-content surface.
struct SurfaceEvent {
  SurfaceEventKind Kind = 0;
  double X = 0, Y = 0;
  int Button = 0;
  int Clicks = 0;
  double DX = 0, DY = 0;
  bool Precise = false;
  bool Momentum = false;
  double Scale = 0;
  platform::Key Key = 0;
  platform::Key PhysicalKey = 0;
  platform::Modifiers Mods = 0;
  bool Repeat = false;
  // On a key down: the key's character when no text event follows it (the input method was
  // off when it was pressed).
  std::string Text;
  int Caret = 0;
  bool Replace = false;
  int From = 0, To = 0;
  std::vector<std::string> Files;
  std::shared_ptr<DataDragEvent> Drag;
  uint64_t ID = 0;
  AccessActionKind Action = 0;
  platform::WebView* WebView = nullptr;
  bool Paced = false;
};

using AccessRole = uint8_t;
bool Ranged(AccessRole r);
const char* MacAccessRole(AccessRole r);

using SiteData = uint32_t;
inline constexpr SiteData kSiteDataAll = 0x8000001F;
inline bool All(SiteData s) { return (s & kSiteDataAll) == kSiteDataAll; }

// Menu roles that are the system's editing commands.
const std::vector<std::string>& EditCommands();

struct Texts {
  std::string OK, Cancel, Open, Save, SelectFolder, About;
  // The window menu's items where the backend makes them itself.
  std::string Minimize, Zoom, BringAllToFront;
  // The choice a page's dialog offers to stop the page's further dialogs.
  std::string StopPageDialogs;
  bool operator==(const Texts&) const = default;
};
const Texts& DefaultTexts();
void SetTexts(const Texts& t);
Texts CurrentTexts();

// Texts for notification servers that read markup: "&", "<" and ">" escaped. Titles and bodies
// can come from programs running in panes, so a backend whose server reads markup sends these.
std::string EscapeMarkup(std::string_view text);

// A URL a backend may hand to the desktop's opener: only http, https and mailto, no control
// characters, not starting with "-". The backend starts the opener with it as one argument and
// no shell. Link targets of page context menus are untrusted and go only this way.
base::Result<std::string> OpenerURL(std::string_view url);

// "not supported on this platform"; also matched by base::ErrUnsupported-style checks through
// its code "unsupported".
const base::Error& ErrUnsupported();
const base::Error& ErrClipboardChanged();
const base::Error& ErrClipboardPersistence();
const base::Error& ErrNotificationsDenied();
const base::Error& ErrSecretNotFound();
const base::Error& ErrFileWatchOverflow();
// An open waits for the person's answer (code "open_asked"); they declined it (code
// "open_cancelled").
const base::Error& ErrOpenAsked();
const base::Error& ErrOpenCancelled();

}  // namespace vexa::platform
