#include "cmd/dravo/icons/icons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "vexa/internal/svg/svg.h"

namespace dravo::icons {
namespace {

// The names the app asks for.
const std::vector<std::string> names = {
    "f7-arrow-branch", "f7-arrow-clockwise", "f7-arrow-down-right-arrow-up-left", "f7-arrow-right-arrow-left",
    "f7-arrow-up-left-arrow-down-right", "f7-arrow-up-right-square", "f7-arrow-up-right", "f7-arrow-uturn-left",
    "f7-bell", "f7-chevron-down", "f7-chevron-left-slash-chevron-right", "f7-chevron-left", "f7-chevron-right",
    "f7-chevron-up", "f7-desktopcomputer", "f7-doc-badge-plus", "f7-doc-on-doc", "f7-doc", "f7-folder-badge-plus",
    "f7-folder", "f7-gear-alt", "f7-globe", "f7-keyboard", "f7-list-bullet-indent", "f7-paintbrush", "f7-pencil",
    "f7-plus", "f7-rectangle-compress-vertical", "f7-rectangle-expand-vertical", "f7-return", "f7-search",
    "f7-sidebar-left", "f7-sidebar-right", "f7-slider-horizontal-3", "f7-sparkles", "f7-square-split-1x2",
    "f7-square-split-2x1", "f7-xmark", "lucide-check", "lucide-chevrons-up-down", "meteor-terminal",
    "octicon-file-diff-16", "si-amp", "si-bun", "si-claude", "si-cline", "si-cursor", "si-deno", "si-docker",
    "si-git", "si-githubcopilot", "si-googlegemini", "si-kimi", "si-neovim", "si-nodedotjs", "si-openai",
    "si-opencode", "si-python", "si-qwen", "si-vim", "usage-wave", "line-thread", "line-archive", "line-play",
    "line-pause", "line-strip", "line-note", "line-minus", "line-maximize", "line-restore", "line-menu", "line-alert-note",
    "line-alert-tip", "line-alert-important", "line-alert-warning", "line-alert-caution", "roduz-full", "roduz-body",
};

// The file icons of the files panel, each in a dark and a light form.
const std::vector<std::string> fileIconNames = {
    "astro", "babel", "bash-duo", "biome", "bootstrap-duo", "braces", "browserslist-duo", "bun-duo", "claude",
    "docker", "eslint", "file-duo", "file-symlink-duo", "file-table-duo", "file-text-duo", "file-zip-duo",
    "folder-duo", "folder-open-duo", "font", "git", "graphql", "image-duo", "lang-c", "lang-cpp", "lang-csharp",
    "lang-css-duo", "lang-go", "lang-html-duo", "lang-javascript-duo", "lang-markdown", "lang-objc", "lang-python",
    "lang-ruby", "lang-rust", "lang-swift", "lang-typescript-duo", "nextjs", "npm", "oxc", "postcss", "prettier",
    "react", "sass", "server-duo", "stylelint", "svelte", "svg-2", "svgo", "tailwind", "terraform", "vite", "vscode",
    "vue", "wasm-duo", "webpack", "yml", "zig",
};

bool fileIcon(const std::string& path) { return path.starts_with("icons/files/"); }

TEST(Icons, TheFilesAreExactlyTheNamedOnes) {
  std::vector<std::string> want, wantFiles, got, gotFiles;
  for (const auto& n : names) want.push_back("icons/" + n + ".svg");
  for (const auto& n : fileIconNames) {
    wantFiles.push_back("icons/files/" + n + ".svg");
    wantFiles.push_back("icons/files/" + n + "_light.svg");
  }
  std::sort(want.begin(), want.end());
  std::sort(wantFiles.begin(), wantFiles.end());
  for (const auto& p : files().List()) (fileIcon(p) ? gotFiles : got).push_back(p);
  EXPECT_EQ(got, want);
  EXPECT_EQ(want.size(), 78u);
  EXPECT_EQ(gotFiles, wantFiles);
  EXPECT_EQ(wantFiles.size(), 114u);
}

// The mean luminance (0 to 255) of what a drawing covers at 48 pixels, and how many pixels it
// covers.
std::pair<double, long> inkOf(const vexa::svg::Doc& doc) {
  constexpr int side = 48;
  vexa::svg::Pixmap pm(side, side);
  doc.Draw(pm.View(), {255, 255, 255, 255}, false);
  double sum = 0, weight = 0;
  long covered = 0;
  for (int y = 0; y < side; y++) {
    for (int x = 0; x < side; x++) {
      const uint8_t* p = pm.At(x, y);
      if (p[3] == 0) continue;
      covered++;
      // Premultiplied: the colour is the channel over alpha.
      const double luma = (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) * 255.0 / p[3];
      sum += luma * p[3];
      weight += p[3];
    }
  }
  return {weight > 0 ? sum / weight : 0, covered};
}

// Each file icon is a coloured drawing on a 16 box, its light form darker than its dark one
// (it stands on a light background); the two-tone ones lay a 40 % layer under the lines.
TEST(Icons, FileIconsComeInTwoFormsOnA16Box) {
  for (const auto& n : fileIconNames) {
    double luma[2] = {0, 0};
    for (int light = 0; light < 2; light++) {
      const std::string path = "icons/files/" + n + (light ? "_light" : "") + ".svg";
      auto data = files().Read(path);
      ASSERT_TRUE(data) << path;
      auto s = vexa::ui::ParseSVG(*data);
      ASSERT_TRUE(s) << path << ": " << s.error().Message();
      EXPECT_EQ(s->Size(), (std::pair<float, float>{16, 16})) << path;
      EXPECT_FALSE(s->doc()->UsesCurrentColor()) << path << " is drawn in its own colours";
      auto [l, covered] = inkOf(*s->doc());
      EXPECT_GT(covered, 48 * 48 / 20) << path << " draws (almost) nothing";
      luma[light] = l;
      EXPECT_EQ(std::string(*data).find(R"(fill-opacity=".4")") != std::string::npos, n.ends_with("-duo")) << path;
    }
    EXPECT_LT(luma[1] + 20, luma[0]) << n << ": the light form is the darker";
  }
  // C++ takes C's drawing; the plain file is grey.
  EXPECT_EQ(*files().Read("icons/files/lang-cpp.svg"), *files().Read("icons/files/lang-c.svg"));
  EXPECT_NE(std::string(*files().Read("icons/files/file-duo.svg")).find("#adadb1"), std::string::npos);
  EXPECT_NE(std::string(*files().Read("icons/files/file-duo_light.svg")).find("#6c6c71"), std::string::npos);
}

// Each file keeps only the drawing: a root with the view box and no fixed size, no labels,
// ids or comments.
TEST(Icons, FilesHoldOnlyTheDrawing) {
  for (const auto& path : files().List()) {
    std::string text(*files().Read(path));
    std::string root = text.substr(0, text.find('>'));
    EXPECT_EQ(root.rfind(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox=")", 0), 0u) << path;
    EXPECT_EQ(root.find(" width="), std::string::npos) << path;
    EXPECT_EQ(root.find(" height="), std::string::npos) << path;
    for (const char* stray : {"<title", " id=", " class=", "<!--", "<?xml", "style="}) {
      EXPECT_EQ(text.find(stray), std::string::npos) << path << " holds " << stray;
    }
  }
}

// Every icon parses with the app's reader and paints in the current colour alone: drawn in
// two colours, it covers the same pixels, each in the colour it was given.
TEST(Icons, EveryIconDrawsInTheCurrentColourAlone) {
  constexpr int side = 48;
  const vexa::svg::Color8 colours[] = {{200, 40, 90, 255}, {10, 180, 250, 255}};
  for (const auto& path : files().List()) {
    // The whole mascot draws its tiles in their own fixed colours, as the file icons do.
    if (path == "icons/roduz-full.svg" || fileIcon(path)) continue;
    auto s = vexa::ui::ParseSVG(*files().Read(path));
    ASSERT_TRUE(s) << path << ": " << s.error().Message();
    const vexa::svg::Doc& doc = *s->doc();
    EXPECT_TRUE(doc.UsesCurrentColor()) << path;
    EXPECT_GT(s->Size().first, 0) << path;
    EXPECT_EQ(s->Size().first, s->Size().second) << path << " is square";

    std::vector<uint8_t> alpha[2];
    for (int k = 0; k < 2; k++) {
      vexa::svg::Pixmap pm(side, side);
      doc.Draw(pm.View(), colours[k], false);
      int off = 0;
      for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
          const uint8_t* p = pm.At(x, y);
          alpha[k].push_back(p[3]);
          const uint8_t want[3] = {colours[k].R, colours[k].G, colours[k].B};
          for (int c = 0; c < 3; c++) {
            if (std::abs(p[c] - (want[c] * p[3] + 127) / 255) > 1) off++;
          }
        }
      }
      EXPECT_EQ(off, 0) << path << ": channels not in the current colour";
    }
    EXPECT_EQ(alpha[0], alpha[1]) << path << ": the shape depends on the colour";
    long covered = std::count_if(alpha[0].begin(), alpha[0].end(), [](uint8_t a) { return a > 0; });
    EXPECT_GT(covered, side * side / 50) << path << " draws (almost) nothing";
  }
}

