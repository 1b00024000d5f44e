#pragma once

// The public face of the toolkit's build: `Element` (the value handle of an element of the
// current pass, with chained setters), `Context` (the window's build context given to the
// view function), `Handle` (a lasting grip on a control across frames) and `Services` (what
// other threads may ask of a window).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/error.h"
#include "vexa/ui/color.h"
#include "vexa/ui/content.h"
#include "vexa/ui/key.h"
#include "vexa/ui/keyframes.h"
#include "vexa/ui/motion.h"
#include "vexa/ui/node.h"
#include "vexa/ui/pose.h"
#include "vexa/ui/timeline.h"
#include "vexa/ui/transition.h"
#include "vexa/ui/values.h"
#include "vexa/internal/platform/contract.h"
#include "vexa/transfer/transfer.h"
#include "vexa/ui/theme.h"

namespace vexa::ui {

class engine;
class Context;
class Handle;

// The owner of a pass's arena: the engine and the pass generation. Owners are never freed
// while the process runs, so a handle kept past its window still resolves safely to nothing.
struct elementOwner {
  engine* rt = nullptr;
  uint32_t generation = 0;
  static elementOwner* make(engine* rt);
};

// The engine as seen from handles that may outlive it.
struct engineRef {
  std::mutex mu;  // guards rt for other threads
  engine* rt = nullptr;
  std::thread::id thread = std::this_thread::get_id();  // the window's thread
};

// Setters of an element: public name, node operation, parameters, arguments.
#define VEXA_UI_ELEMENT_SETTERS(X)                                                            \
  X(PaddingX, PaddingX, (float v), (v))                                                       \
  X(PaddingY, PaddingY, (float v), (v))                                                       \
  X(MarginX, MarginX, (float v), (v))                                                         \
  X(MarginY, MarginY, (float v), (v))                                                         \
  X(Scrollbars, Scrollbars, (bool visible), (visible))                                        \
  X(Row, Row, (), ())                                                                         \
  X(Column, Column, (), ())                                                                   \
  X(Reverse, Reverse, (), ())                                                                 \
  X(Wrap, Wrap, (), ())                                                                       \
  X(WrapReverse, WrapReverse, (), ())                                                         \
  X(Gap, Gap, (float v), (v))                                                                 \
  X(GapX, GapX, (float v), (v))                                                               \
  X(GapY, GapY, (float v), (v))                                                               \
  X(Justify, Justify, (Align a), (a))                                                         \
  X(AlignItems, AlignItems, (Align a), (a))                                                   \
  X(AlignSelf, AlignSelf, (Align a), (a))                                                     \
  X(AlignContent, AlignContent, (Align a), (a))                                               \
  X(Center, Center, (), ())                                                                   \
  X(Grow, Grow, (float f), (f))                                                               \
  X(Shrink, Shrink, (float f), (f))                                                           \
  X(Basis, Basis, (float v), (v))                                                             \
  X(BasisPercent, BasisPercent, (float p), (p))                                               \
  X(Width, Width, (float v), (v))                                                             \
  X(Height, Height, (float v), (v))                                                           \
  X(Size, Size, (float w, float h), (w, h))                                                   \
  X(WidthPercent, WidthPercent, (float p), (p))                                               \
  X(HeightPercent, HeightPercent, (float p), (p))                                             \
  X(FillWidth, FillWidth, (), ())                                                             \
  X(FillHeight, FillHeight, (), ())                                                           \
  X(Fill, Fill, (), ())                                                                       \
  X(MinWidth, MinWidth, (float v), (v))                                                       \
  X(MinHeight, MinHeight, (float v), (v))                                                     \
  X(MaxWidth, MaxWidth, (float v), (v))                                                       \
  X(MaxHeight, MaxHeight, (float v), (v))                                                     \
  X(MinWidthPercent, MinWidthPercent, (float p), (p))                                         \
  X(MinHeightPercent, MinHeightPercent, (float p), (p))                                       \
  X(MaxWidthPercent, MaxWidthPercent, (float p), (p))                                         \
  X(MaxHeightPercent, MaxHeightPercent, (float p), (p))                                       \
  X(AspectRatio, AspectRatio, (float r), (r))                                                 \
  X(Absolute, Absolute, (), ())                                                               \
  X(Top, Top, (float v), (v))                                                                 \
  X(Bottom, Bottom, (float v), (v))                                                           \
  X(TopPercent, TopPercent, (float p), (p))                                                   \
  X(BottomPercent, BottomPercent, (float p), (p))                                             \
  X(Right, Right, (float v), (v))                                                             \
  X(Left, Left, (float v), (v))                                                               \
  X(RightPercent, RightPercent, (float p), (p))                                               \
  X(LeftPercent, LeftPercent, (float p), (p))                                                 \
  X(Attach, Attach, (Anchor at, Anchor self), (at, self))                                     \
  X(Background, Background, (Color c), (c))                                                   \
  X(Gradient, Gradient, (Color from, Color to, float angle), (from, to, angle))               \
  X(LinearGradient, SetLinearGradient, (const ui::LinearGradient& g), (g))                    \
  X(ConicGradient, SetConicGradient, (const ui::ConicGradient& g), (g))                       \
  X(RadialGradient, SetRadialGradient, (const ui::RadialGradient& g), (g))                    \
  X(BorderLinearGradient, BorderLinearGradient, (const ui::LinearGradient& g), (g))           \
  X(BorderConicGradient, BorderConicGradient, (const ui::ConicGradient& g), (g))              \
  X(Stripes, Stripes, (Color c, float width, float gap, float angle), (c, width, gap, angle)) \
  X(Blur, Blur, (float sigma), (sigma))                                                       \
  X(Opacity, Opacity, (float o), (o))                                                         \
  X(Fit, Fit, (ui::Fit f), (f))                                                               \
  X(Grayscale, Grayscale, (), ())                                                             \
  X(Draw, Draw, (std::function<void(Painter&, Rect)> fn), (std::move(fn)))                    \
  X(DrawOver, DrawOver, (std::function<void(Painter&, Rect)> fn), (std::move(fn)))            \
  X(DrawObjects, DrawObjects, (std::function<void(Painter&, int, Rect)> fn), (std::move(fn))) \
  X(Border, Border, (float width, Color c), (width, c))                                       \
  X(BorderColor, BorderColor, (Color c), (c))                                                 \
  X(BorderStyle, SetBorderStyle, (ui::BorderStyle s), (s))                                    \
  X(Dividers, Dividers, (float width, Color c), (width, c))                                   \
  X(Shadow, Shadow, (float x, float y, float blur, float spread, Color c),                    \
    (x, y, blur, spread, c))                                                                  \
  X(InsetShadow, InsetShadow, (float x, float y, float blur, float spread, Color c),          \
    (x, y, blur, spread, c))                                                                  \
  X(Font, Font, (std::string_view family), (family))                                          \
  X(FontSize, FontSize, (float v), (v))                                                       \
  X(FontWeight, FontWeight, (int w), (w))                                                     \
  X(Bold, Bold, (), ())                                                                       \
  X(Italic, Italic, (), ())                                                                   \
  X(TextColor, TextColor, (Color c), (c))                                                     \
  X(SelectionColor, SelectionColor, (Color c), (c))                                           \
  X(TextAlign, TextAlign, (Align a), (a))                                                     \
  X(LetterSpacing, LetterSpacing, (float v), (v))                                             \
  X(DecorationColor, DecorationColor, (Color c), (c))                                         \
  X(DecorationThickness, DecorationThickness, (float v), (v))                                 \
  X(TextBackground, TextBackground, (Color c), (c))                                           \
  X(Strikethrough, Strikethrough, (), ())                                                     \
  X(LineHeight, LineHeight, (float m), (m))                                                   \
  X(FixedLineHeight, FixedLineHeight, (float v), (v))                                         \
  X(Underline, Underline, (), ())                                                             \
  X(WavyUnderline, WavyUnderline, (), ())                                                     \
  X(DottedUnderline, DottedUnderline, (), ())                                                 \
  X(Lang, Lang, (std::string_view tag), (tag))                                                \
  X(MaxLines, MaxLines, (int n), (n))                                                         \
  X(SingleLine, SingleLine, (), ())                                                           \
  X(NoWrap, NoWrap, (), ())                                                                   \
  X(Ellipsis, Ellipsis, (std::string_view s), (s))                                            \
  X(Clip, Clip, (), ())                                                                       \
  X(ClipX, ClipX, (), ())                                                                     \
  X(ClipY, ClipY, (), ())                                                                     \
  X(Invisible, Invisible, (), ())                                                             \
  X(Debug, Debug, (), ())                                                                     \
  X(Focusable, Focusable, (), ())                                                             \
  X(DragWindow, DragWindow, (), ())                                                           \
  X(PassThrough, PassThrough, (), ())                                                         \
  X(KeepFocus, KeepFocus, (), ())                                                             \
  X(Disabled, Disabled, (bool d), (d))                                                        \
  X(FocusRing, FocusRing, (bool show), (show))                                                \
  X(IgnoreInput, IgnoreInput, (bool b), (b))                                                  \
  X(Hidden, Hidden, (bool b), (b))                                                            \
  X(MaximizeButton, MaximizeButton, (), ())                                                   \
  X(Label, Label, (std::string_view s), (s))                                                  \
  X(Cursor, SetCursor, (ui::Cursor c), (c))                                                   \
  X(Direction, Direction, (ui::Direction d), (d))                                             \
  X(PaddingStart, PaddingStart, (float v), (v))                                               \
  X(PaddingEnd, PaddingEnd, (float v), (v))                                                   \
  X(MarginStart, MarginStart, (float v), (v))                                                 \
  X(MarginEnd, MarginEnd, (float v), (v))                                                     \
  X(BorderStartWidth, BorderStartWidth, (float v), (v))                                       \
  X(BorderEndWidth, BorderEndWidth, (float v), (v))                                           \
  X(Start, Start, (float v), (v))                                                             \
  X(End, End, (float v), (v))                                                                 \
  X(StartPercent, StartPercent, (float p), (p))                                               \
  X(EndPercent, EndPercent, (float p), (p))                                                   \
  X(Transform, SetTransform, (const ui::Transform& t), (t))                                   \
  X(Translate, Translate, (float x, float y), (x, y))                                         \
  X(Scale, Scale, (float x, float y), (x, y))                                                 \
  X(Skew, Skew, (float x, float y), (x, y))                                                   \
  X(Rotate, Rotate, (float degrees), (degrees))                                               \
  X(RotateX, RotateX, (float degrees), (degrees))                                             \
  X(RotateY, RotateY, (float degrees), (degrees))                                             \
  X(Perspective, Perspective, (float distance), (distance))                                   \
  X(TransformOrigin, TransformOrigin, (float x, float y), (x, y))                             \
  X(BackfaceHidden, BackfaceHidden, (), ())

// An element of the current build pass. Kept past its pass it stops the program when used;
// the zero Element and handles of a closed window do nothing.
class Element {
 public:
  Element() = default;
  static Element of(const node* n);

