// The stand-in text engine and the process-wide pointer to the real one.

#include "vexa/ui/textsys.h"

#include <atomic>

namespace vexa::ui {

namespace {

class neutralText final : public textSystem {
 public:
  uint64_t Generation() override { return 1; }
  void BeginFrame() override {}
  void EndFrame() override {}
  bool Full() override { return false; }
  void MakeRoom() override {}
  void Preload() override {}
  void SetUIFamily(std::string_view) override {}
  void SetFontRendering(const platform::FontRendering&) override {}
  void SetLanguage(std::string_view) override {}
  // Unlike the ignored settings, this reports an error, so the caller learns that the font was not
  // taken.
  base::Status RegisterFont(std::string, std::string family) override {
    return base::Err("ui: no text engine to register the font " + family + " with");
  }
  std::vector<FontFamily> FontFamilies() override { return {}; }
};

neutralText& neutral() {
  // Kept for the life of the process, since callers hold plain references to it.
  static neutralText* t = new neutralText();
  return *t;
}

std::atomic<textSystem*> installed{nullptr};

}  // namespace

textSystem& sharedText() {
  // The acquire pairs with the release in installText, so a thread that sees the pointer also sees
  // the engine it points to fully built. One load into a local keeps the test and the dereference
  // on the same value.
  textSystem* t = installed.load(std::memory_order_acquire);
  return t ? *t : neutral();
}

void installText(textSystem* t) { installed.store(t, std::memory_order_release); }

base::Status RegisterFont(std::string data, std::string family) {
  return sharedText().RegisterFont(std::move(data), std::move(family));
}

std::vector<FontFamily> FontFamilies() { return sharedText().FontFamilies(); }

}  // namespace vexa::ui
