#pragma once

// Two helpers of a pane stream that make a re-attached pane look as it did: the pager that
// fetches older scrollback from the daemon page by page, and the keeper of kitty graphics
// commands whose images the next snapshot puts back where it marks image cells.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace dravo::client {

class Client;

// What the pager needs of the terminal widget.
class historyTerminal {
 public:
  virtual ~historyTerminal() = default;
  // Scrollback rows held; 0 on the alternate screen.
  virtual int64_t HistoryRows() const = 0;
  // Puts rows above the scrollback; the number of rows added.
  virtual base::Result<int64_t> PrependHistory(std::string_view rows) = 0;
};

// The history ids of one stream.
struct history {
  std::mutex mu;
  int64_t next = 0;
  bool nextOK = false;
  int64_t first = 0;
  bool ok = false;
  uint64_t gen = 0;
  bool unwritten = false;
  bool busy = false;
  // Nothing is older than doneBefore: asked again only once the terminal's oldest row is
  // newer, as output pushed rows out of its scrollback.
  bool done = false;
  int64_t doneBefore = 0;

  // An "H" frame: the id of the first (oldest) history row of the snapshot that follows.
  void idFrame(std::string_view payload);
  // An "S" frame arrived; whether older history can be paged.
  bool snapshot();
  // Everything handed out has reached the terminal.
  void written();
};

// One kept image: the complete graphics commands that draw it.
struct keptImage {
  std::string data;
  int cols = 0;
  uint64_t id = 0;
};

inline constexpr size_t kMaxAPCBytes = 16u << 20;
inline constexpr size_t kMaxImageBytes = 16u << 20;
inline constexpr size_t kMaxKeptBytes = 48u << 20;

// Watches output for kitty graphics commands. Touched only by the stream's reader.
struct imageKeep {
  std::vector<keptImage> list;
  size_t total = 0;
  std::string apc;
  bool inAPC = false;
  bool esc = false;
  bool skip = false;
  std::optional<keptImage> cur;
  // cur is not kept after all (it passed the image limit, or a chunk named a medium other
  // than direct data): its further chunks are read but not copied, so an endless chunked
  // image cannot grow without bound.
  bool curDropped = false;

  void observe(std::string_view b, int cellW);
  void command(std::string_view body, int cellW);
  // The snapshot body with kept images put back at their top-left marker cells.
  std::string replay(std::string_view body);
  void reset();
  // Adds an image at the end, dropping the oldest while the total is over its limit.
  void store(keptImage img);

 private:
  void recount();
};

// The key letters of a graphics command's control part; later items win.
std::map<char, std::string> kittyKeys(std::string_view ctrl);
// Bytes between two marker cells of one image row: nothing, or a short style change.
bool adjacent(std::string_view gap);

// The pager itself is Stream::FetchHistory (stream.h).

}  // namespace dravo::client
