#include "standin/kelvo/outputtail.h"

#include <algorithm>
#include <array>

#include "base/textutil.h"

namespace standin::kelvo {

namespace {

constexpr uint64_t kSafeEvery = 64 * 1024;
// The first bytes of a DCS or APC string kept to tell requests apart (a kitty graphics
// command's keys come before its payload).
constexpr size_t kStringHead = 128;

// The bytes that scanByte acts on outside any sequence: ESC, BEL, the line feed and the lead
// bytes of multi-byte characters.
constexpr auto kGroundStops = [] {
  std::array<bool, 256> t{};
  t[0x1b] = t[0x07] = t['\n'] = true;
  for (int c = 0xc0; c < 0xf8; ++c) t[static_cast<size_t>(c)] = true;
  return t;
}();

// CSI sequences that ask the terminal for a report: device attributes (c), status and
// cursor reports (n; with ">" it sets key modifiers instead), mode requests ($p), the version
// (>q), the keyboard flags (?u) and the window and cell size reports (t with 11 to 21, but
// not those that set something).
bool csiRequest(std::string_view params, unsigned char final) {
  switch (final) {
    case 'c':
      return true;
    case 'n':
      return !params.starts_with('>');
    case 'p':
      return params.ends_with('$');
    case 'q':
      return params.starts_with('>');
    case 'u':
      return params == "?";
    case 't': {
      std::string_view first = params.substr(0, params.find(';'));
      return first == "11" || first == "13" || first == "14" || first == "15" || first == "16" ||
             first == "18" || first == "19" || first == "20" || first == "21";
    }
    default:
      return false;
  }
}

// An OSC that reads a colour (4;n;?, 5;n;?, 10;? to 19;?) or the clipboard (52;c;?): its
// last field is "?".
bool oscRequest(std::string_view osc) {
  size_t semi = osc.rfind(';');
  if (semi == std::string_view::npos || osc.substr(semi + 1) != "?") return false;
  std::string_view code = osc.substr(0, osc.find(';'));
  return code == "4" || code == "5" || code == "52" || (code.size() == 2 && code[0] == '1');
}

// A DCS or APC string that asks: a setting (DCS $q), a terminfo capability (DCS +q) or a
// kitty graphics query (APC G with a=q).
bool stringRequest(std::string_view head) {
  if (head.starts_with("P$q") || head.starts_with("P+q")) return true;
  if (!head.starts_with("_G")) return false;
  std::string_view keys = head.substr(2);
  keys = keys.substr(0, keys.find(';'));
  for (std::string_view k : base::text::Split(keys, ',')) {
    if (k == "a=q") return true;
  }
  return false;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string FileURLPath(std::string_view url) {
  constexpr std::string_view kScheme = "file://";
  if (url.substr(0, kScheme.size()) != kScheme) return {};
  url.remove_prefix(kScheme.size());
  size_t slash = url.find('/');
  if (slash == std::string_view::npos) return {};
  url.remove_prefix(slash);
  std::string out;
  for (size_t i = 0; i < url.size(); ++i) {
    if (url[i] == '%' && i + 2 < url.size()) {
      int hi = hexValue(url[i + 1]), lo = hexValue(url[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(url[i]);
  }
  // A NUL would cut the path short wherever it is used.
  if (out.find('\0') != std::string::npos) return {};
  return out;
}

void OutputTail::Append(std::string_view bytes, ScanEffects& fx) {
  const uint64_t start = base_ + buf_.size();
  buf_.append(bytes);
  const size_t n = bytes.size();
  for (size_t i = 0; i < n;) {
    if (state_ == State::kGround && utf8_left_ == 0) {
      // Text outside any sequence does nothing but mark a fallback start now and then: runs
      // of it are skipped up to the byte whose check would mark one.
      const uint64_t mark = last_safe_ + kSafeEvery - 1;
      const size_t stop = mark >= start ? static_cast<size_t>(std::min<uint64_t>(n, mark - start)) : 0;
      while (i < stop && !kGroundStops[static_cast<unsigned char>(bytes[i])]) ++i;
      if (i == n) break;
    }
    scanByte(static_cast<unsigned char>(bytes[i]), start + i, fx);
    ++i;
  }
  trim();
}

void OutputTail::scanByte(unsigned char c, uint64_t at, ScanEffects& fx) {
  // CAN and SUB abort any sequence.
  if ((c == 0x18 || c == 0x1a) && state_ != State::kGround) {
    state_ = State::kGround;
    return;
  }
  switch (state_) {
    case State::kGround:
      if (utf8_left_ > 0) {
        if ((c & 0xc0) == 0x80) {
          --utf8_left_;
          break;
        }
        utf8_left_ = 0;
      }
      if (c == 0x1b) {
        state_ = State::kEsc;
        seq_start_ = at;
      } else if (c == 0x07) {
        ++fx.bells;
      } else if (c == '\n') {
        safe_.push_back(at + 1);
        last_safe_ = at + 1;
      } else if (c >= 0xc0 && c < 0xf8) {
        utf8_left_ = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
      }
      if (state_ == State::kGround && utf8_left_ == 0 && at + 1 - last_safe_ >= kSafeEvery) {
        safe_.push_back(at + 1);
        last_safe_ = at + 1;
      }
      break;
    case State::kEsc:
      if (c == '[') {
        state_ = State::kCsi;
        params_.clear();
      } else if (c == ']') {
        state_ = State::kOsc;
        osc_.clear();
        osc_overflow_ = false;
      } else if (c == 'P' || c == 'X' || c == '^' || c == '_') {
        state_ = State::kString;
        str_.assign(1, static_cast<char>(c));
      } else if (c >= 0x20 && c <= 0x2f) {
        // An intermediate byte (ESC ( B and the like): the next byte ends the sequence.
      } else {
        state_ = State::kGround;
      }
      break;
    case State::kCsi:
      if (c >= 0x40 && c <= 0x7e) {
        state_ = State::kGround;
        finishCsi(c, at + 1, fx);
      } else if (c >= 0x20 && c <= 0x3f) {
        if (params_.size() < 64) params_.push_back(static_cast<char>(c));
      } else if (c == 0x1b) {
        state_ = State::kEsc;
        seq_start_ = at;
      }
      break;
    case State::kOsc:
      if (c == 0x07) {
        state_ = State::kGround;
        finishOsc(at + 1, fx);
      } else if (c == 0x1b) {
        state_ = State::kOscEsc;
      } else if (osc_.size() < kMaxOsc) {
        osc_.push_back(static_cast<char>(c));
      } else {
        osc_overflow_ = true;
      }
      break;
    case State::kOscEsc:
      state_ = State::kGround;
      if (c == '\\') finishOsc(at + 1, fx);
      break;
    case State::kString:
      if (c == 0x1b) {
        state_ = State::kStringEsc;
      } else if (str_.size() < kStringHead) {
        str_.push_back(static_cast<char>(c));
      }
      break;
    case State::kStringEsc:
      state_ = c == '\\' ? State::kGround : State::kString;
      if (c == '\\') finishString(at + 1);
      break;
  }
}

void OutputTail::finishCsi(unsigned char final, uint64_t end, ScanEffects& fx) {
  if (csiRequest(params_, final)) request(end);
  const bool priv = !params_.empty() && params_[0] == '?';
  if (priv && (final == 'h' || final == 'l')) {
    // Private modes, ";"-separated; 1049 and 1047 switch the alternate screen.
    std::string_view rest(params_);
    rest.remove_prefix(1);
    bool alt = false;
    while (!rest.empty()) {
      size_t semi = rest.find(';');
      std::string_view p = rest.substr(0, semi);
      if (p == "1049" || p == "1047") alt = true;
      if (semi == std::string_view::npos) break;
      rest.remove_prefix(semi + 1);
    }
    if (alt) {
      if (final == 'h') {
        if (!alt_start_) {
          alt_start_ = seq_start_;
          alt_enter_lost_ = false;
        }
      } else {
        alt_start_.reset();
        alt_enter_lost_ = false;
      }
    }
    return;
  }
  if (final == 'c' && (params_.empty() || params_ == "0")) {
    fx.replies += "\x1b[?62;22c";
  } else if (final == 'n' && params_ == "5") {
    fx.replies += "\x1b[0n";
  }
}

void OutputTail::finishOsc(uint64_t end, ScanEffects& fx) {
  if (osc_overflow_) return;
  if (oscRequest(osc_)) request(end);
  size_t semi = osc_.find(';');
  if (semi == std::string::npos) return;
  std::string_view code(osc_.data(), semi);
  std::string value = osc_.substr(semi + 1);
  if (code == "0" || code == "2") {
    fx.title = value;
  } else if (code == "7") {
    std::string path = FileURLPath(value);
    if (!path.empty()) fx.cwd = path;
  }
}

void OutputTail::finishString(uint64_t end) {
  if (stringRequest(str_)) request(end);
}

void OutputTail::request(uint64_t end) {
  // Requests back to back are one span.
  if (!requests_.empty() && requests_.back().to == seq_start_) {
    requests_.back().to = end;
    return;
  }
  if (requests_.size() >= kMaxRequests) requests_.pop_front();
  requests_.push_back({seq_start_, end});
}

void OutputTail::trim() {
  const uint64_t end = base_ + buf_.size();
  while (!safe_.empty() && safe_.front() <= start_) safe_.pop_front();
  if (end - start_ <= limit_) return;
  const uint64_t want = end - limit_;
  // The first safe start at or after `want`; the alternate screen's start is not kept once
  // the screen alone outgrows the limit.
  auto it = std::lower_bound(safe_.begin(), safe_.end(), want);
  uint64_t cut = 0;
  if (it != safe_.end()) {
    cut = *it;
    safe_.erase(safe_.begin(), it + 1);
  } else if (end - start_ > 2 * limit_) {
    // One endless sequence or line: memory wins over a clean start.
    cut = want;
    safe_.clear();
  } else {
    return;  // no safe place yet: keep a little more for now
  }
  start_ = cut;
  // The bytes before the start go only once a quarter of the limit has gathered there:
  // moving the whole tail for every chunk made fast output cost far more than reading it.
  if (start_ - base_ > limit_ / 4) {
    buf_.erase(0, static_cast<size_t>(start_ - base_));
    base_ = start_;
  }
  while (!requests_.empty() && requests_.front().to <= start_) requests_.pop_front();
  if (alt_start_ && *alt_start_ < start_) {
    alt_start_ = start_;
    alt_enter_lost_ = true;
  }
}

std::string OutputTail::Snapshot() const {
  std::string out;
  uint64_t from = start_;
  if (alt_start_ && *alt_start_ >= start_) {
    if (alt_enter_lost_) out = "\x1b[?1049h";
    from = *alt_start_;
  }
  for (const span& r : requests_) {
    if (r.to <= from) continue;
    if (r.from > from) out.append(buf_, static_cast<size_t>(from - base_), static_cast<size_t>(r.from - from));
    from = r.to;
  }
  out.append(buf_, static_cast<size_t>(from - base_));
  return out;
}

std::string_view OutputTail::Since(uint64_t& at) const {
  const uint64_t from = std::max(at, start_);
  at = base_ + buf_.size();
  if (from >= at) return {};
  return std::string_view(buf_).substr(static_cast<size_t>(from - base_));
}

void OutputTail::Clear() {
  const bool alt = alt_start_.has_value();
  base_ += buf_.size();
  start_ = base_;
  buf_.clear();
  safe_.clear();
  requests_.clear();
  last_safe_ = base_;
  alt_start_.reset();
  if (alt) {
    // Replay still enters the alternate screen the program is in.
    alt_start_ = base_;
    alt_enter_lost_ = true;
  }
}

uint64_t OutputTail::KeepLastLine() {
  if (alt_start_) {
    Clear();
    return start_;
  }
  // The newest safe start right after a line feed: safe starts are also taken in long runs
  // without one.
  for (auto it = safe_.rbegin(); it != safe_.rend(); ++it) {
    const uint64_t at = *it;
    if (at <= start_ || at <= base_) break;
    if (buf_[static_cast<size_t>(at - 1 - base_)] != '\n') continue;
    start_ = at;
    break;
  }
  while (!safe_.empty() && safe_.front() <= start_) safe_.pop_front();
  while (!requests_.empty() && requests_.front().to <= start_) requests_.pop_front();
  return start_;
}

}  // namespace standin::kelvo
