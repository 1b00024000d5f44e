/*
 * Scores a pattern against texts in stages, cheapest first: a scan of the raw bytes, decoding,
 * narrowing to a window, then a dynamic-programming alignment whose traceback yields the matched
 * positions. The stages pass data through the matcher's own buffers, so a pattern must be loaded
 * before a text, and the buffers describe just the latest text. Positions are character indexes
 * until the last stage turns them into byte offsets. List filtering repeats these stages per text,
 * on several matchers when the list is long, and sorts the joined hits; the free functions borrow
 * a matcher from a locked pool.
 */
#include "pkg/fuzzy/fuzzy.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <thread>

#include "base/utf8.h"

namespace kelvo::fuzzy {
namespace {

constexpr int32_t kScoreMatch = 16;
// The first skipped character costs kGapStart, each further one in the same gap kGapExtend: three
// skipped characters cost 3 + 1 + 1 = 5.
constexpr int32_t kGapStart = 3;
constexpr int32_t kGapExtend = 1;
constexpr int32_t kRunMinBonus = 4;
// Marks a cell no alignment reaches. It is tested for before any addition, so it never enters a
// sum, and it compares below every real score.
constexpr int32_t kNone = -268435456;
// Lists at least this long are shared out among threads, each part at least kPartMin texts:
// filtering a large repository's paths on every keystroke is linear work that the cores split
// without changing the result. Shorter lists would pay more for the threads than they save.
constexpr int kParallelMin = 16384;
constexpr int kPartMin = 8192;

bool isUpper(char32_t r) {
  if (r < 128) return r >= 'A' && r <= 'Z';
  return u_isupper(static_cast<UChar32>(r));
}

char32_t lower(char32_t r) {
  if (r < 128) return (r >= 'A' && r <= 'Z') ? r + 32 : r;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(r)));
}

bool isNumberCategory(char32_t r) {
  int8_t t = u_charType(static_cast<UChar32>(r));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

}  // namespace

namespace {

charClass asciiClass(char32_t r) {
  if (r >= 'a' && r <= 'z') return classLower;
  if (r >= 'A' && r <= 'Z') return classUpper;
  if (r >= '0' && r <= '9') return classNumber;
  switch (r) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ':
      return classSpace;
    case '/': case ',': case ':': case ';': case '|':
      return classDelimiter;
    default:
      return classOther;
  }
}

// Classes and lower-case forms of the ASCII characters, looked up on every text character.
struct asciiTables {
  std::array<charClass, 128> cls{};
  std::array<char32_t, 128> low{};
  asciiTables() {
    for (char32_t r = 0; r < 128; ++r) {
      cls[r] = asciiClass(r);
      low[r] = (r >= 'A' && r <= 'Z') ? r + 32 : r;
    }
  }
};
const asciiTables kASCII;

inline char32_t lowerFast(char32_t r) { return r < 128 ? kASCII.low[r] : lower(r); }

}  // namespace

// The order matters: cased letters are taken out first, so classLetter is left for letters that
// are neither lower nor upper case, such as 日. Above ASCII nothing is classDelimiter.
charClass classOf(char32_t r) {
  if (r < 128) return kASCII.cls[r];
  UChar32 u = static_cast<UChar32>(r);
  if (u_islower(u)) return classLower;
  if (u_isupper(u)) return classUpper;
  if (isNumberCategory(r)) return classNumber;
  if (u_isalpha(u)) return classLetter;
  if (u_isUWhiteSpace(u)) return classSpace;
  return classOther;
}

// What a match gives besides its positions.
struct Matcher::found {
  int32_t score = 0;
  // Byte offsets into the text, end exclusive.
  int start = 0;
  int end = 0;
};

Matcher::Matcher() = default;
Matcher::~Matcher() = default;

// Sets the case rule for the texts that follow: one upper-case character makes matching
// case-sensitive, otherwise the pattern is folded here and eq() folds just the text's side.
void Matcher::loadPattern(std::string_view pattern) {
  pat_.clear();
  patCS_ = false;
  for (size_t i = 0; i < pattern.size();) {
    auto d = base::utf8::Decode(pattern.substr(i));
    i += d.size;
    if (isUpper(d.rune)) patCS_ = true;
    pat_.push_back(d.rune);
  }
  if (!patCS_) {
    // Still needed without upper-case characters: a title-case one such as ǅ is not upper case but
    // has a lower-case form.
    for (auto& r : pat_) r = lower(r);
  }
}

