#pragma once

// Test fixtures over the built emulator library, loaded once for the test process.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/plugins/terminal/internal/vt/lib.h"
#include "vexa/plugins/terminal/internal/vt/render.h"
#include "vexa/plugins/terminal/internal/vt/terminal.h"

namespace vexa::terminal::vt {

class WithLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    auto st = Load(GHOSTTY_VT_LIB);
    ASSERT_TRUE(st) << st.error().Message();
  }

  // An emulator that records what it sends back to the program.
  std::unique_ptr<Terminal> make(int cols, int rows, Effects e = {}) {
    if (!e.WritePTY) e.WritePTY = [this](std::string_view p) { sent += p; };
    auto t = NewTerminal(cols, rows, std::move(e));
    EXPECT_TRUE(t) << t.error().Message();
    return t ? std::move(*t) : nullptr;
  }

  // The text of a screen row, codepoints in UTF-8.
  static std::string row(Terminal& t, int y) {
    std::string s;
    for (char32_t c : t.RowText(y).first) {
      if (c < 0x80) {
        s += static_cast<char>(c);
      } else {
        s += "?";
      }
    }
    return s;
  }

  std::string sent;
};

}  // namespace vexa::terminal::vt
