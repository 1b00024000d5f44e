// A dump (the formatter's escape sequences with every extra) replayed into a fresh terminal
// of the same size rebuilds the state the stream left, as a property over generated streams.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>

#include "standin/vt/testing_test.h"

namespace standin::vt {
namespace {

using testing::format;
using testing::Term;

std::string colorText(const Color& c) { return fmt::format("{}:{}:{}.{}.{}", c.tag, c.index, c.r, c.g, c.b); }

std::string styleText(const Style& s) {
  return fmt::format("{:x}/{}/{}/{}/{}", s.flags, colorText(s.fg), colorText(s.bg), colorText(s.ul), s.underline);
}

std::string cursorText(const Cursor& c, bool pending = true) {
  return fmt::format("{},{} wrap {} style {} prot {} sets {}{}{}{} gl {} ss {} origin {}", c.x, c.y, pending && c.pending_wrap,
                     styleText(c.style), c.protect, char(c.charsets.g[0]), char(c.charsets.g[1]),
                     char(c.charsets.g[2]), char(c.charsets.g[3]), c.charsets.gl, c.charsets.single, c.origin);
}

// Soft wraps by the flag of the wrapped row (the flag of the row below follows from it).
std::string rowText(const Row& r) {
  std::string s = fmt::format("{} ", int(r.wrap));
  for (uint16_t x = 0; x < r.cells.size(); ++x) {
    Cell c = r.cells[x];
    s += fmt::format("[{:x} t{} w{} p{}", cellTag(c) >= 2 ? uint32_t(c >> GHOSTTY_CELL_CONTENT_LSB) & 0xFFFFFF : cellCp(c),
                     cellTag(c), cellWide(c), int(cellProtected(c)));
    if (cellTag(c) <= 1 && cellStyle(c)) s += " s" + styleText(r.style(cellStyle(c)));
    if (cellLinked(c)) {
      const Hyperlink* h = r.link(x);
      s += fmt::format(" l{}|{}", h ? h->uri : "?", h ? h->id : "?");
    }
    for (uint32_t e : r.cps(x)) s += fmt::format(",{:x}", e);
    s += "]";
  }
  return s;
}

// A screen; a cursor left behind on the primary screen has no pending wrap to keep (coming
// back takes the alternate screen's cursor, or the saved one).
std::string screenText(const Screen& s, bool current) {
  std::string out;
  for (const Row* r : s.history) out += "h " + rowText(*r) + "\n";
  for (const Row* r : s.active) out += "a " + rowText(*r) + "\n";
  out += "cursor " + cursorText(s.cursor, current) + "\n";
  // What DECSC saved waits to wrap only over the text that set it going.
  if (s.has_saved) {
    const Cursor& c = s.saved;
    uint16_t x = c.x > 0 && cellWide(s.active[c.y]->cells[c.x]) == GHOSTTY_CELL_WIDE_SPACER_TAIL ? c.x - 1 : c.x;
    out += "saved " + cursorText(c, cellHasText(s.active[c.y]->cells[x])) + "\n";
  } else {
    out += "no saved\n";
  }
  out += fmt::format("kitty top {}:", s.kitty_top);
  for (int i = 0; i <= s.kitty_top; ++i) out += fmt::format(" {}", s.kitty_flags[size_t(i)]);
  return out + "\n";
}

// Everything a dump has to bring back.
std::string stateOf(Term& t) {
  Terminal& x = t.t();
  std::string s = "primary\n" + screenText(x.primary(), !x.altActive());
  if (x.altActive()) s += "alternate\n" + screenText(x.alternate(), true);
  // Which of the three modes brought the alternate screen up is not kept, only that it is.
  for (const ModeInfo& m : kModes) {
    if (m.number == 2026 || m.number == 1048 || m.number == 47 || m.number == 1047 || m.number == 1049) continue;
    s += fmt::format("{}{}={} ", m.ansi ? "" : "?", m.number, x.mode(m.number, m.ansi));
  }
  s += fmt::format("\nmargins {} {} {} {} mok {} pwd {} cursor style {} blink {}\ntabs ", x.scrollTop(),
                   x.scrollBottom(), x.leftMargin(), x.rightMargin(), x.modifyOtherKeys(), x.pwd(), x.cursorStyle(),
                   x.cursorBlink());
  for (bool tab : x.tabstops()) s += tab ? "T" : ".";
  const auto& c = x.colors();
  s += fmt::format("\ncolours {:02x}{:02x}{:02x} {:02x}{:02x}{:02x} {} {:02x}{:02x}{:02x}", c.fg.r, c.fg.g, c.fg.b,
                   c.bg.r, c.bg.g, c.bg.b, c.has_cursor, c.cursor.r, c.cursor.g, c.cursor.b);
  for (const auto& p : c.palette) s += fmt::format(" {:02x}{:02x}{:02x}", p.r, p.g, p.b);
  const Hyperlink* l = TerminalTestAccess::link(x);
  s += fmt::format("\nlinking {}|{}\n", l ? l->uri : "-", l ? l->id : "-");
  return s;
}

struct Size {
  uint16_t cols, rows;
};

// A stream built from a mix of text, styles, links, motion, screens and modes.
std::vector<std::string> randomStream(std::mt19937& rng, int pieces) {
  static const char* const kPieces[] = {
      "hello ", "wide\xe4\xb8\xad", "\xe4\xb8\xad\xe6\x96\x87", "e\xcc\x81", "\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9",
      "a\xcc\x81\xcc\x82\xcc\x83\xcc\x84\xcc\x85", "\r\n", "\n", "\r", "\x1b[1;31m", "\x1b[38;2;1;2;3m",
      "\x1b[4:3;58:5:9m", "\x1b[2;3;5;7;8;9;53m", "\x1b[m", "\x1b[44m", "\x1b[48;2;9;8;7m", "\x1b[2K", "\x1b[1K",
      "\x1b[J", "\x1b[1J", "\x1b[3;5H", "\x1b[A", "\x1b[10G", "\x1b[20G", "\t", "\x1b[2X", "\x1b[3b",
      "\x1b]8;;http://x/\x1b\\link", "\x1b]8;id=7;http://y/\x1b\\L", "\x1b]8;;\x1b\\", "\x1b[1\"q", "\x1b[0\"q",
      "\x1b[?2004h", "\x1b[?1l", "\x1b[?1h", "\x1b[?25l", "\x1b[?7l", "\x1b[?7h", "\x1b[?6h", "\x1b[?6l", "\x1b[4h",
      "\x1b[4l", "\x1b[?1000h", "\x1b[?1006h", "\x1b[?2027h", "\x1b[>1u", "\x1b[>5u", "\x1b[<u", "\x1b[=3;1u",
      "\x1b(0q", "\x1b(B", "\x1b)0\x0e", "\x0f", "\x1b*A\x1bn", "\x1b+0", "\x1bN", "\x1b[2;6r", "\x1b[r",
      "\x1b[?69h\x1b[3;15s", "\x1b[?69l", "\x1bH", "\x1b[3g", "\x1b[g", "0123456789abcdefghij",
      "0123456789abcdefghijKLM", "\x1b[K", "\x1b[P", "\x1b[2@", "\x1b[L", "\x1b[M", "\x1b[S", "\x1b[T", "\x1bM",
      "\x1b[>4;2m", "\x1b[>4;1m", "\x1b[>4m", "\x1b[7m", "\x1b]7;file:///tmp\x1b\\", "\x1b" "7", "\x1b" "8",
      "\x1b[?1049h", "\x1b[?1049l", "\x1b[?47h", "\x1b[?47l", "\x1b[?1047h", "\x1b[?1047l", "\x1b[5 q",
      "\x1b[2 q", "\x1b[0 q", "\x1b[?12h", "\x1b]4;1;rgb:12/34/56\x1b\\", "\x1b]10;rgb:aa/bb/cc\x1b\\",
      "\x1b]11;rgb:01/02/03\x1b\\", "\x1b]12;rgb:ff/00/ff\x1b\\", "\x1b]112\x1b\\", "\x1b[?5h", "\x1b[?45h",
      "\x1b[20h", "\x1b[20l", "\x1b[?66h", "\x1b[?1004h", "\x1b[?1036l", "\x1b[?2031h", "\x1b[3J",
  };
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  std::vector<std::string> s;
  for (int i = 0; i < pieces; ++i) {
    // Now and then a resize (a piece of its own: SOH, columns, "x", rows, ";").
    if (rng() % 40 == 0) s.push_back(fmt::format("\x01{}x{};", 3 + rng() % 30, 3 + rng() % 8));
    else s.emplace_back(kPieces[pick(rng)]);
  }
  return s;
}

// Feeds a joined stream, doing its resizes; returns the size it ends at.
Size feed(Term& t, Size size, const std::string& in) {
  size_t at = 0;
  while (at < in.size()) {
    size_t soh = in.find('\x01', at);
    t << std::string_view(in).substr(at, soh == std::string::npos ? std::string::npos : soh - at);
    if (soh == std::string::npos) break;
    unsigned c = 0, r = 0;
    int used = 0;
    sscanf(in.c_str() + soh + 1, "%ux%u;%n", &c, &r, &used);
    size = Size{uint16_t(c), uint16_t(r)};
    ghostty_terminal_resize(t.h, size.cols, size.rows, 8, 16);
    at = soh + 1 + size_t(used);
  }
  return size;
}

std::string join(const std::vector<std::string>& pieces) {
  std::string s;
  for (const std::string& p : pieces) s += p;
  return s;
}

// The state a stream leaves, and the state its dump leaves in a fresh terminal.
std::pair<std::string, std::string> roundTrip(Size size, const std::string& in, std::string* dump = nullptr) {
  // A small scrollback keeps the rounds quick and has rows evicted; the replaying terminal
  // has room for all of them.
  Term a(size.cols, size.rows);
  size_t limit = 16u << 10;
  ghostty_terminal_set(a.h, GHOSTTY_TERMINAL_OPT_SCROLLBACK_LIMIT, &limit);
  size = feed(a, size, in);
  std::string d = format(a, true, false, false, nullptr, true);
  Term b(size.cols, size.rows);
  b << d;
  if (dump) *dump = d;
  return {stateOf(a), stateOf(b)};
}

// Drops pieces while the round trip still fails, for a short failing stream to look at.
std::vector<std::string> shrink(Size size, std::vector<std::string> pieces) {
  for (size_t i = 0; i < pieces.size();) {
    std::vector<std::string> fewer = pieces;
    fewer.erase(fewer.begin() + long(i));
    auto [a, b] = roundTrip(size, join(fewer));
    if (a != b) pieces = std::move(fewer);
    else ++i;
  }
  return pieces;
}

// Every stream's dump rebuilds its state. VT_DUMP_SEED and VT_DUMP_ROUNDS run other and
// more streams.
TEST(Dump, ReplayRestoresEverything) {
  const char* seed_env = getenv("VT_DUMP_SEED");
  const char* rounds_env = getenv("VT_DUMP_ROUNDS");
  std::mt19937 rng(seed_env ? unsigned(atoi(seed_env)) : 7);
  int rounds = rounds_env ? atoi(rounds_env) : 600;
  const Size sizes[] = {{20, 6}, {7, 3}, {41, 9}};
  for (int round = 0; round < rounds; ++round) {
    Size size = sizes[round % 3];
    std::vector<std::string> pieces = randomStream(rng, 60 + int(rng() % 120));
    auto [want, got] = roundTrip(size, join(pieces));
    if (want == got) continue;
    std::string in = join(shrink(size, pieces)), dump;
    auto [a, b] = roundTrip(size, in, &dump);
    ADD_FAILURE() << "round " << round << " at " << size.cols << "x" << size.rows << "\nstream "
                  << ::testing::PrintToString(in) << "\ndump " << ::testing::PrintToString(dump) << "\nwant\n"
                  << a << "\ngot\n" << b;
    return;
  }
}

}  // namespace
}  // namespace standin::vt
