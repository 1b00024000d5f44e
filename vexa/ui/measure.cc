/*
 * Lays text out as if every code point had the same advance, and keeps recent results for reuse. A
 * request is hashed and looked up in a small table under a mutex; on a miss its text is decoded to
 * runes, cut into line spans, and the spans become positioned lines of glyphs. Selections are
 * later computed from such a layout with the same advance arithmetic, and positions are rune
 * indexes, not bytes. Faces sit in a process-wide map with its own mutex, and an atomic pointer
 * decides which measurer callers share.
 */
#include "vexa/ui/measure.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

#include "base/utf8.h"

namespace vexa::ui {

struct textFont {
  float size = 0;
};

namespace {

std::mutex fixedFontsMu;
// Callers hold fixedFontsMu. The map is allocated once and never deleted, so faces stay valid even
// while statics are destroyed at exit.
std::map<float, std::unique_ptr<textFont>>& fixedFonts() {
  static auto* m = new std::map<float, std::unique_ptr<textFont>>();
  return *m;
}

constexpr float defaultSize = 14;
constexpr float fitSlack = 0.001f;

float sizeOf(const textRequest& r) { return r.Style.Size > 0 ? r.Style.Size : defaultSize; }

// The table of recent requests: sets of a few ways each, so that two texts of one window
// whose hashes share a set both stay; the least recently asked way of a full set goes.
constexpr size_t keptSets = 128, keptWays = 4;

}  // namespace

// Fields left out, such as Align or MaxLines, only cause collisions; the full comparison of
// requests in the lookup settles those.
size_t hashRequest(const textRequest& r) {
  std::hash<std::string_view> h;
  size_t k = h(r.Text);
  auto mix = [&](size_t v) { k = (k ^ v) * 0x100000001b3ull; };
  // Sizes and widths by their bits, a zero of either sign as one so that equal requests hash
  // alike, spread down to the low bits the tables index by: round values leave those zero.
  auto bits = [](float v) { return v == 0 ? size_t(0) : size_t(std::bit_cast<uint32_t>(v)); };
  auto spread = [](size_t v) {
    v *= 0xff51afd7ed558ccdull;
    return v ^ (v >> 32);
  };
  if (!r.Style.Family.empty()) mix(h(r.Style.Family));
  mix(spread(bits(r.Style.Size)));
  mix(spread(bits(r.Width)));
  mix(size_t(r.Style.Weight) << 1 | size_t(r.Style.Italic));
  if (!r.Spans.empty()) mix(h(r.Spans));
  return k;
}

laidTextRef fixedAdvanceMeasurer::layout(const textRequest& r) {
  const size_t key = hashRequest(r);
  // Index of the set's first way: key 130 gives set 2, so slots 8 to 11.
  const size_t set = key % keptSets * keptWays;
  {
    std::lock_guard lock(mu_);
    layouts++;
    if (kept_.empty()) kept_.resize(keptSets * keptWays);
    for (size_t w = set; w < set + keptWays; w++) {
      kept& k = kept_[w];
      // The measurer's factors are public and may change between calls, so an entry counts only if
      // it was made with the present ones.
      if (k.text && k.key == key && k.gen == gen && k.advance == advance && k.lineHeight == lineHeight &&
          k.text->Params == r) {
        k.used = ++asked_;
        return k.text;
      }
    }
  }
  // Made with the lock released, so a long text does not hold up other threads. Two threads
  // missing on the same request may each make a layout.
  laidTextRef out = make(r);
  std::lock_guard lock(mu_);
  kept* old = &kept_[set];
  // Stops at the first empty way; in a full set it ends on the one with the lowest `used`.
  for (size_t w = set; w < set + keptWays && old->text; w++) {
    if (!kept_[w].text || kept_[w].used < old->used) old = &kept_[w];
  }
  *old = kept{key, advance, lineHeight, gen, ++asked_, out};
  return out;
}

laidTextRef fixedAdvanceMeasurer::make(const textRequest& r) const {
  auto out = std::make_shared<laidText>();
  out->Params = r;
  // A window's first frame lays out every text it shows: the runes and line spans go to
  // buffers kept by the thread rather than new ones each text.
  thread_local std::u32string runes;
  runes.clear();
  runes.reserve(r.Text.size());
  for (size_t i = 0; i < r.Text.size();) {
    const auto ch = static_cast<unsigned char>(r.Text[i]);
    if (ch < 0x80) {
      runes.push_back(ch);
      i++;
      continue;
    }
    base::utf8::Decoded d = base::utf8::Decode(std::string_view(r.Text).substr(i));
    runes.push_back(d.rune);
    i += d.size;
  }
  float size = sizeOf(r);
  // Letter spacing is added as is, not scaled: size 14 at 0.5 with spacing 1 advances 8.
  float adv = advance * size + r.Style.LetterSpacing;
  float lh = (r.Style.LineHeight > 0 ? r.Style.LineHeight : lineHeight) * size;
  bool wrap = r.Width > 0 && !r.NoWrap;
  int n = static_cast<int>(runes.size());

  struct span {
    int start, end, next;
    float w;
  };
  thread_local std::vector<span> spans;
  spans.clear();
  // One pass per newline-separated paragraph. The bound includes n so that empty text still yields
  // one empty line.
  for (int a = 0; a <= n;) {
    int b = a;
    while (b < n && runes[static_cast<size_t>(b)] != U'\n') b++;
    int i = a;
    do {
      int start = i, end = i, j = i;
      float visible = 0;
      bool any = false;
      while (j < b) {
        if (runes[static_cast<size_t>(j)] == U' ') {
          j++;
          continue;
        }
        int k = j;
        while (k < b && runes[static_cast<size_t>(k)] != U' ') k++;
        // Measured from the line's start, so spaces before and between words count, while spaces
        // after the last word that fits do not.
        float endW = static_cast<float>(k - start) * adv;
        // At advance 7 and width 35, "hello world" takes "hello" (35) and refuses "world" (77).
        // The slack keeps rounding from rejecting an exact fit.
        if (!wrap || endW <= r.Width + fitSlack || (r.NoBreakWords && !any)) {
          any = true;
          visible = endW;
          end = j = k;
          continue;
        }
        if (!any) {
          // A word wider than the line breaks where the width ends, one rune at least.
          int room = static_cast<int>(std::floor((r.Width + fitSlack) / adv)) - (j - start);
          // At width 30 and advance 7 a long word is cut after 4 runes. With a minimum of zero, a
          // width below one advance would never move past the word's start.
          end = j + std::clamp(room, 1, k - j);
          visible = static_cast<float>(end - start) * adv;
          any = true;
        }
        break;
      }
      // A line with no word keeps its spaces as glyphs but has width 0.
      if (!any) end = j;
      int next = end;
      if (wrap && end < b) {
        while (next < b && runes[static_cast<size_t>(next)] == U' ') next++;
      }
      // The newline belongs to the line it ends, and stepping past b also ends the loop for this
      // paragraph.
      if (next >= b) next = b < n ? b + 1 : b;
      spans.push_back(span{start, end, next, visible});
      i = next;
    } while (i < b);
    if (b >= n) break;
    a = b + 1;
    if (a == n) {
      spans.push_back(span{n, n, n, 0});
      break;
    }
  }
  if (r.MaxLines > 0 && static_cast<int>(spans.size()) > r.MaxLines) {
    spans.resize(static_cast<size_t>(r.MaxLines));
    out->Truncated = true;
    span& last = spans.back();
    // Only width is added for the ellipsis, one advance if none is given; no glyph is made for it.
    float ell = static_cast<float>(r.Ellipsis.empty() ? 1 : base::utf8::RuneCount(r.Ellipsis)) * adv;
    last.w += ell;
    if (wrap) last.w = std::min(last.w, r.Width);
    // The last kept line takes over the dropped runes' indexes, though its glyphs still stop at
    // `end`.
    last.next = n;
  }
  float width = 0;
  const textFont* font = fixedFont(size);
  out->Lines.reserve(spans.size());
  for (size_t li = 0; li < spans.size(); li++) {
    const span& s = spans[li];
    textLine l;
    l.Width = s.w;
    l.Height = lh;
    l.Y = static_cast<float>(li) * lh;
    l.Ascent = 0.8f * size;
    l.Descent = 0.2f * size;
    // Spare height is split evenly above and below: size 14 in a 17.5 line puts the first baseline
    // at 1.75 + 11.2 = 12.95.
    l.Baseline = l.Y + (lh - size) / 2 + l.Ascent;
    l.Start = s.start;
    l.End = s.next;
    l.RTL = r.RTL;
    if (r.Width > 0) {
      // Negative when an unwrapped line overflows, which moves centred or right-aligned text left
      // of 0.
      float free = r.Width - s.w;
      bool right = r.Align == textRight || (r.Align == textEnd && !r.RTL) || (r.Align == textStart && r.RTL);
      if (r.Align == textCenter) l.X = free / 2;
      else if (right) l.X = free;
    }
    if (s.end > s.start) l.Glyphs.reserve(static_cast<size_t>(std::min(s.end, n) - s.start));
    for (int i = s.start; i < s.end && i < n; i++) {
      textGlyph g;
      g.Font = font;
      g.ID = static_cast<uint32_t>(runes[static_cast<size_t>(i)]);
      g.Size = size;
      g.X = l.X + static_cast<float>(i - s.start) * adv;
      g.Advance = adv;
      g.Cluster = i;
      g.Runes = 1;
      g.RTL = r.RTL;
      l.Glyphs.push_back(g);
    }
    width = std::max(width, s.w);
    out->Lines.push_back(std::move(l));
  }
  out->Width = width;
  out->Height = static_cast<float>(out->Lines.size()) * lh;
  return out;
}

void fixedAdvanceMeasurer::selection(const laidText& t, int start, int end, std::vector<Rect>& out) {
  // Uses the measurer's present advance, so t must have been laid out with the same one.
  float adv = advance * sizeOf(t.Params) + t.Params.Style.LetterSpacing;
  for (const textLine& l : t.Lines) {
    int a = std::max(start, l.Start), b = std::min(end, l.End);
    // An empty range yields a zero-width rectangle on the line holding that rune; at a wrap point
    // that is the later line.
    if (b <= a && !(start == end && start >= l.Start && start < l.End)) continue;
    float x0 = l.X + static_cast<float>(a - l.Start) * adv;
    // Spaces skipped at a wrap and the newline lie past the line's width, so they add nothing.
    float x1 = std::min(l.X + static_cast<float>(b - l.Start) * adv, l.X + l.Width);
    out.push_back(Rect{x0, l.Y, std::max(x1 - x0, 0.0f), l.Height});
  }
}

const textFont* fixedFont(float size) {
  // Faces are never dropped, so the thread's last one needs no lock.
  thread_local float lastSize = 0;
  thread_local const textFont* last = nullptr;
  if (last && lastSize == size) return last;
  std::lock_guard<std::mutex> lock(fixedFontsMu);
  auto& f = fixedFonts()[size];
  if (!f) f = std::make_unique<textFont>(textFont{size});
  lastSize = size;
  last = f.get();
  return last;
}

// The address must match as well as the size, so a face of equal size made elsewhere gives 0.
float fixedFontSize(const textFont* f) {
  if (!f) return 0;
  std::lock_guard<std::mutex> lock(fixedFontsMu);
  auto it = fixedFonts().find(f->size);
  return it != fixedFonts().end() && it->second.get() == f ? f->size : 0;
}

textMeasurer& defaultMeasurer() {
  static fixedAdvanceMeasurer* m = new fixedAdvanceMeasurer();
  return *m;
}

namespace {
std::atomic<textMeasurer*> installedMeasurer{nullptr};
}  // namespace

textMeasurer& sharedMeasurer() {
  textMeasurer* m = installedMeasurer.load(std::memory_order_acquire);
  return m ? *m : defaultMeasurer();
}

// The release store pairs with the acquire load in sharedMeasurer, so a thread that sees the
// pointer also sees the measurer fully built. References handed out earlier keep naming the
// previous one.
void installMeasurer(textMeasurer* m) { installedMeasurer.store(m, std::memory_order_release); }

}  // namespace vexa::ui
