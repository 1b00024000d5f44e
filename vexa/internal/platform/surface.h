#pragma once

// The drawing surface of a native-content window, as the backend offers it to the UI toolkit:
// frame requests, presenting pixels, cursor, text input, accessibility, data drags and child
// web views. Optional abilities are separate interfaces a surface may also implement; callers
// find them with dynamic_cast. Every method is called on the main thread, except
// AwaitRefresh of RefreshSurface, which blocks and runs on a task of its own.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "vexa/internal/platform/types.h"
#include "vexa/internal/platform/window.h"
#include "vexa/transfer/transfer.h"

namespace vexa::platform {

// The native handles behind a surface; a backend fills the ones it has.
struct SurfaceNative {
  uintptr_t HWND = 0;
  bool Composed = false;
  uintptr_t View = 0;
  uintptr_t Layer = 0;
  uintptr_t Widget = 0;
  uintptr_t GLArea = 0;
  uintptr_t Canvas = 0;
};

struct SurfaceSize {
  double Width = 0;   // points
  double Height = 0;  // points
  double Scale = 1;   // device pixels per point
};

// Pointer shapes: 0 default, 1 pointer, 2 text, 3 move, 4 resize left-right, 5 resize
// up-down, 6 resize top-left to bottom-right, 7 resize top-right to bottom-left, 8 not
// allowed, 9 crosshair, 10 grab, 11 grabbing, 12 to 15 resize up, right, down, left, 16 column
// resize, 17 row resize, 18 vertical text, 19 copy, 20 link, 21 context menu, 22 hidden.
using Cursor = uint8_t;

// What input methods use to edit the focused text. Ranges count UTF-16 units.
class TextInputClient {
 public:
  virtual ~TextInputClient() = default;
  // The surface rectangle of a range and the range it really covers.
  virtual bool BoundsForRange(TextRange r, RectF& bounds, TextRange& covered) = 0;
  virtual bool IndexForPoint(double x, double y, int& index) = 0;
  virtual bool MarkedRange(TextRange& r) = 0;
  virtual void ReplaceText(const TextRange* replace, const std::string& text) = 0;
  virtual TextSelection Selection() = 0;
  virtual void SetMarkedText(const TextRange* replace, const std::string& text, TextRange selection) = 0;
  virtual std::string TextForRange(TextRange r, TextRange& covered) = 0;
  virtual void UnmarkText() = 0;
};

struct TextInputState {
  bool Active = false;
  RectF Caret;       // surface points
  std::string Text;  // the focused element's text or an excerpt
  int Start = 0;     // selection in code points of Text
  int End = 0;
  std::shared_ptr<TextInputClient> Client;
  bool NoInputMethod = false;  // typed characters arrive without composition
};

using AccessStates = uint32_t;
using AccessActions = uint8_t;

struct AccessTextRun {
  int Start = 0, End = 0;  // code points, end exclusive
  std::string Family;
  float Size = 0;
  int Weight = 400;
  bool Italic = false, Underline = false, Strikethrough = false;
  Color Foreground, Background;
  std::string Link;
  int Heading = 0;
};

struct AccessNode {
  uint64_t ID = 0;    // stable for an element across frames
  int Parent = -1;    // index into the tree's nodes; out of range for a top node
  AccessRole Role = 0;
  std::string Label, Value;
  RectF Bounds;
  AccessStates States = 0;
  double Min = 0, Max = 0, Now = 0, Step = 0;
  int SelStart = 0, SelEnd = 0;
  std::string Placeholder, Description;
  int Level = 0, PosInSet = 0, SetSize = 0;
  AccessActions Actions = 0;
  platform::WebView* WebView = nullptr;
  std::vector<AccessTextRun> TextRuns;
};

struct AccessTree {
  std::vector<AccessNode> Nodes;  // tree order, a parent before its children
  uint64_t Focus = 0;
  std::vector<std::string> Announcements;
};

// A drag arriving at a surface.
struct DataDragEvent {
  transfer::Offer Offer;
  std::string Session;  // the token of a drag started by this process
  std::any Local;       // the in-process value of such a drag
  transfer::Data Data;
  transfer::Operation Operation = transfer::kOperationNone;  // set by the accepting content
  std::vector<transfer::Format> Formats;                     // what the content wants
  bool HasFiles = false;
  bool Resolved = false;  // Session has been matched against this process's drag
};

// A data drag the content starts.
struct DragRequest {
  transfer::Data Data;
  transfer::Operation Operations = transfer::kOperationNone;
  std::string Session;
  double X = -1, Y = -1;  // start point in surface points; negative: at the press
  std::vector<uint8_t> Preview;  // premultiplied blue, green, red, alpha rows of Width * 4
  int Width = 0, Height = 0;
  int HotX = 0, HotY = 0;
  std::function<void(const transfer::Result&)> Done;  // exactly once
};

class Surface {
 public:
  virtual ~Surface() = default;
  virtual SurfaceNative Native() = 0;
  virtual SurfaceSize Size() = 0;
  virtual double RefreshRate() = 0;  // 0 or less: unknown
  // One frame callback later, delivered as surface event kind 0.
  virtual void RequestFrame() = 0;
  // Shows a frame of premultiplied blue, green, red, alpha pixels.
  virtual void PresentPixels(const uint8_t* pixels, int stride, int width, int height) = 0;
  virtual void SetCursor(Cursor c) = 0;
  virtual void SetDropFormats(const std::vector<transfer::Format>& formats) = 0;
  virtual void SetTextInput(const TextInputState& state) = 0;
  virtual void UpdateAccessibility(const AccessTree& tree) = 0;
  virtual base::Status StartDataDrag(DragRequest req) = 0;
  virtual void CancelDataDrag() = 0;
  // A child web view of the window's content, hidden until placed; its page events go to its
  // own handler.
  virtual base::Result<std::shared_ptr<WebView>> NewWebView(const WindowOptions& opts,
                                                            std::shared_ptr<WindowHandler> handler) = 0;
  virtual void PlaceWebViews(const std::vector<WebViewPlacement>& placements) = 0;
};

// Optional abilities.
class ImmediateFrameSurface {  // frames can be shown at once, without pacing
 public:
  virtual ~ImmediateFrameSurface() = default;
};
class RefreshSurface {
 public:
  virtual ~RefreshSurface() = default;
  virtual void AwaitRefresh() = 0;  // blocks until the display's next refresh
};
class PacedSurface {
 public:
  virtual ~PacedSurface() = default;
  virtual void FrameNow() = 0;  // draw a frame put off earlier, now
};
class OccludableSurface {
 public:
  virtual ~OccludableSurface() = default;
  virtual bool Occluded() = 0;
};
class BackgroundSurface {
 public:
  virtual ~BackgroundSurface() = default;
  virtual void SetBackground(uint8_t r, uint8_t g, uint8_t b, uint8_t a) = 0;
};
class DamageSurface {
 public:
  virtual ~DamageSurface() = default;
  virtual void PresentDamage(const uint8_t* pixels, int stride, int width, int height,
                             const std::vector<Rect>& damage) = 0;
};
class FirstFrameSurface {
 public:
  virtual ~FirstFrameSurface() = default;
  virtual void FirstFrame() = 0;
};
class IdleSurface {
 public:
  virtual ~IdleSurface() = default;
  virtual void Idle() = 0;  // the content released its drawing memory
};
class WideGamutSurface {
 public:
  virtual ~WideGamutSurface() = default;
  virtual bool WideGamut() = 0;
};
class FrameRateSurface {
 public:
  virtual ~FrameRateSurface() = default;
  virtual void SetFrameRate(double fps) = 0;  // 0: the display's rate
};
class MaximizeButtonSurface {
 public:
  virtual ~MaximizeButtonSurface() = default;
  virtual void SetMaximizeButton(int x, int y, int width, int height) = 0;
};
// A window without a menu bar shows the application menu from a button its content draws.
class AppMenuSurface {
 public:
  virtual ~AppMenuSurface() = default;
  // Where the button is (zero size: there is none); the desktop's menu key opens the menu there.
  virtual void SetAppMenuButton(int x, int y, int width, int height) = 0;
  // Opens the application menu under the button; by key, with its first item highlighted.
  virtual void OpenAppMenu(bool byKey) = 0;
};
class MaterialSurface {
 public:
  virtual ~MaterialSurface() = default;
  virtual bool ShowsMaterial() = 0;
};
class KeyboardSurface {
 public:
  virtual ~KeyboardSurface() = default;
  // The content focused a drawn element: a child web view holding the keyboard gives it to
  // the surface.
  virtual void TakeKeyboard() = 0;
};

}  // namespace vexa::platform
