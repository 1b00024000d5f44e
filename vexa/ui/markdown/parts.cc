// Code blocks, tables and images of the markdown view.
#include <thread>

#include "vexa/internal/l10n/messages.h"
#include "vexa/ui/image.h"
#include "vexa/ui/access.h"
#include "vexa/ui/components.h"
#include "vexa/ui/context.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/markdown/view.h"
#include "vexa/ui/media.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace vexa::ui::markdown {

namespace md = parser;

using namespace std::chrono_literals;

// Code blocks of more chunks than this lay out those in sight only.
constexpr size_t pagedChunks = 4;

// Picks the renderer in order: one set for this exact language, then the general one, then
// DefaultCodeBlock. An empty function stored for a language counts as not set and falls through.
ui::Element viewState::codeBlock(int i) {
  const md::Block& b = doc->Block(i);
  CodeBlockView view;
  view.Language = std::string(b.Language());
  view.Info = std::string(b.Info());
  // A block left open at the end of a finished text is complete.
  view.Open = b.Open && doc->Streaming();
  view.Index = i;
  // view lives on this method's stack, so a custom renderer may use the pointer only during its
  // call.
  view.v = this;
  CodeRenderer* r = nullptr;
  auto it = o->Code.find(view.Language);
  if (it != o->Code.end() && it->second) r = &it->second;
  else if (o->CodeBlock) r = &o->CodeBlock;
  if (r != nullptr) {
    // A custom renderer may make any number of elements; the column gathers them so that the
    // caller still gets one.
    ui::Element col = ui::Column(*c).FillWidth();
    col.Children([&] { (*r)(*c, &view); });
    return col;
  }
  return DefaultCodeBlock(*c, &view);
}

// Reads the block's lines from the document at each call, so Index must still name the same block.
// Without a view the result is empty.
std::string CodeBlockView::Code() const { return v != nullptr ? v->doc->Lines(Index) : std::string(); }

// The header row holds the language and the copy button, and Body follows. Unlike Code, this needs
// b->v to be set. The direction is fixed to left to right because code reads that way in any
// locale.
ui::Element DefaultCodeBlock(ui::Context& c, CodeBlockView* b) {
  const Theme& th = b->v->th;
  std::string label = b->Language.empty() ? "Code" : "Code, " + b->Language;
  ui::Element col = ui::Column(c)
                        .Direction(ui::LeftToRight)
                        .Background(th.CodeBlockBackground)
                        .Border(1, th.CodeBlockBorder)
                        .Radius(th.CodeBlockRadius)
                        .FillWidth()
                        .Clip()
                        .Label(label)
                        .Access([](platform::AccessNode& n) { n.Role = ui::accessGroup; });
  col.Children([&] {
    ui::Row(c)
        .AlignItems(ui::Center)
        .Padding(th.em(0.35f), th.em(0.4f), 0, th.em(th.CodeBlockPadding))
        .Children([&] {
          // Unselectable keeps the language name out of text selected across the block.
          ui::Text(c, b->Language).FontSize(th.em(0.8f)).TextColor(th.Muted).Unselectable();
          ui::Spacer(c);
          b->CopyButton(c);
        });
    b->Body(c);
  });
  return col;
}

