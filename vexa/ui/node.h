#pragma once

// One element of the current build pass, as the view declared it: box model, flex and grid
// properties, position, paint, border, shadows, text style, behaviour flags and callbacks,
// and after layout its box. Nodes live in the build context's arena and are reused from pass
// to pass; what must outlive the pass is kept in the element's state.
//
// Setters only store values: every pass rebuilds the whole tree, so nothing is marked dirty.

#include <algorithm>
#include <any>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vexa/ui/affine.h"
#include "vexa/ui/bitmap.h"
#include "vexa/ui/color.h"
#include "vexa/ui/key.h"
#include "vexa/ui/measure.h"
#include "vexa/ui/span.h"
#include "vexa/ui/svgicon.h"
#include "vexa/ui/transform.h"
#include "base/duration.h"
#include "vexa/transfer/transfer.h"
#include "vexa/ui/access.h"
#include "vexa/ui/dragdrop.h"
#include "vexa/ui/values.h"

namespace vexa::surface {
class WebView;
}

namespace vexa::platform {
struct AccessNode;
}

namespace vexa::ui {

struct TitleBar;
struct formBuild;
struct DraggableOptions;
struct fieldParts;
class context;
class Painter;
struct node;
struct state;
struct Theme;
struct ScrollState;
class TextInputClient;
struct listFrame;
struct nodeMotion;
class Material;
class Effect;
class layerKeeper;

// An automatic margin, as in Margin(0, Auto).
inline constexpr float Auto = std::numeric_limits<float>::infinity();

// Switched on by the first MaximizeButton: the window host then reports the element's box to
// the platform as the maximize-button area.
extern bool placeMaximizeButton;

// Element kinds.
inline constexpr uint8_t kindBox = 0, kindText = 1, kindImage = 2, kindInput = 3, kindIcon = 4;

// Fill kinds: what paints the background.
inline constexpr uint8_t fillColor = 0, fillGradient = 1, fillStripes = 2, fillMaterial = 3,
                         fillConic = 4, fillRadial = 5;

// Behaviour bits of a node's flags (copied into the state at commit).
inline constexpr uint32_t flagClickable = 0x1, flagFocusable = 0x2, flagEditable = 0x4,
                          flagDragWindow = 0x8, flagScrollX = 0x10, flagScrollY = 0x20,
                          flagClipX = 0x40, flagClipY = 0x80, flagClip = 0xc0,
                          flagAbsolute = 0x100, flagDisabled = 0x200, flagTrackPointer = 0x400,
                          flagPassThrough = 0x800, flagDraggable = 0x1000, flagHover = 0x2000,
                          flagOwnRing = 0x4000, flagDropTarget = 0x8000,
                          flagContextMenu = 0x10000, flagSelectable = 0x20000,
                          flagInvisible = 0x40000, flagDebug = 0x80000, flagToggle = 0x100000,
                          flagChoosable = 0x200000, flagModal = 0x400000,
                          flagTypeSelect = 0x800000, flagMenuButton = 0x1000000,
                          flagKeepFocus = 0x2000000, flagValueDrop = 0x4000000,
                          flagInert = 0x8000000, flagPage = 0x10000000,
                          flagFocusTarget = 0x20000000, flagDividers = 0x40000000,
                          flagUnselectable = 0x80000000;

// Direction bits of a node: right to left, and set explicitly on this element.
inline constexpr uint8_t dirRTL = 1, dirExplicit = 2;

// Sides last written through a logical (start/end) setter, so a direction change swaps them.
inline constexpr uint8_t logPadStart = 0x1, logPadEnd = 0x2, logMarginStart = 0x4,
                         logMarginEnd = 0x8, logBorderStart = 0x10, logBorderEnd = 0x20,
                         logInsetStart = 0x40, logInsetEnd = 0x80;

// Side indices of the four-side fields.
inline constexpr int sideTop = 0, sideRight = 1, sideBottom = 2, sideLeft = 3;

// Text style bits: which properties are set (the rest is inherited).
inline constexpr uint32_t tsFamily = 0x1, tsSize = 0x2, tsWeight = 0x4, tsItalic = 0x8,
                          tsColor = 0x10, tsLineHeight = 0x20, tsAlign = 0x40,
                          tsUnderline = 0x80, tsStrike = 0x100, tsSpacing = 0x200,
                          tsFeatures = 0x400, tsDecoColor = 0x800, tsDecoThick = 0x1000,
                          tsBackground = 0x2000, tsSelection = 0x4000, tsLang = 0x8000;

struct shadow {
  float x = 0, y = 0, blur = 0, spread = 0;
  Color color;
  bool inset = false;
};

struct stripes {
  Color c;
  float width = 0, gap = 0, angle = 0;
};

struct GradientStop {
  ui::Color Color;
  float At = 0;
};

struct LinearGradient {
  Color From, To;
  float Angle = 0, Start = 0, End = 0;
  bool Oklab = false;
  std::vector<GradientStop> Stops;
};

struct ConicGradient {
  std::vector<GradientStop> Stops;
  Point Center;
  float Angle = 0;
  bool Oklab = false;
};

struct RadialGradient {
  std::vector<GradientStop> Stops;
  Point Center;
  float Radius = 0;
  bool Oklab = false;
};

// The rarely used extra fills, made on first use per node.
struct gradients {
  LinearGradient linear;
  ConicGradient conic;
  RadialGradient radial;
  LinearGradient borderLinear;
  ConicGradient borderConic;
  uint8_t border = 0;  // 0 the border colour, 1 linear, 2 conic
};

struct gridCell {
  int16_t col = 0, row = 0, colSpan = 0, rowSpan = 0;
  bool operator==(const gridCell&) const = default;
};

struct Track {
  uint8_t kind = 0;  // 0 auto, 1 fixed points, 2 fraction of the free space
  float v = 0;
  bool operator==(const Track&) const = default;
};

// The layout-relevant scalars of a node.
struct layoutFields {
  uint8_t kind = kindBox;
  bool row = false, wrap = false, reverse = false, wrapReverse = false;
  uint8_t dir = 0;
  uint8_t logical = 0;
  Align justify = alignAuto, align = alignAuto, self = alignAuto, alignContent = alignAuto;
  float gapX = 0, gapY = 0;
  float pad[4] = {0, 0, 0, 0};     // top, right, bottom, left
  float border[4] = {0, 0, 0, 0};  // top, right, bottom, left
  float margin[4] = {0, 0, 0, 0};  // top, right, bottom, left
  length width, height, minW, minH, maxW, maxH;
  float grow = 0, shrink = 1;
  length basis;
  length inset[4];  // top, right, bottom, left
  float aspect = 0;
  bool grid = false;
  Align justifyItems = alignAuto;
  gridCell cell;
  Align justifySelf = alignAuto;
  bool baselines = false;
  int maxLines = 0;
  bool single = false, noWrap = false;

