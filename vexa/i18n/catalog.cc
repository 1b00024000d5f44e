/*
 * Builds message catalogs from embedded JSON files, finds the text for a locale and key, and
 * formats it. Creating a catalog checks file names; a file's contents are parsed when a lookup
 * first reaches it. Format goes through lookup, which walks the tags from candidatesFor and, in a
 * catalog with a namespace, asks the registered catalogs before the catalog itself. Candidate
 * lists and texts without arguments are cached under the registry's version, so Add and Register
 * raise that number once their change is in place. Language sets are copied and swapped whole, so
 * lookups do not need addMu_.
 */
#include "vexa/i18n/catalog.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/filepath.h"
#include "base/format.h"
#include "vexa/i18n/locale.h"
#include "vexa/i18n/pseudo.h"
#include "vexa/internal/i18nlink/i18nlink.h"

namespace vexa::i18n {
namespace {

constexpr size_t kMaxCandidates = 64;
constexpr size_t kMaxTexts = 4096;

// The mutex guards the vector. The version is atomic so that cache checks can read it without the
// lock.
struct registryState {
  std::mutex mu;
  std::vector<std::shared_ptr<Catalog>> catalogs;
  std::atomic<uint64_t> version{0};
};
// Allocated on first use and never deleted, so code that still runs while static objects are
// destroyed at exit finds it intact.
registryState& registry() {
  static auto* r = new registryState();
  return *r;
}

struct languagesState {
  std::mutex mu;
  std::vector<std::string> list;
};
languagesState& languages() {
  static auto* l = new languagesState();
  return *l;
}

// Read on every message an application formats.
std::atomic<std::shared_ptr<const LocaleFunc>>& localeFuncSlot() {
  static auto* f = new std::atomic<std::shared_ptr<const LocaleFunc>>();
  return *f;
}

// Appends tags not yet in the list, the source first, so the order is that of first declaration
// across catalogs. Empty tags are skipped.
void declare(const std::string& source, const std::vector<std::string>& others) {
  auto& l = languages();
  std::lock_guard lock(l.mu);
  auto add = [&](const std::string& t) {
    if (!t.empty() && std::find(l.list.begin(), l.list.end(), t) == l.list.end()) l.list.push_back(t);
  };
  add(source);
  for (const auto& t : others) add(t);
}

// Maps each tag to an unparsed langMsgs. The file system is copied once and shared by the entries,
// because load reads from it long after the caller's object may be gone.
base::Result<std::map<std::string, std::shared_ptr<langMsgs>, std::less<>>> catalogFiles(const base::embed::FS& fsys) {
  auto shared = std::make_shared<const base::embed::FS>(fsys);
  std::map<std::string, std::shared_ptr<langMsgs>, std::less<>> out;
  for (const auto& name : shared->Glob("*.json")) {
    std::string stripped = name.substr(0, name.size() - 5);
    std::string tag = Normalize(stripped);
    // The name must already be in normal form: EN.json becomes en, which differs from EN, and is
    // rejected. Lookups search by normalized tag, so one language cannot appear under two
    // spellings.
    if (tag.empty() || tag != stripped)
      return base::Err(base::Errorf("i18n: %s is not named after a BCP 47 tag, as en.json or zh-Hant.json", name));
    if (IsPseudo(tag))
      return base::Err(base::Errorf("i18n: %s: the pseudo locales come from the source language and have no files", name));
    auto m = std::make_shared<langMsgs>();
    m->fsys = shared;
    m->file = name;
    out[tag] = std::move(m);
  }
  return out;
}

// Fills msgs once, on first use. An unreadable or malformed file leaves the map empty instead of
// reporting an error, so lookups move on to the next candidate tag. After this returns, msgs may
// be read without a lock.
void load(langMsgs* m) {
  m->once.Do([m] {
    auto data = m->fsys->Read(base::filepath::Clean(m->file));
    if (!data) return;
    // The last argument turns exceptions off; a syntax error then shows up as a discarded value.
    nlohmann::json doc = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
      // Keys starting with @ hold metadata, such as @@locale or a description, and are not
      // messages.
      if (!it.key().empty() && it.key()[0] == '@') continue;
      if (!it.value().is_string()) continue;
      auto msg = parseMessage(it.value().get_ref<const std::string&>());
      if (msg) m->msgs.insert_or_assign(it.key(), std::move(*msg));
    }
  });
}

// Puts the source first and the other tags after it: source en with files ar, de and en gives en,
// ar, de. Register relies on that first place.
std::shared_ptr<const langSet> makeSet(const std::string& source,
                                       std::map<std::string, std::shared_ptr<langMsgs>, std::less<>> data) {
  auto set = std::make_shared<langSet>();
  set->langs.push_back(source);
  for (const auto& [tag, _] : data)
    if (tag != source) set->langs.push_back(tag);  // map order is byte order
  set->data = std::move(data);
  return set;
}

base::Result<std::shared_ptr<Catalog>> makeCatalog(const base::embed::FS& fsys, std::string_view source,
                                                   std::string ns) {
  std::string tag = Normalize(source);
  if (tag.empty() || IsPseudo(tag)) return base::Err(base::Errorf("i18n: the source language %q is not a language", source));
  auto files = TRY(catalogFiles(fsys));
  if (!files.count(tag)) return base::Err(base::Errorf("i18n: the catalog has no %s.json, the messages of its source language", tag));
  auto set = makeSet(tag, std::move(files));
  return std::make_shared<Catalog>(tag, std::move(ns), std::move(set));
}

// Runs the link during static initialization, so the factory is in place without a call from the
// application.
const bool linkedAtStart = (linkLibraryCatalogs(), true);

}  // namespace