// For an ASCII text, character index and byte offset are the same, so offs_ stays empty. Returns
// false when the text has fewer characters than the pattern.
bool Matcher::loadText(std::string_view text) {
  text_.clear();
  offs_.clear();
  ascii_ = true;
  for (unsigned char ch : text) {
    if (ch >= 128) {
      ascii_ = false;
      break;
    }
  }
  if (ascii_) {
    // Element by element: assigning from a range of another character type would build a
    // temporary string, an allocation per text.
    text_.resize(text.size());
    for (size_t i = 0; i < text.size(); ++i) text_[i] = static_cast<unsigned char>(text[i]);
  } else {
    for (size_t i = 0; i < text.size();) {
      auto d = base::utf8::Decode(text.substr(i));
      offs_.push_back(static_cast<int>(i));
      text_.push_back(d.rune);
      i += d.size;
    }
    // One entry past the last character, so that an exclusive end can be translated too: "café"
    // gives 0, 1, 2, 3, 5.
    offs_.push_back(static_cast<int>(text.size()));
  }
  return text_.size() >= pat_.size();
}

bool Matcher::mayMatch(std::string_view text) const {
  const size_t m = pat_.size();
  size_t pi = 0;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n && pi < m;) {
    unsigned char ch = p[i];
    if (ch < 128) {
      char32_t c = patCS_ ? ch : kASCII.low[ch];
      if (c == pat_[pi]) ++pi;
      ++i;
      continue;
    }
    // A character above 127 may still fold onto an ASCII pattern character.
    auto d = base::utf8::Decode(text.substr(i));
    char32_t c = patCS_ ? d.rune : lower(d.rune);
    if (c == pat_[pi]) ++pi;
    i += d.size;
  }
  return pi == m;
}

bool Matcher::eq(size_t pi, size_t ti) const {
  if (patCS_) return pat_[pi] == text_[ti];
  return lowerFast(text_[ti]) == pat_[pi];
}

// The forward scan finds the earliest end of a match; the backward scan from there finds the
// latest start for that end. For "ab" in "aab" the first stops after index 2 and the second at
// index 1, giving [1, 3).
bool Matcher::window(size_t* lo, size_t* hi) const {
  size_t pi = 0;
  size_t ti = 0;
  for (; ti < text_.size() && pi < pat_.size(); ++ti) {
    if (eq(pi, ti)) ++pi;
  }
  if (pi < pat_.size()) return false;
  *hi = ti;
  size_t p = pat_.size();
  size_t j = ti;
  while (j > 0) {
    --j;
    if (eq(p - 1, j)) {
      --p;
      if (p == 0) break;
    }
  }
  *lo = j;
  return true;
}