// Draws the code in chunks and leaves out those out of sight, keeping each chunk's last height so
// that the scroll extent stays steady.
ui::Element CodeBlockView::Body(ui::Context& c) const {
  viewState& vs = *v;
  const Theme& th = vs.th;
  codeState& cs = codeStateOf(vs.codes, *vs.doc, Index);
  // Must run before the chunks are read: the loop below takes their number and their spans from
  // this state.
  highlight(cs, *vs.doc, Index, *th.CodeColors);
  bool wrap = vs.o->WrapCode;
  // Without wrapping, long lines have to overflow into the scroller. That takes three things
  // together: the scroller here, Shrink(0) on the inner column and NoWrap on each text.
  ui::Element outer = wrap ? ui::Column(c) : ui::ScrollHorizontal(c);
  outer.Direction(ui::LeftToRight)
      .FillWidth()
      .Font(th.CodeFont)
      .FontSize(th.em(th.CodeSize))
      .LineHeight(th.CodeLineHeight);
  outer.Children([&] {
    ui::Element inner = ui::Column(c).Padding(th.em(0.25f), th.em(th.CodeBlockPadding), th.em(th.CodeBlockPadding),
                                              th.em(th.CodeBlockPadding));
    if (!wrap) inner.Shrink(0);
    pageRun run;
    run.y = vs.laidTop(inner.ID(), vs.unitTop);
    const int lines = vs.doc->LineCount(Index);
    // A theme without a line height for code falls back to that of the text.
    const float lineH = th.em(th.CodeSize) * (th.CodeLineHeight > 0 ? th.CodeLineHeight : th.LineHeight);
    engine* rt = c.runtime();
    inner.Children([&] {
      // Chunks out of sight are stood in for; their spans are made when they come into sight.
      for (size_t k = 0; k < cs.chunks.size(); k++) {
        codeChunk& ch = cs.chunks[k];
        // ch.id is still the id from an earlier draw, which is how the height laid out then is
        // found. This has to come before the id is cleared or replaced below.
        if (ch.id != 0 && rt != nullptr) {
          if (const state* s = rt->stateOf(ch.id); s != nullptr && s->h > 0) ch.h = s->h;
        }
        // With C lines to a chunk, a block of 2C + 5 lines gives C, C and 5. The lower bound of 1
        // gives an empty block one line of height.
        const int n = std::clamp(lines - static_cast<int>(k) * codeChunkLines, 1, codeChunkLines);
        // The estimate is used until a real height is known; wrapped lines can make the real one
        // larger.
        const float h = ch.h > 0 ? ch.h : static_cast<float>(n) * lineH;
        // Short blocks are drawn whole. In long ones a chunk that holds an end of the selection
        // stays drawn even out of sight, because the selection refers to its element by id.
        const bool kept = cs.chunks.size() <= pagedChunks || (ch.id != 0 && (ch.id == vs.selEnds[0] || ch.id == vs.selEnds[1]));
        if (!vs.inSight(run, 0, h, kept)) {
          // Zero marks the chunk as not drawn; its height in ch.h is kept for the next frame.
          ch.id = 0;
          continue;
        }
        // Keyed by chunk number, since a chunk's place among the drawn ones shifts as earlier
        // chunks come and go.
        c.Key(static_cast<int>(k));
        ui::Element t = c.RichText(chunkSpans(cs, k, *th.CodeColors));
        if (!wrap) t.NoWrap();
        ch.id = t.ID();
        ch.used = vs.frames;
        // Ties the element to its block and to the number of its first line, which is the chunk
        // number times the lines per chunk.
        vs.elems.push_back({t.ID(), Index, static_cast<int>(k) * codeChunkLines});
      }
      // Chunks skipped after the last drawn one are still pending in run, so this comes after the
      // loop.
      vs.flush(run);
    });
    // Comes after the loop has stamped the drawn chunks with this frame's number, so that they can
    // be told from unused ones.
    keepChunks(cs, vs.frames);
  });
  return outer;
}

ui::Element CodeBlockView::CopyButton(ui::Context& c) const {
  viewState& vs = *v;
  const Theme& th = vs.th;
  codeState& cs = codeStateOf(vs.codes, *vs.doc, Index);
  // A default time means nothing has been copied yet; without that test a clock still near its
  // start could show the mark at once.
  bool copied = cs.copiedAt != base::MonoTime{} && vs.now - cs.copiedAt < 2s;
  l10n::Messages msg{c.Locale()};
  ui::Element btn = ui::ButtonBase(c)
                        .PaddingY(th.em(0.2f))
                        .PaddingX(th.em(0.45f))
                        .Radius(5)
                        .Gap(th.em(0.3f))
                        .Label(msg.CopyCode())
                        .Disabled(Open);
  if (btn.Hovered() && !Open) btn.Background(th.Text.Alpha(0.08f));
  btn.Children([&] {
    ui::Icon(c, icon(copied ? "check.svg" : "copy.svg")).Size(th.em(0.95f), th.em(0.95f)).TextColor(th.Muted);
    ui::Text(c, copied ? msg.Copied() : msg.Copy()).FontSize(th.em(0.8f)).TextColor(th.Muted);
  });
  // While the block is still open its text is incomplete, so the click is ignored here as well as
  // the button being disabled.
  if (!Open && btn.Clicked()) {
    vs.services.WriteClipboard(Code());
    cs.copiedAt = vs.now;
    // The same two seconds as in the test for copied above; change both together, or the label's
    // return will not match the wake-up.
    c.After(2s);
  }
  return btn;
}

