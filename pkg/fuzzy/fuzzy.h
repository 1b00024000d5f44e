#pragma once

// Fuzzy matching: the pattern's characters must appear in the text in order. The score is a
// local alignment with affine gaps and position bonuses, computed only over the shortest
// window that ends at the earliest possible end of a match.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::fuzzy {

struct Result {
  int Score = 0;
  std::vector<int> Positions;  // byte offsets of the matched characters, ascending
  int Start = 0;
  int End = 0;
};

// One text of FilterIndex that matched. Text is the caller's own text; Positions is a stretch
// of the matcher's list of all hits' positions, valid until the matcher's next FilterIndex.
struct Hit {
  int Index = 0;
  std::string_view Text;
  int Score = 0;
  std::span<const int> Positions;
  int Start = 0;
  int End = 0;
};

enum charClass : uint8_t {
  classSpace = 0,
  classOther = 1,
  classDelimiter = 2,
  classLower = 3,
  classUpper = 4,
  classLetter = 5,
  classNumber = 6,
};

charClass classOf(char32_t r);

// A reusable scratch object; not safe for two threads at once. Its lists keep their capacity,
// so a warmed-up matcher allocates nothing per text (a Result reused by the caller keeps the
// capacity of its positions too).
class Matcher {
 public:
  Matcher();
  ~Matcher();
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // Matches pattern against text. The result's positions are byte offsets.
  bool Find(std::string_view pattern, std::string_view text, Result* out);
  // Whether the pattern occurs as one contiguous run at byte offset `at`, scored like Find.
  bool FindRun(std::string_view pattern, std::string_view text, int at, Result* out);
  // The matching texts among text(0) .. text(n-1), best first (index order for an empty
  // pattern). The texts must stay in place while the hits are used. A long list is shared out
  // among the machine's cores, so text may then be called from several threads at once: it
  // must be safe so called (a lookup in a list that does not change during the call is).
  std::vector<Hit> FilterIndex(std::string_view pattern, int n,
                               const std::function<std::string_view(int)>& text);

  // The matched positions of the last result (valid until the next call).
  const std::vector<int>& pos() const { return pos_; }

 private:
  struct found;
  void loadPattern(std::string_view pattern);
  bool loadText(std::string_view text);
  // The pattern's characters in order in the raw text: the forward scan of window() without
  // decoding the text first, so texts that cannot match cost one pass over their bytes.
  bool mayMatch(std::string_view text) const;
  // Find with the pattern already loaded: the score, span and positions (byte offsets) of
  // the match are left in pos_ and the returned record.
  bool findLoaded(std::string_view text, found* out);
  void filterRange(int from, int to, const std::function<std::string_view(int)>& text);
  bool eq(size_t pi, size_t ti) const;
  bool window(size_t* lo, size_t* hi) const;
  int32_t align(size_t lo, size_t hi);
  void finish(int32_t score, found* out);

  std::u32string pat_;
  bool patCS_ = false;
  std::u32string text_;
  bool ascii_ = true;
  std::vector<int> offs_;
  std::vector<int32_t> bonus_;
  std::vector<int32_t> h_;
  std::vector<int32_t> c_;
  std::vector<int> pos_;
  // FilterIndex: the hits found so far (positions as stretches of hitPos_), and the matchers
  // of the other threads, kept warm between calls.
  struct rawHit {
    int index;
    std::string_view text;
    int score, start, end;
    size_t at, len;
  };
  std::vector<rawHit> raw_;
  std::vector<int> hitPos_;
  std::vector<std::unique_ptr<Matcher>> helpers_;
};

// Orders hits best first: higher score, narrower span, earlier start, shorter text, text in
// byte order, smaller index.
void Sort(std::vector<Hit>& hits);

// Thread-safe: each call borrows a pooled matcher.
bool Score(std::string_view pattern, std::string_view text, int* score);
bool Match(std::string_view pattern, std::string_view text);

}  // namespace kelvo::fuzzy
