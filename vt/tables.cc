/*
 * Builds the lookup tables of the terminal emulator on first use and hands out references or views
 * to them. Each table is a function-local static pointer to a heap object that is not deleted, so
 * it is initialised once even with several threads and stays valid while other statics are
 * destroyed at exit. Some tables rest on others: the key and diacritic indexes are made from their
 * lists, and symbolText cuts its result out of symbolStr.
 */
#include "vt/tables.h"

#include <charconv>
#include <cstdlib>
#include <unordered_map>

#include "base/utf8.h"

namespace kelvo::vt {
namespace {

constexpr char32_t kSymbolFirst = 0x2000;
constexpr char32_t kSymbolLast = 0x2BFF;
constexpr size_t kDiacriticCount = 297;

// Entries 0 to 7 count up from basic, 8 to 15 from bright, and the 256 indexed colours follow.
// With (30, 90, 38), entry 9 is ESC[91m and entry 216 is ESC[38;5;200m.
std::vector<std::string> sgrTable(int basic, int bright, int extended) {
  std::vector<std::string> t;
  t.reserve(272);
  for (int i = 0; i < 16; ++i) {
    int code = i < 8 ? basic + i : bright + (i - 8);
    t.push_back("\x1b[" + std::to_string(code) + "m");
  }
  for (int n = 0; n < 256; ++n) {
    t.push_back("\x1b[" + std::to_string(extended) + ";5;" + std::to_string(n) + "m");
  }
  return t;
}

std::vector<char32_t> loadDiacritics() {
  std::vector<char32_t> out;
  auto text = EmbeddedData().Read("kitty-placeholder-diacritics.txt");
  if (!text) std::abort();  // the build embeds the file; its absence is a broken build
  std::string_view rest = *text;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    // Lines without the U+ prefix, such as blank ones, are skipped.
    if (!line.starts_with("U+")) continue;
    uint32_t cp = 0;
    // Parsing stops at the first character that is not a hex digit, so text after the code point
    // is ignored.
    auto [p, ec] = std::from_chars(line.data() + 2, line.data() + line.size(), cp, 16);
    if (ec == std::errc()) out.push_back(static_cast<char32_t>(cp));
  }
  // A position in this list serves as a number, so one dropped line would shift all later ones. A
  // line that failed to parse above is caught here as well.
  if (out.size() != kDiacriticCount) std::abort();
  return out;
}

}  // namespace

const std::array<std::string, 128>& asciiStr() {
  static const auto* t = [] {
    auto* a = new std::array<std::string, 128>();
    // Entry 0 is a string holding one NUL byte, not an empty string.
    for (int i = 0; i < 128; ++i) (*a)[static_cast<size_t>(i)] = std::string(1, static_cast<char>(i));
    return a;
  }();
  return *t;
}

std::string_view symbolStr() {
  static const std::string* s = [] {
    auto* out = new std::string();
    for (char32_t r = kSymbolFirst; r <= kSymbolLast; ++r) base::utf8::Append(*out, r);
    return out;
  }();
  return *s;
}

std::string_view symbolText(char32_t r) {
  // Must come before the subtraction below, which would wrap for a smaller r because char32_t is
  // unsigned.
  if (r < kSymbolFirst || r > kSymbolLast) return {};
  // Every character of the range takes three bytes in UTF-8.
  return symbolStr().substr(static_cast<size_t>(r - kSymbolFirst) * 3, 3);
}

std::string_view charsetUK(char c) {
  if (c == '#') return "\xc2\xa3";
  return {};
}

const std::vector<std::string>& fgSGR() {
  static const auto* t = new std::vector<std::string>(sgrTable(30, 90, 38));
  return *t;
}

const std::vector<std::string>& bgSGR() {
  static const auto* t = new std::vector<std::string>(sgrTable(40, 100, 48));
  return *t;
}

const snapshot::CellState& gridBlank() {
  static const auto* c = new snapshot::CellState{" ", 1, {}};
  return *c;
}

// Each run numbers consecutive enumerators, so the declaration order of KeyCode decides the
// result, and a key inserted inside a run shifts those after it. The first run covers 18 keys,
// 57399 to 57416, and the next starts at 57416 again, so a number does not always lead back to one
// key.
const std::vector<std::pair<KeyCode, int>>& kittyFunctionalKeys() {
  static const auto* t = [] {
    auto* v = new std::vector<std::pair<KeyCode, int>>();
    auto run = [&](KeyCode first, KeyCode last, int number) {
      for (auto k = static_cast<uint32_t>(first); k <= static_cast<uint32_t>(last); ++k) {
        v->emplace_back(static_cast<KeyCode>(k), number++);
      }
    };
    // The keypad: the separator and the comma key share one number.
    run(KeyCode::kKp0, KeyCode::kKpSeparator, 57399);
    run(KeyCode::kKpComma, KeyCode::kKpBegin, 57416);
    run(KeyCode::kPrintScreen, KeyCode::kMenu, 57361);
    run(KeyCode::kF13, KeyCode::kF35, 57376);
    run(KeyCode::kMediaPlay, KeyCode::kMuteVolume, 57428);
    return v;
  }();
  return *t;
}

int kittyFunctionalKey(KeyCode key) {
  static const auto* index = [] {
    auto* m = new std::unordered_map<uint32_t, int>();
    for (const auto& [k, n] : kittyFunctionalKeys()) m->emplace(static_cast<uint32_t>(k), n);
    return m;
  }();
  auto it = index->find(static_cast<uint32_t>(key));
  // 0 can mean "none" because the numbers in the table start at 57361.
  return it == index->end() ? 0 : it->second;
}

const std::vector<RecognisedMode>& recognisedModes() {
  using D = RecognisedMode::Default;
  // Only 4 and 20 are ANSI modes here. The two kinds are numbered separately, so a lookup has to
  // compare the ansi flag along with the number.
  static const auto* t = new std::vector<RecognisedMode>{
      {1, false, D::kReset},     {4, true, D::kReset},      {9, false, D::kReset},
      {20, true, D::kReset},     {66, false, D::kReset},    {1000, false, D::kReset},
      {1001, false, D::kReset},  {1002, false, D::kReset},  {1003, false, D::kReset},
      {1004, false, D::kReset},  {1005, false, D::kReset},  {1006, false, D::kReset},
      {1015, false, D::kReset},  {1016, false, D::kReset},  {47, false, D::kReset},
      {1047, false, D::kReset},  {1048, false, D::kReset},  {1049, false, D::kReset},
      {2048, false, D::kReset},  {2004, false, D::kReset},  {2026, false, D::kReset},
      {2031, false, D::kReset},  {69, false, D::kReset},    {6, false, D::kReset},
      {7, false, D::kSet},       {25, false, D::kSet},      {2027, false, D::kPermanentlySet},
  };
  return *t;
}

// The data is read on the first call, so a bad file aborts the process then and not at startup.
const std::vector<char32_t>& kittyDiacritics() {
  static const auto* t = new std::vector<char32_t>(loadDiacritics());
  return *t;
}

int diacriticIndex(char32_t r) {
  static const auto* index = [] {
    auto* m = new std::unordered_map<char32_t, int>();
    const auto& list = kittyDiacritics();
    for (size_t i = 0; i < list.size(); ++i) m->emplace(list[i], static_cast<int>(i));
    return m;
  }();
  auto it = index->find(r);
  // -1 marks a miss because 0 is the position of the first diacritic.
  return it == index->end() ? -1 : it->second;
}

}  // namespace kelvo::vt
