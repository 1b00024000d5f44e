#pragma once

// Content transitions: when the text, icon or image of an element changes between paints,
// the old content fades out while the new fades in; icons also shrink and grow about their
// centre, and numeric single-line text rolls only the characters that changed while the
// unchanged beginning and end stay put. The painter offers such elements to contentText,
// contentIcon and contentImage; when they answer true they have drawn the content.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vexa/ui/affine.h"
#include "vexa/ui/color.h"
#include "vexa/ui/measure.h"
#include "vexa/ui/motion.h"
#include "vexa/ui/values.h"

namespace vexa::ui {

struct node;
struct textStyle;

struct ContentTransition {
  bool Numeric = false;  // single-line text rolls its changed characters
  bool Down = false;     // new characters come from above, old ones leave downwards
  std::optional<ui::Animation> Animation{};  // none: a 0.35 s spring without bounce
};

extern const Animation defaultContentAnimation;

// An icon, picture or bitmap an element shows, compared by identity.
using contentMedia = std::shared_ptr<const void>;

// What an element showed at its last paint, and the transition from what it showed before.
struct contentRec {
  uint64_t frame = 0;  // the paint count when last stepped
  std::string text, oldText;
  laidTextRef tl, oldTL;
  contentMedia svg, oldSVG;
  contentMedia image, oldImg;
  float oldX = 0, oldY = 0;
  Color oldColor;
  channel k;  // 0 old .. 1 new
  bool still = false;  // reduced motion was asked for when the change began
};

// What content transitions ask of the painter.
class contentCanvas {
 public:
  virtual ~contentCanvas() = default;
  virtual uint64_t paints() = 0;  // full paints so far
  virtual float opacity() = 0;
  virtual void setOpacity(float o) = 0;
  virtual Affine transform() = 0;
  virtual void setTransform(const Affine& m) = 0;
  // A square clip; popClip ends it and restores the clip rectangle.
  virtual void pushClip(Rect r) = 0;
  virtual void popClip() = 0;
  // A laid-out text in the style's settings (no spans) at an origin, in a colour.
  virtual void text(const laidText& tl, float x, float y, Color c, const textStyle& ts) = 0;
  virtual void icon(const contentMedia& svg, Rect box, float rotate, Color c) = 0;
  // A picture or bitmap in the element's fit, radii and grey setting.
  virtual void picture(const node* e, const contentMedia& svg, Rect box, Color current) = 0;
  virtual void bitmap(const node* e, const contentMedia& img, Rect box) = 0;
  virtual bool hasPixels(const contentMedia& img) = 0;  // positive width and height
  // The ordinary drawing of an image element's current content.
  virtual void image(const node* e) = 0;
  // The element's current icon or picture, and bitmap.
  virtual contentMedia svgOf(const node* e) = 0;
  virtual contentMedia imageOf(const node* e) = 0;
  virtual Rect contentBox(const node* e) = 0;
  // Another frame is wanted for the animation.
  virtual void animationFrame() = 0;
};

// The content transition setter.
void setContentTransition(node* n, const ContentTransition& t);

struct contentStepResult {
  contentRec* r = nullptr;
  float k = 1;
  bool changing = false;
};
contentStepResult contentStep(contentCanvas& p, node* e, float x, float y, Color color);

bool contentText(contentCanvas& p, node* e, float ox, float oy, const textStyle& ts, bool spans);
bool contentIcon(contentCanvas& p, node* e, Rect box, Color c);
bool contentImage(contentCanvas& p, node* e);

// The changed middle of a numeric text: the lengths in bytes of the common beginning and end
// of a and b, neither splitting a character of b.
std::pair<size_t, size_t> commonEnds(std::string_view a, std::string_view b);

}  // namespace vexa::ui
