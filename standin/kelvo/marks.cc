/*
 * Turns a pane's raw output bytes into plain lines and records the shell's commands as ranges of
 * them. Append runs a state machine whose state, partial sequence and partial character last
 * between calls, so output may be split at any byte. Text goes through put and putText into the
 * last line at col_, while csi edits that line and osc opens, fills in and finishes commands.
 * Lines have absolute numbers, so a command's start stays right while old lines drop off the
 * front; subtracting first_ gives the index. Capture reads all this without changing it.
 */
#include "standin/kelvo/marks.h"

#include <algorithm>
#include <charconv>

#include "base/utf8.h"

namespace standin::kelvo {

using json = nlohmann::json;

namespace {

constexpr size_t kSeq = 4096;  // the longest escape sequence kept; longer ones are cut
constexpr size_t kReusedLine = 256;  // the most characters of storage a line hands on

// Trailing blanks and line ends go.
std::string trimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\r' || s.back() == '\t')) s.pop_back();
  return s;
}

// Reads the number at the start of ps: "4;2" gives 4, while an empty, unreadable or overflowing
// one gives def. A written 0 stays 0, which is why callers raise counts to 1.
int param(std::string_view ps, int def) {
  int n = 0;
  if (ps.empty() || std::from_chars(ps.data(), ps.data() + ps.size(), n).ec != std::errc()) return def;
  return n;
}

}  // namespace

// The fresh object also forgets a half-read sequence and the alternate screen, and holds the one
// empty line that cur() and lineNo() rely on.
void CommandMarks::Clear() { *this = CommandMarks(); }

void CommandMarks::Append(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (state_ == st::ground && more_ == 0) {
      // A run of printable ASCII goes into the line at once.
      size_t end = i;
      while (end < bytes.size() && bytes[end] >= 0x20 && bytes[end] < 0x7F) ++end;
      if (end > i) {
        putText(bytes.substr(i, end - i));
        i = end;
        if (i == bytes.size()) break;
      }
    }
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    switch (state_) {
      case st::ground:
        if (more_ > 0) {
          if ((b & 0xC0) == 0x80) {
            // Six bits per byte: C3 A9 gives 3, then 3 * 64 + 41 = 233, which is U+00E9.
            rune_ = (rune_ << 6) | (b & 0x3F);
            if (--more_ == 0) put(rune_);
            continue;
          }
          // The character was cut short: it becomes U+FFFD, and this byte is then handled on its
          // own, so C3 followed by a newline still ends the line.
          more_ = 0;
          put(U'\uFFFD');
        }
        if (b == 0x1B) {
          state_ = st::esc;
        } else if (b == '\n') {
          newLine();
        } else if (b == '\r') {
          col_ = 0;
        } else if (b == '\b') {
          if (col_ > 0) --col_;
        } else if (b == '\t') {
          do put(U' ');
          while (col_ % 8 != 0 && col_ < kWidth);
        } else if (b < 0x20 || b == 0x7F) {
          // Other controls move nothing in the text.
        } else if (b < 0x80) {
          put(b);
        } else if ((b & 0xE0) == 0xC0) {
          rune_ = b & 0x1F, more_ = 1;
        } else if ((b & 0xF0) == 0xE0) {
          rune_ = b & 0x0F, more_ = 2;
        } else if ((b & 0xF8) == 0xF0) {
          rune_ = b & 0x07, more_ = 3;
        } else {
          put(U'\uFFFD');
        }
        break;
      case st::esc:
        seq_.clear();
        if (b == '[') {
          state_ = st::csi;
        } else if (b == ']') {
          state_ = st::osc;
        } else if (b == 'P' || b == '_' || b == '^' || b == 'X') {
          state_ = st::str;
        } else if (b >= 0x20 && b <= 0x2F) {
          // In ESC ( B the B belongs to the sequence; without this state it would show as text.
          state_ = st::escInter;
        } else {
          state_ = st::ground;
        }
        break;
      case st::escInter:
        if (b < 0x20 || b > 0x2F) state_ = st::ground;
        break;
      case st::csi:
        if (b >= 0x40 && b <= 0x7E) {
          csi(static_cast<char>(b));
          state_ = st::ground;
        } else if (b == 0x1B) {
          state_ = st::esc;
        } else if (seq_.size() < kSeq) {
          // Bytes over the limit are dropped but still consumed, so the sequence ends at its own
          // final byte and its tail doesn't turn into text.
          seq_.push_back(static_cast<char>(b));
        }
        break;
      case st::osc:
        if (b == 0x07) {
          osc();
          state_ = st::ground;
        } else if (b == 0x1B) {
          state_ = st::oscEsc;
        } else if (seq_.size() < kSeq) {
          seq_.push_back(static_cast<char>(b));
        }
        break;
      case st::oscEsc:
        if (b == '\\') osc();
        state_ = st::ground;
        break;
      case st::str:
        if (b == 0x1B) state_ = st::strEsc;
        break;
      case st::strEsc:
        state_ = b == '\\' ? st::ground : st::str;
        break;
    }
  }
}

