#pragma once

// The whole visible state of one emulated terminal, and its packed form: every distinct cell
// style is stored once and each cell grid becomes one blob of varints.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace kelvo::snapshot {

struct StyleState {
  std::string FgColor;
  std::string BgColor;
  std::string UlColor;
  uint8_t Attrs = 0;
  uint8_t Underline = 0;
  std::string LinkURL;
  std::string LinkParams;
  bool operator==(const StyleState&) const = default;
};
BASE_JSON_FIELDS(StyleState, (FgColor, "fg", omitempty), (BgColor, "bg", omitempty),
                 (UlColor, "uc", omitempty), (Attrs, "a", omitempty),
                 (Underline, "u", omitempty), (LinkURL, "l", omitempty),
                 (LinkParams, "lp", omitempty))

// One cell; its style's fields are written inline in the cell's record.
struct CellState {
  std::string Content;
  int Width = 0;
  StyleState Style;
  bool operator==(const CellState&) const = default;
};
base::Result<base::json::Value> ToJSON(const CellState& c);
base::Status FromJSON(const base::json::Value& j, CellState& c);

using Row = std::vector<CellState>;
using Grid = std::vector<Row>;

struct SavedCursorState {
  int X = 0;
  int Y = 0;
  std::optional<StyleState> Pen;
  bool PendingWrap = false;
  bool Origin = false;
  bool Protected = false;
  std::vector<int> Charsets;
};
BASE_JSON_FIELDS(SavedCursorState, (X, "x", omitempty), (Y, "y", omitempty),
                 (Pen, "pen", omitempty), (PendingWrap, "pending_wrap", omitempty),
                 (Origin, "origin", omitempty), (Protected, "protected", omitempty),
                 (Charsets, "charsets", omitempty))

struct TitleEntryState {
  std::string Title;
  std::string Icon;
  bool HasTitle = false;
  bool HasIcon = false;
};
BASE_JSON_FIELDS(TitleEntryState, (Title, "title", omitempty), (Icon, "icon", omitempty),
                 (HasTitle, "has_title", omitempty), (HasIcon, "has_icon", omitempty))

struct PaletteColorState {
  int Index = 0;
  std::string Color;
};
BASE_JSON_FIELDS(PaletteColorState, (Index, "i"), (Color, "c"))

struct GuestColorState {
  std::vector<PaletteColorState> Palette;
  std::string Fg;
  std::string Bg;
  std::string Cursor;
};
BASE_JSON_FIELDS(GuestColorState, (Palette, "palette", omitempty), (Fg, "fg", omitempty),
                 (Bg, "bg", omitempty), (Cursor, "cursor", omitempty))

struct OpenClusterState {
  std::string Text;
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Left = 0;
  int Right = 0;
};
BASE_JSON_FIELDS(OpenClusterState, (Text, "text"), (X, "x"), (Y, "y"), (Width, "width"),
                 (Left, "left"), (Right, "right"))