  // Field by field as the defaulted compare would, floats by value, but four words at a time:
  // the layout cache compares every element's fields every frame and nearly always finds them
  // equal. Defined below.
  bool operator==(const layoutFields& o) const;

 private:
  // The same by value, for the rare pair whose bytes differ.
  [[gnu::cold]] bool sameValues(const layoutFields& o) const;
};

// The words from gapX to the first two bytes of cell, four at a time: float words compare by
// value, the others by their bytes that are not padding (a length's unit has three).
namespace layoutWords {
inline constexpr size_t from = 12, count = 40;
// 1 for a float word, else the mask of the word's bytes that count.
inline constexpr uint32_t kinds[count] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,                  // gapX, gapY, pad, border, margin
    1, 0xff, 1, 0xff, 1, 0xff, 1, 0xff, 1, 0xff, 1, 0xff,      // width to maxH
    1, 1,                                                      // grow, shrink
    1, 0xff,                                                   // basis
    1, 0xff, 1, 0xff, 1, 0xff, 1, 0xff,                        // inset
    1,                                                         // aspect
    0xffffffff,                                                // grid, justifyItems, cell.col
};
// The bytes of each word that count, and the float words.
inline constexpr auto counted = [] {
  std::array<uint32_t, count> m{};
  for (size_t i = 0; i < count; i++) m[i] = kinds[i] == 1 ? 0xffffffff : kinds[i];
  return m;
}();
inline constexpr auto floatWords = [] {
  std::array<uint32_t, count> m{};
  for (size_t i = 0; i < count; i++) m[i] = kinds[i] == 1 ? 0xffffffff : 0;
  return m;
}();
}  // namespace layoutWords

inline bool layoutFields::operator==(const layoutFields& o) const {
  using floats = float __attribute__((vector_size(16)));
  using words = uint32_t __attribute__((vector_size(16)));
  const char *p = reinterpret_cast<const char*>(this), *q = reinterpret_cast<const char*>(&o);
  // kind to alignContent, and cell.row to noWrap: bytes with no padding between.
  auto bytes = [&](size_t at, size_t n) {
    uint64_t a = 0, b = 0, a2 = 0, b2 = 0;
    std::memcpy(&a, p + at, 8);
    std::memcpy(&b, q + at, 8);
    std::memcpy(&a2, p + at + n - 8, 8);
    std::memcpy(&b2, q + at + n - 8, 8);
    return ((a ^ b) | (a2 ^ b2)) == 0;
  };
  if (!bytes(offsetof(layoutFields, kind), 11) || !bytes(offsetof(layoutFields, cell.row), 14)) return false;
  // Nearly always every byte that counts is the same and no float is NaN, which is equal by
  // value too; a zero of the other sign, a NaN or a change goes the slow way.
  // Written out, not as a loop: inlined into a larger function, the loop stays a loop.
  words differ = {0, 0, 0, 0};
  auto step = [&](size_t i) {
    floats fa;
    words wa, wb, mask, isFloat;
    std::memcpy(&wa, p + layoutWords::from + 4 * i, 16);
    std::memcpy(&wb, q + layoutWords::from + 4 * i, 16);
    std::memcpy(&fa, &wa, 16);
    std::memcpy(&mask, &layoutWords::counted[i], 16);
    std::memcpy(&isFloat, &layoutWords::floatWords[i], 16);
    differ |= ((wa ^ wb) & mask) | (isFloat & words(fa != fa));
  };
  [&]<size_t... i>(std::index_sequence<i...>) { (step(4 * i), ...); }(std::make_index_sequence<layoutWords::count / 4>{});
  if ((differ[0] | differ[1] | differ[2] | differ[3]) == 0) return true;
  return sameValues(o);
}

