/*
 * Declares the C boundary of a terminal emulator: opaque handles, plain records, numbered options
 * and exported functions. Bytes enter through ghostty_terminal_vt_write; what they cause comes
 * back through callbacks set with ghostty_terminal_set or through getters that take a data number
 * and an out pointer. For drawing, a render state is updated from the terminal and then read row
 * by row through iterators. Keys, mouse, selection gestures, search and formatting have handles of
 * their own. Enum numbers and record layouts are shared with a binding that loads the library at
 * run time, so changing one side alone breaks the other.
 */
#pragma once

// C interface of our terminal emulator library. The library and the terminal widget's
// binding both include this header; the binding loads the library at run time and checks
// the layouts below against the library's own description of them (ghostty_type_json).

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(GHOSTTY_VT_BUILD)
// Keeps the functions visible in the shared library even when it is built with hidden symbols by
// default; without that, looking them up by name at run time would fail.
#define GHOSTTY_API __attribute__((visibility("default")))
#else
#define GHOSTTY_API
#endif

// ---- results ---------------------------------------------------------------------------

typedef enum {
  // Zero is success and every other code is negative. The functions return these as int32_t,
  // because the width of a C enum is left to the compiler and a run-time binding needs a fixed
  // one.
  GHOSTTY_SUCCESS = 0,
  GHOSTTY_OUT_OF_MEMORY = -1,
  GHOSTTY_INVALID_VALUE = -2,
  GHOSTTY_OUT_OF_SPACE = -3,
  // Not a failure as such: the question was valid but there is nothing to give, such as the cursor
  // colour when none is set. Callers should tell it apart from the other negative codes.
  GHOSTTY_NO_VALUE = -4,
  GHOSTTY_IO = -5,
  GHOSTTY_LIMIT = -6,
  GHOSTTY_REJECTED = -7,
} GhosttyResult;

// ---- handles ---------------------------------------------------------------------------

typedef struct GhosttyTerminalImpl* GhosttyTerminal;
// Each handle points to its own incomplete struct, so the compiler objects when one kind is passed
// for another, and callers cannot reach the fields.
typedef struct GhosttyRenderStateImpl* GhosttyRenderState;
typedef struct GhosttyRenderStateRowIteratorImpl* GhosttyRenderStateRowIterator;
typedef struct GhosttyRenderStateRowCellsImpl* GhosttyRenderStateRowCells;
typedef struct GhosttyKeyEncoderImpl* GhosttyKeyEncoder;
typedef struct GhosttyKeyEventImpl* GhosttyKeyEvent;
typedef struct GhosttyMouseEncoderImpl* GhosttyMouseEncoder;
typedef struct GhosttyMouseEventImpl* GhosttyMouseEvent;
typedef struct GhosttySelectionGestureImpl* GhosttySelectionGesture;
typedef struct GhosttySelectionGestureEventImpl* GhosttySelectionGestureEvent;
typedef struct GhosttySearchImpl* GhosttySearch;
typedef struct GhosttyFormatterImpl* GhosttyFormatter;
// The graphics store and its images have no new or free function: the store is got from a
// terminal, an image from the store, and neither is the caller's to free.
typedef struct GhosttyKittyGraphicsImpl* GhosttyKittyGraphics;
typedef struct GhosttyKittyGraphicsImageImpl* GhosttyKittyGraphicsImage;
typedef struct GhosttyKittyGraphicsPlacementIteratorImpl* GhosttyKittyGraphicsPlacementIterator;

// A packed cell (bit fields described by the type description) and a packed row.
typedef uint64_t GhosttyCell;
// Handed over by value, so ghostty_row_get can answer from it without an iterator or a terminal.
typedef uint64_t GhosttyRow;

// An allocator; every function also accepts null for the library's own.
typedef struct {
  // Passed back as the first argument of both functions, which is how an allocator without globals
  // finds its own state.
  void* ctx;
  // Told only the length, so it cannot be asked for a particular alignment.
  void* (*alloc)(void* ctx, size_t len);
  // Receives the length again, so an allocator need not store block sizes; whoever frees a buffer
  // has to have kept its length.
  void (*free)(void* ctx, void* ptr, size_t len);
} GhosttyAllocator;

// ---- plain records -----------------------------------------------------------------------

typedef struct {
  // Three bytes with no padding, so an array of 256 takes 768 bytes and can be passed as a plain
  // block.
  uint8_t r, g, b;
} GhosttyColorRgb;

typedef struct {
  // The text is ptr and len together. No terminating zero is promised, so read exactly len bytes
  // and do not hand ptr to functions that expect a C string.
  const uint8_t* ptr;
  size_t len;
} GhosttyString;

typedef enum {
  GHOSTTY_STYLE_COLOR_NONE = 0,
  GHOSTTY_STYLE_COLOR_PALETTE = 1,
  GHOSTTY_STYLE_COLOR_RGB = 2,
} GhosttyStyleColorTag;

typedef union {
  // The tag beside this union decides which member holds: palette is an index from 0 to 255, rgb a
  // direct colour, and with NONE neither means anything.
  uint8_t palette;
  GhosttyColorRgb rgb;
  // Fixes the union at 8 bytes whatever the other members need, so the record around it keeps its
  // size.
  uint64_t padding;
} GhosttyStyleColorValue;

typedef struct {
  // Stored as int32_t, not as the enum, so that the layout does not hang on the compiler's choice
  // of enum width. The other records do the same with their enum fields.
  int32_t tag;  // GhosttyStyleColorTag
  GhosttyStyleColorValue value;
} GhosttyStyleColor;

typedef enum {
  // The numbers are those of the SGR 4:n form, so 4:3 is curly.
  GHOSTTY_SGR_UNDERLINE_NONE = 0,
  GHOSTTY_SGR_UNDERLINE_SINGLE = 1,
  GHOSTTY_SGR_UNDERLINE_DOUBLE = 2,
  GHOSTTY_SGR_UNDERLINE_CURLY = 3,
  GHOSTTY_SGR_UNDERLINE_DOTTED = 4,
  GHOSTTY_SGR_UNDERLINE_DASHED = 5,
} GhosttySgrUnderline;

typedef struct {
  // The first member sits at offset 0 whatever follows it, so it can be read before anything else
  // about the layout is known. The other records with a size field also put it first.
  size_t size;
  GhosttyStyleColor fg_color;
  GhosttyStyleColor bg_color;
  // Separate from the text colour: after ESC [4:3;58:5:9m the underline field is 3, this tag is
  // PALETTE and its palette value is 9.
  GhosttyStyleColor underline_color;
  bool bold;
  bool italic;
  bool faint;
  bool blink;
  bool inverse;
  bool invisible;
  bool strikethrough;
  bool overline;
  // A kind from 0 to 5, not a flag like the bools before it; testing it as true or false loses
  // which underline it is.
  int32_t underline;  // GhosttySgrUnderline
} GhosttyStyle;

// ---- cells -------------------------------------------------------------------------------

typedef enum {
  // The tag says how to read the content bits: 0 and 1 hold a codepoint, 2 and 3 a background
  // colour. Code such as the formatter tests for tag >= 2 to find erased cells that only carry a
  // colour, so the order matters.
  GHOSTTY_CELL_CONTENT_CODEPOINT = 0,
  // The cell holds only the first codepoint; the ones that combine with it are kept outside the
  // cell and have to be fetched separately.
  GHOSTTY_CELL_CONTENT_CODEPOINT_GRAPHEME = 1,
  GHOSTTY_CELL_CONTENT_BG_COLOR_PALETTE = 2,
  GHOSTTY_CELL_CONTENT_BG_COLOR_RGB = 3,
} GhosttyCellContentTag;

typedef enum {
  GHOSTTY_CELL_WIDE_NARROW = 0,
  GHOSTTY_CELL_WIDE_WIDE = 1,
  // The second column of a wide character. It has no text of its own, so writers skip it or the
  // character's width would be counted twice.
  GHOSTTY_CELL_WIDE_SPACER_TAIL = 2,
  // Fills the last column of a row when a wide character did not fit there and went to the next
  // row. The formatter writes nothing for it, since the character wraps again on replay.
  GHOSTTY_CELL_WIDE_SPACER_HEAD = 3,
} GhosttyCellWide;

// Bit positions of the packed cell: content tag, content (codepoint or background),
// style id, wide, protection, hyperlink.
#define GHOSTTY_CELL_TAG_LSB 0
// Tag in bits 0 and 1, content from bit 2. A plain narrow A, 0x41, with no style is 0x41 << 2, or
// 0x104, and an all-zero cell is an empty, unstyled one.
#define GHOSTTY_CELL_TAG_WIDTH 2
#define GHOSTTY_CELL_CONTENT_LSB 2
// Wide enough for an RGB colour of three bytes; a codepoint uses only the lower 21 of these bits,
// which is enough for 0x10FFFF.
#define GHOSTTY_CELL_CONTENT_WIDTH 24
#define GHOSTTY_CELL_CODEPOINT_WIDTH 21
// Follows the content directly, as 2 + 24 = 26. The fields are packed end to end, so widening one
// moves every field after it.
#define GHOSTTY_CELL_STYLE_LSB 26
// 16 bits give ids up to 65535; id 0 stands for no style of its own.
#define GHOSTTY_CELL_STYLE_WIDTH 16
// 26 + 16 = 42. A wide character therefore has 1 << 42 set and its spacer tail 2 << 42.
#define GHOSTTY_CELL_WIDE_LSB 42
#define GHOSTTY_CELL_WIDE_WIDTH 2
// Protection and hyperlink are single bits, 44 and 45. The link bit only says that there is a
// link; the URI has to be looked up elsewhere.
#define GHOSTTY_CELL_PROTECTED_LSB 44
#define GHOSTTY_CELL_HYPERLINK_LSB 45

