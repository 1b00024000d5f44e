#pragma once

// A text file of any size read by line number without reading it whole: one pass counts
// the lines and remembers where every 256th starts; blocks of 256 lines are read on demand
// into a small cache; a search runs over the file in large chunks from any line.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/error.h"
#include "internal/childproc/childproc.h"
#include "internal/session/preview.h"

namespace dravo::preview {

inline constexpr int64_t textBlockLines = 256;
inline constexpr size_t textBlocksKept = 48;
inline constexpr int64_t textIndexRead = int64_t{1} << 20;
inline constexpr int64_t textChunk = int64_t{4} << 20;
inline constexpr int64_t textSkipRead = int64_t{64} << 10;
inline constexpr size_t textLineShown = 4096;
// Ends a line shown cut.
inline constexpr std::string_view textCutMark = "\xe2\x80\xa6";

class TextFile {
 public:
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;
  // Waits for the block reads still running.
  ~TextFile();

  // Regular files only: a FIFO or device would block the caller.
  static base::Result<std::unique_ptr<TextFile>> Open(const std::string& path);

  // Later reads see no file. Reads under way finish on their own copy of the handle.
  void Close();
  int64_t Size() const { return size_; }
  const std::string& Path() const { return path_; }

  struct Counted {
    int64_t lines = 0;
    bool done = false;
  };
  Counted Count() const;

  // Counts the lines; call once, on a task. progress is called outside the lock, at most
  // every 60 ms and once at the end.
  std::optional<base::Error> Index(const kelvo::childproc::Context& ctx, const std::function<void()>& progress);

  // Line i when its block is cached. Otherwise ("", false) after asking for the block when
  // its start is known; ready is called from the reading task once it has arrived.
  std::pair<std::string, bool> Line(int64_t i, std::function<void()> ready = {});

  // The line of the next hit at or after from (forwards) or before it (backwards).
  base::Result<int64_t> Find(const kelvo::childproc::Context& ctx, std::string_view needle, int64_t from,
                             bool back);

  // Blocks held, for tests and the trace.
  size_t cached() const;
  std::vector<int64_t> cacheOrder() const;
  int readsStarted() const;
  // Waits for the block reads started so far.
  void waitReads();

  // The display lines of bytes from..to (at most 256 lines; of each, what is shown).
  std::vector<std::string> readBlock(int64_t from, int64_t to) const;
  // Where line i starts, and whether its block has a mark yet.
  std::pair<int64_t, bool> lineOffset(int64_t i) const;

 private:
  TextFile(std::string path, kelvo::session::OpenedFile f);
  std::shared_ptr<kelvo::session::OpenedFile> file() const;
  void touch(int64_t k);
  base::Result<int64_t> findBack(const kelvo::childproc::Context& ctx, std::string_view needle, int64_t from,
                                 bool fold);

  std::string path_;
  int64_t size_ = 0;
  mutable std::mutex mu_;
  std::shared_ptr<kelvo::session::OpenedFile> f_;
  std::vector<int64_t> marks_{0};
  int64_t lines_ = 0;
  bool done_ = false;
  std::map<int64_t, std::vector<std::string>> blocks_;
  std::deque<int64_t> order_;
  std::set<int64_t> asked_;
  int reads_ = 0;
  struct reader {
    std::jthread t;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<reader> readers_;
};

base::Result<std::unique_ptr<TextFile>> OpenText(const std::string& path);

// One line as shown: no trailing carriage return, cut at 4,096 bytes (at a character's start)
// and marked, tabs as four spaces, each run of invalid UTF-8 as one U+FFFD. longer says the
// line goes on past raw.
std::string displayLine(std::string_view raw, bool longer = false);
// Lower case by simple per-character mapping; invalid bytes stay as they are.
std::string lowerText(std::string_view s);
// Whether a needle holds an upper-case letter (then it is matched exactly).
bool hasUpper(std::string_view s);

// The byte ranges of line that match q, for highlighting. With fold the match is found in
// the lower-cased line and mapped back to the characters of line that produced it.
std::vector<std::pair<size_t, size_t>> matchRanges(std::string_view line, std::string_view q, bool fold);

// The large text screen's numbers.
// The gutter for n lines, in points.
float bigGutter(int64_t n);
// Whether a search text is matched ignoring case on screen.
bool bigFold(std::string_view find);
// The line a search starts from after the hit (-1 when none).
int64_t bigStart(int64_t hit, bool back);
// The line a go-to-line entry names, from 0; none unless a whole number above 0.
std::optional<int64_t> bigGoTo(std::string_view query);

}  // namespace dravo::preview