// The compare reads the fields by their places: a field added or moved needs its place there.
static_assert(offsetof(layoutFields, kind) == 0 && offsetof(layoutFields, alignContent) == 10);
static_assert(offsetof(layoutFields, gapX) == layoutWords::from && offsetof(layoutFields, width) == 68);
static_assert(offsetof(layoutFields, grow) == 116 && offsetof(layoutFields, basis) == 124);
static_assert(offsetof(layoutFields, inset) == 132 && offsetof(layoutFields, aspect) == 164);
static_assert(offsetof(layoutFields, grid) == 168 && offsetof(layoutFields, cell.row) == 172);
static_assert(offsetof(layoutFields, noWrap) == 185 && sizeof(layoutFields) == 188);
static_assert(sizeof(length) == 8 && sizeof(lengthUnit) == 1);

// Sets n bytes at p to zero in sixteen-byte stores, the last one overlapping when n is not a
// multiple of sixteen. Written out, as a memset or a loop of this size becomes a string store.
template <size_t n>
inline void zeroStores(void* p) {
  using block = long long __attribute__((vector_size(16)));
  static_assert(n >= sizeof(block));
  char* b = static_cast<char*>(p);
  const block zero{};
  [&]<size_t... i>(std::index_sequence<i...>) {
    (std::memcpy(b + i * sizeof(block), &zero, sizeof(block)), ...);
  }(std::make_index_sequence<n / sizeof(block)>{});
  if constexpr (n % sizeof(block) != 0) std::memcpy(b + n - sizeof(block), &zero, sizeof(block));
}

// The layout-relevant part of a node, compared as a whole by the layout cache.
struct layoutStyle : layoutFields {
  std::string text;
  std::string ellipsis;
  void clear() {
    // Zero stores and the few fields whose blank is not zero, rather than a copy of a blank
    // record: every element of every pass is cleared.
    zeroStores<sizeof(layoutFields)>(static_cast<layoutFields*>(this));
    justify = align = self = alignContent = alignAuto;
    shrink = 1;
    justifyItems = justifySelf = alignAuto;
    text.clear();
    ellipsis.clear();
  }
  bool operator==(const layoutStyle&) const = default;
};

struct textFields {
  uint32_t set = 0;
  float size = 0;
  int weight = 0;
  bool italic = false;
  Color color;
  float lineHeight = 0;
  bool fixedLine = false;
  Align align = Align::Start;
  bool underline = false, wavy = false, dotted = false;
  bool strike = false;
  float spacing = 0;
  Color decoColor;
  float decoThick = 0;
  Color background;
  Color selection;
  bool operator==(const textFields&) const = default;
};

struct textStyle : textFields {
  std::string family;
  std::string features;
  std::string lang;
  void clear() {
    static const textFields blank{};
    static_cast<textFields&>(*this) = blank;
    family.clear();
    features.clear();
    lang.clear();
  }
  bool operator==(const textStyle&) const = default;
};

// Measurements of one frame, carried to the next by the layout cache.
struct measuredCache {
  struct entry {
    float availW = 0, h = 0;
  };
  entry measures[4];  // natural heights at given widths
  int nmeasure = 0;
  float leaf[2] = {0, 0};  // max-content, min-content width of a leaf
  bool leafOK = false;
  float intr[2] = {0, 0};  // max-content, min-content width from measuring
  uint8_t intrOK = 0;      // bit 0: intr[0], bit 1: intr[1]
};

// One control of a toolbar that did not fit, as an item of the overflow menu.
struct toolbarItem {
  uint64_t id = 0;
  std::string label;
  bool toggle = false, checked = false, menu = false, disabled = false, startsGroup = false;
};

// The rarely set parts of a node, out of its record so that making and clearing an element
// touches fewer cache lines. Blank unless the pass set them (nodeFields::moreSet).
struct nodeMore {
  ui::Transform transform;
  std::string ownText, spansKey;
  std::string accValue;
  std::function<bool(const InputEvent&)> inputFn;
  std::function<bool(Modifiers, Key)> keysFirstFn;
  std::function<void(platform::AccessNode&)> accFill;  // last word on the accessibility node
  // The draw callbacks: before the content, after the children, at the inline objects of a
  // text; and the restyling of built-in widgets.
  std::function<void(Painter&, Rect)> paintFn, paintAfterFn;
  std::function<void(Painter&, int cluster, Rect)> objectFn;
  std::function<void(node*)> styleFn;
  // The background's material (fill kind fillMaterial) and the element effect.
  std::shared_ptr<const ui::Material> material;
  std::shared_ptr<const ui::Effect> effect;
  // The bitmap an image shows; grid tracks; the boxes of an inline run, set by layout.
  Bitmap image;
  std::vector<Track> cols, rows;
  std::vector<Rect> frags;

  // Back to blank, keeping the storage of strings and lists.
  void clear();
};

// What more() of a node without its rare parts reads.
extern const nodeMore blankMore;

