/*
 * Checks the framework's messages in English, in two translation packages and under an
 * application's catalog. The tests share process-wide state: Catalog() is one object, and what the
 * Load calls and i18n::Register add is not taken out again here, so later tests in the same
 * process can see it. Lookups go through Messages with a language tag, while the completeness test
 * also compares the catalog with the embedded English file.
 */
#include "vexa/internal/l10n/l10n.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "vexa/locales/ja/ja.h"
#include "vexa/locales/zh-Hans/zh_hans.h"

namespace vexa::l10n {

// Declared again as in l10n.cc because l10n.h does not offer it; the two signatures must agree.
const base::embed::FS& embedded();

namespace {

TEST(L10nTest, English) {
  Messages m{"en"};
  EXPECT_EQ(m.Matches(3, 12), "3 of 12");
  EXPECT_EQ(m.Line(12345), "Line 12345");
  EXPECT_EQ(m.UntitledNumbered(2), "Untitled 2");
  EXPECT_EQ(m.ColorName("teal"), "Teal");
  // A colour without a text of its own comes back as its name.
  EXPECT_EQ(m.ColorName("mauve"), "mauve");
  EXPECT_EQ(m.DocumentFailed("moved", "a.txt"), "The document “a.txt” could not be moved.");
  // An action without its own wording takes the one for saving.
  EXPECT_EQ(m.DocumentFailed("printed", "a.txt"), "The document “a.txt” could not be saved.");
  EXPECT_EQ(m.ColorValue(0.5, 0.25), "50% saturation, 25% brightness");
  EXPECT_EQ(m.DecimalPlaces(1), "Use at most 1 decimal place");
  EXPECT_EQ(m.DecimalPlaces(2), "Use at most 2 decimal places");
  EXPECT_EQ(m.UnmodifiedLines(1234), "1,234 unmodified lines");
  // Line numbers are written without grouping, unlike the count 1,234 above.
  EXPECT_EQ(m.CurrentLine(1200, 34567, 8), "Current line 1200 of 34567, column 8");
  EXPECT_EQ(m.MenuHide("Nuvi"), "Hide Nuvi");
  EXPECT_EQ(m.SelectAll(), "Select All");
  EXPECT_EQ(m.DontSave(), "Don’t Save");
  EXPECT_EQ(m.MenuOpen(), "Open…");
  EXPECT_EQ(Messages{""}.Ok(), "OK");
  EXPECT_EQ(Catalog()->Namespace(), "vexa");
  EXPECT_EQ(Languages(), (std::vector<std::string>{"ja", "zh-Hans", "zh-Hant"}));
}

// Every translation parses, has every key, and keeps the placeholders of the English text.
TEST(L10nTest, TranslationsAreComplete) {
  locales::ja::Load();
  locales::zh_hans::Load();
  auto en = nlohmann::json::parse(*embedded().Read("messages/en.json"));
  // Adding or removing a message means changing this count.
  EXPECT_EQ(en.size(), 193u);
  EXPECT_EQ(Catalog()->Languages(), (std::vector<std::string>{"en", "ja", "zh-Hans"}));
  for (const char* lang : {"ja", "zh-Hans"}) {
    for (auto it = en.begin(); it != en.end(); ++it) {
      i18n::Message want, got;
      std::string from;
      ASSERT_TRUE(Catalog()->Message(lang, it.key(), &got, &from)) << lang << " " << it.key();
      // Without this, a fallback to English would pass for a translation.
      EXPECT_EQ(from, lang) << it.key();
      auto w = i18n::parseMessage(it.value().get<std::string>());
      ASSERT_TRUE(w.has_value());
      // Sorted, since a translation may reorder its placeholders but must keep their names and
      // kinds.
      auto names = [](const std::vector<i18n::Arg>& args) {
        std::vector<std::string> out;
        for (const auto& a : args) out.push_back(a.Name + ":" + a.Kind);
        std::sort(out.begin(), out.end());
        return out;
      };
      EXPECT_EQ(names(got.Args()), names(w->Args())) << lang << " " << it.key();
      // Select forms stay as in English; a plural keeps its other case.
      for (const auto& a : w->Args()) {
        if (a.Kind == "select") {
          EXPECT_EQ(got.Cases(a.Name), w->Cases(a.Name)) << lang << " " << it.key();
        }
        if (a.Kind == "plural") {
          auto cases = got.Cases(a.Name);
          EXPECT_NE(std::find(cases.begin(), cases.end(), "other"), cases.end()) << lang << " " << it.key();
        }
      }
    }
  }
  EXPECT_EQ(Messages{"ja"}.Undo(), "取り消す");
  // A tag with a region finds the broader language: ja-JP reads ja.
  EXPECT_EQ(Messages{"ja-JP"}.MenuHide("Nuvi"), "Nuviを非表示");
  EXPECT_EQ(Messages{"zh-CN"}.Copy(), "拷贝");
  EXPECT_EQ(Messages{"zh-Hans-SG"}.DecimalPlaces(3), "最多使用3位小数");
  EXPECT_EQ(Messages{"zh-TW"}.Copy(), "Copy");  // no Traditional Chinese file
  EXPECT_EQ(Messages{"en-XA"}.Undo(), "[Ûñðö one]");
}

TEST(L10nTest, ApplicationOverrides) {
  auto app = i18n::NewCatalog(base::embed::FS({{"en.json", R"({"vexa.menuQuitApp": "Leave {app}"})"},
                                              {"de.json", R"({"vexa.menuQuitApp": "{app} verlassen"})"}}),
                              "en");
  ASSERT_TRUE(app.has_value());
  i18n::Register(*app);
  EXPECT_EQ(Messages{"de"}.MenuQuitApp("Nuvi"), "Nuvi verlassen");
  EXPECT_EQ(Messages{"en"}.MenuQuitApp("Nuvi"), "Leave Nuvi");
  // The application's German file has no text for this key, so the English one is used.
  EXPECT_EQ(Messages{"de"}.MenuAbout("Nuvi"), "About Nuvi");
}

}  // namespace
}  // namespace vexa::l10n
