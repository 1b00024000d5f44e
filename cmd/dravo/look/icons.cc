#include "cmd/dravo/look/icons.h"

#include <cstdlib>
#include <string_view>

#include "base/log.h"
#include "cmd/dravo/icons/icons.h"
#include "vexa/internal/svg/svg.h"
#include "vexa/png.h"

namespace dravo::app {

const std::map<std::string, vexa::ui::SVG, std::less<>>& programIcons() {
  static const auto* icons = [] {
    static constexpr std::pair<const char*, const char*> marks[] = {
        {"claude", "claude"},     {"codex", "openai"},     {"gemini", "googlegemini"},
        {"opencode", "opencode"}, {"amp", "amp"},          {"cursor-agent", "cursor"},
        {"copilot", "githubcopilot"}, {"qwen", "qwen"},    {"kimi", "kimi"},
        {"cline", "cline"},       {"node", "nodedotjs"},   {"bun", "bun"},
        {"deno", "deno"},         {"python", "python"},    {"python3", "python"},
        {"vim", "vim"},           {"nvim", "neovim"},      {"git", "git"},
        {"docker", "docker"},
    };
    auto* m = new std::map<std::string, vexa::ui::SVG, std::less<>>;
    for (const auto& [program, mark] : marks) (*m)[program] = icons::glyph(std::string("si-") + mark);
    return m;
  }();
  return *icons;
}

namespace {

// One of the app's own images; one that does not draw is a broken build.
[[noreturn]] void badImage(std::string_view what, const base::Error& err) {
  base::Logf("nuvi: %s: %v", what, err);
  std::abort();
}

// The embedded icon file of that name.
vexa::svg::Doc iconDoc(std::string_view what, const std::string& name) {
  auto data = icons::files().Read("icons/" + name + ".svg");
  if (!data) badImage(what, data.error());
  auto doc = vexa::svg::Parse(*data);
  if (!doc) badImage(what, doc.error());
  return std::move(*doc);
}

// The pixels as PNG bytes, kept for the process's life.
const std::string* pngOf(std::string_view what, const vexa::svg::Pixmap& pm) {
  auto out = vexa::encodePNG(pm.W, pm.H, pm.Pix);
  if (!out) badImage(what, out.error());
  return new std::string(std::move(*out));
}

}  // namespace

const std::string& trayTemplate() {
  static const std::string* png = [] {
    constexpr int size = 36;
    vexa::svg::Pixmap pm(size, size);
    iconDoc("tray icon", "meteor-terminal").DrawRotated(pm.View(), {0, 0, 0, 255}, size, size, 0);
    return pngOf("tray icon", pm);
  }();
  return *png;
}

const std::string& appIcon() {
  static const std::string* png = [] {
    constexpr int size = 128;
    // The mascot in the dark look's text colour on its ground, a square with round corners,
    // so that it reads on light and dark panels alike.
    auto ground = vexa::svg::Parse(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">)"
                                   R"(<rect width="512" height="512" rx="112" fill="#14131c"/></svg>)");
    if (!ground) badImage("app icon", ground.error());
    vexa::svg::Pixmap pm(size, size);
    ground->Draw(pm.View(), {}, true);
    iconDoc("app icon", "roduz-full").Draw(pm.View(), {0xec, 0xe9, 0xf5, 255}, true);
    return pngOf("app icon", pm);
  }();
  return *png;
}

}  // namespace dravo::app
