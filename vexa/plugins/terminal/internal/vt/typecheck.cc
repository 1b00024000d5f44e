// The check of the library's type description against the layouts, enumerator values and
// packed cell fields this binding is written for.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/json.h"
#include "vexa/plugins/terminal/internal/vt/lib.h"

namespace vexa::terminal::vt {
namespace {

using base::json::Value;

// The expected shape of one struct, with size and offsets in bytes. The type and field names are
// the lookup keys in the description, so they must match its spelling exactly.
struct Layout {
  const char* type;
  int64_t size;
  std::vector<std::pair<const char*, int64_t>> fields;
};

// Fields not listed are not checked.
const std::vector<Layout>& layouts() {
  // Built once, on the first call. The total size also covers unlisted fields and padding: in
  // GhosttyRenderStateColors the colours at 8, 11 and 14 are 3 bytes apart, and a 256-entry
  // palette starting at 18 ends at 786, which alignment rounds up to 792. A changed number here
  // means that the struct this binding declares has to change with it.
  static const std::vector<Layout> table = {
      {"GhosttyColorRgb", 3, {{"r", 0}, {"g", 1}, {"b", 2}}},
      {"GhosttyStyleColor", 16, {{"tag", 0}, {"value", 8}}},
      {"GhosttyStyle", 72, {{"fg_color", 8}, {"bg_color", 24}, {"underline_color", 40}, {"bold", 56},
                            {"italic", 57}, {"faint", 58}, {"blink", 59}, {"inverse", 60}, {"invisible", 61},
                            {"strikethrough", 62}, {"overline", 63}, {"underline", 64}}},
      {"GhosttyRenderStateCursor", 24, {{"viewport_has_value", 8}, {"viewport_x", 10}, {"viewport_y", 12},
                                        {"wide_tail", 14}, {"visible", 15}, {"blinking", 16},
                                        {"password_input", 17}, {"visual_style", 20}}},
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
      {"GhosttyKittyGraphicsPlacementRenderInfo", 56, {{"pixel_width", 8}, {"grid_rows", 20},
                                                       {"viewport_col", 24}, {"viewport_visible", 32},
                                                       {"source_x", 36}, {"source_height", 48}}},
      {"GhosttySysImage", 24, {{"width", 0}, {"height", 4}, {"data", 8}, {"data_len", 16}}},
      {"GhosttySelectionGestureGeometry", 16, {{"columns", 0}, {"cell_width", 4}, {"padding_left", 8},
                                               {"screen_height", 12}}},
      {"GhosttySurfacePosition", 16, {{"x", 0}, {"y", 8}}},
      {"GhosttySizeReportSize", 12, {{"rows", 0}, {"columns", 2}, {"cell_width", 4}, {"cell_height", 8}}},
      {"GhosttyClipboardWrite", 72, {{"location", 8}, {"contents", 16}, {"contents_len", 24}, {"name", 32},
                                     {"granted", 48}, {"ctx", 56}, {"reply", 64}}},
      {"GhosttyClipboardContent", 32, {{"mime", 0}, {"data", 16}}},
      {"GhosttyClipboardWriteReply", 16, {{"result", 8}, {"remember", 12}}},
      {"GhosttyClipboardRead", 80, {{"location", 8}, {"mimes", 16}, {"mimes_len", 24}, {"list", 32},
                                    {"name", 40}, {"granted", 56}, {"can_remember", 57}, {"ctx", 64},
                                    {"reply", 72}}},
      {"GhosttyClipboardReadReply", 56, {{"result", 8}, {"contents", 16}, {"contents_len", 24},
                                         {"available", 32}, {"available_len", 40}, {"remember", 48}}},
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
  return table;
}

// One expected enumerator. The name is the short form listed under the type's values, without the
// type in front.
struct Enumerator {
  const char* type;
  const char* name;
  int64_t value;
};

// Checked in this order; the first mismatch is the error.
const std::vector<Enumerator>& enumerators() {
  // These are samples, not the full set of numbers in use: the title's data number, for one, is
  // not listed. The GhosttyKey rows pin the key table in keybinds.cc, which writes out the same
  // codes: 20 for A, 78 for the up arrow, 120 for Escape and 121 for F1. The GhosttyTerminalData
  // rows do the same for the Data constants in terminal.h.
  static const std::vector<Enumerator> table = {
      {"GhosttyKey", "A", 20},
      {"GhosttyKey", "ARROW_UP", 78},
      {"GhosttyKey", "ESCAPE", 120},
      {"GhosttyKey", "F1", 121},
      {"GhosttyKeyAction", "REPEAT", 2},
      {"GhosttyMouseAction", "MOTION", 2},
      {"GhosttyMouseButton", "FIVE", 5},
      {"GhosttyRenderStateCursorVisualStyle", "BLOCK_HOLLOW", 3},
      {"GhosttyRenderStateDirty", "FULL", 2},
      {"GhosttyTerminalData", "KITTY_GRAPHICS", 30},
      {"GhosttyTerminalData", "COLOR_FOREGROUND", 18},
      {"GhosttyTerminalData", "COLOR_FOREGROUND_DEFAULT", 22},
      {"GhosttyTerminalData", "KITTY_KEYBOARD_FLAGS", 8},
      {"GhosttyTerminalData", "SCROLLBACK_ROWS", 15},
      {"GhosttyTerminalData", "MOUSE_TRACKING", 11},
      {"GhosttyTerminalData", "MOUSE_SHAPE", 41},
      {"GhosttyRowData", "WRAP", 1},
      {"GhosttyRenderStateRowData", "RAW", 2},
      {"GhosttyKittyGraphicsPlacementData", "Z", 12},
      {"GhosttyKittyGraphicsImageData", "GENERATION", 9},
      {"GhosttyKittyImageFormat", "GRAY", 4},
      {"GhosttySysOption", "DECODE_PNG", 1},
      {"GhosttyCellWide", "SPACER_HEAD", 3},
      {"GhosttyStyleColorTag", "RGB", 2},
      {"GhosttySgrUnderline", "DASHED", 5},
      {"GhosttyTerminalScrollViewportTag", "ROW", 3},
      {"GhosttyPointTag", "VIEWPORT", 1},
      {"GhosttyClipboardWriteResult", "UNSUPPORTED", 2},
      {"GhosttySelectionGestureEventType", "DRAG", 2},
      {"GhosttySearchStatus", "COMPLETE", 2},
      {"GhosttySearchOption", "SELECT_PREV", 2},
      {"GhosttySearchData", "VIEWPORT_MATCHES", 6},
      {"GhosttySearchScroll", "NONE", 1},
      {"GhosttyPointTag", "SCREEN", 2},
  };
  return table;
}

// The member of an object, or null when o is no object or lacks it.
const Value* member(const Value* o, const char* name) { return o == nullptr ? nullptr : o->Find(name); }

// An absent member and one that is not an integer both come out as nothing, so callers treat them
// alike.
std::optional<int64_t> integer(const Value* v) {
  if (v == nullptr) return std::nullopt;
  auto n = v->AsInt64();
  if (!n) return std::nullopt;
  return *n;
}

// Both numbers are required and must not be negative. A null f ends up here as a missing lsb, so a
// field that does not exist needs no check of its own.
std::optional<Bits> bitsOf(const Value* f) {
  auto lsb = integer(member(f, "lsb"));
  auto width = integer(member(f, "width"));
  if (!lsb || !width || *lsb < 0 || *width < 0) return std::nullopt;
  // Anything past 64 reads the same; the cap keeps the sums below from wrapping.
  return Bits{static_cast<uint32_t>(std::min<int64_t>(*lsb, 1 << 20)),
              static_cast<uint32_t>(std::min<int64_t>(*width, 1 << 20))};
}

}  // namespace

// Runs from the general to the particular: JSON syntax, pointer size, struct layouts, enumerators,
// then the cell's bit fields. Everything before the cell's fields stops at the first mismatch. The
// cell differs in that its bit positions are read from the description and handed to the caller
// instead of being compared with fixed ones. On any error out keeps its former contents.
base::Status checkTypes(std::string_view description, CellBits& out) {
  Value doc;
  if (auto st = base::json::Unmarshal(description, doc); !st) {
    return base::Err(base::Errorf("type manifest: %w", st.error()));
  }

  // Comes before the layouts because their offsets assume 8-byte pointers: the len of
  // GhosttyString is at 8 only because a pointer precedes it. Checked later, a 32-bit library
  // would be reported as a wrong struct size. A missing entry reads as 0 and fails too.
  int64_t ptr = integer(member(member(&doc, "abi"), "pointer_size")).value_or(0);
  if (ptr != 8) return base::Err(base::Errorf("built for %d-byte pointers", ptr));

  // If the description has no types at all, this is null and the first lookup in the loop reports
  // GhosttyColorRgb as missing.
  const Value* types = member(&doc, "types");
  for (const Layout& l : layouts()) {
    const Value* t = member(types, l.type);
    if (t == nullptr) return base::Err(base::Errorf("no type %s", l.type));
    // A missing size becomes -1, which equals no expected size, so it fails the comparison and
    // shows up as -1 in the message.
    int64_t size = integer(member(t, "size")).value_or(-1);
    if (size != l.size) return base::Err(base::Errorf("%s is %d bytes, not %d", l.type, size, l.size));
    const Value* fields = member(t, "fields");
    for (const auto& [name, offset] : l.fields) {
      const Value* f = member(fields, name);
      if (f == nullptr) return base::Err(base::Errorf("%s has no field %s", l.type, name));
      // The fallback must not be 0 here, since 0 is a valid offset and a missing one would then
      // pass for a first field.
      int64_t at = integer(member(f, "offset")).value_or(-1);
      if (at != offset) return base::Err(base::Errorf("%s.%s is at %d, not %d", l.type, name, at, offset));
    }
  }

  for (const Enumerator& e : enumerators()) {
    auto v = integer(member(member(member(types, e.type), "values"), e.name));
    // An absent type, an absent name and a different number all give this one message.
    if (!v || *v != e.value) return base::Err(base::Errorf("%s %s is not %d", e.type, e.name, e.value));
  }

  const Value* cell = member(types, "GhosttyCell");
  const Value* kind = member(cell, "kind");
  // The cell is read as one 64-bit word, so its kind and width are fixed even though the places of
  // its fields are not. A missing size counts as 0 and fails.
  if (cell == nullptr || kind == nullptr || !kind->IsString() || kind->string_value() != "packed" ||
      integer(member(cell, "size")).value_or(0) != 8) {
    return base::Err(base::Error("GhosttyCell is not a packed 64-bit value"));
  }

  // From here on failures are collected instead of returned, so that one error names every field
  // that could not be found.
  std::vector<std::string> problems;
  CellBits bits;
  const Value* fields = member(cell, "bits");
  // Reads a field that lies directly in the cell, whose position already counts from the cell's
  // lowest bit. A miss leaves the target at its default and records a problem, which is enough to
  // keep the result from being handed out.
  auto top = [&](const char* name, Bits& into) {
    if (auto b = bitsOf(member(fields, name))) {
      into = *b;
    } else {
      problems.push_back(base::Sprintf("GhosttyCell has no %s", name));
    }
  };
  top("content_tag", bits.tag);
  top("style_id", bits.style);
  top("wide", bits.wide);
  top("hyperlink", bits.hyperlink);

  const Value* content = member(fields, "content");
  // When content is missing altogether this falls back to 0, but then the arms are null as well
  // and each inner call below records a problem, so the zero base never reaches the caller.
  Bits base = bitsOf(content).value_or(Bits{});
  const Value* arms = member(content, "arms");
  // Reads a field of one arm of content. Its position counts from the start of content, so the
  // base is added to get its place in the cell: with content at bit 2 and a field at bit 8, the
  // field is at bit 10. The width stays as it is. Both positions are capped at 2 to the 20th, so
  // the sum fits in 32 bits.
  auto inner = [&](const char* arm, const char* name, Bits& into) {
    const Value* a = member(arms, arm);
    if (a == nullptr) {
      problems.push_back(base::Sprintf("GhosttyCell content has no %s", arm));
      return;
    }
    auto b = bitsOf(member(member(a, "bits"), name));
    if (!b) {
      problems.push_back(base::Sprintf("GhosttyCell content has no %s.%s", arm, name));
      return;
    }
    into = Bits{base.lsb + b->lsb, b->width};
  };
  // The arms are alternative readings of the same content bits, so their ranges may overlap and no
  // check is made against that.
  inner("CODEPOINT", "codepoint", bits.codepoint);
  inner("BG_COLOR_PALETTE", "index", bits.paletteIndex);
  inner("BG_COLOR_RGB", "r", bits.r);
  inner("BG_COLOR_RGB", "g", bits.g);
  inner("BG_COLOR_RGB", "b", bits.b);

  if (!problems.empty()) {
    std::string text;
    for (const std::string& p : problems) {
      // The line break goes before every problem but the first, so the text neither starts nor
      // ends with one.
      if (!text.empty()) text += "\n";
      text += p;
    }
    return base::Err(base::Error(text));
  }
  // The only write to the caller's fields, reached after every check has passed.
  out = bits;
  return base::Ok();
}

}  // namespace vexa::terminal::vt
