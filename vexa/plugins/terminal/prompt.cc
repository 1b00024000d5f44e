// The permission prompt for a program's clipboard read, drawn over the terminal when the
// owner does not ask the person itself: a title, the clipboard's text (or what is asked for)
// and the buttons Deny and Allow.

#include <algorithm>

#include "base/utf8.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"

namespace vexa::terminal {
namespace {

constexpr float kMargin = 8, kPad = 10, kGap = 8, kMaxWidth = 460;

}  // namespace

view::promptBox view::promptLayout() const {
  promptBox b;
  float lineH = scale > 0 ? static_cast<float>(cellH) / scale : 16;
  float w = std::min(size.X - 2 * kMargin, kMaxWidth);
  b.panel = {(size.X - w) / 2, kMargin, w, 2 * kPad + 3 * lineH + 2 * kGap + lineH * 0.4f};
  float by = b.panel.Y + b.panel.H - kPad - lineH * 1.4f;
  float bw = std::max(6.0f * lineH, 72.0f);
  b.allow = {b.panel.X + b.panel.W - kPad - bw, by, bw, lineH * 1.4f};
  b.deny = {b.allow.X - kGap - bw, by, bw, lineH * 1.4f};
  b.lineH = lineH;
  return b;
}

bool view::promptPress(const ui::InputEvent& ev) {
  if (!prompt || ev.Kind != ui::InputPointerDown) return false;
  promptBox b = promptLayout();
  auto in = [&](ui::Rect r) { return ev.X >= r.X && ev.X < r.X + r.W && ev.Y >= r.Y && ev.Y < r.Y + r.H; };
  uint8_t a = in(b.allow) ? 1 : in(b.deny) ? 2 : 0;
  if (a != 0 && prompt->answer == 0) {
    prompt->answer = a;
    t.requestFrame();
  }
  // The prompt sits above the terminal: presses on it go nowhere else.
  return in(b.panel);
}

void view::drawPrompt(Canvas& p, ui::Rect r) {
  if (!prompt) return;
  promptBox b = promptLayout();
  auto at = [&](ui::Rect x) { return ui::Rect{r.X + x.X, r.Y + x.Y, x.W, x.H}; };
  const Theme& th = *(theme ? theme : builtinTheme(true));
  ui::Color bg = th.Background, fg = th.Foreground;
  ui::Color panel = ui::Color{static_cast<uint8_t>((bg.R + fg.R) / 2), static_cast<uint8_t>((bg.G + fg.G) / 2),
                              static_cast<uint8_t>((bg.B + fg.B) / 2), 255};
  p.Fill(at(b.panel), bg);
  p.Stroke(at(b.panel), 1, panel);
  float base = b.lineH * 0.8f;
  auto text = [&](std::string_view s, float x, float y, float maxW, ui::Color c) {
    std::vector<text::Glyph> g = shapeLine(*sys, base::utf8::ToRunes(s), fonts[0]);
    g.erase(std::remove_if(g.begin(), g.end(), [&](const text::Glyph& x) { return x.X + x.Advance > maxW; }), g.end());
    p.Glyphs(g, x, y + base, c, font.thicken);
  };
  float x = r.X + b.panel.X + kPad, y = r.Y + b.panel.Y + kPad, w = b.panel.W - 2 * kPad;
  text(message("clipboardRead"), x, y, w, fg);
  text(readMessage(*prompt), x, y + b.lineH + kGap, w, panel);
  for (auto [rect, key] : {std::pair{b.deny, "clipboardReadDeny"}, std::pair{b.allow, "clipboardReadAllow"}}) {
    ui::Rect br = at(rect);
    p.Fill(br, panel);
    std::vector<text::Glyph> g = shapeLine(*sys, base::utf8::ToRunes(message(key)), fonts[0]);
    float tw = 0;
    for (const text::Glyph& gl : g) tw = std::max(tw, gl.X + gl.Advance);
    p.Glyphs(g, br.X + (br.W - tw) / 2, br.Y + (br.H - b.lineH) / 2 + base, bg, font.thicken);
  }
}

}  // namespace vexa::terminal
