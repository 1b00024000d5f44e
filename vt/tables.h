#pragma once

// Tables the terminal-emulation package builds once and then only reads.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/embed.h"
#include "vt/snapshot/snapshot.h"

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

// The blank cell of the terminal grid: one space, default style, width 1.
const snapshot::CellState& gridBlank();

// Key codes of the keys that the kitty keyboard protocol reports by a functional-key
// number. They lie above the Unicode range, so a key code may also be a character.
enum class KeyCode : uint32_t {
  kKp0 = 0x110000, kKp1, kKp2, kKp3, kKp4, kKp5, kKp6, kKp7, kKp8, kKp9,
  kKpDecimal, kKpDivide, kKpMultiply, kKpMinus, kKpPlus, kKpEnter, kKpEqual, kKpSeparator,
  kKpComma, kKpLeft, kKpRight, kKpUp, kKpDown, kKpPageUp, kKpPageDown, kKpHome, kKpEnd,
  kKpInsert, kKpDelete, kKpBegin,
  kPrintScreen, kPause, kMenu,
  kF13, kF14, kF15, kF16, kF17, kF18, kF19, kF20, kF21, kF22, kF23, kF24, kF25, kF26, kF27,
  kF28, kF29, kF30, kF31, kF32, kF33, kF34, kF35,
  kMediaPlay, kMediaPause, kMediaPlayPause, kMediaReverse, kMediaStop, kMediaFastForward,
  kMediaRewind, kMediaTrackNext, kMediaTrackPrevious, kMediaRecord, kLowerVolume,
  kRaiseVolume, kMuteVolume,
};

// Key code to the kitty keyboard protocol's functional-key number.
const std::vector<std::pair<KeyCode, int>>& kittyFunctionalKeys();
// The functional-key number of a key, or 0 when it has none.
int kittyFunctionalKey(KeyCode key);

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