  bool operator==(const Element&) const = default;

  // The node named, or null (stops the program for a handle of another pass).
  node* resolve() const;
  bool Valid() const;

#define VEXA_UI_DECLARE(name, op, params, args) Element name params const;
  VEXA_UI_ELEMENT_SETTERS(VEXA_UI_DECLARE)
#undef VEXA_UI_DECLARE

  template <class... V>
  Element Padding(V... v) const {
    return apply([&](node& n) { n.Padding(v...); });
  }
  template <class... V>
  Element Margin(V... v) const {
    return apply([&](node& n) { n.Margin(v...); });
  }
  template <class... V>
  Element BorderWidth(V... v) const {
    return apply([&](node& n) { n.BorderWidth(v...); });
  }
  template <class... V>
  Element ScrollbarInsets(V... v) const {
    return apply([&](node& n) { n.ScrollbarInsets(v...); });
  }
  template <class... V>
  Element Radius(V... v) const {
    return apply([&](node& n) { n.Radius(v...); });
  }
  template <class... S>
  Element FontFeatures(const S&... tags) const {
    return apply([&](node& n) { n.FontFeatures(tags...); });
  }
  // Nothing when the target does not belong to this window's pass.
  Element AttachTo(Element target, Anchor at, Anchor self) const;
  Element Children(const std::function<void()>& fn) const;
  Element Key(const ElementKey& key, const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) const;
  Element Bind(Handle* h) const;
  Element Ref(Handle* h) const { return Bind(h); }
  Element Modal() const;