void CommandMarks::put(char32_t r) {
  if (alt_ || col_ >= kWidth) return;
  std::u32string& l = cur();
  if (l.size() < col_) l.resize(col_, U' ');
  if (col_ < l.size()) {
    l[col_] = r;
  } else {
    l.push_back(r);
  }
  ++col_;
}

void CommandMarks::putText(std::string_view ascii) {
  if (alt_ || col_ >= kWidth) return;
  const size_t n = std::min(ascii.size(), kWidth - col_);
  std::u32string& l = cur();
  // Fills a gap left by a cursor move and makes room in one go; a longer line keeps its tail, so
  // XY over abcdef gives XYcdef.
  if (l.size() < col_ + n) l.resize(col_ + n, U' ');
  std::copy_n(ascii.begin(), n, l.begin() + static_cast<std::ptrdiff_t>(col_));
  col_ += n;
}

void CommandMarks::newLine() {
  col_ = 0;
  if (alt_) return;
  // The oldest line's storage serves the new one when it is small: a line's allocation
  // cost more than its text under fast output.
  std::u32string next;
  if (lines_.size() >= kLines && lines_.front().capacity() <= kReusedLine) {
    next = std::move(lines_.front());
    next.clear();
  }
  lines_.push_back(std::move(next));
  while (lines_.size() > kLines) {
    lines_.pop_front();
    // Dropping a line and raising first_ go together, or the stored line numbers would point at
    // the wrong text.
    ++first_;
  }
  while (!cmds_.empty() && cmds_.front().start < first_) cmds_.pop_front();
}

void CommandMarks::csi(char final) {
  std::string_view ps = seq_;
  if (!ps.empty() && ps[0] == '?') {
    if (final == 'h' || final == 'l') {
      for (std::string_view mode : {"?1049", "?1047", "?47"}) {
        if (ps == mode) alt_ = final == 'h';
      }
    }
    return;
  }
  // Checked after the modes above, since otherwise the alternate screen could not be left.
  if (alt_) return;
  std::u32string& l = cur();
  switch (final) {
    case 'K': {
      const int how = param(ps, 0);
      if (how == 0 && col_ < l.size()) l.resize(col_);
      if (how == 1) std::fill_n(l.begin(), std::min(l.size(), col_ + 1), U' ');
      if (how == 2) l.clear();
      break;
    }
    case 'C':
      col_ = std::min(kWidth, col_ + static_cast<size_t>(std::max(1, param(ps, 1))));
      break;
    case 'D':
      col_ -= std::min(col_, static_cast<size_t>(std::max(1, param(ps, 1))));
      break;
    case 'G':
      // Columns count from 1 here, so CSI 5 G sets col_ to 4.
      col_ = std::min(kWidth, static_cast<size_t>(std::max(1, param(ps, 1)) - 1));
      break;
    case 'P':
      if (col_ < l.size()) l.erase(col_, static_cast<size_t>(std::max(1, param(ps, 1))));
      break;
    case '@':
      if (col_ < l.size()) l.insert(col_, static_cast<size_t>(std::max(1, param(ps, 1))), U' ');
      if (l.size() > kWidth) l.resize(kWidth);
      break;
    default:
      break;
  }
}

