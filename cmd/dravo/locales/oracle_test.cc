// Every message of the three files, formatted by the framework and by ICU4C's own
// MessageFormat in the file's language with the same arguments, must read the same.
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>
#include <unicode/unistr.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "cmd/dravo/locales/locales.h"
#include "vexa/i18n/message.h"

namespace dravo::locales {
namespace {

// Counts around the plural boundaries and a grouped one; texts that look like syntax.
const int64_t kNumbers[] = {0, 1, 2, 21, 1000};
const std::string kTexts[] = {"{name}", "# and '#'", "it's {x}", "'{'", std::string("a\0b", 3)};

struct Sample {
  vexa::i18n::Args ours;
  std::vector<icu::UnicodeString> names;
  std::vector<icu::Formattable> values;
  std::string shown;  // for failure messages
};

// Plural arguments take the number; the others take the number too, or the text.
Sample sample(const std::vector<vexa::i18n::Arg>& args, int64_t n, const std::string* text) {
  Sample s;
  for (const auto& a : args) {
    s.names.push_back(icu::UnicodeString::fromUTF8(a.Name));
    if (text && a.Kind != "plural") {
      s.ours[a.Name] = vexa::i18n::V(*text);
      s.values.emplace_back(icu::UnicodeString::fromUTF8(*text));
      s.shown += a.Name + "=" + *text + " ";
    } else {
      s.ours[a.Name] = vexa::i18n::V(n);
      s.values.emplace_back(n);
      s.shown += a.Name + "=" + std::to_string(n) + " ";
    }
  }
  return s;
}

std::string icuFormat(const icu::MessageFormat& f, const Sample& s) {
  icu::UnicodeString out;
  UErrorCode status = U_ZERO_ERROR;
  f.format(s.names.data(), s.values.data(), static_cast<int32_t>(s.names.size()), out, status);
  if (U_FAILURE(status)) return std::string("ICU error: ") + u_errorName(status);
  std::string text;
  out.toUTF8String(text);
  return text;
}

TEST(OracleTest, EveryMessageReadsAsICUFormatsIt) {
  const std::string langs[] = {"en", "ja", "zh-Hans"};
  int compared = 0;
  for (const auto& lang : langs) {
    auto data = files().Read(lang + ".json");
    ASSERT_TRUE(data.has_value()) << lang;
    auto doc = nlohmann::json::parse(data->begin(), data->end());
    UErrorCode tagStatus = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(lang, tagStatus);
    ASSERT_FALSE(U_FAILURE(tagStatus)) << lang;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      if (it.key()[0] == '@') continue;
      const std::string& text = it.value().get_ref<const std::string&>();
      // The framework keeps the message in its own language: it parses there.
      auto parsed = vexa::i18n::parseMessage(text);
      ASSERT_TRUE(parsed.has_value()) << lang << " " << it.key() << ": " << parsed.error().Message();
      std::string found;
      ASSERT_TRUE(Catalog()->Message(lang, it.key(), nullptr, &found)) << lang << " " << it.key();
      EXPECT_EQ(found, lang) << it.key();

      UErrorCode status = U_ZERO_ERROR;
      UParseError perr;
      icu::MessageFormat icu(icu::UnicodeString::fromUTF8(text), locale, perr, status);
      ASSERT_FALSE(U_FAILURE(status)) << lang << " " << it.key() << ": " << u_errorName(status);

      auto args = parsed->Args();
      std::vector<Sample> samples;
      for (int64_t n : kNumbers) {
        samples.push_back(sample(args, n, nullptr));
        for (const auto& t : kTexts) samples.push_back(sample(args, n, &t));
        if (args.empty()) break;
      }
      for (const auto& s : samples) {
        EXPECT_EQ(Catalog()->Format(lang, it.key(), s.ours), icuFormat(icu, s))
            << lang << " " << it.key() << " " << s.shown;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 3 * 900);
}

}  // namespace
}  // namespace dravo::locales
