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

}  // namespace dravo::app
