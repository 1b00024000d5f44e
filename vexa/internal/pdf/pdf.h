#pragma once

// A small, strict reader of PDF files as web engines print them, and the repair of their
// text maps: a font that draws an ideograph with the glyph of a look-alike radical may map
// that glyph back to the radical, so copied text comes out as radicals. The repair appends
// corrected maps as an incremental update and never changes the file's first part. Anything
// the reader does not know is refused with one error, so the caller can leave the file alone.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace vexa::pdf {

// "vexa: unsupported PDF"
const base::Error& errPDF();

enum class kind : uint8_t { other, integer, reference, name, literal, hex, array, dictionary };

struct entry;
struct value {
  pdf::kind kind = kind::other;
  std::string raw;  // the exact source text
  int64_t n = 0;    // an integer's number; a reference's object number
  int64_t gen = 0;  // a reference's generation
  std::vector<entry> entries;
  std::vector<value> list;

  // A name whose decoded text is name.
  bool named(std::string_view name) const;
  // The entry's value, or nullptr.
  const value* get(std::string_view key) const;
  // "<<" and every entry but those keys, without the closing brackets.
  std::string dictionaryWithout(const std::vector<std::string>& keys) const;
};
struct entry {
  std::string key, raw;
  pdf::value value;
};

struct token {
  std::string_view text;
  size_t start = 0, end = 0;
};

bool delimiter(unsigned char c);
base::Result<std::string> nameText(std::string_view raw);
base::Result<std::string> hexDigits(std::string_view raw);

class parser {
 public:
  parser(std::string_view data, size_t pos) : data(data), pos(pos) {}
  base::Result<token> next();
  base::Result<int64_t> integer();
  base::Result<pdf::value> value(int depth = 0);

  std::string_view data;
  size_t pos;
};

struct xref {
  int64_t offset = 0, gen = 0;
  bool used = false;
};

struct file {
  std::string_view data;
  std::map<int64_t, xref> table;
  pdf::value trailer;
  int64_t start = 0;

  // The object and the offset just past its value.
  base::Result<std::pair<pdf::value, size_t>> object(int64_t num, int64_t gen) const;
  // A stream's decoded bytes, given its dictionary and the offset after it.
  base::Result<std::string> stream(const pdf::value& dict, size_t after) const;
};

base::Result<file> read(std::string_view data);

// --- The text-map repair ---

struct mapping {
  std::string code;          // upper-case hex digits
  std::vector<char32_t> text;
};
struct cmap {
  std::string data;
  std::vector<mapping> mappings;
  int64_t first = -1, last = 0;
};

base::Result<std::vector<char32_t>> utf16(std::string_view hex);
base::Result<cmap> readToUnicode(std::string data);
// The new map bytes, or none when nothing changed.
std::optional<std::string> rewrite(const cmap& m, const std::map<char32_t, char32_t>& ideographs);
std::string postScriptName(const pdf::value& baseFont);

// Which ideograph a font draws with each radical's glyph; none when the font is unknown.
using radicalLookup =
    std::function<std::optional<std::map<char32_t, char32_t>>(const std::string& font, const std::vector<char32_t>& radicals)>;

// The file with its radical maps repaired, or as it was when nothing needed it.
base::Result<std::string> fixTextMaps(std::string_view pdf, const radicalLookup& lookup);

}  // namespace vexa::pdf
