#pragma once

// The native update prompt: the session's views drawn by the UI toolkit in a framework window,
// rebuilt from the current view on every frame, sized to its content.

#include <memory>
#include <optional>
#include <string>

#include "vexa/plugins.h"
#include "vexa/plugins/updater/internal/frontend/frontend.h"
#include "vexa/ui/api.h"
#include "vexa/ui/bitmap.h"

namespace vexa::updater::native {

// The updater plugin with this front end and default options; the application uses it.
vexa::Plugin Plugin();

// The opener: called with a session when it must first be shown.
void open(std::shared_ptr<frontend::Session> s);

// What decides the window's natural size.
struct layout {
  int64_t prompt = -1;
  std::string title, message, detail;
  bool bar = false, checkbox = false, release = false;
  float windowWidth = 0, windowHeight = 0;
  bool operator==(const layout&) const = default;
};

// One session's window state, touched only by its frames once made.
struct window {
  std::shared_ptr<frontend::Session> s;
  frontend::Texts texts;
  std::optional<ui::Bitmap> icon;
  int64_t prompt = -1;
  int64_t answered = -1;
  // The change signal current when the last answer was given: until it fires (the run's next
  // view), the answered question stays closed even though its number moved on.
  std::optional<frontend::Signal> answeredChange;
  bool checked = false;
  layout built;
  std::pair<int, int> fitted{0, 0};
  ui::Theme th;

  void view(ui::Context& ctx);
  // Whether the buttons are closed for answers in this view.
  bool closed(const frontend::View& v) const;
  void respond(const frontend::View& v, const frontend::Button& b);
};

std::shared_ptr<window> newWindow(std::shared_ptr<frontend::Session> s);

// Release notes as toolkit elements, added to the element being built.
void notes(ui::Context& ctx, const ui::Theme& t, const std::vector<markdown::Block>& blocks);

}  // namespace vexa::updater::native
