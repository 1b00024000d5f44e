#pragma once

// The Linux engine over the fixture fonts only (testdata/fonts.conf), alone or inside a System.

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "vexa/internal/text/layout.h"
#include "vexa/internal/text/linux_engine.h"

namespace vexa::text {

// dir: the folder of fonts.conf (the text package's testdata).
inline linuxInit fixtureFonts(const std::filesystem::path& dir = "testdata") {
  linuxInit init;
  init.fontconfig = [dir] {
    FcConfig* c = FcConfigCreate();
    // The configuration names its font folder relative to itself; it is read here with that
    // folder made absolute (fontconfig keeps a little of every relative name it resolves).
    std::ifstream in(dir / "fonts.conf");
    std::stringstream ss;
    ss << in.rdbuf();
    std::string conf = ss.str();
    std::string rel = "<dir prefix=\"relative\">fonts</dir>";
    if (size_t at = conf.find(rel); at != std::string::npos) {
      conf.replace(at, rel.size(), "<dir>" + std::filesystem::absolute(dir / "fonts").string() + "</dir>");
    }
    if (!FcConfigParseAndLoadFromMemory(c, reinterpret_cast<const FcChar8*>(conf.c_str()), FcTrue) ||
        !FcConfigBuildFonts(c)) {
      FcConfigDestroy(c);
      return static_cast<FcConfig*>(nullptr);
    }
    return c;
  };
  return init;
}

inline std::unique_ptr<linuxEngine> fixtureEngine(const std::filesystem::path& dir = "testdata") {
  auto e = linuxEngine::New(fixtureFonts(dir));
  EXPECT_TRUE(e.has_value()) << (e ? "" : e.error().Message());
  return e ? std::move(*e) : nullptr;
}

// A System whose engine is the fixture engine; e points at it.
struct linuxSystem {
  linuxEngine* e = nullptr;
  std::unique_ptr<System> sys;
  linuxSystem() {
    auto made = std::make_shared<std::unique_ptr<engine>>(fixtureEngine());
    e = static_cast<linuxEngine*>(made->get());
    sys = std::make_unique<System>(nullptr, [made] { return std::move(*made); });
  }
};

inline std::vector<uint8_t> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  return std::vector<uint8_t>(s.begin(), s.end());
}

inline std::string familyOf(const Font* f) {
  return f ? static_cast<const linuxFont*>(f)->face->family : "";
}

}  // namespace vexa::text
