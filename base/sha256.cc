#include "base/sha256.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

#include "base/hex.h"

namespace base {

namespace {

// OpenSSL only fails here when it cannot allocate; there is nothing sensible to return then.
void Check(int ok, const char* what) {
  if (ok != 1) {
    std::fprintf(stderr, "sha256: %s failed\n", what);
    std::abort();
  }
}

}  // namespace

struct Sha256::Ctx {
  EVP_MD_CTX* md = EVP_MD_CTX_new();
  ~Ctx() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : ctx_(std::make_unique<Ctx>()) {
  if (ctx_->md == nullptr) Check(0, "EVP_MD_CTX_new");
  Check(EVP_DigestInit_ex(ctx_->md, EVP_sha256(), nullptr), "EVP_DigestInit_ex");
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Write(std::string_view data) {
  Check(EVP_DigestUpdate(ctx_->md, data.data(), data.size()), "EVP_DigestUpdate");
}

Sha256::Digest Sha256::Sum() const {
  // Finish a copy so that the running state stays open for more data.
  Ctx copy;
  if (copy.md == nullptr) Check(0, "EVP_MD_CTX_new");
  Check(EVP_MD_CTX_copy_ex(copy.md, ctx_->md), "EVP_MD_CTX_copy_ex");
  Digest out{};
  unsigned int n = 0;
  Check(EVP_DigestFinal_ex(copy.md, out.data(), &n), "EVP_DigestFinal_ex");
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
