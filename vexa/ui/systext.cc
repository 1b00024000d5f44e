#include "vexa/ui/systext.h"

#include <atomic>

namespace vexa::ui {

namespace {

std::atomic<text::System*> installed{nullptr};

}  // namespace

text::System& fieldSystem() {
  text::System* s = installed.load();
  return s ? *s : text::shared();
}

void useFieldSystem(text::System* s) { installed.store(s); }

text::Style toStyle(const textStyleRequest& s) {
  text::Style o;
  o.Family = s.Family;
  o.Size = s.Size;
  o.Weight = s.Weight;
  o.Italic = s.Italic;
  o.LineHeight = s.LineHeight;
  o.LetterSpacing = s.LetterSpacing;
  o.Features = s.Features;
  o.Lang = s.Lang;
  return o;
}

text::Params toParams(const textRequest& r) {
  text::Params p;
  p.Text = r.Text;
  p.Style = toStyle(r.Style);
  p.Width = r.Width;
  p.MaxLines = r.MaxLines;
  p.Ellipsis = r.Ellipsis;
  p.NoWrap = r.NoWrap;
  p.Align = r.Align;
  p.RTL = r.RTL;
  p.KeepSpaces = r.KeepSpaces;
  p.NoBreakWords = r.NoBreakWords;
  p.Indent = r.Indent;
  p.Justify = r.Justify;
  p.Spans = r.Spans;
  return p;
}

laidTextRef mirror(const text::LayoutRef& l, const textRequest& r) {
  auto out = std::make_shared<laidText>();
  out->Params = r;
  if (!l) return out;
  out->Lines.reserve(l->Lines.size());
  for (const text::Line& line : l->Lines) {
    textLine& m = out->Lines.emplace_back();
    m.X = line.X;
    m.Y = line.Y;
    m.Width = line.Width;
    m.Height = line.Height;
    m.Baseline = line.Baseline;
    m.Ascent = line.Ascent;
    m.Descent = line.Descent;
    m.Start = line.Start;
    m.End = line.End;
    m.RTL = line.RTL;
  }
  out->Width = l->Width;
  out->Height = l->Height;
  out->Truncated = l->Truncated;
  out->native = l;
  return out;
}

const text::Layout* nativeOf(const laidText& t) { return static_cast<const text::Layout*>(t.native.get()); }

laidTextRef systemMeasurer::layout(const textRequest& r) { return mirror(sys_.Layout(toParams(r)), r); }

void systemMeasurer::selection(const laidText& t, int start, int end, std::vector<Rect>& out) {
  const text::Layout* l = nativeOf(t);
  if (!l) return;
  std::vector<text::Rect> rects;
  l->AppendSelection(rects, start, end, false);
  for (const text::Rect& r : rects) out.push_back(toRect(r));
}

}  // namespace vexa::ui