  uint64_t ID() const;
  // The last committed box through its world transform, and before it.
  Rect Bounds() const;
  Rect LayoutBounds() const;
  Point LocalToWindow(float x, float y) const;
  // False when the element's transform has no inverse.
  std::pair<bool, Point> WindowToLocal(float x, float y) const;
  bool IsDisabled() const;

  // Pointer.
  bool Clicked() const;
  int Clicks() const;
  Modifiers ClickModifiers() const;
  bool DoubleClicked() const;
  bool RightClicked() const;
  bool Hovered() const;
  bool Pressed() const;
  bool PressedOutside() const;
  // The pointer in element coordinates, and whether it is over the element.
  std::pair<Point, bool> PointerPosition() const;
  // While pressed: the movement since the last pass.
  std::pair<Point, bool> Dragged() const;
  Point DragVelocity() const;
  // After a release that moved: the release velocity.
  std::pair<Point, bool> DragEnded() const;

  // Keys and actions.
  bool Shortcut(Modifiers mods, ui::Key key) const;
  bool OverlayShortcut(Modifiers mods, ui::Key key) const;
  Element OnClick(std::function<void()> fn) const;
  Element OnChange(std::function<void()> fn) const;
  Element OnSubmit(std::function<void()> fn) const;
  Element OnShortcut(Modifiers mods, ui::Key key, std::function<void()> fn) const;
  bool Changed() const;
  bool Submitted() const;
  bool Dismissed() const;
  Element HandleInput(std::function<bool(const InputEvent&)> fn) const;
  Element TextCaret(Rect r) const;
  Element InputMethod(bool on) const;

