// The update manifest, signatures and the version order.

#include <openssl/evp.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <set>

#include "base/base64.h"
#include "base/format.h"
#include "vexa/internal/update/strictjson.h"
#include "vexa/internal/update/update.h"

namespace vexa::update {

const base::Error& ErrNotPublished() {
  static const base::Error& e = *new base::Error("no release is published");
  return e;
}

// Matches the version text exactly, without Compare, so "v1.2" does not find "1.2". The pointer
// leads into Deltas and is valid only while that list is unchanged; null means there is no delta
// for this version.
const Delta* Manifest::delta(const std::string& installed) const {
  for (const auto& d : Deltas) {
    if (d.From == installed) return &d;
  }
  return nullptr;
}

namespace {

base::Status readDelta(const nlohmann::json& j, Delta& d) {
  TRY(strictjson::field(j, "from", d.From));
  TRY(strictjson::field(j, "url", d.URL));
  TRY(strictjson::field(j, "size", d.Size));
  TRY(strictjson::field(j, "signature", d.Signature));
  return base::Ok();
}

base::Status readArchive(const nlohmann::json& j, Archive& a) {
  TRY(strictjson::field(j, "version", a.Version));
  TRY(strictjson::field(j, "url", a.URL));
  TRY(strictjson::field(j, "size", a.Size));
  TRY(strictjson::field(j, "signature", a.Signature));
  return base::Ok();
}

}  // namespace

// Checks form, not completeness: no key is required, so {} decodes to a Manifest with its default
// values. Signatures are only copied here; checking them is the work of Verify.
base::Result<Manifest> DecodeManifest(std::string_view text) {
  nlohmann::json j = TRY(strictjson::parse(text));
  if (!j.is_object()) return base::Err(strictjson::typeError("object", "manifest"));
  Manifest m;
  TRY(strictjson::field(j, "version", m.Version));
  TRY(strictjson::field(j, "notes", m.Notes));
  TRY(strictjson::field(j, "date", m.Date));
  TRY(strictjson::field(j, "url", m.URL));
  TRY(strictjson::field(j, "size", m.Size));
  TRY(strictjson::field(j, "signature", m.Signature));
  TRY(strictjson::list(j, "deltas", m.Deltas, readDelta));
  TRY(strictjson::list(j, "previous", m.Previous, readArchive));
  return m;
}

// Turns base64 text into the 32 raw bytes of an Ed25519 key, the form Verify expects. White space
// around the text, such as a final line break, is allowed.
base::Result<std::string> ParsePublicKey(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  auto key = base::base64::DecodeStrict(text);
  if (!key || key->size() != 32) return base::Err("invalid update public key");
  return *key;
}

// key is raw and signature is base64. The digest itself is the signed message. Every failure gives
// the same error, whether the key, the encoding or the signature was wrong.
base::Status Verify(const std::string& key, std::string_view digest, std::string_view signature) {
  const base::Error bad("the update is not signed with the app's key");
  auto sig = base::base64::DecodeStrict(signature);
  if (!sig || key.size() != 32) return base::Err(bad);
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                               reinterpret_cast<const unsigned char*>(key.data()), key.size());
  if (!pkey) return base::Err(bad);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // No digest is named because Ed25519 does its own hashing. The comparison with 1 matters:
  // OpenSSL can also return negative values, which would count as true.
  bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey) == 1 &&
            EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(sig->data()), sig->size(),
                             reinterpret_cast<const unsigned char*>(digest.data()), digest.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  if (!ok) return base::Err(bad);
  return base::Ok();
}

namespace {

// Empty fields are kept, so "1..2" gives three, and an empty text gives one empty field.
std::vector<std::string_view> splitDots(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find('.', start);
    out.push_back(s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return out;
    start = dot + 1;
  }
}

// The whole field must be digits and fit in 64 bits; "2rc" and longer numbers give nothing and are
// then compared as text.
std::optional<uint64_t> numeric(std::string_view f) {
  if (f.empty()) return std::nullopt;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
  if (ec != std::errc() || end != f.data() + f.size()) return std::nullopt;
  return v;
}

int compareFields(std::string_view a, std::string_view b) {
  auto fa = splitDots(a), fb = splitDots(b);
  size_t n = std::max(fa.size(), fb.size());
  for (size_t i = 0; i < n; i++) {
    std::string_view x = i < fa.size() ? fa[i] : std::string_view();
    std::string_view y = i < fb.size() ? fb[i] : std::string_view();
    if (x == y) continue;
    if (x.empty()) return -1;
    if (y.empty()) return 1;
    auto nx = numeric(x), ny = numeric(y);
    if (nx && ny) {
      if (*nx != *ny) return *nx < *ny ? -1 : 1;
      // Differently written equal numbers, such as 01 and 1, do not decide; the next field does.
      continue;
    }
    if (nx) return -1;
    if (ny) return 1;
    return x < y ? -1 : 1;
  }
  return 0;
}

}  // namespace

// Returns a negative number, 0 or a positive one. Release fields decide first, then 1.0.0 ranks
// above 1.0.0-rc.1. rc.10 is above rc.2, but rc10 is below rc2, as fields without a dot between
// are compared as text.
int Compare(std::string_view a, std::string_view b) {
  auto prep = [](std::string_view v, std::string_view& rel, std::string_view& pre) {
    if (v.starts_with("v")) v.remove_prefix(1);
    // Build data is cut off before the dash is looked for, so a dash inside it does not start a
    // prerelease part.
    v = v.substr(0, v.find('+'));
    auto dash = v.find('-');
    rel = v.substr(0, dash);
    pre = dash == std::string_view::npos ? std::string_view() : v.substr(dash + 1);
  };
  std::string_view ra, pa, rb, pb;
  prep(a, ra, pa);
  prep(b, rb, pb);
  if (int c = compareFields(ra, rb); c != 0) return c;
  if (pa == pb) return 0;
  if (pa.empty()) return 1;
  if (pb.empty()) return -1;
  return compareFields(pa, pb);
}

}  // namespace vexa::update
