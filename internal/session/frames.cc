/*
 * Turns messages into length-prefixed binary frames and back. A frame is a 4-byte big-endian
 * length, a type byte, a flag byte, an 8-byte request id if tagged, and the payload; the length
 * does not count its own 4 bytes. ReadMessage reads the length and passes it to readMessageBody,
 * which parses the header, applies an optional limit per type and then reads the payload. Complete
 * messages are logged in both directions.
 */
#include "internal/session/frames.h"

#include <algorithm>

#include "base/format.h"
#include "internal/session/debuglog.h"

namespace kelvo::session {
namespace {

void putU32(std::string& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<char>((v >> s) & 0xff));
}
void putU64(std::string& b, uint64_t v) {
  for (int s = 56; s >= 0; s -= 8) b.push_back(static_cast<char>((v >> s) & 0xff));
}
// Reverses putU32 and putU64, most significant byte first. With n above 8 the leading bytes would
// be shifted out.
uint64_t getBE(const unsigned char* p, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

std::string FrameTooLargeError::Message() const {
  return base::Sprintf("%s message of %d bytes is over the %d byte limit for that type and was "
                       "not read",
                       MessageTypeName(Type), Size, Limit);
}

// Takes the larger value for each side separately: {1, 0, 2, 0} and {0, 3, 1, 0} give {1, 3, 2,
// 0}.
LayoutReserve LayoutReserve::Max(const LayoutReserve& o) const {
  return LayoutReserve{std::max(Left, o.Left), std::max(Right, o.Right), std::max(Top, o.Top),
                       std::max(Bottom, o.Bottom)};
}

base::Status WriteMessage(ByteWriter& w, const Message& m) {
  std::string b;
  // Request id 0 means untagged, so it is never sent as an id, and the reader rejects a tagged
  // frame that carries it.
  bool tagged = m.ReqID != 0;
  size_t head = tagged ? 10 : 2;
  if (m.Payload.size() + head > kMaxMessageTotal) {
    return base::Err(base::Errorf("message too large: %d bytes", m.Payload.size() + head));
  }
  b.reserve(4 + head + m.Payload.size());
  // An untagged 12-byte payload gives length 14 and 18 bytes on the wire.
  putU32(b, static_cast<uint32_t>(head + m.Payload.size()));
  b.push_back(static_cast<char>(m.Type));
  b.push_back(static_cast<char>(tagged ? kFlagTagged : 0));
  if (tagged) putU64(b, m.ReqID);
  b.append(m.Payload);
  // Header and payload go out in a single Write call from one buffer.
  if (auto st = w.Write(b); !st) {
    if (m.Payload.empty()) {
      return base::Err(base::Errorf("failed to write message header: %w", st.error()));
    }
    return base::Err(base::Errorf("failed to write message: %w", st.error()));
  }
  LogMessage("SEND", m);
  return base::Ok();
}

base::Result<Message> ReadMessage(ByteReader& r) {
  unsigned char len[4];
  // The first byte is read alone to tell a stream that ends between messages, returned as plain
  // EOF, from one cut off inside the length, reported as unexpected EOF.
  auto first = r.Read(reinterpret_cast<char*>(len), 1);
  if (!first) {
    if (first.error().SameAs(ErrEOF())) return base::Err(first.error());
    return base::Err(base::Errorf("failed to read message length: %w", first.error()));
  }
  if (auto st = ReadFull(r, reinterpret_cast<char*>(len) + 1, 3); !st) {
    base::Error e = st.error().SameAs(ErrEOF()) ? ErrUnexpectedEOF() : st.error();
    return base::Err(base::Errorf("failed to read message length: %w", e));
  }
  return readMessageBody(r, static_cast<uint32_t>(getBE(len, 4)), nullptr);
}

base::Result<Message> readMessageBody(ByteReader& r, uint32_t total, const MessageLimit& limit) {
  frameHeader h = TRY(readFrameHeader(r, total));
  if (limit) {
    // The limit covers the whole length, header included: with a limit of 100, an untagged payload
    // of 98 bytes passes and one of 99 is refused.
    uint32_t lim = limit(h.Type);
    if (lim < total) {
      // Skip the payload so the stream stays at a message boundary.
      char sink[4096];
      uint32_t left = h.PayloadLen;
      while (left > 0) {
        size_t n = std::min<size_t>(left, sizeof sink);
        if (auto st = ReadFull(r, sink, n); !st) {
          return base::Err(base::Errorf(
              "failed to skip a refused message payload (len=%d, type=%d): %w", h.PayloadLen,
              h.Type, st.error()));
        }
        left -= static_cast<uint32_t>(n);
      }
      // The payload has been consumed by now, so the caller can go on reading after this error,
      // and the request id tells which request was refused.
      return base::Err(base::Error::Make<FrameTooLargeError>(h.Type, total, lim, h.ReqID));
    }
  }
  return readFramePayloadOf(r, h);
}

base::Result<frameHeader> readFrameHeader(ByteReader& r, uint32_t total) {
  // Checked before anything is read or allocated for the body. The raw hexadecimal form helps to
  // recognise stray text: "HTTP" read as a length is 0x48545450.
  if (total > kMaxMessageTotal) {
    return base::Err(base::Errorf("message too large: %d bytes (raw: 0x%08x)", total, total));
  }
  // Keeps the unsigned total - 2 below from wrapping around; the check for 10 does the same for
  // tagged frames.
  if (total < 2) return base::Err(base::Errorf("message too small: %d bytes", total));
  unsigned char tf[2];
  if (auto st = ReadFull(r, reinterpret_cast<char*>(tf), 2); !st) {
    return base::Err(
        base::Errorf("failed to read message header (after len=%d): %w", total, st.error()));
  }
  frameHeader h;
  h.Type = tf[0];
  h.TotalLen = total;
  if (tf[1] != kFlagTagged) {
    h.PayloadLen = total - 2;
    return h;
  }
  if (total < 10) return base::Err(base::Errorf("tagged message too small: %d bytes", total));
  unsigned char id[8];
  if (auto st = ReadFull(r, reinterpret_cast<char*>(id), 8); !st) {
    return base::Err(base::Errorf("failed to read request id (len=%d, type=%d): %w", total - 2,
                                  h.Type, st.error()));
  }
  h.ReqID = getBE(id, 8);
  if (h.ReqID == 0) {
    return base::Err(base::Errorf("tagged message with request id 0 (type=%d)", h.Type));
  }
  h.PayloadLen = total - 10;
  return h;
}

base::Result<std::string> readFramePayload(ByteReader& r, size_t n) { return ReadSized(r, n); }

base::Result<Message> readFramePayloadOf(ByteReader& r, const frameHeader& h) {
  auto payload = readFramePayload(r, h.PayloadLen);
  if (!payload) {
    return base::Err(base::Errorf("failed to read message payload (len=%d, type=%d): %w",
                                  h.PayloadLen, h.Type, payload.error()));
  }
  Message m{h.Type, std::move(*payload), h.ReqID};
  // Logged once the payload is complete, so refused or truncated frames leave no RECV line.
  LogMessage("RECV", m);
  return m;
}

}  // namespace kelvo::session