  // Focus.
  Element Focus() const;
  Element AutoFocus() const;
  bool Focused() const;
  bool FocusVisible() const;
  bool FocusWithin() const;
  Element FocusGroup(Orientation o) const;
  template <class T>
  Element FocusBind(T* field, const T& value) const;

  // Animation: values, colours, sequences and timelines under a key of the caller's choice,
  // kept with the element; poses, layout transitions and content transitions.
  float AnimateTo(const ElementKey& key, float target, const ui::Animation& a = {}) const;
  template <class... O>
  float Spring(const ElementKey& key, float target, const O&... opts) const {
    const SpringOptions o[] = {SpringOptions{}, opts...};
    return spring(key, target, o + 1, sizeof...(O));
  }
  float Jump(const ElementKey& key, float value) const;
  float Velocity(const ElementKey& key) const;
  bool Settled(const ElementKey& key) const;
  bool Arrived(const ElementKey& key) const;
  bool InView() const;
  // A timed ease-out (at least 1 ms), or another easing.
  float Animate(const ElementKey& key, float target, base::Duration d) const;
  float AnimateWith(const ElementKey& key, float target, base::Duration d, Easing ease) const;
  template <class... O>
  float Keyframes(const ElementKey& key, const std::vector<Keyframe>& frames, const O&... opts) const {
    const KeyframeOptions o[] = {KeyframeOptions{}, opts...};
    return keyframes(key, frames, o + 1, sizeof...(O));
  }
  ui::Color AnimateColor(const ElementKey& key, ui::Color target, const ui::Animation& a = {}) const;
  ui::Timeline Timeline(const ElementKey& key, const TimelineOptions& o = {}) const;
  Element AnimatePose(const Pose& p, const ui::Animation& a = {}) const;
  Element Transition(const ElementTransition& t = {}) const;
  bool Transitioning() const;
  Element ContentTransition(const ui::ContentTransition& t = {}) const;

 private:
  float spring(const ElementKey& key, float target, const SpringOptions* o, size_t n) const;
  float keyframes(const ElementKey& key, const std::vector<Keyframe>& frames, const KeyframeOptions* o,
                  size_t n) const;

  template <class F>
  Element apply(F&& f) const {
    node* n = resolve();
    if (!n) return Element();
    f(*n);
    return *this;
  }

