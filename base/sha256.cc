#include "base/sha256.h"

// The digest's own functions rather than EVP: EVP fetches the digest through OpenSSL's
// providers, whose first use reads the configuration and sets up every algorithm (about
// 2.4 MB of a process's memory) for a hash of a few config files at start.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include "base/hex.h"

namespace base {

struct Sha256::Ctx {
  SHA256_CTX c;
};

Sha256::Sha256() : ctx_(std::make_unique<Ctx>()) { SHA256_Init(&ctx_->c); }

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Write(std::string_view data) { SHA256_Update(&ctx_->c, data.data(), data.size()); }

Sha256::Digest Sha256::Sum() const {
  // Finish a copy so that the running state stays open for more data.
  SHA256_CTX copy = ctx_->c;
  Digest out{};
  SHA256_Final(out.data(), &copy);
  return out;
}

std::string Sha256::HexSum() const {
  Digest d = Sum();
  return HexEncode(std::string_view(reinterpret_cast<const char*>(d.data()), d.size()));
}

Sha256::Digest Sha256Sum(std::string_view data) {
  Sha256 h;
  h.Write(data);
  return h.Sum();
}

std::string Sha256Hex(std::string_view data) {
  Sha256 h;
  h.Write(data);
  return h.HexSum();
}

}  // namespace base
