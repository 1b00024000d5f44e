#pragma once

// What a frame needs of the toolkit parts built around the frame loop: layout and commit,
// painting and partial repaint, poses, toasts, the developer inspector, selectable text,
// menus, drags, web-view placement, drop formats, icon caches, the cursor, accessibility and
// the replay of held input. Each part installs its side in the engine's `hooks`; an empty
// function means the part is not there and its step does nothing (without a painter the
// scene is the window cleared to the root's background).

#include <cstdint>
#include <functional>

#include "base/clock.h"
#include "base/duration.h"
#include "vexa/internal/platform/surface.h"

namespace vexa::surface {
class WebView;
}

namespace vexa::scene {
struct Scene;
}

namespace vexa::ui {

struct node;
struct state;
class context;

struct frameHooks {
  // Layout of the built tree for the content width and the height; commit into the retained
  // states for the whole window.
  std::function<void(node* root, float w, float h)> layout;
  std::function<void(node* root, float w, float h)> commit;
  // Painting the tree into the scene (size in points, scale in pixels per point).
  std::function<void(scene::Scene& s, node* root, float w, float h, float scale)> paint;
  // A repaint frame: move posed subtrees, then repaint only what asked for it: how many parts
  // ran again (0: nothing to draw), below 0 when the whole tree must be painted.
  std::function<void()> applyPoses;
  std::function<int()> repaintParts;

  // Before the passes: the value drag's element of the last pass is gone; scrolling while a
  // drag or a text selection nears a scrolling edge.
  std::function<void()> forgetDragElement;
  std::function<void()> dragScroll;
  std::function<void()> scrollTextSelection;

  // In every pass: toasts, the inspector panel beside the content, selectable texts, a menu
  // choice waiting to be resolved.
  std::function<void(context& c)> buildToasts;
  std::function<void(context& c, float appW, float w, float h)> buildInspector;
  std::function<void()> prepareSelectable;
  std::function<void()> resolveMenu;

  // After layout: finding the drop target under an incoming data drag (true when it is
  // another element than before); the cross-element text selection over this frame's
  // selectable texts; the inspector's record of the finished tree.
  std::function<bool()> dataTargetMoved;
  std::function<void()> syncTexts;
  std::function<void(node* root)> snapshot;

  // After present.
  std::function<void()> placeWebViews;
  std::function<void()> syncDropFormats;
  std::function<void(uint64_t frame)> agePictures;  // drops icon pictures unused for 31 frames
  std::function<void()> updateCursor;
  std::function<platform::AccessTree()> accessTree;
  std::function<void()> showMenu;  // a native menu the frame asked for

  // The source element of a native value drag under way (0: none); dropping the value drag
  // and any incoming data drag (true when a native drag was under way); letting go of a
  // state's text-input adapter.
  std::function<uint64_t()> nativeDragSource;
  std::function<bool()> dropDrags;
  std::function<void(state* st)> releaseTextInput;

  // After every frame: replay the events held back during it, or drop them (closed).
  std::function<void(bool drop)> replayHeld;

  // Keyboard focus left a web view by Tab.
  std::function<void(vexa::surface::WebView* v, bool back)> tabOutOfWebView;
};

}  // namespace vexa::ui
