/*
 * Tests catalogs from creation to concurrent use, with small in-memory file systems in place of
 * embedded ones. The cases cover fallback along the candidate chain, the exact texts of creation
 * errors, adding languages, and overriding a library's messages from a registered catalog.
 * Registrations and declared languages stay for the whole process, so the registry test compares
 * relative positions and not exact lists.
 */
#include "vexa/i18n/catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "vexa/internal/i18nlink/i18nlink.h"

namespace vexa::i18n {
namespace {

using base::embed::FS;

// Records a failure and returns null when creation fails; callers use the result without a check
// of their own.
std::shared_ptr<Catalog> mustCatalog(const FS& fs, std::string_view source = "en") {
  auto c = NewCatalog(fs, source);
  EXPECT_TRUE(c.has_value()) << (c ? "" : c.error().Message());
  return c ? *c : nullptr;
}

// Besides plain texts, the English file holds entries that loading drops: a message with a syntax
// error, a number and a metadata object.
const FS& appFiles() {
  static const FS fs({
      {"en.json", R"({"@@locale": "en", "hello": "Hello", "only_en": "English only",
                      "files": "{n, plural, one {# file} other {# files}}", "bad": "{oops", "num": 3,
                      "@hello": {"description": "greeting"}})"},
      {"de.json", R"({"hello": "Hallo", "files": "{n, plural, one {# Datei} other {# Dateien}}"})"},
  });
  return fs;
}

TEST(CatalogTest, LookupAlongTheChain) {
  auto c = mustCatalog(appFiles());
  EXPECT_EQ(c->Format("de-AT", "hello"), "Hallo");
  // German lacks this key, so the lookup goes on to the source language.
  EXPECT_EQ(c->Format("de-AT", "only_en"), "English only");
  EXPECT_EQ(c->Format("de-AT", "nowhere"), "nowhere");
  EXPECT_EQ(c->Format("de", "bad"), "bad");    // syntax errors are dropped
  EXPECT_EQ(c->Format("de", "num"), "num");    // non-string values too
  EXPECT_EQ(c->Format("de", "@hello"), "@hello");
  EXPECT_EQ(c->Format("", "hello"), "Hello");
  EXPECT_EQ(c->Format("fr", "hello"), "Hello");
  // The pseudo locale has no file; its text is the English one, altered while formatting.
  EXPECT_EQ(c->Format("en-XA", "hello"), "[Ĥéļļö one]");
  // The German file supplies the plural form, and the locale supplies the grouping dot in 1.234.
  EXPECT_EQ(c->Format("de", "files", {{"n", V(1234)}}), "1.234 Dateien");
  EXPECT_EQ(c->Format("de", "files", {{"n", V(1)}}), "1 Datei");
  EXPECT_EQ(c->Format("", "files", {{"n", V(2)}}), "2 files");
  // The cache serves repeated texts; it must give the same answer.
  EXPECT_EQ(c->Format("de-AT", "hello"), "Hallo");
  Message m;
  std::string lang;
  // There is no de-CH file, so the message comes from de, and lang reports that tag, not the
  // requested one.
  ASSERT_TRUE(c->Message("de-CH", "files", &m, &lang));
  EXPECT_EQ(lang, "de");
  EXPECT_FALSE(c->Message("de", "nowhere", nullptr, nullptr));
  EXPECT_EQ(c->Source(), "en");
  EXPECT_EQ(c->Languages(), (std::vector<std::string>{"en", "de"}));
}

// Compares whole error texts, since they tell a developer which file or argument to change.
TEST(CatalogTest, CreationErrors) {
  struct Case {
    FS fs;
    const char* source;
    const char* err;
  } cases[] = {
      {FS({{"de.json", "{}"}}), "en", "i18n: the catalog has no en.json, the messages of its source language"},
      {FS({{"EN.json", "{}"}}), "en", "i18n: EN.json is not named after a BCP 47 tag, as en.json or zh-Hant.json"},
      {FS({{"en_US.json", "{}"}}), "en", "i18n: en_US.json is not named after a BCP 47 tag, as en.json or zh-Hant.json"},
      {FS({{"en.json", "{}"}, {"en-XA.json", "{}"}}), "en",
       "i18n: en-XA.json: the pseudo locales come from the source language and have no files"},
      {FS({{"en.json", "{}"}}), "C", "i18n: the source language \"C\" is not a language"},
      {FS({{"en.json", "{}"}}), "ar-XB", "i18n: the source language \"ar-XB\" is not a language"},
  };
  for (const auto& c : cases) {
    auto r = NewCatalog(c.fs, c.source);
    ASSERT_FALSE(r.has_value()) << c.err;
    EXPECT_EQ(r.error().Message(), c.err);
  }
  // Creation succeeds here for three reasons: en_US has no .json ending and is not matched, file
  // contents are not parsed yet, and the source EN is normalized to en.
  EXPECT_TRUE(NewCatalog(FS({{"en_US", "x"}, {"en.json", "not json"}}), "EN").has_value());
  auto lib = newLibraryCatalog(FS({{"en.json", "{}"}}), "en", "a.b");
  ASSERT_FALSE(lib.has_value());
  EXPECT_EQ(lib.error().Message(), "i18n: \"a.b\" is not a namespace");
  EXPECT_FALSE(newLibraryCatalog(FS({{"en.json", "{}"}}), "en", "").has_value());
}

TEST(CatalogTest, Add) {
  auto c = mustCatalog(appFiles());
  // The new ja must not remain after the clash over de; the language list below confirms that.
  auto dup = c->Add(FS({{"ja.json", "{}"}, {"de.json", "{}"}}));
  ASSERT_FALSE(dup.has_value());
  EXPECT_EQ(dup.error().Message(), "i18n: the catalog has de already");
  EXPECT_EQ(c->Languages(), (std::vector<std::string>{"en", "de"}));
  ASSERT_TRUE(c->Add(FS({{"ar.json", R"({"hello": "مرحبا"})"}})).has_value());
  // The source stays in front, although ar sorts before en.
  EXPECT_EQ(c->Languages(), (std::vector<std::string>{"en", "ar", "de"}));
  EXPECT_EQ(c->Format("ar-EG", "hello"), "مرحبا");
  EXPECT_FALSE(c->Add(FS({{"bad name.json", "{}"}})).has_value());
}

// Follows one library message through its own text, an application's override, and an override
// added after registration.
TEST(CatalogTest, LibraryOverridesAndRegistry) {
  linkLibraryCatalogs();
  auto& make = i18nlink::NewLibraryCatalog();
  ASSERT_TRUE(static_cast<bool>(make));
  // Registrations last for the process: a namespace of its own keeps repeated runs apart.
  static int run = 0;
  std::string ns = "lib" + std::to_string(++run);
  auto any = make(FS({{"en.json", R"({"undo": "Undo", "redo": "Redo"})"},
                      {"de.json", R"({"undo": "Rückgängig", "redo": "Wiederholen"})"},
                      {"fr.json", R"({"undo": "Annuler"})"}}),
                  "en", ns);
  ASSERT_TRUE(any.has_value());
  // The factory returns shared_ptr<void>, so the cast restores the type while sharing ownership.
  auto lib = std::static_pointer_cast<Catalog>(*any);
  EXPECT_EQ(lib->Namespace(), ns);
  EXPECT_EQ(lib->Format("de", "undo"), "Rückgängig");

  // The application's files use the library's namespace as key prefix, as in lib1.undo.
  std::string appDe = R"({")" + ns + R"(.undo": "Zurück"})";
  std::string appPt = R"({")" + ns + R"(.undo": "Desfazer"})";
  auto app = mustCatalog(FS({{"en.json", R"({"title": "App"})"}, {"de.json", appDe}}));
  Register(app);
  // Gives the list's size for a missing tag, so the checks against Languages().size() prove that
  // the tag is there.
  auto position = [](std::string_view tag) {
    auto l = Languages();
    return std::find(l.begin(), l.end(), tag) - l.begin();
  };
  size_t before = Languages().size();
  Register(app);  // a second registration changes nothing
  EXPECT_EQ(Languages().size(), before);
  EXPECT_LT(position("en"), position("de"));
  EXPECT_LT(position("de"), static_cast<long>(Languages().size()));
  EXPECT_EQ(lib->Format("de", "undo"), "Zurück");
  // The application overrides undo but not redo, so this text still comes from the library.
  EXPECT_EQ(lib->Format("de", "redo"), "Wiederholen");
  EXPECT_EQ(lib->Format("fr", "undo"), "Annuler");
  // Neither catalog has ja, and the application's English file has no override, which leaves the
  // library's source text.
  EXPECT_EQ(lib->Format("ja", "undo"), "Undo");
  // Adding to a registered catalog must declare the language and also make the library's cached
  // results stale, or the next lookup of pt-BR could miss the override.
  ASSERT_TRUE(app->Add(FS({{"pt-BR.json", appPt}})).has_value());
  EXPECT_LT(position("de"), position("pt-BR"));
  EXPECT_LT(position("pt-BR"), static_cast<long>(Languages().size()));
  EXPECT_EQ(lib->Format("pt-BR", "undo"), "Desfazer");
  // The abort happens in a child process, so the test itself carries on.
  EXPECT_DEATH(Register(lib), "i18n: Register of the catalog of a library, namespace " + ns);
}

TEST(CatalogTest, LocaleFunc) {
  EXPECT_EQ(CurrentLocale(), "");
  SetLocaleFunc([] { return std::string("de"); });
  EXPECT_EQ(CurrentLocale(), "de");
  // The function is process-wide, so it is removed again to leave other tests unaffected.
  SetLocaleFunc(nullptr);
  EXPECT_EQ(CurrentLocale(), "");
}

// Eight threads share one catalog, so first loading, both caches and their clearing overlap.
TEST(CatalogTest, ConcurrentLookups) {
  auto c = mustCatalog(appFiles());
  std::vector<std::thread> ts;
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([c, i] {
      for (int j = 0; j < 200; ++j) {
        EXPECT_EQ(c->Format(i % 2 ? "de" : "en", "hello"), i % 2 ? "Hallo" : "Hello");
        // j stays below 1000, so no grouping separator appears and to_string matches the formatted
        // number.
        EXPECT_EQ(c->Format("de", "files", {{"n", V(j)}}), std::to_string(j) + (j == 1 ? " Datei" : " Dateien"));
        // 200 distinct locales exceed the limit of 64 candidate lists and force clearing while
        // other threads read.
        c->Format("xx-" + std::to_string(j), "hello");  // overflows the candidate cache
      }
    });
  for (auto& t : ts) t.join();
}

}  // namespace
}  // namespace vexa::i18n