typedef enum {
  GHOSTTY_ROW_DATA_INVALID = 0,
  // These are data numbers for ghostty_row_get, not bit positions. Each is one more than the
  // matching bit below, because 0 is taken by INVALID: WRAP is 1 here but bit 0 of the row.
  GHOSTTY_ROW_DATA_WRAP = 1,
  GHOSTTY_ROW_DATA_WRAP_CONTINUATION = 2,
  // Tells that the row continues the one above, while WRAP tells that it runs on into the one
  // below. A row in the middle of a long line has both.
  GHOSTTY_ROW_DATA_GRAPHEME = 3,
  GHOSTTY_ROW_DATA_HYPERLINK = 4,
} GhosttyRowData;

// Bits of a packed row.
#define GHOSTTY_ROW_WRAP_BIT 0
// A position, not a mask: shift by it first. A row that wraps and also continues has 1 << 0 and 1
// << 1 set, which makes 3.
#define GHOSTTY_ROW_WRAP_CONTINUATION_BIT 1
#define GHOSTTY_ROW_GRAPHEME_BIT 2
#define GHOSTTY_ROW_HYPERLINK_BIT 3

// ---- grid references, points and selections ---------------------------------------------

typedef struct {
  size_t size;
  // Opaque to callers. The ghostty_grid_ref functions take no terminal, so this pointer is what
  // they have to find the cell by.
  void* node;
  uint16_t x;
  // Only 16 bits, too few to number a long scrollback, so it has meaning only together with node
  // and is not a screen row.
  uint16_t y;
} GhosttyGridRef;

typedef enum {
  // The tag names the area that the coordinate is counted in, so the same x and y can mean
  // different cells under different tags.
  GHOSTTY_POINT_ACTIVE = 0,
  GHOSTTY_POINT_VIEWPORT = 1,
  GHOSTTY_POINT_SCREEN = 2,
  GHOSTTY_POINT_HISTORY = 3,
} GhosttyPointTag;

typedef struct {
  uint16_t x;
  // Wider than x because rows are also counted through the scrollback, which can pass 65535.
  uint32_t y;
} GhosttyPointCoordinate;

typedef union {
  GhosttyPointCoordinate coordinate;
  // Holds the union at 16 bytes, twice what the coordinate needs.
  uint64_t padding[2];
} GhosttyPointValue;

typedef struct {
  int32_t tag;  // GhosttyPointTag
  GhosttyPointValue value;
} GhosttyPoint;

typedef struct {
  size_t size;
  // The formatter takes the two ends in either order and counts both end cells in: columns 2 to 4
  // of one row give three cells.
  GhosttyGridRef start;
  GhosttyGridRef end;
  // When set, each row gives the same span of columns; otherwise the rows between the first and
  // last are taken in full.
  bool rectangle;
} GhosttySelection;

typedef struct {
  // The caller's array: cap is the room in it and len the number of entries in use.
  GhosttySelection* ptr;
  size_t cap;
  size_t len;
} GhosttySelectionBuffer;

typedef struct {
  // Points at cells held elsewhere; copying this record does not copy them.
  GhosttyCell* ptr;
  size_t len;
} GhosttyCellsView;

// ---- terminal ------------------------------------------------------------------------------

typedef struct {
  uint64_t total;
  uint64_t offset;
  uint64_t len;
} GhosttyTerminalScrollbar;

typedef enum {
  // TOP and BOTTOM need no value. DELTA goes with the delta member and ROW with row; reading the
  // other member would reinterpret the same bits.
  GHOSTTY_SCROLL_VIEWPORT_TOP = 0,
  GHOSTTY_SCROLL_VIEWPORT_BOTTOM = 1,
  GHOSTTY_SCROLL_VIEWPORT_DELTA = 2,
  GHOSTTY_SCROLL_VIEWPORT_ROW = 3,
} GhosttyTerminalScrollViewportTag;

typedef union {
  // Signed, so one request can scroll either way, unlike row, which is an absolute position.
  int64_t delta;
  uint64_t row;
  uint64_t padding[2];
} GhosttyTerminalScrollViewportValue;

typedef struct {
  int32_t tag;  // GhosttyTerminalScrollViewportTag
  GhosttyTerminalScrollViewportValue value;
} GhosttyTerminalScrollViewport;

typedef struct {
  // ANSI mode 4 is passed as 0x8004, while DEC private mode 2004 stays 0x07D4. Without the bit the
  // two sets would collide, as both have a mode 4.
  uint16_t mode;  // DEC private mode number; ANSI modes have bit 15 set
  bool value;
} GhosttyTerminalModeConfig;

#define GHOSTTY_MODE_ANSI_BIT 0x8000

typedef struct {
  // Rows come before columns here, the reverse of ghostty_terminal_new and
  // ghostty_terminal_resize, so fill it by name.
  uint16_t rows;
  uint16_t columns;
  uint32_t cell_width;
  uint32_t cell_height;
} GhosttySizeReportSize;

typedef struct {
  uint16_t conformance_level;
  // Room for 67 features, of which only the first features_len count.
  uint16_t features[67];
  size_t features_len;
} GhosttyDeviceAttributesPrimary;

typedef struct {
  uint16_t device_type;
  uint16_t firmware_version;
  uint16_t rom_cartridge;
} GhosttyDeviceAttributesSecondary;

typedef struct {
  uint32_t unit_id;
  uint32_t reserved;
} GhosttyDeviceAttributesTertiary;

typedef struct {
  GhosttyDeviceAttributesPrimary primary;
  GhosttyDeviceAttributesSecondary secondary;
  GhosttyDeviceAttributesTertiary tertiary;
} GhosttyDeviceAttributes;

typedef struct {
  size_t size;
  GhosttyString title;
  GhosttyString body;
} GhosttyTerminalDesktopNotification;

typedef enum {
  GHOSTTY_PROGRESS_REMOVE = 0,
  GHOSTTY_PROGRESS_SET = 1,
  GHOSTTY_PROGRESS_ERROR = 2,
  GHOSTTY_PROGRESS_INDETERMINATE = 3,
  GHOSTTY_PROGRESS_PAUSE = 4,
} GhosttyProgressState;

typedef struct {
  size_t size;
  int32_t state;     // GhosttyProgressState
  // Signed for the sake of -1; 0 is a real value, so test for a negative number to find out
  // whether one was given.
  int8_t progress;   // 0-100, -1 when not given
} GhosttyTerminalProgressReport;

typedef enum {
  GHOSTTY_CLIPBOARD_STANDARD = 0,
  GHOSTTY_CLIPBOARD_PRIMARY = 1,
} GhosttyClipboardLocation;

typedef struct {
  // One piece of content in one type; a request carries an array of these when the same thing is
  // offered in several types.
  GhosttyString mime;
  GhosttyString data;
} GhosttyClipboardContent;

typedef enum {
  GHOSTTY_CLIPBOARD_WRITE_OK = 0,
  GHOSTTY_CLIPBOARD_WRITE_DENIED = 1,
  GHOSTTY_CLIPBOARD_WRITE_UNSUPPORTED = 2,
} GhosttyClipboardWriteResult;

typedef struct {
  size_t size;
  int32_t result;  // GhosttyClipboardWriteResult
  // A wish sent along with the result, not a result itself.
  bool remember;
} GhosttyClipboardWriteReply;

// Named ahead of its body because reply takes a pointer to this same type.
typedef struct GhosttyClipboardWrite GhosttyClipboardWrite;
struct GhosttyClipboardWrite {
  size_t size;
  int32_t location;  // GhosttyClipboardLocation
  // An array of contents_len entries, one for each type offered.
  const GhosttyClipboardContent* contents;
  size_t contents_len;
  GhosttyString name;  // the request id of a kitty write, empty for OSC 52
  bool granted;
  // Travels inside the request. Because reply is given the request again, it can reach this
  // without a global; callers hand it on untouched.
  void* ctx;
  // Called through the request itself, as request->reply(request, &answer).
  void (*reply)(const GhosttyClipboardWrite* request, const GhosttyClipboardWriteReply* reply);
};

typedef enum {
  GHOSTTY_CLIPBOARD_READ_OK = 0,
  GHOSTTY_CLIPBOARD_READ_DENIED = 1,
} GhosttyClipboardReadResult;

typedef struct {
  size_t size;
  int32_t result;  // GhosttyClipboardReadResult
  const GhosttyClipboardContent* contents;
  size_t contents_len;
  // Type names, for answering a request whose list is set; contents carries the data for one that
  // asks for types.
  const GhosttyString* available;
  size_t available_len;
  bool remember;
} GhosttyClipboardReadReply;