Catalog::Catalog(std::string source, std::string ns, std::shared_ptr<const langSet> set)
    : source_(std::move(source)), namespace_(std::move(ns)), set_(std::move(set)) {}

base::Result<std::shared_ptr<Catalog>> NewCatalog(const base::embed::FS& fsys, std::string_view source) {
  linkTimes();
  return makeCatalog(fsys, source, "");
}

base::Result<std::shared_ptr<Catalog>> newLibraryCatalog(const base::embed::FS& fsys, std::string_view source,
                                                         std::string_view ns) {
  // The namespace becomes a key prefix, as in lib.undo, so it may hold no dot of its own. Nor
  // could an override starting with @ be found, since load drops such keys.
  if (ns.empty() || ns.find_first_of(".@ ") != std::string_view::npos)
    return base::Err(base::Errorf("i18n: %q is not a namespace", ns));
  return makeCatalog(fsys, source, std::string(ns));
}

void linkLibraryCatalogs() {
  (void)linkedAtStart;
  auto& fn = i18nlink::NewLibraryCatalog();
  static std::once_flag once;
  std::call_once(once, [&fn] {
    if (fn) return;
    // Returns the catalog as shared_ptr<void>, so the signature does not mention Catalog. Callers
    // cast it back with static_pointer_cast, and ownership is kept.
    fn = [](const base::embed::FS& fsys, std::string_view source,
            std::string_view ns) -> base::Result<std::shared_ptr<void>> {
      auto c = TRY(newLibraryCatalog(fsys, source, ns));
      return std::static_pointer_cast<void>(c);
    };
  });
}

// Adds the given languages all together or not at all. Adding ja and de to a catalog that has de
// fails and leaves ja out too, because the work is done on a copy.
base::Status Catalog::Add(const base::embed::FS& fsys) {
  auto files = TRY(catalogFiles(fsys));
  std::vector<std::string> added;
  {
    std::lock_guard lock(addMu_);
    auto cur = langs();
    auto data = cur->data;
    for (auto& [tag, m] : files) {
      if (cur->data.count(tag)) return base::Err(base::Errorf("i18n: the catalog has %s already", tag));
      data[tag] = m;
      added.push_back(tag);
    }
    // Publishes the new set in one step. The copied map shares its langMsgs with the old one, so
    // files parsed before are not parsed again.
    std::atomic_store(&set_, makeSet(source_, std::move(data)));
  }
  std::sort(added.begin(), added.end());
  bool registered;
  {
    auto& r = registry();
    std::lock_guard lock(r.mu);
    // Raised even when this catalog is not registered, since its own caches compare against the
    // same number. It must follow the swap: otherwise a lookup could cache the old answer under
    // the new version.
    r.version.fetch_add(1);
    registered = std::find(r.catalogs.begin(), r.catalogs.end(), shared_from_this()) != r.catalogs.end();
  }
  if (registered) declare(source_, added);
  return base::Ok();
}