// The rarely set scalars of a node, out of its record so that making and clearing an element
// touches fewer cache lines. Blank unless the pass set them (nodeFields::rareSet).
struct nodeRare {
  const Theme* themed = nullptr;  // own theme of the subtree
  node* popover = nullptr;        // the element this one is attached to
  node* nameFrom = nullptr;
  node* placeOn = nullptr;  // inset base instead of the parent's padding box
  std::vector<toolbarItem>* overflow = nullptr;  // a toolbar's overflow menu, kept by its widget
  vexa::surface::WebView* webView = nullptr;
  TextInputClient* textClient = nullptr;
  float rotate = 0;
  ScrollState* track = nullptr;  // application-held scroll position of a scroll container
  ui::stripes stripes;
  bool dismissed = false;
  bool expanded = false, vertical = false, highlighted = false;
  bool hasRange = false;
  double accRange[3] = {0, 0, 0};
  double accStep = 0;
  Orientation focusGroup = 0;
  bool groupSelects = false;
  bool nameJoin = false;
  node* activeDescendant = nullptr;
  node* focusTo = nullptr;  // takes focus in this element's place
  int setPos = 0, setSize = 0;
  bool choosesItems = false, search = false;
  bool invalid = false;
  bool expandable = false, chooseMany = false;
  float rowMinW = 0;
  node* followX = nullptr;
  int level = 0;
  double scrollBase = 0;    // subtracted from the vertical scroll offset
  listFrame* rowsOf = nullptr;  // the list whose keys and input this element owns
  bool collapsed = false;                         // taken out of a toolbar row
  int runes[2] = {0, 0};         // rune range of an inline run inside its parent paragraph
  int8_t sort = 0;               // table headers: 1 ascending, 2 descending
  bool segment = false;          // a segment of a segmented control
  formBuild* form = nullptr;     // the form the element belongs to
  fieldParts* field = nullptr;   // the parts of a form field, on the field's element
  // The pivot of the element's transform, and its pose.
  float originX = 0, originY = 0;
  bool originSet = false;
  Affine poseM;
  // Rich and inline text: the own text was saved and the inline runs joined in this pass, the
  // key of the runs is set for this pass.
  bool paragraph = false, merged = false, spansKeySet = false;
};

// What rare() of a node without its rare scalars reads.
extern const nodeRare blankRare;

// Layout cache marks of a node.
inline constexpr uint8_t layOwner = 1, layReuse = 2;

// The trivially copyable fields of a node, reset in one assignment. What every pass reads of
// most elements (tree links, ids, flags, the laid-out box, the basics of paint and commit)
// comes first, so that the walks touch few cache lines of the record. What few elements set
// is in rare() and more().
struct alignas(64) nodeFields {
  // Identity and tree links.
  uint64_t epoch = 0;
  context* c = nullptr;
  uint64_t id = 0;
  state* st = nullptr;
  node* parent = nullptr;
  node* first = nullptr;
  node* last = nullptr;
  node* next = nullptr;
  // Flags and the box after layout.
  uint32_t flags = 0;
  int nchild = 0;
  int depth = 0;
  int32_t serial = 0;  // 1-based arena position in this pass
  float x = 0, y = 0, w = 0, h = 0;  // box after layout
  bool hidden = false;           // takes no room and is not painted
  bool ignoreInput = false;
  bool gradsSet = false;  // grads holds this pass's values
  bool moreSet = false;   // moreRec holds this pass's values
  bool rareSet = false;   // rareRec holds this pass's values
  bool opacitySet = false;
  bool noCull = false;
  bool ghosts = false;
  bool backface = false;
  uint8_t lay = 0;      // layOwner, layReuse
  uint8_t leaving = 0;  // 1 in-flow exit ghost, 2 out-of-flow exit ghost
  uint8_t attach = 0;   // 0 none, else self + at * 15 + 1
  uint8_t fill = fillColor;
  uint8_t cursor = 0;  // Cursor + 1; 0 none
  uint8_t role = 0;
  int8_t checked = 0;  // 0 not checkable, 1 unchecked, 2 checked, 3 mixed
  bool tip = false;
  bool takesText = false;
  bool noIME = false;
  bool maximizeButton = false;
  bool appMenuButton = false;
  bool hideScrollbars = false;
  // Animation: a pose declared in this pass (its values in anim), the fade the pose shows,
  // whether a repaint frame moved it, and a content transition declared in this pass.
  bool poseSet = false;
  bool reposed = false;
  bool contentSet = false;
  bool gray = false;
  float poseFade = 0;
  float opacity = 0;
  float blur = 0;
  uint64_t laid = 0;  // the engine's layout sequence when last laid out
  listFrame* list = nullptr;
  // The world transform written by the commit (the element's own is in more()), and the ink
  // box (left, top, right, bottom) of the subtree.
  Affine world;
  float ink[4] = {0, 0, 0, 0};
  // Paint basics.
  Color bg;
  Color borderC;
  BorderStyle borderStyle = BorderSolid;
  float radius[4] = {0, 0, 0, 0};
  // Drawn through a cached layer; being rendered into its own layer right now.
  const layerKeeper* cache = nullptr;
  bool effecting = false;
  uint8_t fit = Contain;  // how an image fills its content box
  float mediaW = 0, mediaH = 0;  // natural size of an image or picture
  Rect caret;
  double contentW = 0, contentH = 0;
  measuredCache measured;
  float barInset[4] = {0, 0, 0, 0};

