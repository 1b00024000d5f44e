// The WHATWG MIME-sniffing algorithm over the first bytes of a body.

#include "base/sniff.h"

#include <cstring>

namespace base {

namespace {

// Vertical tab (0x0B) is not in this set; binaryByte counts it as binary.
bool isWS(unsigned char c) { return c == '\t' || c == '\n' || c == '\x0c' || c == '\r' || c == ' '; }
bool isTT(unsigned char c) { return c == ' ' || c == '>'; }

// A pattern with a mask; leading white space skipped when asked.
struct Masked {
  // mask is read at each index of pattern, so it must be at least as long.
  std::string_view pattern, mask;
  bool skipWS;
  const char* type;
};

// Masks each data byte and compares the result with the pattern byte as it stands. Where mask and
// pattern are both 00, as in the four bytes after RIFF in the WEBPVP row, any value passes, but
// the byte must still be present.
bool masked(std::string_view data, const Masked& m) {
  size_t i = 0;
  if (m.skipWS) {
    while (i < data.size() && isWS(static_cast<unsigned char>(data[i]))) ++i;
  }
  data = data.substr(i);
  if (data.size() < m.pattern.size()) return false;
  for (size_t k = 0; k < m.pattern.size(); ++k) {
    if ((static_cast<unsigned char>(data[k]) & static_cast<unsigned char>(m.mask[k])) !=
        static_cast<unsigned char>(m.pattern[k])) {
      return false;
    }
  }
  return true;
}

// An HTML tag name, case-insensitively, followed by a tag-terminating byte.
bool htmlTag(std::string_view data, std::string_view tag) {
  size_t i = 0;
  while (i < data.size() && isWS(static_cast<unsigned char>(data[i]))) ++i;
  data = data.substr(i);
  // One byte beyond the tag is needed for the terminator, so "<html" at the very end of the data
  // does not match.
  if (data.size() < tag.size() + 1) return false;
  for (size_t k = 0; k < tag.size(); ++k) {
    unsigned char c = static_cast<unsigned char>(data[k]);
    unsigned char t = static_cast<unsigned char>(tag[k]);
    // Clearing bit 0x20 turns "h" (0x68) into "H" (0x48). It is done only where the tag has a
    // letter: the "1" of "<H1" (0x31) would become 0x11 and never match.
    if (t >= 'A' && t <= 'Z') c &= 0xDF;
    if (c != t) return false;
  }
  // The terminator keeps "<B" from claiming "<body>", where the next byte is "o", so the order of
  // tags that share a prefix does not matter. "<br/>" fails too, because "/" ends no tag here.
  return isTT(static_cast<unsigned char>(data[tag.size()]));
}

// Looks for a brand starting with "mp4" in a leading ftyp box. With a box size of 24, the brands
// compared are those at offsets 8, 16 and 20.
bool mp4(std::string_view d) {
  if (d.size() < 12) return false;
  auto* b = reinterpret_cast<const unsigned char*>(d.data());
  // The box size is big-endian: 00 00 00 18 gives 24.
  uint32_t box = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  // The whole box must be within the data. As the caller passes at most 512 bytes, a larger box is
  // not recognised.
  if (d.size() < box || box % 4 != 0 || box < 12) return false;
  if (std::memcmp(b + 4, "ftyp", 4) != 0) return false;
  for (uint32_t st = 8; st < box; st += 4) {
    if (st == 12) continue;  // the minor version
    if (st + 3 > d.size()) break;
    // Three bytes are compared, so "mp41" and "mp42" both match.
    if (std::memcmp(b + st, "mp4", 3) == 0) return true;
  }
  return false;
}

// Control bytes that text may hold are left out: tab, line feed, form feed, carriage return and
// escape (0x1B). Bytes from 0x20 up, including those above 0x7F, count as text.
bool binaryByte(unsigned char c) {
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

}  // namespace

std::string SniffContentType(std::string_view data) {
  // Everything below sees only this prefix, so a zero byte at offset 600 does not make a body
  // binary.
  if (data.size() > 512) data = data.substr(0, 512);
  static const char* const kHTML[] = {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1",
                                      "<DIV", "<FONT", "<TABLE", "<A", "<STYLE", "<TITLE", "<B",
                                      "<BODY", "<BR", "<P", "<!--"};
  for (const char* t : kHTML) {
    if (htmlTag(data, t)) return "text/html; charset=utf-8";
  }
  using namespace std::string_view_literals;
  // The sv suffix keeps zero bytes inside the literals; a view made from a plain char pointer
  // would end at the first one. Only the XML row skips white space, so "%PDF-" has to start at
  // byte 0.
  static const Masked kTable[] = {
      {"<?xml"sv, "\xFF\xFF\xFF\xFF\xFF"sv, true, "text/xml; charset=utf-8"},
      {"%PDF-"sv, "\xFF\xFF\xFF\xFF\xFF"sv, false, "application/pdf"},
      {"%!PS-Adobe-"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, false, "application/postscript"},
      {"\xFE\xFF\x00\x00"sv, "\xFF\xFF\x00\x00"sv, false, "text/plain; charset=utf-16be"},
      {"\xFF\xFE\x00\x00"sv, "\xFF\xFF\x00\x00"sv, false, "text/plain; charset=utf-16le"},
      {"\xEF\xBB\xBF\x00"sv, "\xFF\xFF\xFF\x00"sv, false, "text/plain; charset=utf-8"},
      {"\x00\x00\x01\x00"sv, "\xFF\xFF\xFF\xFF"sv, false, "image/x-icon"},
      {"\x00\x00\x02\x00"sv, "\xFF\xFF\xFF\xFF"sv, false, "image/x-icon"},
      {"BM"sv, "\xFF\xFF"sv, false, "image/bmp"},
      {"GIF87a"sv, "\xFF\xFF\xFF\xFF\xFF\xFF"sv, false, "image/gif"},
      {"GIF89a"sv, "\xFF\xFF\xFF\xFF\xFF\xFF"sv, false, "image/gif"},
      {"RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv, false, "image/webp"},
      {"\x89PNG\x0D\x0A\x1A\x0A"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, false, "image/png"},
      {"\xFF\xD8\xFF"sv, "\xFF\xFF\xFF"sv, false, "image/jpeg"},
      {"FORM\x00\x00\x00\x00AIFF"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, false, "audio/aiff"},
      {"ID3"sv, "\xFF\xFF\xFF"sv, false, "audio/mpeg"},
      {"OggS\x00"sv, "\xFF\xFF\xFF\xFF\xFF"sv, false, "application/ogg"},
      {"MThd\x00\x00\x00\x06"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, false, "audio/midi"},
      {"RIFF\x00\x00\x00\x00" "AVI "sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, false, "video/avi"},
      {"RIFF\x00\x00\x00\x00WAVE"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, false, "audio/wave"},
  };
  // The first matching row wins. The byte order mark rows have to come before the binary scan,
  // since ASCII letters in UTF-16 carry zero bytes that the scan would take as binary.
  for (const Masked& m : kTable) {
    if (masked(data, m)) return m.type;
  }
  if (mp4(data)) return "video/mp4";
  static const Masked kTail[] = {
      {"\x1A\x45\xDF\xA3"sv, "\xFF\xFF\xFF\xFF"sv, false, "video/webm"},
      {"\x00\x01\x00\x00"sv, "\xFF\xFF\xFF\xFF"sv, false, "font/ttf"},
      {"OTTO"sv, "\xFF\xFF\xFF\xFF"sv, false, "font/otf"},
      {"ttcf"sv, "\xFF\xFF\xFF\xFF"sv, false, "font/collection"},
      {"wOFF"sv, "\xFF\xFF\xFF\xFF"sv, false, "font/woff"},
      {"wOF2"sv, "\xFF\xFF\xFF\xFF"sv, false, "font/woff2"},
      {"\x1F\x8B\x08"sv, "\xFF\xFF\xFF"sv, false, "application/x-gzip"},
      {"PK\x03\x04"sv, "\xFF\xFF\xFF\xFF"sv, false, "application/zip"},
      {"Rar!\x1A\x07\x00"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, false, "application/x-rar-compressed"},
      {"Rar!\x1A\x07\x01\x00"sv, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, false, "application/x-rar-compressed"},
      {"\x00\x61\x73\x6D"sv, "\xFF\xFF\xFF\xFF"sv, false, "application/wasm"},
  };
  for (const Masked& m : kTail) {
    if (masked(data, m)) return m.type;
  }
  // Reached only when no signature matched; a single binary byte decides. Empty data has none and
  // so ends as text/plain.
  for (char c : data) {
    if (binaryByte(static_cast<unsigned char>(c))) return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

}  // namespace base
