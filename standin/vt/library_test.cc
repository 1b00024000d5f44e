// The built shared library as the widget's loader sees it: every function resolves by name
// and the type description matches the layouts the binding is written for.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

// These names are held as strings and go one by one to dlsym, so nothing here links against the
// library and a missing export appears as a failed lookup instead of a link error. The test that
// walks the list also expects its length to be 92, so adding or dropping a name means changing
// that number too.
const char* const kSymbols[] = {
    "ghostty_terminal_new", "ghostty_terminal_free", "ghostty_terminal_reset", "ghostty_terminal_resize",
    "ghostty_terminal_set", "ghostty_terminal_get", "ghostty_terminal_vt_write", "ghostty_terminal_compress",
    "ghostty_terminal_compression_activity", "ghostty_terminal_scroll_viewport", "ghostty_terminal_grid_ref",
    "ghostty_render_state_new", "ghostty_render_state_free", "ghostty_render_state_begin_update",
    "ghostty_render_state_end_update", "ghostty_render_state_clean", "ghostty_render_state_get",
    "ghostty_render_state_row_iterator_new", "ghostty_render_state_row_iterator_free",
    "ghostty_render_state_row_iterator_next", "ghostty_render_state_row_get", "ghostty_render_state_row_cells_new",
    "ghostty_render_state_row_cells_free", "ghostty_render_state_row_cells_select",
    "ghostty_render_state_row_cells_get", "ghostty_key_encoder_new", "ghostty_key_encoder_free",
    "ghostty_key_encoder_setopt", "ghostty_key_encoder_setopt_from_terminal", "ghostty_key_encoder_encode",
    "ghostty_key_event_new", "ghostty_key_event_free", "ghostty_key_event_set_action", "ghostty_key_event_set_key",
    "ghostty_key_event_set_mods", "ghostty_key_event_set_consumed_mods", "ghostty_key_event_set_composing",
    "ghostty_key_event_set_utf8", "ghostty_key_event_set_unshifted_codepoint", "ghostty_mouse_encoder_new",
    "ghostty_mouse_encoder_free", "ghostty_mouse_encoder_setopt", "ghostty_mouse_encoder_setopt_from_terminal",
    "ghostty_mouse_encoder_reset", "ghostty_mouse_encoder_encode", "ghostty_mouse_event_new",
    "ghostty_mouse_event_free", "ghostty_mouse_event_set_action", "ghostty_mouse_event_set_button",
    "ghostty_mouse_event_clear_button", "ghostty_mouse_event_set_mods", "ghostty_mouse_event_set_position",
    "ghostty_focus_encode", "ghostty_paste_encode", "ghostty_terminal_paste", "ghostty_paste_is_safe",
    "ghostty_free", "ghostty_selection_gesture_new", "ghostty_selection_gesture_free",
    "ghostty_selection_gesture_reset", "ghostty_selection_gesture_get", "ghostty_kitty_graphics_get",
    "ghostty_kitty_graphics_image", "ghostty_kitty_graphics_image_get",
    "ghostty_kitty_graphics_placement_iterator_new", "ghostty_kitty_graphics_placement_iterator_free",
    "ghostty_kitty_graphics_placement_next", "ghostty_kitty_graphics_placement_get",
    "ghostty_kitty_graphics_placement_render_info", "ghostty_sys_set", "ghostty_alloc",
    "ghostty_selection_gesture_event_new", "ghostty_selection_gesture_event_free",
    "ghostty_selection_gesture_event_set", "ghostty_selection_gesture_event", "ghostty_terminal_select_all",
    "ghostty_terminal_selection_format_alloc", "ghostty_grid_ref_hyperlink_uri", "ghostty_grid_ref_graphemes",
    "ghostty_grid_ref_cell", "ghostty_row_get", "ghostty_type_json", "ghostty_formatter_terminal_new",
    "ghostty_formatter_format_alloc", "ghostty_formatter_free", "ghostty_search_new", "ghostty_search_free",
    "ghostty_search_set", "ghostty_search_get", "ghostty_search_feed", "ghostty_search_tick",
    "ghostty_terminal_point_from_grid_ref"};

