// The element operations of accessibility, drags and drops.

#include "vexa/ui/api.h"
#include "vexa/ui/engine.h"

namespace vexa::ui {

Element Element::ActiveDescendant(Element d) const {
  node* n = resolve();
  if (!n) return Element();
  // A descendant of another owner, or one no longer valid, is passed on as null. The owners are
  // compared first, so a foreign handle is not resolved here.
  n->ActiveDescendant(d.owner_ == owner_ && d.Valid() ? d.resolve() : nullptr);
  return *this;
}

bool Element::Dragging() const {
  node* n = resolve();
  // A handle that resolves to no node answers false; the other queries here likewise give an empty
  // value instead of failing.
  return n && n->Dragging();
}

Element Element::Draggable(Point* offset, const DraggableOptions& o) const {
  return apply([&](node& n) { n.Draggable(offset, o); });
}

Point Element::DragOffset() const {
  node* n = resolve();
  return n ? n->DragOffset() : Point{};
}

std::vector<std::string> Element::DroppedFiles() const {
  node* n = resolve();
  return n ? n->DroppedFiles() : std::vector<std::string>{};
}

bool Element::FileDragOver() const {
  node* n = resolve();
  return n && n->FileDragOver();
}

std::optional<transfer::Drop> Element::DroppedData(const transfer::DropOptions& o) const {
  node* n = resolve();
  return n ? n->DroppedData(o) : std::nullopt;
}

}  // namespace vexa::ui
