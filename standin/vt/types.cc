// The library's description of its own types, built from the real layouts. The binding
// refuses a library whose description differs from the layouts it was written for, so the
// values it checks are pinned here as well.

#include <cstddef>
#include <string>

#include "standin/vt/ghostty_vt.h"

namespace {

// Stops the build when a type's size changes. The type name is turned into text for the message,
// so a failure reads like "GhosttyStyle size".
#define PIN_SIZE(T, n) static_assert(sizeof(T) == (n), #T " size")
// The same for one field's byte offset, with a message such as "GhosttyStyle.bold offset". A field
// can move while the total size stays the same, for example into padding, so sizes alone would not
// catch it.
#define PIN(T, f, n) static_assert(offsetof(T, f) == (n), #T "." #f " offset")

// Three bytes with no padding; structs further down rely on this to place colours three bytes
// apart.
PIN_SIZE(GhosttyColorRgb, 3);
PIN(GhosttyColorRgb, r, 0); PIN(GhosttyColorRgb, g, 1); PIN(GhosttyColorRgb, b, 2);
// The value starts at 8, which leaves it eight bytes before the struct ends at 16.
PIN_SIZE(GhosttyStyleColor, 16);
PIN(GhosttyStyleColor, tag, 0); PIN(GhosttyStyleColor, value, 8);
// Three 16-byte colours run from 8 to 56 (8 + 3 * 16), eight one-byte flags fill 56 to 63, and
// underline follows at 64. Another flag among them would push underline off its place.
PIN_SIZE(GhosttyStyle, 72);
PIN(GhosttyStyle, fg_color, 8); PIN(GhosttyStyle, bg_color, 24);
PIN(GhosttyStyle, underline_color, 40); PIN(GhosttyStyle, bold, 56);
PIN(GhosttyStyle, italic, 57); PIN(GhosttyStyle, faint, 58); PIN(GhosttyStyle, blink, 59);
PIN(GhosttyStyle, inverse, 60); PIN(GhosttyStyle, invisible, 61);
PIN(GhosttyStyle, strikethrough, 62); PIN(GhosttyStyle, overline, 63);
PIN(GhosttyStyle, underline, 64);
// The flags from 14 to 17 are packed one byte apart; visual_style then starts at 20, the next
// multiple of four, so bytes 18 and 19 are padding.
PIN_SIZE(GhosttyRenderStateCursor, 24);
PIN(GhosttyRenderStateCursor, viewport_has_value, 8); PIN(GhosttyRenderStateCursor, viewport_x, 10);
PIN(GhosttyRenderStateCursor, viewport_y, 12); PIN(GhosttyRenderStateCursor, wide_tail, 14);
PIN(GhosttyRenderStateCursor, visible, 15); PIN(GhosttyRenderStateCursor, blinking, 16);
PIN(GhosttyRenderStateCursor, password_input, 17); PIN(GhosttyRenderStateCursor, visual_style, 20);
// The three colours sit at 8, 11 and 14 and the flag at 17, so the palette starts at 18,
// unaligned. With 256 entries of three bytes it ends at 18 + 768 = 786, which eight-byte alignment
// rounds up to 792.
PIN_SIZE(GhosttyRenderStateColors, 792);
PIN(GhosttyRenderStateColors, background, 8); PIN(GhosttyRenderStateColors, foreground, 11);
PIN(GhosttyRenderStateColors, cursor, 14); PIN(GhosttyRenderStateColors, cursor_has_value, 17);
PIN(GhosttyRenderStateColors, palette, 18);
PIN_SIZE(GhosttyRenderStateRowSelection, 16);
PIN(GhosttyRenderStateRowSelection, start_x, 8); PIN(GhosttyRenderStateRowSelection, end_x, 10);
PIN_SIZE(GhosttyCellsView, 16); PIN(GhosttyCellsView, ptr, 0); PIN(GhosttyCellsView, len, 8);
PIN_SIZE(GhosttyString, 16); PIN(GhosttyString, ptr, 0); PIN(GhosttyString, len, 8);
PIN_SIZE(GhosttyTerminalScrollbar, 24);
PIN(GhosttyTerminalScrollbar, total, 0); PIN(GhosttyTerminalScrollbar, offset, 8);
PIN(GhosttyTerminalScrollbar, len, 16);
// The value has 16 bytes here, from 8 to 24, twice the room it has in GhosttyStyleColor.
PIN_SIZE(GhosttyTerminalScrollViewport, 24);
PIN(GhosttyTerminalScrollViewport, tag, 0); PIN(GhosttyTerminalScrollViewport, value, 8);
PIN_SIZE(GhosttyTerminalModeConfig, 4);
PIN(GhosttyTerminalModeConfig, mode, 0); PIN(GhosttyTerminalModeConfig, value, 2);
// The fields after node end well before 24; the rest is tail padding that keeps the size a
// multiple of eight. GhosttySelection depends on this size.
PIN_SIZE(GhosttyGridRef, 24);
PIN(GhosttyGridRef, node, 8); PIN(GhosttyGridRef, x, 16); PIN(GhosttyGridRef, y, 18);
// The value has 16 bytes of room, more than the 8 that GhosttyPointCoordinate takes, so the size
// of the point does not follow from the coordinate alone.
PIN_SIZE(GhosttyPoint, 24); PIN(GhosttyPoint, tag, 0); PIN(GhosttyPoint, value, 8);
PIN_SIZE(GhosttyPointCoordinate, 8);
PIN(GhosttyPointCoordinate, x, 0); PIN(GhosttyPointCoordinate, y, 4);
// start and end lie 24 bytes apart, the size pinned for GhosttyGridRef: 8 + 24 = 32 and 32 + 24 =
// 56, where rectangle begins. A larger grid reference would break these asserts as well as its
// own.
PIN_SIZE(GhosttySelection, 64);
PIN(GhosttySelection, start, 8); PIN(GhosttySelection, end, 32); PIN(GhosttySelection, rectangle, 56);
PIN_SIZE(GhosttySelectionBuffer, 24);
PIN(GhosttySelectionBuffer, ptr, 0); PIN(GhosttySelectionBuffer, cap, 8); PIN(GhosttySelectionBuffer, len, 16);
PIN_SIZE(GhosttyTerminalSelectionFormatOptions, 24);
PIN(GhosttyTerminalSelectionFormatOptions, emit, 8); PIN(GhosttyTerminalSelectionFormatOptions, unwrap, 12);
PIN(GhosttyTerminalSelectionFormatOptions, trim, 13); PIN(GhosttyTerminalSelectionFormatOptions, selection, 16);
// Just the first and last padding are pinned. The 12 bytes between 24 and 36 hold top, bottom and
// right at four bytes each, so a field added among them would move padding_left and fail here.
PIN_SIZE(GhosttyMouseEncoderSize, 40);
PIN(GhosttyMouseEncoderSize, screen_width, 8); PIN(GhosttyMouseEncoderSize, screen_height, 12);
PIN(GhosttyMouseEncoderSize, cell_width, 16); PIN(GhosttyMouseEncoderSize, cell_height, 20);
PIN(GhosttyMouseEncoderSize, padding_top, 24); PIN(GhosttyMouseEncoderSize, padding_left, 36);
PIN_SIZE(GhosttyMousePosition, 8); PIN(GhosttyMousePosition, x, 0); PIN(GhosttyMousePosition, y, 4);
// The pins mark the ends of runs of four-byte fields: from pixel_width at 8 to grid_rows at 20,
// and from source_x at 36 to source_height at 48. The last field ends at 52, and alignment rounds
// the size up to 56.
PIN_SIZE(GhosttyKittyGraphicsPlacementRenderInfo, 56);
PIN(GhosttyKittyGraphicsPlacementRenderInfo, pixel_width, 8);
PIN(GhosttyKittyGraphicsPlacementRenderInfo, grid_rows, 20);
PIN(GhosttyKittyGraphicsPlacementRenderInfo, viewport_col, 24);
PIN(GhosttyKittyGraphicsPlacementRenderInfo, viewport_visible, 32);
PIN(GhosttyKittyGraphicsPlacementRenderInfo, source_x, 36);
PIN(GhosttyKittyGraphicsPlacementRenderInfo, source_height, 48);
PIN_SIZE(GhosttySysImage, 24);
PIN(GhosttySysImage, width, 0); PIN(GhosttySysImage, height, 4); PIN(GhosttySysImage, data, 8);
PIN(GhosttySysImage, data_len, 16);
PIN_SIZE(GhosttySelectionGestureGeometry, 16);
PIN(GhosttySelectionGestureGeometry, columns, 0); PIN(GhosttySelectionGestureGeometry, cell_width, 4);
PIN(GhosttySelectionGestureGeometry, padding_left, 8); PIN(GhosttySelectionGestureGeometry, screen_height, 12);
PIN_SIZE(GhosttySurfacePosition, 16); PIN(GhosttySurfacePosition, x, 0); PIN(GhosttySurfacePosition, y, 8);
PIN_SIZE(GhosttySizeReportSize, 12);
PIN(GhosttySizeReportSize, rows, 0); PIN(GhosttySizeReportSize, columns, 2);
PIN(GhosttySizeReportSize, cell_width, 4); PIN(GhosttySizeReportSize, cell_height, 8);
// name is a 16-byte string view from 32 to 48. granted takes the start of the next eight bytes and
// ctx begins at 56, so a few more flags could fit after granted without moving ctx, and the size
// assert would not notice them.
PIN_SIZE(GhosttyClipboardWrite, 72);
PIN(GhosttyClipboardWrite, location, 8); PIN(GhosttyClipboardWrite, contents, 16);
PIN(GhosttyClipboardWrite, contents_len, 24); PIN(GhosttyClipboardWrite, name, 32);
PIN(GhosttyClipboardWrite, granted, 48); PIN(GhosttyClipboardWrite, ctx, 56); PIN(GhosttyClipboardWrite, reply, 64);
PIN_SIZE(GhosttyClipboardContent, 32); PIN(GhosttyClipboardContent, mime, 0); PIN(GhosttyClipboardContent, data, 16);
PIN_SIZE(GhosttyClipboardWriteReply, 16);
PIN(GhosttyClipboardWriteReply, result, 8); PIN(GhosttyClipboardWriteReply, remember, 12);
// granted and can_remember are neighbouring bytes at 56 and 57; padding then carries ctx to 64.
PIN_SIZE(GhosttyClipboardRead, 80);
PIN(GhosttyClipboardRead, location, 8); PIN(GhosttyClipboardRead, mimes, 16);
PIN(GhosttyClipboardRead, mimes_len, 24); PIN(GhosttyClipboardRead, list, 32); PIN(GhosttyClipboardRead, name, 40);
PIN(GhosttyClipboardRead, granted, 56); PIN(GhosttyClipboardRead, can_remember, 57);
PIN(GhosttyClipboardRead, ctx, 64); PIN(GhosttyClipboardRead, reply, 72);
PIN_SIZE(GhosttyClipboardReadReply, 56);
PIN(GhosttyClipboardReadReply, result, 8); PIN(GhosttyClipboardReadReply, contents, 16);
PIN(GhosttyClipboardReadReply, contents_len, 24); PIN(GhosttyClipboardReadReply, available, 32);
PIN(GhosttyClipboardReadReply, available_len, 40); PIN(GhosttyClipboardReadReply, remember, 48);
// reader is embedded by value rather than pointed to: its 16 bytes run from 32 to 48, where
// allow_unsafe starts. Growing GhosttyMimeReader would therefore change this layout too.
PIN_SIZE(GhosttyPaste, 56);
PIN(GhosttyPaste, location, 8); PIN(GhosttyPaste, source, 12); PIN(GhosttyPaste, mimes, 16);
PIN(GhosttyPaste, mimes_len, 24); PIN(GhosttyPaste, reader, 32); PIN(GhosttyPaste, allow_unsafe, 48);
PIN_SIZE(GhosttyMimeReader, 16); PIN(GhosttyMimeReader, read, 0); PIN(GhosttyMimeReader, userdata, 8);
PIN_SIZE(GhosttyTerminalDesktopNotification, 40);
PIN(GhosttyTerminalDesktopNotification, title, 8); PIN(GhosttyTerminalDesktopNotification, body, 24);
PIN_SIZE(GhosttyTerminalProgressReport, 16);
PIN(GhosttyTerminalProgressReport, state, 8); PIN(GhosttyTerminalProgressReport, progress, 12);
// primary takes up the first 144 bytes, so a change inside it moves secondary and tertiary.
PIN_SIZE(GhosttyDeviceAttributes, 160);
PIN(GhosttyDeviceAttributes, primary, 0); PIN(GhosttyDeviceAttributes, secondary, 144);
PIN(GhosttyDeviceAttributes, tertiary, 152);
// Members of the nested struct, measured from the start of the outer one; the two offsets agree
// because primary is pinned at 0. The description built below does not list these members, so
// these asserts are their only check here. features_len at 136 plus eight bytes reaches 144, where
// secondary begins.
static_assert(offsetof(GhosttyDeviceAttributes, primary.features) == 2);
static_assert(offsetof(GhosttyDeviceAttributes, primary.features_len) == 136);
PIN_SIZE(GhosttyRenderStateRowId, 16); PIN(GhosttyRenderStateRowId, bits, 0);
// extra is embedded from 16 to 48, which is the 32 bytes pinned for GhosttyFormatterTerminalExtra,
// and selection follows directly.
PIN_SIZE(GhosttyFormatterTerminalOptions, 56);
PIN(GhosttyFormatterTerminalOptions, emit, 8); PIN(GhosttyFormatterTerminalOptions, unwrap, 12);
PIN(GhosttyFormatterTerminalOptions, trim, 13); PIN(GhosttyFormatterTerminalOptions, extra, 16);
PIN(GhosttyFormatterTerminalOptions, selection, 48);
// Six one-byte flags follow the size field, so the last of them, keyboard, lands at 13 (8 + 5).
// The nested screen options start at 16 and fill the other 16 bytes.
PIN_SIZE(GhosttyFormatterTerminalExtra, 32);
PIN(GhosttyFormatterTerminalExtra, keyboard, 13); PIN(GhosttyFormatterTerminalExtra, screen, 16);
PIN_SIZE(GhosttyFormatterScreenExtra, 16); PIN(GhosttyFormatterScreenExtra, charsets, 13);

// Key codes are plain numbers to a caller of the C interface, so inserting a key in the middle of
// the enum would silently shift the later ones. These four values are also published in the
// description.
static_assert(GHOSTTY_KEY_A == 20 && GHOSTTY_KEY_ARROW_UP == 78 && GHOSTTY_KEY_ESCAPE == 120 &&
              GHOSTTY_KEY_F1 == 121);
// Apart from ENTER and BACKSPACE, the keys in this assert are not in the description, so a change
// to them is caught here and nowhere else in this code. Pinning both ends of a run guards what
// lies between: A at 20 and Z at 45 leave room for exactly 26 letters, DIGIT_0 at 6 and DIGIT_9 at
// 15 for ten digits, F1 at 121 and F12 at 132 for twelve keys.
static_assert(GHOSTTY_KEY_ENTER == 58 && GHOSTTY_KEY_BACKSPACE == 53 && GHOSTTY_KEY_TAB == 64 &&
              GHOSTTY_KEY_SPACE == 63 && GHOSTTY_KEY_DELETE == 68 && GHOSTTY_KEY_INSERT == 72 &&
              GHOSTTY_KEY_HOME == 71 && GHOSTTY_KEY_END == 69 && GHOSTTY_KEY_PAGE_UP == 74 &&
              GHOSTTY_KEY_PAGE_DOWN == 73 && GHOSTTY_KEY_ARROW_LEFT == 76 &&
              GHOSTTY_KEY_ARROW_RIGHT == 77 && GHOSTTY_KEY_ARROW_DOWN == 75 &&
              GHOSTTY_KEY_MINUS == 46 && GHOSTTY_KEY_EQUAL == 16 && GHOSTTY_KEY_COMMA == 5 &&
              GHOSTTY_KEY_PERIOD == 47 && GHOSTTY_KEY_SLASH == 50 && GHOSTTY_KEY_SEMICOLON == 49 &&
              GHOSTTY_KEY_QUOTE == 48 && GHOSTTY_KEY_BRACKET_LEFT == 3 &&
              GHOSTTY_KEY_BRACKET_RIGHT == 4 && GHOSTTY_KEY_BACKSLASH == 2 &&
              GHOSTTY_KEY_BACKQUOTE == 1 && GHOSTTY_KEY_CONTEXT_MENU == 55 &&
              GHOSTTY_KEY_F12 == 132 && GHOSTTY_KEY_DIGIT_0 == 6 && GHOSTTY_KEY_DIGIT_9 == 15 &&
              GHOSTTY_KEY_Z == 45);

// One struct member as it will be printed. The name is a string literal made by a macro, so the
// pointer needs no owner.
struct Field {
  const char* name;
  size_t offset;
};

// One bit field: lsb is its lowest bit, counted from the start of whatever holds it, and width is
// its number of bits.
struct Bits {
  const char* name;
  unsigned lsb, width;
};

// Numbers go in bare, without quotes, so the reader gets JSON numbers. The signed type also
// carries a negative enum value.
void appendNum(std::string& s, long long v) { s += std::to_string(v); }

// Starts one entry of the types object and leaves its brace open: the caller appends its own
// members, beginning with a comma, and then closes it. Names go in without escaping, so they must
// not contain quotes or backslashes; C identifiers satisfy that.
void openType(std::string& s, bool& first, const char* name, const char* kind, size_t size) {
  // The separator is written before an entry rather than after it, so no comma trails the last
  // one, which JSON does not allow.
  s += first ? "\n" : ",\n";
  first = false;
  s += "    \"";
  s += name;
  s += "\": {\"kind\": \"";
  s += kind;
  s += "\", \"size\": ";
  appendNum(s, static_cast<long long>(size));
}

// Describes a struct by its size and byte offsets. GhosttyMousePosition, for instance, gets kind
// struct, size 8, and fields x at offset 0 and y at offset 4. Field types and widths are not
// given, so a reader has to know those already.
void record(std::string& s, bool& first, const char* name, size_t size,
            std::initializer_list<Field> fields) {
  openType(s, first, name, "struct", size);
  s += ", \"fields\": {";
  // A separate flag for the commas between fields; first belongs to the list of types and must not
  // be touched here.
  bool f1 = true;
  for (const Field& f : fields) {
    if (!f1) s += ", ";
    f1 = false;
    s += "\"";
    s += f.name;
    s += "\": {\"offset\": ";
    appendNum(s, static_cast<long long>(f.offset));
    s += "}";
  }
  // Closes the fields object and then the type entry that openType left open.
  s += "}}";
}

// An enumerator's published name and its number.
struct Value {
  const char* name;
  long long value;
};

// Describes an enum by name and number. The size is the constant 4, not measured from the type, so
// an enum of another width could not be added through this function unchanged.
void enumeration(std::string& s, bool& first, const char* name, std::initializer_list<Value> values) {
  openType(s, first, name, "enum", 4);
  s += ", \"values\": {";
  bool f1 = true;
  for (const Value& v : values) {
    if (!f1) s += ", ";
    f1 = false;
    s += "\"";
    s += v.name;
    s += "\": ";
    appendNum(s, v.value);
  }
  s += "}}";
}

// Writes a complete object, both braces included, unlike openType. The end of build() counts on
// the opening brace being the very first character.
void bitsObject(std::string& s, std::initializer_list<Bits> bits) {
  s += "{";
  bool f1 = true;
  for (const Bits& b : bits) {
    if (!f1) s += ", ";
    f1 = false;
    s += "\"";
    s += b.name;
    s += "\": {\"lsb\": ";
    appendNum(s, b.lsb);
    s += ", \"width\": ";
    appendNum(s, b.width);
    s += "}";
  }
  s += "}";
}

// The macros R and E expect variables named s and first in the scope where they are used. The
// printed name and the size come from the same token, so they cannot disagree.
#define R(T, ...) record(s, first, #T, sizeof(T), {__VA_ARGS__})
// Takes the name and the offset from one token. A field renamed in the header stops the build here
// instead of leaving a stale name in the description.
#define FD(T, f) Field{#f, offsetof(T, f)}
// T is used only as text, so the compiler does not check the enum's name; a misspelling would go
// straight into the description. The enumerators are checked, since V needs their values.
#define E(T, ...) enumeration(s, first, #T, {__VA_ARGS__})
// Publishes the name without its prefix: V(GHOSTTY_KEY_, A) gives "A" with the value 20. Both uses
// of name take it unexpanded, so a macro that happens to be called FALSE or RGB does not change
// the result.
#define V(prefix, name) Value{#name, prefix##name}

// Puts the whole JSON text together by appending in order: pointer size, structs, enums, and last
// the packed cell. Braces are balanced by hand across these steps, so a step that is moved or
// added must leave the types object open for the next one.
std::string build() {
  std::string s = "{\n  \"abi\": {\"pointer_size\": ";
  // Offsets such as len at 8, right after ptr, depend on the pointer size, so it goes first; a
  // 64-bit build prints 8.
  appendNum(s, sizeof(void*));
  s += "},\n  \"types\": {";
  // Shared by every entry below, including the hand-written one for GhosttyCell. It is true just
  // for the first, which alone goes without a leading comma.
  bool first = true;
  R(GhosttyColorRgb, FD(GhosttyColorRgb, r), FD(GhosttyColorRgb, g), FD(GhosttyColorRgb, b));
  R(GhosttyStyleColor, FD(GhosttyStyleColor, tag), FD(GhosttyStyleColor, value));
  // Sizes and offsets here come from the compiler, not from the numbers pinned above. After a
  // deliberate layout change this text follows by itself, while the asserts must be edited by
  // hand.
  R(GhosttyStyle, FD(GhosttyStyle, size), FD(GhosttyStyle, fg_color), FD(GhosttyStyle, bg_color),
    FD(GhosttyStyle, underline_color), FD(GhosttyStyle, bold), FD(GhosttyStyle, italic),
    FD(GhosttyStyle, faint), FD(GhosttyStyle, blink), FD(GhosttyStyle, inverse),
    FD(GhosttyStyle, invisible), FD(GhosttyStyle, strikethrough), FD(GhosttyStyle, overline),
    FD(GhosttyStyle, underline));
  R(GhosttyRenderStateCursor, FD(GhosttyRenderStateCursor, size),
    FD(GhosttyRenderStateCursor, viewport_has_value), FD(GhosttyRenderStateCursor, viewport_x),
    FD(GhosttyRenderStateCursor, viewport_y), FD(GhosttyRenderStateCursor, wide_tail),
    FD(GhosttyRenderStateCursor, visible), FD(GhosttyRenderStateCursor, blinking),
    FD(GhosttyRenderStateCursor, password_input), FD(GhosttyRenderStateCursor, visual_style));
  R(GhosttyRenderStateColors, FD(GhosttyRenderStateColors, size),
    FD(GhosttyRenderStateColors, background), FD(GhosttyRenderStateColors, foreground),
    FD(GhosttyRenderStateColors, cursor), FD(GhosttyRenderStateColors, cursor_has_value),
    FD(GhosttyRenderStateColors, palette));
  R(GhosttyRenderStateRowSelection, FD(GhosttyRenderStateRowSelection, size),
    FD(GhosttyRenderStateRowSelection, start_x), FD(GhosttyRenderStateRowSelection, end_x));
  R(GhosttyCellsView, FD(GhosttyCellsView, ptr), FD(GhosttyCellsView, len));
  R(GhosttyString, FD(GhosttyString, ptr), FD(GhosttyString, len));
  R(GhosttyTerminalScrollbar, FD(GhosttyTerminalScrollbar, total),
    FD(GhosttyTerminalScrollbar, offset), FD(GhosttyTerminalScrollbar, len));
  R(GhosttyTerminalScrollViewport, FD(GhosttyTerminalScrollViewport, tag),
    FD(GhosttyTerminalScrollViewport, value));
  R(GhosttyTerminalModeConfig, FD(GhosttyTerminalModeConfig, mode), FD(GhosttyTerminalModeConfig, value));
  R(GhosttyGridRef, FD(GhosttyGridRef, size), FD(GhosttyGridRef, node), FD(GhosttyGridRef, x),
    FD(GhosttyGridRef, y));
  R(GhosttyPoint, FD(GhosttyPoint, tag), FD(GhosttyPoint, value));
  R(GhosttyPointCoordinate, FD(GhosttyPointCoordinate, x), FD(GhosttyPointCoordinate, y));
  R(GhosttySelection, FD(GhosttySelection, size), FD(GhosttySelection, start),
    FD(GhosttySelection, end), FD(GhosttySelection, rectangle));
  R(GhosttySelectionBuffer, FD(GhosttySelectionBuffer, ptr), FD(GhosttySelectionBuffer, cap),
    FD(GhosttySelectionBuffer, len));
  R(GhosttyTerminalSelectionFormatOptions, FD(GhosttyTerminalSelectionFormatOptions, size),
    FD(GhosttyTerminalSelectionFormatOptions, emit), FD(GhosttyTerminalSelectionFormatOptions, unwrap),
    FD(GhosttyTerminalSelectionFormatOptions, trim), FD(GhosttyTerminalSelectionFormatOptions, selection));
  // Lists padding_bottom and padding_right too, which have no assert of their own.
  R(GhosttyMouseEncoderSize, FD(GhosttyMouseEncoderSize, size), FD(GhosttyMouseEncoderSize, screen_width),
    FD(GhosttyMouseEncoderSize, screen_height), FD(GhosttyMouseEncoderSize, cell_width),
    FD(GhosttyMouseEncoderSize, cell_height), FD(GhosttyMouseEncoderSize, padding_top),
    FD(GhosttyMouseEncoderSize, padding_bottom), FD(GhosttyMouseEncoderSize, padding_right),
    FD(GhosttyMouseEncoderSize, padding_left));
  R(GhosttyMousePosition, FD(GhosttyMousePosition, x), FD(GhosttyMousePosition, y));
  // All fields are given, including pixel_height, grid_cols, viewport_row, source_y and
  // source_width, which the asserts cover only through their neighbours.
  R(GhosttyKittyGraphicsPlacementRenderInfo, FD(GhosttyKittyGraphicsPlacementRenderInfo, size),
    FD(GhosttyKittyGraphicsPlacementRenderInfo, pixel_width),
    FD(GhosttyKittyGraphicsPlacementRenderInfo, pixel_height),
    FD(GhosttyKittyGraphicsPlacementRenderInfo, grid_cols),
    FD(GhosttyKittyGraphicsPlacementRenderInfo, grid_rows),
    FD(GhosttyKittyGraphicsPlacementRenderInfo, viewport_col),
    FD(GhosttyKittyGraphicsPlacementRenderInfo, viewport_row),
    FD(GhosttyKittyGraphicsPlacementRenderInfo, viewport_visible),
    FD(GhosttyKittyGraphicsPlacementRenderInfo, source_x),
    FD(GhosttyKittyGraphicsPlacementRenderInfo, source_y),
    FD(GhosttyKittyGraphicsPlacementRenderInfo, source_width),
    FD(GhosttyKittyGraphicsPlacementRenderInfo, source_height));
  R(GhosttySysImage, FD(GhosttySysImage, width), FD(GhosttySysImage, height), FD(GhosttySysImage, data),
    FD(GhosttySysImage, data_len));
  R(GhosttySelectionGestureGeometry, FD(GhosttySelectionGestureGeometry, columns),
    FD(GhosttySelectionGestureGeometry, cell_width), FD(GhosttySelectionGestureGeometry, padding_left),
    FD(GhosttySelectionGestureGeometry, screen_height));
  R(GhosttySurfacePosition, FD(GhosttySurfacePosition, x), FD(GhosttySurfacePosition, y));
  R(GhosttySizeReportSize, FD(GhosttySizeReportSize, rows), FD(GhosttySizeReportSize, columns),
    FD(GhosttySizeReportSize, cell_width), FD(GhosttySizeReportSize, cell_height));
  R(GhosttyClipboardWrite, FD(GhosttyClipboardWrite, size), FD(GhosttyClipboardWrite, location),
    FD(GhosttyClipboardWrite, contents), FD(GhosttyClipboardWrite, contents_len),
    FD(GhosttyClipboardWrite, name), FD(GhosttyClipboardWrite, granted), FD(GhosttyClipboardWrite, ctx),
    FD(GhosttyClipboardWrite, reply));
  R(GhosttyClipboardContent, FD(GhosttyClipboardContent, mime), FD(GhosttyClipboardContent, data));
  R(GhosttyClipboardWriteReply, FD(GhosttyClipboardWriteReply, size),
    FD(GhosttyClipboardWriteReply, result), FD(GhosttyClipboardWriteReply, remember));
  R(GhosttyClipboardRead, FD(GhosttyClipboardRead, size), FD(GhosttyClipboardRead, location),
    FD(GhosttyClipboardRead, mimes), FD(GhosttyClipboardRead, mimes_len), FD(GhosttyClipboardRead, list),
    FD(GhosttyClipboardRead, name), FD(GhosttyClipboardRead, granted),
    FD(GhosttyClipboardRead, can_remember), FD(GhosttyClipboardRead, ctx), FD(GhosttyClipboardRead, reply));
  R(GhosttyClipboardReadReply, FD(GhosttyClipboardReadReply, size), FD(GhosttyClipboardReadReply, result),
    FD(GhosttyClipboardReadReply, contents), FD(GhosttyClipboardReadReply, contents_len),
    FD(GhosttyClipboardReadReply, available), FD(GhosttyClipboardReadReply, available_len),
    FD(GhosttyClipboardReadReply, remember));
  R(GhosttyPaste, FD(GhosttyPaste, size), FD(GhosttyPaste, location), FD(GhosttyPaste, source),
    FD(GhosttyPaste, mimes), FD(GhosttyPaste, mimes_len), FD(GhosttyPaste, reader),
    FD(GhosttyPaste, allow_unsafe));
  R(GhosttyMimeReader, FD(GhosttyMimeReader, read), FD(GhosttyMimeReader, userdata));
  R(GhosttyTerminalDesktopNotification, FD(GhosttyTerminalDesktopNotification, size),
    FD(GhosttyTerminalDesktopNotification, title), FD(GhosttyTerminalDesktopNotification, body));
  R(GhosttyTerminalProgressReport, FD(GhosttyTerminalProgressReport, size),
    FD(GhosttyTerminalProgressReport, state), FD(GhosttyTerminalProgressReport, progress));
  // Only the three top-level members appear; the layout inside primary is not described.
  R(GhosttyDeviceAttributes, FD(GhosttyDeviceAttributes, primary), FD(GhosttyDeviceAttributes, secondary),
    FD(GhosttyDeviceAttributes, tertiary));
  R(GhosttyRenderStateRowId, FD(GhosttyRenderStateRowId, bits));
  R(GhosttyFormatterTerminalOptions, FD(GhosttyFormatterTerminalOptions, size),
    FD(GhosttyFormatterTerminalOptions, emit), FD(GhosttyFormatterTerminalOptions, unwrap),
    FD(GhosttyFormatterTerminalOptions, trim), FD(GhosttyFormatterTerminalOptions, extra),
    FD(GhosttyFormatterTerminalOptions, selection));
  R(GhosttyFormatterTerminalExtra, FD(GhosttyFormatterTerminalExtra, size),
    FD(GhosttyFormatterTerminalExtra, palette), FD(GhosttyFormatterTerminalExtra, modes),
    FD(GhosttyFormatterTerminalExtra, scrolling_region), FD(GhosttyFormatterTerminalExtra, tabstops),
    FD(GhosttyFormatterTerminalExtra, pwd), FD(GhosttyFormatterTerminalExtra, keyboard),
    FD(GhosttyFormatterTerminalExtra, screen));
  R(GhosttyFormatterScreenExtra, FD(GhosttyFormatterScreenExtra, size),
    FD(GhosttyFormatterScreenExtra, cursor), FD(GhosttyFormatterScreenExtra, style),
    FD(GhosttyFormatterScreenExtra, hyperlink), FD(GhosttyFormatterScreenExtra, protection),
    FD(GhosttyFormatterScreenExtra, kitty_keyboard), FD(GhosttyFormatterScreenExtra, charsets));

  // A sample of six keys, not the whole enum. A reader can compare these but learns nothing about
  // the others, which is why the asserts above name more.
  E(GhosttyKey, V(GHOSTTY_KEY_, A), V(GHOSTTY_KEY_, ARROW_UP), V(GHOSTTY_KEY_, ESCAPE),
    V(GHOSTTY_KEY_, F1), V(GHOSTTY_KEY_, ENTER), V(GHOSTTY_KEY_, BACKSPACE));
  E(GhosttyKeyAction, V(GHOSTTY_KEY_ACTION_, RELEASE), V(GHOSTTY_KEY_ACTION_, PRESS),
    V(GHOSTTY_KEY_ACTION_, REPEAT));
  E(GhosttyMouseAction, V(GHOSTTY_MOUSE_ACTION_, PRESS), V(GHOSTTY_MOUSE_ACTION_, RELEASE),
    V(GHOSTTY_MOUSE_ACTION_, MOTION));
  E(GhosttyMouseButton, V(GHOSTTY_MOUSE_BUTTON_, UNKNOWN), V(GHOSTTY_MOUSE_BUTTON_, LEFT),
    V(GHOSTTY_MOUSE_BUTTON_, RIGHT), V(GHOSTTY_MOUSE_BUTTON_, MIDDLE), V(GHOSTTY_MOUSE_BUTTON_, FOUR),
    V(GHOSTTY_MOUSE_BUTTON_, FIVE));
  E(GhosttyRenderStateCursorVisualStyle, V(GHOSTTY_RENDER_STATE_CURSOR_, BAR),
    V(GHOSTTY_RENDER_STATE_CURSOR_, BLOCK), V(GHOSTTY_RENDER_STATE_CURSOR_, UNDERLINE),
    V(GHOSTTY_RENDER_STATE_CURSOR_, BLOCK_HOLLOW));
  E(GhosttyRenderStateDirty, V(GHOSTTY_RENDER_STATE_DIRTY_, FALSE), V(GHOSTTY_RENDER_STATE_DIRTY_, PARTIAL),
    V(GHOSTTY_RENDER_STATE_DIRTY_, FULL));
  E(GhosttyTerminalData, V(GHOSTTY_TERMINAL_DATA_, COLS), V(GHOSTTY_TERMINAL_DATA_, ROWS),
    V(GHOSTTY_TERMINAL_DATA_, CURSOR_X), V(GHOSTTY_TERMINAL_DATA_, CURSOR_Y),
    V(GHOSTTY_TERMINAL_DATA_, ACTIVE_SCREEN), V(GHOSTTY_TERMINAL_DATA_, KITTY_KEYBOARD_FLAGS),
    V(GHOSTTY_TERMINAL_DATA_, SCROLLBAR), V(GHOSTTY_TERMINAL_DATA_, MOUSE_TRACKING),
    V(GHOSTTY_TERMINAL_DATA_, TITLE), V(GHOSTTY_TERMINAL_DATA_, PWD),
    V(GHOSTTY_TERMINAL_DATA_, SCROLLBACK_ROWS), V(GHOSTTY_TERMINAL_DATA_, COLOR_FOREGROUND),
    V(GHOSTTY_TERMINAL_DATA_, COLOR_BACKGROUND), V(GHOSTTY_TERMINAL_DATA_, COLOR_CURSOR),
    V(GHOSTTY_TERMINAL_DATA_, COLOR_PALETTE), V(GHOSTTY_TERMINAL_DATA_, COLOR_FOREGROUND_DEFAULT),
    V(GHOSTTY_TERMINAL_DATA_, COLOR_BACKGROUND_DEFAULT), V(GHOSTTY_TERMINAL_DATA_, COLOR_CURSOR_DEFAULT),
    V(GHOSTTY_TERMINAL_DATA_, COLOR_PALETTE_DEFAULT), V(GHOSTTY_TERMINAL_DATA_, KITTY_GRAPHICS),
    V(GHOSTTY_TERMINAL_DATA_, SELECTION), V(GHOSTTY_TERMINAL_DATA_, VIEWPORT_AT_BOTTOM),
    V(GHOSTTY_TERMINAL_DATA_, MODE), V(GHOSTTY_TERMINAL_DATA_, MOUSE_SHAPE));
  E(GhosttyRowData, V(GHOSTTY_ROW_DATA_, WRAP), V(GHOSTTY_ROW_DATA_, WRAP_CONTINUATION),
    V(GHOSTTY_ROW_DATA_, GRAPHEME), V(GHOSTTY_ROW_DATA_, HYPERLINK));
  E(GhosttyRenderStateRowData, V(GHOSTTY_RENDER_STATE_ROW_DATA_, DIRTY), V(GHOSTTY_RENDER_STATE_ROW_DATA_, RAW),
    V(GHOSTTY_RENDER_STATE_ROW_DATA_, CELLS), V(GHOSTTY_RENDER_STATE_ROW_DATA_, SELECTION),
    V(GHOSTTY_RENDER_STATE_ROW_DATA_, PACKED_CELLS), V(GHOSTTY_RENDER_STATE_ROW_DATA_, ROW_ID));
  E(GhosttyKittyGraphicsPlacementData, V(GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_, IMAGE_ID),
    V(GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_, PLACEMENT_ID), V(GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_, VIRTUAL),
    V(GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_, X_OFFSET), V(GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_, Y_OFFSET),
    V(GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_, SOURCE_X), V(GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_, SOURCE_Y),
    V(GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_, SOURCE_WIDTH),
    V(GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_, SOURCE_HEIGHT),
    V(GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_, COLUMNS), V(GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_, ROWS),
    V(GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_, Z));
  E(GhosttyKittyGraphicsImageData, V(GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_, ID),
    V(GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_, NUMBER), V(GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_, WIDTH),
    V(GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_, HEIGHT), V(GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_, FORMAT),
    V(GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_, DATA_PTR), V(GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_, DATA_LEN),
    V(GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_, GENERATION));
  E(GhosttyKittyImageFormat, V(GHOSTTY_KITTY_IMAGE_FORMAT_, RGB), V(GHOSTTY_KITTY_IMAGE_FORMAT_, RGBA),
    V(GHOSTTY_KITTY_IMAGE_FORMAT_, PNG), V(GHOSTTY_KITTY_IMAGE_FORMAT_, GRAY_ALPHA),
    V(GHOSTTY_KITTY_IMAGE_FORMAT_, GRAY));
  E(GhosttySysOption, V(GHOSTTY_SYS_OPT_, DECODE_PNG));
  E(GhosttyCellWide, V(GHOSTTY_CELL_WIDE_, NARROW), V(GHOSTTY_CELL_WIDE_, WIDE),
    V(GHOSTTY_CELL_WIDE_, SPACER_TAIL), V(GHOSTTY_CELL_WIDE_, SPACER_HEAD));
  E(GhosttyStyleColorTag, V(GHOSTTY_STYLE_COLOR_, NONE), V(GHOSTTY_STYLE_COLOR_, PALETTE),
    V(GHOSTTY_STYLE_COLOR_, RGB));
  E(GhosttySgrUnderline, V(GHOSTTY_SGR_UNDERLINE_, NONE), V(GHOSTTY_SGR_UNDERLINE_, SINGLE),
    V(GHOSTTY_SGR_UNDERLINE_, DOUBLE), V(GHOSTTY_SGR_UNDERLINE_, CURLY), V(GHOSTTY_SGR_UNDERLINE_, DOTTED),
    V(GHOSTTY_SGR_UNDERLINE_, DASHED));
  E(GhosttyTerminalScrollViewportTag, V(GHOSTTY_SCROLL_VIEWPORT_, TOP), V(GHOSTTY_SCROLL_VIEWPORT_, BOTTOM),
    V(GHOSTTY_SCROLL_VIEWPORT_, DELTA), V(GHOSTTY_SCROLL_VIEWPORT_, ROW));
  E(GhosttyPointTag, V(GHOSTTY_POINT_, ACTIVE), V(GHOSTTY_POINT_, VIEWPORT), V(GHOSTTY_POINT_, SCREEN),
    V(GHOSTTY_POINT_, HISTORY));
  E(GhosttyClipboardWriteResult, V(GHOSTTY_CLIPBOARD_WRITE_, OK), V(GHOSTTY_CLIPBOARD_WRITE_, DENIED),
    V(GHOSTTY_CLIPBOARD_WRITE_, UNSUPPORTED));
  E(GhosttySelectionGestureEventType, V(GHOSTTY_SELECTION_GESTURE_, PRESS),
    V(GHOSTTY_SELECTION_GESTURE_, RELEASE), V(GHOSTTY_SELECTION_GESTURE_, DRAG),
    V(GHOSTTY_SELECTION_GESTURE_, TICK));
  E(GhosttySearchStatus, V(GHOSTTY_SEARCH_STATUS_, WORKING), V(GHOSTTY_SEARCH_STATUS_, NEEDS_FEED),
    V(GHOSTTY_SEARCH_STATUS_, COMPLETE));
  E(GhosttySearchOption, V(GHOSTTY_SEARCH_OPT_, TEXT), V(GHOSTTY_SEARCH_OPT_, SELECT_NEXT),
    V(GHOSTTY_SEARCH_OPT_, SELECT_PREV), V(GHOSTTY_SEARCH_OPT_, SCROLL));
  E(GhosttySearchData, V(GHOSTTY_SEARCH_DATA_, STATUS), V(GHOSTTY_SEARCH_DATA_, TEXT),
    V(GHOSTTY_SEARCH_DATA_, TOTAL), V(GHOSTTY_SEARCH_DATA_, SELECTED), V(GHOSTTY_SEARCH_DATA_, SELECTED_MATCH),
    V(GHOSTTY_SEARCH_DATA_, VIEWPORT_MATCHES));
  E(GhosttySearchScroll, V(GHOSTTY_SEARCH_SCROLL_, CENTER), V(GHOSTTY_SEARCH_SCROLL_, NONE));

  // A cell is a packed integer whose fields are bit ranges, and the meaning of its content depends
  // on a tag. record() can express neither, so this entry is written by hand after openType.
  openType(s, first, "GhosttyCell", "packed", sizeof(GhosttyCell));
  // The tag's position is spelled out in the text, while the other positions come from constants,
  // so moving the tag means editing this string. Its two bits allow four values, matching the four
  // arms below.
  s += ", \"bits\": {\"content_tag\": {\"lsb\": 0, \"width\": 2}, \"content\": {\"lsb\": ";
  appendNum(s, GHOSTTY_CELL_CONTENT_LSB);
  s += ", \"width\": ";
  appendNum(s, GHOSTTY_CELL_CONTENT_WIDTH);
  // Each arm is one reading of the content bits, and its positions count from the start of
  // content, not of the cell: bit 0 of the cell already belongs to the tag. The arms are listed by
  // name, without their tag values.
  s += ", \"arms\": {\"CODEPOINT\": {\"bits\": ";
  bitsObject(s, {{"codepoint", 0, GHOSTTY_CELL_CODEPOINT_WIDTH}});
  s += "}, \"CODEPOINT_GRAPHEME\": {\"bits\": ";
  // Same layout as the plain codepoint arm; only the tag tells the two apart.
  bitsObject(s, {{"codepoint", 0, GHOSTTY_CELL_CODEPOINT_WIDTH}});
  s += "}, \"BG_COLOR_PALETTE\": {\"bits\": ";
  bitsObject(s, {{"index", 0, 8}});
  s += "}, \"BG_COLOR_RGB\": {\"bits\": ";
  // Red is in the lowest byte: r 0x12, g 0x34 and b 0x56 make the content 0x563412.
  bitsObject(s, {{"r", 0, 8}, {"g", 8, 8}, {"b", 16, 8}});
  // Closes the last arm, the arms object and content, in that order. The bits object stays open
  // for the fields still to come.
  s += "}}}, ";
  std::string rest;
  // These positions are counted from the start of the cell again, beside content_tag and content.
  // The two flags take one bit each.
  bitsObject(rest, {{"style_id", GHOSTTY_CELL_STYLE_LSB, GHOSTTY_CELL_STYLE_WIDTH},
                    {"wide", GHOSTTY_CELL_WIDE_LSB, GHOSTTY_CELL_WIDE_WIDTH},
                    {"protected", GHOSTTY_CELL_PROTECTED_LSB, 1},
                    {"hyperlink", GHOSTTY_CELL_HYPERLINK_LSB, 1}});
  // Dropping the first character removes the opening brace, and the closing brace that remains
  // ends the bits object opened earlier.
  s += rest.substr(1);  // the remaining fields join the same object
  // The three braces end the GhosttyCell entry, the types object and the whole document.
  s += "}\n  }\n}\n";
  return s;
}

}  // namespace

// Returns the description as zero-terminated text. The first call builds it, and the language
// makes other threads wait for that to finish; later calls return the same pointer. The library
// keeps ownership, so a caller must not free it.
extern "C" GHOSTTY_API const char* ghostty_type_json(void) {
  // Never destroyed: a thread that loads the library while the process exits still reads it.
  static const std::string* json = new std::string(build());
  // The string is not modified once built, so the pointer stays valid for as long as the library
  // is loaded.
  return json->c_str();
}