// Makes an application's catalog a source of overrides for library catalogs; c must not be null.
// Registering twice has no effect, and the order of registration decides which override is found
// first.
void Register(const std::shared_ptr<Catalog>& c) {
  if (!c->Namespace().empty()) {
    std::string msg = "i18n: Register of the catalog of a library, namespace " + c->Namespace();
    std::fprintf(stderr, "%s\n", msg.c_str());
    std::abort();
  }
  {
    auto& r = registry();
    std::lock_guard lock(r.mu);
    if (std::find(r.catalogs.begin(), r.catalogs.end(), c) != r.catalogs.end()) return;
    r.catalogs.push_back(c);
    r.version.fetch_add(1);
  }
  auto all = c->Languages();
  declare(c->Source(), std::vector<std::string>(all.begin() + 1, all.end()));
}

// An empty function is stored as null, which makes CurrentLocale return an empty string.
void SetLocaleFunc(LocaleFunc f) {
  std::shared_ptr<const LocaleFunc> p = f ? std::make_shared<const LocaleFunc>(std::move(f)) : nullptr;
  localeFuncSlot().store(std::move(p));
}

std::string CurrentLocale() {
  // The loaded pointer keeps the function alive during the call, even if another thread replaces
  // it meanwhile.
  auto f = localeFuncSlot().load();
  return f ? (*f)() : std::string();
}

std::vector<std::string> Languages() {
  auto& l = languages();
  std::lock_guard lock(l.mu);
  return l.list;
}

std::vector<std::string> Catalog::Languages() const { return langs()->langs; }

std::vector<Catalog::lookupSource> Catalog::sources() {
  std::vector<lookupSource> out;
  if (namespace_.empty()) {
    out.push_back({shared_from_this(), ""});
    return out;
  }
  {
    auto& r = registry();
    std::lock_guard lock(r.mu);
    for (const auto& c : r.catalogs) out.push_back({c, namespace_ + "."});
  }
  out.push_back({shared_from_this(), ""});
  return out;
}

// Returns the tags to try for a locale, best first and without duplicates. The cache key is the
// locale as passed in, so two spellings of one tag take two entries.
Catalog::tagList Catalog::candidatesFor(std::string_view locale, const std::vector<lookupSource>* given) {
  // Read before the work starts: if a catalog changes meanwhile, the list is stored under the old
  // version and rebuilt on the next call.
  uint64_t version = registry().version.load();
  {
    std::lock_guard lock(candMu_);
    auto it = cands_.find(locale);
    if (it != cands_.end() && it->second.version == version) return it->second.tags;
  }
  std::vector<lookupSource> self;
  if (!given) self.push_back({shared_from_this(), ""});
  const std::vector<lookupSource>& srcs = given ? *given : self;
  std::string cut(cutTag(Normalize(locale)));
  std::vector<std::string> tags;
  auto addChain = [&](std::string_view t) {
    for (auto& c : chain(t))
      if (std::find(tags.begin(), tags.end(), c) == tags.end()) tags.push_back(std::move(c));
  };
  if (!cut.empty() && !IsPseudo(cut)) {
    addChain(cut);
    for (const auto& s : srcs) {
      auto ls = s.catalog->Languages();
      if (std::find(ls.begin(), ls.end(), cut) != ls.end()) continue;
      // A source lacking the exact tag contributes its closest language, so files that the plain
      // chain would miss are still tried.
      std::string best = Match({cut}, ls);
      if (!best.empty()) addChain(best);
    }
  }
  // For a library, the source language of the first registered catalog comes before the library's
  // own.
  if (srcs.size() > 1) addChain(srcs.front().catalog->Source());
  addChain(source_);
  auto list = std::make_shared<const std::vector<std::string>>(std::move(tags));
  {
    std::lock_guard lock(candMu_);
    // Tested before the insert, so the map peaks at 65 lists. The lists are shared pointers, so
    // clearing does not disturb callers that hold one.
    if (cands_.size() > kMaxCandidates) cands_.clear();
    cands_.insert_or_assign(std::string(locale), candidates{version, list});
  }
  return list;
}

