#pragma once

// Outlines: a tree shown as a virtual list. The expanded part of the tree is flattened into
// rows each pass; each row gets an indent and a disclosure arrow before the application's
// content, and the outline adds the tree keys (expand, collapse, parent, first child). The
// application's OutlineState keeps which items are open, so expansion survives frames.

#include <functional>
#include <optional>
#include <vector>

#include "vexa/ui/list.h"

namespace vexa::ui {

class context;
struct node;

// One visible row of the last flattening.
struct outlineRow {
  RowKey item;
  int depth = 0;    // 0 for roots
  int parent = -1;  // row of the parent, -1 for roots
  bool branch = false;
};

// Children of an item: no list for a leaf, a list (perhaps empty) for a branch.
using outlineChildren = std::function<std::optional<std::vector<RowKey>>(const RowKey&)>;

// An outline state of any item type, as the outline sees it.
struct outlineView {
  ListState* list = nullptr;
  Selector* open = nullptr;
  float indent = 0;
  std::vector<outlineRow>* rows = nullptr;
};

template <class T>
struct OutlineState {
  ListState List;
  // The expanded items.
  Selection<T> Open;
  // Indent per level in points; 0 means four spacing units.
  float Indent = 0;
  std::vector<outlineRow> rows;

  int Rows() const { return static_cast<int>(rows.size()); }
  T Item(int row) const { return *rows[static_cast<size_t>(row)].item.template get<T>(); }
  int Depth(int row) const { return rows[static_cast<size_t>(row)].depth; }
};

void flattenOutline(outlineView v, const std::vector<RowKey>& roots, const outlineChildren& children);
void setOpen(outlineView v, const RowKey& item, bool open, bool all, const outlineChildren& children);
node* coreOutline(context& c, outlineView v, std::vector<RowKey> roots, outlineChildren children,
                  std::function<void(const RowKey&)> row);
Element outlineCall(Context& ctx, outlineView v, std::vector<RowKey> roots, outlineChildren children,
                    std::function<void(const RowKey&)> row);

template <class T>
Element Outline(Context& ctx, OutlineState<T>& s, const std::vector<T>& roots,
                std::function<std::optional<std::vector<T>>(const T&)> children, std::function<void(const T&)> row) {
  std::vector<RowKey> keys(roots.begin(), roots.end());
  outlineChildren kids = [children = std::move(children)](const RowKey& k) -> std::optional<std::vector<RowKey>> {
    const T* v = k.get<T>();
    if (!v || !children) return std::nullopt;
    std::optional<std::vector<T>> got = children(*v);
    if (!got) return std::nullopt;
    return std::vector<RowKey>(got->begin(), got->end());
  };
  auto build = [row = std::move(row)](const RowKey& k) {
    if (const T* v = k.get<T>(); v && row) row(*v);
  };
  return outlineCall(ctx, outlineView{&s.List, &s.Open, s.Indent, &s.rows}, std::move(keys), std::move(kids),
                     std::move(build));
}

}  // namespace vexa::ui