// Cell p * W + j of h_ holds the best score for pattern characters 0..p using the window up to j;
// c_ holds the length of the run matched up to that cell, 0 if the cell is a gap. Needs a
// non-empty pattern, which the callers ensure by returning early. "fb" in "FooBar": F gives 2 * 10
// + 16 = 36, the two o's cost 3 + 1, B adds 7 + 16, total 55.
int32_t Matcher::align(size_t lo, size_t hi) {
  const size_t W = hi - lo;
  const size_t M = pat_.size();
  bonus_.assign(W, 0);
  for (size_t j = 0; j < W; ++j) {
    size_t t = lo + j;
    charClass cur = classOf(text_[t]);
    // The start of the text counts as following a space. The previous character is read from the
    // text, not the window, so it may lie just before lo.
    charClass prev = t == 0 ? classSpace : classOf(text_[t - 1]);
    int32_t b = 0;
    bool wordChar = cur == classDelimiter || cur == classLower || cur == classUpper ||
                    cur == classLetter || cur == classNumber;
    if (wordChar && prev == classSpace) {
      b = 10;
    } else if (wordChar && prev == classDelimiter) {
      b = 9;
    } else if (wordChar && prev == classOther) {
      b = 8;
    } else if ((prev == classLower && cur == classUpper) ||
               (cur == classNumber && prev != classNumber)) {
      // A camel-case hump or the first digit of a number.
      b = 7;
    } else if (cur == classSpace) {
      b = 10;
    } else if (cur == classOther || cur == classDelimiter) {
      b = 8;
    }
    bonus_[j] = b;
  }

  pos_.clear();
  // For one character the window is one character wide, so the score is that of its first
  // occurrence in the text.
  if (M == 1) {
    int32_t best = kNone;
    size_t at = 0;
    for (size_t j = 0; j < W; ++j) {
      if (!eq(0, lo + j)) continue;
      int32_t v = 2 * bonus_[j] + kScoreMatch;
      if (v > best) {
        best = v;
        at = j;
      }
    }
    pos_.push_back(static_cast<int>(lo + at));
    return best;
  }

  h_.assign(M * W, kNone);
  c_.assign(M * W, 0);
  for (size_t p = 0; p < M; ++p) {
    int32_t* hrow = &h_[p * W];
    int32_t* crow = &c_[p * W];
    bool prevGap = false;
    for (size_t j = 0; j < W; ++j) {
      int32_t m = kNone;
      int32_t r = 0;
      if (eq(p, lo + j)) {
        if (p == 0) {
          m = 2 * bonus_[j] + kScoreMatch;
          r = 1;
        } else if (j > 0 && h_[(p - 1) * W + j - 1] != kNone) {
          r = c_[(p - 1) * W + j - 1] + 1;
          int32_t b = bonus_[j];
          if (r > 1) {
            // The bonus of the run's first character, which the rest of the run inherits: "abc" at
            // the start of a text scores 36 + 26 + 26.
            int32_t f = bonus_[j - static_cast<size_t>(r) + 1];
            if (b >= 8 && b > f) {
              // A strong boundary inside a run starts a new run, so the characters after it
              // inherit this higher bonus instead of the old one.
              r = 1;
            } else {
              b = std::max({b, f, kRunMinBonus});
            }
          }
          m = h_[(p - 1) * W + j - 1] + b + kScoreMatch;
        }
      }
      int32_t g = kNone;
      if (j > 0 && hrow[j - 1] != kNone) {
        g = hrow[j - 1] - (prevGap ? kGapExtend : kGapStart);
      }
      // On a tie the match wins over the gap, which keeps the run length for the next row.
      if (m == kNone || g > m) {
        hrow[j] = g;
        crow[j] = 0;
        prevGap = g != kNone;
      } else {
        hrow[j] = m;
        crow[j] = r;
        prevGap = false;
      }
    }
  }

  const int32_t* last = &h_[(M - 1) * W];
  int32_t best = kNone;
  size_t col = 0;
  for (size_t j = 0; j < W; ++j) {
    if (last[j] > best) {
      best = last[j];
      col = j;
    }
  }

  // Walks back from the best cell of the last row. A gap cell scores less than its left neighbour,
  // so it is never taken for a match.
  size_t i = M - 1;
  size_t j = col;
  bool preferMatch = true;
  for (;;) {
    int32_t s = h_[i * W + j];
    int32_t d = (i == 0 || j == 0) ? kNone : h_[(i - 1) * W + j - 1];
    int32_t l = j == 0 ? kNone : h_[i * W + j - 1];
    // Saved before i moves up, because the run test below is about the cell just looked at.
    size_t examined = i * W + j;
    if (s > d && (s > l || (s == l && preferMatch))) {
      pos_.push_back(static_cast<int>(lo + j));
      if (i == 0) break;
      --i;
    }
    if (j == 0) break;
    // On equal scores, stay on a match only if it belongs to a run of two or more, here or in the
    // cell diagonally after it. For "ab_" in "aabB_", b and B both score 36 and "_" begins its own
    // run, so the walk goes left to b: 1, 2, 4.
    preferMatch = c_[examined] >= 2 ||
                  (examined + W + 1 < c_.size() && c_[examined + W + 1] >= 2);
    --j;
  }
  std::reverse(pos_.begin(), pos_.end());
  return best;
}

// Runs while pos_ still holds character indexes, which the prefix test and the comparison with
// text_.size() need.
void Matcher::finish(int32_t score, found* out) {
  out->start = 0;
  out->end = 0;
  if (!pos_.empty()) {
    bool prefix = pos_[0] == 0;
    for (size_t k = 1; prefix && k < pos_.size(); ++k) {
      if (pos_[k] != pos_[k - 1] + 1) prefix = false;
    }
    // An unbroken match from the first character earns 32 if it covers the whole text, else 16:
    // "ab" scores 62 + 32 = 94 in "ab" and 62 + 16 = 78 in "abx".
    if (prefix) score += pos_.size() == text_.size() ? 32 : 16;
    int start = pos_.front();
    int end = pos_.back() + 1;
    if (!ascii_) {
      for (auto& p : pos_) p = offs_[static_cast<size_t>(p)];
      start = offs_[static_cast<size_t>(start)];
      end = offs_[static_cast<size_t>(end)];
    }
    out->start = start;
    out->end = end;
  }
  out->score = score;
}

