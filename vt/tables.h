#pragma once

// Tables the terminal-emulation package builds once and then only reads.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "base/embed.h"

namespace kelvo::vt {

// The package's data files (the kitty placeholder diacritics).
const base::embed::FS& EmbeddedData();

// One-character texts for the 128 ASCII codes.
const std::array<std::string, 128>& asciiStr();

// Every code point from U+2000 to U+2BFF, in order, as one UTF-8 text.
std::string_view symbolStr();
// The text of one character of that range, as a view into symbolStr; empty outside it.
std::string_view symbolText(char32_t r);

// The UK character set: "#" shows as "£"; every other byte as itself (empty result).
std::string_view charsetUK(char c);

// SGR sequences: entry i < 16 selects basic colour i, entry 16 + n indexed colour n.
const std::vector<std::string>& fgSGR();
const std::vector<std::string>& bgSGR();

struct RecognisedMode {
  enum class Default { kReset, kSet, kPermanentlySet };
  int mode;
  bool ansi;  // ANSI mode; DEC private otherwise
  Default def;
};
// The 27 terminal modes the emulator reports.
const std::vector<RecognisedMode>& recognisedModes();

// The 297 row/column diacritics of kitty's Unicode placeholders, in protocol order.
const std::vector<char32_t>& kittyDiacritics();
// The position of a diacritic in that list, or -1.
int diacriticIndex(char32_t r);

}  // namespace kelvo::vt
