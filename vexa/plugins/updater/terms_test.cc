// The built-in translations use the desktop's words: each key term is read from GNOME's installed
// catalogs (the shell's, the settings' and GTK's) and looked for in the prompt's text, so the
// catalogs stay the only source of the terms and nothing of them is kept here.

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "vexa/plugins/updater/strings.h"

namespace vexa::updater {
namespace {

// A GNU message catalog (.mo) held whole; lookups scan its table of originals.
class moCatalog {
 public:
  static base::Result<moCatalog> Read(const std::string& path) {
    auto data = base::ReadRegularFile(path, 32 << 20);
    if (!data) return base::Err(data.error());
    moCatalog c;
    c.data_ = std::move(*data);
    uint32_t magic = 0;
    if (!c.word(0, magic) || (magic != 0x950412de && magic != 0xde120495)) {
      return base::Err(path + " is not a message catalog");
    }
    c.swap_ = magic == 0xde120495;
    if (!c.word(8, c.count_) || !c.word(12, c.originals_) || !c.word(16, c.translations_) ||
        uint64_t(c.count_) * 8 > c.data_.size()) {
      return base::Err(path + " is truncated");
    }
    for (uint32_t i = 0; i < c.count_; i++) {
      if (!c.entry(c.originals_, i) || !c.entry(c.translations_, i)) {
        return base::Err(path + ": entry " + std::to_string(i) + " lies outside the file");
      }
    }
    return c;
  }

  // The translation of key ("context\x04id" for an id with a context); for a plural entry its
  // singular. Untranslated ids have none.
  std::optional<std::string> find(std::string_view key) const {
    for (uint32_t i = 0; i < count_; i++) {
      std::string_view id = *entry(originals_, i);
      if (id.substr(0, id.find('\0')) != key) continue;
      std::string_view s = *entry(translations_, i);
      s = s.substr(0, s.find('\0'));
      if (s.empty()) return std::nullopt;
      return std::string(s);
    }
    return std::nullopt;
  }

 private:
  bool word(uint64_t at, uint32_t& out) const {
    if (at + 4 > data_.size()) return false;
    std::memcpy(&out, data_.data() + at, 4);
    if (swap_) out = __builtin_bswap32(out);
    return true;
  }
  std::optional<std::string_view> entry(uint32_t table, uint32_t i) const {
    uint32_t len = 0, at = 0;
    if (!word(uint64_t(table) + 8 * uint64_t(i), len) || !word(uint64_t(table) + 8 * uint64_t(i) + 4, at) ||
        uint64_t(at) + len > data_.size()) {
      return std::nullopt;
    }
    return std::string_view(data_).substr(at, len);
  }

  std::string data_;
  bool swap_ = false;
  uint32_t count_ = 0, originals_ = 0, translations_ = 0;
};

// Our language tags and the locale folders GNOME's catalogs use for them.
constexpr std::pair<const char*, const char*> kLocales[] = {
    {"de", "de"}, {"es", "es"}, {"fr", "fr"}, {"it", "it"}, {"ja", "ja"},       {"ko", "ko"},          {"nl", "nl"},
    {"pl", "pl"}, {"pt-BR", "pt_BR"}, {"ru", "ru"}, {"tr", "tr"}, {"uk", "uk"}, {"zh-Hans", "zh_CN"}, {"zh-Hant", "zh_TW"},
};

struct termRow {
  std::string Strings::*field;
  const char* domain;
  const char* key;  // msgid, "context\x04msgid" where GNOME gives one
  bool whole;       // the field is exactly GNOME's text, not merely containing it
  // Where inflection keeps GNOME's text from appearing as it is, the shared part of the word
  // (checked to be in GNOME's text too): "locale=stem" pairs.
  std::vector<std::pair<const char*, const char*>> stems = {};
};

// Lower case by the language's rules (Turkish İ), accelerator marks ("_O", "(_O)") dropped.
std::string plain(const std::string& s, const char* locale) {
  std::string t;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '(' && i + 3 < s.size() && s[i + 1] == '_' && s[i + 3] == ')') {
      i += 3;
      continue;
    }
    if (s[i] != '_') t += s[i];
  }
  while (!t.empty() && t.back() == ' ') t.pop_back();
  std::string out;
  icu::UnicodeString::fromUTF8(t).toLower(icu::Locale(locale)).toUTF8String(out);
  return out;
}

