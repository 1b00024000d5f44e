/*
 * Turns bytes into base64 text and back, for two alphabets with or without padding. The public
 * functions only choose an alphabet, or the reverse table built from it, and a padding flag, then
 * hand over to one shared encoder or decoder. Because the tables are computed at compile time from
 * the strings the encoder indexes, both directions agree on every character. The strict decoder
 * adds a second pass that encodes the result again and compares.
 */
#include "base/base64.h"

#include <array>
#include <cstdint>

#include "base/format.h"

namespace base::base64 {
namespace {

constexpr std::string_view kStd =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kURL =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

using Table = std::array<int8_t, 256>;

// Inverts an alphabet: the entry for a character is its 6-bit value, or -1 when the alphabet lacks
// it. Values stop at 63, so int8_t has room for the marker.
constexpr Table MakeTable(std::string_view alphabet) {
  Table t{};
  for (auto& v : t) v = -1;
  for (size_t i = 0; i < alphabet.size(); ++i) {
    t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
  }
  return t;
}

constexpr Table kStdTable = MakeTable(kStd);
constexpr Table kURLTable = MakeTable(kURL);

std::string encode(std::string_view data, std::string_view alphabet, bool pad) {
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  // Going through unsigned char keeps bytes from 0x80 up from sign-extending over the neighbouring
  // bytes of the group.
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(data[i])); };
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    uint32_t v = b(i) << 16 | b(i + 1) << 8 | b(i + 2);
    out.push_back(alphabet[v >> 18 & 63]);
    out.push_back(alphabet[v >> 12 & 63]);
    out.push_back(alphabet[v >> 6 & 63]);
    out.push_back(alphabet[v & 63]);
  }
  size_t rest = data.size() - i;
  if (rest == 0) return out;
  // One or two bytes remain and sit at the top of the 24-bit group with zeros below. "f" is 0x66,
  // so v is 0x660000 and its first two sextets are 25 and 32, giving "Zg".
  uint32_t v = b(i) << 16 | (rest == 2 ? b(i + 1) << 8 : 0);
  out.push_back(alphabet[v >> 18 & 63]);
  out.push_back(alphabet[v >> 12 & 63]);
  if (rest == 2) out.push_back(alphabet[v >> 6 & 63]);
  if (pad) out.append(rest == 2 ? 1 : 2, '=');
  return out;
}

Error corrupt(size_t at) { return Errorf("illegal base64 data at input byte %d", at); }

Result<std::string> decode(std::string_view text, const Table& table, bool pad) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t acc = 0;
  int n = 0;          // characters in the current group of four
  size_t i = 0;
  for (; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') continue;
    if (c == '=') break;
    int8_t v = table[c];
    if (v < 0) return Err(corrupt(i));
    // Cleared after every fourth character, so acc never holds more than 24 bits.
    acc = acc << 6 | static_cast<uint32_t>(v);
    if (++n == 4) {
      out.push_back(static_cast<char>(acc >> 16));
      out.push_back(static_cast<char>(acc >> 8));
      out.push_back(static_cast<char>(acc));
      acc = 0;
      n = 0;
    }
  }
  // A lone character cannot end a group; the offsets name the group's start when the text
  // ends early, the offending character otherwise.
  if (n == 1) return Err(corrupt(i == text.size() ? i - 1 : i));
  if (i < text.size()) {
    // Padding: only after two or three characters of a group, and exactly enough of it.
    if (!pad || n == 0) return Err(corrupt(i));
    int want = 4 - n;
    size_t j = i;
    while (j < text.size() && want > 0) {
      char c = text[j];
      if (c == '\r' || c == '\n') { ++j; continue; }
      if (c != '=') return Err(corrupt(j));
      --want;
      ++j;
    }
    if (want > 0) return Err(corrupt(text.size()));
    while (j < text.size() && (text[j] == '\r' || text[j] == '\n')) ++j;
    if (j < text.size()) return Err(corrupt(j));
  } else if (pad && n != 0) {
    return Err(corrupt(text.size() - static_cast<size_t>(n)));
  }
  // Two characters carry 12 bits for one byte and three carry 18 for two, so the shifts drop the 4
  // or 2 spare bits: "Zg" leaves 0x660 and yields 0x66.
  if (n == 2) {
    out.push_back(static_cast<char>(acc >> 4));
  } else if (n == 3) {
    out.push_back(static_cast<char>(acc >> 10));
    out.push_back(static_cast<char>(acc >> 2));
  }
  return out;
}

}  // namespace

std::string Encode(std::string_view data) { return encode(data, kStd, true); }
Result<std::string> Decode(std::string_view text) { return decode(text, kStdTable, true); }
std::string EncodeRaw(std::string_view data) { return encode(data, kStd, false); }
Result<std::string> DecodeRaw(std::string_view text) { return decode(text, kStdTable, false); }
std::string EncodeURL(std::string_view data) { return encode(data, kURL, true); }
Result<std::string> DecodeURL(std::string_view text) { return decode(text, kURLTable, true); }
std::string EncodeRawURL(std::string_view data) { return encode(data, kURL, false); }
Result<std::string> DecodeRawURL(std::string_view text) { return decode(text, kURLTable, false); }

Result<std::string> DecodeStrict(std::string_view text) {
  std::string out = TRY(Decode(text));
  // Decode lets line breaks and spare bits through. "Zh==" decodes to "f", which encodes as
  // "Zg==", so the comparison rejects it.
  if (Encode(out) != text) return Err(Error("illegal base64 data: not in canonical form"));
  return out;
}

}  // namespace base::base64
