// The table, tree and archive screens.

#include <algorithm>
#include <cctype>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/locales.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/preview/preview.h"
#include "cmd/dravo/side/fileicon.h"
#include "internal/dravo/preview/errors.h"
#include "internal/dravo/preview/format.h"
#include "internal/dravo/preview/peek.h"
#include "internal/memtrim/memtrim.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/span.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
namespace pv = dravo::preview;

namespace {

// One faint line under a view's content. Shrink(0) keeps its 28 units of height when the table or
// outline above wants all the room.
void notice(ui::Context& c, const palette& pal, const std::string& text) {
  ui::Row(c).Height(28).Shrink(0).PaddingY(0).PaddingX(14).AlignItems(ui::Align::Center).Children([&] {
    ui::Text(c, text).FontSize(12).TextColor(pal.textFaint).SingleLine();
  });
}

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx. "é" is two
// bytes, C3 A9, and counts once. The text isn't validated, and a combining mark counts as a
// character of its own.
size_t charCount(std::string_view s) {
  size_t n = 0;
  for (unsigned char ch : s) n += (ch & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

}  // namespace

// --- Table ---------------------------------------------------------------------------------

std::vector<ui::TableColumn> tableColumns(const pv::TableData& d) {
  // Column 0 is the row number and data column i lands at i + 1; tableView's cell callback undoes
  // that shift, so the two must change together.
  std::vector<ui::TableColumn> cols;
  const std::string count = std::to_string(d.RowCount());
  ui::TableColumn num;
  num.Title = "#";
  num.ID = "#";
  // Sized for the largest row number: 1234 rows give 8 * 4 + 16 = 48, while one or two digits fall
  // back to the floor of 36.
  num.Width = std::max(8.0f * static_cast<float>(count.size()) + 16, 36.0f);
  num.Align = ui::Align::End;
  num.Fixed = true;
  num.RowHeader = true;
  cols.push_back(num);
  // Width sets how many columns there are. Header and Numeric may be shorter: a missing title is
  // left empty and a missing flag aligns to the start.
  for (size_t i = 0; i < d.Width.size(); i++) {
    ui::TableColumn col;
    col.Title = i < d.Header.size() ? d.Header[i] : std::string();
    col.ID = std::to_string(i);
    // The wider of the cells' need and the title's wins. A data width of 10 under a 10-character
    // title gives max(98, 112) = 112, which the clamp below keeps within 56 to 360.
    const float w = std::max(7.4f * static_cast<float>(d.Width[i]) + 24,
                             8.2f * static_cast<float>(charCount(col.Title)) + 30);
    col.Width = std::clamp(w, 56.0f, 360.0f);
    col.MinWidth = 40;
    col.Align = i < d.Numeric.size() && d.Numeric[i] ? ui::Align::End : ui::Align::Start;
    cols.push_back(std::move(col));
  }
  return cols;
}

// Reads the table once per look. The read and its ctx check run in the work given to a.go; the
// look's fields are set only inside a.update. Exactly one of err and data gets filled, and
// tableView shows the waiting screen until then.
void startTable(App& a, const fileLookPtr& l) {
  if (l->table) return;
  // Set before the work starts, so that it doubles as the "already started" mark: a later call
  // returns at the test above, even while the read is running or after it failed.
  l->table = std::make_unique<lookTable>();
  a.go([&a, l, ctx = l->ctx, path = l->path] {
    auto got = pv::ReadTable(ctx, path);
    if (ctx.Done()) return;
    a.update([&a, l, got = std::move(got)]() mutable {
      // The look may have been closed between the post and this call, so it is checked again
      // before anything is written to it.
      if (!l->live() || !l->table) return;
      lookTable& t = *l->table;
      if (!got) {
        t.err = lookErrText(got.error());
        return;
      }
      t.data = std::move(*got);
      kelvo::memtrim::Request();
      // Built once here and kept beside the data, so drawing a frame doesn't have to measure
      // titles again.
      t.cols = tableColumns(*t.data);
      l->mark(a, "parsed " + std::to_string(t.data->RowCount()) + " rows");
    });
  });
}

void tableView(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  if (!l->table || (!l->table->data && l->table->err.empty())) {
    lookWaiting(a, c, pal, *l);
    return;
  }
  lookTable& t = *l->table;
  if (!t.err.empty()) {
    lookFailed(c, pal, t.err);
    return;
  }
  // This reference outlives the call because the data belongs to the look and not to this frame.
  // The cell callback keeps it, along with its own copy of the palette.
  const pv::TableData& d = *t.data;
  c.Key("table");
  ui::Column(c).Grow(1).MinHeight(0).AlignItems(ui::Align::Stretch).Children([&] {
    c.Key("rows");
    // Cells are built at layout, after this returns.
    ui::Table(c, &t.list, t.cols, static_cast<int>(d.RowCount()), [&c, &d, pal](int row, int col) {
      if (col == 0) {
        ui::Text(c, std::to_string(row + 1)).FontSize(12).FontFeatures("tnum").TextColor(pal.textFaint).SingleLine();
        return;
      }
      // Column 0 returned above, so col is at least 1 here and the subtraction can't wrap.
      const auto k = static_cast<size_t>(col - 1);
      ui::Element e = ui::Text(c, oneLineText(d.Cell(static_cast<size_t>(row), k)))
                          .FontSize(13)
                          .TextColor(pal.text)
                          .SingleLine()
                          .Ellipsis("…")
                          .MinWidth(0);
      if (k < d.Numeric.size() && d.Numeric[k]) e.FontFeatures("tnum");
    }).Grow(1);
    if (d.Capped) {
      notice(c, pal, loc::Shown().LookTableCapped(pv::groupDigits(static_cast<int64_t>(d.RowCount()))));
    }
  });
}

// --- JSON ----------------------------------------------------------------------------------

const std::vector<int32_t>& lookJSON::children(int32_t i) {
  auto it = kids.find(i);
  if (it != kids.end()) return it->second;
  std::vector<int32_t> got = tree ? tree->Children(i) : std::vector<int32_t>{};
  return kids.emplace(i, std::move(got)).first->second;
}

// Follows the same steps as startTable: the holder marks the start, the read runs in a.go, and
// a.update stores either the error or the tree. It also picks the nodes that are open at first.
void startJSON(App& a, const fileLookPtr& l) {
  if (l->tree) return;
  l->tree = std::make_unique<lookJSON>();
  a.go([&a, l, ctx = l->ctx, path = l->path] {
    // Shared, as the posted work is copyable and a tree is not.
    auto got = std::make_shared<base::Result<pv::JSONTree>>(pv::ReadJSON(ctx, path));
    if (ctx.Done()) return;
    a.update([&a, l, got] {
      if (!l->live() || !l->tree) return;
      lookJSON& j = *l->tree;
      if (!*got) {
        j.err = lookErrText(got->error());
        return;
      }
      // The first star goes through the shared pointer and the second takes the tree out of the
      // result. Later lines must therefore use j.tree and not got.
      j.tree = std::move(**got);
      // Node 0 is the root, and it exists only when there are nodes; jsonView makes the same test
      // before it names 0 as the outline's root.
      if (!j.tree->Nodes.empty()) {
        j.state.Open.Add(0);
        // Leaves stay out of the open set, as the outline keeps them: two million numbers
        // would each cost an entry there and an empty list of members.
        for (int32_t k : j.children(0)) {
          const pv::JSONKind kind = j.tree->Nodes[static_cast<size_t>(k)].Kind;
          // The kind test comes first so that children() is never called for a leaf. A member with
          // 50 children starts open, one with 51 starts closed.
          if ((kind == 'o' || kind == 'a') && j.children(k).size() <= 50) j.state.Open.Add(k);
        }
      }
      l->mark(a, "parsed " + std::to_string(j.tree->Nodes.size()) + " nodes");
    });
  });
}

void jsonView(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  if (!l->tree || (!l->tree->tree && l->tree->err.empty())) {
    lookWaiting(a, c, pal, *l);
    return;
  }
  lookJSON& j = *l->tree;
  if (!j.err.empty()) {
    lookFailed(c, pal, j.err);
    return;
  }
  const vexa::editor::Theme& th = codeTheme(a, c, pal);
  // A token colour with zero alpha counts as unset and falls back to the plain text colour, as it
  // would otherwise draw invisible text.
  auto colour = [&](int kind) {
    const ui::Color col = th.Tokens[static_cast<size_t>(kind)].Color;
    return col.A == 0 ? pal.text : col;
  };
  const ui::Color keyC = colour(5), litC = colour(6), numC = colour(7), strC = colour(8);
  const std::string mono = monoFamily(a);
  const loc::Messages m = loc::Shown();
  c.Key("json");
  ui::Column(c).Grow(1).MinHeight(0).AlignItems(ui::Align::Stretch).Children([&] {
    if (j.tree->Nodes.empty()) return;
    c.Key("tree");
    ui::Outline<int32_t>(
        c, j.state, {0},
        [&j](const int32_t& i) -> std::optional<std::vector<int32_t>> {
          const pv::JSONNode& n = j.tree->Nodes[static_cast<size_t>(i)];
          // nullopt marks a plain value, whereas an empty object or array gives an empty list. The
          // test also keeps leaves out of the kids cache.
          if (n.Kind != 'o' && n.Kind != 'a') return std::nullopt;
          return j.children(i);
        },
        // Rows are built at layout, after this returns: what they use of this frame is copied.
        [&c, &j, pal, keyC, litC, numC, strC, mono, m](const int32_t& i) {
          const pv::JSONNode& n = j.tree->Nodes[static_cast<size_t>(i)];
          std::vector<ui::Span> spans;
          // A node with an empty key, such as an array's element, starts directly with its value.
          if (!n.Key.empty()) {
            spans.push_back(span(std::string(n.Key), mono, 12.5f, keyC));
            spans.push_back(span("  ", "", 12.5f, ui::Color{}));
          }
          switch (n.Kind) {
            case 'a':
              // The number comes from the node itself, so a closed row can show it without its
              // list of members being built.
              spans.push_back(span("[ " + m.LookItems(n.Count) + " ]", "", 12, pal.textFaint));
              break;
            case 'o':
              spans.push_back(span("{ " + m.LookKeys(n.Count) + " }", "", 12, pal.textFaint));
              break;
            case 'n':
              spans.push_back(span(std::string(n.Value), mono, 12.5f, numC));
              break;
            case 's':
              spans.push_back(span("\"" + oneLineText(n.Value) + "\"", mono, 12.5f, strC));
              break;
            default:
              spans.push_back(span(std::string(n.Value), mono, 12.5f, litC));
              break;
          }
          c.RichText(spans).SingleLine().Ellipsis("…").MinWidth(0).PaddingY(3);
        })
        .Grow(1)
        .MinHeight(0)
        .PaddingY(6)
        .PaddingX(10);
    if (j.tree->Capped) notice(c, pal, m.LookJSONCapped());
  });
}

// --- Archive -------------------------------------------------------------------------------

std::string archiveTree::path(int32_t i) const {
  std::vector<int32_t> chain;
  size_t len = 0;
  for (int32_t k = i; k > 0; k = nodes[static_cast<size_t>(k)].parent) {
    chain.push_back(k);
    len += nodes[static_cast<size_t>(k)].part.size() + 1;
  }
  std::string out;
  out.reserve(len);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) out += '/';
    out += nodes[static_cast<size_t>(*it)].part;
  }
  return out;
}

