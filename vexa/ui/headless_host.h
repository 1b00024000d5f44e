#pragma once

// The host of an engine that has no window: every question gets the neutral answer, nothing
// is shown, and the texts the content announces to assistive technology are kept.

#include <string>
#include <vector>

#include "vexa/ui/host.h"

namespace vexa::ui {

class headlessHost : public host {
 public:
  std::vector<std::string> announced;

  void requestFrame() override {}
  void invalidate() override {}
  std::string locale() override { return {}; }
  bool rightToLeft() override { return false; }
  bool isDark() override { return false; }
  platform::Preferences preferences() override { return {}; }
  void escape() override {}
  void startDrag() override {}
  void titleBarDoubleClicked() override {}
  void setTextInput(const TextInputState&) override {}
  void setCursor(Cursor) override {}
  void openURL(std::string_view, std::function<void(std::optional<base::Error>)>) override {}
};

}  // namespace vexa::ui
