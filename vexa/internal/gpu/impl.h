/*
 * Holds what a Builder carries while it turns a scene's ops into instances. Per-op methods such as
 * addFill and addShadow choose how to split an op, then emit it through addCut, addBands or
 * addAround. Part of what they pass travels in fields, not arguments: split, splitScissor and
 * opaque are set just before a call and must be reset after it. The back of stack is the clip in
 * force, so the stack must not be empty when a fill or shadow is added.
 */
#pragma once

// The builder's private state and operations, shared by the files that build instances
// (builder.cc), plan bands and corner pieces (split.cc), cull (cull.cc), split cores
// (cores.cc) and keep clips, masks, effects and holes (clips.cc).

#include <optional>
#include <vector>

#include "vexa/internal/gpu/builder.h"

namespace vexa::gpu {

inline constexpr int64_t joinArea = 16384;
inline constexpr int64_t bandCost = 4096;
inline constexpr int64_t pieceCost = 16384;
// 128×128 pixels: below this a fill is not given a separate opaque core.
inline constexpr int64_t opaqueMin = 16384;
// 64×64 pixels: the least visible core for worthSplitting, which serves continuous border rings as
// well as shadows.
inline constexpr int64_t shadowSplitMin = 4096;
// Bounds the work in planCull, where each op is compared with at most this many cores.
inline constexpr int cullOccluders = 8;

// One entry of the clip stack.
struct clip {
  scene::Rect rect;
  // Any non-zero radius keeps fills under this clip from acting as occluders.
  scene::Radii radii{};
  scene::Rect bounds;
  gpu::Scissor scissor;
  scene::ClipShape shape;
  bool moved = false;
  bool masked = false;
  int maskSlot = -1;
  Texture maskTexture = 0;
};

struct clipMaskSlot {
  std::vector<scene::ClipShape> shapes;
  scene::IntRect area;
  std::unique_ptr<scene::Image> image;
  uint64_t frame = 0;
  int slot = 0;
};

struct cullInfo {
  // vis is rounded outwards and covers what the op might touch; occ is rounded inwards and holds
  // only pixels it surely hides. Mixing up the two directions would cull visible ops. An empty vis
  // is never culled, and an empty occ hides nothing.
  gpu::Scissor vis, occ;
  // Set for a backdrop effect; occluders found after it in drawing order don't count for ops
  // before it.
  bool barrier = false;
};

// A rounded rectangle for band planning (radii non-negative).
struct rounded {
  scene::Rect r;
  scene::Radii radii{};
};

struct band {
  int32_t top = 0, bottom = 0, left = 0, right = 0, holeL = 0, holeR = 0;
};

struct Builder::state {
  // A reference, so the Builder must outlive its state. Counters such as Culled and OpaqueCores
  // are written through it.
  Builder& b;
  explicit state(Builder& owner) : b(owner) {}

  bool cutCorners = false;
  std::vector<band> bands, bandsTry;
  scene::TranslationFolder fold;
  bool opaque = false;
  bool joinSmall = false;
  // One byte per op of the view, 1 for an op to drop. planCull resizes and clears it on each call.
  std::vector<uint8_t> culled;
  // Scratch for planCull, which refills it only after its early returns. Outside that method it
  // may still describe an earlier scene.
  std::vector<cullInfo> plan;
  std::vector<clip> planStack;
  bool split = false;
  // Meaningful only while split is true.
  gpu::Scissor splitScissor;
  std::vector<clip> stack;
  // Indexed by op. planCull reads an index past the end as false.
  std::vector<uint8_t> encloses;
  std::vector<int> pushes;
  std::vector<scene::ClipShape> clipShapes;
  std::vector<clipMaskSlot> maskSlots;
  int maskUsed = 0;
  uint64_t frame = 0;
  const ImageFunc* imageTexture = nullptr;
  Texture preparedMask = 0;
  scene::View view;
  const scene::View* s = nullptr;

  // builder.cc
  void add(Instance in, Texture image, const scene::Affine& m);
  std::pair<gpu::Class, bool> classOf(const Instance& in) const;
  void markFill(Instance& in, const scene::Affine& m, const clip& cur) const;
  void joinLast();
  Vec4 addStops(const scene::Op& op);
  std::optional<Vec4> wideOf(const scene::Op& op, uint8_t bit) const;
  Vec4 colorOf(const scene::Op& op, scene::Color c, uint8_t bit) const;
  // imageTexture must point to a function object before this is called. If that object is empty,
  // the result is 0, no texture.
  Texture texture(scene::Image* img) const { return *imageTexture ? (*imageTexture)(img) : 0; }
  clip root() const;

  // split.cc
  bool planBands(const gpu::Scissor& whole, const std::optional<rounded>& outer, std::span<const rounded> holes);
  // Takes no bands as an argument, so it belongs directly after a planBands call that returned
  // true, as in addFill and addShadow.
  void addBands(const Instance& in, const scene::Affine& m);
  void addCut(const Instance& in, Texture image, const scene::Affine& m);
  void addCorners(const Instance& in, Texture image, const scene::Affine& m);

  // cull.cc
  void planCull(const scene::View& s);
  gpu::Scissor occluderOf(const scene::View& s, const scene::Op& op, const clip& cur) const;

  // cores.cc
  void addFill(const scene::View& s, const Instance& in, const scene::Op& op);
  void addShadow(const Instance& in, const scene::Op& op, float sigma);
  void addOpaque(const Instance& in, const scene::Affine& m, const gpu::Scissor& core);
  void addAround(const Instance& in, const scene::Affine& m, const gpu::Scissor& core);

  // clips.cc
  void markEnclosing(const scene::View& s);
  clip pushed(const clip& top, const scene::Op& op, bool encloses) const;
  bool prepare(Instance& in, const scene::Affine& m, clip& c);
  Texture clipTexture(clip& c, std::span<const scene::ClipShape> shapes);
  void dropIdleMasks(int64_t budget);
  void addEffect(const scene::View& s, const scene::Op& op);
  void addMaskedEffect(const scene::View& s, const scene::Op& op, const scene::EffectOp& fx, clip& cur);
  void addHole(const scene::Op& op);
  void push(const scene::Op& op, bool encloses);
  void pop();
};

// Helpers shared by the files.
inline Vec4 rectVec(const scene::Rect& r) { return {r.X, r.Y, r.W, r.H}; }
inline Vec4 radiiVec(const scene::Radii& r) { return {r[0], r[1], r[2], r[3]}; }
inline scene::Rect vecRect(const Vec4& v) { return {v[0], v[1], v[2], v[3]}; }
// Also used for border widths, which a fill instance carries in UV in the order top, right,
// bottom, left.
inline scene::Radii vecRadii(const Vec4& v) { return {v[0], v[1], v[2], v[3]}; }
inline bool anyNegative(const Vec4& v) { return v[0] < 0 || v[1] < 0 || v[2] < 0 || v[3] < 0; }
// Opacity 0 stands for not set, so an op left at zero draws at full strength, while 0.5 stays 0.5.
// Tests for opaque fills must therefore accept both 0 and 1.
inline float opacityOf(const scene::Op& op) { return op.Opacity == 0 ? 1 : op.Opacity; }
int32_t floorI(float v);
int32_t ceilI(float v);
// The pixel rectangle an instance can touch: its Rect grown by e, rounded outwards.
gpu::Scissor quadOf(const scene::Rect& r, float e);

}  // namespace vexa::gpu
