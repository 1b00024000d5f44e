#pragma once

// Outlines: a tree shown as a virtual list. The expanded part of the tree is flattened into
// rows each pass; each row gets an indent and a disclosure arrow before the application's
// content, and the outline adds the tree keys (expand, collapse, parent, first child). The
// application's OutlineState keeps which items are open, so expansion survives frames.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "vexa/ui/list.h"

namespace vexa::ui {

class context;
struct node;

// One visible row of the last flattening. Rows keep their items as the app's own type, so that
// a tree of millions of visible items costs a few words per row.
template <class T>
struct outlineRow {
  T item{};
  int depth = 0;    // 0 for roots
  int parent = -1;  // row of the parent, -1 for roots
  bool branch = false;
};

// Children of an item as the outline's core asks for them: no list for a leaf, a list (perhaps
// empty) for a branch.
using outlineChildren = std::function<std::optional<std::vector<RowKey>>(const RowKey&)>;

// The last flattening's rows as the core reads them, whatever the item type: a row's item
// becomes a key only when that row is built or asked about.
class outlineRows {
 public:
  virtual ~outlineRows() = default;
  virtual int size() const = 0;
  virtual RowKey item(int i) const = 0;
  virtual int depth(int i) const = 0;
  virtual int parent(int i) const = 0;
  virtual bool branch(int i) const = 0;
};

template <class T>
class typedOutlineRows final : public outlineRows {
 public:
  explicit typedOutlineRows(const std::vector<outlineRow<T>>* rows) : rows_(rows) {}
  int size() const override { return static_cast<int>(rows_->size()); }
  RowKey item(int i) const override { return RowKey(at(i).item); }
  int depth(int i) const override { return at(i).depth; }
  int parent(int i) const override { return at(i).parent; }
  bool branch(int i) const override { return at(i).branch; }

 private:
  const outlineRow<T>& at(int i) const { return (*rows_)[static_cast<size_t>(i)]; }
  const std::vector<outlineRow<T>>* rows_;
};

// An outline state of any item type, as the outline sees it.
struct outlineView {
  ListState* list = nullptr;
  Selector* open = nullptr;
  float indent = 0;
  std::shared_ptr<const outlineRows> rows;
};

template <class T>
struct OutlineState {
  ListState List;
  // The expanded items.
  Selection<T> Open;
  // Indent per level in points; 0 means four spacing units.
  float Indent = 0;
  std::vector<outlineRow<T>> rows;

  int Rows() const { return static_cast<int>(rows.size()); }
  T Item(int row) const { return rows[static_cast<size_t>(row)].item; }
  int Depth(int row) const { return rows[static_cast<size_t>(row)].depth; }
};

// Depth first from the roots: each item's row, then, when it is a branch in the open set, its
// children's rows. The rows keep their storage from pass to pass.
template <class T>
void flattenOutline(std::vector<outlineRow<T>>& rows, const Selection<T>& open, const std::vector<T>& roots,
                    const std::function<std::optional<std::vector<T>>(const T&)>& children) {
  rows.clear();
  // Without recursion: a level is a list of items, the next one to visit, its depth and its
  // parent's row.
  struct level {
    std::vector<T> items;
    size_t next = 0;
    int depth = 0, parent = -1;
  };
  std::vector<level> stack;
  stack.push_back(level{roots, 0, 0, -1});
  while (!stack.empty()) {
    level& top = stack.back();
    if (top.next >= top.items.size()) {
      stack.pop_back();
      continue;
    }
    const size_t at = top.next++;
    const int depth = top.depth, parent = top.parent;
    std::optional<std::vector<T>> kids = children ? children(top.items[at]) : std::nullopt;
    rows.push_back(outlineRow<T>{top.items[at], depth, parent, kids.has_value()});
    if (kids && open.Has(rows.back().item)) {
      stack.push_back(level{std::move(*kids), 0, depth + 1, static_cast<int>(rows.size()) - 1});
    }
  }
}

void setOpen(outlineView v, const RowKey& item, bool open, bool all, const outlineChildren& children);
// flatten rebuilds the rows the view reads, during the call.
node* coreOutline(context& c, outlineView v, const std::function<void()>& flatten, outlineChildren children,
                  std::function<void(const RowKey&)> row);
Element outlineCall(Context& ctx, outlineView v, const std::function<void()>& flatten, outlineChildren children,
                    std::function<void(const RowKey&)> row);

template <class T>
Element Outline(Context& ctx, OutlineState<T>& s, const std::vector<T>& roots,
                std::function<std::optional<std::vector<T>>(const T&)> children, std::function<void(const T&)> row) {
  auto typed = std::make_shared<std::function<std::optional<std::vector<T>>(const T&)>>(std::move(children));
  outlineChildren kids = [typed](const RowKey& k) -> std::optional<std::vector<RowKey>> {
    const T* v = k.get<T>();
    if (!v || !*typed) return std::nullopt;
    std::optional<std::vector<T>> got = (*typed)(*v);
    if (!got) return std::nullopt;
    return std::vector<RowKey>(got->begin(), got->end());
  };
  auto build = [row = std::move(row)](const RowKey& k) {
    if (const T* v = k.get<T>(); v && row) row(*v);
  };
  outlineView v{&s.List, &s.Open, s.Indent, std::make_shared<typedOutlineRows<T>>(&s.rows)};
  return outlineCall(
      ctx, v, [&] { flattenOutline(s.rows, s.Open, roots, *typed); }, std::move(kids), std::move(build));
}

}  // namespace vexa::ui