// Declared before its body for the same reason as the write request.
typedef struct GhosttyClipboardRead GhosttyClipboardRead;
struct GhosttyClipboardRead {
  size_t size;
  int32_t location;  // GhosttyClipboardLocation
  const GhosttyString* mimes;
  size_t mimes_len;
  // Decides which half of the reply is wanted: the names of the types, or the data of the types in
  // mimes.
  bool list;  // the program asked for the list of available types
  GhosttyString name;  // the request id of a kitty read, empty for OSC 52
  bool granted;       // reads a paste announced to the program
  bool can_remember;
  void* ctx;
  // Answers the read; the library writes the reply to the program at once. A read left
  // unanswered when the callback returns is refused.
  void (*reply)(const GhosttyClipboardRead* request, const GhosttyClipboardReadReply* reply);
};

typedef struct {
  // Copies up to cap bytes of the type into buf and returns how many; 0 ends the data.
  size_t (*read)(void* userdata, const uint8_t* mime, size_t mime_len, uint8_t* buf, size_t cap);
  // Given to read as its first argument. It is separate from the user data set on the terminal
  // with option 0.
  void* userdata;
} GhosttyMimeReader;

typedef struct {
  size_t size;
  int32_t location;  // GhosttyClipboardLocation
  int32_t source;    // 0: a paste by the person
  // Names the types on offer without their data, which is pulled through reader only when needed.
  // A 10-byte item read with a cap of 4 comes as 4, 4, 2 and then 0.
  const GhosttyString* mimes;
  size_t mimes_len;
  GhosttyMimeReader reader;
  bool allow_unsafe;
} GhosttyPaste;

// Callbacks. Each receives the terminal and its user data (option 0) and runs inside the
// library call that caused it.
typedef uintptr_t (*GhosttyWritePtyFn)(GhosttyTerminal, void* userdata, const uint8_t* data, size_t len);
// All callbacks run in the middle of a library call that is still using the terminal, so none of
// them may free it. They share the uintptr_t result, which has a meaning only where noted.
typedef uintptr_t (*GhosttyBellFn)(GhosttyTerminal, void* userdata);
typedef uintptr_t (*GhosttyTitleChangedFn)(GhosttyTerminal, void* userdata);
typedef uintptr_t (*GhosttyPwdChangedFn)(GhosttyTerminal, void* userdata);
// Reports both edges, start and end, through held, so one function serves for both.
typedef uintptr_t (*GhosttyRenderHoldFn)(GhosttyTerminal, void* userdata, bool held);
typedef uintptr_t (*GhosttyClipboardWriteFn)(GhosttyTerminal, void* userdata, const GhosttyClipboardWrite* request);
typedef uintptr_t (*GhosttyClipboardReadFn)(GhosttyTerminal, void* userdata, const GhosttyClipboardRead* request);
// Returns 1 when it filled the size.
typedef uintptr_t (*GhosttySizeReportFn)(GhosttyTerminal, void* userdata, GhosttySizeReportSize* out);
// Writes 1 for a dark scheme, 0 for light; returns 1 when it knows.
typedef uintptr_t (*GhosttyColorSchemeFn)(GhosttyTerminal, void* userdata, int32_t* out);
// Fills the device attributes; returns 1 when it did. Without it no attributes are reported.
typedef uintptr_t (*GhosttyDeviceAttributesFn)(GhosttyTerminal, void* userdata, GhosttyDeviceAttributes* out);
typedef uintptr_t (*GhosttyDesktopNotificationFn)(GhosttyTerminal, void* userdata, const GhosttyTerminalDesktopNotification* n);
typedef uintptr_t (*GhosttyProgressReportFn)(GhosttyTerminal, void* userdata, const GhosttyTerminalProgressReport* p);

// Options of ghostty_terminal_set. Callbacks and the user data are passed as the value
// itself; every other value is a pointer to the type named.
typedef enum {
  // Set this before the callbacks: each of them receives it, and bytes written in between could
  // call one with the old value.
  GHOSTTY_TERMINAL_OPT_USERDATA = 0,
  // Where the terminal's answers to the program go. They are produced while
  // ghostty_terminal_vt_write runs, so they arrive before it returns.
  GHOSTTY_TERMINAL_OPT_WRITE_PTY = 1,
  GHOSTTY_TERMINAL_OPT_BELL = 2,
  // The numbers are fixed and have gaps, such as 3 and 4 before this one. A new option needs an
  // unused number; closing a gap would change what an existing binding asks for.
  GHOSTTY_TERMINAL_OPT_TITLE_CHANGED = 5,
  GHOSTTY_TERMINAL_OPT_SIZE_REPORT = 6,
  GHOSTTY_TERMINAL_OPT_COLOR_SCHEME = 7,
  GHOSTTY_TERMINAL_OPT_DEVICE_ATTRIBUTES = 8,
  GHOSTTY_TERMINAL_OPT_COLOR_FOREGROUND = 11,  // GhosttyColorRgb
  GHOSTTY_TERMINAL_OPT_COLOR_BACKGROUND = 12,  // GhosttyColorRgb
  GHOSTTY_TERMINAL_OPT_COLOR_CURSOR = 13,      // GhosttyColorRgb, null clears
  // The pointer has to lead to all 256 colours, as no length is passed with it.
  GHOSTTY_TERMINAL_OPT_COLOR_PALETTE = 14,     // GhosttyColorRgb[256], null resets
  GHOSTTY_TERMINAL_OPT_KITTY_IMAGE_LIMIT = 15, // uint64_t bytes
  GHOSTTY_TERMINAL_OPT_SELECTION = 21,         // GhosttySelection, null clears
  GHOSTTY_TERMINAL_OPT_CURSOR_STYLE = 22,      // int32_t GhosttyCursorStyle
  GHOSTTY_TERMINAL_OPT_CURSOR_BLINK = 23,      // bool
  GHOSTTY_TERMINAL_OPT_PWD_CHANGED = 25,
  GHOSTTY_TERMINAL_OPT_CLIPBOARD_WRITE = 26,
  // Counted in bytes, not rows. The dump test passes the address of a size_t holding 16384 to get
  // a small history whose oldest rows are evicted.
  GHOSTTY_TERMINAL_OPT_SCROLLBACK_LIMIT = 27,  // size_t bytes
  GHOSTTY_TERMINAL_OPT_DESKTOP_NOTIFICATION = 29,
  GHOSTTY_TERMINAL_OPT_PROGRESS_REPORT = 30,
  // MODE_DEFAULT and MODE take the same record but set different things: the value a mode starts
  // from and the one it has now.
  GHOSTTY_TERMINAL_OPT_MODE_DEFAULT = 33,      // GhosttyTerminalModeConfig
  GHOSTTY_TERMINAL_OPT_MODE = 34,              // GhosttyTerminalModeConfig
  GHOSTTY_TERMINAL_OPT_TERMINFO_NAME = 37,     // GhosttyString
  GHOSTTY_TERMINAL_OPT_CLIPBOARD_READ = 38,
  GHOSTTY_TERMINAL_OPT_RESIZE_PULL_BACK = 40,  // bool
  GHOSTTY_TERMINAL_OPT_RENDER_HOLD = 41,
} GhosttyTerminalOption;

typedef enum {
  // These are not the numbers of the DECSCUSR sequence, where 2 is a steady block and 5 a blinking
  // bar. Blinking is a separate option here.
  GHOSTTY_CURSOR_STYLE_BAR = 0,
  GHOSTTY_CURSOR_STYLE_BLOCK = 1,
  GHOSTTY_CURSOR_STYLE_UNDERLINE = 2,
} GhosttyCursorStyle;