struct State {
  int64_t Seq = 0;
  int Width = 0;
  int Height = 0;
  int CursorX = 0;
  int CursorY = 0;
  bool PendingWrap = false;
  int ScrollbackLen = 0;
  bool IsAltScreen = false;
  std::optional<StyleState> Pen;
  std::vector<int> Margins;
  std::vector<int> Charsets;
  int CursorShape = 0;
  std::map<int, bool> Modes;
  std::vector<int> KittyKbdStack;
  std::vector<int> KittyKbdMainStack;
  bool KittyKbdUnavailable = false;
  // The guest's kitty images, kept as the daemon wrote them.
  base::json::Raw KittyImages;
  int ModifyOtherKeys = 0;
  bool ModifyOtherKeysKnown = false;
  std::optional<Grid> Screen;
  std::optional<Grid> Scrollback;
  std::optional<Grid> MainScreen;
  std::vector<StyleState> Styles;
  std::optional<base::json::Bytes> PackedScreen;
  std::optional<base::json::Bytes> PackedScrollback;
  std::optional<base::json::Bytes> PackedMain;
  base::json::Bytes ScreenWraps;
  base::json::Bytes ScrollbackWraps;
  base::json::Bytes ScreenPads;
  base::json::Bytes ScrollbackPads;
  bool PenProtected = false;
  std::vector<int> Protected;
  std::vector<int> MainProtected;
  std::string LastPrinted;
  bool LastPrintedKnown = false;
  std::optional<SavedCursorState> SavedCursor;
  std::optional<SavedCursorState> MainSavedCursor;
  base::json::Bytes TabStops;
  std::string Title;
  std::string IconName;
  std::vector<TitleEntryState> TitleStack;
  bool TitlesKnown = false;
  std::optional<GuestColorState> GuestColors;
  std::map<int, bool> ANSIModes;
  base::json::Bytes PendingInput;
  std::optional<OpenClusterState> OpenCluster;
};
BASE_JSON_FIELDS(State, (Seq, "seq", omitempty), (Width, "width"), (Height, "height"),
                 (CursorX, "cursor_x"), (CursorY, "cursor_y"),
                 (PendingWrap, "pending_wrap", omitempty), (ScrollbackLen, "scrollback_len"),
                 (IsAltScreen, "is_alt_screen", omitempty), (Pen, "pen", omitempty),
                 (Margins, "margins", omitempty), (Charsets, "charsets", omitempty),
                 (CursorShape, "cursor_shape", omitempty), (Modes, "modes", omitempty),
                 (KittyKbdStack, "kitty_kbd_stack", omitempty),
                 (KittyKbdMainStack, "kitty_kbd_main_stack", omitempty),
                 (KittyKbdUnavailable, "kitty_kbd_unavailable", omitempty),
                 (KittyImages, "kitty_images", omitempty),
                 (ModifyOtherKeys, "modify_other_keys", omitempty),
                 (ModifyOtherKeysKnown, "modify_other_keys_known", omitempty),
                 (Screen, "screen"), (Scrollback, "scrollback", omitempty),
                 (MainScreen, "main_screen", omitempty), (Styles, "styles", omitempty),
                 (PackedScreen, "packed_screen", omitempty),
                 (PackedScrollback, "packed_scrollback", omitempty),
                 (PackedMain, "packed_main", omitempty), (ScreenWraps, "screen_wraps", omitempty),
                 (ScrollbackWraps, "scrollback_wraps", omitempty),
                 (ScreenPads, "screen_pads", omitempty),
                 (ScrollbackPads, "scrollback_pads", omitempty),
                 (PenProtected, "pen_protected", omitempty), (Protected, "protected", omitempty),
                 (MainProtected, "main_protected", omitempty),
                 (LastPrinted, "last_printed", omitempty),
                 (LastPrintedKnown, "last_printed_known", omitempty),
                 (SavedCursor, "saved_cursor", omitempty),
                 (MainSavedCursor, "main_saved_cursor", omitempty),
                 (TabStops, "tab_stops", omitempty), (Title, "title", omitempty),
                 (IconName, "icon_name", omitempty), (TitleStack, "title_stack", omitempty),
                 (TitlesKnown, "titles_known", omitempty),
                 (GuestColors, "guest_colors", omitempty), (ANSIModes, "ansi_modes", omitempty),
                 (PendingInput, "pending_input", omitempty),
                 (OpenCluster, "open_cluster", omitempty))

// Wire texts of the basic (a0..a15) and indexed (i0..i255) colours.
const std::vector<std::string>& basicColorWire();
const std::vector<std::string>& indexedColorWire();

// The most cells the three grids of one packed snapshot may claim; a blob can claim many
// blank cells in a few bytes, so this is checked before any row is built.
inline constexpr uint64_t kMaxPackedCells = 1u << 22;

// Packs the three grids into blobs with one shared style table; nothing for an absent or
// already packed state.
void Pack(State* s);
bool Packed(const State& s);
// Unpacks the blobs back into grids; nothing for an absent or unpacked state. On an error the
// state still reads as packed.
base::Status Unpack(State* s);
// Validates the blobs of a packed state without building rows.
base::Status CheckPacked(const State& s);

// One decoded cell of a blob: content, width and style index.
struct PackedCell {
  std::string_view Content;
  int Width = 1;
  uint64_t Style = 0;
};
// Decodes a blob, calling visit once per row with exactly `width` cells (blanks past the kept
// ones). An absent blob visits nothing.
base::Status walkPacked(const std::optional<base::json::Bytes>& blob, size_t nstyles,
                        const std::function<base::Status(size_t, const std::vector<PackedCell>&)>& visit);
// The row count at the start of a blob; 0 for an absent blob or a bad varint.
uint64_t packedRowCount(const std::optional<base::json::Bytes>& blob);
base::Result<Grid> unpackRows(const std::optional<base::json::Bytes>& blob,
                              const std::vector<StyleState>& styles);

}  // namespace kelvo::snapshot