// The pattern must be loaded and not empty. On false, out is left untouched.
bool Matcher::findLoaded(std::string_view text, found* out) {
  pos_.clear();
  if (!mayMatch(text)) return false;
  if (!loadText(text)) return false;
  size_t lo = 0, hi = 0;
  if (!window(&lo, &hi)) return false;
  finish(align(lo, hi), out);
  return true;
}

namespace {

// Whether s has more characters than n, read no further than that tells: a pattern with more
// characters than a text has bytes cannot match it, and is then never decoded (a pasted query
// can be megabytes long).
bool moreCharsThan(std::string_view s, size_t n) {
  // A string never has more characters than bytes, so this settles short patterns without
  // decoding.
  if (s.size() <= n) return false;
  size_t chars = 0;
  for (size_t i = 0; i < s.size(); i += base::utf8::Decode(s.substr(i)).size) {
    if (++chars > n) return true;
  }
  return false;
}

void fill(Result* out, int32_t score, int start, int end, const std::vector<int>& pos) {
  out->Score = score;
  out->Start = start;
  out->End = end;
  out->Positions.assign(pos.begin(), pos.end());
}

}  // namespace

// The result is cleared first, so a failed call leaves zeros and no positions. An empty pattern
// matches any text with score 0.
bool Matcher::Find(std::string_view pattern, std::string_view text, Result* out) {
  fill(out, 0, 0, 0, {});
  pos_.clear();
  if (pattern.empty()) return true;
  if (moreCharsThan(pattern, text.size())) return false;
  loadPattern(pattern);
  found f;
  if (!findLoaded(text, &f)) return false;
  fill(out, f.score, f.start, f.end, pos_);
  return true;
}

bool Matcher::FindRun(std::string_view pattern, std::string_view text, int at, Result* out) {
  fill(out, 0, 0, 0, {});
  pos_.clear();
  if (pattern.empty()) return true;
  if (at < 0 || moreCharsThan(pattern, text.size())) return false;
  loadPattern(pattern);
  // The returned length check can be ignored, as the one below also takes the start into account.
  loadText(text);
  size_t start = static_cast<size_t>(at);
  if (!ascii_) {
    // The final entry of offs_ is the text's end, not a character, and is left out. An offset
    // inside a character fails: in "cafééx" 5 is accepted, 6 is not.
    auto it = std::lower_bound(offs_.begin(), offs_.end() - 1, at);
    if (it == offs_.end() - 1 || *it != at) return false;
    start = static_cast<size_t>(it - offs_.begin());
  }
  if (start + pat_.size() > text_.size()) return false;
  for (size_t k = 0; k < pat_.size(); ++k) {
    if (!eq(k, start + k)) return false;
  }
  found f;
  // The window is exactly as wide as the pattern, so the run is the one possible alignment.
  finish(align(start, start + pat_.size()), &f);
  fill(out, f.score, f.start, f.end, pos_);
  return true;
}

void Matcher::filterRange(int from, int to, const std::function<std::string_view(int)>& text) {
  found f;
  for (int i = from; i < to; ++i) {
    std::string_view t = text(i);
    if (!findLoaded(t, &f)) continue;
    // Stores where the positions will begin in hitPos_ as an index, since the insertion below may
    // move the list's storage.
    raw_.push_back(rawHit{i, t, f.score, f.start, f.end, hitPos_.size(), pos_.size()});
    hitPos_.insert(hitPos_.end(), pos_.begin(), pos_.end());
  }
}