// The app's stroked icons share one pen in a 16 box; the mascot's empty screen is where the
// pane map draws its tiles.
TEST(Icons, LineIconsAndTheMascotKeepTheirFrame) {
  for (const auto& path : files().List()) {
    if (!path.starts_with("icons/line-")) continue;
    std::string text(*files().Read(path));
    EXPECT_TRUE(text.starts_with(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 16 16" fill="none" )"
                                 R"(stroke="currentColor" stroke-width="1.35" stroke-linecap="round" )"
                                 R"(stroke-linejoin="round">)"))
        << path;
  }
  for (const char* name : {"roduz-full", "roduz-body"}) {
    vexa::ui::SVG s = glyph(name);
    EXPECT_EQ(s.Size(), (std::pair<float, float>{512, 512})) << name;
    // The screen frame's stroke of 21 ends where the screen starts.
    std::string text(*files().Read(std::string("icons/") + name + ".svg"));
    EXPECT_NE(text.find(R"(<rect x="140.5" y="189.5" width="231" height="175" rx="24.5"/>)"), std::string::npos);
    EXPECT_NE(text.find(R"(stroke-width="21")"), std::string::npos);
  }
  std::string full(*files().Read("icons/roduz-full.svg"));
  EXPECT_NE(full.find("#74c7ec"), std::string::npos);
  EXPECT_EQ(std::string(*files().Read("icons/roduz-body.svg")).find("#"), std::string::npos);
}

TEST(Icons, GlyphParsesANamedIcon) {
  vexa::ui::SVG s = glyph("f7-gear-alt");
  ASSERT_TRUE(s);
  EXPECT_EQ(s.Size(), (std::pair<float, float>{56, 56}));
  EXPECT_EQ(glyph("lucide-check").Size(), (std::pair<float, float>{24, 24}));
  // Asked again, the same parsed icon with the same id, so its drawn mask is reused.
  EXPECT_EQ(glyph("f7-gear-alt"), s);
  EXPECT_EQ(glyph("f7-gear-alt").id(), s.id());
  EXPECT_NE(glyph("lucide-check").id(), s.id());
}

TEST(IconsDeathTest, AMissingNameStopsTheProgram) {
  EXPECT_DEATH(glyph("f7-nothing"), "nuvi: no icon f7-nothing");
}

}  // namespace
}  // namespace dravo::icons
