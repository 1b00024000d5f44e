#pragma once

// The combobox (a text field with a popup list that follows typing and the arrow keys), the
// segmented control (a row of radio segments bound to an index), the labelled field frame and
// the find bar.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vexa/ui/select.h"

namespace vexa::ui {

// Builds a single-line text input bound to *value: the text field's, unless a test installs
// another.
using textInputFn = std::function<node*(context& c, std::string* value)>;
textInputFn& textInputBuilder();

struct comboboxParts : partsRecord {
  node* Input = nullptr;
  context* c = nullptr;
  std::string* text = nullptr;
  bool* open = nullptr;
  node* anchor = nullptr;
  int* highlight = nullptr;  // -1 none; -2 the last item, resolved when the popup is built
  std::vector<std::string>* values = nullptr;
  std::vector<std::string> next;
  std::vector<node*> items;
  Point* pointer = nullptr;
  bool* typed = nullptr;
  std::string* shown = nullptr;
  std::string chosen;
  bool isChosen = false;

  std::string_view kind() const override { return "ComboboxParts"; }
  void close();
  node* popup(const std::function<void(node* panel)>& fn);
  node* item(const std::string& v);
};

std::shared_ptr<comboboxParts> comboboxBase(context& c, std::string* text, bool first);

class ComboboxParts {
 public:
  Element Input;
  Element Popup(const std::function<void(Element panel)>& fn) const;
  Element Item(const std::string& value) const;
  // The value chosen in this pass, after this pass's input is applied.
  std::pair<std::string, bool> Chosen() const;
  bool Open() const;
  void SetOpen(bool open) const;
  // The popup was opened by typing: the program filters its values by the text.
  bool Filtering() const;

  uint32_t part = 0;
  comboboxParts* resolve() const;
};
ComboboxParts ComboboxBase(const Context& ctx, std::string* text);

struct segmentedParts : partsRecord {
  node* Track = nullptr;
  context* c = nullptr;
  int* selected = nullptr;
  int n = 0;
  std::string_view kind() const override { return "SegmentedParts"; }
  node* segment(int i);
};
std::shared_ptr<segmentedParts> coreSegmentedBase(context& c, int* selected, int n);

class SegmentedParts {
 public:
  Element Track;
  Element Segment(int i) const;
  uint32_t part = 0;
  segmentedParts* resolve() const;
};
SegmentedParts SegmentedBase(const Context& ctx, int* selected, int n);

// A field frame: fn builds its children and returns the input, which takes the field's name,
// focus requests and clicks; the border follows the input's focus.
std::pair<node*, node*> field(context& c, const std::function<node*()>& fn);
// The search icon (its picture is the built-in magnifier).
node* magnifier(context& c);
extern const char* const magnifierSVG;

node* coreFindBar(context& c, bool* open, std::string* query, int matches, int* current);

}  // namespace vexa::ui