// Data of ghostty_terminal_get.
typedef enum {
  GHOSTTY_TERMINAL_DATA_INVALID = 0,
  // Numbered apart from the options of ghostty_terminal_set: 8 is the device attributes callback
  // there but the keyboard flags here. The out pointer has to lead to the type named, since no
  // size is passed to check it.
  GHOSTTY_TERMINAL_DATA_COLS = 1,                  // uint16_t
  GHOSTTY_TERMINAL_DATA_ROWS = 2,                  // uint16_t
  GHOSTTY_TERMINAL_DATA_CURSOR_X = 3,              // uint16_t
  GHOSTTY_TERMINAL_DATA_CURSOR_Y = 4,              // uint16_t
  GHOSTTY_TERMINAL_DATA_CURSOR_PENDING_WRAP = 5,   // bool
  // Four bytes, although only 0 and 1 are meant; passing a bool's address would let the write run
  // past it.
  GHOSTTY_TERMINAL_DATA_ACTIVE_SCREEN = 6,         // int32_t, 1 alternate
  GHOSTTY_TERMINAL_DATA_CURSOR_VISIBLE = 7,        // bool
  GHOSTTY_TERMINAL_DATA_KITTY_KEYBOARD_FLAGS = 8,  // uint8_t
  GHOSTTY_TERMINAL_DATA_SCROLLBAR = 9,             // GhosttyTerminalScrollbar
  GHOSTTY_TERMINAL_DATA_CURSOR_STYLE = 10,         // int32_t GhosttyCursorStyle
  GHOSTTY_TERMINAL_DATA_MOUSE_TRACKING = 11,       // bool
  // Do not free it, and copy the text if it is needed after further calls on the terminal.
  GHOSTTY_TERMINAL_DATA_TITLE = 12,                // GhosttyString, owned by the library
  GHOSTTY_TERMINAL_DATA_PWD = 13,                  // GhosttyString, owned by the library
  GHOSTTY_TERMINAL_DATA_TOTAL_ROWS = 14,           // size_t
  GHOSTTY_TERMINAL_DATA_SCROLLBACK_ROWS = 15,      // size_t
  GHOSTTY_TERMINAL_DATA_SCROLLBACK_BYTES = 16,     // size_t
  GHOSTTY_TERMINAL_DATA_PROGRESS = 17,             // GhosttyTerminalProgressReport
  GHOSTTY_TERMINAL_DATA_COLOR_FOREGROUND = 18,     // GhosttyColorRgb
  GHOSTTY_TERMINAL_DATA_COLOR_BACKGROUND = 19,     // GhosttyColorRgb
  GHOSTTY_TERMINAL_DATA_COLOR_CURSOR = 20,         // GhosttyColorRgb, no value when unset
  GHOSTTY_TERMINAL_DATA_COLOR_PALETTE = 21,        // GhosttyColorRgb[256]
  // Each default is numbered four above its current colour, 18 and 22 for the foreground, and has
  // the same type. A program can change the current one through OSC sequences such as OSC 10.
  GHOSTTY_TERMINAL_DATA_COLOR_FOREGROUND_DEFAULT = 22,
  GHOSTTY_TERMINAL_DATA_COLOR_BACKGROUND_DEFAULT = 23,
  GHOSTTY_TERMINAL_DATA_COLOR_CURSOR_DEFAULT = 24,
  GHOSTTY_TERMINAL_DATA_COLOR_PALETTE_DEFAULT = 25,
  GHOSTTY_TERMINAL_DATA_KITTY_GRAPHICS = 30,       // GhosttyKittyGraphics, null without storage
  GHOSTTY_TERMINAL_DATA_SELECTION = 31,            // GhosttySelection, no value without one
  GHOSTTY_TERMINAL_DATA_VIEWPORT_AT_BOTTOM = 32,   // bool
  // Works in both directions: the caller sets mode, with the ANSI bit where needed, and value is
  // filled in.
  GHOSTTY_TERMINAL_DATA_MODE = 37,                 // GhosttyTerminalModeConfig, mode filled in
  GHOSTTY_TERMINAL_DATA_MOUSE_SHAPE = 41,          // int32_t
} GhosttyTerminalData;

// ---- render state ----------------------------------------------------------------------------

typedef enum {
  // Ordered by how much has to be redrawn: nothing, the rows whose own dirty flag is set, or the
  // whole view.
  GHOSTTY_RENDER_STATE_DIRTY_FALSE = 0,
  GHOSTTY_RENDER_STATE_DIRTY_PARTIAL = 1,
  GHOSTTY_RENDER_STATE_DIRTY_FULL = 2,
} GhosttyRenderStateDirty;

typedef enum {
  GHOSTTY_RENDER_STATE_CURSOR_BAR = 0,
  GHOSTTY_RENDER_STATE_CURSOR_BLOCK = 1,
  GHOSTTY_RENDER_STATE_CURSOR_UNDERLINE = 2,
  // The first three match GhosttyCursorStyle; this fourth exists only for drawing and cannot be
  // set as a terminal's cursor style.
  GHOSTTY_RENDER_STATE_CURSOR_BLOCK_HOLLOW = 3,
} GhosttyRenderStateCursorVisualStyle;

typedef struct {
  size_t size;
  // Check this before viewport_x and viewport_y: the cursor can be out of view when the viewport
  // is scrolled back.
  bool viewport_has_value;
  uint16_t viewport_x;
  uint16_t viewport_y;
  bool wide_tail;
  bool visible;
  bool blinking;
  bool password_input;
  // Meant for drawing, so it can hold BLOCK_HOLLOW, which the terminal's own cursor style cannot.
  int32_t visual_style;  // GhosttyRenderStateCursorVisualStyle
} GhosttyRenderStateCursor;

typedef struct {
  size_t size;
  GhosttyColorRgb background;
  GhosttyColorRgb foreground;
  GhosttyColorRgb cursor;
  // Says whether cursor above holds a colour. Without it, black and unset would look the same.
  bool cursor_has_value;
  GhosttyColorRgb palette[256];
} GhosttyRenderStateColors;

typedef struct {
  size_t size;
  uint16_t start_x;
  uint16_t end_x;
} GhosttyRenderStateRowSelection;

typedef struct {
  // Two words make one id, so both have to be compared.
  uint64_t bits[2];
} GhosttyRenderStateRowId;

typedef enum {
  GHOSTTY_RENDER_STATE_DATA_INVALID = 0,
  GHOSTTY_RENDER_STATE_DATA_COLS = 1,          // uint16_t
  GHOSTTY_RENDER_STATE_DATA_ROWS = 2,          // uint16_t
  GHOSTTY_RENDER_STATE_DATA_DIRTY = 3,         // int32_t GhosttyRenderStateDirty
  // The iterator is made beforehand with its own _new function; this call only points it at the
  // rows. ghostty_render_state_row_iterator_next then moves it along.
  GHOSTTY_RENDER_STATE_DATA_ROW_ITERATOR = 4,  // binds the iterator given as the value
  GHOSTTY_RENDER_STATE_DATA_CURSOR = 18,       // GhosttyRenderStateCursor
  GHOSTTY_RENDER_STATE_DATA_COLORS = 19,       // GhosttyRenderStateColors
} GhosttyRenderStateData;

typedef enum {
  GHOSTTY_RENDER_STATE_ROW_DATA_INVALID = 0,
  GHOSTTY_RENDER_STATE_ROW_DATA_DIRTY = 1,      // bool
  GHOSTTY_RENDER_STATE_ROW_DATA_RAW = 2,        // GhosttyRow
  // The next level down works the same way: the cells object is bound to the iterator's row, then
  // ghostty_render_state_row_cells_select picks a column and the getter reads it. Moving to
  // another row calls for binding again.
  GHOSTTY_RENDER_STATE_ROW_DATA_CELLS = 3,      // binds the row cells given as the value
  GHOSTTY_RENDER_STATE_ROW_DATA_SELECTION = 4,  // GhosttyRenderStateRowSelection, no value without
  // Gives the row's cells in one call, without selecting each column.
  GHOSTTY_RENDER_STATE_ROW_DATA_PACKED_CELLS = 5,  // GhosttyCellsView
  GHOSTTY_RENDER_STATE_ROW_DATA_ROW_ID = 7,     // GhosttyRenderStateRowId
} GhosttyRenderStateRowData;

typedef enum {
  GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_INVALID = 0,
  GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_RAW = 1,             // GhosttyCell
  GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_STYLE = 2,           // GhosttyStyle
  // Ask for this first and make room for that many uint32_t. The BUF request below has no argument
  // for the size of the buffer.
  GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_LEN = 3,   // uint32_t
  GHOSTTY_RENDER_STATE_ROW_CELLS_DATA_GRAPHEMES_BUF = 4,   // uint32_t[len]
} GhosttyRenderStateRowCellsData;

// ---- keys ------------------------------------------------------------------------------------

typedef enum {
  // Release is 0, so a zeroed value is not a press. The mouse actions are the other way round,
  // with press 0 and release 1, so the two must not be mixed.
  GHOSTTY_KEY_ACTION_RELEASE = 0,
  GHOSTTY_KEY_ACTION_PRESS = 1,
  GHOSTTY_KEY_ACTION_REPEAT = 2,
} GhosttyKeyAction;

// Modifier bits.
#define GHOSTTY_MODS_SHIFT 1
// Bits to be combined: Shift with Ctrl is 3. The kitty protocol puts Alt at 2 and Ctrl at 4 on the
// wire, so these values cannot be sent as they are.
#define GHOSTTY_MODS_CTRL 2
#define GHOSTTY_MODS_ALT 4
#define GHOSTTY_MODS_SUPER 8
#define GHOSTTY_MODS_CAPS_LOCK 16
#define GHOSTTY_MODS_NUM_LOCK 32

