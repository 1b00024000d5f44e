#pragma once

// The app's one look: single-line texts that shorten themselves, paths and names cut to a
// width, key hints, count badges, the empty-state block, the app's buttons and switch, a
// borderless theme for the toolkit's own controls, and the elevation looks of cards, panes,
// chosen rows, menus and floating panels. UI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cmd/dravo/look/looks.h"
#include "vexa/ui/api.h"
#include "vexa/ui/color.h"
#include "vexa/ui/key.h"
#include "vexa/ui/svgicon.h"
#include "vexa/ui/theme.h"

namespace dravo::app {

// Texts

// One line: runs of white space holding a newline, return or tab become one space, the ends
// are trimmed and a trailing "…" is dropped.
std::string flat(std::string_view s);
// flat(s) as a view: of s itself when it holds no break, else of buf, which it fills.
std::string_view flatView(std::string_view s, std::string& buf);
// The natural width of a text at a size and weight (0 or 400 regular), cached.
float natural(vexa::ui::Context& c, std::string_view s, float size, int weight);
// A single-line text of flat(s), cut with "…", with the whole text as tooltip once cut.
vexa::ui::Element oneLine(vexa::ui::Context& c, std::string_view s, float size, int weight);
// The text shortened at its start ("…" then the longest tail, preferring one that starts at
// a path separator) or in its middle so that it fits the width; unchanged when it fits or
// the width is 0 or less.
std::string startCut(vexa::ui::Context& c, std::string_view s, float size, float width);
std::string midCut(vexa::ui::Context& c, std::string_view s, float size, int weight, float width);
// Both cut on grapheme-cluster edges, in trials that halve the range of what is kept and never
// measure more than the width can hold: a name of any length is cut in a few measurements of
// short texts.
// The first keep grapheme clusters and "…", or the text when it holds no more.
std::string headCut(std::string_view s, int keep);

// The width cache of natural and the result cache of the cuts; emptied only when they pass
// their limits.
struct measureKey {
  std::string text;
  float size = 0;
  int weight = 0;
  bool operator==(const measureKey&) const = default;
};
struct cutKey {
  std::string text;
  float size = 0;
  int width = 0;
  bool operator==(const cutKey&) const = default;
};
// Both keys seen through their text, so that a lookup with a borrowed text copies nothing.
struct textKey {
  std::string_view text;
  float size = 0;
  int n = 0;
  bool operator==(const textKey&) const = default;
};
inline textKey viewOf(const textKey& k) { return k; }
inline textKey viewOf(const measureKey& k) { return {k.text, k.size, k.weight}; }
inline textKey viewOf(const cutKey& k) { return {k.text, k.size, k.width}; }
struct textKeyHash {
  using is_transparent = void;
  size_t operator()(const textKey& k) const;
  size_t operator()(const measureKey& k) const { return (*this)(viewOf(k)); }
  size_t operator()(const cutKey& k) const { return (*this)(viewOf(k)); }
};
struct textKeyEqual {
  using is_transparent = void;
  bool operator()(const auto& a, const auto& b) const { return viewOf(a) == viewOf(b); }
};
inline constexpr size_t measuredLimit = 4096, cutsLimit = 1024;
std::unordered_map<measureKey, float, textKeyHash, textKeyEqual>& measured();
std::unordered_map<cutKey, std::string, textKeyHash, textKeyEqual>& cuts();

// A body for Children, chip and the like, held by their std::function as a pointer to the
// lambda: the body runs before the call returns, and a lambda with more than two captures is
// then not copied to the heap for every element of every frame.
template <class F>
class inPlace {
 public:
  explicit inPlace(F&& f) : f_(&f) {}
  void operator()() const { (*f_)(); }

 private:
  F* f_;
};

// Small widgets

// A key cap: the key text in a small rounded box.
vexa::ui::Element kbd(vexa::ui::Context& c, const palette& pal, std::string_view key);
// A key cap and what the key does.
vexa::ui::Element keyHint(vexa::ui::Context& c, const palette& pal, std::string_view key, std::string_view what);
// A small spinner in the faint text colour, standing in for a control whose action runs.
void spinner(vexa::ui::Context& c, const palette& pal);
// A number in a pill 18 high, at least 18 wide, with figures of equal width.
vexa::ui::Element countBadge(vexa::ui::Context& c, int n, vexa::ui::Color bg, vexa::ui::Color fg);
// A pill 20 high at most 240 wide that may shrink, in the given colours, holding what content
// builds.
vexa::ui::Element chip(vexa::ui::Context& c, const palette& pal, vexa::ui::Color bg, vexa::ui::Color fg,
                       const std::function<void()>& content);
// A path on one line, cut at its start to the width its box had in the last frame; the whole
// path as tooltip when cut.
vexa::ui::Element pathLine(vexa::ui::Context& c, const vexa::ui::ElementKey& key, std::string_view path, float size,
                           vexa::ui::Color col);
// The centred empty-state block: an optional icon tile, the title, an optional detail and an
// optional row of actions that the function builds.
vexa::ui::Element emptyBlock(vexa::ui::Context& c, const palette& pal, const vexa::ui::SVG* icon,
                             std::string_view title, std::string_view detail, bool display,
                             const std::function<void()>& actions);

// Looks; each returns the element so that calls chain.
vexa::ui::Element raised(vexa::ui::Element e, const palette& pal);
vexa::ui::Element paned(vexa::ui::Element e, const palette& pal);
vexa::ui::Element chosen(vexa::ui::Element e, const palette& pal);
vexa::ui::Element menu(vexa::ui::Element e, const palette& pal);
vexa::ui::Element floating(vexa::ui::Element e, const palette& pal);
vexa::ui::Element litEdge(vexa::ui::Element e, const palette& pal);
vexa::ui::Element darkShadow(vexa::ui::Element e);
vexa::ui::Element face(vexa::ui::Element e, const palette& pal, vexa::ui::Color bg);

// Controls

// Button kinds.
inline constexpr int kindPlain = 0, kindPrimary = 1, kindDanger = 2;
// The app's button; bind, when given, is called with the button (to attach shortcuts).
// Whether it was clicked in this frame.
bool kindButtonEl(vexa::ui::Context& c, const vexa::ui::ElementKey& key, std::string_view label,
                  std::string_view keys, int kind, float height, float radius, const palette& pal, bool focus,
                  const std::function<void(vexa::ui::Element)>& bind);
bool sizedButtonAt(vexa::ui::Context& c, const vexa::ui::ElementKey& key, std::string_view label,
                   std::string_view keys, bool primary, float height, float radius, const palette& pal,
                   bool focus);
// The standard size: 28 high, corner radius 8.
bool button(vexa::ui::Context& c, const vexa::ui::ElementKey& key, std::string_view label, std::string_view keys,
            bool primary, const palette& pal);
// The key-hint colour of fg that stays readable on bg.
vexa::ui::Color hintOn(vexa::ui::Color fg, vexa::ui::Color bg);
// The toolkit theme of the app's windows, from the palette.
vexa::ui::Theme borderless(vexa::ui::Context& c, const palette& pal);
// The app's switch over the flag, keyed by the caller's next key.
// The switch toggle() makes is this size.
inline constexpr float toggleW = 38, toggleH = 22;
vexa::ui::Element toggle(vexa::ui::Context& c, bool* on, const palette& pal);

}  // namespace dravo::app
