#pragma once
// What the daemon keeps of a pane's output: the raw tail it replays as a snapshot, and the
// few things it reads on the side (titles, the folder, bells, terminal queries).

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace standin::kelvo {

// What one chunk of output said besides its text.
struct ScanEffects {
  std::optional<std::string> title;  // OSC 0 or 2
  std::optional<std::string> cwd;    // OSC 7, the path of a file:// URL
  int bells = 0;                     // BEL outside any sequence
  std::string replies;               // answers to device-attribute and status queries
};

class OutputTail {
 public:
  static constexpr size_t kDefaultLimit = 2 * 1024 * 1024;
  static constexpr size_t kMaxOsc = 4096;

  explicit OutputTail(size_t limit = kDefaultLimit) : limit_(limit) {}

  // Appends output and scans it; effects accumulate into fx.
  void Append(std::string_view bytes, ScanEffects& fx);
  // The bytes a fresh terminal replays to show the pane: the tail, cut after a line feed and
  // never inside a character or an escape sequence; in the alternate screen, from its start.
  // Requests that a terminal answers (device, mode and size reports, colour and clipboard
  // reads) are left out: they were answered when the program made them, and a second answer
  // would reach the program as typed input.
  std::string Snapshot() const;
  // The output from offset `at` of the pane's whole output on, or from the tail's start when
  // that part is gone; `at` moves to the end.
  std::string_view Since(uint64_t& at) const;
  // Forgets the tail (the alternate screen, when active, is entered again on replay).
  void Clear();
  // Forgets the tail before the line last started, so that a replay shows that line alone at
  // the top: a shell's prompt stays where the screen is cleared. In the alternate screen it
  // forgets all, as Clear. The offset the tail then starts at.
  uint64_t KeepLastLine();
  bool alternate() const { return alt_start_.has_value(); }
  size_t size() const { return static_cast<size_t>(base_ + buf_.size() - start_); }

 private:
  enum class State { kGround, kEsc, kCsi, kOsc, kOscEsc, kString, kStringEsc };

  // A request cut out of replays, kept while its end lies in the tail.
  struct span {
    uint64_t from, to;  // offsets in the pane's whole output, to exclusive
  };
  // At most this many requests are remembered; older ones are replayed again.
  static constexpr size_t kMaxRequests = 65536;

  void scanByte(unsigned char c, uint64_t at, ScanEffects& fx);
  void finishCsi(unsigned char final, uint64_t end, ScanEffects& fx);
  void finishOsc(uint64_t end, ScanEffects& fx);
  void finishString(uint64_t end);
  void request(uint64_t end);
  void trim();

  size_t limit_;
  std::string buf_;
  uint64_t base_ = 0;          // offset of buf_[0] in the pane's whole output
  uint64_t start_ = 0;         // offset where the tail starts, at or after base_
  std::deque<uint64_t> safe_;  // offsets where the tail may start
  uint64_t last_safe_ = 0;
  std::optional<uint64_t> alt_start_;
  bool alt_enter_lost_ = false;  // the ESC[?1049h itself was cut off
  State state_ = State::kGround;
  int utf8_left_ = 0;
  uint64_t seq_start_ = 0;  // where the current escape sequence began
  std::string params_;
  std::string osc_;
  bool osc_overflow_ = false;
  std::string str_;  // a DCS or APC string's introducer and first bytes
  std::deque<span> requests_;
};

// The path of a file:// URL with percent escapes decoded; empty when it is not one.
std::string FileURLPath(std::string_view url);

}  // namespace standin::kelvo
