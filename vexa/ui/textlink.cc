// The adapter between the toolkit's text interfaces and the text system: requests and
// results copied field for field, faces passed through as the opaque textFont.

#include "vexa/ui/textlink.h"

#include <algorithm>

#include "vexa/ui/painter.h"

namespace vexa::ui {

namespace {

// Translates requests and results between the toolkit's types and the text system's, and keeps the
// translated layouts for reuse. A request enters through layout, which tries the table of recent
// requests, then asks the System, then looks for a live copy of the layout it got, and calls
// copyOf only when none fits. A copy made from a layout carries it in Source, from which selection
// and Decorate answer later. mu_ guards the table, the map and the frame counter, and is released
// while the System lays out.
const text::Font* fontOf(const textFont* f) { return reinterpret_cast<const text::Font*>(f); }
// Must stay the exact inverse of fontOf: a textFont pointer is a text::Font pointer under another
// type, to be handed back but not read through.
const textFont* faceOf(const text::Font* f) { return reinterpret_cast<const textFont*>(f); }

}  // namespace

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

namespace {

textGlyph glyphOf(const text::Glyph& g) {
  // Filled by position, so the order must follow textGlyph's declaration; two swapped fields of
  // one type would still compile. The same goes for the image conversions below.
  return textGlyph{faceOf(g.Font), g.ID, g.Size, g.X, g.Y, g.Advance, g.Cluster, g.Runes, g.RTL, g.Object};
}

glyphImage imageOf(const text::GlyphImage& g) {
  return glyphImage{g.OK, g.Colored, g.Subpixel, g.Thin, g.X, g.Y, g.W, g.H, g.Left, g.Top};
}

text::GlyphImage imageOf(const glyphImage& g) {
  return text::GlyphImage{g.OK, g.Colored, g.Subpixel, g.Thin, g.X, g.Y, g.W, g.H, g.Left, g.Top};
}

std::shared_ptr<laidText> copyOf(const textRequest& r, const text::LayoutRef& l) {
  auto out = std::make_shared<laidText>();
  out->Params = r;
  // Without a layout the copy holds just its request, with no lines and no Source, and nativeOf
  // answers null for it.
  if (!l) return out;
  out->Width = l->Width;
  out->Height = l->Height;
  out->Truncated = l->Truncated;
  out->Lines.reserve(l->Lines.size());
  for (const text::Line& ln : l->Lines) {
    textLine t;
    t.X = ln.X, t.Y = ln.Y, t.Width = ln.Width, t.Height = ln.Height, t.Baseline = ln.Baseline;
    t.Ascent = ln.Ascent, t.Descent = ln.Descent, t.Start = ln.Start, t.End = ln.End, t.RTL = ln.RTL;
    t.Glyphs.reserve(ln.Glyphs.size());
    for (const text::Glyph& g : ln.Glyphs) t.Glyphs.push_back(glyphOf(g));
    out->Lines.push_back(std::move(t));
  }
  out->Source = std::make_shared<textSource>(textSource{l});
  return out;
}

}  // namespace

laidTextRef mirror(const text::LayoutRef& l, const textRequest& r) { return copyOf(r, l); }

const text::Layout* nativeOf(const laidText& t) { return t.Source ? t.Source->layout.get() : nullptr; }

size_t systemText::requestHash::operator()(const textRequest& r) const { return hashRequest(r); }

namespace {

// Slots of the table of recent requests, and how many frames a kept copy may go unused.
constexpr size_t keptSlots = 1024;
constexpr uint64_t keptFrames = 4;

}  // namespace

void systemText::BeginFrame() {
  // The System starts its frame before mu_ is taken, so its work is not done under the adapter's
  // lock.
  sys_.BeginFrame();
  std::lock_guard lock(mu_);
  ++frame_;
  for (keptCopy& k : byRequest_) {
    // A copy last used in frame 10 goes when frame 14 begins. Slots holding a key without a text
    // are left alone, so a request seen once still counts as seen in later frames.
    if (k.text && frame_ - k.used >= keptFrames) k = keptCopy{};
  }
}

laidTextRef systemText::layout(const textRequest& r) {
  // Read before the lookup and the layout, so a copy made while the generation changes is filed
  // under the old one, and the next call that reads the new one clears it.
  uint64_t gen = sys_.Generation();
  size_t key = requestHash()(r);
  bool again = false;
  {
    std::lock_guard lock(mu_);
    if (gen != gen_ || byRequest_.empty()) byRequest_.assign(keptSlots, keptCopy{}), gen_ = gen;
    // Hashes that leave the same remainder share a slot and push each other out, such as 5 and
    // 1029. An equal hash is not enough for a hit, so the whole request is compared below.
    keptCopy& k = byRequest_[key % keptSlots];
    if (k.key == key) {
      k.used = frame_;
      if (k.text && k.text->Params == r) return k.text;
      // The first call for a request leaves only its key in the slot. The second finds the key
      // without a text, sets this flag and stores the copy, and the third is answered from the
      // table.
      again = true;
    }
  }
  text::LayoutRef l = sys_.Layout(toParams(r));
  std::lock_guard lock(mu_);
  // The key is a bare address. A live copy holds its layout through Source, so that address cannot
  // be reused meanwhile; once the copy is gone the weak pointer has expired and the slot is filled
  // again.
  auto& slot = copies_[l.get()];
  laidTextRef have = slot.lock();
  if (!have || !(have->Params == r)) {
    std::shared_ptr<laidText> made = copyOf(r, l);
    slot = made;
    have = made;
  }
  if (copies_.size() >= sweepAt_) {
    // have still holds the current copy, so its entry survives the sweep. Doubling the limit keeps
    // sweeps rare: 40 entries left set it to 80, while 20 leave it at 64.
    std::erase_if(copies_, [](const auto& kv) { return kv.second.expired(); });
    sweepAt_ = std::max<size_t>(64, copies_.size() * 2);
  }
  // A generation that moved on while the System laid out keys nothing.
  if (gen == gen_) byRequest_[key % keptSlots] = keptCopy{key, again ? have : laidTextRef{}, frame_};
  return have;
}

void systemText::selection(const laidText& t, int start, int end, std::vector<Rect>& out) {
  // A text without a Source did not come from a System layout, so the default measurer answers.
  // Both ways add to out without clearing it.
  if (!t.Source) {
    defaultMeasurer().selection(t, start, end, out);
    return;
  }
  std::vector<text::Rect> rects;
  t.Source->layout->AppendSelection(rects, start, end, false);
  for (const text::Rect& r : rects) out.push_back(Rect{r.X, r.Y, r.W, r.H});
}

base::Status systemText::RegisterFont(std::string data, std::string family) {
  // The System receives a view of data's bytes, which live only until this call returns.
  return sys_.RegisterFont(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()), family);
}

