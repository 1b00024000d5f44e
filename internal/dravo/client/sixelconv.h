#pragma once

// Programs in panes may draw sixel images, but the terminal widget draws kitty graphics only.
// Each stream's output passes through one converter, which turns every sixel image into a
// kitty transmission of the decoded picture plus the cursor movement the sixel would have
// made, and lets everything else through byte for byte.

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/dravo/client/history.h"

namespace dravo::client {

// An unterminated sixel is held back at most this long, then let through as it is.
inline constexpr size_t kMaxHeldSixel = size_t{64} << 20;
// Rows and columns an image may cover.
inline constexpr int kMaxSixelCells = 296;
// Characters of Base64 per kitty graphics piece.
inline constexpr size_t kKittyPiece = 4096;

struct sixelConv {
  // The unfinished tail of earlier output: a lone ESC, an ESC P whose parameters reached the
  // end, or a sixel still waiting for its end.
  std::string held;
  // held begins with a sixel whose "q" has been seen.
  bool body = false;
  // Where the search for the end resumes inside held; for a held introducer whose
  // parameters ran to the end, where the parameter scan resumes.
  size_t scanned = 0;
  imageKeep keep;

  // Converts one chunk of output. A chunk that needs no work comes back as the same buffer
  // (moved, not copied); the result may be empty when everything was held back. cellW and
  // cellH are the leased cell size in pixels, 0 or less when none is known.
  std::string convert(std::string in, int cellW, int cellH);
  // Forgets partial sequences (a snapshot follows); the kept images stay.
  void reset();

 private:
  // Shows bytes to the kept-image scanner and appends them to out.
  void pass(std::string& out, std::string_view b, int cellW);
  void keepImage(std::string_view data, int cols);
};

// Appends the kitty form of one sixel to out; body is the sequence without its ESC P and
// its end. Gives the columns the image covers (0 when it has no size and vanished).
int appendSixelAsKitty(std::string& out, std::string_view body, int cellW, int cellH);
// Appends a kitty transmission of a w x h RGBA picture whose zlib data is in b64, cut into
// pieces of kKittyPiece characters (at least one, even when empty).
void appendKittyImage(std::string& out, int w, int h, std::string_view b64);

}  // namespace dravo::client