// Returns the column widths, measured from the first rows only and cached under the block's start
// offset. The cache holds while the block's end, its revision and the font size are unchanged.
std::vector<float> viewState::tableWidths(int i, const spanStyle& base) {
  const md::Block& b = doc->Block(i);
  tableState& ts = tables[b.Start];
  if (ts.end == b.End && ts.rev == b.Revision() && ts.size == th.FontSize) return ts.widths;
  size_t cols = std::min(b.Align.size(), maxTableColumns);
  float padX = th.em(th.TableCellPadding[0]), maxW = th.em(th.TableMaxColumn);
  std::vector<float> w(cols, 0);
  // While the table is still growing, measuring starts from the earlier widths, so columns can
  // widen but not shrink as rows arrive. A closed table is measured afresh.
  if (b.Open) {
    for (size_t k = 0; k < cols && k < ts.widths.size(); k++) w[k] = ts.widths[k];
  }
  int rows = 0;
  for (int row : doc->Children(i)) {
    // The first rows set the widths; cells further down wrap in them.
    if (rows++ >= measuredRows) break;
    spanStyle s = base;
    // Header cells are measured in the weight they are drawn with, as bold text is wider.
    if (doc->Block(row).Header) s.weight = th.StrongWeight;
    size_t k = 0;
    for (int cell : doc->Children(row)) {
      if (k >= cols) break;
      para& p = paraOf(cell, s);
      // The width stays with the paragraph, so a growing table measures only cells that have not
      // been measured yet.
      if (!p.measured) {
        // A sliced cell is wider than any column: its first slice tells as much.
        const size_t upTo = p.sliceBytes(0).second;
        float sum = 0;
        for (const auto& pc : p.pieces) {
          if (p.startOf(pc) >= upTo) break;
          sum += c->MeasureText(p.spansOf(pc, 0, upTo), 0).first;
        }
        p.width = sum;
        p.measured = true;
      }
      // The content is capped, then both paddings and one unit for the line between columns are
      // added. With a cap of 300 and padding of 6, content of 80 gives 93 and content of 500 gives
      // 313.
      w[k] = std::max(w[k], std::min(p.width, maxW) + 2 * padX + 1);
      k++;
    }
  }
  ts.widths = w;
  ts.end = b.End;
  ts.rev = b.Revision();
  ts.size = th.FontSize;
  return w;
}

// Draws the table inside a horizontal scroller, with every row using the widths from tableWidths.
// When the table has many rows, those out of sight are skipped.
ui::Element viewState::grid(int i, const spanStyle& base) {
  std::vector<float> w = tableWidths(i, base);
  const md::Block& b = doc->Block(i);
  size_t cols = w.size();
  float padX = th.em(th.TableCellPadding[0]), padY = th.em(th.TableCellPadding[1]);
  ui::Element sc = ui::ScrollHorizontal(*c).FillWidth();
  sc.Children([&] {
    ui::Element grid =
        ui::Column(*c).Border(1, th.TableBorder).Radius(th.em(0.3f)).Clip().Shrink(0).Role(ui::Role::Table);
    pageRun run;
    run.y = laidTop(grid.ID(), unitTop);
    // Guess for a row not laid out yet: one line of text, both paddings and the rule above it.
    const float rowH = th.em(th.LineHeight) + 2 * padY + 1;
    const bool paged = manyChildren(i);
    grid.Children([&] {
      // Counts skipped rows too, so stripes do not change sides while scrolling.
      int r = 0;
      for (int row : doc->Children(i)) {
        const md::Block& rb = doc->Block(row);
        bool header = rb.Header;
        // Rows out of sight are stood in for.
        if (paged) {
          blockHeight& rh = heightOf(row);
          const float h = rh.h > 0 ? rh.h : rowH;
          // Read before inSight, which is handed run and may move it on; unitTop needs the row's
          // own top.
          const double at = run.y;
          if (!inSight(run, 0, h, wantedUnit(row))) {
            // The row has no element in this frame. Its height, measured or guessed, is stored so
            // that the next frame reserves the same space.
            rh.id = 0;
            rh.h = h;
            r++;
            continue;
          }
          unitTop = at;
          c->Key(row);
        }
        ui::Element re = ui::Row(*c).Role(ui::Role::TableRow).AlignItems(ui::Stretch);
        if (paged) {
          // Links the element and the row both ways: the row's height record gets the element's
          // id, and units leads from the id back to the row.
          heights[static_cast<size_t>(row)].id = re.ID();
          units.emplace(re.ID(), row);
        }
        if (header) re.Background(th.TableHeader);
        else if (r % 2 == 1 && th.TableStripe.A != 0) re.Background(th.TableStripe);
        // The first row has no rule of its own, because the outer border already draws that edge.
        if (r > 0) re.BorderWidth(1, 0, 0, 0).BorderColor(th.TableBorder);
        if (fade && b.Open) {
          float a = fade(rb.Start);
          if (a < 1) re.Opacity(a);
        }
        spanStyle s = base;
        if (header) s.weight = th.StrongWeight;
        re.Children([&] {
          size_t k = 0;
          for (int cell : doc->Children(row)) {
            // Cells beyond the known columns are dropped, which also keeps w[k] and b.Align[k] in
            // range.
            if (k >= cols) break;
            ui::Element ce = ui::Column(*c).Width(w[k]).PaddingY(padY).PaddingX(padX).Role(
                header ? ui::Role::ColumnHeader : ui::Role::Cell);
            if (k > 0) ce.BorderWidth(0, 0, 0, 1).BorderColor(th.TableBorder);
            md::Align al = b.Align[k];
            ce.Children([&] {
              paragraph(cell, s).TextAlign(al == md::AlignCenter ? ui::Center
                                           : al == md::AlignRight ? ui::End
                                                                  : ui::Start);
            });
            k++;
          }
        });
        r++;
      }
      flush(run);
    });
  });
  return sc;
}

