#pragma once

// What the frame loop and the window host ask of the process-wide text engine: frame
// brackets, the generation that tells when cached layouts went stale, room in the glyph
// atlases, font loading and the settings that change layouts. Until the text engine is
// installed a neutral one stands in: its generation never changes and it ignores settings.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "vexa/internal/platform/contract.h"

namespace vexa::ui {

struct FontFamily {
  std::string Name;
  bool Monospaced = false;
  bool Registered = false;  // added by RegisterFont
};

class textSystem {
 public:
  virtual ~textSystem() = default;
  // Changes whenever cached layouts become invalid.
  virtual uint64_t Generation() = 0;
  // Layouts made so far, for the frame statistics; 0 when the engine does not count them.
  virtual uint64_t LayoutsMade() { return 0; }
  virtual void BeginFrame() = 0;
  virtual void EndFrame() = 0;
  // A glyph atlas filled up during this frame; MakeRoom frees or grows space.
  virtual bool Full() = 0;
  virtual void MakeRoom() = 0;
  // Loads the default font; runs on a task of its own.
  virtual void Preload() = 0;
  virtual void SetUIFamily(std::string_view family) = 0;
  virtual void SetFontRendering(const platform::FontRendering& r) = 0;
  virtual void SetLanguage(std::string_view tag) = 0;
  virtual base::Status RegisterFont(std::string data, std::string family) = 0;
  virtual std::vector<FontFamily> FontFamilies() = 0;
};

// The process-wide text engine; any thread.
textSystem& sharedText();
// Installs the process's text engine (it must live for the process); null restores the
// stand-in.
void installText(textSystem* t);

// Registers font bytes under a family name with the shared text engine.
base::Status RegisterFont(std::string data, std::string family);
std::vector<FontFamily> FontFamilies();

}  // namespace vexa::ui
