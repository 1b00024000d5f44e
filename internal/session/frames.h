#pragma once

// Length-prefixed binary messages of the older daemon protocol. Only the probe of an old
// daemon uses them (hello.h): one Hello out, one Welcome back.

#include <cstdint>
#include <functional>
#include <string>

#include "base/error.h"
#include "base/json.h"
#include "internal/session/wire_conn.h"

namespace kelvo::session {

inline constexpr uint8_t kMsgHello = 1;
inline constexpr uint8_t kMsgInput = 7;
inline constexpr uint8_t kMsgReservedCapturePane = 22;
inline constexpr uint8_t kMsgWelcome = 23;
inline constexpr uint8_t kMsgPTYOutput = 35;

// The largest total length (bytes after the 4-byte length) of one message.
inline constexpr uint32_t kMaxMessageTotal = 16u << 20;
inline constexpr uint8_t kFlagTagged = 2;

struct Message {
  uint8_t Type = 0;
  std::string Payload;
  uint64_t ReqID = 0;  // 0: untagged
};

struct frameHeader {
  uint8_t Type = 0;
  uint64_t ReqID = 0;
  uint32_t PayloadLen = 0;
  uint32_t TotalLen = 0;
};

// A message refused for its size by a per-type limit; its payload was skipped.
class FrameTooLargeError final : public base::ErrorDetail {
 public:
  FrameTooLargeError(uint8_t type, uint32_t size, uint32_t limit, uint64_t req_id)
      : Type(type), Size(size), Limit(limit), ReqID(req_id) {}
  std::string Message() const override;

  uint8_t Type;
  uint32_t Size;
  uint32_t Limit;
  uint64_t ReqID;
};

// A payload reserve carried by several records.
struct LayoutReserve {
  int64_t Left = 0;
  int64_t Right = 0;
  int64_t Top = 0;
  int64_t Bottom = 0;
  bool operator==(const LayoutReserve&) const = default;
  // Member-by-member maximum.
  LayoutReserve Max(const LayoutReserve& o) const;
};

// The byte limit for a message type; used to refuse large messages without reading them.
using MessageLimit = std::function<uint32_t(uint8_t type)>;

// Writes the 6-byte (untagged) or 14-byte (tagged) header and the payload in one write.
base::Status WriteMessage(ByteWriter& w, const Message& m);

// Reads one message with no per-type limit. The end of the stream before the first byte is
// returned as ErrEOF unchanged.
base::Result<Message> ReadMessage(ByteReader& r);

base::Result<Message> readMessageBody(ByteReader& r, uint32_t total, const MessageLimit& limit);
base::Result<frameHeader> readFrameHeader(ByteReader& r, uint32_t total);
base::Result<Message> readFramePayloadOf(ByteReader& r, const frameHeader& h);
// Reads n payload bytes without trusting n for the first allocation (see ReadSized).
base::Result<std::string> readFramePayload(ByteReader& r, size_t n);

BASE_JSON_FIELDS(LayoutReserve, (Left, "left", omitempty),
                 (Right, "right", omitempty), (Top, "top", omitempty),
                 (Bottom, "bottom", omitempty))

}  // namespace kelvo::session