// Physical keys, in the order of the W3C key codes.
typedef enum {
  GHOSTTY_KEY_UNIDENTIFIED = 0,
  // The rest count up from here without explicit numbers, so a key added in the middle would shift
  // all later ones. Digits, letters and F keys are unbroken runs: A is 20, so C is 22.
  GHOSTTY_KEY_BACKQUOTE, GHOSTTY_KEY_BACKSLASH, GHOSTTY_KEY_BRACKET_LEFT,
  GHOSTTY_KEY_BRACKET_RIGHT, GHOSTTY_KEY_COMMA,
  GHOSTTY_KEY_DIGIT_0, GHOSTTY_KEY_DIGIT_1, GHOSTTY_KEY_DIGIT_2, GHOSTTY_KEY_DIGIT_3,
  GHOSTTY_KEY_DIGIT_4, GHOSTTY_KEY_DIGIT_5, GHOSTTY_KEY_DIGIT_6, GHOSTTY_KEY_DIGIT_7,
  GHOSTTY_KEY_DIGIT_8, GHOSTTY_KEY_DIGIT_9,
  GHOSTTY_KEY_EQUAL, GHOSTTY_KEY_INTL_BACKSLASH, GHOSTTY_KEY_INTL_RO, GHOSTTY_KEY_INTL_YEN,
  GHOSTTY_KEY_A, GHOSTTY_KEY_B, GHOSTTY_KEY_C, GHOSTTY_KEY_D, GHOSTTY_KEY_E, GHOSTTY_KEY_F,
  GHOSTTY_KEY_G, GHOSTTY_KEY_H, GHOSTTY_KEY_I, GHOSTTY_KEY_J, GHOSTTY_KEY_K, GHOSTTY_KEY_L,
  GHOSTTY_KEY_M, GHOSTTY_KEY_N, GHOSTTY_KEY_O, GHOSTTY_KEY_P, GHOSTTY_KEY_Q, GHOSTTY_KEY_R,
  GHOSTTY_KEY_S, GHOSTTY_KEY_T, GHOSTTY_KEY_U, GHOSTTY_KEY_V, GHOSTTY_KEY_W, GHOSTTY_KEY_X,
  GHOSTTY_KEY_Y, GHOSTTY_KEY_Z,
  GHOSTTY_KEY_MINUS, GHOSTTY_KEY_PERIOD, GHOSTTY_KEY_QUOTE, GHOSTTY_KEY_SEMICOLON,
  GHOSTTY_KEY_SLASH,
  GHOSTTY_KEY_ALT_LEFT, GHOSTTY_KEY_ALT_RIGHT, GHOSTTY_KEY_BACKSPACE, GHOSTTY_KEY_CAPS_LOCK,
  GHOSTTY_KEY_CONTEXT_MENU, GHOSTTY_KEY_CONTROL_LEFT, GHOSTTY_KEY_CONTROL_RIGHT,
  GHOSTTY_KEY_ENTER, GHOSTTY_KEY_META_LEFT, GHOSTTY_KEY_META_RIGHT, GHOSTTY_KEY_SHIFT_LEFT,
  GHOSTTY_KEY_SHIFT_RIGHT, GHOSTTY_KEY_SPACE, GHOSTTY_KEY_TAB,
  GHOSTTY_KEY_CONVERT, GHOSTTY_KEY_KANA_MODE, GHOSTTY_KEY_NON_CONVERT,
  GHOSTTY_KEY_DELETE, GHOSTTY_KEY_END, GHOSTTY_KEY_HELP, GHOSTTY_KEY_HOME, GHOSTTY_KEY_INSERT,
  GHOSTTY_KEY_PAGE_DOWN, GHOSTTY_KEY_PAGE_UP,
  GHOSTTY_KEY_ARROW_DOWN, GHOSTTY_KEY_ARROW_LEFT, GHOSTTY_KEY_ARROW_RIGHT, GHOSTTY_KEY_ARROW_UP,
  GHOSTTY_KEY_NUM_LOCK,
  GHOSTTY_KEY_NUMPAD_0, GHOSTTY_KEY_NUMPAD_1, GHOSTTY_KEY_NUMPAD_2, GHOSTTY_KEY_NUMPAD_3,
  GHOSTTY_KEY_NUMPAD_4, GHOSTTY_KEY_NUMPAD_5, GHOSTTY_KEY_NUMPAD_6, GHOSTTY_KEY_NUMPAD_7,
  GHOSTTY_KEY_NUMPAD_8, GHOSTTY_KEY_NUMPAD_9,
  GHOSTTY_KEY_NUMPAD_ADD, GHOSTTY_KEY_NUMPAD_BACKSPACE, GHOSTTY_KEY_NUMPAD_CLEAR,
  GHOSTTY_KEY_NUMPAD_CLEAR_ENTRY, GHOSTTY_KEY_NUMPAD_COMMA, GHOSTTY_KEY_NUMPAD_DECIMAL,
  GHOSTTY_KEY_NUMPAD_DIVIDE, GHOSTTY_KEY_NUMPAD_ENTER, GHOSTTY_KEY_NUMPAD_EQUAL,
  GHOSTTY_KEY_NUMPAD_HASH, GHOSTTY_KEY_NUMPAD_MEMORY_ADD, GHOSTTY_KEY_NUMPAD_MEMORY_CLEAR,
  GHOSTTY_KEY_NUMPAD_MEMORY_RECALL, GHOSTTY_KEY_NUMPAD_MEMORY_STORE,
  GHOSTTY_KEY_NUMPAD_MEMORY_SUBTRACT, GHOSTTY_KEY_NUMPAD_MULTIPLY,
  GHOSTTY_KEY_NUMPAD_PAREN_LEFT, GHOSTTY_KEY_NUMPAD_PAREN_RIGHT, GHOSTTY_KEY_NUMPAD_STAR,
  GHOSTTY_KEY_NUMPAD_SUBTRACT,
  GHOSTTY_KEY_NUMPAD_SEPARATOR, GHOSTTY_KEY_NUMPAD_UP, GHOSTTY_KEY_NUMPAD_DOWN,
  GHOSTTY_KEY_NUMPAD_RIGHT, GHOSTTY_KEY_NUMPAD_LEFT, GHOSTTY_KEY_NUMPAD_BEGIN,
  GHOSTTY_KEY_NUMPAD_HOME, GHOSTTY_KEY_NUMPAD_END, GHOSTTY_KEY_NUMPAD_INSERT,
  GHOSTTY_KEY_NUMPAD_DELETE,
  GHOSTTY_KEY_ESCAPE,
  GHOSTTY_KEY_F1, GHOSTTY_KEY_F2, GHOSTTY_KEY_F3, GHOSTTY_KEY_F4, GHOSTTY_KEY_F5,
  GHOSTTY_KEY_F6, GHOSTTY_KEY_F7, GHOSTTY_KEY_F8, GHOSTTY_KEY_F9, GHOSTTY_KEY_F10,
  GHOSTTY_KEY_F11, GHOSTTY_KEY_F12, GHOSTTY_KEY_F13, GHOSTTY_KEY_F14, GHOSTTY_KEY_F15,
  GHOSTTY_KEY_F16, GHOSTTY_KEY_F17, GHOSTTY_KEY_F18, GHOSTTY_KEY_F19, GHOSTTY_KEY_F20,
  GHOSTTY_KEY_F21, GHOSTTY_KEY_F22, GHOSTTY_KEY_F23, GHOSTTY_KEY_F24, GHOSTTY_KEY_F25,
  GHOSTTY_KEY_FN, GHOSTTY_KEY_FN_LOCK, GHOSTTY_KEY_PRINT_SCREEN, GHOSTTY_KEY_SCROLL_LOCK,
  GHOSTTY_KEY_PAUSE,
  GHOSTTY_KEY_MEDIA_PLAY_PAUSE, GHOSTTY_KEY_MEDIA_STOP, GHOSTTY_KEY_MEDIA_TRACK_NEXT,
  GHOSTTY_KEY_MEDIA_TRACK_PREVIOUS, GHOSTTY_KEY_AUDIO_VOLUME_DOWN,
  GHOSTTY_KEY_AUDIO_VOLUME_MUTE, GHOSTTY_KEY_AUDIO_VOLUME_UP,
  // Placed at the end, away from the other keypad keys, so a range check over the keypad group
  // misses these two.
  GHOSTTY_KEY_NUMPAD_PAGE_UP, GHOSTTY_KEY_NUMPAD_PAGE_DOWN,
  // Not a key but the number of values, 160, fit for sizing a table indexed by key.
  GHOSTTY_KEY_COUNT_,
} GhosttyKey;

typedef enum {
  // The encoder is told of the terminal's state through these, one at a time, or all together by
  // ghostty_key_encoder_setopt_from_terminal. Encoding is given no terminal, so a mode change has
  // to be passed on first.
  GHOSTTY_KEY_ENCODER_OPT_CURSOR_KEY_APPLICATION = 0,  // bool
  GHOSTTY_KEY_ENCODER_OPT_KEYPAD_APPLICATION = 1,      // bool
  GHOSTTY_KEY_ENCODER_OPT_IGNORE_KEYPAD_WITH_NUMLOCK = 2,  // bool
  GHOSTTY_KEY_ENCODER_OPT_ALT_ESC_PREFIX = 3,          // bool
  GHOSTTY_KEY_ENCODER_OPT_MODIFY_OTHER_KEYS_2 = 4,     // bool
  GHOSTTY_KEY_ENCODER_OPT_KITTY_FLAGS = 5,             // uint8_t
  GHOSTTY_KEY_ENCODER_OPT_MACOS_OPTION_AS_ALT = 6,     // int32_t 0 or 1
  GHOSTTY_KEY_ENCODER_OPT_BACKARROW_SENDS_BS = 7,      // bool
} GhosttyKeyEncoderOption;

// Kitty keyboard protocol flags.
#define GHOSTTY_KITTY_DISAMBIGUATE 1
// Flags add up: a program that sends ESC [>5u asks for 1 and 4, disambiguation and alternate keys.
// All five together make 31, which fits the uint8_t option.
#define GHOSTTY_KITTY_REPORT_EVENTS 2
#define GHOSTTY_KITTY_REPORT_ALTERNATES 4
#define GHOSTTY_KITTY_REPORT_ALL 8
#define GHOSTTY_KITTY_REPORT_TEXT 16

