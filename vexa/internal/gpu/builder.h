#pragma once

// The GPU batch builder: turns one frame's scene into a flat list of fixed-size instance
// records (one instanced quad each, 224 bytes, the layout the shader reads) and a list of
// batches (runs of instances drawn with one pipeline, one scissor and one set of textures).
// It owns no GPU object: textures are opaque handles handed in by callbacks.
//
// Per frame: set the settings, SplitCorners, BlurredImage, then Build; read the outputs until
// the next Build. Along the way the builder folds translations, culls ops hidden under opaque
// fills, splits large fills, rings and shadows into scissored pieces of the same instance,
// chooses a shader class per batch, keeps clip masks in cached slots and joins small batches.
// One thread at a time; all lists keep their storage, so steady frames allocate nothing.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vexa/internal/scene/fold.h"
#include "vexa/internal/scene/scene.h"

namespace vexa::gpu {

using scene::Vec4;

// A texture handle of the renderer; 0 is none.
using Texture = uint64_t;

// A batch's scissor in frame pixels; right and bottom exclusive.
struct Scissor {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const Scissor&) const = default;
  bool Empty() const { return Left >= Right || Top >= Bottom; }
  Scissor Intersect(const Scissor& o) const {
    return {std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right), std::min(Bottom, o.Bottom)};
  }
  int64_t Area() const { return Empty() ? 0 : int64_t(Right - Left) * (Bottom - Top); }
  bool Contains(const Scissor& o) const {
    return o.Left >= Left && o.Top >= Top && o.Right <= Right && o.Bottom <= Bottom;
  }
};

// The shader specialisation of a batch; a class set is a mask with bit c for class c.
enum Class : uint8_t {
  ClassGeneral = 0,
  ClassPlain = 1,
  ClassFill = 2,
  ClassShadow = 3,
  ClassGlyph = 4,
  ClassSubpixel = 5,
  ClassImage = 6,
  NumClasses = 7,
};

// The record shared with the shader: 14 groups of four little-endian float32, no padding.
struct Instance {
  Vec4 Rect{}, Radii{}, Inner{}, Color{}, Color2{}, Border{}, Grad{}, UV{}, Clip{}, ClipRadii{}, Params{};
  Vec4 Transform0{}, Transform1{}, Transform2{};
};
inline constexpr int InstanceSize = 224;
static_assert(sizeof(Instance) == InstanceSize);

// Instance kinds (Params.x).
enum InstanceKind : int { KindFill = 0, KindShadow = 1, KindMaskGlyph = 2, KindColorGlyph = 3, KindImage = 4,
                          KindSubpixel = 5, KindEffect = 6 };

struct Batch {
  int Start = 0, Count = 0;
  gpu::Scissor Scissor;
  Texture Image = 0;
  Texture ClipMask = 0;
  const scene::Effect* Effect = nullptr;
  int Backdrop = 0;  // 0 none, else 1 + index into Builder::Backdrops
  const scene::EffectOp* Shader = nullptr;
  std::array<Texture, 4> Textures{};
  std::span<const uint32_t> Uniforms;
  bool Hole = false;
  bool Opaque = false;
  gpu::Class Class = ClassGeneral;
  bool Continuous = false;
  uint32_t Joined = 0;  // class set after joining; 0 means just Class

  uint32_t Classes() const { return Joined != 0 ? Joined : (Class >= 32 ? 0u : 1u << Class); }
};

// The parameters of one backdrop or image-blur pass (48 inline bytes for the pass shaders).
struct Pass {
  std::array<int32_t, 2> Origin{}, Limit{}, Shift{}, Dir{};
  int32_t Down = 0, Radius = 0;
  float Sigma = 0;
  int32_t Mode = 0;
};
static_assert(sizeof(Pass) == 48);

inline constexpr int StopsWidth = 1024;
inline constexpr int PassClear = 1;
inline constexpr int PassUnflipped = 2;
inline constexpr int BackdropImage = 2;  // the effect image slot filled with the backdrop
inline constexpr int64_t idleMaskBytes = 32 << 20;

Pass DownPass(const scene::Backdrop& bk, std::array<int32_t, 2> shift);
Pass ImageDownPass(const scene::Backdrop& bk);
Pass BlurPass(const scene::Backdrop& bk, std::array<int32_t, 2> dir);
Pass ImageBlurPass(const scene::Backdrop& bk, std::array<int32_t, 2> dir);

// The whole pixels of r at least (largest |radius|, × 1.7 when continuous) + 2 inside every edge.
Scissor shadowCore(const scene::Rect& r, const scene::Radii& radii, bool continuous);

class Builder {
 public:
  using ImageFunc = std::function<Texture(scene::Image*)>;
  using BlurFunc = std::function<Texture(scene::Image*, const scene::Backdrop&)>;

  Builder();
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // Outputs of Build.
  std::vector<Instance> Instances;
  std::vector<Batch> Batches;
  std::vector<scene::Backdrop> Backdrops;
  std::vector<float> Stops;     // 8 floats a stop: straight RGBA, position, Oklab L, a, b
  std::vector<int32_t> OpStart;  // per op the instances before it, then the total
  int Culled = 0;
  int OpaqueCores = 0;

  // Settings.
  BlurFunc BlurredImage;  // null: blurred images are drawn unblurred
  bool Wide = false;
  bool NoShadowSplit = false, NoRingSplit = false, NoCornerSplit = false;
  bool NoClasses = false, Classes = false;
  uint32_t GeneralClasses = 0;
  bool Opaque = false;
  bool NoCull = false;
  bool GeneralFill = false;
  bool NoClipSkip = false, ClipSkip = false;
  bool NoJoin = false;
  bool NoFold = false;

  // Builds the frame; image maps a scene image to its texture (0: none). Returns the scene
  // actually built (folded or the input), valid until the next Build.
  scene::View Build(const scene::Scene& s, const ImageFunc& image);
  // Installs the builder's own corner splitter.
  void SplitCorners();
  // (0, 0) with fewer than 4 floats of stops, else (StopsWidth, rows).
  std::pair<int, int> StopsSize() const;
  // The largest downsampled width and height over Backdrops.
  std::pair<int, int> BackdropSize() const;
  std::string Summary() const;
  // Back to the zero value: lists, caches, mask slots and settings dropped.
  void Release();

  struct state;

 private:
  std::unique_ptr<state> st_;
};

}  // namespace vexa::gpu