  elementOwner* owner_ = nullptr;
  uint32_t slot_ = 0;
  uint32_t gen_ = 0;
};

// What other threads may ask of a window. Keeps nothing alive.
class Services {
 public:
  Services() = default;
  explicit Services(std::weak_ptr<engineRef> owner) : owner_(std::move(owner)) {}
  // Ask the window for a new frame; safe from any thread.
  void Invalidate() const;
  // The clipboard, from any thread: the work runs on the window's thread (reads wait for
  // it). Nothing happens, and reads answer empty, once the window is closed or gone.
  std::string ReadClipboard() const;
  void WriteClipboard(const std::string& text) const;
  transfer::Data ReadClipboardData(const std::vector<transfer::Format>& formats) const;
  std::vector<transfer::Format> ClipboardFormats() const;
  void WriteClipboardData(const transfer::Data& data) const;
  // Opens the URL with the system. Links that come from content must pass SafeToOpen.
  void OpenURL(const std::string& url) const;

 private:
  std::weak_ptr<engineRef> owner_;
};

// Whether a link may be opened: an http, https or mailto address without control characters
// or backslashes.
bool SafeToOpen(std::string_view url);

// The window's build context as the view function sees it. Usable inside the window's
// frames; elsewhere every operation does nothing and answers zero values.
class Context {
 public:
  Context() = default;
  explicit Context(std::shared_ptr<engineRef> ref);

  bool Valid() const;
  void Invalidate() const;
  // The next element created in this pass gets the key.
  Context& Key(const ElementKey& key, const char* file = __builtin_FILE(), unsigned line = __builtin_LINE());
  ui::Direction Direction() const;
  // The system preferences as the window sees them, its locale tag and formatting region.
  ui::Preferences Preferences() const;
  std::string Locale() const;
  platform::Region Region() const;
  // The content zoom (1 when unset); SetZoom takes 0.25 to 5, and 0 or NaN mean 1.
  void SetZoom(float z) const;
  float Zoom() const;
  // Whether the window draws on the GPU.
  bool Accelerated() const;
  ui::Modifiers Modifiers() const;
  base::MonoTime Now() const;
  Element Root() const;
  // The window content size of this pass.
  std::pair<float, float> Size() const;
  // A window-wide shortcut: registers it and reports whether it fired in this pass.
  bool Shortcut(ui::Modifiers mods, ui::Key key) const;
  uint64_t ShortcutSeq() const;
  void OnShortcut(ui::Modifiers mods, ui::Key key, std::function<void()> fn) const;
  Element Resolve(const Handle& h) const;
  // Open a URL with the system; done gets the outcome, then the window makes a frame.
  void OpenURLThen(std::string_view url, std::function<void(std::optional<base::Error>)> done) const;
  bool Focused(const Handle& h) const;
  bool FocusWithin(const Handle& h) const;
  ui::Services Services() const;
  // Every animation jumps to its end in this frame; whether this frame is such a frame.
  void DisableAnimations() const;
  bool Instant() const;

  // The engine when usable, else null.
  engine* runtime() const;
  // The engine while the window exists and is not closed, inside a frame or not.
  engine* rtOpen() const;
  bool sameWindow(const Context& o) const { return ref_ == o.ref_; }
  bool open() const;  // the window still exists and is not closed

 private:
  std::shared_ptr<engineRef> ref_;
};

struct handleState;

// A caller-owned grip on one control, bound anew in every build: focus it (also before it
// exists), ask whether it is focused, read its bounds, register shortcuts for it.
class Handle {
 public:
  void Focus();
  void Focus(const Context& window);
  void CancelFocus();
  void CancelFocus(const Context& window);
  bool Focused(const Context& window) const;
  bool FocusWithin(const Context& window) const;
  Rect Bounds(const Context& window) const;
  void OnShortcut(const Context& window, Modifiers mods, ui::Key key, std::function<void()> fn) const;

  // Package side.
  std::shared_ptr<handleState>& stateRef() const { return state_; }

 private:
  mutable std::shared_ptr<handleState> state_;
};

}  // namespace vexa::ui