// ---- mouse -----------------------------------------------------------------------------------

typedef enum {
  // Press is 0 here, unlike in GhosttyKeyAction.
  GHOSTTY_MOUSE_ACTION_PRESS = 0,
  GHOSTTY_MOUSE_ACTION_RELEASE = 1,
  GHOSTTY_MOUSE_ACTION_MOTION = 2,
} GhosttyMouseAction;

typedef enum {
  GHOSTTY_MOUSE_BUTTON_UNKNOWN = 0,
  // Right is 2 and middle 3, while mouse reports number left, middle and right as 0, 1 and 2, so
  // these values need translating before they go out.
  GHOSTTY_MOUSE_BUTTON_LEFT = 1,
  GHOSTTY_MOUSE_BUTTON_RIGHT = 2,
  GHOSTTY_MOUSE_BUTTON_MIDDLE = 3,
  GHOSTTY_MOUSE_BUTTON_FOUR = 4,
  GHOSTTY_MOUSE_BUTTON_FIVE = 5,
  GHOSTTY_MOUSE_BUTTON_SIX = 6,
  GHOSTTY_MOUSE_BUTTON_SEVEN = 7,
  GHOSTTY_MOUSE_BUTTON_EIGHT = 8,
  GHOSTTY_MOUSE_BUTTON_NINE = 9,
  GHOSTTY_MOUSE_BUTTON_TEN = 10,
  GHOSTTY_MOUSE_BUTTON_ELEVEN = 11,
} GhosttyMouseButton;

typedef struct {
  float x;
  float y;
} GhosttyMousePosition;

typedef struct {
  size_t size;
  uint32_t screen_width;
  uint32_t screen_height;
  uint32_t cell_width;
  uint32_t cell_height;
  // The order is top, bottom, right, left, not the usual clockwise one, so set the fields by name.
  uint32_t padding_top;
  uint32_t padding_bottom;
  uint32_t padding_right;
  uint32_t padding_left;
} GhosttyMouseEncoderSize;

typedef enum {
  // A small number for each tracking mode, not the mode number. A program that sets 1002 and 1006
  // gets events 3 and format 2: one says what is reported, the other how it is written.
  GHOSTTY_MOUSE_EVENTS_NONE = 0,
  GHOSTTY_MOUSE_EVENTS_X10 = 1,     // mode 9
  GHOSTTY_MOUSE_EVENTS_NORMAL = 2,  // mode 1000
  GHOSTTY_MOUSE_EVENTS_BUTTON = 3,  // mode 1002
  GHOSTTY_MOUSE_EVENTS_ANY = 4,     // mode 1003
} GhosttyMouseEvents;

typedef enum {
  GHOSTTY_MOUSE_FORMAT_X10 = 0,
  GHOSTTY_MOUSE_FORMAT_UTF8 = 1,        // mode 1005
  GHOSTTY_MOUSE_FORMAT_SGR = 2,         // mode 1006
  GHOSTTY_MOUSE_FORMAT_URXVT = 3,       // mode 1015
  GHOSTTY_MOUSE_FORMAT_SGR_PIXELS = 4,  // mode 1016
} GhosttyMouseFormat;

typedef enum {
  GHOSTTY_MOUSE_ENCODER_OPT_EVENTS = 0,          // int32_t GhosttyMouseEvents
  GHOSTTY_MOUSE_ENCODER_OPT_FORMAT = 1,          // int32_t GhosttyMouseFormat
  GHOSTTY_MOUSE_ENCODER_OPT_SIZE = 2,            // GhosttyMouseEncoderSize
  GHOSTTY_MOUSE_ENCODER_OPT_ANY_BUTTON_PRESSED = 3,  // bool
  GHOSTTY_MOUSE_ENCODER_OPT_TRACK_LAST_CELL = 4, // bool: motion only when the cell changes
} GhosttyMouseEncoderOption;

typedef enum {
  // Gained is 0, so a bool that is true for focused cannot be passed straight through; it would
  // report the opposite.
  GHOSTTY_FOCUS_GAINED = 0,
  GHOSTTY_FOCUS_LOST = 1,
} GhosttyFocusEvent;

// ---- selection gestures ----------------------------------------------------------------------

typedef enum {
  // The type is given when an event object is made and has no setter, so each type needs an object
  // of its own, while its options can be set anew.
  GHOSTTY_SELECTION_GESTURE_PRESS = 0,
  GHOSTTY_SELECTION_GESTURE_RELEASE = 1,
  GHOSTTY_SELECTION_GESTURE_DRAG = 2,
  GHOSTTY_SELECTION_GESTURE_TICK = 3,
} GhosttySelectionGestureEventType;

typedef struct {
  double x;
  double y;
} GhosttySurfacePosition;

typedef struct {
  // Width in columns, whereas the fields after it are in pixels.
  uint32_t columns;
  uint32_t cell_width;
  uint32_t padding_left;
  uint32_t screen_height;
} GhosttySelectionGestureGeometry;

typedef enum {
  GHOSTTY_SELECTION_GESTURE_EVENT_OPT_GRID_REF = 0,   // GhosttyGridRef, null for none
  GHOSTTY_SELECTION_GESTURE_EVENT_OPT_POSITION = 1,   // GhosttySurfacePosition
  GHOSTTY_SELECTION_GESTURE_EVENT_OPT_DISTANCE = 2,   // double, pixels
  // Time and interval are both in nanoseconds, so a double-click limit of 500 ms is 500000000.
  GHOSTTY_SELECTION_GESTURE_EVENT_OPT_TIME = 3,       // uint64_t nanoseconds
  GHOSTTY_SELECTION_GESTURE_EVENT_OPT_INTERVAL = 4,   // uint64_t nanoseconds
  GHOSTTY_SELECTION_GESTURE_EVENT_OPT_RECTANGLE = 7,  // bool
  GHOSTTY_SELECTION_GESTURE_EVENT_OPT_GEOMETRY = 8,   // GhosttySelectionGestureGeometry
  GHOSTTY_SELECTION_GESTURE_EVENT_OPT_POINT = 9,      // GhosttyPointCoordinate, viewport
} GhosttySelectionGestureEventOption;

typedef enum {
  GHOSTTY_SELECTION_GESTURE_DATA_CLICKS = 0,      // uint32_t
  GHOSTTY_SELECTION_GESTURE_DATA_DRAGGED = 1,     // bool
  // A direction, not a yes or no: 1 and 2 both count as true but scroll opposite ways.
  GHOSTTY_SELECTION_GESTURE_DATA_AUTOSCROLL = 2,  // int32_t: 0 none, 1 up, 2 down
} GhosttySelectionGestureData;

// ---- formatting ------------------------------------------------------------------------------

typedef enum {
  GHOSTTY_FORMATTER_PLAIN = 0,
  GHOSTTY_FORMATTER_VT = 1,
} GhosttyFormatterFormat;

typedef struct {
  size_t size;
  int32_t emit;  // GhosttyFormatterFormat
  bool unwrap;
  bool trim;
  // Null means something else in GhosttyFormatterTerminalOptions below, where it stands for the
  // whole terminal.
  const GhosttySelection* selection;  // null: the current selection
} GhosttyTerminalSelectionFormatOptions;

typedef struct {
  size_t size;
  bool cursor;
  bool style;
  // The formatter's row writer looks at this and protection only; cell styles go into VT output
  // whatever the style flag says.
  bool hyperlink;
  bool protection;
  bool kitty_keyboard;
  bool charsets;
} GhosttyFormatterScreenExtra;

typedef struct {
  size_t size;
  bool palette;
  bool modes;
  bool scrolling_region;
  bool tabstops;
  bool pwd;
  bool keyboard;
  // A record within a record, with a size field of its own besides the outer one.
  GhosttyFormatterScreenExtra screen;
} GhosttyFormatterTerminalExtra;

typedef struct {
  size_t size;
  int32_t emit;  // GhosttyFormatterFormat
  bool unwrap;
  // In plain text this drops spaces at the ends of lines and, without a selection, the empty rows
  // at the end. The row writer does not strip spaces from VT output.
  bool trim;
  GhosttyFormatterTerminalExtra extra;
  const GhosttySelection* selection;  // null: the whole terminal, scrollback included
} GhosttyFormatterTerminalOptions;

// ---- search ----------------------------------------------------------------------------------

typedef enum {
  // What ghostty_search_tick reports. WORKING calls for another tick, NEEDS_FEED for
  // ghostty_search_feed first, and COMPLETE ends the loop.
  GHOSTTY_SEARCH_STATUS_WORKING = 0,
  GHOSTTY_SEARCH_STATUS_NEEDS_FEED = 1,
  GHOSTTY_SEARCH_STATUS_COMPLETE = 2,
} GhosttySearchStatus;

typedef enum {
  GHOSTTY_SEARCH_OPT_TEXT = 0,         // GhosttyString
  GHOSTTY_SEARCH_OPT_SELECT_NEXT = 1,  // no value
  GHOSTTY_SEARCH_OPT_SELECT_PREV = 2,  // no value
  GHOSTTY_SEARCH_OPT_SCROLL = 3,       // int32_t GhosttySearchScroll
} GhosttySearchOption;