// One row of expectations for a record: its total size and the byte offsets of selected fields. A
// row need not name each field, and a field left out is simply not checked. GhosttyStyle shows how
// the numbers hang together: fg_color sits at 8 and a GhosttyStyleColor takes 16 bytes, so
// bg_color is at 24, underline_color at 40 and bold at 56.
struct Layout {
  // Key of the record under "types" in the parsed description; it must match the spelling there
  // exactly.
  const char* type;
  // Size in bytes of the whole record, including any tail padding: GhosttyGridRef has its last
  // listed field, y, at 18 but takes 24.
  int size;
  // Pairs of field name and byte offset from the start of the record.
  std::vector<std::pair<const char*, int>> fields;
};

// The record layouts and enumerator values the binding checks.
const Layout kLayouts[] = {
    {"GhosttyColorRgb", 3, {{"r", 0}, {"g", 1}, {"b", 2}}},
    {"GhosttyStyleColor", 16, {{"tag", 0}, {"value", 8}}},
    {"GhosttyStyle", 72, {{"fg_color", 8}, {"bg_color", 24}, {"underline_color", 40}, {"bold", 56}, {"italic", 57},
                          {"faint", 58}, {"blink", 59}, {"inverse", 60}, {"invisible", 61}, {"strikethrough", 62},
                          {"overline", 63}, {"underline", 64}}},
    {"GhosttyRenderStateCursor", 24, {{"viewport_has_value", 8}, {"viewport_x", 10}, {"viewport_y", 12},
                                      {"wide_tail", 14}, {"visible", 15}, {"blinking", 16}, {"password_input", 17},
                                      {"visual_style", 20}}},
    {"GhosttyRenderStateColors", 792, {{"background", 8}, {"foreground", 11}, {"cursor", 14},
                                       {"cursor_has_value", 17}, {"palette", 18}}},
    {"GhosttyRenderStateRowSelection", 16, {{"start_x", 8}, {"end_x", 10}}},
    {"GhosttyCellsView", 16, {{"ptr", 0}, {"len", 8}}},
    {"GhosttyString", 16, {{"ptr", 0}, {"len", 8}}},
    {"GhosttyTerminalScrollbar", 24, {{"total", 0}, {"offset", 8}, {"len", 16}}},
    {"GhosttyTerminalScrollViewport", 24, {{"tag", 0}, {"value", 8}}},
    {"GhosttyTerminalModeConfig", 4, {{"mode", 0}, {"value", 2}}},
    {"GhosttyGridRef", 24, {{"node", 8}, {"x", 16}, {"y", 18}}},
    {"GhosttyPoint", 24, {{"tag", 0}, {"value", 8}}},
    {"GhosttyPointCoordinate", 8, {{"x", 0}, {"y", 4}}},
    {"GhosttySelection", 64, {{"start", 8}, {"end", 32}, {"rectangle", 56}}},
    {"GhosttySelectionBuffer", 24, {{"ptr", 0}, {"cap", 8}, {"len", 16}}},
    {"GhosttyTerminalSelectionFormatOptions", 24, {{"emit", 8}, {"unwrap", 12}, {"trim", 13}, {"selection", 16}}},
    {"GhosttyMouseEncoderSize", 40, {{"screen_width", 8}, {"screen_height", 12}, {"cell_width", 16},
                                     {"cell_height", 20}, {"padding_top", 24}, {"padding_left", 36}}},
    {"GhosttyMousePosition", 8, {{"x", 0}, {"y", 4}}},
    {"GhosttyKittyGraphicsPlacementRenderInfo", 56, {{"pixel_width", 8}, {"grid_rows", 20}, {"viewport_col", 24},
                                                     {"viewport_visible", 32}, {"source_x", 36},
                                                     {"source_height", 48}}},
    {"GhosttySysImage", 24, {{"width", 0}, {"height", 4}, {"data", 8}, {"data_len", 16}}},
    {"GhosttySelectionGestureGeometry", 16, {{"columns", 0}, {"cell_width", 4}, {"padding_left", 8},
                                             {"screen_height", 12}}},
    {"GhosttySurfacePosition", 16, {{"x", 0}, {"y", 8}}},
    {"GhosttySizeReportSize", 12, {{"rows", 0}, {"columns", 2}, {"cell_width", 4}, {"cell_height", 8}}},
    {"GhosttyClipboardWrite", 72, {{"location", 8}, {"contents", 16}, {"contents_len", 24}, {"name", 32},
                                   {"granted", 48}, {"ctx", 56}, {"reply", 64}}},
    {"GhosttyClipboardContent", 32, {{"mime", 0}, {"data", 16}}},
    {"GhosttyClipboardWriteReply", 16, {{"result", 8}, {"remember", 12}}},
    {"GhosttyClipboardRead", 80, {{"location", 8}, {"mimes", 16}, {"mimes_len", 24}, {"list", 32}, {"name", 40},
                                  {"granted", 56}, {"can_remember", 57}, {"ctx", 64}, {"reply", 72}}},
    {"GhosttyClipboardReadReply", 56, {{"result", 8}, {"contents", 16}, {"contents_len", 24}, {"available", 32},
                                       {"available_len", 40}, {"remember", 48}}},
    {"GhosttyPaste", 56, {{"location", 8}, {"source", 12}, {"mimes", 16}, {"mimes_len", 24}, {"reader", 32},
                          {"allow_unsafe", 48}}},
    {"GhosttyMimeReader", 16, {{"read", 0}, {"userdata", 8}}},
    {"GhosttyTerminalDesktopNotification", 40, {{"title", 8}, {"body", 24}}},
    {"GhosttyTerminalProgressReport", 16, {{"state", 8}, {"progress", 12}}},
    {"GhosttyDeviceAttributes", 160, {{"primary", 0}, {"secondary", 144}, {"tertiary", 152}}},
    {"GhosttyRenderStateRowId", 16, {{"bits", 0}}},
    {"GhosttyFormatterTerminalOptions", 56, {{"emit", 8}, {"unwrap", 12}, {"trim", 13}, {"extra", 16},
                                             {"selection", 48}}},
    {"GhosttyFormatterTerminalExtra", 32, {{"keyboard", 13}, {"screen", 16}}},
    {"GhosttyFormatterScreenExtra", 16, {{"charsets", 13}}},
};

