#pragma once

// SVG documents for icons and pictures: Parse reads a file once into a read-only Doc, which
// can then be drawn into premultiplied RGBA pixels of any size, from several threads at once.
// No text is drawn. Errors start with "svg: ".

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "vexa/internal/svg/compile.h"

namespace vexa::svg {

// A pixel rectangle, Max exclusive.
struct Rect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int W() const { return x1 - x0; }
  int H() const { return y1 - y0; }
  bool Empty() const { return x1 <= x0 || y1 <= y0; }
  bool operator==(const Rect&) const = default;
};

// A view of premultiplied RGBA pixels: pixel (x, y) of Bounds is at byte
// (y - y0) * Stride + (x - x0) * 4 of Pix.
struct RGBA {
  uint8_t* Pix = nullptr;
  int Stride = 0;
  Rect Bounds;
};

// Tightly packed premultiplied RGBA pixels with their own storage (rows of 4 * W bytes).
struct Pixmap {
  int W = 0, H = 0;
  std::vector<uint8_t> Pix;
  Pixmap() = default;
  Pixmap(int w, int h) : W(w), H(h), Pix(static_cast<size_t>(w) * h * 4, 0) {}
  RGBA View() { return RGBA{Pix.data(), 4 * W, Rect{0, 0, W, H}}; }
  const uint8_t* At(int x, int y) const { return Pix.data() + (static_cast<size_t>(y) * W + x) * 4; }
};

// An 8-bit colour with straight alpha.
struct Color8 {
  uint8_t R = 0, G = 0, B = 0, A = 0;
};

class Doc {
 public:
  Doc() = default;

  // The intrinsic size.
  std::pair<double, double> Size() const { return {w_, h_}; }
  // Whether some paint or stop uses the colour supplied when drawing.
  bool UsesCurrentColor() const { return current_; }
  // Fits the view box into the whole image (by the document's aspect rule, or stretched) and
  // paints over what the image holds.
  void Draw(RGBA dst, Color8 current, bool stretch) const;
  // Fits the document into a w x h box by its aspect rule, turns it by degrees about the
  // box's centre (clockwise on screen) and centres it on the image.
  void DrawRotated(RGBA dst, Color8 current, double w, double h, double degrees) const;

  const node* Root() const { return root_; }
  box View() const { return view_; }
  const aspect& Par() const { return par_; }

 private:
  friend base::Result<Doc> Parse(std::string_view data);
  void draw(RGBA dst, Color8 current, const matrix& m) const;

  std::shared_ptr<const drawing> store_;
  const node* root_ = nullptr;
  box view_;
  aspect par_;
  double w_ = 0, h_ = 0;
  bool current_ = false;
};

base::Result<Doc> Parse(std::string_view data);

}  // namespace vexa::svg