typedef enum {
  GHOSTTY_SEARCH_SCROLL_CENTER = 0,
  GHOSTTY_SEARCH_SCROLL_NONE = 1,
} GhosttySearchScroll;

typedef enum {
  GHOSTTY_SEARCH_DATA_STATUS = 0,            // int32_t
  GHOSTTY_SEARCH_DATA_TEXT = 1,              // GhosttyString
  GHOSTTY_SEARCH_DATA_TOTAL = 2,             // size_t
  // A missing selection shows as no value, not as a number, so 0 is not to be read as none.
  GHOSTTY_SEARCH_DATA_SELECTED = 3,          // size_t, no value without a selected match
  GHOSTTY_SEARCH_DATA_SELECTED_MATCH = 4,    // GhosttySelection
  GHOSTTY_SEARCH_DATA_VIEWPORT_MATCHES = 6,  // GhosttySelectionBuffer
} GhosttySearchData;

// ---- kitty graphics --------------------------------------------------------------------------

typedef enum {
  // Own numbers, not those of the kitty protocol, which uses 24, 32 and 100. A pixel takes 3, 4, 2
  // or 1 bytes for RGB, RGBA, gray with alpha and gray; PNG is compressed and has no fixed size.
  GHOSTTY_KITTY_IMAGE_FORMAT_RGB = 0,
  GHOSTTY_KITTY_IMAGE_FORMAT_RGBA = 1,
  GHOSTTY_KITTY_IMAGE_FORMAT_PNG = 2,
  GHOSTTY_KITTY_IMAGE_FORMAT_GRAY_ALPHA = 3,
  GHOSTTY_KITTY_IMAGE_FORMAT_GRAY = 4,
} GhosttyKittyImageFormat;

typedef enum {
  // The iterator is created first and handed in here; then ghostty_kitty_graphics_placement_next
  // steps through the placements.
  GHOSTTY_KITTY_GRAPHICS_DATA_PLACEMENT_ITERATOR = 1,  // fills the iterator given as the value
  GHOSTTY_KITTY_GRAPHICS_DATA_IMAGE_COUNT = 2,         // size_t
  GHOSTTY_KITTY_GRAPHICS_DATA_BYTES = 3,               // size_t
} GhosttyKittyGraphicsData;

typedef enum {
  GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_ID = 1,          // uint32_t
  GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_NUMBER = 2,      // uint32_t
  GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_WIDTH = 3,       // uint32_t
  GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_HEIGHT = 4,      // uint32_t
  GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_FORMAT = 5,      // int32_t GhosttyKittyImageFormat
  GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_DATA_PTR = 7,    // const uint8_t*
  GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_DATA_LEN = 8,    // size_t
  GHOSTTY_KITTY_GRAPHICS_IMAGE_DATA_GENERATION = 9,  // uint64_t
} GhosttyKittyGraphicsImageData;

typedef enum {
  // Several placements can show one image, so the id leads back to the pixels through
  // ghostty_kitty_graphics_image.
  GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_IMAGE_ID = 1,      // uint32_t
  GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_PLACEMENT_ID = 2,  // uint32_t
  GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_VIRTUAL = 3,       // bool
  GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_X_OFFSET = 4,      // uint32_t
  GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_Y_OFFSET = 5,      // uint32_t
  GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_SOURCE_X = 6,      // uint32_t
  GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_SOURCE_Y = 7,      // uint32_t
  GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_SOURCE_WIDTH = 8,  // uint32_t
  GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_SOURCE_HEIGHT = 9, // uint32_t
  GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_COLUMNS = 10,      // uint32_t
  GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_ROWS = 11,         // uint32_t
  // The only signed value among these. Read into an unsigned variable, -1 would become 4294967295
  // and sort above everything instead of below.
  GHOSTTY_KITTY_GRAPHICS_PLACEMENT_DATA_Z = 12,            // int32_t
} GhosttyKittyGraphicsPlacementData;

typedef struct {
  size_t size;
  uint32_t pixel_width;
  uint32_t pixel_height;
  uint32_t grid_cols;
  uint32_t grid_rows;
  // Signed because a placement can begin outside the view: one of 5 rows starting at -2 still
  // shows its last 3.
  int32_t viewport_col;
  int32_t viewport_row;
  bool viewport_visible;
  // The part of the image to draw, in image pixels, apart from the size on screen given by
  // pixel_width and pixel_height.
  uint32_t source_x;
  uint32_t source_y;
  uint32_t source_width;
  uint32_t source_height;
} GhosttyKittyGraphicsPlacementRenderInfo;

typedef struct {
  uint32_t width;
  uint32_t height;
  uint8_t* data;  // RGBA, allocated with ghostty_alloc and the allocator given to the decoder
  // Four bytes for each pixel, so a 64 by 32 image has 8192.
  size_t data_len;
} GhosttySysImage;

typedef enum {
  GHOSTTY_SYS_OPT_DECODE_PNG = 1,  // GhosttyDecodePngFn as the value, null removes it
} GhosttySysOption;

typedef bool (*GhosttyDecodePngFn)(const GhosttyAllocator* alloc, const uint8_t* data, size_t len,
                                   GhosttySysImage* out);

// ---- functions -------------------------------------------------------------------------------

GHOSTTY_API int32_t ghostty_terminal_new(const GhosttyAllocator* alloc, GhosttyTerminal* out, uint16_t cols, uint16_t rows);
// Render states, encoders, searches and formatters are separate objects with their own free
// functions; this call does not take them.
GHOSTTY_API void ghostty_terminal_free(GhosttyTerminal t);
GHOSTTY_API void ghostty_terminal_reset(GhosttyTerminal t);
// Columns come first, then rows, then the size of one cell in pixels; the dump test passes 8 and
// 16 for the cell.
GHOSTTY_API int32_t ghostty_terminal_resize(GhosttyTerminal t, uint16_t cols, uint16_t rows, uint32_t cell_width, uint32_t cell_height);
GHOSTTY_API int32_t ghostty_terminal_set(GhosttyTerminal t, int32_t option, const void* value);
GHOSTTY_API int32_t ghostty_terminal_get(GhosttyTerminal t, int32_t data, void* out);
// Returns nothing, so the effects show only through callbacks, which run before it returns, and
// later getters.
GHOSTTY_API void ghostty_terminal_vt_write(GhosttyTerminal t, const uint8_t* data, size_t len);
GHOSTTY_API int32_t ghostty_terminal_compress(GhosttyTerminal t, int32_t mode, bool* out);
GHOSTTY_API int32_t ghostty_terminal_compression_activity(GhosttyTerminal t, uint64_t* out);
GHOSTTY_API int32_t ghostty_terminal_scroll_viewport(GhosttyTerminal t, GhosttyTerminalScrollViewport how);
GHOSTTY_API int32_t ghostty_terminal_grid_ref(GhosttyTerminal t, GhosttyPoint point, GhosttyGridRef* out);
// The result code and written answer different questions, so check both.
GHOSTTY_API int32_t ghostty_terminal_paste(GhosttyTerminal t, const GhosttyPaste* paste, bool* written);
GHOSTTY_API int32_t ghostty_terminal_select_all(GhosttyTerminal t, GhosttySelection* out);
// The buffer is released with ghostty_free, which needs the allocator and the length, so keep
// out_len beside the pointer.
GHOSTTY_API int32_t ghostty_terminal_selection_format_alloc(GhosttyTerminal t, const GhosttyAllocator* alloc, GhosttyTerminalSelectionFormatOptions opts, uint8_t** out, size_t* out_len);
GHOSTTY_API int32_t ghostty_terminal_point_from_grid_ref(GhosttyTerminal t, const GhosttyGridRef* ref, int32_t tag, uint16_t* x, uint32_t* y);

GHOSTTY_API int32_t ghostty_render_state_new(const GhosttyAllocator* alloc, GhosttyRenderState* out);
GHOSTTY_API void ghostty_render_state_free(GhosttyRenderState s);
// Only this half of the update is given the terminal; ghostty_render_state_end_update takes the
// render state alone. Every begin needs its end before rows are read.
GHOSTTY_API int32_t ghostty_render_state_begin_update(GhosttyRenderState s, GhosttyTerminal t);
GHOSTTY_API int32_t ghostty_render_state_end_update(GhosttyRenderState s);
GHOSTTY_API int32_t ghostty_render_state_clean(GhosttyRenderState s);
GHOSTTY_API int32_t ghostty_render_state_get(GhosttyRenderState s, int32_t data, void* out);
GHOSTTY_API int32_t ghostty_render_state_row_iterator_new(const GhosttyAllocator* alloc, GhosttyRenderStateRowIterator* out);
GHOSTTY_API void ghostty_render_state_row_iterator_free(GhosttyRenderStateRowIterator it);
GHOSTTY_API bool ghostty_render_state_row_iterator_next(GhosttyRenderStateRowIterator it);
GHOSTTY_API int32_t ghostty_render_state_row_get(GhosttyRenderStateRowIterator it, int32_t data, void* out);
GHOSTTY_API int32_t ghostty_render_state_row_cells_new(const GhosttyAllocator* alloc, GhosttyRenderStateRowCells* out);
GHOSTTY_API void ghostty_render_state_row_cells_free(GhosttyRenderStateRowCells c);
GHOSTTY_API int32_t ghostty_render_state_row_cells_select(GhosttyRenderStateRowCells c, uint16_t x);
GHOSTTY_API int32_t ghostty_render_state_row_cells_get(GhosttyRenderStateRowCells c, int32_t data, void* out);
// Decodes the packed row value itself; data is a GhosttyRowData number.
GHOSTTY_API int32_t ghostty_row_get(GhosttyRow row, int32_t data, void* out);