// One expected enumerator. The name is the short form used as a key under the enum's "values", so
// it carries no type prefix. Rows are independent, which lets one enum appear several times.
struct Enumerator {
  const char* type;
  const char* name;
  long long value;
};

// A sample of values, not complete enums. The packed cell test also relies on one of them: it
// writes GhosttyPointTag VIEWPORT as a bare 1.
const Enumerator kEnums[] = {
    {"GhosttyKey", "A", 20}, {"GhosttyKey", "ARROW_UP", 78}, {"GhosttyKey", "ESCAPE", 120},
    {"GhosttyKey", "F1", 121}, {"GhosttyKeyAction", "REPEAT", 2}, {"GhosttyMouseAction", "MOTION", 2},
    {"GhosttyMouseButton", "FIVE", 5}, {"GhosttyRenderStateCursorVisualStyle", "BLOCK_HOLLOW", 3},
    {"GhosttyRenderStateDirty", "FULL", 2}, {"GhosttyTerminalData", "KITTY_GRAPHICS", 30},
    {"GhosttyTerminalData", "COLOR_FOREGROUND", 18}, {"GhosttyTerminalData", "COLOR_FOREGROUND_DEFAULT", 22},
    {"GhosttyTerminalData", "KITTY_KEYBOARD_FLAGS", 8}, {"GhosttyTerminalData", "SCROLLBACK_ROWS", 15},
    {"GhosttyTerminalData", "MOUSE_TRACKING", 11}, {"GhosttyTerminalData", "MOUSE_SHAPE", 41},
    {"GhosttyRowData", "WRAP", 1}, {"GhosttyRenderStateRowData", "RAW", 2},
    {"GhosttyKittyGraphicsPlacementData", "Z", 12}, {"GhosttyKittyGraphicsImageData", "GENERATION", 9},
    {"GhosttyKittyImageFormat", "GRAY", 4}, {"GhosttySysOption", "DECODE_PNG", 1},
    {"GhosttyCellWide", "SPACER_HEAD", 3}, {"GhosttyStyleColorTag", "RGB", 2},
    {"GhosttySgrUnderline", "DASHED", 5}, {"GhosttyTerminalScrollViewportTag", "ROW", 3},
    {"GhosttyPointTag", "VIEWPORT", 1}, {"GhosttyClipboardWriteResult", "UNSUPPORTED", 2},
    {"GhosttySelectionGestureEventType", "DRAG", 2}, {"GhosttySearchStatus", "COMPLETE", 2},
    {"GhosttySearchOption", "SELECT_PREV", 2}, {"GhosttySearchData", "VIEWPORT_MATCHES", 6},
    {"GhosttySearchScroll", "NONE", 1}, {"GhosttyPointTag", "SCREEN", 2},
};

