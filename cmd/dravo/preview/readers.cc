// The table, tree and archive screens.

#include <algorithm>
#include <cctype>
#include <string>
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

void notice(ui::Context& c, const palette& pal, const std::string& text) {
  ui::Row(c).Height(28).Shrink(0).PaddingY(0).PaddingX(14).AlignItems(ui::Align::Center).Children([&] {
    ui::Text(c, text).FontSize(12).TextColor(pal.textFaint).SingleLine();
  });
}

size_t charCount(std::string_view s) {
  size_t n = 0;
  for (unsigned char ch : s) n += (ch & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

}  // namespace

// --- Table ---------------------------------------------------------------------------------

std::vector<ui::TableColumn> tableColumns(const pv::TableData& d) {
  std::vector<ui::TableColumn> cols;
  const std::string count = std::to_string(d.Rows.size());
  ui::TableColumn num;
  num.Title = "#";
  num.ID = "#";
  num.Width = std::max(8.0f * static_cast<float>(count.size()) + 16, 36.0f);
  num.Align = ui::Align::End;
  num.Fixed = true;
  num.RowHeader = true;
  cols.push_back(num);
  for (size_t i = 0; i < d.Width.size(); i++) {
    ui::TableColumn col;
    col.Title = i < d.Header.size() ? d.Header[i] : std::string();
    col.ID = std::to_string(i);
    const float w = std::max(7.4f * static_cast<float>(d.Width[i]) + 24,
                             8.2f * static_cast<float>(charCount(col.Title)) + 30);
    col.Width = std::clamp(w, 56.0f, 360.0f);
    col.MinWidth = 40;
    col.Align = i < d.Numeric.size() && d.Numeric[i] ? ui::Align::End : ui::Align::Start;
    cols.push_back(std::move(col));
  }
  return cols;
}

void startTable(App& a, const fileLookPtr& l) {
  if (l->table) return;
  l->table = std::make_unique<lookTable>();
  a.go([&a, l, ctx = l->ctx, path = l->path] {
    auto got = pv::ReadTable(ctx, path);
    if (ctx.Done()) return;
    a.update([&a, l, got = std::move(got)]() mutable {
      if (!l->live() || !l->table) return;
      lookTable& t = *l->table;
      if (!got) {
        t.err = lookErrText(got.error());
        return;
      }
      t.data = std::move(*got);
      kelvo::memtrim::Request();
      t.cols = tableColumns(*t.data);
      l->mark(a, "parsed " + std::to_string(t.data->Rows.size()) + " rows");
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
  const pv::TableData& d = *t.data;
  c.Key("table");
  ui::Column(c).Grow(1).MinHeight(0).AlignItems(ui::Align::Stretch).Children([&] {
    c.Key("rows");
    // Cells are built at layout, after this returns.
    ui::Table(c, &t.list, t.cols, static_cast<int>(d.Rows.size()), [&c, &d, pal](int row, int col) {
      if (col == 0) {
        ui::Text(c, std::to_string(row + 1)).FontSize(12).FontFeatures("tnum").TextColor(pal.textFaint).SingleLine();
        return;
      }
      const auto& cells = d.Rows[static_cast<size_t>(row)];
      const auto k = static_cast<size_t>(col - 1);
      ui::Element e = ui::Text(c, k < cells.size() ? oneLineText(cells[k]) : std::string())
                          .FontSize(13)
                          .TextColor(pal.text)
                          .SingleLine()
                          .Ellipsis("…")
                          .MinWidth(0);
      if (k < d.Numeric.size() && d.Numeric[k]) e.FontFeatures("tnum");
    }).Grow(1);
    if (d.Capped) {
      notice(c, pal, loc::Shown().LookTableCapped(pv::groupDigits(static_cast<int64_t>(d.Rows.size()))));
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

void startJSON(App& a, const fileLookPtr& l) {
  if (l->tree) return;
  l->tree = std::make_unique<lookJSON>();
  a.go([&a, l, ctx = l->ctx, path = l->path] {
    auto got = pv::ReadJSON(ctx, path);
    if (ctx.Done()) return;
    a.update([&a, l, got = std::move(got)]() mutable {
      if (!l->live() || !l->tree) return;
      lookJSON& j = *l->tree;
      if (!got) {
        j.err = lookErrText(got.error());
        return;
      }
      j.tree = std::move(*got);
      if (!j.tree->Nodes.empty()) {
        j.state.Open.Add(0);
        for (int32_t k : j.children(0)) {
          if (j.children(k).size() <= 50) j.state.Open.Add(k);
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
          if (n.Kind != 'o' && n.Kind != 'a') return std::nullopt;
          return j.children(i);
        },
        // Rows are built at layout, after this returns: what they use of this frame is copied.
        [&c, &j, pal, keyC, litC, numC, strC, mono, m](const int32_t& i) {
          const pv::JSONNode& n = j.tree->Nodes[static_cast<size_t>(i)];
          std::vector<ui::Span> spans;
          if (!n.Key.empty()) {
            spans.push_back(span(n.Key, mono, 12.5f, keyC));
            spans.push_back(span("  ", "", 12.5f, ui::Color{}));
          }
          switch (n.Kind) {
            case 'a':
              spans.push_back(span("[ " + m.LookItems(n.Count) + " ]", "", 12, pal.textFaint));
              break;
            case 'o':
              spans.push_back(span("{ " + m.LookKeys(n.Count) + " }", "", 12, pal.textFaint));
              break;
            case 'n':
              spans.push_back(span(n.Value, mono, 12.5f, numC));
              break;
            case 's':
              spans.push_back(span("\"" + oneLineText(n.Value) + "\"", mono, 12.5f, strC));
              break;
            default:
              spans.push_back(span(n.Value, mono, 12.5f, litC));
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

archiveTree buildArchiveTree(const std::vector<pv::ArchiveEntry>& entries) {
  archiveTree t;
  std::set<std::string> seen{""};
  auto parentOf = [](const std::string& p) {
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash);
  };
  std::function<void(const std::string&)> addDir = [&](const std::string& d) {
    if (seen.contains(d)) return;
    seen.insert(d);
    t.dirs.insert(d);
    const std::string parent = parentOf(d);
    addDir(parent);
    t.kids[parent].push_back(d);
  };
  for (const pv::ArchiveEntry& e : entries) {
    std::string name = e.Name;
    if (name.size() >= 2 && name.starts_with("./")) name.erase(0, 2);
    if (!name.empty() && name.back() == '/') name.pop_back();
    if (name.empty() || name == ".") continue;
    if (e.Dir) {
      addDir(name);
      continue;
    }
    const std::string parent = parentOf(name);
    addDir(parent);
    if (!seen.contains(name)) {
      seen.insert(name);
      t.kids[parent].push_back(name);
    }
    t.sizes[name] = e.Size;
    t.unpacked += e.Size;
  }
  auto lower = [](std::string s) {
    for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  for (auto& [_, list] : t.kids) {
    std::stable_sort(list.begin(), list.end(), [&](const std::string& x, const std::string& y) {
      const bool dx = t.dirs.contains(x), dy = t.dirs.contains(y);
      if (dx != dy) return dx;
      return lower(x) < lower(y);
    });
  }
  return t;
}

void startArchive(App& a, const fileLookPtr& l) {
  if (l->arc) return;
  l->arc = std::make_unique<lookArchive>();
  a.go([&a, l, ctx = l->ctx, path = l->path] {
    pv::ArchiveListing got = pv::ListArchive(ctx, path);
    archiveTree tree;
    const bool ok = !got.err || !got.entries.empty();
    if (ok) tree = buildArchiveTree(got.entries);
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
      r.entries = std::move(got.entries);
      r.capped = got.capped;
      r.kids = std::move(tree.kids);
      r.sizes = std::move(tree.sizes);
      r.dirs = std::move(tree.dirs);
      r.unpacked = tree.unpacked;
      const auto& root = r.kids[""];
      if (root.size() == 1 && r.dirs.contains(root[0])) r.state.Open.Add(root[0]);
      l->mark(a, "listed");
    });
  });
}

void archiveView(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  if (!l->arc || (!l->arc->entries && l->arc->err.empty())) {
    lookWaiting(a, c, pal, *l);
    return;
  }
  lookArchive& r = *l->arc;
  if (!r.err.empty()) {
    lookFailed(c, pal, r.err);
    return;
  }
  const loc::Messages m = loc::Shown();
  std::string summary =
      m.LookArchiveSummary(m.LookEntries(static_cast<int64_t>(r.entries->size())), pv::sizeText(r.unpacked));
  if (r.capped) summary += ". " + m.LookArchiveCapped();
  ui::Row(c).Height(30).Shrink(0).PaddingY(0).PaddingX(16).AlignItems(ui::Align::Center).Children([&] {
    ui::Text(c, summary).FontSize(12).TextColor(pal.textFaint).SingleLine().Ellipsis("…").MinWidth(0);
  });
  c.Key("entries");
  ui::Outline<std::string>(
      c, r.state, r.kids[""],
      [&r](const std::string& k) -> std::optional<std::vector<std::string>> {
        if (!r.dirs.contains(k)) return std::nullopt;
        auto it = r.kids.find(k);
        return it == r.kids.end() ? std::vector<std::string>{} : it->second;
      },
      // Built at layout, after this returns.
      [&c, &r, pal](const std::string& k) {
        const bool dir = r.dirs.contains(k);
        ui::Row(c).Gap(6).AlignItems(ui::Align::Center).PaddingY(3).Children([&] {
          app::fileIconImage(c, pal, pv::peekName(k), dir, false);
          ui::Element name = ui::Text(c, pv::peekName(k))
                                 .FontSize(13)
                                 .TextColor(pal.text)
                                 .SingleLine()
                                 .Ellipsis("…")
                                 .MinWidth(0)
                                 .Grow(1);
          pointerTooltip(c, name, "entry-tip", k);
          if (!dir) {
            auto it = r.sizes.find(k);
            ui::Text(c, pv::sizeText(it == r.sizes.end() ? 0 : it->second))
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
