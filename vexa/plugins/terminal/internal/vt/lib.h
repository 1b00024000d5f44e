#pragma once

// Loading the emulation library at run time: every function resolved by name, the library's
// own description of its types checked against the layouts this binding is written for, and
// the bit positions of the packed cell read from that description. One attempt per process;
// nothing of a library that fails a step is ever called.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "standin/vt/ghostty_vt.h"

namespace vexa::terminal::vt {

// The library's functions in the order they are resolved.
#define VEXA_VT_FUNCS(X)                                                                        \
  X(terminal_new) X(terminal_free) X(terminal_reset) X(terminal_resize) X(terminal_set)         \
  X(terminal_get) X(terminal_vt_write) X(terminal_compress) X(terminal_compression_activity)    \
  X(terminal_scroll_viewport) X(terminal_grid_ref) X(render_state_new) X(render_state_free)     \
  X(render_state_begin_update) X(render_state_end_update) X(render_state_clean)                 \
  X(render_state_get) X(render_state_row_iterator_new) X(render_state_row_iterator_free)        \
  X(render_state_row_iterator_next) X(render_state_row_get) X(render_state_row_cells_new)       \
  X(render_state_row_cells_free) X(render_state_row_cells_select) X(render_state_row_cells_get) \
  X(key_encoder_new) X(key_encoder_free) X(key_encoder_setopt)                                  \
  X(key_encoder_setopt_from_terminal) X(key_encoder_encode) X(key_event_new) X(key_event_free)  \
  X(key_event_set_action) X(key_event_set_key) X(key_event_set_mods)                            \
  X(key_event_set_consumed_mods) X(key_event_set_composing) X(key_event_set_utf8)               \
  X(key_event_set_unshifted_codepoint) X(mouse_encoder_new) X(mouse_encoder_free)               \
  X(mouse_encoder_setopt) X(mouse_encoder_setopt_from_terminal) X(mouse_encoder_reset)          \
  X(mouse_encoder_encode) X(mouse_event_new) X(mouse_event_free) X(mouse_event_set_action)      \
  X(mouse_event_set_button) X(mouse_event_clear_button) X(mouse_event_set_mods)                 \
  X(mouse_event_set_position) X(focus_encode) X(paste_encode) X(terminal_paste)                 \
  X(paste_is_safe) X(free) X(selection_gesture_new) X(selection_gesture_free)                   \
  X(selection_gesture_reset) X(selection_gesture_get) X(kitty_graphics_get)                     \
  X(kitty_graphics_image) X(kitty_graphics_image_get) X(kitty_graphics_placement_iterator_new)  \
  X(kitty_graphics_placement_iterator_free) X(kitty_graphics_placement_next)                    \
  X(kitty_graphics_placement_get) X(kitty_graphics_placement_render_info) X(sys_set) X(alloc)   \
  X(selection_gesture_event_new) X(selection_gesture_event_free)                                \
  X(selection_gesture_event_set) X(selection_gesture_event) X(terminal_select_all)              \
  X(terminal_selection_format_alloc) X(grid_ref_hyperlink_uri) X(grid_ref_graphemes)            \
  X(grid_ref_cell) X(row_get) X(type_json) X(formatter_terminal_new) X(formatter_format_alloc)  \
  X(formatter_free) X(search_new) X(search_free) X(search_set) X(search_get) X(search_feed)     \
  X(search_tick) X(terminal_point_from_grid_ref)

// One typed pointer per library function. Filled once, before the load counts as done, and
// read without a lock afterwards. The typed pointers pass records by value as C does.
struct Funcs {
#define VEXA_VT_FIELD(n) decltype(&::ghostty_##n) n = nullptr;
  VEXA_VT_FUNCS(VEXA_VT_FIELD)
#undef VEXA_VT_FIELD
};
extern Funcs lib;

// Where one field of the packed cell lies.
struct Bits {
  uint32_t lsb = 0;
  uint32_t width = 0;
};

// The packed cell's fields the binding decodes; the content arms' positions already include
// the content field's own lowest bit.
struct CellBits {
  Bits tag, style, wide, hyperlink, codepoint, paletteIndex, r, g, b;
};
extern CellBits cellBits;

// A field of a packed word: shifts of 64 or more read 0, widths of 64 or more mask nothing.
inline uint64_t field(uint64_t word, Bits b) {
  if (b.lsb >= 64) return 0;
  uint64_t v = word >> b.lsb;
  if (b.width >= 64) return v;
  return v & ((uint64_t{1} << b.width) - 1);
}

// Opens, resolves and checks the library at path once per process; every later call gives
// the stored outcome, also after a failure, without touching the file system.
base::Status Load(const std::string& path);
bool Loaded();

// Checks a type description; on success fills bits with the cell's field positions.
base::Status checkTypes(std::string_view description, CellBits& bits);

// The text of a library result code ("libghostty-vt: invalid value").
std::string resultText(int32_t code);
// A non-zero result as an error with that text.
base::Error resultError(int32_t code);
// Ok for 0, the error otherwise.
base::Status check(int32_t code);

}  // namespace vexa::terminal::vt
