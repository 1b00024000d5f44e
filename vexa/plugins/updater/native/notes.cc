/*
 * Turns parsed release notes into toolkit elements. The entry point settles the direction once for
 * the whole document, then one style object walks the blocks: lists and quotes recurse into their
 * own blocks, while paragraphs and headings hand their inline runs to a second recursion that
 * nests bold, italic and links. The gaps, markers and heading sizes come from native.cc. The
 * callbacks capture locals by reference, so this relies on Children running them before it
 * returns.
 */
#include "vexa/plugins/updater/native/native.h"
#include "vexa/plugins/updater/native/window.h"
#include "vexa/ui/components.h"
#include "vexa/ui/widgets.h"

namespace vexa::updater::native {

using markdown::Block;
using markdown::BlockKind;
using markdown::Inline;
using markdown::InlineKind;

namespace {

struct notesStyle {
  // Held by reference: the theme must outlive this object, which lives for one call of notes.
  const ui::Theme& t;
  bool rtl;

  float base() const { return t.FontSize > 0 ? t.FontSize : 13; }
  // Code is set slightly smaller than the text around it: 12 at a base of 13, 24 at 26.
  float code() const { return base() * 12 / 13; }
  ui::Color codeBackground() const { return t.Dark ? ui::Color{255, 255, 255, 31} : ui::Color{0, 0, 0, 26}; }

  void inlines(ui::Context& ctx, const std::vector<Inline>& in) const {
    for (const Inline& x : in) {
      switch (x.Kind) {
        case InlineKind::TextInline: ui::Text(ctx, x.Text); break;
        case InlineKind::CodeInline:
          ui::Text(ctx, x.Text).Font("monospace").FontSize(code()).TextBackground(codeBackground());
          break;
        case InlineKind::EmphasisInline:
          ctx.RichText({}).Italic().Children([&] { inlines(ctx, x.Children); });
          break;
        case InlineKind::StrongInline:
          ctx.RichText({}).Bold().Children([&] { inlines(ctx, x.Children); });
          break;
        case InlineKind::LinkInline:
          // The label stays empty because the link's content is added as children, which lets it
          // hold bold or code.
          ui::Link(ctx, "", x.URL).Children([&] { inlines(ctx, x.Children); });
          break;
      }
    }
  }

  ui::Element paragraph(ui::Context& ctx, const std::vector<Inline>& in) const {
    return ctx.RichText({}).Selectable().Children([&] { inlines(ctx, in); });
  }

  void blocks(ui::Context& ctx, const std::vector<Block>& bs, bool tight, int depth) const {
    // The gap is a top margin set on the element that block returns, so each kind of block gets
    // its spacing in this one place.
    for (size_t i = 0; i < bs.size(); i++) block(ctx, bs[i], depth).Margin(blockGap(bs, i, tight), 0, 0, 0);
  }

  ui::Element block(ui::Context& ctx, const Block& b, int depth) const {
    switch (b.Kind) {
      case BlockKind::HeadingBlock: return paragraph(ctx, b.Inlines).FontSize(headingSize(base(), b.Level)).Bold();
      case BlockKind::ListBlock:
        return ui::Column(ctx).Children([&] {
          for (size_t i = 0; i < b.Items.size(); i++) {
            ui::Element r = ui::Row(ctx).AlignItems(ui::Start);
            if (rtl) r.Reverse();
            r.Children([&] {
              // A fixed width that does not shrink lines up the item texts whatever the marker's
              // length.
              ui::Element m = ui::Text(ctx, marker(b.Ordered, i, depth)).Width(20).Shrink(0);
              if (rtl) {
                // The four values run top, right, bottom, left. In the reversed row the marker
                // stands to the right of the text, so its 6 points of space go on the left.
                m.Padding(0, 0, 0, 6);
              } else {
                m.TextAlign(ui::End).Padding(0, 6, 0, 0);
              }
              // Blocks in an item are tight, and the depth grows here alone, so a list inside a
              // quote keeps the bullet of the quote's own depth.
              ui::Column(ctx).Grow(1).Children([&] { blocks(ctx, b.Items[i], true, depth + 1); });
            });
          }
        });
      case BlockKind::QuoteBlock: {
        ui::Element q = ui::Column(ctx).BorderColor(t.Border).TextColor(t.TextMuted);
        if (rtl) {
          q.BorderWidth(0, 3, 0, 0).Padding(0, 10, 0, 0);
        } else {
          q.BorderWidth(0, 0, 0, 3).Padding(0, 0, 0, 10);
        }
        return q.Children([&] { blocks(ctx, b.Blocks, false, depth); });
      }
      case BlockKind::CodeBlock:
        // Long code lines scroll sideways instead of wrapping, which keeps their indentation
        // readable.
        return ui::ScrollHorizontal(ctx).Background(codeBackground()).Radius(3).Children([&] {
          ui::Text(ctx, b.Text).Font("monospace").FontSize(code()).NoWrap().Padding(6, 8, 6, 8).Selectable();
        });
      case BlockKind::RuleBlock: return ui::Divider(ctx);
      case BlockKind::ParagraphBlock: break;
    }
    return paragraph(ctx, b.Inlines);
  }
};

}  // namespace

void notes(ui::Context& ctx, const ui::Theme& t, const std::vector<Block>& blocks) {
  // The direction follows the notes' own text, not the interface language, so Hebrew notes are
  // mirrored in an English prompt too.
  notesStyle style{t, rightToLeft(blocks)};
  ui::Column(ctx).Children([&] { style.blocks(ctx, blocks, false, 0); });
}

}  // namespace vexa::updater::native