  // A row of a virtual list, with its index.
  bool listRow = false;
  int rowIndex = 0;
};

struct node : nodeFields {
  layoutStyle ls;
  textStyle ts;
  laidTextRef tl;  // the text layout of a text element
  std::string label;
  std::vector<ui::shadow> shadows;
  std::unique_ptr<gradients> grads;
  std::unique_ptr<nodeMore> moreRec;
  std::unique_ptr<nodeRare> rareRec;
  storedKey key;
  std::vector<Span> spans;  // rich-text runs
  std::string widget;  // the widget that set the element up; empty for plain elements
  std::string description;
  std::shared_ptr<nodeMotion> anim;  // what poseSet and contentSet refer to, kept between passes
  // What an icon or an image shows (a bitmap is in more()).
  ui::SVG svg;

  // Back to a fresh node, keeping the storage of strings and lists.
  void clear();
  // Link a child as the last child.
  void add(node* child);
  // Build children with this element as the current parent.
  node& Children(const std::function<void()>& fn);
  // Give the element a key after it was made (not for elements a widget set up).
  node& Key(const ElementKey& key);

  // *Box model.*
  template <class... V>
  node& Padding(V... v) {
    const float a[] = {0, static_cast<float>(v)...};
    return padding(a + 1, sizeof...(V));
  }
  template <class... V>
  node& Margin(V... v) {
    const float a[] = {0, static_cast<float>(v)...};
    return margins(a + 1, sizeof...(V));
  }
  template <class... V>
  node& BorderWidth(V... v) {
    const float a[] = {0, static_cast<float>(v)...};
    return borderWidths(a + 1, sizeof...(V));
  }
  template <class... V>
  node& ScrollbarInsets(V... v) {
    const float a[] = {0, static_cast<float>(v)...};
    return scrollbarInsets(a + 1, sizeof...(V));
  }
  node& padding(const float* v, size_t n);
  node& margins(const float* v, size_t n);
  node& borderWidths(const float* v, size_t n);
  node& scrollbarInsets(const float* v, size_t n);
  node& PaddingX(float v);
  node& PaddingY(float v);
  node& MarginX(float v);
  node& MarginY(float v);
  node& Scrollbars(bool visible);

  // *Flex container and item.*
  node& Row();
  node& Column();
  node& Reverse();
  // The children's first text baselines line up after layout.
  node& Baselines();
  node& Wrap();
  node& WrapReverse();
  node& Gap(float v);
  node& GapX(float v);
  node& GapY(float v);
  node& Justify(Align a);
  node& AlignItems(Align a);
  node& AlignSelf(Align a);
  node& AlignContent(Align a);
  node& Center();
  node& Grow(float f);
  node& Shrink(float f);
  node& Basis(float v);
  node& BasisPercent(float p);

  // *Size.*
  node& Width(float v);
  node& Height(float v);
  node& Size(float w, float h);
  node& WidthPercent(float p);
  node& HeightPercent(float p);
  node& FillWidth();
  node& FillHeight();
  node& Fill();
  node& MinWidth(float v);
  node& MinHeight(float v);
  node& MaxWidth(float v);
  node& MaxHeight(float v);
  node& MinWidthPercent(float p);
  node& MinHeightPercent(float p);
  node& MaxWidthPercent(float p);
  node& MaxHeightPercent(float p);
  node& AspectRatio(float r);

  // *Position.*
  node& Absolute();
  node& Top(float v);
  node& Bottom(float v);
  node& TopPercent(float p);
  node& BottomPercent(float p);
  node& Right(float v);
  node& Left(float v);
  node& RightPercent(float p);
  node& LeftPercent(float p);
  node& Attach(Anchor at, Anchor self);
  node& AttachTo(node* target, Anchor at, Anchor self);

  // *Paint.*
  node& Background(Color c);
  node& Gradient(Color from, Color to, float angle);
  node& SetLinearGradient(const LinearGradient& g);
  node& SetConicGradient(const ConicGradient& g);
  node& SetRadialGradient(const RadialGradient& g);
  node& BorderLinearGradient(const LinearGradient& g);
  node& BorderConicGradient(const ConicGradient& g);
  node& Stripes(Color c, float width, float gap, float angle);
  node& Blur(float sigma);
  // The background painted by m (a recipe builds the material for this node first).
  node& Material(std::shared_ptr<const ui::Material> m);
  // The subtree rendered into a layer that fx draws.
  node& Effect(std::shared_ptr<const ui::Effect> fx);
  // The subtree rendered into a layer that is rendered again only when it changed.
  node& Cache();
  node& Opacity(float o);
  node& Fit(ui::Fit f);
  node& Grayscale();
  node& Draw(std::function<void(Painter&, Rect)> fn);
  node& DrawOver(std::function<void(Painter&, Rect)> fn);
  node& DrawObjects(std::function<void(Painter&, int cluster, Rect)> fn);

