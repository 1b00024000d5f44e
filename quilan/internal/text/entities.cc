/*
 * Decodes character references in label text in a single pass, after turning placeholders back
 * into ordinary references. Names are looked up in a table that is built from an included list on
 * first use. Whatever cannot be decoded is left exactly as written.
 */
#include "quilan/internal/text/entities.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "base/once.h"
#include "base/utf8.h"
#include "quilan/internal/js/number.h"
#include "quilan/internal/lazyre/lazyre.h"

namespace quilan::text {

namespace {

// The groups are decimal digits, hexadecimal digits and a name, and one of them matches. The
// semicolon is required, so "&amp" without it stays.
const lazyre::Regexp kEntity("&(?:#(\\d+)|#[xX]([0-9a-fA-F]+)|(\\w+));");

constexpr std::string_view kNamedPairs =
#include "quilan/internal/text/entities_data.inc"
    ;

using Table = std::unordered_map<std::string_view, std::string>;

// The list reads "name:number,name:number" with decimal code points. The keys are views into that
// constant, so only the values are allocated.
Table makeTable() {
  Table t;
  std::string_view rest = kNamedPairs;
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view pair = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    size_t colon = pair.find(':');
    uint32_t cp = 0;
    std::from_chars(pair.data() + colon + 1, pair.data() + pair.size(), cp);
    t[pair.substr(0, colon)] = base::utf8::Encode(cp);
  }
  return t;
}

const base::Lazy<Table> kNamed(makeTable);

bool isCharacter(uint64_t cp) { return cp > 0 && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF); }

constexpr std::string_view kOpen = "\uFB02\u00B0";  // ﬂ°
constexpr std::string_view kDegree = "\u00B0";
constexpr std::string_view kPilcrow = "\u00B6";
constexpr std::string_view kEszett = "\u00DF";

// Rewrites a placeholder only if the first pilcrow after its opening is followed by the eszett;
// otherwise the search goes on behind that pilcrow and the text stays.
std::string restorePlaceholders(std::string_view text) {
  std::string out;
  size_t copied = 0, from = 0;
  for (;;) {
    size_t open = text.find(kOpen, from);
    if (open == std::string_view::npos) break;
    size_t body = open + kOpen.size();
    size_t close = text.find(kPilcrow, body);
    if (close == std::string_view::npos) break;
    if (text.substr(close + kPilcrow.size()).starts_with(kEszett)) {
      bool numeric = text.substr(body).starts_with(kDegree);
      if (numeric) body += kDegree.size();
      out.append(text.substr(copied, open - copied));
      out += numeric ? "&#" : "&";
      out.append(text.substr(body, close - body));
      out += ';';
      copied = close + kPilcrow.size() + kEszett.size();
    }
    from = close + kPilcrow.size();
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

}  // namespace

std::optional<std::string_view> LookupEntity(std::string_view name) {
  auto it = kNamed->find(name);
  if (it == kNamed->end()) return std::nullopt;
  return it->second;
}

std::string DecodeEntities(std::string_view text) {
  std::string restored;
  if (text.find("\u00B6\u00DF") != std::string_view::npos) {
    restored = restorePlaceholders(text);
    text = restored;
  }
  if (text.find('&') == std::string_view::npos) return std::string(text);
  // Replacements are not scanned again, so "&amp;lt;" gives "&lt;" and not "<".
  return kEntity.Re().ReplaceAllSubmatchFunc(text, [](const std::vector<base::Regex::Group>& g) {
    std::string whole(g[0].text);
    if (g[1].matched) {
      // Going through a double lets an overlong digit string fail the range test instead of
      // overflowing.
      double n = js::Number(g[1].text);
      if (n > 0 && n <= 0x10FFFF && std::floor(n) == n && !(n >= 0xD800 && n <= 0xDFFF)) {
        return base::utf8::Encode(static_cast<char32_t>(n));
      }
      return whole;
    }
    if (g[2].matched) {
      uint64_t v = 0;
      // A value beyond 64 bits is reported as an error here, and the reference stays.
      auto [p, ec] = std::from_chars(g[2].text.data(), g[2].text.data() + g[2].text.size(), v, 16);
      if (ec != std::errc() || !isCharacter(v)) return whole;
      return base::utf8::Encode(static_cast<char32_t>(v));
    }
    auto named = LookupEntity(g[3].text);
    return named ? std::string(*named) : whole;
  });
}

}  // namespace quilan::text
