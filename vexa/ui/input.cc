// The entry of every surface event of a window.

#include "vexa/ui/input.h"

#include "vexa/internal/platform/types.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/owndrawing.h"

namespace vexa::ui {

namespace {

// A release or a change of modifiers shows only through what it reaches: whatever takes it or
// changes with it asks for a frame, the event by itself asks for none. The request standing
// before it is set aside while it is routed and given back after. A key or text asks for a
// full frame unless the handler that takes it changed only its own drawing and nothing else
// asked for one.
struct quietEvent {
  engine* rt = nullptr;
  bool before = false;
  bool typed = false;
  ~quietEvent() {
    if (rt == nullptr) return;
    if (typed && !runningHandler().ownDrawing) rt->wholeAsked = true;
    if (rt->wholeAsked) {
      rt->redraw = false;
      rt->input = true;
    }
    if (before) rt->wholeAsked = true;
  }
};

}  // namespace

bool engine::event(const platform::SurfaceEvent& in) {
  int kind = in.Kind;
  if (kind == surface::CommandQuery) return commandEnabled(in.Text);
  if (kind == surface::KeyQuery) {
    // The menu's shortcuts come after the focused element's own keys and the shortcuts
    // registered on it or around it, as a menu bar's come after the views'.
    Key key = in.Key;
    if (platform::KeyByPosition(in.Mods, key, in.PhysicalKey)) key = in.PhysicalKey;
    return windowFocused && (keyFirst(in.Mods, key) || claimedBy(keyEvent{in.Mods, key}, false));
  }
  if (holdBehind(in)) return false;
  quietEvent quiet;
  if (kind == surface::KeyUp || kind == surface::ModifiersChanged || kind == surface::KeyDown ||
      kind == surface::TextInserted) {
    quiet.rt = this;
    quiet.before = wholeAsked.exchange(false);
    quiet.typed = kind == surface::KeyDown || kind == surface::TextInserted;
    runningHandler().ownDrawing = false;
  } else if (kind != surface::Frame) {
    redraw = false;
    wholeAsked = true;
    if (kind != surface::Resized && kind != surface::Shown) input = true;
  }

  float x = static_cast<float>(in.X), y = static_cast<float>(in.Y);
  float dx = static_cast<float>(in.DX), dy = static_cast<float>(in.DY);
  if (contentZoom != 0 && contentZoom != 1) {
    x /= contentZoom;
    y /= contentZoom;
    // Line-based wheel deltas are not zoomed.
    if (in.Precise) {
      dx /= contentZoom;
      dy /= contentZoom;
    }
  }
  if (kind == surface::PointerDown || kind == surface::WebViewPress) {
    lastPress.prev = lastPress.id;
    lastPress.id = 0;
  }
  if (seams.inspectorPointer && seams.inspectorPointer(x, y, in)) return true;
  if (kind == surface::PointerMove || kind == surface::PointerDown || kind == surface::PointerUp ||
      kind == surface::Scroll || kind == surface::Magnify) {
    mods = in.Mods;
  }

  bool taken = false;
  switch (kind) {
    case surface::Frame:
      surfaceFrame();
      taken = true;
      break;
    case surface::Resized:
      requestFrame();
      break;
    case surface::PointerMove:
      if ((x != pointerX || y != pointerY) && seams.pointerMovedTips) seams.pointerMovedTips();
      pointerMove(x, y);
      break;
    case surface::PointerDown:
      pointerMove(x, y);
      pointerDown(x, y, in.Button, in.Mods, in.Clicks);
      break;
    case surface::PointerUp:
      pointerMove(x, y);
      pointerUp(in.Button, in.Clicks);
      break;
    case surface::PointerLeave:
      pointerIn = false;
      if (!pressed) {
        chain.clear();
        setHover(chain);
      } else {
        requestFrame();
      }
      break;
    case surface::Scroll:
      pointerMove(x, y);
      scroll(in.Mods, in.Precise, in.Momentum, dx, dy);
      break;
    case surface::Magnify:
      pointerMove(x, y);
      zoom(in.Mods, static_cast<float>(in.Scale));
      break;
    case surface::KeyDown:
      taken = keyDown(in);
      break;
    case surface::KeyUp:
      keyUp(in);
      break;
    case surface::ModifiersChanged:
      modsChanged(in.Mods);
      break;
    case surface::TextInserted:
    case surface::MarkedText:
    case surface::Command:
      taken = textEvent(in);
      break;
    case surface::BecameKey:
      windowKey(true);
      break;
    case surface::ResignedKey:
      windowKey(false);
      break;
    case surface::Shown:
      shown = now();
      held = false;
      requestFrame();
      break;
    case surface::WebViewPress:
      webViewPress(in.Button, x, y);
      break;
    case surface::FileDragOver:
      taken = fileDrag(x, y);
      break;
    case surface::FileDragEnded:
      fileDrag(-1, -1);
      break;
    case surface::FileDrop:
      taken = fileDrop(in.Files, x, y);
      break;
    case surface::DataDragOver:
      taken = in.Drag && dataDragOver(*in.Drag, x, y);
      break;
    case surface::DataDragLeft:
      clearDataOver();
      break;
    case surface::DataDrop:
      taken = in.Drag && dataDrop(*in.Drag, x, y);
      break;
    case surface::AccessOn:
      accessibilityOn();
      break;
    case surface::AccessAction:
      accessAction(in);
      break;
    default:
      // The frame callback is handled elsewhere.
      if (seams.surface) taken = seams.surface(in);
      break;
  }
  if (kind != surface::Frame) updateTextInput();
  return taken;
}

}  // namespace vexa::ui
