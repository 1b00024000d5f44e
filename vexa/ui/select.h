#pragma once

// The select: a button that opens a list of choices of the program's value type in a modal
// popover. Headless: the toolkit builds the trigger and the panel and keeps the open state, the
// highlighted item and the offered values; the program builds the items and styles them.
//
// Composite controls publish their parts record in the engine's per-pass list; a handle names
// the record by its index and is good for the pass that made it. The select's record is kept
// by its trigger from pass to pass, so a closed select makes one stored value, as a button
// makes none.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/ui/controls.h"

namespace vexa::ui {

// A parts record of a composite control; the kind names it in a mismatch.
struct partsRecord {
  virtual ~partsRecord() = default;
  virtual std::string_view kind() const = 0;
};

// Publishes the record for this pass; its index. A record kept elsewhere for at least the
// pass is published by its address.
uint32_t publishParts(engine& rt, std::shared_ptr<partsRecord> r);
uint32_t publishParts(engine& rt, partsRecord* r);
// The record a handle names: null for a handle of another pass or past this pass's list; a
// record of another kind stops the program.
partsRecord* partsAt(Element key, uint32_t part, std::string_view want);

// A handle's building call on its record: the zero Element for a stale handle; otherwise
// counted open while it builds, then what became due is applied.
template <class P, class Build>
Element partsCall(P* p, Build&& build) {
  if (!p) return Element();
  engine& rt = *p->c->rt;
  rt.building++;
  node* n = build(*p);
  endCall(rt);
  return Element::of(n);
}

template <class T>
struct selectParts : partsRecord {
  // Set by each pass that builds the select.
  node* Trigger = nullptr;
  context* c = nullptr;
  T* selected = nullptr;
  std::vector<T> next;  // the values offered so far in this pass
  // Kept from pass to pass.
  bool open = false;
  bool shows = false;  // shown names the highlighted value last scrolled into view
  int highlight = -1;
  Point pointer;
  T shown{};
  std::vector<T> values;  // the values offered in the last pass that built the popup

  std::string_view kind() const override;
  void choose(const T& v);
  node* popup(const std::function<void(node* panel)>& fn);
  node* item(const T& v);
  void highlightValue(const T& v);
};

// The trigger's record, set up for this pass.
template <class T>
selectParts<T>* coreSelectBase(context& c, T* selected);

template <class T>
class SelectParts {
 public:
  Element Trigger;

  Element Popup(const std::function<void(Element panel)>& fn) const;
  bool Open() const;
  Element Item(const T& value) const;
  void Highlight(const T& value) const;

  // Package side.
  uint32_t part = 0;
  selectParts<T>* resolve() const;
};

template <class T>
SelectParts<T> SelectBase(const Context& ctx, T* selected);

// The default text of a value: the string itself, decimal integers, shortest floats.
std::string valueText(const std::string& v);
std::string valueText(int v);
std::string valueText(float v);
std::string valueText(int64_t v);

extern template struct selectParts<int>;
extern template struct selectParts<float>;
extern template struct selectParts<std::string>;
extern template class SelectParts<int>;
extern template class SelectParts<float>;
extern template class SelectParts<std::string>;
extern template struct selectParts<int64_t>;
extern template class SelectParts<int64_t>;

}  // namespace vexa::ui