void CommandMarks::osc() {
  std::string_view s = seq_;
  if (!s.starts_with("133;") || alt_) return;
  s.remove_prefix(4);
  const char kind = s.empty() ? 0 : s[0];
  marked_ = true;
  switch (kind) {
    case 'A':
      cmds_.emplace_back();
      cmds_.back().start = lineNo();
      while (cmds_.size() > kCommands) cmds_.pop_front();
      break;
    case 'B':
      if (!cmds_.empty()) {
        cmds_.back().input = true;
        cmds_.back().inLine = lineNo();
        cmds_.back().inCol = col_;
      }
      break;
    case 'C':
      // Needs B first, and clears input so that a second C can't take output for the command line.
      if (!cmds_.empty() && cmds_.back().input) {
        command& c = cmds_.back();
        c.cmdline = c.inLine >= first_ ? trimRight(textFrom(c.inLine, c.inCol)) : std::string();
        c.input = false;
      }
      break;
    case 'D':
      // The first D counts; a later one can't change the status. One without a number still
      // finishes the command and leaves exit unset.
      if (!cmds_.empty() && !cmds_.back().finished) {
        command& c = cmds_.back();
        c.finished = true;
        if (s.size() > 2 && s[1] == ';') {
          int code = 0;
          std::string_view n = s.substr(2);
          if (std::from_chars(n.data(), n.data() + n.size(), code).ec == std::errc()) c.exit = code;
        }
      }
      break;
    default:
      break;
  }
}

std::string CommandMarks::textFrom(uint64_t line, size_t col) const {
  std::string out;
  for (uint64_t i = line; i <= lineNo(); ++i) {
    const std::u32string& l = lines_[static_cast<size_t>(i - first_)];
    // The line may have been shortened since B, and substr throws for a start past the end.
    const size_t from = i == line ? std::min(col, l.size()) : 0;
    if (i > line) out.push_back('\n');
    out += base::utf8::FromRunes(std::u32string_view(l).substr(from));
  }
  return out;
}

json CommandMarks::Capture(size_t commands, size_t lines) const {
  const uint64_t end = lineNo() + 1;
  uint64_t from = end - std::min<uint64_t>(end - first_, lines);
  size_t take = std::min(commands, cmds_.size());
  // The oldest commands go until the rest starts inside the lines asked for.
  size_t skip = cmds_.size() - take;
  while (skip < cmds_.size() && cmds_[skip].start < from) ++skip;
  json list = json::array();
  if (skip < cmds_.size()) from = cmds_[skip].start;
  for (size_t i = skip; i < cmds_.size(); ++i) {
    const command& c = cmds_[i];
    // A command runs to the next prompt, the last one to the end, so the counts add up to the
    // lines of content.
    const uint64_t next = i + 1 < cmds_.size() ? cmds_[i + 1].start : end;
    json row = {{"cmdline", c.cmdline}, {"finished", c.finished}, {"lines", next - c.start}};
    row["exit_code"] = c.exit ? json(*c.exit) : json(nullptr);
    list.push_back(std::move(row));
  }
  std::string content;
  for (uint64_t i = from; i < end; ++i) {
    content += base::utf8::FromRunes(lines_[static_cast<size_t>(i - first_)]);
    content.push_back('\n');
  }
  return {{"content", content}, {"command_marks", marked_}, {"commands", std::move(list)}};
}

}  // namespace standin::kelvo
