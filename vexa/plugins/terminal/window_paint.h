#pragma once

// How a window draws its terminal elements. The toolkit's painter calls each element's draw
// callback; viewPainter is where View hands it the terminal's drawing (set by whoever
// connects the painter). Until a window has a painter, paintWindow stands in for the whole
// frame: the root's background and every terminal element shown in the frame, drawn by
// sceneCanvas at its box.

#include <functional>

#include "vexa/internal/scene/scene.h"
#include "vexa/internal/text/layout.h"
#include "vexa/plugins/terminal/canvas.h"
#include "vexa/ui/api.h"

namespace vexa::ui {
class engine;
struct node;
}  // namespace vexa::ui

namespace vexa::terminal {

class Terminal;

// Installs an element's draw callback: paint draws the terminal into the element's rectangle.
using paintInstaller = std::function<void(ui::Element e, std::function<void(Canvas&, ui::Rect)> paint)>;
paintInstaller& viewPainter();

// Notes that the element shows the terminal in this window's frame.
void shownIn(ui::engine* rt, uint64_t element, const std::shared_ptr<Terminal>& t);

// The frame of a window without a painter: the root's background, then its terminals.
void paintWindow(ui::engine& rt, scene::Scene& s, ui::node* root, float w, float h, float scale,
                 text::System& sys);
// Makes the window's frames paintWindow's, unless the window has a painter.
void useWindowPaint(ui::engine& rt, text::System& sys);

}  // namespace vexa::terminal
