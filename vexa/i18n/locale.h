#pragma once

// Locale tags: the one canonical text form every locale takes inside the framework, the
// CLDR fallback chain, matching against available languages and text direction.

#include <string>
#include <string_view>
#include <vector>

namespace vexa::i18n {

// Text direction of a language.
enum class Dir : int { LTR = 0, RTL = 1 };

// The parsed form of a tag as the tag facility reports it. Subtags are canonical case;
// `text` is the canonical tag text.
struct Tag {
  std::string text;
  std::string language;  // empty for "und"
  std::string script;    // explicit script only
  std::string region;    // explicit region only
};

// The canonical tag of a locale text, or empty when the text names no language.
std::string Normalize(std::string_view locale);

// Parses a locale text (POSIX forms accepted); false when it names no language.
bool parse(std::string_view locale, Tag* out);

// The entry of `supported`, as written there, that best serves `preferred`, or empty.
std::string Match(const std::vector<std::string>& preferred,
                  const std::vector<std::string>& supported);

Dir Direction(std::string_view tag);

// The language subtag, inferred when the tag has none; empty when the tag does not parse.
std::string Base(std::string_view tag);

// The CLDR parent of a tag, or empty at the root.
std::string Parent(std::string_view tag);

// The tag and its successive parents (at most 8).
std::vector<std::string> chain(std::string_view tag);

// A tag text cut before its first singleton subtag ("en-US-u-nu-arab" gives "en-US").
std::string_view cutTag(std::string_view tag);

// Tag facility operations used by the data store.
struct Likely {
  std::string language;
  std::string script;  // "Zzzz" when none can be inferred
  std::string region;  // empty when none can be inferred
};
// Likely subtags of a parsed tag (explicit subtags are kept).
Likely likelyOf(const Tag& tag);
// The likely script of a bare language, or empty when unknown.
std::string likelyScript(std::string_view language);
// The canonical text of a tag composed from parts; empty when composing fails.
std::string compose(std::string_view language, std::string_view script, std::string_view region);
// The value text of the tag's "u" extension ("u-nu-latn"), empty when none.
std::string unicodeExtension(std::string_view tagText);

}  // namespace vexa::i18n
