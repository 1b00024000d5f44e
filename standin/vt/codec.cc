/*
 * Turns bytes into base64 or hex text, and base64 back into bytes. Both directions of base64 share
 * one alphabet, from which the reverse table is built at compile time. The encoders return a new
 * string; the decoder appends to the caller's and reports bad input through its result.
 */
#include "standin/vt/codec.h"

#include <array>

namespace standin::vt {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> makeReverse() {
  std::array<int8_t, 256> r{};
  for (auto& v : r) v = -1;
  for (int i = 0; i < 64; ++i) r[uint8_t(kAlphabet[i])] = int8_t(i);
  return r;
}
constexpr auto kReverse = makeReverse();

}  // namespace

std::string base64Encode(std::string_view in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= in.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(in[i])) << 16 | uint32_t(uint8_t(in[i + 1])) << 8 | uint8_t(in[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (size_t rest = in.size() - i) {
    uint32_t v = uint32_t(uint8_t(in[i])) << 16 | (rest == 2 ? uint32_t(uint8_t(in[i + 1])) << 8 : 0);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool base64Decode(std::string_view in, std::string& out, size_t limit) {
  while (!in.empty() && in.back() == '=') in.remove_suffix(1);
  // A lone leftover digit carries 6 bits, too few for a byte.
  if (in.size() % 4 == 1) return false;
  // Bytes already in out count towards the limit. Six digits add 6 * 3 / 4 = 4 bytes.
  size_t want = out.size() + in.size() * 3 / 4;
  if (want > limit) return false;
  out.reserve(want);
  uint32_t acc = 0;
  int bits = 0;
  for (char ch : in) {
    int8_t v = kReverse[uint8_t(ch)];
    // Bytes decoded before the bad digit stay in out.
    if (v < 0) return false;
    acc = acc << 6 | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xFF);
    }
  }
  return true;
}

std::string hexEncode(std::string_view in) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(in.size() * 2);
  for (char c : in) {
    out += kHex[uint8_t(c) >> 4];
    out += kHex[uint8_t(c) & 15];
  }
  return out;
}

}  // namespace standin::vt
