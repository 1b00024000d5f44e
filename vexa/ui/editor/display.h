#pragma once

// Display rows and the vertical geometry of an editor: where a line may wrap, the row counts
// of every line in a Fenwick tree that survives edits, hidden line spans, blocks drawn between
// lines, and the mapping between lines and y positions.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vexa::editor {

// One face run of a line's display text: up to end (exclusive), in face (bold 1, italic 2).
struct faceRun {
  int64_t end = 0;
  uint8_t face = 0;
  bool operator==(const faceRun&) const = default;
};

// A line not measured yet; it counts as one row. Counts are 32-bit so that a wrapped line of
// several megabytes keeps all of its rows.
inline constexpr uint32_t wrapUnknown = 0xFFFFFFFFu;
inline constexpr uint32_t wrapMaxExtra = wrapUnknown - 1;

struct wrapRows {
  bool on = false;
  uint64_t version = 0;
  std::vector<uint32_t> extra;  // rows minus one per line
  std::vector<int64_t> tree;    // Fenwick, 1-based, unmeasured lines as 0
  bool stale = false;
  int64_t known = 0;

  void reset(int64_t n, bool on);
  void set(int64_t line, int64_t rows);
  void build();
  // The extra rows of all lines before line.
  int64_t before(int64_t line);
  void splice(int64_t at, int64_t removed, int64_t added);
  bool knownAt(int64_t line) const {
    return on && line >= 0 && line < static_cast<int64_t>(extra.size()) && extra[static_cast<size_t>(line)] != wrapUnknown;
  }
};

struct lineSpan {
  int64_t from = 0, to = 0;  // inclusive
  bool operator==(const lineSpan&) const = default;
};

enum blockKind : uint8_t {
  blockSpacer = 0,
  blockDeleted = 1,
  blockSeparator = 2,
  blockAnnotation = 3,
  blockHeader = 4,
};

using blockID = std::variant<std::monostate, int64_t, std::string>;

struct block {
  int64_t line = 0;
  bool below = false;
  float height = 0;
  blockKind kind = blockSpacer;
  int64_t from = 0, to = 0;
  blockID id;
  int64_t hunk = 0;
  bool sticky = false;
  bool operator==(const block&) const = default;
};

struct heightEntry {
  int64_t line = 0;
  float extra = 0;
};

struct lineGeometry {
  double top = 0, rows = 0, below = 0, bottom = 0;
  bool hidden = false;
};

struct heights {
  float lh = 0;
  int64_t n = 0;
  std::vector<lineSpan> hidden;
  std::vector<block> blocks;
  std::vector<heightEntry> entries;
  std::vector<double> prefix{0};
  std::vector<int64_t> hiddenRows{0};
  wrapRows wraps;
  uint64_t wrapsSeen = 0;
  bool dirty = true;
  const block* src = nullptr;
  size_t srcLen = 0;
  std::vector<block> scratch;

  void setLines(int64_t count) {
    if (count != n) dirty = true;
    n = count;
  }
  void setBlocks(const std::vector<block>& bl);
  bool isHidden(int64_t line) const;
  void update();
  int64_t rowsOf(int64_t from, int64_t to);
  double extraBefore(int64_t line) const;
  int64_t hiddenBefore(int64_t line);
  double top(int64_t line);
  int64_t lineAt(double y);
  std::pair<std::vector<const block*>, std::vector<const block*>> blocksOf(int64_t line) const;
  lineGeometry geometry(int64_t line);
  // Display rows of one line (1 when unknown or wrap is off).
  int64_t rowsOfLine(int64_t line) const;
};

// Whether a row may end between prev and r.
bool canBreak(char32_t prev, char32_t r);

// What breaking needs of the advance tables: the advance of a character in a face, and the
// common advance of the regular face when it is monospaced (else 0).
struct advances {
  std::function<float(char32_t, uint8_t)> of;
  float mono = 0;
};

// The display offsets where rows after the first begin; empty for a line that fits. With seen,
// the character at which each row before ran out of room goes there.
std::vector<int64_t> wrapBreaks(std::string_view s, const std::vector<faceRun>& faces, float width,
                                const advances& adv, std::vector<int64_t>* seen = nullptr);
// A row's start, and the character of the row before at which that row ran out of room:
// breaking goes on from such a pair the same way whatever came before it.
struct wrapBreak {
  int64_t at = 0, seen = 0;
  bool operator==(const wrapBreak&) const = default;
};
// The breaks of s one by one to more, until it answers false: from the line's start, or
// after the break from (a break wrapBreaks or this made earlier on the same text up to its
// seen character).
void eachWrapBreak(std::string_view s, const std::vector<faceRun>& faces, float width, const advances& adv,
                   const wrapBreak* from, const std::function<bool(const wrapBreak&)>& more);
// The width of the leading spaces, at most half the wrap width.
float wrapIndent(std::string_view s, float width, const advances& adv);

}  // namespace vexa::editor