// Up to maxTableColumns the grid is returned directly. A wider table gets a column with the cut
// grid and, below it, a note saying how many columns are shown.
ui::Element viewState::table(int i, const spanStyle& base) {
  const md::Block& b = doc->Block(i);
  if (b.Align.size() <= maxTableColumns) return grid(i, base);
  // Columns past the last shown are left out, as a file preview leaves out rows: said below.
  ui::Element col = ui::Column(*c).FillWidth().Gap(th.em(0.4f));
  col.Children([&] {
    grid(i, base);
    const int shown = static_cast<int>(maxTableColumns);
    std::string note = o->ColumnsCut ? o->ColumnsCut(shown)
                                     : l10n::Messages{c->Locale()}.TableColumnsCut(std::to_string(shown));
    ui::Text(*c, note).FontSize(th.em(0.875f)).TextColor(th.Muted);
  });
  return col;
}

// Returns the loaded image, or null while it is loading, after a failure, or when there is no
// loader or address. The pointer is valid only as long as the caller holds keep, which shares
// ownership.
const ui::ImageSource* viewState::image(const std::string& url, std::shared_ptr<const ui::ImageSource>& keep) {
  if (!o->LoadImage || url.empty()) return nullptr;
  auto [e, made] = o->images.loadOrStore(url);
  // Only the call that creates the entry starts a load, so an image used many times is fetched
  // once. A failed entry stays in place and is not tried again here.
  if (made) {
    // The thread is detached and may outlive this view, so it works on its own copies and does not
    // capture this.
    std::thread([e = e, load = o->LoadImage, url, svc = services] {
      auto r = load(url);
      {
        // Result and done flag change under one lock, so a reader cannot see one without the
        // other. The inner scope releases it before Invalidate, so a redraw need not wait for it.
        std::lock_guard lock(e->mu);
        if (r) e->src = *r;
        else e->err = r.error();
        e->done = true;
      }
      svc.Invalidate();
    }).detach();
  }
  std::lock_guard lock(e->mu);
  keep = e->src;
  return keep.get();
}

ui::Element viewState::images(int i) {
  ui::Element row = ui::Row(*c).Wrap().Gap(th.em(0.5f)).FillWidth();
  row.Children([&] {
    const auto& in = doc->Inlines(i);
    // Next leads past an image's inner inlines, so its alternative text is not visited as content.
    // The lower bound k + 1 makes the loop advance even where Next is not beyond k.
    for (size_t k = 0; k < in.size(); k = std::max(static_cast<size_t>(in[k].Next), k + 1)) {
      const md::Inline& x = in[k];
      if (x.Kind != md::InlineImage) continue;
      size_t end = std::min(static_cast<size_t>(std::max(x.Next, 0)), in.size());
      // The alternative text is made from the inlines inside the image: with k = 4 and Next = 7
      // those are 5 and 6. The max with k + 1 gives an empty range, not a reversed one, when there
      // are none.
      std::string alt = md::PlainText(std::vector<md::Inline>(in.begin() + static_cast<std::ptrdiff_t>(k + 1),
                                                              in.begin() + static_cast<std::ptrdiff_t>(std::max(end, k + 1))));
      // Declared inside the loop body so that it holds the image until the element has been made
      // from src.
      std::shared_ptr<const ui::ImageSource> keep;
      const ui::ImageSource* src = image(x.Dest, keep);
      if (src == nullptr || x.Pending) {
        // The visible text falls back to a localised word when there is no alternative text, while
        // the accessibility label stays as the document gave it.
        std::string shown = alt.empty() ? l10n::Messages{c->Locale()}.Image() : alt;
        ui::Row(*c)
            .PaddingY(th.em(0.5f))
            .PaddingX(th.em(0.75f))
            .Radius(th.em(0.3f))
            .Background(th.CodeBackground)
            .Label(alt)
            .Access([](platform::AccessNode& n) { n.Role = ui::accessImage; })
            .Children([&] { ui::Text(*c, shown).TextColor(th.Muted).FontSize(th.em(0.875f)); });
        continue;
      }
      ui::Element im = ui::Image(*c, *src);
      im.Radius(th.em(0.3f)).MaxWidthPercent(100).Label(alt);
      if (!x.Title.empty()) ui::Tooltip(im, x.Title);
    }
  });
  return row;
}

}  // namespace vexa::ui::markdown