  // *Border and shadows.*
  node& Border(float width, Color c);
  node& BorderColor(Color c);
  node& SetBorderStyle(BorderStyle s);
  template <class... V>
  node& Radius(V... v) {
    const float a[] = {0, static_cast<float>(v)...};
    return radii(a + 1, sizeof...(V));
  }
  node& radii(const float* v, size_t n);
  node& Dividers(float width, Color c);
  node& Shadow(float x, float y, float blur, float spread, Color c);
  node& InsetShadow(float x, float y, float blur, float spread, Color c);

  // *Text style.*
  node& Font(std::string_view family);
  node& FontSize(float v);
  node& FontWeight(int w);
  node& Bold();
  node& Italic();
  node& TextColor(Color c);
  node& SelectionColor(Color c);
  node& TextAlign(Align a);
  node& LetterSpacing(float v);
  node& DecorationColor(Color c);
  node& DecorationThickness(float v);
  node& TextBackground(Color c);
  node& Strikethrough();
  node& LineHeight(float m);
  node& FixedLineHeight(float v);
  node& Underline();
  node& WavyUnderline();
  node& DottedUnderline();
  template <class... S>
  node& FontFeatures(const S&... tags) {
    const std::string_view a[] = {std::string_view(), std::string_view(tags)...};
    return fontFeatures(a + 1, sizeof...(S));
  }
  node& fontFeatures(const std::string_view* tags, size_t n);
  node& Lang(std::string_view tag);
  node& MaxLines(int n);
  node& SingleLine();
  node& NoWrap();
  node& Ellipsis(std::string_view s);

  // *Behaviour and accessibility.*
  node& Clip();
  node& ClipX();
  node& ClipY();
  node& Invisible();
  node& Debug();
  node& Focusable();
  node& DragWindow();
  node& PassThrough();
  node& KeepFocus();
  node& Disabled(bool d);
  bool IsDisabled() const;
  node& FocusRing(bool show);
  node& IgnoreInput(bool b);
  node& Hidden(bool b);
  node& MaximizeButton();
  // The window's button for the application menu where no menu bar holds it: opening it
  // (a press, Return, Space or Down while focused, an assistive press) shows that menu under
  // it, and the desktop's menu key opens it there too.
  node& AppMenuButton();
  node& Label(std::string_view s);
  node& SetCursor(Cursor c);

  // *Grid.* Tracks of columns and rows, and an item's start line and span.
  node& Grid();
  node& Columns(int n);
  node& Rows(int n);
  node& ColumnTracks(std::span<const Track> tracks);
  node& RowTracks(std::span<const Track> tracks);
  node& JustifyItems(Align a);
  node& JustifySelf(Align a);
  node& ColumnStart(int n);
  node& RowStart(int n);
  node& ColumnSpan(int n);
  node& RowSpan(int n);

  // *Accessibility.*
  node& Role(ui::Role r);
  node& Checked(bool on);
  node& Mixed();
  node& Expanded(bool open);
  node& Value(std::string_view s);
  node& Range(double lo, double hi, double value);
  node& Level(int n);
  node& ActiveDescendant(node* d);
  node& Access(std::function<void(platform::AccessNode&)> fn);

  // *Forms.* Help and error texts of a field; the element that carries them.
  node& Description(std::string_view s);
  node& Error(std::string_view msg);
  node& fieldText(std::string_view s, Color color);

  // *Drags and drops.* A value-drag source (count tells how many items the value holds), a
  // draggable element, platform data-drag sources, file and data drop targets.
  node& Drag(std::any value, std::function<int(const std::any&)> count = nullptr);
  bool Dragging();
  node& Draggable(Point* offset, const DraggableOptions& o);
  Point DragOffset();
  node& DragData(const transfer::Data& data, const transfer::DragOptions* options, size_t n);
  node& DragDataFrom(std::function<transfer::Data()> data, const transfer::DragOptions* options, size_t n);
  const std::vector<std::string>& DroppedFiles();
  bool FileDragOver();
  std::optional<transfer::Drop> DroppedData(const transfer::DropOptions& o);

  // *Layout direction and logical sides.*
  node& Direction(ui::Direction d);
  void setDir(bool rtl, bool explicitly);
  void swapLogical();
  bool rtl() const { return ls.dir & dirRTL; }
  node& PaddingStart(float v);
  node& PaddingEnd(float v);
  node& MarginStart(float v);
  node& MarginEnd(float v);
  node& BorderStartWidth(float v);
  node& BorderEndWidth(float v);
  node& Start(float v);
  node& End(float v);
  node& StartPercent(float p);
  node& EndPercent(float p);

  // *Transforms.* Each applies after (outside) the ones before it.
  node& SetTransform(const ui::Transform& t);
  node& Translate(float x, float y);
  node& Scale(float x, float y);
  node& Skew(float x, float y);
  node& Rotate(float degrees);
  node& RotateX(float degrees);
  node& RotateY(float degrees);
  node& Perspective(float distance);
  node& TransformOrigin(float x, float y);
  node& BackfaceHidden();

  // *Queries.*
  uint64_t ID() const { return id; }
  // The last committed box through the last committed world transform.
  Rect Bounds() const;
  // The last committed box before transforms.
  Rect LayoutBounds() const;
  Point LocalToWindow(float x, float y) const;
  std::pair<bool, Point> WindowToLocal(float x, float y) const;

