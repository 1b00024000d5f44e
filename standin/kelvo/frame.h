#pragma once
// Pane-stream frames: a kind byte, a 4-byte big-endian length, the payload.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace standin::kelvo {

inline constexpr size_t kFrameHeader = 5;
// Largest payload the daemon takes from a client, per kind; anything else closes the stream.
inline constexpr size_t kMaxInputFrame = 32768;
inline constexpr size_t kMaxViewerFrame = 65536;
// Largest output chunk sent in one O frame.
inline constexpr size_t kMaxOutputChunk = 65536;

std::string EncodeFrame(char kind, std::string_view payload);
void PutU16(std::string& out, uint16_t v);
void PutU64(std::string& out, uint64_t v);
uint16_t GetU16(std::string_view b, size_t at);

// The S frame: seq, cols, rows, then the screen as terminal output.
std::string SnapshotFrame(uint64_t seq, uint16_t cols, uint16_t rows, std::string_view screen);
std::string OutputFrame(uint64_t seq, std::string_view bytes);
std::string ResizeFrame(uint64_t seq, uint16_t cols, uint16_t rows);
// E frames carry {"code", "message"} as JSON.
std::string ErrorFrame(std::string_view code, std::string_view message);

struct Lease {
  uint16_t cols = 0, rows = 0, cell_w = 0, cell_h = 0;
};

// Whether a client frame of this kind may carry `length` bytes.
bool ClientFrameSizeOK(char kind, uint32_t length);
// An L payload (4 or 8 bytes), values clamped to 0..4096.
std::optional<Lease> ParseLease(std::string_view payload);

}  // namespace standin::kelvo
