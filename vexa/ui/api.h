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
#include "vexa/ui/seams.h"
#include "vexa/ui/span.h"
#include "vexa/ui/textapi.h"
#include "vexa/ui/textbuffer.h"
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
class RowKey;
class Selector;
struct ListRow;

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
  X(Baselines, Baselines, (), ())                                                             \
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
  X(Effect, Effect, (std::shared_ptr<const ui::Effect> fx), (std::move(fx)))                  \
  X(Cache, Cache, (), ())                                                                     \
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
  X(AppMenuButton, AppMenuButton, (), ())                                                     \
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
  X(BackfaceHidden, BackfaceHidden, (), ())                                                   \
  X(Grid, Grid, (), ())                                                                       \
  X(Columns, Columns, (int n), (n))                                                           \
  X(GridRows, Rows, (int n), (n))                                                             \
  X(ColumnTracks, ColumnTracks, (std::span<const Track> tracks), (tracks))                    \
  X(RowTracks, RowTracks, (std::span<const Track> tracks), (tracks))                          \
  X(JustifyItems, JustifyItems, (Align a), (a))                                               \
  X(JustifySelf, JustifySelf, (Align a), (a))                                                 \
  X(ColumnStart, ColumnStart, (int n), (n))                                                   \
  X(RowStart, RowStart, (int n), (n))                                                         \
  X(ColumnSpan, ColumnSpan, (int n), (n))                                                     \
  X(RowSpan, RowSpan, (int n), (n))                                                           \
  X(Description, Description, (std::string_view s), (s))                                      \
  X(Error, Error, (std::string_view msg), (msg))                                              \
  X(Role, Role, (ui::Role r), (r))                                                            \
  X(Checked, Checked, (bool on), (on))                                                        \
  X(Mixed, Mixed, (), ())                                                                     \
  X(Expanded, Expanded, (bool open), (open))                                                  \
  X(Value, Value, (std::string_view s), (s))                                                  \
  X(Range, Range, (double lo, double hi, double value), (lo, hi, value))                      \
  X(Level, Level, (int n), (n))                                                               \
  X(Access, Access, (std::function<void(platform::AccessNode&)> fn), (std::move(fn)))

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
  // The background painted by m; a recipe (MaterialBuilder) builds the material for this
  // element first.
  Element Material(std::shared_ptr<const ui::Material> m) const;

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
  // Track lists written in place, without a list of their own.
  Element ColumnTracks(std::initializer_list<Track> t) const { return ColumnTracks(std::span<const Track>(t.begin(), t.size())); }
  Element RowTracks(std::initializer_list<Track> t) const { return RowTracks(std::span<const Track>(t.begin(), t.size())); }
  // Nothing when the target does not belong to this window's pass.
  Element AttachTo(Element target, Anchor at, Anchor self) const;
  Element Children(const std::function<void()>& fn) const;
  Element Key(const ElementKey& key, const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) const;
  Element Bind(Handle* h) const;
  Element Ref(Handle* h) const { return Bind(h); }
  Element Modal() const;

  // Accessibility: the element that has the virtual focus inside this one (nothing when it
  // belongs to another window).
  Element ActiveDescendant(Element d) const;

  // Value drags: this element drags the value (a value with a dragCount() method tells how
  // many items it holds); whether a drag from it runs.
  template <class T>
  Element Drag(T value) const {
    std::function<int(const std::any&)> count;
    if constexpr (requires(const T& v) { static_cast<int>(v.dragCount()); }) {
      count = [](const std::any& a) {
        const T* v = std::any_cast<T>(&a);
        return v ? static_cast<int>(v->dragCount()) : 0;
      };
    }
    return apply([&](node& n) { n.Drag(std::any(std::move(value)), std::move(count)); });
  }
  bool Dragging() const;
  // The element follows the pointer; its offset lives in *offset (or in the element).
  Element Draggable(Point* offset, const DraggableOptions& o = {}) const;
  Point DragOffset() const;

  // Platform data drags and drops.
  template <class... O>
    requires(std::same_as<O, transfer::DragOptions> && ...)
  Element DragData(const transfer::Data& data, const O&... options) const {
    const transfer::DragOptions list[] = {transfer::DragOptions{}, options...};
    return apply([&](node& n) { n.DragData(data, list + 1, sizeof...(O)); });
  }
  template <class... O>
    requires(std::same_as<O, transfer::DragOptions> && ...)
  Element DragDataFrom(std::function<transfer::Data()> data, const O&... options) const {
    const transfer::DragOptions list[] = {transfer::DragOptions{}, options...};
    return apply([&](node& n) { n.DragDataFrom(std::move(data), list + 1, sizeof...(O)); });
  }
  std::vector<std::string> DroppedFiles() const;
  bool FileDragOver() const;
  // Declares the element a target of platform drags offering these formats; the data dropped
  // on it in this pass.
  std::optional<transfer::Drop> DroppedData(const transfer::DropOptions& o) const;

  // Scrolling: the application's scroll position, scrolling the element into view in the
  // next layout, following another scroller sideways, a minimum row width.
  Element TrackScroll(ScrollState* s) const;
  Element ScrollIntoView() const;
  Element ScrollWith(Element scroller) const;
  Element RowWidth(float w) const;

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
  // The keys the input handler is offered before the shortcuts registered around the element,
  // by the window and by the menu, while the element has the focus: those of its own bindings.
  Element KeysFirst(std::function<bool(Modifiers, ui::Key)> wants) const;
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

  // Text fields: this build's options, the selection, composition and line tracking.
  Element Placeholder(std::string_view s) const;
  Element PlaceholderColor(ui::Color c) const;
  Element CaretWidth(float w) const;
  Element ReadOnly(bool on) const;
  // The paste hook gets the clipboard's text; true ends the paste, false inserts the text as
  // the hook leaves it (a field with a limit cuts it there).
  Element OnPaste(std::function<bool(std::string&)> fn) const;
  Element OnTextKey(std::function<bool(const TextKey&)> fn) const;
  Element Lines(int min, int max) const;
  Element Password() const;
  Element TextRanges(const std::vector<ui::TextRange>& ranges) const;
  // (start, end) in order, and (anchor, caret) as they are; code points.
  std::pair<int, int> TextSelection() const;
  std::pair<int, int> TextAnchorCaret() const;
  Element SetTextSelection(int start, int end) const;
  bool Composing() const;
  Element TrackLines(TextLines* l) const;
  // Selectable text across elements, and a custom input-method client.
  Element Selectable() const;
  Element Unselectable() const;
  std::vector<SelectedText> SelectedTexts() const;
  Element CopyData(std::function<transfer::Data(const std::vector<SelectedText>&)> fn) const;
  Element HandleTextInput(TextInputClient* client) const;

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

  // Virtual lists (list.h): the chained setters of a List made without a row builder, the
  // double click of the row being built, the selected look.
  Element ItemKey(std::function<RowKey(int)> key) const;
  Element Selection(Selector* sel) const;
  Element Rows(std::function<void(const ListRow&)> row) const;
  bool RowDoubleClicked() const;
  Element Selected(bool on) const;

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
  // Ask for a frame that runs only the element's draw callbacks again, when nothing else
  // changed (otherwise a full frame); pending, called on the window's thread then, tells
  // whether they still have something new to draw. Safe from any thread.
  void Repaint(uint64_t element, std::function<bool()> pending = {}) const;
  // The clipboard, from any thread: the work runs on the window's thread (reads wait for
  // it). Nothing happens, and reads answer empty, once the window is closed or gone.
  std::string ReadClipboard() const;
  void WriteClipboard(const std::string& text) const;
  transfer::Data ReadClipboardData(const std::vector<transfer::Format>& formats) const;
  std::vector<transfer::Format> ClipboardFormats() const;
  void WriteClipboardData(const transfer::Data& data) const;
  // Opens the URL with the system. Links that come from content must pass SafeToOpen.
  void OpenURL(const std::string& url) const;
  // Whether both reach the same window (by identity, even after it is gone).
  bool SameWindow(const Services& o) const {
    return !owner_.owner_before(o.owner_) && !o.owner_.owner_before(owner_);
  }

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
  // The theme in effect where the build is, and the window's theme for the rest of the pass
  // (t must outlive the pass).
  const ui::Theme* Theme() const;
  void SetTheme(const ui::Theme& t) const;
  ui::TitleBar TitleBar() const;
  bool Vibrancy() const;
  // Another frame right after this one; a frame d from now.
  void AnimationFrame() const;
  void After(base::Duration d) const;
  // Queues a text for assistive technology.
  void Announce(std::string_view text) const;
  void OpenURL(std::string_view url) const;
  // A window-wide shortcut: registers it and reports whether it fired in this pass.
  bool Shortcut(ui::Modifiers mods, ui::Key key) const;
  uint64_t ShortcutSeq() const;
  void OnShortcut(ui::Modifiers mods, ui::Key key, std::function<void()> fn) const;
  Element Resolve(const Handle& h) const;
  // Open a URL with the system; done gets the outcome, then the window makes a frame.
  void OpenURLThen(std::string_view url, std::function<void(std::optional<base::Error>)> done) const;
  bool Focused(const Handle& h) const;
  bool FocusWithin(const Handle& h) const;
  // Whether an element that takes keys holds the keyboard. It does while a modal is open, and
  // while the focused element, as the last frame placed it, is a field, editor, list, table or
  // tree, a control, a web view, an element with an input handler, or one with shortcuts of
  // its own or of an element around it; an element focused in this frame and not placed yet
  // counts too, and so does one whose handle asked for the focus in this pass. It does not when the focus is on no element, or on one that went away.
  bool KeysHeld() const;
  ui::Services Services() const;
  // Every animation jumps to its end in this frame; whether this frame is such a frame.
  void DisableAnimations() const;
  bool Instant() const;

  // Text fields bound to a string or to a document: styled, and without styling.
  Element TextInput(std::string* value) const;
  Element TextArea(std::string* value) const;
  Element TextInputBase(std::string* value) const;
  Element TextAreaBase(std::string* value) const;
  Element TextInputBase(TextBuffer* doc) const;
  Element TextAreaBase(TextBuffer* doc) const;
  // A text element of styled runs, and the size rich text takes at a wrap width.
  Element RichText(const std::vector<Span>& spans) const;
  std::pair<float, float> MeasureText(const std::vector<Span>& spans, float width) const;
  // The height a single-line text element made here, in that size and weight (0: inherited),
  // takes with no text: the room of a line left empty, held without an element.
  float EmptyLineHeight(float size, int weight = 0) const;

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