  // The extra fills of this pass, made on first use.
  gradients& extraFills();
  // This pass's rarely set parts: all blank when none was set.
  const nodeMore& more() const { return moreSet ? *moreRec : blankMore; }
  // The same to write, made on first use.
  nodeMore& setMore();
  // This pass's rare scalars: all blank when none was set.
  const nodeRare& rare() const { return rareSet ? *rareRec : blankRare; }
  // The same to write, made blank on the first write of a pass.
  nodeRare& setRare();
};

// The setters that only store, in line: the element handles forward every chained call here.
inline node& node::PaddingX(float v) {
  ls.pad[sideRight] = ls.pad[sideLeft] = v;
  ls.logical &= ~(logPadStart | logPadEnd);
  return *this;
}

inline node& node::PaddingY(float v) {
  ls.pad[sideTop] = ls.pad[sideBottom] = v;
  return *this;
}

inline node& node::MarginX(float v) {
  ls.margin[sideRight] = ls.margin[sideLeft] = v;
  ls.logical &= ~(logMarginStart | logMarginEnd);
  return *this;
}

inline node& node::MarginY(float v) {
  ls.margin[sideTop] = ls.margin[sideBottom] = v;
  return *this;
}

inline node& node::Scrollbars(bool visible) {
  hideScrollbars = !visible;
  return *this;
}

inline node& node::Row() {
  ls.row = true;
  ls.grid = false;
  if (ls.align == alignAuto) ls.align = Align::Center;
  return *this;
}

inline node& node::Column() {
  ls.row = false;
  ls.grid = false;
  return *this;
}

inline node& node::Baselines() {
  ls.baselines = true;
  return *this;
}

inline node& node::Reverse() {
  ls.reverse = true;
  return *this;
}

inline node& node::Wrap() {
  ls.wrap = true;
  return *this;
}

inline node& node::WrapReverse() {
  ls.wrap = ls.wrapReverse = true;
  return *this;
}

inline node& node::Gap(float v) {
  ls.gapX = ls.gapY = v;
  return *this;
}

inline node& node::GapX(float v) {
  ls.gapX = v;
  return *this;
}

inline node& node::GapY(float v) {
  ls.gapY = v;
  return *this;
}

inline node& node::Justify(Align a) {
  ls.justify = a;
  return *this;
}

inline node& node::AlignItems(Align a) {
  ls.align = a;
  return *this;
}

inline node& node::AlignSelf(Align a) {
  ls.self = a;
  return *this;
}

inline node& node::AlignContent(Align a) {
  ls.alignContent = a;
  return *this;
}

inline node& node::Center() {
  ls.justify = ls.align = Align::Center;
  return *this;
}

inline node& node::Grow(float f) {
  ls.grow = f;
  if (ls.basis.u == unitUnset) ls.basis = length{0, unitPercent};
  return *this;
}

inline node& node::Shrink(float f) {
  ls.shrink = f;
  return *this;
}

inline node& node::Basis(float v) {
  ls.basis = length{v, unitPoints};
  return *this;
}

inline node& node::BasisPercent(float p) {
  ls.basis = length{p, unitPercent};
  return *this;
}

inline node& node::Width(float v) {
  ls.width = length{v, unitPoints};
  return *this;
}

inline node& node::Height(float v) {
  ls.height = length{v, unitPoints};
  return *this;
}

inline node& node::Size(float w_, float h_) {
  ls.width = length{w_, unitPoints};
  ls.height = length{h_, unitPoints};
  return *this;
}

inline node& node::WidthPercent(float p) {
  ls.width = length{p, unitPercent};
  return *this;
}

inline node& node::HeightPercent(float p) {
  ls.height = length{p, unitPercent};
  return *this;
}

inline node& node::FillWidth() { return WidthPercent(100); }

inline node& node::FillHeight() { return HeightPercent(100); }

inline node& node::Fill() { return FillWidth().FillHeight(); }

inline node& node::MinWidth(float v) {
  ls.minW = length{v, unitPoints};
  return *this;
}

inline node& node::MinHeight(float v) {
  ls.minH = length{v, unitPoints};
  return *this;
}

inline node& node::MaxWidth(float v) {
  ls.maxW = length{v, unitPoints};
  return *this;
}

inline node& node::MaxHeight(float v) {
  ls.maxH = length{v, unitPoints};
  return *this;
}

inline node& node::MinWidthPercent(float p) {
  ls.minW = length{p, unitPercent};
  return *this;
}

inline node& node::MinHeightPercent(float p) {
  ls.minH = length{p, unitPercent};
  return *this;
}

inline node& node::MaxWidthPercent(float p) {
  ls.maxW = length{p, unitPercent};
  return *this;
}

inline node& node::MaxHeightPercent(float p) {
  ls.maxH = length{p, unitPercent};
  return *this;
}

inline node& node::AspectRatio(float r) {
  ls.aspect = r;
  return *this;
}

inline node& node::Absolute() {
  flags |= flagAbsolute;
  return *this;
}

inline node& node::Top(float v) {
  ls.inset[sideTop] = length{v, unitPoints};
  return *this;
}

inline node& node::Bottom(float v) {
  ls.inset[sideBottom] = length{v, unitPoints};
  return *this;
}

inline node& node::TopPercent(float p) {
  ls.inset[sideTop] = length{p, unitPercent};
  return *this;
}

