#pragma once

// Materials, shader inputs and element effects.
//
// A material paints an element's background itself each frame (the glass scroll edge is
// one). Materials, element effects and draw callbacks reach custom shaders through effect ops
// of the scene: an op names a scene effect (shader sources plus a CPU evaluator) and carries
// its parameters, uniform words, images and backdrop blur. An element effect post-processes
// the element's subtree after it was rendered into an offscreen layer.
//
// Everything here runs on the window's UI thread while the painter is in use.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "vexa/internal/scene/scene.h"
#include "vexa/ui/bitmap.h"
#include "vexa/ui/values.h"

namespace vexa::ui {

class Painter;
class Element;
struct node;

// Paints the background of an element whose box is box (logical units) with corner radii
// top-left, top-right, bottom-right, bottom-left.
class Material {
 public:
  virtual ~Material() = default;
  virtual void PaintMaterial(Painter& p, Rect box, std::array<float, 4> radii) const = 0;
  // How the developer tools name it; empty for a material without a name of its own.
  virtual std::string String() const { return {}; }
};

// A recipe: set on an element, the material stored is the one it builds for that element.
class MaterialBuilder : public Material {
 public:
  virtual std::shared_ptr<const Material> BuildMaterial(Element e) const = 0;
};

// The same recipe for the toolkit's own materials, given the node.
class nodeMaterialBuilder : public Material {
 public:
  virtual std::shared_ptr<const Material> BuildMaterial(node* n) const = 0;
};

// An element effect: draws the element from its rendered subtree.
class Effect {
 public:
  virtual ~Effect() = default;
  // Room needed around the box: left and right (X), top and bottom (Y); logical units.
  virtual Point EffectMargin() const = 0;
  // content: the rendered subtree; box: the element's box (logical units, the painter's
  // transform is the element's); at: the device-pixel position of box's top-left in content.
  virtual void PaintEffect(Painter& p, const Bitmap& content, Rect box, Point at) const = 0;
};

// Uniform words reserved at the end of a frame's shared word list. The words stay addressable
// through this handle while the list grows; the handle is valid until the scene is reset.
class ShaderWords {
 public:
  ShaderWords() = default;
  ShaderWords(scene::Scene* s, scene::Range r) : s_(s), r_(r) {}
  size_t size() const { return static_cast<size_t>(r_[1] - r_[0]); }
  bool empty() const { return size() == 0; }
  uint32_t& operator[](size_t i) const { return s_->Words[static_cast<size_t>(r_[0]) + i]; }
  // The words as they are now; invalidated when the list grows.
  std::span<uint32_t> words() const {
    if (!s_) return {};
    return std::span<uint32_t>(s_->Words).subspan(static_cast<size_t>(r_[0]), size());
  }
  scene::Range range() const { return r_; }
  const scene::Scene* owner() const { return s_; }

 private:
  scene::Scene* s_ = nullptr;
  scene::Range r_{};
};

// Inputs of a custom shader, copied into the effect record.
struct ShaderInput {
  ShaderWords Uniforms;      // laid out by the effect's uniform layout
  ShaderWords WideUniforms;  // used instead when the target keeps extended-range colour
  std::array<Bitmap, 4> Images;
  float Blur = 0;  // backdrop blur, device pixels
};

// Where the backdrop image of an effect lies, for shaders that sample it themselves.
struct EffectBackdrop {
  // Local point (u, v) in logical units from the inset origin to frame device pixels:
  // x = m[0][0]·u + m[0][1]·v + m[0][2], y = m[1][0]·u + m[1][1]·v + m[1][2].
  std::array<std::array<float, 3>, 2> ToFrame{};
  std::array<float, 2> Origin{};  // frame pixel of the backdrop's top-left texel corner
  float Down = 1;                 // downsampling factor
  int W = 0, H = 0;               // backdrop size in texels
};

}  // namespace vexa::ui