std::vector<FontFamily> systemText::FontFamilies() {
  std::vector<FontFamily> out;
  for (const text::FontFamily& f : sys_.FontFamilies()) out.push_back(FontFamily{f.Name, f.Monospaced, f.Registered});
  return out;
}

glyphImage systemText::Glyph(const textFont* f, uint32_t id, float scale, float x, Shade shade, bool opaque) {
  return imageOf(sys_.Glyph(fontOf(f), id, scale, x, shade, opaque));
}

glyphImage systemText::GlyphRun(const textFont* f, std::span<const uint32_t> ids, std::span<const float> xs,
                                float scale, Shade shade, bool opaque) {
  return imageOf(sys_.GlyphRun(fontOf(f), ids, xs, scale, shade, opaque));
}

bool systemText::Shares(const glyphImage& a, float ax, float ay, const glyphImage& b, float bx, float by) {
  return sys_.Shares(imageOf(a), ax, ay, imageOf(b), bx, by);
}

glyphImage systemText::Mask(uint64_t key, const std::function<maskView()>& draw) {
  return imageOf(sys_.Mask(key, [&draw] {
    maskView v = draw();
    text::maskPixels m;
    if (v.w <= 0 || v.h <= 0) return m;
    m.w = v.w, m.h = v.h;
    // The pixels are copied because m is returned after v has gone. An empty mask returned
    // earlier, with no pixels.
    m.pix.assign(v.pix.begin(), v.pix.end());
    return m;
  }));
}

std::vector<textStroke> systemText::Decorate(const laidText& l, int li, int i, int j, float x, float y, float scale,
                                             int kind, float thick) {
  std::vector<textStroke> out;
  if (!l.Source) return out;
  // Any kind other than decoStrike is drawn as an underline.
  text::Decoration d = kind == decoStrike ? text::Decoration::Strikethrough : text::Decoration::Underline;
  for (const text::Stroke& s : sys_.Decorate(l.Source->layout.get(), li, i, j, d, x, y, scale, thick)) {
    out.push_back(textStroke{s.X0, s.X1, s.Top, s.Bottom});
  }
  return out;
}

// The renderers draw from the scene's atlases behind the System's; they only read them.
scene::Atlas* systemText::MaskAtlas() { return const_cast<scene::Atlas*>(text::sceneAtlasOf(sys_.MaskAtlas())); }
scene::Atlas* systemText::ColorAtlas() { return const_cast<scene::Atlas*>(text::sceneAtlasOf(sys_.ColorAtlas())); }

fontMetrics systemText::Metrics(const textStyleRequest& style) {
  text::lineMetrics m = sys_.Metrics(toStyle(style));
  return fontMetrics{m.ascent, m.descent, m.lineHeight};
}

float systemText::FontSize(const textFont* f) { return f ? fontOf(f)->Size : 0; }

bool systemText::Alone(std::u32string_view runes, const textStyleRequest& style,
                       const std::function<void(const textGlyph&)>& glyph) {
  return sys_.Alone(runes, toStyle(style), [&glyph](const text::Glyph& g) { glyph(glyphOf(g)); });
}

std::vector<textSpan> systemText::DecodeSpans(std::string_view encoded) {
  std::vector<textSpan> out;
  for (const text::Span& s : text::DecodeSpans(encoded)) {
    out.push_back(textSpan{s.End, s.ObjectWidth, s.ObjectHeight, s.ObjectDescent, s.BaselineShift});
  }
  return out;
}

systemText& sharedSystemText() {
  // Never deleted, so windows and statics that still point to it at process exit find it alive.
  static systemText* t = new systemText(text::shared());
  return *t;
}

void installSystemText() {
  static std::once_flag once;
  // The flag stays set for the life of the process, so calling this again after the three have
  // been reset to null does not install them again.
  std::call_once(once, [] {
    systemText& t = sharedSystemText();
    installMeasurer(&t);
    installText(&t);
    installTextRaster(&t);
  });
}

}  // namespace vexa::ui
