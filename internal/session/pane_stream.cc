#include "internal/session/pane_stream.h"

#include <algorithm>

#include "base/format.h"

namespace kelvo::session {
namespace {

uint64_t be(std::string_view s, size_t off, int n) {
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(s[off + static_cast<size_t>(i)]);
  return v;
}

void putU16(std::string& b, int v) {
  b.push_back(static_cast<char>((v >> 8) & 0xff));
  b.push_back(static_cast<char>(v & 0xff));
}

int clampLease(int v) { return std::clamp(v, 0, kMaxLeaseValue); }

}  // namespace

DaemonFrame ParseDaemonFrame(const Frame& f) {
  DaemonFrame d;
  std::string_view p(f.payload);
  using T = DaemonFrame::Type;
  switch (f.kind) {
    case kFrameSnapshot:
    case kFrameResize:
      if (p.size() < 12) {
        d.type = T::kShort;
        return d;
      }
      d.type = f.kind == kFrameSnapshot ? T::kSnapshot : T::kResize;
      d.seq = be(p, 0, 8);
      d.cols = static_cast<uint16_t>(be(p, 8, 2));
      d.rows = static_cast<uint16_t>(be(p, 10, 2));
      if (f.kind == kFrameSnapshot) d.data = std::string(p.substr(12));
      return d;
    case kFrameOutput:
      if (p.size() < 8) {
        d.type = T::kShort;
        return d;
      }
      d.type = T::kOutput;
      d.seq = be(p, 0, 8);
      d.data = std::string(p.substr(8));
      return d;
    case kFrameHistory:
      if (p.size() < 8) {
        d.type = T::kShort;
        return d;
      }
      d.type = T::kHistory;
      d.history_id = be(p, 0, 8);
      return d;
    case kFrameError:
      d.type = T::kError;
      d.data = f.payload;
      return d;
    case kFrameEnd:
      d.type = T::kEnd;
      d.data = f.payload;
      return d;
    default:
      d.type = T::kUnknown;
      return d;
  }
}

PaneStream::PaneStream(std::shared_ptr<Conn> conn, std::shared_ptr<BufReader> r)
    : conn_(std::move(conn)), r_(std::move(r)) {}

PaneStream::~PaneStream() { (void)Close(); }

base::Result<Frame> PaneStream::ReadFrame() {
  unsigned char h[kFrameHeaderBytes];
  TRY(ReadFull(*r_, reinterpret_cast<char*>(h), sizeof h));
  Frame f;
  f.kind = static_cast<char>(h[0]);
  uint64_t n = (uint64_t{h[1]} << 24) | (uint64_t{h[2]} << 16) | (uint64_t{h[3]} << 8) | h[4];
  if (n > kMaxFrameBytes) {
    return base::Err(
        base::Errorf("a %c frame of %d bytes is larger than any the daemon sends", f.kind, n));
  }
  // Grown as bytes arrive, so a lying header cannot make the client hold 256 MiB at once.
  f.payload = TRY(ReadSized(*r_, static_cast<size_t>(n)));
  return f;
}

base::Status PaneStream::WriteFrame(char kind, std::string_view payload) {
  // The same bound as the reader's: past 4 GiB the length field would be cut and the payload's
  // tail read as frames. Refused before a byte goes out, the stream stays in step.
  if (payload.size() > kMaxFrameBytes) {
    return base::Err(base::Errorf("a %c frame of %d bytes is too large to send", kind,
                                  payload.size()));
  }
  std::string b;
  b.reserve(kFrameHeaderBytes + payload.size());
  b.push_back(kind);
  uint32_t n = static_cast<uint32_t>(payload.size());
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<char>((n >> s) & 0xff));
  b.append(payload);
  std::lock_guard lock(wmu_);
  conn_->SetWriteTimeout(kWriteLimit);
  return conn_->Write(b);
}

base::Status PaneStream::Input(std::string_view bytes) {
  while (!bytes.empty()) {
    size_t n = std::min(bytes.size(), kMaxInputFrameBytes);
    // The daemon reads a pane's input no faster than its program does, so a long paste
    // keeps the socket full for as long as the program takes: waiting for room has no
    // deadline (the frame, once there is room, goes out within the usual one).
    TRY(conn_->WaitWritable());
    TRY(WriteFrame(kFrameInput, bytes.substr(0, n)));
    bytes.remove_prefix(n);
  }
  return base::Ok();
}

base::Status PaneStream::Lease(int cols, int rows) {
  std::string p;
  putU16(p, clampLease(cols));
  putU16(p, clampLease(rows));
  return WriteFrame(kFrameLease, p);
}

base::Status PaneStream::LeaseCell(int cols, int rows, int cell_w, int cell_h) {
  std::string p;
  putU16(p, clampLease(cols));
  putU16(p, clampLease(rows));
  putU16(p, clampLease(cell_w));
  putU16(p, clampLease(cell_h));
  return WriteFrame(kFrameLease, p);
}

base::Status PaneStream::Viewer(const ViewerReport& report) {
  std::string p = TRY(base::json::Marshal(report));
  return WriteFrame(kFrameViewer, p);
}

base::Status PaneStream::Shown(uint8_t v) {
  return WriteFrame(kFrameShown, std::string_view(reinterpret_cast<const char*>(&v), 1));
}

base::Status PaneStream::Close() { return conn_->Close(); }

base::Result<std::pair<std::unique_ptr<PaneStream>, PaneStreamReply>> VerbClient::OpenPaneStream(
    const base::json::Value& params) {
  base::Result<std::string> enc = base::json::Marshal(params);
  base::json::Raw raw =
      TRY(callEncoded("stream-pane", &enc, kStreamPaneReplyLimit, /*starts_stream=*/true));
  PaneStreamReply reply;
  if (auto st = base::json::Unmarshal(raw.text, reply); !st) {
    return base::Err(base::Errorf("failed to read the stream-pane reply: %w", st.error()));
  }
  // The call already marked the client broken; from here the stream owns the connection.
  handed_over_.store(true);
  conn_->ClearDeadlines();
  return std::make_pair(std::make_unique<PaneStream>(conn_, r_), std::move(reply));
}

}  // namespace kelvo::session