namespace {

// A child of a node by its part: the set holds node numbers and looks them up by the parent's
// number and the part, so no path is stored twice.
struct childKey {
  int32_t parent;
  std::string_view part;
};

struct childHash {
  using is_transparent = void;
  // Points at the vector and not at its elements, because the vector reallocates as nodes are
  // added.
  const std::vector<archiveNode>* nodes;
  size_t operator()(const childKey& k) const {
    return std::hash<std::string_view>{}(k.part) * 31 + std::hash<int32_t>{}(k.parent);
  }
  // Goes through the key overload so that a stored number and a looked-up key with the same parent
  // and part hash alike, which the mixed lookup depends on.
  size_t operator()(int32_t i) const {
    const archiveNode& n = (*nodes)[static_cast<size_t>(i)];
    return (*this)(childKey{n.parent, n.part});
  }
};

struct childEq {
  using is_transparent = void;
  const std::vector<archiveNode>* nodes;
  childKey key(int32_t i) const {
    const archiveNode& n = (*nodes)[static_cast<size_t>(i)];
    return {n.parent, n.part};
  }
  static bool same(const childKey& a, const childKey& b) { return a.parent == b.parent && a.part == b.part; }
  bool operator()(int32_t a, int32_t b) const { return same(key(a), key(b)); }
  bool operator()(const childKey& a, int32_t b) const { return same(a, key(b)); }
  bool operator()(int32_t a, const childKey& b) const { return same(key(a), b); }
};

}  // namespace

