#pragma once

// How the platform's input methods reach text. The built-in fields answer through
// widgetTextInput, which speaks UTF-16 units of the virtual text (the buffer with the
// composition inside at the caret; for a password field the composition alone) and edits the
// editor directly between frames. In front of every element's client stands the engine's
// adapter: it answers only while the element is the focused, enabled owner of the client in
// a focused window, converts rectangles and points between the element and the window, and
// after every change asks for a frame and tells the platform the new state.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "vexa/internal/platform/surface.h"
#include "vexa/internal/platform/types.h"
#include "vexa/internal/text/layout.h"
#include "vexa/ui/seams.h"

namespace vexa::ui {

class editor;
class engine;
struct state;

class widgetTextInput final : public TextInputClient {
 public:
  widgetTextInput(editor* ed, engine* rt, uint64_t id) : ed(ed), rt(rt), id(id) {}

  editor* ed;
  engine* rt;
  uint64_t id;
  bool processing = false;

  std::tuple<Rect, platform::TextRange, bool> BoundsForRange(platform::TextRange r) override;
  std::pair<int, bool> IndexForPoint(float x, float y) override;
  std::pair<platform::TextRange, bool> MarkedRange() override;
  void ReplaceText(std::optional<platform::TextRange> range, std::string_view text) override;
  platform::TextSelection Selection() override;
  void SetMarkedText(std::optional<platform::TextRange> range, std::string_view text,
                     platform::TextRange selected) override;
  std::pair<std::string, platform::TextRange> TextForRange(platform::TextRange r) override;
  void UnmarkText() override;

  // Runs the editor's queued edits first, so the input method sees what the user sees.
  void prepare();
  // Notes that the text changed outside a build pass.
  void publish();
  // The single layout, up to date for geometry questions.
  const text::Layout* layout();
  // UTF-16 index of the virtual text to its code-point index, and back.
  int virtualRune(int units) const;
  int virtualUnits(int runes) const;

 private:
  bool holds() const;
  int composeUnits() const;
};

// The engine's adapter in front of an element's client; the platform holds it.
class textInputAdapter final : public platform::TextInputClient {
 public:
  textInputAdapter(engine* rt, uint64_t id) : rt(rt), id(id) {}
  engine* rt;
  uint64_t id;

  bool BoundsForRange(platform::TextRange r, platform::RectF& bounds, platform::TextRange& covered) override;
  bool IndexForPoint(double x, double y, int& index) override;
  bool MarkedRange(platform::TextRange& r) override;
  void ReplaceText(const platform::TextRange* replace, const std::string& text) override;
  platform::TextSelection Selection() override;
  void SetMarkedText(const platform::TextRange* replace, const std::string& text, platform::TextRange selection) override;
  std::string TextForRange(platform::TextRange r, platform::TextRange& covered) override;
  void UnmarkText() override;

  // Leaving the client commits its composition.
  void release();
  void changed();
  // The client when the element is its live owner, else null.
  ui::TextInputClient* live();
  state* owner() const;
};

// The state's adapter, made on first use for an element with a client.
textInputAdapter* adapterOf(engine& rt, state* st);

// UTF-16 units of the first `runes` code points of s.
int unitsOfRunes(std::string_view s, int runes);

}  // namespace vexa::ui
