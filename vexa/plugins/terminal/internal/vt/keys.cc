// Key encoding through the library.

#include "vexa/plugins/terminal/internal/vt/keys.h"

#include "vexa/plugins/terminal/internal/vt/lib.h"

namespace vexa::terminal::vt {

// Turns keys and focus changes into the bytes a terminal program reads, by filling one reusable
// key event and running it through the library's encoder. Sync copies the terminal's modes into
// the encoder, so it has to run before Encode for the bytes to follow those modes. Encode hands
// back a view into the encoder's own buffers, which a later call may overwrite.
base::Result<std::unique_ptr<KeyEncoder>> NewKeyEncoder() {
  std::unique_ptr<KeyEncoder> e(new KeyEncoder());
  if (int32_t rc = lib.key_encoder_new(nullptr, &e->h_); rc != 0) return base::Err(resultError(rc));
  if (int32_t rc = lib.key_event_new(nullptr, &e->ev_); rc != 0) return base::Err(resultError(rc));
  return e;
}

// Nulling both handles makes a second call do nothing. The destructor comes through here too,
// which frees the encoder when NewKeyEncoder fails at the event.
void KeyEncoder::Free() {
  if (ev_ != nullptr) lib.key_event_free(ev_);
  if (h_ != nullptr) lib.key_encoder_free(h_);
  ev_ = nullptr;
  h_ = nullptr;
}

void KeyEncoder::Sync(Terminal& t, bool optionAsAlt) {
  if (h_ == nullptr || t.handle() == nullptr) return;
  lib.key_encoder_setopt_from_terminal(h_, t.handle());
  // Set after the modes are copied, so the caller's choice is the one that stands.
  int32_t v = optionAsAlt ? 1 : 0;
  lib.key_encoder_setopt(h_, GHOSTTY_KEY_ENCODER_OPT_MACOS_OPTION_AS_ALT, &v);
}

std::string_view KeyEncoder::Encode(int32_t action, int32_t key, uint16_t mods, uint16_t consumed,
                                    std::string_view text, uint32_t unshifted, bool composing) {
  if (h_ == nullptr || ev_ == nullptr) return {};
  lib.key_event_set_action(ev_, action);
  lib.key_event_set_key(ev_, key);
  lib.key_event_set_mods(ev_, mods);
  lib.key_event_set_consumed_mods(ev_, consumed);
  lib.key_event_set_composing(ev_, composing);
  lib.key_event_set_unshifted_codepoint(ev_, unshifted);
  // The text stays in the caller's storage while the library reads it.
  if (text.empty()) {
    lib.key_event_set_utf8(ev_, nullptr, 0);
  } else {
    lib.key_event_set_utf8(ev_, reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }
  size_t n = 0;
  int32_t rc = lib.key_encoder_encode(h_, ev_, buf_, sizeof buf_, &n);
  std::string_view out;
  // -3 means out of space, with n as the size needed: for 300 bytes the 128 of buf_ fall short,
  // big_ becomes 300 long and the same event is encoded again.
  if (rc == -3 && n > 0) {
    big_.assign(n, 0);
    size_t m = 0;
    if (lib.key_encoder_encode(h_, ev_, big_.data(), big_.size(), &m) == 0 && m > 0 && m <= big_.size()) {
      out = std::string_view(reinterpret_cast<const char*>(big_.data()), m);
    }
  } else if (rc == 0 && n > 0 && n <= sizeof buf_) {
    out = std::string_view(reinterpret_cast<const char*>(buf_), n);
  }
  // The event outlives this call but the caller's text may not, so its pointer is dropped here.
  lib.key_event_set_utf8(ev_, nullptr, 0);
  return out;
}

std::string EncodeFocus(bool focused) {
  uint8_t buf[16];
  size_t n = 0;
  if (lib.focus_encode(focused ? GHOSTTY_FOCUS_GAINED : GHOSTTY_FOCUS_LOST, buf, sizeof buf, &n) != 0 || n > sizeof buf) {
    return {};
  }
  return std::string(reinterpret_cast<const char*>(buf), n);
}

}  // namespace vexa::terminal::vt
