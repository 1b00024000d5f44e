/*
 * Rewrites a terminal stream so that a sixel sequence becomes kitty graphics pieces, a carriage
 * return and one ESC D per covered row. convert works as a state machine over chunks: it passes
 * plain bytes on, decides whether an introducer starts a sixel, searches for the end, and leaves
 * an unfinished tail in held, with body and scanned telling the next call where to continue.
 * Chunks must therefore arrive in stream order. Finished pictures are also stored in keep, which
 * sees the plain bytes too.
 */
#include "internal/dravo/client/sixelconv.h"

#include <zlib.h>

#include <algorithm>

#include "base/base64.h"
#include "base/format.h"
#include "vt/sixel.h"

namespace dravo::client {

namespace {

constexpr char kESC = '\x1b';
constexpr char kCAN = '\x18';
constexpr char kSUB = '\x1a';
constexpr std::string_view kDCS = "\x1bP";
constexpr std::string_view kST = "\x1b\\";

bool paramByte(char c) { return (c >= '0' && c <= '9') || c == ';'; }

std::string deflate(std::string_view in) {
  // compressBound gives the worst-case size, so the output buffer cannot be too small; compress2
  // then sets n to the real length.
  uLongf n = compressBound(static_cast<uLong>(in.size()));
  std::string out(n, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &n,
                reinterpret_cast<const Bytef*>(in.data()), static_cast<uLong>(in.size()),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    return std::string();
  }
  out.resize(n);
  return out;
}

// Sizes come from the program and may be as large as an int holds.
int cellsFor(int pixels, int cell) {
  if (pixels <= 0) return 0;
  // Rounds up: 45 pixels in cells of 20 give (45 + 19) / 20 = 3. The sum is made in 64 bits
  // because a size near the int maximum would overflow.
  int64_t n = (int64_t{pixels} + cell - 1) / cell;
  return static_cast<int>(std::min<int64_t>(n, kMaxSixelCells));
}

}  // namespace

void appendKittyImage(std::string& out, int w, int h, std::string_view b64) {
  size_t at = 0;
  bool first = true;
  do {
    std::string_view piece = b64.substr(at, kKittyPiece);
    at += piece.size();
    char more = at < b64.size() ? '1' : '0';
    out.push_back(kESC);
    if (first) {
      // Only the first piece describes the picture. C=1 keeps the terminal from moving the cursor,
      // as appendSixelAsKitty writes the movement itself, and q=2 suppresses replies, which the
      // program would get as unexpected input.
      out += base::Sprintf("_Ga=T,f=32,o=z,C=1,q=2,s=%d,v=%d,m=%c;", w, h, more);
    } else {
      out += "_Gm=";
      out.push_back(more);
      out.push_back(';');
    }
    out += piece;
    out += kST;
    first = false;
  } while (at < b64.size());
}

int appendSixelAsKitty(std::string& out, std::string_view body, int cellW, int cellH) {
  std::optional<kelvo::vt::SixelCommand> cmd = kelvo::vt::ParseSixelCommand(body);
  if (!cmd) return 0;
  // One unknown dimension replaces both, so the assumed cell keeps its proportions.
  if (cellW <= 0 || cellH <= 0) {
    cellW = 10;
    cellH = 20;
  }
  int rows = cellsFor(cmd->Height, cellH);
  int cols = cellsFor(cmd->Width, cellW);
  if (rows <= 0 || cols <= 0) return 0;
  // A picture that cannot be decoded is left out, but the cursor movement below still happens, so
  // later text lands on the expected line.
  if (std::optional<kelvo::vt::SixelImage> img = kelvo::vt::DecodeSixel(cmd)) {
    std::string pixels = img->RGBA({0, 0, img->Width, img->Height});
    appendKittyImage(out, img->Width, img->Height, base::base64::Encode(deflate(pixels)));
  }
  // The cursor ends in the first column of the line below the image, as after a sixel.
  out.push_back('\r');
  // The literal is split because D is a hex digit and would otherwise be read as part of the \x
  // escape.
  for (int i = 0; i < rows; ++i) out += "\x1b" "D";
  return cols;
}

void sixelConv::pass(std::string& out, std::string_view b, int cellW) {
  if (b.empty()) return;
  keep.observe(b, cellW);
  out += b;
}

void sixelConv::keepImage(std::string_view data, int cols) {
  if (data.size() > kMaxImageBytes) return;
  keep.store(keptImage{std::string(data), cols, 0});
}

void sixelConv::reset() {
  held.clear();
  body = false;
  scanned = 0;
  keep.reset();
}

std::string sixelConv::convert(std::string in, int cellW, int cellH) {
  if (held.empty()) {
    size_t esc = in.find(kESC);
    // A final ESC rules out the short way, since the P may open the next chunk.
    if (esc == std::string::npos ||
        (in.find(kDCS, esc) == std::string::npos && in.back() != kESC)) {
      keep.observe(in, cellW);
      return in;
    }
  }
  std::string buf;
  size_t resume = 2;
  // Where the parameter bytes of a held introducer were left off, so that endless
  // parameters arriving in small chunks are not scanned again from their start.
  size_t params = 2;
  if (!held.empty()) {
    if (body) resume = std::max<size_t>(scanned, 2);
    else params = std::max<size_t>(scanned, 2);
    buf = std::move(held);
    buf += in;
    held.clear();
    scanned = 0;
  } else {
    buf = std::move(in);
  }
  std::string out;
  // Holds the rest of the buffer from `from` on, without copying when that is all of it.
  auto hold = [&](size_t from) {
    if (from == 0) {
      held = std::move(buf);
    } else {
      held.assign(buf, from, std::string::npos);
    }
  };
  size_t base = 0;
  while (base < buf.size()) {
    std::string_view rest = std::string_view(buf).substr(base);
    if (!body) {
      size_t e = rest.find(kDCS);
      if (e == std::string_view::npos) break;
      pass(out, rest.substr(0, e), cellW);
      base += e;
      rest.remove_prefix(e);
      // The saved offset belongs to the held introducer at the start of the buffer; later ones are
      // scanned from just after their ESC P.
      size_t i = std::min(params, rest.size());
      params = 2;
      while (i < rest.size() && paramByte(rest[i])) ++i;
      if (i == rest.size()) {
        // Endless parameters are no image: past the limit they go through as they are.
        if (rest.size() > kMaxHeldSixel) {
          pass(out, rest, cellW);
          return out;
        }
        scanned = std::max<size_t>(rest.size(), 2);
        hold(base);
        return out;
      }
      if (rest[i] != 'q') {
        pass(out, kDCS, cellW);
        base += 2;
        continue;
      }
      body = true;
      resume = 2;
    }
    size_t k = rest.find_first_of("\x18\x1a\x1b", resume);
    if (k != std::string_view::npos && rest[k] == kESC && k + 1 == rest.size()) {
      k = std::string_view::npos;
    }
    if (k == std::string_view::npos) {
      if (rest.size() > kMaxHeldSixel) {
        pass(out, rest, cellW);
        body = false;
        return out;
      }
      // One byte less than the length, so that a final ESC is looked at again together with the
      // byte that follows it.
      scanned = std::max<size_t>(rest.size() - 1, 2);
      hold(base);
      return out;
    }
    size_t next = k;
    if (rest[k] == kCAN || rest[k] == kSUB) {
      next = k + 1;
    } else {
      size_t before = out.size();
      int cols = appendSixelAsKitty(out, rest.substr(2, k - 2), cellW, cellH);
      std::string_view appended = std::string_view(out).substr(before);
      // Cuts after the last ST, leaving the cursor movement out of the kept image. Without a
      // picture there is no ST and nothing is kept.
      if (size_t st = appended.rfind(kST); st != std::string_view::npos) {
        keepImage(appended.substr(0, st + 2), cols);
      }
      // A full ST is swallowed; any other ESC ends the image but stays in the stream as the start
      // of the next sequence.
      if (rest[k + 1] == '\\') next = k + 2;
    }
    body = false;
    resume = 2;
    base += next;
  }
  if (base < buf.size()) {
    std::string_view rest = std::string_view(buf).substr(base);
    if (rest.back() == kESC) {
      pass(out, rest.substr(0, rest.size() - 1), cellW);
      held.assign(1, kESC);
    } else {
      pass(out, rest, cellW);
    }
  }
  return out;
}

}  // namespace dravo::client
