#pragma once

// The line diff between an old and a new buffer, kept current while either is edited: typing
// in the new buffer re-diffs a small window around the edited lines, and an insertion that
// could sit at several equal places is moved onto the lines the user typed. Word diffs of the
// changed lines are computed on demand and cached per hunk; a hunk turns into one buffer edit
// for revert and accept.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "vexa/internal/diff/diff.h"
#include "vexa/internal/rope/text.h"
#include "vexa/ui/editor/buffer.h"

namespace vexa::editor {

using Hunk = vexa::diff::Hunk;

// How changed lines are marked inside: words joined across one-character gaps, words, one
// range from the first to the last change, characters, or not at all.
enum DiffInline : uint8_t {
  DiffInlineWordAlt = 0,
  DiffInlineWord = 1,
  DiffInlineWordLine = 2,
  DiffInlineChar = 3,
  DiffInlineNone = 4,
};

struct diffRange {
  int start = 0, end = 0;
  bool operator==(const diffRange&) const = default;
};

struct wordKey {
  int a0 = 0, a1 = 0, b0 = 0, b1 = 0;
  DiffInline mode = DiffInlineWordAlt;
  auto operator<=>(const wordKey&) const = default;
};

struct hunkWords {
  int offset = 0;
  std::map<int64_t, std::vector<diffRange>> oldWords, newWords;
};

inline constexpr int diffPad = 3;
inline constexpr int diffMaxRegion = 20000;

class diffModel {
 public:
  std::shared_ptr<Buffer> old, nw;
  rope::Text oldText, newText;
  uint64_t oldVer = 0, newVer = 0;
  std::vector<Hunk> hunks;
  uint64_t version = 0;
  std::map<wordKey, hunkWords> words;

  void set(const std::shared_ptr<Buffer>& o, const std::shared_ptr<Buffer>& n);
  bool update();
  void full(const rope::Text& o, const rope::Text& n, uint64_t ov, uint64_t nv);
  void redo(int64_t from, int64_t to, std::span<const bool> touched);

  int hunkAtNew(int64_t n) const;
  int hunkAt(int64_t n, bool oldSide) const;
  int pastEnd() const;
  int64_t newLineOf(int64_t oldLine) const;
  std::vector<int> hunksTouching(int64_t from, int64_t to) const;
  std::pair<int64_t, int64_t> stats() const;

  const hunkWords& wordsOf(int i, DiffInline mode);

  void revert(int i);
  void accept(int i);

 private:
  void replace(std::vector<Hunk> h);
};

// Lines from .. to - 1 of a text without their line feeds; nothing for an empty text.
std::vector<std::string> ropeLines(const rope::Text& t, int64_t from, int64_t to);
// The lines a text contributes to a diff: none when it is empty.
int64_t diffLines(const rope::Text& t);
std::vector<Hunk> mergeHunks(std::vector<Hunk> list);
int alignBySimilarity(std::span<const std::string> a, std::span<const std::string> b);
double similarity(std::string_view a, std::string_view b);
std::pair<std::vector<diffRange>, std::vector<diffRange>> inlineDiff(std::string_view a, std::string_view b,
                                                                     DiffInline mode);
std::vector<diffRange> joinWordAlt(const std::vector<diffRange>& rs, std::string_view s);
// One edit of nw that makes h's lines of nw equal to h's lines of old.
Edit hunkEdit(const Hunk& h, const rope::Text& old, const rope::Text& nw);

}  // namespace vexa::editor
