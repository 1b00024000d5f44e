#pragma once

// Colour and content transitions in the painter's walk: the window's paint links that call
// them, with the painter as their canvas.

namespace vexa::ui {

class engine;

void installContentPaint(engine& rt);

}  // namespace vexa::ui
