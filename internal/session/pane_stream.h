#pragma once

// A pane stream: after the "stream-pane" reply a verb connection carries only typed binary
// frames (kind letter, 4-byte big-endian length, payload) in both directions.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "internal/session/verb_client.h"
#include "internal/session/wire_conn.h"

namespace kelvo::session {

inline constexpr size_t kFrameHeaderBytes = 5;
// The largest frame the daemon sends; exactly this many bytes is still allowed.
inline constexpr uint32_t kMaxFrameBytes = 256u << 20;
inline constexpr size_t kMaxInputFrameBytes = 32768;
inline constexpr int kMaxLeaseValue = 4096;
inline constexpr base::Duration kStreamPaneReplyLimit = std::chrono::seconds(10);

// Frame kinds.
inline constexpr char kFrameInput = 'I';
inline constexpr char kFrameLease = 'L';
inline constexpr char kFrameViewer = 'V';
inline constexpr char kFrameShown = 'F';
inline constexpr char kFrameSnapshot = 'S';
inline constexpr char kFrameOutput = 'O';
inline constexpr char kFrameResize = 'R';
inline constexpr char kFrameHistory = 'H';
inline constexpr char kFrameError = 'E';
inline constexpr char kFrameEnd = 'X';

// Values of the "F" frame.
inline constexpr uint8_t kShownHidden = 0;
inline constexpr uint8_t kShownOnScreen = 1;
inline constexpr uint8_t kShownFocused = 2;

struct PaneStreamReply {
  std::string Mode;  // "resume" or "snapshot"
  uint64_t Seq = 0;
  int64_t Cols = 0;
  int64_t Rows = 0;
  std::string BootID;
  std::string Session;
  std::string SessionID;
  std::string Window;
  std::string Title;
};
BASE_JSON_FIELDS(PaneStreamReply, (Mode, "mode"), (Seq, "seq"), (Cols, "cols"), (Rows, "rows"),
                 (BootID, "boot_id"), (Session, "session"), (SessionID, "session_id"),
                 (Window, "window"), (Title, "title"))

// What the viewing terminal can show; empty members are left out.
struct ViewerReport {
  std::string bg;
  std::string fg;
  std::string palette;
  bool kitty = false;
  bool sixel = false;
};
BASE_JSON_FIELDS(ViewerReport, (bg, "bg", omitempty), (fg, "fg", omitempty),
                 (palette, "palette", omitempty), (kitty, "kitty", omitempty),
                 (sixel, "sixel", omitempty))

struct Frame {
  char kind = 0;
  std::string payload;
};

// A daemon frame taken apart.
struct DaemonFrame {
  enum class Type {
    kSnapshot,  // seq, cols, rows, data (screen contents as terminal output)
    kOutput,    // seq, data
    kResize,    // seq, cols, rows
    kHistory,   // history_id: the first history line of the snapshot that follows
    kError,     // data: the payload, kept as it came
    kEnd,       // data: "closed", "exited ..." or "killed ..."
    kShort,     // a known kind with fewer bytes than its layout needs; dropped
    kUnknown,   // a kind this client does not know; dropped
  };
  Type type = Type::kUnknown;
  uint64_t seq = 0;
  uint16_t cols = 0;
  uint16_t rows = 0;
  uint64_t history_id = 0;
  std::string data;
};
DaemonFrame ParseDaemonFrame(const Frame& f);

class PaneStream {
 public:
  PaneStream(std::shared_ptr<Conn> conn, std::shared_ptr<BufReader> r);
  ~PaneStream();

  // Reads one frame; a length above kMaxFrameBytes fails before any payload is read.
  // No read deadline.
  base::Result<Frame> ReadFrame();
  // Header and payload in one write, under the write lock, with a 10-second deadline.
  base::Status WriteFrame(char kind, std::string_view payload);

  // Types bytes into the pane as frames of at most 32768 bytes; no bytes, no frame. Each
  // frame waits for room on the socket as long as the daemon takes to read on, until closed.
  base::Status Input(std::string_view bytes);
  // Size lease in cells; 0 and 0 release it. Values are clamped to 0..4096.
  base::Status Lease(int cols, int rows);
  base::Status LeaseCell(int cols, int rows, int cell_w, int cell_h);
  base::Status Viewer(const ViewerReport& report);
  base::Status Shown(uint8_t v);
  base::Status Close();

 private:
  std::shared_ptr<Conn> conn_;
  std::shared_ptr<BufReader> r_;
  std::mutex wmu_;
};

}  // namespace kelvo::session
