#pragma once

// Text input for input methods, toolkit-free. With a TextInputClient every question and edit
// goes to it; without one the composition runs here, on the element's excerpt, and reaches
// the content as text events (kind 11 insert, kind 12 marked text). Ranges on the input
// method's side count UTF-16 units; the state's selection and the events' positions count
// code points. The GTK adapter feeds it from GtkIMContext's signals.

#include <cstdint>
#include <memory>
#include <string>

#include "vexa/internal/platform/surface.h"

namespace vexa::gtkb {

struct imRange {
  uint64_t loc = 0, len = 0;
  bool operator==(const imRange&) const = default;
};
// "Not found": a location of the largest signed 64-bit value with length 0.
inline constexpr uint64_t kNotFound = 9223372036854775807ULL;
inline constexpr imRange kNoRange{kNotFound, 0};

// The number of code points in the first `units` UTF-16 units of text (limited to its
// length); a count ending inside a surrogate pair counts that character.
int runesBefore(std::string_view text, int64_t units);

class composerHost {
 public:
  virtual ~composerHost() = default;
  virtual bool send(platform::SurfaceEvent& ev) = 0;
  // The input method drops its composition.
  virtual void discard() = 0;
  // The caret moved: the candidate window follows it.
  virtual void caretMoved() = 0;
};

// The text around the caret as an input method asks for it: UTF-8, the caret's byte offset,
// and the UTF-16 offset of the text's start in the element.
struct surroundingText {
  std::string text;
  int caret = 0;
  int64_t start16 = 0;
};

class composer {
 public:
  explicit composer(composerHost& h) : h_(h) {}

  void setTextInput(const platform::TextInputState& s);
  const platform::TextInputState& input() const { return in_; }
  const std::string& marked() const { return marked_; }

  bool hasMarkedText();
  imRange markedRange();
  imRange selectedRange();
  // A platform range as code points of the state's Text (from, to).
  std::pair<int, int> textRange(imRange r);
  std::string substring(imRange r, imRange* actual);
  void setMarkedText(const std::string& text, imRange selected, imRange replace);
  void insertText(const std::string& text, imRange replace);
  void unmarkText();
  // The rectangle of a range in surface points, at least 1 wide.
  platform::RectF firstRect(imRange r, imRange* actual);
  // The caret's rectangle for the candidate window: the selection's first rectangle.
  platform::RectF caretRect();

  surroundingText surrounding();
  // Deletes n characters from `offset` characters after the caret (negative: before).
  void deleteSurrounding(int offset, int n);

 private:
  struct composed;
  composed compose() const;
  void forget();

  composerHost& h_;
  platform::TextInputState in_;
  std::string marked_;
  imRange marked_sel_;
};

}  // namespace vexa::gtkb
