#pragma once

// The application's secrets in the desktop's Secret Service (the user's keyring, through
// libsecret): one item per service and account, labelled with the service, holding the bytes
// as they are. Nothing ever falls back to a file, and no secret is logged.

#include <cstddef>
#include <string>

#include "base/error.h"
#include "vexa/internal/platform/contract.h"

namespace vexa::gtkb {

// A secret read back larger than this is refused: another program may have written the item.
inline constexpr size_t kMaxSecret = 1 << 20;

class secretStore final : public platform::Secrets {
 public:
  base::Status DeleteSecret(const std::string& service, const std::string& account) override;
  base::Result<std::string> Secret(const std::string& service, const std::string& account) override;
  base::Status SetSecret(const std::string& service, const std::string& account, const std::string& bytes) override;
};

// What every operation answers when no Secret Service can be reached.
const base::Error& errNoSecretService();

}  // namespace vexa::gtkb
