#pragma once

// Values the public text calls hand out: the key given to a field's key hook, the segments of a
// cross-element text selection, and the paragraph geometry of a tracked text field.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/ui/values.h"

namespace vexa::ui {

class editor;
struct engineRef;

// The key given to a field's OnTextKey hook. Text and SetText work only while the hook runs
// for this very key; afterwards they stop the program.
class TextKey {
 public:
  ui::Key Key = KeyUnknown;
  Modifiers Mods = 0;

  // The field's whole text, with a change the program made to the bound string since the
  // last build taken in; the bound string must still be alive when this is asked.
  std::string Text() const;
  // Replaces the field's text (and the bound string or document) at once.
  void SetText(std::string_view s) const;

 private:
  friend class editor;
struct engineRef;
  editor* ed_ = nullptr;
  uint64_t seq_ = 0;
  editor& live() const;
};

// One element's part of a cross-element text selection: its whole text and the selected
// code points.
struct SelectedText {
  uint64_t ID = 0;
  std::string Text;
  int Start = 0, End = 0;
  bool operator==(const SelectedText&) const = default;
};

// Follows the paragraphs ("lines") of a text field, for a gutter or markers beside it, in
// step with the field's own estimates and scrolling. Positions are the field's content
// coordinates before scrolling, in points.
class TextLines {
 public:
  int Count() const;
  float Top(int i) const;
  float Height() const { return Top(Count()); }
  int At(float y) const;
  std::vector<int> Rows(int i) const { return AppendRows({}, i); }
  // dst with the code-point offset, within line i, where each of its visual rows begins.
  std::vector<int> AppendRows(std::vector<int> dst, int i) const;

  // The tracked field, set by TrackLines: its window and element.
  std::weak_ptr<engineRef> window;
  uint64_t id = 0;

 private:
  editor* field() const;
};

}  // namespace vexa::ui