// Turns the flat list of names into a tree, making folders that are only implied by a longer path.
// Node 0 is an unnamed root and is always present, even for no entries, so callers may read
// nodes[0] freely.
archiveTree buildArchiveTree(const std::vector<pv::ArchiveEntry>& entries) {
  archiveTree t;
  t.nodes.push_back({.part = "", .parent = -1, .dir = true, .size = 0, .kids = {}});
  std::unordered_set<int32_t, childHash, childEq> children(64, childHash{&t.nodes}, childEq{&t.nodes});
  // The node of part under parent, made when new; -1 once the tree is full.
  auto child = [&](int32_t parent, std::string_view part, bool dir) -> int32_t {
    // The lookup comes before the limit, so entries under existing folders still resolve in a full
    // tree.
    if (auto it = children.find(childKey{parent, part}); it != children.end()) return *it;
    if (t.nodes.size() >= archiveNodesMax) return -1;
    const auto n = static_cast<int32_t>(t.nodes.size());
    t.nodes.push_back({.part = std::string(part), .parent = parent, .dir = dir, .size = 0, .kids = {}});
    t.nodes[static_cast<size_t>(parent)].kids.push_back(n);
    // Inserting hashes n by reading nodes[n], so the node has to be in the vector first.
    children.insert(n);
    return n;
  };
  for (const pv::ArchiveEntry& e : entries) {
    std::string_view name = e.Name;
    // "./a/b/" becomes "a/b". Names that come down to nothing, such as "./", "/" or ".", are
    // skipped and not counted.
    if (name.size() >= 2 && name.starts_with("./")) name.remove_prefix(2);
    if (!name.empty() && name.back() == '/') name.remove_suffix(1);
    if (name.empty() || name == ".") continue;
    // Each "/" past the first byte ends a folder; a leading "/" belongs to the first part.
    int32_t at = 0;
    size_t from = 0;
    // "/etc/hosts" has its first slash found at 4, giving the parts "/etc" and "hosts". A full
    // tree turns at to -1, which ends the walk before it could be used as a parent.
    for (size_t slash = name.find('/', 1); slash != std::string_view::npos && at >= 0; slash = name.find('/', slash + 1)) {
      at = child(at, name.substr(from, slash - from), true);
      from = slash + 1;
    }
    if (at >= 0) at = child(at, name.substr(from), e.Dir);
    // Stops at the first entry that doesn't fit. Folders already made for it stay in the tree, but
    // the entry isn't counted in listed.
    if (at < 0) {
      t.capped = true;
      break;
    }
    // Counts entries and not nodes: a lone "a/b/c.txt" makes three nodes below the root but adds
    // one here.
    t.listed++;
    if (!e.Dir) {
      t.nodes[static_cast<size_t>(at)].size = e.Size;
      t.unpacked += e.Size;
    }
  }
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return out;
  };
  std::vector<std::string> keys;
  std::vector<int32_t> order;
  for (archiveNode& n : t.nodes) {
    if (n.kids.size() < 2) continue;
    // Siblings share their parent's path: their parts order them as their paths would.
    keys.clear();
    for (int32_t k : n.kids) keys.push_back(lower(t.nodes[static_cast<size_t>(k)].part));
    order.resize(n.kids.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorts positions within n.kids, which index keys as well, and not node numbers. Folders come
    // first, then names without regard to case: b.txt, A/, a.txt become A/, a.txt, b.txt. Being
    // stable, it leaves "README" and "readme" in the order they were listed.
    std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
      const bool dx = t.nodes[static_cast<size_t>(n.kids[static_cast<size_t>(x)])].dir;
      const bool dy = t.nodes[static_cast<size_t>(n.kids[static_cast<size_t>(y)])].dir;
      if (dx != dy) return dx;
      return keys[static_cast<size_t>(x)] < keys[static_cast<size_t>(y)];
    });
    std::vector<int32_t> sorted;
    sorted.reserve(order.size());
    for (int32_t o : order) sorted.push_back(n.kids[static_cast<size_t>(o)]);
    n.kids = std::move(sorted);
  }
  return t;
}

