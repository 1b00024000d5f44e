#include "internal/config/defaults.h"

#include <chrono>
#include <cstdlib>

#include "base/duration.h"
#include "base/log.h"
#include "internal/config/default_keys.h"

namespace kelvo::config {
namespace {

// The built-in values other than key bindings are kept as a TOML file and decoded once;
// every call copies that record, so callers never share state. The record is never freed:
// the clients' detached state threads may still read the configuration while the process
// exits.
const UserConfig& builtinRecord() {
  static const UserConfig& rec = *new UserConfig([] {
    auto text = BuiltinFiles().Read("defaults/builtin.toml");
    if (!text) {
      base::Logf("config: built-in defaults missing: %v", text.error());
      std::abort();
    }
    auto cfg = DecodeUserConfig(*text);
    if (!cfg) {
      base::Logf("config: built-in defaults do not decode: %v", cfg.error());
      std::abort();
    }
    UserConfig c = std::move(*cfg);
    c.Appearance.DropPreviewDelay = base::FormatDuration(std::chrono::milliseconds(120));
    c.SSH.HandshakeTimeout = base::FormatDuration(std::chrono::minutes(2));
    return c;
  }());
  return rec;
}

}  // namespace

UserConfig DefaultConfig() {
  UserConfig c = builtinRecord();
  c.Keybindings = DefaultKeybindings();
  return c;
}

}  // namespace kelvo::config