GHOSTTY_API int32_t ghostty_key_encoder_new(const GhosttyAllocator* alloc, GhosttyKeyEncoder* out);
GHOSTTY_API void ghostty_key_encoder_free(GhosttyKeyEncoder e);
GHOSTTY_API int32_t ghostty_key_encoder_setopt(GhosttyKeyEncoder e, int32_t option, const void* value);
GHOSTTY_API int32_t ghostty_key_encoder_setopt_from_terminal(GhosttyKeyEncoder e, GhosttyTerminal t);
GHOSTTY_API int32_t ghostty_key_encoder_encode(GhosttyKeyEncoder e, GhosttyKeyEvent ev, uint8_t* buf, size_t cap, size_t* out_len);
GHOSTTY_API int32_t ghostty_key_event_new(const GhosttyAllocator* alloc, GhosttyKeyEvent* out);
GHOSTTY_API void ghostty_key_event_free(GhosttyKeyEvent ev);
GHOSTTY_API void ghostty_key_event_set_action(GhosttyKeyEvent ev, int32_t action);
GHOSTTY_API void ghostty_key_event_set_key(GhosttyKeyEvent ev, int32_t key);
GHOSTTY_API void ghostty_key_event_set_mods(GhosttyKeyEvent ev, uint16_t mods);
GHOSTTY_API void ghostty_key_event_set_consumed_mods(GhosttyKeyEvent ev, uint16_t mods);
GHOSTTY_API void ghostty_key_event_set_composing(GhosttyKeyEvent ev, bool composing);
GHOSTTY_API void ghostty_key_event_set_utf8(GhosttyKeyEvent ev, const uint8_t* text, size_t len);
GHOSTTY_API void ghostty_key_event_set_unshifted_codepoint(GhosttyKeyEvent ev, uint32_t cp);

GHOSTTY_API int32_t ghostty_mouse_encoder_new(const GhosttyAllocator* alloc, GhosttyMouseEncoder* out);
GHOSTTY_API void ghostty_mouse_encoder_free(GhosttyMouseEncoder e);
GHOSTTY_API int32_t ghostty_mouse_encoder_setopt(GhosttyMouseEncoder e, int32_t option, const void* value);
GHOSTTY_API int32_t ghostty_mouse_encoder_setopt_from_terminal(GhosttyMouseEncoder e, GhosttyTerminal t);
GHOSTTY_API void ghostty_mouse_encoder_reset(GhosttyMouseEncoder e);
GHOSTTY_API int32_t ghostty_mouse_encoder_encode(GhosttyMouseEncoder e, GhosttyMouseEvent ev, uint8_t* buf, size_t cap, size_t* out_len);
GHOSTTY_API int32_t ghostty_mouse_event_new(const GhosttyAllocator* alloc, GhosttyMouseEvent* out);
GHOSTTY_API void ghostty_mouse_event_free(GhosttyMouseEvent ev);
GHOSTTY_API void ghostty_mouse_event_set_action(GhosttyMouseEvent ev, int32_t action);
GHOSTTY_API void ghostty_mouse_event_set_button(GhosttyMouseEvent ev, int32_t button);
// Having no button is a state of its own, for motion with nothing held, and differs from setting
// UNKNOWN.
GHOSTTY_API void ghostty_mouse_event_clear_button(GhosttyMouseEvent ev);
GHOSTTY_API void ghostty_mouse_event_set_mods(GhosttyMouseEvent ev, uint16_t mods);
GHOSTTY_API void ghostty_mouse_event_set_position(GhosttyMouseEvent ev, GhosttyMousePosition pos);

GHOSTTY_API int32_t ghostty_focus_encode(int32_t event, uint8_t* buf, size_t cap, size_t* out_len);
// With bracketed set, the markers ESC [200~ and ESC [201~ add 12 bytes, so cap has to be larger
// than len.
GHOSTTY_API int32_t ghostty_paste_encode(const uint8_t* text, size_t len, bool bracketed, uint8_t* out, size_t cap, size_t* out_len);
GHOSTTY_API bool ghostty_paste_is_safe(const uint8_t* text, size_t len);
GHOSTTY_API void ghostty_free(const GhosttyAllocator* alloc, void* ptr, size_t len);
GHOSTTY_API void* ghostty_alloc(const GhosttyAllocator* alloc, size_t len);

GHOSTTY_API int32_t ghostty_selection_gesture_new(const GhosttyAllocator* alloc, GhosttySelectionGesture* out);
GHOSTTY_API void ghostty_selection_gesture_free(GhosttySelectionGesture g);
GHOSTTY_API void ghostty_selection_gesture_reset(GhosttySelectionGesture g);
GHOSTTY_API int32_t ghostty_selection_gesture_get(GhosttySelectionGesture g, int32_t data, void* out);
GHOSTTY_API int32_t ghostty_selection_gesture_event_new(const GhosttyAllocator* alloc, int32_t type, GhosttySelectionGestureEvent* out);
GHOSTTY_API void ghostty_selection_gesture_event_free(GhosttySelectionGestureEvent ev);
GHOSTTY_API int32_t ghostty_selection_gesture_event_set(GhosttySelectionGestureEvent ev, int32_t option, const void* value);
// 0 with the selection written when the gesture gives one; GHOSTTY_NO_VALUE when it gives none.
GHOSTTY_API int32_t ghostty_selection_gesture_event(GhosttySelectionGesture g, GhosttyTerminal t, GhosttySelectionGestureEvent ev, GhosttySelection* out);

GHOSTTY_API int32_t ghostty_kitty_graphics_get(GhosttyKittyGraphics k, int32_t data, void* out);
// Returns the handle itself and no result code, unlike the getters around it.
GHOSTTY_API GhosttyKittyGraphicsImage ghostty_kitty_graphics_image(GhosttyKittyGraphics k, uint32_t id);
GHOSTTY_API int32_t ghostty_kitty_graphics_image_get(GhosttyKittyGraphicsImage img, int32_t data, void* out);
GHOSTTY_API int32_t ghostty_kitty_graphics_placement_iterator_new(const GhosttyAllocator* alloc, GhosttyKittyGraphicsPlacementIterator* out);
GHOSTTY_API void ghostty_kitty_graphics_placement_iterator_free(GhosttyKittyGraphicsPlacementIterator it);
GHOSTTY_API bool ghostty_kitty_graphics_placement_next(GhosttyKittyGraphicsPlacementIterator it);
GHOSTTY_API int32_t ghostty_kitty_graphics_placement_get(GhosttyKittyGraphicsPlacementIterator it, int32_t data, void* out);
GHOSTTY_API int32_t ghostty_kitty_graphics_placement_render_info(GhosttyKittyGraphicsPlacementIterator it, GhosttyKittyGraphicsImage img, GhosttyTerminal t, GhosttyKittyGraphicsPlacementRenderInfo* out);
// Takes no terminal, so what is set here holds for the library as a whole.
GHOSTTY_API int32_t ghostty_sys_set(int32_t option, const void* value);

GHOSTTY_API int32_t ghostty_grid_ref_hyperlink_uri(const GhosttyGridRef* ref, uint8_t* buf, size_t cap, size_t* out_len);
GHOSTTY_API int32_t ghostty_grid_ref_graphemes(const GhosttyGridRef* ref, uint32_t* buf, size_t cap, size_t* out_len);
GHOSTTY_API int32_t ghostty_grid_ref_cell(const GhosttyGridRef* ref, GhosttyCell* out);
// No length is given, so the text ends with a zero byte.
GHOSTTY_API const char* ghostty_type_json(void);

GHOSTTY_API int32_t ghostty_formatter_terminal_new(const GhosttyAllocator* alloc, GhosttyFormatter* out, GhosttyTerminal t, GhosttyFormatterTerminalOptions opts);
GHOSTTY_API int32_t ghostty_formatter_format_alloc(GhosttyFormatter f, const GhosttyAllocator* alloc, uint8_t** out, size_t* out_len);
GHOSTTY_API void ghostty_formatter_free(GhosttyFormatter f);

// Unlike the other _new functions this takes no allocator, and out comes first.
GHOSTTY_API int32_t ghostty_search_new(GhosttySearch* out, GhosttyTerminal t);
GHOSTTY_API void ghostty_search_free(GhosttySearch s);
GHOSTTY_API int32_t ghostty_search_set(GhosttySearch s, int32_t option, const void* value);
GHOSTTY_API int32_t ghostty_search_get(GhosttySearch s, int32_t data, void* out);
GHOSTTY_API int32_t ghostty_search_feed(GhosttySearch s);
GHOSTTY_API int32_t ghostty_search_tick(GhosttySearch s, int32_t* status);

#ifdef __cplusplus
}
#endif
