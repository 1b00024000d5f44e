#include "cmd/dravo/look/icons.h"

#include <cstdlib>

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

const std::string& trayTemplate() {
  static const std::string* png = [] {
    constexpr int size = 36;
    auto data = icons::files().Read("icons/meteor-terminal.svg");
    auto doc = data ? vexa::svg::Parse(*data) : base::Result<vexa::svg::Doc>(base::Err(data.error()));
    if (!doc) {
      base::Logf("nuvi: tray icon: %v", doc.error());
      std::abort();
    }
    vexa::svg::Pixmap pm(size, size);
    doc->DrawRotated(pm.View(), {0, 0, 0, 255}, size, size, 0);
    auto out = vexa::encodePNG(size, size, pm.Pix);
    if (!out) {
      base::Logf("nuvi: tray icon: %v", out.error());
      std::abort();
    }
    return new std::string(std::move(*out));
  }();
  return *png;
}

const std::string& appIcon() {
  static const std::string* png = [] {
    constexpr int size = 128;
    // The mascot in the dark look's text colour on its ground, a square with round corners,
    // so that it reads on light and dark panels alike.
    static constexpr std::string_view ground =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512">)"
        R"(<rect width="512" height="512" rx="112" fill="#14131c"/></svg>)";
    auto back = vexa::svg::Parse(ground);
    auto data = icons::files().Read("icons/roduz-full.svg");
    auto mascot = data ? vexa::svg::Parse(*data) : base::Result<vexa::svg::Doc>(base::Err(data.error()));
    if (!back || !mascot) {
      base::Logf("nuvi: app icon: %v", !back ? back.error() : mascot.error());
      std::abort();
    }
    vexa::svg::Pixmap pm(size, size);
    back->Draw(pm.View(), {}, true);
    mascot->Draw(pm.View(), {0xec, 0xe9, 0xf5, 255}, true);
    auto out = vexa::encodePNG(size, size, pm.Pix);
    if (!out) {
      base::Logf("nuvi: app icon: %v", out.error());
      std::abort();
    }
    return new std::string(std::move(*out));
  }();
  return *png;
}

}  // namespace dravo::app
