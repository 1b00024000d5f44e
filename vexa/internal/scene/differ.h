#pragma once

// Differ: remembers the last scene a renderer drew and, given the next one, works out which
// pixels can differ: at most 8 integer damage rectangles, or "unknown" (redraw everything).
// Ops are compared one by one; a common prefix and suffix of identical ops are skipped and the
// ops in between contribute their old and new bounds. Each renderer owns one, and the toolkit
// one per cached layer canvas. Used from the thread that renders; all storage is reused.
//
// Per frame: Diff, optionally AddBackdrops, draw inside the damage (everything when Diff did
// not know), Remember.

#include <cstdint>
#include <span>
#include <vector>

#include "vexa/internal/scene/scene.h"

namespace vexa::scene {

// Adds r to a damage list: merged into the first rectangle that, grown by 8 pixels on every
// side, overlaps it; else appended, and more than 8 collapse into their single union.
void AddDamage(std::vector<IntRect>& damage, const IntRect& r);

class Differ {
 public:
  // Pixels added on every side of every op's bounds (antialiasing, filtering): the CPU
  // renderer uses 1, the Metal renderer 2.
  float Reach = 0;
  // The owner draws wide-gamut colours: Wide entries take part in comparisons.
  bool Wide = false;

  struct Result {
    std::span<const IntRect> Damage;  // the differ's own storage, valid until the next call
    bool Known = false;               // false: everything must be redrawn
  };
  // Computes the bounds of every op of s and compares s with the remembered scene.
  Result Diff(const Scene& s);
  // Grows damage by the areas that backdrop-reading effects of s sample, transitively.
  void AddBackdrops(const Scene& s, std::vector<IntRect>& damage) const;
  // Keeps s as the scene drawn; must follow Diff of the same s.
  void Remember(const Scene& s);
  // The remembered op that op j of the last diffed scene corresponds to.
  struct Matched {
    int I = 0;
    bool Ok = false;
  };
  Matched Match(int j) const;
  // Device bounds of every op of the last diffed scene (index = op index).
  std::span<const IntRect> Bounds() const { return remembered_ ? bounds_ : next_; }
  // The next Diff answers unknown.
  void Invalidate() { valid_ = false; }
  // Drops everything remembered and the storage; Reach and Wide stay.
  void Release();

 private:
  struct atlasMark {
    const Atlas* atlas = nullptr;
    uint64_t gen = 0, version = 0;
    bool changes(const Atlas* a, std::vector<IntRect>& out) const;
    void set(const Atlas* a);
  };
  struct imageMark {
    uint64_t id = 0, version = 0;
  };

  void opBounds(const Scene& s);
  bool moved(const Scene& s, const Op& op) const;
  bool same(const Scene& s, int i, int j) const;
  bool sameGlyphs(const Scene& s, std::span<const Glyph> a, std::span<const Glyph> b) const;
  bool sameWide(const Scene& s, uint16_t a, uint16_t b) const;
  bool cellChanged(const Glyph& g) const;

  bool valid_ = false;
  bool remembered_ = false;
  int w_ = 0, h_ = 0;
  Color clear_;
  TextParams text_;
  std::vector<Op> ops_;
  std::vector<Glyph> glyphs_;
  std::vector<Stop> stops_;
  std::vector<EffectOp> effects_;
  std::vector<WideColors> wide_;
  std::vector<uint32_t> words_;
  std::vector<IntRect> bounds_, next_;
  std::vector<uint8_t> encloses_, encloses2_;
  std::vector<int> pushes_;
  std::vector<imageMark> versions_;
  atlasMark mask_, color_;
  std::vector<IntRect> damage_;
  std::vector<IntRect> clips_;
  std::vector<IntRect> maskChanged_, colorChanged_;
  int pre_ = 0, suf_ = 0, n_ = 0, m_ = 0;
};

}  // namespace vexa::scene