inline node& node::BottomPercent(float p) {
  ls.inset[sideBottom] = length{p, unitPercent};
  return *this;
}

inline node& node::Background(Color c) {
  bg = c;
  if (fill == fillGradient || fill == fillConic || fill == fillRadial) fill = fillColor;
  return *this;
}

inline node& node::Opacity(float o) {
  opacity = std::max(0.0f, std::min(o, 1.0f));
  opacitySet = true;
  return *this;
}

inline node& node::Fit(ui::Fit f) {
  fit = f;
  return *this;
}

inline node& node::Grayscale() {
  gray = true;
  return *this;
}

inline node& node::Border(float width, Color col) {
  ls.border[0] = ls.border[1] = ls.border[2] = ls.border[3] = width;
  borderC = col;
  ls.logical &= ~(logBorderStart | logBorderEnd);
  return *this;
}

inline node& node::BorderColor(Color col) {
  borderC = col;
  return *this;
}

inline node& node::SetBorderStyle(BorderStyle s) {
  borderStyle = s;
  return *this;
}

inline node& node::FontSize(float v) {
  ts.size = v;
  ts.set |= tsSize;
  return *this;
}

inline node& node::FontWeight(int weight) {
  ts.weight = weight;
  ts.set |= tsWeight;
  return *this;
}

inline node& node::Bold() { return FontWeight(700); }

inline node& node::Italic() {
  ts.italic = true;
  ts.set |= tsItalic;
  return *this;
}

inline node& node::TextColor(Color col) {
  ts.color = col;
  ts.set |= tsColor;
  return *this;
}

inline node& node::SelectionColor(Color col) {
  ts.selection = col;
  ts.set |= tsSelection;
  return *this;
}

inline node& node::TextAlign(Align a) {
  ts.align = a;
  ts.set |= tsAlign;
  return *this;
}

inline node& node::LetterSpacing(float v) {
  ts.spacing = v;
  ts.set |= tsSpacing;
  return *this;
}

inline node& node::DecorationColor(Color col) {
  ts.decoColor = col;
  ts.set |= tsDecoColor;
  return *this;
}

inline node& node::DecorationThickness(float v) {
  ts.decoThick = v;
  ts.set |= tsDecoThick;
  return *this;
}

inline node& node::TextBackground(Color col) {
  ts.background = col;
  ts.set |= tsBackground;
  return *this;
}

inline node& node::Strikethrough() {
  ts.strike = true;
  ts.set |= tsStrike;
  return *this;
}

inline node& node::LineHeight(float m) {
  ts.lineHeight = m;
  ts.fixedLine = false;
  ts.set |= tsLineHeight;
  return *this;
}

inline node& node::FixedLineHeight(float v) {
  ts.lineHeight = v;
  ts.fixedLine = true;
  ts.set |= tsLineHeight;
  return *this;
}

inline node& node::Underline() {
  ts.underline = true;
  ts.wavy = ts.dotted = false;
  ts.set |= tsUnderline;
  return *this;
}

inline node& node::WavyUnderline() {
  ts.underline = ts.wavy = true;
  ts.dotted = false;
  ts.set |= tsUnderline;
  return *this;
}

inline node& node::DottedUnderline() {
  ts.underline = ts.dotted = true;
  ts.wavy = false;
  ts.set |= tsUnderline;
  return *this;
}

inline node& node::MaxLines(int n) {
  ls.maxLines = n;
  return *this;
}

inline node& node::SingleLine() {
  ls.single = true;
  ls.maxLines = 1;
  return *this;
}

inline node& node::NoWrap() {
  ls.noWrap = true;
  return *this;
}

inline node& node::Clip() {
  flags |= flagClip;
  return *this;
}

inline node& node::ClipX() {
  flags |= flagClipX;
  return *this;
}

inline node& node::ClipY() {
  flags |= flagClipY;
  return *this;
}

inline node& node::Invisible() {
  flags |= flagInvisible;
  return *this;
}

inline node& node::Debug() {
  flags |= flagDebug;
  return *this;
}

inline node& node::Focusable() {
  flags |= flagFocusable;
  return *this;
}

inline node& node::DragWindow() {
  flags |= flagDragWindow;
  return *this;
}

inline node& node::PassThrough() {
  flags |= flagPassThrough;
  return *this;
}

inline node& node::KeepFocus() {
  flags |= flagKeepFocus;
  return *this;
}

inline node& node::Disabled(bool d) {
  if (d) flags |= flagDisabled;
  else flags &= ~flagDisabled;
  return *this;
}

inline node& node::FocusRing(bool show) {
  if (show) flags &= ~flagOwnRing;
  else flags |= flagOwnRing;
  return *this;
}

inline node& node::IgnoreInput(bool b) {
  ignoreInput = b;
  return *this;
}

inline node& node::Hidden(bool b) {
  hidden = b;
  return *this;
}

inline node& node::Label(std::string_view s) {
  label.assign(s);
  return *this;
}

inline node& node::SetCursor(Cursor cur) {
  cursor = static_cast<uint8_t>(cur + 1);
  return *this;
}

inline node& node::BackfaceHidden() {
  backface = true;
  return *this;
}

}  // namespace vexa::ui
