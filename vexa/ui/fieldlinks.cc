// What the window's painter calls of the text parts: fields draw through it, and selectable
// texts show their part of the selection.

#include <vector>

#include "vexa/ui/editor.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/fieldpaint.h"
#include "vexa/ui/painter.h"
#include "vexa/ui/selection.h"
#include "vexa/ui/textparts.h"

namespace vexa::ui {

namespace {

// The field painter over the window's painter.
class sceneFieldPainter final : public fieldPainter {
 public:
  explicit sceneFieldPainter(Painter& p) : p_(p) {}

  float scale() const override { return p_.scale; }
  const Theme& theme() const override { return p_.themeOrContext(); }
  base::MonoTime now() const override { return p_.Now(); }
  // The painter's current clip is saved here because the pop operation recorded for the scene does
  // not restore the painter's own copy; popClip puts it back.
  void pushClip(Rect r) override {
    clips_.push_back(p_.clip);
    const float square[4] = {0, 0, 0, 0};
    p_.pushClip(r, square);
  }
  void popClip() override {
    // A pop without a matching push adds nothing to the scene.
    if (clips_.empty()) return;
    scene::Op pop;
    pop.Kind = scene::OpPopClip;
    p_.add(pop);
    p_.clip = clips_.back();
    clips_.pop_back();
  }
  void fill(Rect r, Color c) override { p_.Fill(r, c); }
  // Takes device pixels and converts them to the painter's units: at scale 2, a width of 3 becomes
  // 1.5. A scale of zero or less counts as 1.
  void fillPixels(Rect px, Color c) override {
    float s = p_.scale > 0 ? p_.scale : 1;
    p_.Fill(Rect{px.X / s, px.Y / s, px.W / s, px.H / s}, c);
  }
  void textBackgrounds(const laidText& l, float x, float y, const textStyle& ts, const stylePaint* sp) override {
    p_.textBackgrounds(&l, x, y, ts, spans(sp));
  }
  void textGlyphs(const laidText& l, float x, float y, Color c, const textStyle& ts, const stylePaint* sp) override {
    p_.textForeground(&l, x, y, c, ts, spans(sp));
  }
  void textGlyphsKept(const laidTextRef& l, float x, float y, Color c, const textStyle& ts, const stylePaint* sp,
                      glyphMemo& memo) override {
    p_.textForeground(l, x, y, c, ts, spans(sp), memo);
  }
  void after(base::Duration d) override { p_.After(d); }

 private:
  // Style ranges paint only their colours here; their weights are in the layout already.
  const spanPaint* spans(const stylePaint* sp) {
    // The result points at sp_, which the next call overwrites, so each draw call uses it at once.
    // Null means no style ranges to paint.
    if (!sp || !sp->any()) return nullptr;
    sp_.ends = sp->ends;
    sp_.spans.assign(sp->ends.size(), paintSpan{});
    for (size_t i = 0; i < sp->ends.size() && i < sp->colors.size(); i++) sp_.spans[i].color = sp->colors[i];
    return &sp_;
  }

  Painter& p_;
  std::vector<Rect> clips_;
  spanPaint sp_;
};

}  // namespace

// Installs the hooks through which the painter reaches fields and selections, so it must run
// before they are called.
void linkTextPainting(engine& rt) {
  paintLinks& links = paintOf(rt).links;
  links.paintInput = [](Painter& p, node* e) {
    // Made anew for each field, so its stack of clips starts empty.
    sceneFieldPainter fp(p);
    paintInput(e, fp);
  };
  links.selection = [](state* st) -> std::optional<textSelectionRange> {
    std::optional<shownSelection> s = selectionOf(st);
    // No selection in this element is passed on as an empty optional, not as an empty range.
    if (!s) return std::nullopt;
    return textSelectionRange{s->scope, s->start, s->end};
  };
  // The hook keeps a bare pointer and reads the selection at each call, so the engine must outlive
  // it.
  engine* e = &rt;
  links.activeScope = [e] { return textPartsOf(*e).selection.scope; };
}

}  // namespace vexa::ui
