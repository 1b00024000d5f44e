#pragma once

// Effects: custom per-pixel programs drawn over a rounded rectangle of the scene (a GPU shader
// plus, optionally, a CPU implementation), which may read the blurred backdrop, uniform words,
// up to four images, and may be masked by a range of glyphs. Also the backdrop geometry that
// both renderers share, and the sampling and distance functions that CPU implementations share
// with the shaders so that both produce the same pixels.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vexa/internal/scene/affine.h"
#include "vexa/internal/scene/geom.h"
#include "vexa/internal/scene/image.h"

namespace vexa::scene {

struct EffectOp;

// How an effect's uniform words lie in its uniform buffer.
struct ShaderLayout {
  std::vector<int32_t> Lanes{};  // byte offset of each word
  int Size = 0;                // the buffer's size in bytes

  // Writes words little-endian at their lanes into buf (reused when it holds Size bytes), which
  // is zeroed first; a word that straddles Size is cut, words past the lanes are ignored.
  std::span<uint8_t> Pack(std::vector<uint8_t>& buf, std::span<const uint32_t> words) const;
};

// The area a blurred backdrop samples and how it is blurred.
struct Backdrop {
  IntRect Area{};     // target pixels
  int Down = 1;     // downsampling factor 1, 2, 4 or 8
  float Sigma = 0;  // Gaussian sigma in downsampled pixels
  int Radius = 0;   // kernel half-width in downsampled pixels

  bool operator==(const Backdrop&) const = default;
  // Size of the downsampled image: the area's size divided by Down, rounded up.
  std::pair<int, int> Size() const;
  // A source rectangle in downsampled image coordinates.
  Rect ImageSrc(const Rect& src) const;
};

// A backdrop prepared for CPU effects: the blurred, downsampled pixels under an effect.
struct BackdropImage : Backdrop {
  Affine Transform{};        // maps a point of the effect op's space to target pixels
  int W = 0, H = 0;        // downsampled size
  std::vector<float> Pix{};  // 4 floats a texel, row-major, premultiplied RGBA

  // Bilinear, edge-clamped premultiplied RGB at the op-space point (x, y).
  std::array<float, 3> Sample(float x, float y) const;
};

// A CPU implementation of an effect; one object serves one renderer. Begin runs once per
// effect op on the drawing thread; Color is then called from several band threads at once and
// must only read.
class EffectPixels {
 public:
  virtual ~EffectPixels() = default;
  virtual void Begin(const EffectOp& op, const Rect& rect, const Radii& radii) = 0;
  // Premultiplied colour at (x, y), a pixel centre in the op's own space; b is null when the
  // effect does not read the backdrop.
  virtual Vec4 Color(float x, float y, const BackdropImage* b) const = 0;
};

struct EffectCode {
  std::string Source{};
  std::vector<uint8_t> Compiled{};  // precompiled library
  std::string Sum{};                // checksum of the Source that Compiled was built from
};

// Defined once by the code that offers the effect; immutable and shared by pointer.
struct Effect {
  std::string Name{};
  bool Backdrop = false;  // reads the blurred backdrop
  EffectCode Metal{};
  EffectCode HLSL{};
  std::string GLSL{};
  std::function<std::unique_ptr<EffectPixels>()> Pixels{};  // null: no CPU implementation
  const ShaderLayout* Shader = nullptr;
};

// A half-open range [first, second) of a scene list.
using Range = std::array<int32_t, 2>;

// One use of an effect in a scene (an entry of Scene::Effects, named by an OpEffect's Start).
struct EffectOp {
  const scene::Effect* Effect = nullptr;
  float Blur = 0;  // backdrop blur in pixels (the Gaussian's sigma at full resolution)
  std::array<Vec4, 5> Params{};
  Range Uniforms{};  // uniform words: a range of Scene::Words
  std::array<Image*, 4> Images{};
  Range WideUniforms{};  // words used instead on wide-gamut targets: a range of Scene::Words
  Range Glyphs{};        // a range of Scene::Glyphs whose coverage masks the effect
  std::array<float, 2> Origin{};  // of a masked effect: the rectangle origin passed to Begin

  bool Masked() const { return Glyphs[0] < Glyphs[1]; }
  // Whether two effect uses draw the same pixels; words and ow are the word lists that this
  // op's and o's ranges index. Effects that read images are never the same.
  bool Same(std::span<const uint32_t> words, const EffectOp& o,
            std::span<const uint32_t> ow) const;
};

// The sub-list a range names, empty when the range does not lie within the list.
template <typename T>
std::span<const T> Slice(std::span<const T> list, Range r) {
  if (r[0] < 0 || r[0] > r[1] || size_t(r[1]) > list.size()) return {};
  return list.subspan(size_t(r[0]), size_t(r[1] - r[0]));
}

// The backdrop of a blur over r in a w × h target.
Backdrop BackdropOf(const Rect& r, float blur, int w, int h);
// The integer target rectangle a source rectangle covers (mirrored sizes turned round).
IntRect ImageArea(const Rect& src, int w, int h);
// Weight of tap i: exp(−i²/(2σ²)), 1 when sigma ≤ 0; not normalised.
float BlurWeight(int i, float sigma);
// Signed distance to a rounded rectangle: negative inside, zero on the edge.
float SDRoundRect(const Rect& r, const Radii& radii, float px, float py);

}  // namespace vexa::scene