// Each test gets a fresh fixture, so the library is opened before the test body and closed after
// it. Function pointers taken with dlsym, and objects the library made, must not be used once
// TearDown has run.
class Library : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves undefined symbols during the load, so a library with an unmet function
    // dependency fails here and not at some later call. RTLD_LOCAL keeps its symbols out of the
    // global scope; the tests reach them through this handle.
    h_ = dlopen(GHOSTTY_VT_LIB, RTLD_NOW | RTLD_LOCAL);
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use the handle
    // without checking it again. dlerror supplies the loader's reason.
    ASSERT_NE(h_, nullptr) << dlerror();
  }
  void TearDown() override {
    // gtest calls TearDown even when SetUp failed fatally, and the handle is null in that case.
    if (h_) dlclose(h_);
  }
  // Asks the loaded library for its own type description and parses it. The returned tree owns its
  // data and does not point into the library's text. Malformed JSON throws, which gtest reports as
  // a failure of the calling test.
  nlohmann::json types() {
    auto fn = reinterpret_cast<const char* (*)()>(dlsym(h_, "ghostty_type_json"));
    EXPECT_NE(fn, nullptr);
    return nlohmann::json::parse(fn());
  }
  void* h_ = nullptr;
};

TEST_F(Library, ResolvesEveryFunction) {
  EXPECT_EQ(std::size(kSymbols), 92u);
  // A non-fatal check, so one run reports each missing name and not just the first.
  for (const char* s : kSymbols) EXPECT_NE(dlsym(h_, s), nullptr) << s;
}

TEST_F(Library, DescribesTheLayoutsTheBindingChecks) {
  // The tree has to stay in a named variable, because the references taken below point into it.
  nlohmann::json j = types();
  // The offsets in the table assume 8-byte pointers: in GhosttyString, ptr at 0 puts len at 8.
  // With another pointer size those rows would not apply.
  EXPECT_EQ(j["abi"]["pointer_size"], 8);
  const auto& t = j["types"];
  for (const Layout& l : kLayouts) {
    // The lookup below goes through a const reference, where operator[] cannot add a missing key
    // and requires it to exist. The fatal check therefore has to come first; the same holds for
    // the field and enum checks further down.
    ASSERT_TRUE(t.contains(l.type)) << l.type;
    EXPECT_EQ(t[l.type]["size"], l.size) << l.type;
    for (auto [f, off] : l.fields) {
      ASSERT_TRUE(t[l.type]["fields"].contains(f)) << l.type << "." << f;
      EXPECT_EQ(t[l.type]["fields"][f]["offset"], off) << l.type << "." << f;
    }
  }
  for (const Enumerator& e : kEnums) {
    ASSERT_TRUE(t.contains(e.type)) << e.type;
    EXPECT_EQ(t[e.type]["values"][e.name], e.value) << e.type << " " << e.name;
  }
}

