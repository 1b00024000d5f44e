#pragma once

// Message catalogs: one JSON file of ICU MessageFormat texts per language, looked up along a
// locale's candidate chain and formatted with named arguments.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/embed.h"
#include "base/error.h"
#include "base/once.h"
#include "vexa/i18n/message.h"

namespace vexa::i18n {

// Hashes texts and their views alike, so that lookups by a view allocate nothing.
struct textHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct langMsgs {
  std::shared_ptr<const base::embed::FS> fsys;
  std::string file;
  base::Once once;
  std::unordered_map<std::string, Message, textHash, std::equal_to<>> msgs;
};

struct langSet {
  std::vector<std::string> langs;  // source first, then the others in byte order
  std::map<std::string, std::shared_ptr<langMsgs>, std::less<>> data;
};

class Catalog : public std::enable_shared_from_this<Catalog> {
 public:
  base::Status Add(const base::embed::FS& fsys);
  std::string Format(std::string_view locale, std::string_view key, const Args& args = {});
  // The parsed message, the tag of the file it came from, and whether one was found.
  bool Message(std::string_view locale, std::string_view key, i18n::Message* msg, std::string* lang);
  const std::string& Source() const { return source_; }
  const std::string& Namespace() const { return namespace_; }
  std::vector<std::string> Languages() const;

  // Internal: construction goes through NewCatalog and newLibraryCatalog.
  Catalog(std::string source, std::string ns, std::shared_ptr<const langSet> set);

 private:
  struct lookupSource {
    std::shared_ptr<Catalog> catalog;
    std::string prefix;
  };
  using tagList = std::shared_ptr<const std::vector<std::string>>;
  struct candidates {
    uint64_t version = 0;
    tagList tags;
  };

  std::shared_ptr<const langSet> langs() const { return std::atomic_load(&set_); }
  std::vector<lookupSource> sources();
  // srcs is null for a catalog without namespace, which looks only in itself.
  tagList candidatesFor(std::string_view locale, const std::vector<lookupSource>* srcs);
  const i18n::Message* lookup(std::string_view locale, std::string_view key, std::string* lang);

  std::string source_;
  std::string namespace_;
  std::shared_ptr<const langSet> set_;
  std::mutex addMu_;
  std::mutex candMu_;
  std::map<std::string, candidates, std::less<>> cands_;
  // Texts without arguments by locale, then key: looked up without allocating.
  std::shared_mutex textMu_;
  std::unordered_map<std::string, std::unordered_map<std::string, std::string, textHash, std::equal_to<>>, textHash,
                     std::equal_to<>>
      texts_;
  size_t textsCount_ = 0;
  uint64_t textsVersion_ = 0;
};

base::Result<std::shared_ptr<Catalog>> NewCatalog(const base::embed::FS& fsys, std::string_view source);
base::Result<std::shared_ptr<Catalog>> newLibraryCatalog(const base::embed::FS& fsys, std::string_view source,
                                                         std::string_view ns);
void Register(const std::shared_ptr<Catalog>& c);

using LocaleFunc = std::function<std::string()>;
void SetLocaleFunc(LocaleFunc f);
// The current locale from the installed function, or empty when none is installed.
std::string CurrentLocale();
// The languages declared by registered catalogs, in order of first declaration.
std::vector<std::string> Languages();

// Installs newLibraryCatalog into vexa/internal/i18nlink (also done at start-up).
void linkLibraryCatalogs();

}  // namespace vexa::i18n
