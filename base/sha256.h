#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace base {

// An incremental SHA-256 digest (OpenSSL's SHA-256 underneath).
class Sha256 {
 public:
  using Digest = std::array<uint8_t, 32>;

  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Write(std::string_view data);
  // The digest of everything written so far; writing may go on afterwards.
  Digest Sum() const;
  // Sum as 64 lower-case hexadecimal digits.
  std::string HexSum() const;

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};

Sha256::Digest Sha256Sum(std::string_view data);
// The digest of data as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view data);

}  // namespace base
