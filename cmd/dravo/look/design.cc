/*
 * Measures and shortens text, builds small widgets such as badges, path lines, buttons and a
 * switch, and dresses elements in borders and shadows taken from a palette. Widths pass through
 * natural and cuts through fitCut; each keeps its results in a map that lives for the whole run
 * and is emptied once it outgrows its limit. Nothing locks these maps or the shared segmenter, so
 * all calls must come from one thread. Path lines and one-line texts depend on the width laid out
 * in the frame before, so cuts and tooltips settle one frame late. The button functions lead to
 * kindButtonEl, which picks the colours, applies face and reports the click.
 */
#include "cmd/dravo/look/design.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/textutil.h"
#include "base/utf8.h"
#include "vexa/internal/text/edit.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/motion.h"
#include "vexa/ui/span.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
using namespace std::chrono_literals;

namespace {

constexpr std::string_view ellipsis = "…";

ui::Color black(uint8_t a) { return ui::Color{0, 0, 0, a}; }
ui::Color white(uint8_t a) { return ui::Color{255, 255, 255, a}; }

bool hasBreak(std::string_view s) { return s.find_first_of("\n\r\t") != std::string_view::npos; }

}  // namespace

// A text, a size and a whole number folded into one hash.
size_t textKeyHash::operator()(const textKey& k) const {
  // The text is hashed as a view, so a lookup can be made with a borrowed textKey and needs no
  // string copy; an owned string is made only when an entry is stored.
  size_t h = std::hash<std::string_view>{}(k.text);
  for (size_t v : {std::hash<float>{}(k.size), std::hash<int>{}(k.n)}) h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

std::unordered_map<measureKey, float, textKeyHash, textKeyEqual>& measured() {
  // Allocated once and never freed, so the map is still usable by code that runs while the
  // program's statics are being destroyed. The same holds for cuts.
  static auto* m = new std::unordered_map<measureKey, float, textKeyHash, textKeyEqual>;
  return *m;
}

std::unordered_map<cutKey, std::string, textKeyHash, textKeyEqual>& cuts() {
  static auto* m = new std::unordered_map<cutKey, std::string, textKeyHash, textKeyEqual>;
  return *m;
}

// --- Texts ---------------------------------------------------------------------------------

std::string_view flatView(std::string_view s, std::string& buf) {
  // The result points into s or into buf, so both must outlive it. With a break in the text, each
  // run of white space becomes one space: "a\n  b…" gives "a b". Without a break only the ends are
  // trimmed, and double spaces inside stay.
  std::string_view out;
  if (hasBreak(s)) {
    buf.clear();
    for (auto piece : base::text::Fields(s)) {
      if (!buf.empty()) buf += ' ';
      buf += piece;
    }
    // The view is taken only after buf is complete, as appending may move its storage.
    out = buf;
  } else {
    out = base::text::TrimSpace(s);
  }
  // One trailing ellipsis is dropped, so that a text which already ends in one does not show two
  // when oneLine cuts it.
  if (out.ends_with(ellipsis)) out.remove_suffix(ellipsis.size());
  return out;
}

std::string flat(std::string_view s) {
  std::string buf;
  return std::string(flatView(s, buf));
}

float natural(ui::Context& c, std::string_view s, float size, int weight) {
  auto& m = measured();
  // The key holds the weight as given, so 0 and 400 measure alike but take two entries.
  if (auto it = m.find(textKey{s, size, weight}); it != m.end()) return it->second;
  // The whole map is dropped rather than single entries; the widths still in use are measured
  // again at their next call. Callers get the width by value, so clearing leaves nothing dangling.
  if (m.size() > measuredLimit) m.clear();
  ui::Span span;
  span.Text = s;
  span.Size = size;
  span.Weight = weight == 400 ? 0 : weight;
  float w = c.MeasureText({span}, 0).first;
  m.emplace(measureKey{std::string(s), size, weight}, w);
  return w;
}

ui::Element oneLine(ui::Context& c, std::string_view s, float size, int weight) {
  std::string buf;
  const std::string_view f = flatView(s, buf);
  auto e = ui::Text(c, f).FontSize(size).SingleLine().Ellipsis(ellipsis).MinWidth(0).Shrink(1);
  if (weight != 0 && weight != 400) e.FontWeight(weight);
  // The shown width is the last frame's, so a cut text gets its tooltip from the second frame.
  float shown = e.LayoutBounds().W;
  // The half unit of slack keeps rounding in the layout from giving a tooltip to a text that is
  // shown whole. A width of 0 means that no layout is known yet.
  if (shown > 0 && natural(c, f, size, weight) > shown + 0.5f) ui::Tooltip(e, f);
  return e;
}

namespace {

// A width measured for a trial cut that is never shown: it stays out of the cache.
float measureOnce(ui::Context& c, std::string_view s, float size, int weight) {
  ui::Span span;
  span.Text = s;
  span.Size = size;
  span.Weight = weight == 400 ? 0 : weight;
  return c.MeasureText({span}, 0).first;
}

// The most grapheme clusters a cut to the width can keep: none is drawn narrower than a tenth
// of the size, so the trials stay within the width, however long the text.
int keepable(float size, float width) {
  // Written as a negated comparison so that NaN also ends here.
  if (!(size > 0) || !(width > 0)) return 1;
  // At size 13 and width 200 this is 200 / 1.3 = 153.8, so 154 clusters. The cap of a million
  // keeps the cast within int for huge widths.
  return static_cast<int>(std::min(width / (size * 0.1f), 1e6f)) + 1;
}

// The largest k in [lo, hi] for which fits(k), or lo - 1 when none does: a cut's width grows
// with what it keeps, so a search halves the range at each trial.
template <class F>
int largestFit(int lo, int hi, F&& fits) {
  // After a success only larger values are tried, so the last call that succeeded was for the
  // value returned; fitCut relies on this to keep the right candidate. For 2 to 9 with a limit of
  // 5, it tries 5, 7 and 6 and returns 5. An empty range calls nothing and returns lo - 1.
  int best = lo - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    if (fits(mid)) {
      best = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return best;
}

// A text's grapheme clusters: its code points and where each cluster starts, then the end.
struct textClusters {
  explicit textClusters(std::string_view s);
  // There is one more edge than there are clusters, so at(count()) is valid and gives the end of
  // the text.
  int count() const { return static_cast<int>(edges.size()) - 1; }
  int at(int i) const { return edges[static_cast<size_t>(i)]; }
  // Clusters [from, to) as UTF-8.
  std::string text(int from, int to) const;
  std::u32string runes;
  std::vector<int> edges;
};

textClusters::textClusters(std::string_view s) : runes(base::utf8::ToRunes(s)) {
  // One segmenter serves all texts, and Reset replaces its content, so the edges are stored in the
  // object before another text is taken up.
  static auto* seg = new vexa::text::Boundaries;
  seg->Reset(runes);
  edges = seg->graphemes();
  // An empty text still needs one edge, so that count() is 0 and not -1.
  if (edges.empty()) edges.push_back(0);
}

std::string textClusters::text(int from, int to) const {
  // Needs 0 <= from <= to <= count(); equal ends give an empty string.
  return base::utf8::FromRunes(std::u32string_view(runes).substr(
      static_cast<size_t>(at(from)), static_cast<size_t>(at(to) - at(from))));
}

enum class cutWhere { start, middle };

std::string fitCut(ui::Context& c, std::string_view s, float size, int weight, float width, cutWhere where) {
  // No width is known before the first layout, so the text goes out uncut, and this is not cached.
  if (width <= 0) return std::string(s);
  const int most = keepable(size, width);
  // A text of few bytes has few clusters: its width is asked first, as most texts fit.
  if (s.size() <= static_cast<size_t>(most) && natural(c, s, size, weight) <= width) return std::string(s);
  auto& cache = cuts();
  // The width is keyed in whole units, so widths of 200.2 and 200.9 share one cut. The weight has
  // no place in the key: start cuts are made with weight 0 only, and middle cuts fold it in below.
  cutKey key{std::string(s), size, static_cast<int>(width)};
  if (where == cutWhere::middle) {
    // The zero byte and the tag keep a middle cut apart from a start cut of the same text. The
    // weight goes into the key's size: 13 at weight 600 is stored as 13.06, while measuring still
    // uses 13.
    key.text += '\0';
    key.text += "mid";
    key.size = size + static_cast<float>(weight) / 10000;
  }
  if (auto it = cache.find(key); it != cache.end()) return it->second;

  // Splitting into clusters walks the whole text, so it comes after the cache lookup.
  const textClusters t(s);
  const int n = t.count();
  // A text of more clusters than can fit is never measured whole.
  if (s.size() > static_cast<size_t>(most) && n <= most && natural(c, s, size, weight) <= width) {
    return std::string(s);
  }
  if (cache.size() > cutsLimit) cache.clear();

  // This stays the answer when no trial fits, even if the ellipsis itself is wider than the width.
  // An outWidth below 0 records that case.
  std::string out(ellipsis);
  float outWidth = -1;
  // Each success overwrites out, so the search must end with its best candidate as the last
  // success, which largestFit ensures.
  auto tried = [&](std::string cand) {
    const float w = measureOnce(c, cand, size, weight);
    if (w > width) return false;
    out = std::move(cand);
    outWidth = w;
    return true;
  };
  if (where == cutWhere::middle) {
    // k clusters kept, the head one shorter than the tail when k is odd; fewer than two is
    // the ellipsis alone.
    largestFit(2, std::min(n - 1, 2 * most), [&](int k) {
      return tried(t.text(0, k / 2) + std::string(ellipsis) + t.text(n - (k - k / 2), n));
    });
  } else {
    // Tails from cluster i on, longest first: those at a path separator, then any. The last
    // trial that fitted is the longest that fits.
    auto fitsFrom = [&](int i) { return tried(std::string(ellipsis) + t.text(i, n)); };
    // Starting at 1 at the earliest drops at least one cluster, and tails longer than could fit
    // are not tried.
    const int from = std::max(1, n - most);
    std::vector<int> seps;
    for (int i = from; i < n; i++) {
      const char32_t r = t.runes[static_cast<size_t>(t.at(i))];
      if (r == U'/' || r == U'\\') seps.push_back(i);
    }
    const int m = static_cast<int>(seps.size());
    // Separators are counted from the end so that a larger k means a longer tail, as the search
    // requires. For "/home/ann/src/app" the candidates are "…/app", "…/src/app" and
    // "…/ann/src/app". A result below 0 means that not even the last separator's tail fits, and
    // then the cut may fall at any cluster.
    if (largestFit(0, m - 1, [&](int k) { return fitsFrom(seps[static_cast<size_t>(m - 1 - k)]); }) < 0) {
      largestFit(1, n - from, [&](int k) { return fitsFrom(n - k); });
    }
    // The shown width is kept, as natural would have kept it.
    if (outWidth >= 0) {
      auto& m2 = measured();
      if (m2.size() > measuredLimit) m2.clear();
      m2.emplace(measureKey{out, size, weight}, outWidth);
    }
  }
  // The key is moved away here, so nothing after this may read it.
  cache.emplace(std::move(key), out);
  return out;
}

}  // namespace

std::string headCut(std::string_view s, int keep) {
  // Segmented from the start only as far as needed: an edge before a prefix's end is decided
  // by what precedes it and the one code point after, so it stands in the whole text too.
  for (size_t bytes = 16 * static_cast<size_t>(std::max(keep, 1));; bytes *= 4) {
    const std::string_view part = base::utf8::TruncateBytes(s, bytes);
    const textClusters t(part);
    // Strictly more than keep is required: a text of exactly keep clusters comes back whole,
    // without an ellipsis.
    if (t.count() > keep) return t.text(0, keep) + std::string(ellipsis);
    if (part.size() == s.size()) return std::string(s);
  }
}

std::string startCut(ui::Context& c, std::string_view s, float size, float width) {
  return fitCut(c, s, size, 0, width, cutWhere::start);
}

std::string midCut(ui::Context& c, std::string_view s, float size, int weight, float width) {
  return fitCut(c, s, size, weight, width, cutWhere::middle);
}

// --- Small widgets -------------------------------------------------------------------------

ui::Element kbd(ui::Context& c, const palette& pal, std::string_view key) {
  // The least width equals the height, so a single letter sits in a square and longer key names
  // widen it.
  auto e = ui::Row(c).Height(18).MinWidth(18).Padding(0, 5).Radius(4).Background(pal.kbd).Border(1, pal.kbdBorder)
               .Center().Shrink(0);
  e.Children([&] { ui::Text(c, key).FontSize(11).FontWeight(500).TextColor(pal.textMuted).SingleLine(); });
  return e;
}

ui::Element keyHint(ui::Context& c, const palette& pal, std::string_view key, std::string_view what) {
  auto e = ui::Row(c).Gap(6).AlignItems(ui::Align::Center).Shrink(0);
  e.Children([&] {
    kbd(c, pal, key);
    ui::Text(c, what).FontSize(12).TextColor(pal.textMuted).SingleLine();
  });
  return e;
}

ui::Element countBadge(ui::Context& c, int n, ui::Color bg, ui::Color fg) {
  auto e = ui::Row(c).Height(18).MinWidth(18).Padding(0, 6).Radius(9).Background(bg).Center().Shrink(0);
  e.Children([&] {
    // Tabular digits share one width, so the badge does not jitter as the count changes from, say,
    // 11 to 18.
    ui::Text(c, std::to_string(n)).FontSize(11).FontWeight(600).FontFeatures("tnum").TextColor(fg).SingleLine();
  });
  return e;
}

ui::Element chip(ui::Context& c, const palette&, ui::Color bg, ui::Color fg, const std::function<void()>& content) {
  auto e = ui::Row(c).Height(20).Padding(0, 7).Gap(5).Radius(6).AlignItems(ui::Center).MinWidth(0).MaxWidth(240).Shrink(1);
  e.Background(bg).TextColor(fg).Children(content);
  return e;
}

ui::Element pathLine(ui::Context& c, const ui::ElementKey& key, std::string_view path, float size, ui::Color col) {
  c.Key(key);
  // The box takes its width from the row and not from its text. If the text set it, each cut would
  // narrow the box and lead to a shorter cut in the next frame.
  auto box = ui::Box(c).Grow(1).MinWidth(0);
  std::string shown = startCut(c, path, size, box.LayoutBounds().W);
  box.Children([&] { ui::Text(c, shown).FontSize(size).TextColor(col).SingleLine(); });
  if (shown != path) ui::Tooltip(box, path);
  return box;
}

ui::Element emptyBlock(ui::Context& c, const palette& pal, const ui::SVG* icon, std::string_view title,
                       std::string_view detail, bool display, const std::function<void()>& actions) {
  // The gap is 0 and each part brings its own margin, so a missing icon, detail or row of actions
  // leaves no empty space behind.
  auto col = ui::Column(c).Fill().Center().Gap(0).Padding(24);
  col.Children([&] {
    if (icon && *icon) {
      ui::Box(c).Size(40, 40).Radius(14).Center().Background(pal.chip).TextColor(pal.textFaint).Margin(0, 0, 16, 0)
          .Children([&] { ui::Icon(c, *icon).Size(20, 20); });
    }
    ui::Text(c, title).FontSize(display ? 20 : 15).FontWeight(600).TextColor(pal.text).TextAlign(ui::Align::Center)
        .MaxWidth(440).MaxLines(2);
    if (!detail.empty()) {
      ui::Text(c, detail).FontSize(13).TextColor(pal.textMuted).MaxWidth(440).TextAlign(ui::Align::Center)
          .LineHeight(1.45f).MaxLines(3).Margin(8, 0, 0, 0);
    }
    if (actions) {
      ui::Row(c).Gap(8).Margin(20, 0, 0, 0).Wrap().Justify(ui::Align::Center).AlignItems(ui::Align::Center)
          .Children(actions);
    }
  });
  return col;
}

// --- Looks ---------------------------------------------------------------------------------

ui::Element litEdge(ui::Element e, const palette& pal) {
  ui::LinearGradient g;
  g.Angle = 180;
  g.From = pal.text.Alpha(0.18f);
  g.To = pal.text.Alpha(0.06f);
  return e.Border(1, pal.text.Alpha(0.12f)).BorderLinearGradient(g);
}

ui::Element darkShadow(ui::Element e) {
  // Alphas are out of 255: 51 is 20 percent and 61 about 24 percent.
  return e.Shadow(0, 1, 1, 0, black(51)).Shadow(0, 2, 2, -1, black(51)).Shadow(0, 4, 6, -3, black(61));
}

ui::Element raised(ui::Element e, const palette& pal) {
  // In a dark palette paned and chosen come here too, so a change to this branch alters all three
  // looks.
  if (pal.dark) return darkShadow(litEdge(e, pal));
  return e.Shadow(0, 1, 2, 0, pal.cardShadow).Shadow(0, 1, 6, 0, pal.cardShadow2);
}

ui::Element paned(ui::Element e, const palette& pal) {
  if (pal.dark) return raised(e, pal);
  return e.Border(0.5f, black(27)).InsetShadow(0, 0, 0, 0.5f, black(16));
}

ui::Element chosen(ui::Element e, const palette& pal) {
  if (pal.dark) return raised(e, pal);
  // A hairline ring, then a soft drop.
  return e.Shadow(0, 0, 0, 0.5f, black(15)).Shadow(0, 0.5f, 2, 0, black(13));
}

ui::Element menu(ui::Element e, const palette& pal) {
  if (pal.dark) {
    return e.Background(pal.popover).InsetShadow(0, 0, 0, 1, white(31)).Shadow(0, 1, 3, 0, black(64))
        .Shadow(0, 4, 16, 0, black(102));
  }
  return e.Gradient(ui::Hex("#fbfbfb"), ui::Hex("#f4f4f5"), 180).InsetShadow(0, 1, 0, 0, white(230))
      .InsetShadow(0, -1, 0, 0, white(230)).InsetShadow(0, 0, 0, 0.5f, black(77)).Shadow(0, 5, 10, 0, black(56));
}

ui::Element floating(ui::Element e, const palette& pal) {
  // The first part is the same as raised in a dark palette, with one wide shadow added; a change
  // to one does not carry over to the other.
  if (pal.dark) return darkShadow(litEdge(e, pal)).Shadow(0, 16, 40, 0, pal.floatShadow);
  return e.Shadow(0, 1, 3, 0, pal.cardShadow).Shadow(0, 16, 40, 0, pal.floatShadow);
}

ui::Element face(ui::Element e, const palette& pal, ui::Color bg) {
  e.Background(bg);
  // The palette's controlShadow flag decides here, not its dark flag as in the other looks.
  if (pal.controlShadow) return e.Shadow(0, 0.5f, 1.5f, 0, black(33)).Shadow(0, 0, 0, 0.5f, black(13));
  return darkShadow(litEdge(e, pal));
}

// --- Controls ------------------------------------------------------------------------------

ui::Color hintOn(ui::Color fg, ui::Color bg) {
  // Factors 0.55, 0.60, ... 0.95, in twentieths so that no rounding adds a tenth one.
  for (int step = 11; step < 20; step++) {
    ui::Color c = fg.Alpha(static_cast<float>(step) / 20);
    // The contrast is taken after laying the translucent colour over bg, since that is what the
    // eye sees. Steps run from faint to strong, so the first to pass is the faintest legible one.
    if (contrast(c.Over(bg), bg) >= 4.5) return c;
  }
  // Even 0.95 was too faint, so the ink is used as given.
  return fg;
}

void spinner(ui::Context& c, const palette& pal) { ui::Spinner(c).Size(14, 14).TextColor(pal.textFaint).Shrink(0); }

bool kindButtonEl(ui::Context& c, const ui::ElementKey& key, std::string_view label, std::string_view keys, int kind,
                  float height, float radius, const palette& pal, bool focus,
                  const std::function<void(ui::Element)>& bind) {
  float side = height < 28 ? 10 : 12;
  c.Key(key);
  auto b = ui::ButtonBase(c).Height(height).Padding(0, side).Gap(6).Radius(radius).AlignItems(ui::Align::Center)
               .Shrink(0).Label(label);
  if (focus) b.AutoFocus();
  // The caller's hook gets the button before its colours and children are set, so background and
  // ink set there are replaced below.
  if (bind) bind(b);

  ui::Color ink = pal.text, fill = pal.control;
  if (kind == kindPrimary) {
    ink = pal.accentInk;
    fill = pal.accentFill;
  } else if (kind == kindDanger) {
    ink = ui::Color{255, 255, 255, 255};
    fill = pal.dangerFill;
  }
  const ui::Color toBlack{0, 0, 0, 255}, toWhite{255, 255, 255, 255};
  ui::Color state = fill;
  // Pressed is tested before hovered, as a button held by the pointer is normally both. Primary
  // moves its fill away from its ink, which keeps the label legible whether the accent is light or
  // dark.
  if (b.Pressed() && kind == kindPrimary) state = awayFrom(fill, ink, 0.14f);
  else if (b.Pressed()) state = fill.Mix(toBlack, 0.08f);
  else if (b.Hovered() && kind == kindDanger) state = fill.Mix(toBlack, 0.08f);
  else if (b.Hovered() && kind == kindPrimary) state = awayFrom(fill, ink, 0.08f);
  else if (b.Hovered() && kind != kindPlain) state = fill.Mix(toWhite, 0.08f);
  else if (b.Hovered()) state = pal.controlHover;

  // Only the background fades. The hint's colour below is worked out from the final state, so it
  // changes once instead of stepping through shades during the fade.
  ui::Color shown = b.AnimateColor("bg", state, ui::Animation{.Duration = 90ms});
  face(b, pal, shown).TextColor(ink);
  b.Children([&] {
    ui::Text(c, label).FontSize(13).FontWeight(500).SingleLine();
    if (!keys.empty()) ui::Text(c, keys).FontSize(12).TextColor(hintOn(ink, state)).SingleLine();
  });
  return b.Clicked();
}

bool sizedButtonAt(ui::Context& c, const ui::ElementKey& key, std::string_view label, std::string_view keys,
                   bool primary, float height, float radius, const palette& pal, bool focus) {
  return kindButtonEl(c, key, label, keys, primary ? kindPrimary : kindPlain, height, radius, pal, focus, nullptr);
}

bool button(ui::Context& c, const ui::ElementKey& key, std::string_view label, std::string_view keys, bool primary,
            const palette& pal) {
  return sizedButtonAt(c, key, label, keys, primary, 28, 8, pal, false);
}

ui::Theme borderless(ui::Context& c, const palette& pal) {
  const ui::Theme* now = c.Theme();
  // Works on a copy, so the theme in force is untouched and the caller must apply the result.
  // Fields not set below keep the values of that theme, or of the toolkit's default when none is
  // in force.
  ui::Theme t = now ? *now : (pal.dark ? ui::DarkTheme() : ui::LightTheme());
  t.Accent = pal.accent;
  t.Selection = pal.accent.Alpha(0.25f);
  t.Border = ui::Color{};
  t.Surface = pal.control;
  t.SurfaceHover = pal.controlHover;
  t.SurfacePressed = pal.controlHover.Mix(pal.text, 0.06f);
  t.Inverse = pal.dark ? pal.popover.Mix(pal.text, 0.06f) : pal.popover;
  t.InverseText = pal.text;
  t.Warning = pal.attention;
  t.Success = pal.done;
  t.Danger = pal.danger;
  return t;
}

ui::Element toggle(ui::Context& c, bool* on, const palette& pal) {
  auto sw = ui::SwitchBase(c, on).Width(toggleW).Height(toggleH).Radius(11).Padding(2).Shrink(0);
  // A null pointer draws the switch as off. The value is read after SwitchBase, so a change made
  // in that call already shows in this frame.
  bool lit = on && *on;
  ui::Color track = lit ? pal.accent : pal.dark ? white(51) : pal.text.Alpha(0.14f);
  sw.Background(sw.AnimateColor("track", track, ui::Animation{.Duration = 150ms}));
  // The travel is a fixed 16 and is not derived from toggleW, so a new width, knob size or padding
  // needs a new travel here.
  float offset = sw.Spring("knob", lit ? 16.0f : 0.0f, ui::SpringOptions{.Duration = 260ms, .Bounce = 0.15});
  sw.Children([&] {
    ui::Box(c).Size(18, 18).Radius(9).Background(white(255)).Translate(offset, 0).Shadow(0, 1, 2, 0, black(56))
        .Shadow(0, 0, 0, 0.5f, black(15));
  });
  return sw;
}

}  // namespace dravo::app
