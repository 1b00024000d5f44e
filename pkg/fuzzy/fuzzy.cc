#include "pkg/fuzzy/fuzzy.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "base/utf8.h"

namespace kelvo::fuzzy {
namespace {

constexpr int32_t kScoreMatch = 16;
constexpr int32_t kGapStart = 3;
constexpr int32_t kGapExtend = 1;
constexpr int32_t kRunMinBonus = 4;
constexpr int32_t kNone = -268435456;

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

charClass classOf(char32_t r) {
  if (r < 128) {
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
  UChar32 u = static_cast<UChar32>(r);
  if (u_islower(u)) return classLower;
  if (u_isupper(u)) return classUpper;
  if (isNumberCategory(r)) return classNumber;
  if (u_isalpha(u)) return classLetter;
  if (u_isUWhiteSpace(u)) return classSpace;
  return classOther;
}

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
    for (auto& r : pat_) r = lower(r);
  }
}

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
    for (unsigned char ch : text) text_.push_back(ch);
  } else {
    for (size_t i = 0; i < text.size();) {
      auto d = base::utf8::Decode(text.substr(i));
      offs_.push_back(static_cast<int>(i));
      text_.push_back(d.rune);
      i += d.size;
    }
    offs_.push_back(static_cast<int>(text.size()));
  }
  return text_.size() >= pat_.size();
}

bool Matcher::eq(size_t pi, size_t ti) const {
  if (patCS_) return pat_[pi] == text_[ti];
  return lower(text_[ti]) == pat_[pi];
}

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

void Matcher::align(size_t lo, size_t hi, Result* out) {
  const size_t W = hi - lo;
  const size_t M = pat_.size();
  bonus_.assign(W, 0);
  for (size_t j = 0; j < W; ++j) {
    size_t t = lo + j;
    charClass cur = classOf(text_[t]);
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
      b = 7;
    } else if (cur == classSpace) {
      b = 10;
    } else if (cur == classOther || cur == classDelimiter) {
      b = 8;
    }
    bonus_[j] = b;
  }

  pos_.clear();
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
    finish(best, out);
    return;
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
            int32_t f = bonus_[j - static_cast<size_t>(r) + 1];
            if (b >= 8 && b > f) {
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

  size_t i = M - 1;
  size_t j = col;
  bool preferMatch = true;
  for (;;) {
    int32_t s = h_[i * W + j];
    int32_t d = (i == 0 || j == 0) ? kNone : h_[(i - 1) * W + j - 1];
    int32_t l = j == 0 ? kNone : h_[i * W + j - 1];
    size_t examined = i * W + j;
    if (s > d && (s > l || (s == l && preferMatch))) {
      pos_.push_back(static_cast<int>(lo + j));
      if (i == 0) break;
      --i;
    }
    if (j == 0) break;
    preferMatch = c_[examined] >= 2 ||
                  (examined + W + 1 < c_.size() && c_[examined + W + 1] >= 2);
    --j;
  }
  std::reverse(pos_.begin(), pos_.end());
  finish(best, out);
}

void Matcher::finish(int32_t score, Result* out) {
  out->Positions.clear();
  out->Start = 0;
  out->End = 0;
  if (!pos_.empty()) {
    bool prefix = pos_[0] == 0;
    for (size_t k = 1; prefix && k < pos_.size(); ++k) {
      if (pos_[k] != pos_[k - 1] + 1) prefix = false;
    }
    if (prefix) score += pos_.size() == text_.size() ? 32 : 16;
    int start = pos_.front();
    int end = pos_.back() + 1;
    if (!ascii_) {
      for (auto& p : pos_) p = offs_[static_cast<size_t>(p)];
      start = offs_[static_cast<size_t>(start)];
      end = offs_[static_cast<size_t>(end)];
    }
    out->Start = start;
    out->End = end;
    out->Positions.assign(pos_.begin(), pos_.end());
  }
  out->Score = score;
}

bool Matcher::Find(std::string_view pattern, std::string_view text, Result* out) {
  *out = Result{};
  pos_.clear();
  if (pattern.empty()) return true;
  loadPattern(pattern);
  if (!loadText(text)) return false;
  size_t lo = 0, hi = 0;
  if (!window(&lo, &hi)) return false;
  align(lo, hi, out);
  return true;
}

bool Matcher::FindRun(std::string_view pattern, std::string_view text, int at, Result* out) {
  *out = Result{};
  pos_.clear();
  if (pattern.empty()) return true;
  loadPattern(pattern);
  loadText(text);
  if (at < 0) return false;
  size_t start = static_cast<size_t>(at);
  if (!ascii_) {
    auto it = std::lower_bound(offs_.begin(), offs_.end() - 1, at);
    if (it == offs_.end() - 1 || *it != at) return false;
    start = static_cast<size_t>(it - offs_.begin());
  }
  if (start + pat_.size() > text_.size()) return false;
  for (size_t k = 0; k < pat_.size(); ++k) {
    if (!eq(k, start + k)) return false;
  }
  align(start, start + pat_.size(), out);
  return true;
}

std::vector<Hit> Matcher::FilterIndex(std::string_view pattern, int n,
                                      const std::function<std::string(int)>& text) {
  std::vector<Hit> hits;
  hits.reserve(static_cast<size_t>(std::clamp(n, 0, 64)));
  Result r;
  for (int i = 0; i < n; ++i) {
    std::string t = text(i);
    if (!Find(pattern, t, &r)) continue;
    Hit h;
    h.Index = i;
    h.Text = std::move(t);
    h.Score = r.Score;
    h.Positions = std::move(r.Positions);
    h.Start = r.Start;
    h.End = r.End;
    hits.push_back(std::move(h));
  }
  if (!pattern.empty()) Sort(hits);
  return hits;
}

void Sort(std::vector<Hit>& hits) {
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
    if (a.Score != b.Score) return a.Score > b.Score;
    if (a.End - a.Start != b.End - b.Start) return a.End - a.Start < b.End - b.Start;
    if (a.Start != b.Start) return a.Start < b.Start;
    if (a.Text.size() != b.Text.size()) return a.Text.size() < b.Text.size();
    if (a.Text != b.Text) return a.Text < b.Text;
    return a.Index < b.Index;
  });
}

namespace {

std::mutex poolMu;
std::vector<std::unique_ptr<Matcher>>& pool() {
  static auto* p = new std::vector<std::unique_ptr<Matcher>>();
  return *p;
}

}  // namespace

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