const i18n::Message* Catalog::lookup(std::string_view locale, std::string_view key, std::string* lang) {
  if (namespace_.empty()) {
    // The common case, an application's catalog: only its own files, keys as they are.
    auto tags = candidatesFor(locale, nullptr);
    auto set = langs();
    for (const auto& tag : *tags) {
      auto it = set->data.find(tag);
      if (it == set->data.end()) continue;
      langMsgs* m = it->second.get();
      load(m);
      auto mi = m->msgs.find(key);
      if (mi == m->msgs.end()) continue;
      if (lang) *lang = tag;
      return &mi->second;
    }
    return nullptr;
  }
  auto srcs = sources();
  for (const auto& tag : *candidatesFor(locale, &srcs)) {
    // Sources are the inner loop, so language outweighs origin: a library's own German text wins
    // over an application's English override.
    for (const auto& s : srcs) {
      auto set = s.catalog->langs();
      auto it = set->data.find(tag);
      if (it == set->data.end()) continue;
      langMsgs* m = it->second.get();
      load(m);
      std::string full = s.prefix + std::string(key);
      auto mi = m->msgs.find(full);
      if (mi == m->msgs.end()) continue;
      if (lang) *lang = tag;
      // Language sets are replaced, never changed, and a file's messages never change after
      // loading; keep the set alive through the catalog's shared ownership of it.
      return &mi->second;
    }
  }
  return nullptr;
}

bool Catalog::Message(std::string_view locale, std::string_view key, i18n::Message* msg, std::string* lang) {
  std::string found;
  const i18n::Message* m = lookup(locale, key, &found);
  if (!m) return false;
  if (msg) *msg = *m;
  if (lang) *lang = found;
  return true;
}

// Returns the key itself when no text is found. Results without arguments are cached, including
// such keys.
std::string Catalog::Format(std::string_view locale, std::string_view key, const Args& args) {
  auto formatNow = [&]() -> std::string {
    std::string lang;
    const i18n::Message* m = lookup(locale, key, &lang);
    if (!m) return std::string(key);
    // With an empty locale, values are formatted by the rules of the language the text was found
    // in.
    return m->format(locale.empty() ? std::string_view(lang) : locale, lang, args);
  };
  if (!args.empty()) return formatNow();
  uint64_t version = registry().version.load();
  {
    std::shared_lock lock(textMu_);
    if (textsVersion_ == version) {
      if (auto byLocale = texts_.find(locale); byLocale != texts_.end()) {
        if (auto it = byLocale->second.find(key); it != byLocale->second.end()) return it->second;
      }
    }
  }
  std::string text = formatNow();
  std::unique_lock lock(textMu_);
  // Dropping everything on a version change keeps texts of different versions from mixing; at 4096
  // texts the cache also starts over.
  if (textsVersion_ != version || textsCount_ >= kMaxTexts) {
    texts_.clear();
    textsCount_ = 0;
    textsVersion_ = version;
  }
  auto byLocale = texts_.find(locale);
  if (byLocale == texts_.end()) byLocale = texts_.emplace(std::string(locale), decltype(texts_)::mapped_type()).first;
  // Counts new keys only; two threads that format the same text at once add one.
  if (byLocale->second.insert_or_assign(std::string(key), text).second) ++textsCount_;
  return text;
}

}  // namespace vexa::i18n
