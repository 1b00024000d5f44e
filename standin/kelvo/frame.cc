/*
 * Builds and reads the binary frames of the pane stream, with every number big-endian. The typed
 * builders put their numbers in front of the body and hand the result to EncodeFrame, which adds
 * the kind and the length. For input from a client, ClientFrameSizeOK judges a header by itself,
 * and ParseLease decodes the payload of an L frame.
 */
#include "standin/kelvo/frame.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace standin::kelvo {

void PutU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xff));
}

void PutU64(std::string& out, uint64_t v) {
  for (int shift = 56; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((v >> shift) & 0xff));
}

// The caller must make sure that at + 1 is inside b. The casts matter where char is signed:
// without them 0x88 would widen to a negative number and its sign bits would spoil the high byte.
uint16_t GetU16(std::string_view b, size_t at) {
  return static_cast<uint16_t>((static_cast<unsigned char>(b[at]) << 8) |
                               static_cast<unsigned char>(b[at + 1]));
}

std::string EncodeFrame(char kind, std::string_view payload) {
  std::string out;
  out.reserve(kFrameHeader + payload.size());
  out.push_back(kind);
  // The length counts the payload alone, not the five header bytes.
  const auto n = static_cast<uint32_t>(payload.size());
  for (int shift = 24; shift >= 0; shift -= 8)
    out.push_back(static_cast<char>((n >> shift) & 0xff));
  out.append(payload);
  return out;
}

std::string SnapshotFrame(uint64_t seq, uint16_t cols, uint16_t rows, std::string_view screen) {
  std::string p;
  // 12 is 8 bytes of seq plus two each for cols and rows.
  p.reserve(12 + screen.size());
  PutU64(p, seq);
  PutU16(p, cols);
  PutU16(p, rows);
  p.append(screen);
  return EncodeFrame('S', p);
}

std::string OutputFrame(uint64_t seq, std::string_view bytes) {
  std::string p;
  p.reserve(8 + bytes.size());
  PutU64(p, seq);
  p.append(bytes);
  return EncodeFrame('O', p);
}

std::string ResizeFrame(uint64_t seq, uint16_t cols, uint16_t rows) {
  std::string p;
  PutU64(p, seq);
  PutU16(p, cols);
  PutU16(p, rows);
  return EncodeFrame('R', p);
}

std::string ErrorFrame(std::string_view code, std::string_view message) {
  nlohmann::json j = {{"code", code}, {"message", message}};
  // dump() throws on text that is not valid UTF-8, so both arguments must be.
  return EncodeFrame('E', j.dump());
}

bool ClientFrameSizeOK(char kind, uint32_t length) {
  switch (kind) {
    case 'I':
      return length <= kMaxInputFrame;
    case 'V':
      return length <= kMaxViewerFrame;
    case 'L':
      return length == 4 || length == 8;
    case 'F':
      return length == 1;
    default:
      // Kinds that the daemon itself sends, such as S and O, are refused here too.
      return false;
  }
}

std::optional<Lease> ParseLease(std::string_view payload) {
  // GetU16 checks no bounds, so the size has to be settled first.
  if (payload.size() != 4 && payload.size() != 8) return std::nullopt;
  auto clamp = [](uint16_t v) { return std::min<uint16_t>(v, 4096); };
  Lease l;
  l.cols = clamp(GetU16(payload, 0));
  l.rows = clamp(GetU16(payload, 2));
  // The short form leaves both cell sizes at 0.
  if (payload.size() == 8) {
    l.cell_w = clamp(GetU16(payload, 4));
    l.cell_h = clamp(GetU16(payload, 6));
  }
  return l;
}

}  // namespace standin::kelvo
