// Making the engine of this machine: FreeType and fontconfig start, or text lays out with the
// stub engine and shows nothing.

#include <cmath>

#include "base/log.h"
#include "base/once.h"
#include "base/textutil.h"
#include "vexa/internal/text/linux_engine.h"
#include "vexa/internal/text/stub.h"

namespace vexa::text {

std::unique_ptr<engine> engineOrStub(const std::function<base::Result<std::unique_ptr<engine>>()>& make,
                                     const std::function<void(const base::Error&)>& report) {
  base::Result<std::unique_ptr<engine>> e = make();
  if (e) return std::move(*e);
  report(e.error());
  return std::make_unique<stubEngine>();
}

void reportNoText(const base::Error& err) { base::Logf("vexa: %v: text will not show", err); }

std::unique_ptr<engine> newEngine() {
  static base::Once logged;
  return engineOrStub(
      []() -> base::Result<std::unique_ptr<engine>> {
        auto e = TRY(linuxEngine::New());
        return std::unique_ptr<engine>(std::move(e));
      },
      [](const base::Error& err) { logged.Do([&] { reportNoText(err); }); });
}

base::Result<std::unique_ptr<linuxEngine>> linuxEngine::New(const linuxInit& init) {
  std::unique_ptr<linuxEngine> e(new linuxEngine());
  FT_Library lib = nullptr;
  if (FT_Error err = init.freetype(&lib); err != 0 || !lib) {
    return base::Err(base::Sprintf("freetype: cannot start (error %d)", err));
  }
  // Faces hold the library, so it ends after the last face a held layout still draws with.
  e->lib_ = std::shared_ptr<FT_LibraryRec_>(lib, [](FT_Library l) { FT_Done_FreeType(l); });
  // The engine takes over the one reference the configuration comes with.
  e->config_ = init.fontconfig();
  if (!e->config_) return base::Err("fontconfig: cannot load its configuration");
  // Smoothing as fontconfig's defaults give it, read once.
  if (FcPattern* p = FcPatternCreate()) {
    FcConfigSubstitute(e->config_, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcBool aa = FcTrue;
    if (FcPatternGetBool(p, FC_ANTIALIAS, 0, &aa) == FcResultMatch) e->antialias_ = aa;
    FcPatternDestroy(p);
  }
  e->buf_ = hb_buffer_create();
  return e;
}

linuxEngine::~linuxEngine() {
  forgetFonts();
  forgetPrimary();
  fallbacks_.clear();
  registered_.clear();
  faces_.clear();
  if (buf_) hb_buffer_destroy(buf_);
  if (config_) FcConfigDestroy(config_);
}

float linuxEngine::baseline(float y) { return std::ceil(y - 0.001f); }

std::pair<int, bool> linuxEngine::positions(const Font& f, float scale, bool) {
  if (hinting_ == hinting::full) return {1, true};
  double px = static_cast<double>(f.Size) * scale;
  if (px <= 0) return {1, false};
  int n = static_cast<int>(std::ceil(100 / (3 * px) - 1e-9));
  return {std::clamp(n, 1, 5), false};
}

void linuxEngine::setFontRendering(std::string_view antialias, std::string_view hint,
                                   std::string_view subpixels) {
  std::string a = base::text::ToLowerASCII(antialias);
  antialias_ = !(a == "0" || a == "false" || a == "none" || a == "off");
  std::string h = base::text::ToLowerASCII(hint);
  h = std::string(base::text::TrimPrefix(h, "hint"));
  hinting_ = h == "full" || h == "medium" ? hinting::full : h == "none" ? hinting::none : hinting::light;
  std::string s = base::text::ToLowerASCII(subpixels);
  subpixel_ = !(s.empty() || s == "none");
  // Fonts carry the smoothing flag: make them again.
  forgetFonts();
  forgetPrimary();
}

void linuxEngine::setUIFamily(std::string_view family) {
  // "Cantarell 11": the family without the size that desktop settings append.
  std::string_view f = base::text::TrimSpace(family);
  if (size_t sp = f.rfind(' '); sp != std::string_view::npos) {
    std::string_view last = f.substr(sp + 1);
    if (!last.empty() && last.find_first_not_of("0123456789.") == std::string_view::npos) {
      f = base::text::TrimSpace(f.substr(0, sp));
    }
  }
  uiFamily_ = f;
  forgetPrimary();
}

std::string linuxEngine::uiFamily() const { return uiFamily_.empty() ? "sans-serif" : uiFamily_; }

}  // namespace vexa::text
