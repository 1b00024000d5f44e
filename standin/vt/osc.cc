// Operating system commands, device control strings and application program commands.

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

#include "standin/vt/codec.h"
#include "standin/vt/kitty.h"
#include "standin/vt/terminal.h"

namespace standin::vt {
namespace {

// Pointer shapes, by the index the widget reads back.
const char* const kShapes[] = {
    "default", "context-menu", "help", "pointer", "progress", "wait", "cell", "crosshair", "text",
    "vertical-text", "alias", "copy", "move", "no-drop", "not-allowed", "grab", "grabbing",
    "all-scroll", "col-resize", "row-resize", "n-resize", "e-resize", "s-resize", "w-resize",
    "ne-resize", "nw-resize", "se-resize", "sw-resize", "ew-resize", "ns-resize", "nesw-resize",
    "nwse-resize", "zoom-in", "zoom-out"};

// The whole text must be a number: "12x" fails, although out may already hold 12 by then, so
// callers set their default again after a failure. Nine characters at most keep the value inside
// an int. A leading minus is accepted, so callers check the lower bound themselves.
bool parseInt(std::string_view s, int& out) {
  if (s.empty() || s.size() > 9) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Gives -1 for a character that is no hex digit; both letter cases count.
int hexv(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One channel of 1 to 4 hex digits, scaled to 8 bits.
bool channel(std::string_view s, uint8_t& out) {
  if (s.empty() || s.size() > 4) return false;
  unsigned v = 0;
  for (char c : s) {
    int h = hexv(c);
    if (h < 0) return false;
    v = v * 16 + unsigned(h);
  }
  // The largest value of that many digits maps to 255, with rounding to the nearest. "8" has max
  // 15, so (8 * 255 + 7) / 15 = 136, while "80" has max 255 and stays 128. Four digits still fit
  // the unsigned product.
  unsigned max = (1u << (4 * s.size())) - 1;
  out = uint8_t((v * 255 + max / 2) / max);
  return true;
}

}  // namespace

// The index comes from outside the table, so both ends are checked and nullptr stands for no such
// shape.
const char* mouseShapeName(int shape) {
  return shape >= 0 && size_t(shape) < std::size(kShapes) ? kShapes[shape] : nullptr;
}

// Takes "rgb:r/g/b", with 1 to 4 digits for each channel, or "#" with three groups of equal
// length. On failure out may be partly written, as the channels are stored one by one; callers
// parse into a local and copy it only on success.
bool parseColorSpec(std::string_view s, GhosttyColorRgb& out) {
  if (s.starts_with("rgb:")) {
    s.remove_prefix(4);
    size_t a = s.find('/');
    if (a == std::string_view::npos) return false;
    size_t b = s.find('/', a + 1);
    if (b == std::string_view::npos) return false;
    // The third part runs to the end of the text, so a surplus slash lands in it and fails as a
    // non-hex character.
    return channel(s.substr(0, a), out.r) && channel(s.substr(a + 1, b - a - 1), out.g) &&
           channel(s.substr(b + 1), out.b);
  }
  if (s.starts_with("#")) {
    s.remove_prefix(1);
    if (s.empty() || s.size() % 3 != 0 || s.size() > 12) return false;
    // "#ff8000" has six digits, so n is 2 and the groups are ff, 80 and 00; "#f80" has n = 1 and
    // gives 255, 136 and 0.
    size_t n = s.size() / 3;
    return channel(s.substr(0, n), out.r) && channel(s.substr(n, n), out.g) && channel(s.substr(2 * n, n), out.b);
  }
  return false;
}

// A negative index leaves the index out of the reply, as OSC 10 to 12 have none. Each 8-bit
// channel is written twice to make 16 bits: 0x80 becomes 8080. The reply ends the way the request
// did, which parse() records in osc_bel_ before it dispatches.
void Terminal::colorReply(int number, int index, GhosttyColorRgb c) {
  std::string head = index >= 0 ? fmt::format("\x1b]{};{};", number, index) : fmt::format("\x1b]{};", number);
  reply(fmt::format("{}rgb:{:02x}{:02x}/{:02x}{:02x}/{:02x}{:02x}{}", head, c.r, c.r, c.g, c.g, c.b, c.b,
                    osc_bel_ ? "\x07" : "\x1b\\"));
}

// With "?;#000000" after OSC 10, the first round reports the foreground and the second sets the
// background as number 11. A spec that doesn't parse changes nothing but still uses up its number.
void Terminal::oscColor(int which, std::string_view rest) {
  // OSC 10, 11 and 12 take one colour each, and further ones for the following numbers.
  while (!rest.empty() && which <= 12) {
    size_t semi = rest.find(';');
    std::string_view spec = rest.substr(0, semi);
    if (spec == "?") {
      // Without a cursor colour of its own the cursor is reported in the foreground colour.
      GhosttyColorRgb c = which == 10 ? colors_.fg : which == 11 ? colors_.bg
                          : colors_.has_cursor ? colors_.cursor : colors_.fg;
      colorReply(which, -1, c);
    } else {
      GhosttyColorRgb c;
      if (parseColorSpec(spec, c)) {
        // The program_ flags mark colours set by the running program, as against those from
        // defaults_; the reset commands clear them again.
        if (which == 10) colors_.fg = c, program_.fg = true;
        else if (which == 11) colors_.bg = c, program_.bg = true;
        else colors_.cursor = c, colors_.has_cursor = program_.cursor = true;
        ++colors_version_;
        fullDirty();
      }
    }
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
    ++which;
  }
}

void Terminal::oscPalette(std::string_view rest, bool reset) {
  if (reset) {
    // An empty list resets the whole palette; otherwise each listed index is reset alone and bad
    // ones are skipped.
    if (rest.empty()) {
      colors_.palette = defaults_.palette;
      program_.palette.reset();
    } else {
      while (!rest.empty()) {
        size_t semi = rest.find(';');
        int idx;
        // The order of the tests matters: idx has no value until parseInt succeeds, and a parsed
        // "-1" must be stopped before it indexes the palette.
        if (parseInt(rest.substr(0, semi), idx) && idx >= 0 && idx < 256) colors_.palette[idx] = defaults_.palette[idx], program_.palette[idx] = false;
        if (semi == std::string_view::npos) break;
        rest.remove_prefix(semi + 1);
      }
    }
    ++colors_version_;
    fullDirty();
    return;
  }
  while (!rest.empty()) {
    size_t semi = rest.find(';');
    // An index without a spec after it ends the list.
    if (semi == std::string_view::npos) return;
    int idx;
    // The result is kept rather than acted on at once, so that the spec of a bad index is still
    // consumed and the following pairs stay aligned.
    bool ok = parseInt(rest.substr(0, semi), idx) && idx >= 0 && idx < 256;
    rest.remove_prefix(semi + 1);
    size_t next = rest.find(';');
    std::string_view spec = rest.substr(0, next);
    if (ok) {
      if (spec == "?") {
        colorReply(4, idx, colors_.palette[idx]);
      } else {
        GhosttyColorRgb c;
        if (parseColorSpec(spec, c)) {
          colors_.palette[idx] = c;
          program_.palette[idx] = true;
          ++colors_version_;
          fullDirty();
        }
      }
    }
    if (next == std::string_view::npos) return;
    rest.remove_prefix(next + 1);
  }
}

// The text is "params;uri". Only the first semicolon splits it, so a URI may contain more of them.
// An empty URI closes the current link, and one that is too long returns before any state is
// touched.
void Terminal::oscHyperlink(std::string_view rest) {
  size_t semi = rest.find(';');
  if (semi == std::string_view::npos) return;
  std::string_view params = rest.substr(0, semi);
  std::string_view uri = rest.substr(semi + 1);
  if (uri.empty()) {
    linking_ = false;
    return;
  }
  if (uri.size() > kMaxUriLen) return;
  Hyperlink link;
  link.uri = std::string(uri);
  while (!params.empty()) {
    size_t colon = params.find(':');
    std::string_view kv = params.substr(0, colon);
    // Parameters are "key=value" joined by colons. Only id is used, cut to 256 bytes, and a later
    // id replaces an earlier one.
    if (kv.starts_with("id=")) link.id = std::string(kv.substr(3, 256));
    if (colon == std::string_view::npos) break;
    params.remove_prefix(colon + 1);
  }
  link_ = std::move(link);
  linking_ = true;
  // Counts every opened link, even one with the same URI as before.
  ++link_seq_;
}

// Text before the first semicolon is the title and everything after it the body, which may be
// empty. Both point into str_, which oscDispatch clears afterwards, and neither ends in a null:
// the callback must go by the sizes and copy what it wants to keep.
void Terminal::oscNotify(std::string_view rest) {
  if (!cb.notification) return;
  size_t semi = rest.find(';');
  std::string_view title = rest.substr(0, semi);
  std::string_view body = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
  GhosttyTerminalDesktopNotification n{sizeof(n),
                                       {reinterpret_cast<const uint8_t*>(title.data()), title.size()},
                                       {reinterpret_cast<const uint8_t*>(body.data()), body.size()}};
  cb.notification(handle, cb.userdata, &n);
}

// parse() calls this once the terminator has been read, with the state already back at ground.
// str_ holds the number, a semicolon and the arguments. Since rest is a view into str_, the buffer
// may only be cleared after the switch.
void Terminal::oscDispatch() {
  if (str_overflow_) {
    str_.clear();
    str_overflow_ = false;
    return;
  }
  std::string_view s = str_;
  size_t semi = s.find(';');
  int num;
  if (!parseInt(s.substr(0, semi), num)) {
    str_.clear();
    return;
  }
  std::string_view rest = semi == std::string_view::npos ? std::string_view{} : s.substr(semi + 1);
  switch (num) {
    case 0: case 2: {
      std::string t(rest.substr(0, kMaxTitle));
      // The callback runs only when the title really changes, so a program that repeats its title
      // at each prompt causes no extra calls.
      if (t != title_) {
        title_ = std::move(t);
        if (cb.title_changed) cb.title_changed(handle, cb.userdata);
      }
      break;
    }
    case 4: oscPalette(rest, false); break;
    case 104: oscPalette(rest, true); break;
    case 7:
      if (rest.size() <= kMaxTitle) {
        pwd_ = std::string(rest);
        if (cb.pwd_changed) cb.pwd_changed(handle, cb.userdata);
      }
      break;
    case 8: oscHyperlink(rest); break;
    case 9:
      // OSC 9 has two uses: a leading "4" field means progress, anything else is the body of a
      // notification without a title.
      if (rest.starts_with("4;") || rest == "4") {
        // Progress: 9;4;state;value
        std::string_view r = rest.size() > 2 ? rest.substr(2) : std::string_view{};
        // For "4;1;50" r is "1;50", which gives state 1 and value 50. A missing or unreadable
        // value stays -1, and an unreadable state counts as 0.
        size_t sc = r.find(';');
        int st = 0, pr = -1;
        if (!parseInt(r.substr(0, sc), st)) st = 0;
        if (sc != std::string_view::npos && !parseInt(r.substr(sc + 1), pr)) pr = -1;
        if (st < 0 || st > 4) break;
        pr = pr < 0 ? -1 : std::min(pr, 100);  // into the report's 8 bits without wrapping
        if (cb.progress) {
          GhosttyTerminalProgressReport p{sizeof(p), st, int8_t(pr)};
          cb.progress(handle, cb.userdata, &p);
        }
      } else if (cb.notification) {
        GhosttyTerminalDesktopNotification n{sizeof(n), {nullptr, 0},
                                             {reinterpret_cast<const uint8_t*>(rest.data()), rest.size()}};
        cb.notification(handle, cb.userdata, &n);
      }
      break;
    case 777:
      if (rest.starts_with("notify;")) oscNotify(rest.substr(7));
      break;
    case 10: case 11: case 12: oscColor(num, rest); break;
    case 110: colors_.fg = defaults_.fg, program_.fg = false; ++colors_version_; fullDirty(); break;
    case 111: colors_.bg = defaults_.bg, program_.bg = false; ++colors_version_; fullDirty(); break;
    case 112:
      colors_.cursor = defaults_.cursor;
      colors_.has_cursor = defaults_.has_cursor;
      program_.cursor = false;
      ++colors_version_;
      break;
    case 22: {
      // An unknown name matches nothing and leaves the current shape as it is.
      for (size_t i = 0; i < std::size(kShapes); ++i) {
        if (rest == kShapes[i]) mouse_shape_ = int(i);
      }
      break;
    }
    case 52: osc52(rest); break;
    case 5522: osc5522(rest); break;
    default: break;
  }
  str_.clear();
  // clear() keeps the memory, so after a string that grew the buffer past 64 KiB it is handed
  // back.
  if (str_.capacity() > (64u << 10)) str_.shrink_to_fit();
}

void Terminal::dcsDispatch() {
  std::string payload = std::move(str_);
  // A moved-from string has no specified content, hence the explicit clear.
  str_.clear();
  // Also set by the parser when the header had too many parameters or intermediates, so such a
  // request gets no answer at all.
  if (str_overflow_) {
    str_overflow_ = false;
    return;
  }
  uint8_t inter = ninter_ ? inter_[0] : 0;
  if (inter == '$' && dcs_final_ == 'q') decrqss(payload);
  else if (inter == '+' && dcs_final_ == 'q') xtgettcap(payload);
}

// Answers are built from the emulator's own numbers only, never from the request's bytes.
void Terminal::decrqss(std::string_view req) {
  const Cursor& c = cur_->cursor;
  std::string body;
  if (req == "m") {
    // The leading 0 makes the answer complete in itself: replayed, it first resets and then sets
    // what is on. Bold with palette colour 1 as foreground gives "0;1;38:5:1m".
    std::vector<std::string> p{"0"};
    const Style& s = c.style;
    if (s.flags & kBold) p.push_back("1");
    if (s.flags & kFaint) p.push_back("2");
    if (s.flags & kItalic) p.push_back("3");
    // A plain underline is "4"; other kinds carry their number as a subparameter, so kind 3
    // becomes "4:3".
    if (s.underline == 1) p.push_back("4");
    else if (s.underline) p.push_back(fmt::format("4:{}", s.underline));
    if (s.flags & kBlink) p.push_back("5");
    if (s.flags & kInverse) p.push_back("7");
    if (s.flags & kInvisible) p.push_back("8");
    if (s.flags & kStrike) p.push_back("9");
    if (s.flags & kOverline) p.push_back("53");
    // A default colour adds nothing, as the leading 0 covers it. The double colon in the direct
    // form is the empty colour space field.
    auto col = [&](const Color& k, int base) {
      if (k.tag == 1) p.push_back(fmt::format("{}:5:{}", base, k.index));
      else if (k.tag == 2) p.push_back(fmt::format("{}:2::{}:{}:{}", base, k.r, k.g, k.b));
    };
    col(s.fg, 38);
    col(s.bg, 48);
    col(s.ul, 58);
    body = fmt::format("{}m", fmt::join(p, ";"));
  } else if (req == "r") {
    // Margins are stored from 0 and reported from 1: rows 0 to 23 give "1;24r".
    body = fmt::format("{};{}r", top_ + 1, bottom_ + 1);
  } else if (req == "s") {
    body = fmt::format("{};{}s", left_ + 1, right_ + 1);
  } else if (req == " q") {
    // Steady shapes have the even numbers 2, 4 and 6, and the blinking one is one less: a blinking
    // underline is 3.
    int n = cursor_style_ == GHOSTTY_CURSOR_STYLE_BLOCK ? 2 : cursor_style_ == GHOSTTY_CURSOR_STYLE_UNDERLINE ? 4 : 6;
    body = fmt::format("{} q", n - (cursor_blink_ ? 1 : 0));
  } else if (req == "\"q") {
    body = c.protect ? "1\"q" : "0\"q";
  } else {
    reply("\x1bP0$r\x1b\\");
    return;
  }
  reply("\x1bP1$r" + body + "\x1b\\");
}

void Terminal::xtgettcap(std::string_view req) {
  // A fixed table of capabilities; names are answered from the table, not echoed.
  struct Cap {
    const char* name;
    std::string value;
  };
  const Cap caps[] = {
      {"TN", terminfo_name},
      {"name", terminfo_name},
      {"Co", "256"},
      {"colors", "256"},
      {"RGB", "8/8/8"},
  };
  // Answers are collected for all names and sent in a single reply, one per name and in the order
  // asked.
  std::string out;
  while (!req.empty()) {
    size_t semi = req.find(';');
    std::string_view hex = req.substr(0, semi);
    std::string name;
    // Names come as hex pairs: "544E" decodes to "TN". An odd length, a non-hex digit or more than
    // 32 decoded bytes makes the name unknown.
    bool ok = hex.size() % 2 == 0 && hex.size() <= 64;
    for (size_t i = 0; ok && i < hex.size(); i += 2) {
      int a = hexv(hex[i]), b = hexv(hex[i + 1]);
      if (a < 0 || b < 0) ok = false;
      else name.push_back(char(a * 16 + b));
    }
    const Cap* found = nullptr;
    for (const Cap& c : caps) {
      if (ok && name == c.name) found = &c;
    }
    if (found) {
      std::string hn = hexEncode(found->name), hv = hexEncode(found->value);
      out += fmt::format("\x1bP1+r{}={}\x1b\\", hn, hv);
    } else {
      out += "\x1bP0+r\x1b\\";
    }
    if (semi == std::string_view::npos) break;
    req.remove_prefix(semi + 1);
  }
  reply(out);
}

void Terminal::apcDispatch() {
  std::string payload;
  // The swap empties str_ and leaves the payload in a local, so the early return below needs no
  // clearing of its own.
  payload.swap(str_);
  if (str_overflow_) {
    str_overflow_ = false;
    return;
  }
  // The leading G marks a graphics command and is stripped. osc_bel_ goes along to tell which
  // terminator the request used.
  if (payload.size() > 0 && payload.front() == 'G') images_->command(std::string_view(payload).substr(1), osc_bel_);
}

}  // namespace standin::vt