// Works as startTable does, but also builds and sorts the tree inside the a.go work, so the posted
// update has only to move it into place.
void startArchive(App& a, const fileLookPtr& l) {
  if (l->arc) return;
  l->arc = std::make_unique<lookArchive>();
  a.go([&a, l, ctx = l->ctx, path = l->path] {
    pv::ArchiveListing got = pv::ListArchive(ctx, path);
    archiveTree tree;
    // An error fails the look only when no entries came with it; a partial listing is still shown.
    // So !ok means that err is set, which the update relies on when it dereferences it.
    const bool ok = !got.err || !got.entries.empty();
    if (ok) tree = buildArchiveTree(got.entries);
    // The tree holds what is shown; the listing's own copy of every name goes here.
    got.entries = {};
    if (ctx.Done()) return;
    a.update([&a, l, got = std::move(got), tree = std::move(tree), ok]() mutable {
      if (!l->live() || !l->arc) return;
      lookArchive& r = *l->arc;
      if (!ok) {
        const base::Error& err = *got.err;
        const auto* tool = err.As<pv::NoTool>();
        r.err = tool != nullptr ? loc::Shown().LookNoBsdtar(tool->Name()) : lookErrText(err);
        return;
      }
      // Either limit may have cut the list: the listing's own, or the node limit in
      // buildArchiveTree.
      r.capped = got.capped || tree.capped;
      r.tree = std::move(tree);
      const auto& root = r.tree->nodes[0].kids;
      // An archive that wraps everything in one top folder opens with that folder unfolded, so the
      // first view isn't a single closed row.
      if (root.size() == 1 && r.tree->nodes[static_cast<size_t>(root[0])].dir) r.state.Open.Add(root[0]);
      l->mark(a, "listed");
    });
  });
}

