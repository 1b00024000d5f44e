#pragma once

// Differ: remembers the last scene a renderer drew and, given the next one, works out which
// pixels can differ: at most 8 integer damage rectangles, or "unknown" (redraw everything).
// A common prefix and suffix of identical ops are skipped; the ops in between are aligned by a
// keyed match (an op found again a little further on in the other scene resynchronises the
// two), and only the ops without a counterpart contribute their old and new bounds, so a
// change that adds or removes ops stays local. A group of the scene whose remembered group of
// the same key has equal ops takes that group's bounds as they were, wherever it moved in the
// list, and its ops count as matched without comparing them again; with equal stamps (see
// Group) its ops are not compared at all. Each renderer owns one, and the toolkit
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
  // Groups of the last Diff that a remembered group took as they were: by their equal stamps
  // (Stamped) or after comparing their ops (Compared).
  struct GroupCounts {
    int Stamped = 0, Compared = 0;
  };
  GroupCounts Groups() const { return counts_; }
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
  // The changed cells of one atlas, with a coarse map of the tiles they touch, so that most
  // glyphs are cleared by one lookup.
  struct changedCells {
    std::vector<IntRect> rects;
    std::vector<uint64_t> tiles;  // one bit per tileSize² pixels, tileCols to a row
    int tileCols = 0, tileRows = 0;
    void mapTiles();
    bool hit(const IntRect& cell) const;
  };
  struct imageMark {
    uint64_t id = 0, version = 0;
  };

  // Per group of a scene: where it lies, the clip at its first op, what the bounds pass found.
  struct groupInfo {
    uint64_t key = 0, stamp = 0;
    int start = 0, end = 0;
    IntRect clip;
    bool balanced = false;  // its pushes and pops match: its bounds can pass to an equal group
    bool moved = false;     // holds an op drawn under a transform
  };

  void opBounds(const Scene& s, bool carrying);
  void groupsOf(const Scene& s);
  bool carry(const Scene& s, groupInfo& g);
  bool stampHolds(const Scene& s, const groupInfo& o, const groupInfo& g) const;
  // flags: a clip push's "encloses a moved op" counts (left out while a group is matched
  // before its flags are known).
  bool same(const Scene& s, int i, int j, bool flags = true) const;
  // Op j's group found old op i equal: the check same makes first, inline for the long walks.
  bool found(int i, int j) const { return size_t(j) < known_.size() && known_[size_t(j)] == i; }
  bool sameGlyphs(const Scene& s, std::span<const Glyph> a, std::span<const Glyph> b) const;
  bool sameWide(const Scene& s, uint16_t a, uint16_t b) const;
  bool cellChanged(const Glyph& g) const;
  void align(const Scene& s, int a0, int a1, int b0, int b1);
  void keyed(const Scene& s, int a0, int a1, int b0, int b1);
  bool pairs(const Scene& s, int i, int j) const;
  int oldFor(int j) const;
  void rememberOps(const Scene& s);

  // Open-addressed keys of one side's middle ops, each with the ascending chain of its ops.
  struct keyTable {
    std::vector<uint64_t> keys;
    std::vector<int> heads;  // per slot: the next op not yet passed, -1 = none
    std::vector<int> next;   // per op (offset by base): the next op with the same key
    int base = 0;
    void build(std::span<const uint64_t> opKeys, int from);
    int* find(uint64_t k);
  };

  bool valid_ = false;
  bool remembered_ = false;
  bool diffed_ = false;  // the last Diff knew its answer: Remember may keep what it matched
  bool wideKept_ = false;  // Wide as the remembered scene was kept (wide indices count or not)
  int w_ = 0, h_ = 0;
  Color clear_;
  TextParams text_;
  // The remembered ops in their slots (slots_: per op of the remembered scene), their glyph
  // runs (and the effects'), stops and images' versions by slot; the spares take them when
  // they are laid out afresh.
  std::vector<Op> ops_, spareOps_;
  std::vector<Glyph> glyphs_, spareGlyphs_;
  std::vector<Stop> stops_, spareStops_;
  std::vector<int> slots_, slots2_;
  std::vector<EffectOp> effects_;
  std::vector<WideColors> wide_;
  std::vector<uint32_t> words_;
  std::vector<IntRect> bounds_, next_;
  std::vector<uint8_t> encloses_, encloses2_;
  std::vector<int> pushes_;
  // Per op: the innermost enclosing clip push, -1 = none (old scene, next scene).
  std::vector<int> parents_, parents2_;
  std::vector<uint64_t> oldKeys_, newKeys_;
  keyTable oldTable_, newTable_;
  // The groups of the old and the next scene, and the Reach and folding their bounds had.
  std::vector<groupInfo> groups_, groups2_;
  float reach_ = 0, reach2_ = 0;
  bool folding_ = false, folding2_ = false;
  std::vector<uint64_t> groupKeys_;
  keyTable groupTable_;
  std::vector<int> known_;  // per op of the next scene: the old op its group found equal, -1 = none
  std::vector<int> align_;  // per middle op of the next scene: its old op, -2 = none
  std::vector<uint8_t> equal_;  // per middle op: 1 when its old op is equal, not changed in place
  std::vector<imageMark> versions_, spareVersions_;
  atlasMark mask_, color_;
  std::vector<IntRect> damage_;
  std::vector<IntRect> clips_;
  changedCells maskChanged_, colorChanged_;
  int pre_ = 0, suf_ = 0, n_ = 0, m_ = 0;
  GroupCounts counts_;
};

}  // namespace vexa::scene