std::vector<Hit> Matcher::FilterIndex(std::string_view pattern, int n,
                                      const std::function<std::string_view(int)>& text) {
  raw_.clear();
  hitPos_.clear();
  n = std::max(n, 0);
  if (pattern.empty()) {
    std::vector<Hit> all(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      all[static_cast<size_t>(i)].Index = i;
      all[static_cast<size_t>(i)].Text = text(i);
    }
    return all;
  }
  loadPattern(pattern);
  // hardware_concurrency() may return 0 when the number is unknown.
  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  // 40000 texts on eight cores give min(8, 40000 / 8192) = 4 parts of 10000 each.
  const int parts = n < kParallelMin ? 1 : std::min(cores, n / kPartMin);
  if (parts <= 1) {
    filterRange(0, n, text);
  } else {
    // Each part runs on its own matcher over a contiguous stretch; the hits are joined in
    // index order, so the result is the one a single pass gives.
    while (static_cast<int>(helpers_.size()) < parts - 1) helpers_.push_back(std::make_unique<Matcher>());
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(parts - 1));
    // The product is taken in 64 bits because n * k can exceed an int.
    auto bound = [&](int k) { return static_cast<int>(static_cast<int64_t>(n) * k / parts); };
    for (int k = 1; k < parts; ++k) {
      Matcher* h = helpers_[static_cast<size_t>(k - 1)].get();
      h->raw_.clear();
      h->hitPos_.clear();
      // The loaded pattern is copied before the thread starts; each thread then writes to its own
      // matcher only.
      h->pat_ = pat_;
      h->patCS_ = patCS_;
      threads.emplace_back([h, from = bound(k), to = bound(k + 1), &text] { h->filterRange(from, to, text); });
    }
    filterRange(0, bound(1), text);
    // The helpers' hits may be read only after this, and text, captured by reference, must outlive
    // the threads.
    for (auto& t : threads) t.join();
    for (int k = 1; k < parts; ++k) {
      Matcher* h = helpers_[static_cast<size_t>(k - 1)].get();
      const size_t base = hitPos_.size();
      for (rawHit r : h->raw_) {
        // The index counted from the start of the helper's own list; shift it by what is already
        // joined. With 30 positions joined, 5 becomes 35.
        r.at += base;
        raw_.push_back(r);
      }
      hitPos_.insert(hitPos_.end(), h->hitPos_.begin(), h->hitPos_.end());
    }
  }
  std::vector<Hit> hits(raw_.size());
  for (size_t k = 0; k < raw_.size(); ++k) {
    const rawHit& r = raw_[k];
    // Spans are made only now that hitPos_ has stopped growing; earlier ones could be left
    // dangling by a reallocation.
    hits[k] = Hit{r.index, r.text, r.score, std::span<const int>(hitPos_.data() + r.at, r.len), r.start, r.end};
  }
  Sort(hits);
  return hits;
}

// The index as last criterion leaves no ties between the hits of one list, so the unstable
// std::sort still gives one fixed order, however the work was split.
void Sort(std::vector<Hit>& hits) {
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    if (a.Score != b.Score) return a.Score > b.Score;
    if (a.End - a.Start != b.End - b.Start) return a.End - a.Start < b.End - b.Start;
    if (a.Start != b.Start) return a.Start < b.Start;
    if (a.Text.size() != b.Text.size()) return a.Text.size() < b.Text.size();
    if (int c = a.Text.compare(b.Text); c != 0) return c < 0;
    return a.Index < b.Index;
  });
}

namespace {

std::mutex poolMu;
// Callers must hold poolMu. The vector is never deleted, so it is not destroyed at program exit
// while a thread might still use it.
std::vector<std::unique_ptr<Matcher>>& pool() {
  static auto* p = new std::vector<std::unique_ptr<Matcher>>();
  return *p;
}

}  // namespace

// The lock covers just taking and returning the matcher, so matches run in parallel, and the pool
// grows to the largest number of calls that overlapped. A null score is allowed; without a match
// it is set to 0.
bool Score(std::string_view pattern, std::string_view text, int* score) {
  std::unique_ptr<Matcher> m;
  {
    std::lock_guard lock(poolMu);
    if (!pool().empty()) {
      m = std::move(pool().back());
      pool().pop_back();
    }
  }
  if (!m) m = std::make_unique<Matcher>();
  Result r;
  bool ok = m->Find(pattern, text, &r);
  {
    std::lock_guard lock(poolMu);
    pool().push_back(std::move(m));
  }
  if (score != nullptr) *score = ok ? r.Score : 0;
  return ok;
}

bool Match(std::string_view pattern, std::string_view text) { return Score(pattern, text, nullptr); }

}  // namespace kelvo::fuzzy