TEST(TermsTest, TranslationsUseGnomesTerms) {
  const termRow rows[] = {
      {&Strings::OK, "gtk30", "_OK", true},
      {&Strings::Cancel, "gnome-shell", "Cancel", true},
      {&Strings::Install, "gnome-shell", "Install", false},
      {&Strings::Relaunch, "gnome-shell", "search-result\x04Restart", false},
      {&Strings::Downloading, "gnome-shell", "Downloading", false, {{"de", "herunter"}, {"ja", "ダウンロード"}, {"zh_CN", "下载"}}},
      {&Strings::Title,
       "gnome-control-center-2.0",
       "Software Updates",
       false,
       {{"de", "aktualisierung"},
        {"es", "actualizaci"},
        {"fr", "à jour logiciel"},
        {"it", "aggiornament"},
        {"ja", "アップデート"},
        {"nl", "software-update"},
        {"pl", "aktualizac"},
        {"pt_BR", "atualiza"},
        {"tr", "yazılım güncelleme"}}},
  };
  std::string missing;
  for (const auto& [lang, locale] : kLocales) {
    const Strings& ours = translations().at(lang);
    for (const auto& row : rows) {
      const std::string path = std::string("/usr/share/locale/") + locale + "/LC_MESSAGES/" + row.domain + ".mo";
      if (!base::FileExists(path)) {
        missing += " " + path;
        continue;
      }
      auto catalog = moCatalog::Read(path);
      ASSERT_TRUE(catalog) << catalog.error().Message();
      std::string key = row.key;
      auto theirs = catalog->find(key);
      ASSERT_TRUE(theirs) << path << " has no translation of \"" << key.substr(key.find('\x04') + 1) << "\"";
      std::string term = plain(*theirs, locale), text = plain(ours.*row.field, locale);
      for (const auto& [l, stem] : row.stems) {
        if (std::string_view(l) != locale) continue;
        ASSERT_NE(term.find(stem), std::string::npos) << path << ": \"" << *theirs << "\" lacks \"" << stem << "\"";
        term = stem;
      }
      if (row.whole) {
        EXPECT_EQ(text, term) << lang << ": \"" << ours.*row.field << "\", GNOME says \"" << *theirs << "\"";
      } else {
        EXPECT_NE(text.find(term), std::string::npos)
            << lang << ": \"" << ours.*row.field << "\" lacks GNOME's \"" << term << "\"";
      }
    }
  }
  if (!missing.empty()) {
    if (base::testutil::InCI()) FAIL() << "GNOME's catalogs are missing (./dev setup installs them):" << missing;
    GTEST_SKIP() << "GNOME's catalogs are missing (./dev setup installs them):" << missing;
  }
}

TEST(TermsTest, CatalogReaderRefusesDamagedFiles) {
  const std::string gtk = "/usr/share/locale/de/LC_MESSAGES/gtk30.mo";
  auto whole = base::ReadFile(gtk);
  if (!whole) {
    if (base::testutil::InCI()) FAIL() << gtk << " is missing (./dev setup installs it)";
    GTEST_SKIP() << gtk << " is missing";
  }
  base::testutil::TempDir dir;
  struct damage {
    const char* name;
    std::string bytes;
    const char* error;
  };
  std::string flipped = *whole;
  flipped[0] ^= 0x01;
  const damage cases[] = {
      {"empty", "", "is not a message catalog"},
      {"magic", flipped, "is not a message catalog"},
      {"header", whole->substr(0, 10), "is truncated"},
      {"strings", whole->substr(0, whole->size() / 2), "lies outside the file"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.path() + "/" + c.name + ".mo";
    ASSERT_TRUE(base::WriteFile(path, c.bytes));
    auto r = moCatalog::Read(path);
    ASSERT_FALSE(r) << c.name;
    EXPECT_NE(r.error().Message().find(c.error), std::string::npos) << c.name << ": " << r.error().Message();
  }
  auto good = moCatalog::Read(gtk);
  ASSERT_TRUE(good);
  EXPECT_FALSE(good->find("no such text in any catalog"));
}

}  // namespace
}  // namespace vexa::updater