void archiveView(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  if (!l->arc || (!l->arc->tree && l->arc->err.empty())) {
    lookWaiting(a, c, pal, *l);
    return;
  }
  lookArchive& r = *l->arc;
  if (!r.err.empty()) {
    lookFailed(c, pal, r.err);
    return;
  }
  const archiveTree& t = *r.tree;
  const loc::Messages m = loc::Shown();
  std::string summary =
      m.LookArchiveSummary(m.LookEntries(static_cast<int64_t>(t.listed)), pv::sizeText(t.unpacked));
  if (r.capped) summary += ". " + m.LookArchiveCapped();
  ui::Row(c).Height(30).Shrink(0).PaddingY(0).PaddingX(16).AlignItems(ui::Align::Center).Children([&] {
    ui::Text(c, summary).FontSize(12).TextColor(pal.textFaint).SingleLine().Ellipsis("…").MinWidth(0);
  });
  c.Key("entries");
  ui::Outline<int32_t>(
      c, r.state, t.nodes[0].kids,
      [&t](const int32_t& k) -> std::optional<std::vector<int32_t>> {
        const archiveNode& n = t.nodes[static_cast<size_t>(k)];
        if (!n.dir) return std::nullopt;
        return n.kids;
      },
      // Built at layout, after this returns.
      [&c, &t, pal](const int32_t& k) {
        const archiveNode& n = t.nodes[static_cast<size_t>(k)];
        const std::string path = t.path(k);
        const std::string name = pv::peekName(path);
        ui::Row(c).Gap(6).AlignItems(ui::Align::Center).PaddingY(3).Children([&] {
          app::fileIconImage(c, pal, name, n.dir, false);
          ui::Element shown =
              ui::Text(c, name).FontSize(13).TextColor(pal.text).SingleLine().Ellipsis("…").MinWidth(0).Grow(1);
          // The row shows just the name, so the tooltip carries the full path.
          pointerTooltip(c, shown, "entry-tip", path);
          if (!n.dir) {
            ui::Text(c, pv::sizeText(n.size))
                .FontSize(12)
                .FontFeatures("tnum")
                .TextColor(pal.textFaint)
                .SingleLine()
                .Shrink(0);
          }
        });
      })
      .Grow(1)
      .MinHeight(0)
      .Padding(0, 10, 10, 10);
}

}  // namespace dravo::app