// Checks the description of the cell's bit fields, then uses it to decode a cell produced by the
// library. The second half ties the two together: a description that is well formed but wrong
// about a bit position would pass the first half and fail there.
TEST_F(Library, DescribesThePackedCell) {
  nlohmann::json j = types();
  const auto& cell = j["types"]["GhosttyCell"];
  EXPECT_EQ(cell["kind"], "packed");
  EXPECT_EQ(cell["size"], 8);
  const auto& bits = cell["bits"];
  for (const char* f : {"content_tag", "style_id", "wide", "hyperlink"}) EXPECT_TRUE(bits.contains(f)) << f;
  // The content bits are shared by several alternatives, called arms, and each arm describes its
  // own sub-fields.
  const auto& arms = bits["content"]["arms"];
  EXPECT_TRUE(arms["CODEPOINT"]["bits"].contains("codepoint"));
  EXPECT_TRUE(arms["BG_COLOR_PALETTE"]["bits"].contains("index"));
  for (const char* c : {"r", "g", "b"}) EXPECT_TRUE(arms["BG_COLOR_RGB"]["bits"].contains(c)) << c;

  // Decoding a real cell by the description gives its codepoint, style and width back.
  using New = int32_t (*)(const void*, void**, uint16_t, uint16_t);
  using Write = void (*)(void*, const uint8_t*, size_t);
  // The signatures are written by hand and the casts hide any mismatch from the compiler, so they
  // must be kept in step with the library's functions.
  auto tnew = reinterpret_cast<New>(dlsym(h_, "ghostty_terminal_new"));
  auto twrite = reinterpret_cast<Write>(dlsym(h_, "ghostty_terminal_vt_write"));
  auto tfree = reinterpret_cast<void (*)(void*)>(dlsym(h_, "ghostty_terminal_free"));
  void* term = nullptr;
  ASSERT_EQ(tnew(nullptr, &term, 10, 2), 0);
  // ESC [1m turns bold on, which gives the cell a style other than the default. The three bytes
  // after it are UTF-8 for U+4E2D: their payload bits 0x4, 0x38 and 0x2D combine as 0x4000 + 0xE00
  // + 0x2D. The character is two columns wide, so the width field is exercised as well.
  const char* text = "\x1b[1m\xe4\xb8\xad";
  twrite(term, reinterpret_cast<const uint8_t*>(text), strlen(text));
  // Hand-laid equivalent of GhosttyPoint, 24 bytes with the value at 8. The coordinate in it has x
  // at 0 and y at 4, which places them at 8 and 12 here. It is passed by value, so the full size
  // matters, including the unused tail. Tag 1 with x and y zero selects the top-left cell of the
  // viewport.
  struct {
    int32_t tag;
    uint32_t pad;
    uint16_t x;
    uint16_t pad2;
    uint32_t y;
    uint64_t more;
  } point{1, 0, 0, 0, 0, 0};
  // Mirrors GhosttyGridRef: node at 8, x at 16, y at 18. The first member carries the record's own
  // size, 24, and is filled in before the call.
  struct {
    size_t size;
    void* node;
    uint16_t x, y;
  } ref{24, nullptr, 0, 0};
  using RefFn = int32_t (*)(void*, decltype(point), void*);
  // The grid reference filled by the first call is the input of the second, which yields the cell
  // as one 64-bit word.
  auto gref = reinterpret_cast<RefFn>(dlsym(h_, "ghostty_terminal_grid_ref"));
  auto gcell = reinterpret_cast<int32_t (*)(const void*, uint64_t*)>(dlsym(h_, "ghostty_grid_ref_cell"));
  ASSERT_EQ(gref(term, point, &ref), 0);
  uint64_t raw = 0;
  ASSERT_EQ(gcell(&ref, &raw), 0);
  // Extracts a field from the raw cell using the described lsb and width. Sub-fields of an arm
  // count their lsb from the start of the content bits, so the caller passes that start as base.
  // For instance, base 2, lsb 0 and width 8 would shift right by 2 and mask with 0xFF. The width
  // must stay below 64 for the mask shift to be defined.
  auto field = [&](const nlohmann::json& b, unsigned base = 0) {
    unsigned lsb = base + b["lsb"].get<unsigned>(), width = b["width"].get<unsigned>();
    return (raw >> lsb) & ((1ull << width) - 1);
  };
  unsigned content = bits["content"]["lsb"].get<unsigned>();
  // The tag is checked before the content is read through the CODEPOINT arm, since the tag tells
  // which arm applies.
  EXPECT_EQ(field(bits["content_tag"]), 0u);
  EXPECT_EQ(field(arms["CODEPOINT"]["bits"]["codepoint"], content), 0x4E2Du);
  // Only non-zero is required, so the test does not depend on which id the bold style receives.
  EXPECT_NE(field(bits["style_id"]), 0u);
  EXPECT_EQ(field(bits["wide"]), 1u);
  // Has to happen in the test body, while the library that owns the terminal is still loaded.
  tfree(term);
}

}  // namespace
