#pragma once

// The library's key encoder: one encoder and one reusable key event per view, set from the
// terminal's keyboard modes before every key and turned into the bytes the program expects.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "vexa/plugins/terminal/internal/vt/terminal.h"

namespace vexa::terminal::vt {

enum KeyAction : int32_t { KeyRelease = 0, KeyPress = 1, KeyRepeat = 2 };

class KeyEncoder {
 public:
  ~KeyEncoder() { Free(); }
  KeyEncoder(const KeyEncoder&) = delete;
  KeyEncoder& operator=(const KeyEncoder&) = delete;

  void Free();
  // Copies the terminal's keyboard modes, then whether the Option key acts as Alt.
  void Sync(Terminal& t, bool optionAsAlt);
  // The bytes for one key, valid until the next call; empty when the key gives none.
  std::string_view Encode(int32_t action, int32_t key, uint16_t mods, uint16_t consumed, std::string_view text,
                          uint32_t unshifted, bool composing);

 private:
  friend base::Result<std::unique_ptr<KeyEncoder>> NewKeyEncoder();

// The focus report a program that enabled mode 1004 expects; empty when the library gives none.
std::string EncodeFocus(bool focused);
  KeyEncoder() = default;

  GhosttyKeyEncoder h_ = nullptr;
  GhosttyKeyEvent ev_ = nullptr;
  uint8_t buf_[128] = {};
  std::vector<uint8_t> big_;
};

base::Result<std::unique_ptr<KeyEncoder>> NewKeyEncoder();

// The focus report a program that enabled mode 1004 expects; empty when the library gives none.
std::string EncodeFocus(bool focused);

}  // namespace vexa::terminal::vt
