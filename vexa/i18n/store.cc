/*
 * Serves locale data from two embedded compressed blobs, one for locale tables and numbers, one
 * for dates and autonyms. Each blob is inflated once, on first use, and the results are string
 * views into memory that is never freed. A locale text becomes a localeKey through keyOf, which
 * caches it; the key's data index leads through dataAt to a table of slots, filled from the locale
 * and then its parents up to the root. Date slots are added later by withDates. Damaged embedded
 * data ends the program.
 */
#include "vexa/i18n/store.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "base/embed.h"
#include "vexa/i18n/locale.h"
#include "vexa/i18n/pseudo.h"

namespace vexa::i18n {

// Declared outside the unnamed namespace; inside it, this would name a different function with
// internal linkage.
const base::embed::FS& cldrFiles();

namespace {

#include "vexa/i18n/store_layout.inc"

// The entries of locale j run from starts[j] up to starts[j + 1], so the last locale needs one
// more element as its end.
static_assert(std::size(fmtNumberStarts) == kLocaleCount + 1);
static_assert(std::size(fmtDateStarts) == kLocaleCount + 1);
static_assert(std::size(kWeekRegions) == std::size(kWeekValues));
static_assert(std::size(kHourKeys) == std::size(kHourValues));

constexpr std::string_view kSkeletons[] = {
    "E",      "EEEEd",     "EHm",        "EHms",      "Ed",        "Eh",       "Ehm",     "Ehms",
    "H",      "HHmm",      "HHmmss",     "Hm",        "Hms",       "Hmsv",     "Hmsvvvv", "Hmv",
    "Hmvvvv", "Hv",        "M",          "MEEEEd",    "MEd",       "MMM",      "MMMEEEEd", "MMMEd",
    "MMMM",   "MMMMEEEEd", "MMMMEd",     "MMMMd",     "MMMMdd",    "MMMd",     "MMMdd",   "MMd",
    "MMdd",   "Md",        "Mdd",        "d",         "h",         "hm",       "hms",     "hmsv",
    "hmsvvvv", "hmv",      "hmvvvv",     "hv",        "mmss",      "ms",       "y",       "yM",
    "yMEEEEd", "yMEd",     "yMM",        "yMMM",      "yMMMEEEEd", "yMMMEd",   "yMMMM",   "yMMMMEEEEd",
    "yMMMMEd", "yMMMMccccd", "yMMMMd",   "yMMMd",     "yMMdd",     "yMd"};
static_assert(std::size(kSkeletons) == 62);

[[noreturn]] void fatal(std::string_view msg) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(msg.size()), msg.data());
  std::abort();
}

struct store {
  // Must be in ascending order for the binary search in localeIndex; the root's empty tag sorts
  // before all others.
  std::vector<std::string_view> locales;  // root first
  // Runs parallel to locales and holds indexes into it.
  std::vector<uint16_t> parents;
  pool numbers;
  pool dates;
  std::vector<std::string_view> autonymTags;
  std::vector<uint16_t> autonyms;
  base::Once once;
  // Separate from once, so that number lookups do not inflate the dates.
  base::Once datesOnce;
};

store& tables() {
  static store* s = new store();
  return *s;
}

std::array<std::atomic<localeData*>, kLocaleCount>& localeDatas() {
  static auto* a = new std::array<std::atomic<localeData*>, kLocaleCount>();
  return *a;
}

// Reads the k-th big-endian pair: bytes 01 02 give 258. The casts keep bytes above 127 from
// turning negative.
uint16_t u16At(std::string_view s, size_t k) {
  return static_cast<uint16_t>((static_cast<unsigned char>(s[2 * k]) << 8) | static_cast<unsigned char>(s[2 * k + 1]));
}

std::vector<std::string_view> splitSpaces(std::string_view s) {
  std::vector<std::string_view> out;
  while (!s.empty()) {
    size_t sp = s.find(' ');
    out.push_back(s.substr(0, sp));
    if (sp == std::string_view::npos) break;
    s.remove_prefix(sp + 1);
  }
  return out;
}

// Turns one-byte lengths into running offsets: 3, 0, 5 become starts 0, 3, 3, 8. A string can
// therefore have at most 255 bytes.
pool makePool(std::string_view entries, std::string_view lengths, std::string_view strings) {
  pool p{entries, strings, {}};
  p.starts.reserve(lengths.size() + 1);
  p.starts.push_back(0);
  for (unsigned char n : lengths) p.starts.push_back(p.starts.back() + n);
  return p;
}

std::string_view blob(std::string_view name) {
  auto r = cldrFiles().Read(name);
  if (!r) fatal("i18n: the formatting data does not inflate: " + r.error().Message());
  return *r;
}

// Returns the position of k, or -1 if it is absent. The keys must be sorted in ascending order.
template <class T, size_t N>
int searchSorted(const T (&keys)[N], std::string_view k) {
  auto it = std::lower_bound(std::begin(keys), std::end(keys), k);
  return it != std::end(keys) && *it == k ? static_cast<int>(it - std::begin(keys)) : -1;
}

}  // namespace

// Inflates packed in one go and cuts the result into consecutive parts: lengths 3 and 2 give bytes
// 0 to 2 and 3 to 4. The lengths must add up to exactly the inflated size.
std::vector<std::string_view> unpack(std::string_view packed, std::span<const size_t> lengths) {
  size_t total = 0;
  for (size_t n : lengths) total += n;
  // The inflated bytes live as long as the program: slot strings point into them.
  static std::mutex keepMu;
  static auto* keep = new std::vector<std::unique_ptr<std::string>>();
  std::string* out;
  {
    // The lock guards only the growth of the list. Each string sits behind its own pointer, so out
    // stays valid when another thread's call moves the list's storage.
    std::lock_guard lock(keepMu);
    out = keep->emplace_back(std::make_unique<std::string>(total, '\0')).get();
  }
  z_stream z{};
  // Negative window bits select raw deflate data, without a zlib header or checksum.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) fatal("i18n: the formatting data does not inflate: init failed");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = static_cast<uInt>(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out->data());
  z.avail_out = static_cast<uInt>(out->size());
  int rc = inflate(&z, Z_FINISH);
  std::string err = z.msg ? z.msg : (rc == Z_STREAM_END ? "" : rc == Z_BUF_ERROR ? "unexpected size" : "error " + std::to_string(rc));
  // The end of the stream alone is not enough: unfilled output would leave zero bytes in the last
  // parts, and leftover input would mean that the sizes do not match.
  bool ok = rc == Z_STREAM_END && z.avail_out == 0 && z.avail_in == 0;
  inflateEnd(&z);
  if (!ok) fatal("i18n: the formatting data does not inflate: " + (err.empty() ? std::string("unexpected size") : err));
  std::vector<std::string_view> parts;
  std::string_view all(*out);
  size_t off = 0;
  for (size_t n : lengths) {
    parts.push_back(all.substr(off, n));
    off += n;
  }
  return parts;
}

void loadTables() {
  store& t = tables();
  t.once.Do([&] {
    std::string_view b = blob("tables.bin");
    if (b.size() != kTablesPacked) fatal("i18n: the formatting data does not inflate: wrong packed size");
    auto parts = unpack(b, kTablesParts);
    // The packed list leaves out the root, which is added here as index 0.
    t.locales.push_back("");
    for (auto tag : splitSpaces(parts[0])) t.locales.push_back(tag);
    // The parent loop below and the fixed start arrays rely on exactly this count.
    if (t.locales.size() != kLocaleCount) fatal("i18n: the formatting data does not inflate: wrong locale count");
    for (size_t i = 0; i < kLocaleCount; ++i) t.parents.push_back(u16At(parts[1], i));
    t.numbers = makePool(parts[2], parts[3], parts[4]);
  });
}

void loadDates() {
  // Also loads the first blob, so a caller of loadDates can use the locale list as well.
  loadTables();
  store& t = tables();
  t.datesOnce.Do([&] {
    std::string_view b = blob("dates.bin");
    if (b.size() != kDatesPacked) fatal("i18n: the formatting data does not inflate: wrong packed size");
    auto parts = unpack(b, kDatesParts);
    t.dates = makePool(parts[0], parts[1], parts[2]);
    t.autonymTags = splitSpaces(parts[3]);
    for (size_t k = 0; k < t.autonymTags.size(); ++k) t.autonyms.push_back(u16At(parts[4], k));
  });
}

std::span<const std::string_view> localeTags() {
  loadTables();
  return tables().locales;
}

// Finds exact tags only and returns -1 for others; the empty tag gives 0, the root.
int localeIndex(std::string_view tag) {
  auto tags = localeTags();
  auto it = std::lower_bound(tags.begin(), tags.end(), tag);
  return it != tags.end() && *it == tag ? static_cast<int>(it - tags.begin()) : -1;
}

int parentIndex(int index) {
  loadTables();
  return tables().parents[static_cast<size_t>(index)];
}

std::span<const std::string_view> skeletonList() { return kSkeletons; }

std::span<const std::string_view> autonymTagList() {
  loadDates();
  return tables().autonymTags;
}

void fill(localeData* d, const pool& p, std::span<const uint16_t> starts) {
  // Kept apart from the texts, so that an empty string set by a locale still hides its parent's
  // value. It starts empty in each call, so number and date entries must use different slots.
  std::array<bool, kSlots> filled{};
  for (int j = d->index;;) {
    for (size_t e = starts[static_cast<size_t>(j)]; e < starts[static_cast<size_t>(j) + 1]; ++e) {
      auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(p.entries[3 * e + k])); };
      // An entry is 24 bits, the slot in the upper 9 and the string index in the lower 15: bytes
      // 01 80 05 give slot 3 and string 5.
      uint32_t v = (b(0) << 16) | (b(1) << 8) | b(2);
      size_t s = v >> 15;
      // The nearest locale is visited first, so the first value for a slot wins.
      if (s >= kSlots || filled[s]) continue;
      filled[s] = true;
      d->v[s] = p.at(v & 0x7FFF);
    }
    // The walk ends only at the root, so each parent chain must lead to index 0.
    if (j == 0) break;
    j = tables().parents[static_cast<size_t>(j)];
  }
}

localeData* dataAt(int index) {
  auto& slotPtr = localeDatas()[static_cast<size_t>(index)];
  if (localeData* d = slotPtr.load(std::memory_order_acquire)) return d;
  loadTables();
  auto* d = new localeData();
  d->index = index;
  d->tag = tables().locales[static_cast<size_t>(index)];
  fill(d, tables().numbers, fmtNumberStarts);
  localeData* expected = nullptr;
  // Threads may build the same table at once, but only one is published, after it is complete. The
  // loser deletes its own copy and takes the winner's, which the failed exchange has stored in
  // expected.
  if (!slotPtr.compare_exchange_strong(expected, d, std::memory_order_acq_rel)) {
    delete d;
    return expected;
  }
  return d;
}

localeData* withDates(localeData* d) {
  d->datesOnce.Do([d] {
    loadDates();
    // Number slots are already in place; a second fill over the date pool only sets others.
    fill(d, tables().dates, fmtDateStarts);
  });
  return d;
}

localeData* dates(const localeKey& k) { return withDates(dataAt(k.data)); }

void readUnicodeExtension(localeKey* k, std::string_view ext) {
  std::vector<std::string_view> parts;
  for (size_t pos = 0;;) {
    size_t dash = ext.find('-', pos);
    parts.push_back(ext.substr(pos, dash == std::string_view::npos ? std::string_view::npos : dash - pos));
    if (dash == std::string_view::npos) break;
    pos = dash + 1;
  }
  static constexpr std::string_view kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
  // Tries each part as a key with the next part as its value: for u, fw, mon, hc, h23 the pair mon
  // and hc matches nothing and is passed over. Unknown fw and hc values change nothing, while an
  // nu value other than latn clears the flag.
  for (size_t i = 1; i + 1 < parts.size(); ++i) {
    std::string_view key = parts[i], val = parts[i + 1];
    if (key == "fw") {
      for (int d = 0; d < 7; ++d)
        if (val == kDays[d]) k->firstDay = d;
    } else if (key == "hc") {
      if (val == "h11") k->hourCycle = 'K';
      else if (val == "h12") k->hourCycle = 'h';
      else if (val == "h23") k->hourCycle = 'H';
      else if (val == "h24") k->hourCycle = 'k';
    } else if (key == "nu") {
      k->latn = val == "latn";
    }
  }
}

localeKey makeKey(std::string_view locale) {
  localeKey k;
  Tag tag;
  bool ok = parse(locale, &tag);
  std::string text;
  if (ok) {
    // Read before the tag is cut or replaced, so a pseudo-locale formats as English but keeps its
    // own week, hour and digit keys.
    std::string ext = unicodeExtension(tag.text);
    if (!ext.empty()) readUnicodeExtension(&k, ext);
    text = IsPseudo(tag.text) ? std::string("en") : tag.text;
  }
  std::string cut(cutTag(text));
  if (!ok || cut == "und" || cut.empty()) cut = "en";
  Tag t;
  if (!parse(cut, &t)) parse("en", &t);
  Likely likely = likelyOf(t);
  k.lang = likely.language;
  k.region = likely.region;
  std::vector<std::string> candidates;
  // A region can imply a script other than the language's usual one. For zh-TW this puts
  // zh-Hant-TW ahead of zh-TW, whose own chain could lead to data in the wrong script.
  if (t.script.empty() && !likely.script.empty() && likely.script != "Zzzz" &&
      likely.script != likelyScript(k.lang)) {
    std::string composed = compose(k.lang, likely.script, t.region);
    if (!composed.empty()) candidates.push_back(composed);
  }
  candidates.push_back(cut);
  k.data = -1;
  loadTables();
  for (const auto& c : candidates) {
    for (const auto& tagText : chain(c)) {
      if (tagText.empty()) continue;
      int idx = localeIndex(tagText);
      // A match on the root does not count, so a language without data ends at English below. The
      // region is kept then, and week and hour defaults still follow it.
      if (idx > 0) {
        k.data = idx;
        break;
      }
    }
    if (k.data >= 0) break;
  }
  if (k.data < 0) {
    k.data = localeIndex("en");
    k.lang = "en";
  }
  return k;
}

const localeKey& keyOf(std::string_view locale) {
  static std::shared_mutex mu;
  static auto* cache = new std::unordered_map<std::string, std::unique_ptr<localeKey>>();
  {
    std::shared_lock lock(mu);
    if (auto it = cache->find(std::string(locale)); it != cache->end()) return *it->second;
  }
  auto k = std::make_unique<localeKey>(makeKey(locale));
  // The shared lock is released by now, as a shared_mutex cannot be upgraded. If another thread
  // has stored the same key meanwhile, try_emplace keeps that one. Entries are never removed, so
  // the returned reference stays valid.
  std::unique_lock lock(mu);
  auto [it, inserted] = cache->try_emplace(std::string(locale), std::move(k));
  return *it->second;
}

std::pair<int, int> weekData(std::string_view region) {
  loadTables();
  int i = searchSorted(kWeekRegions, region);
  if (i < 0) i = searchSorted(kWeekRegions, "001");
  uint8_t b = kWeekValues[i];
  // Two values share a byte, the low half first: 0x41 gives {1, 4}. FirstWeekday uses the first.
  return {b & 0x0F, b >> 4};
}

char preferredHour(std::string_view lang, std::string_view region) {
  loadTables();
  std::string lr = std::string(lang) + "-" + std::string(region);
  // From the most specific key to the world default "001"; a language and region pair overrides
  // the region alone.
  for (std::string_view key : {std::string_view(lr), region, std::string_view("001")}) {
    int i = searchSorted(kHourKeys, key);
    if (i >= 0) return kHourValues[i];
  }
  return 'H';
}

char defaultHour(const localeKey& k) {
  if (k.hourCycle != 0) return k.hourCycle;
  return preferredHour(k.lang, k.region.empty() ? std::string_view("001") : std::string_view(k.region));
}

int FirstWeekday(std::string_view locale) {
  const localeKey& k = keyOf(locale);
  // 0 is Sunday and a valid choice, so only a negative value means that no day was given.
  if (k.firstDay >= 0) return k.firstDay;
  return weekData(k.region.empty() ? std::string_view("001") : std::string_view(k.region)).first;
}

int HourCycle(std::string_view locale) {
  char h = defaultHour(keyOf(locale));
  return h == 'K' || h == 'h' ? 12 : 24;
}

std::string Autonym(std::string_view tag) {
  std::string cut(cutTag(Normalize(tag)));
  if (IsPseudo(cut)) return cut;
  loadDates();
  const store& t = tables();
  auto find = [&](std::string_view k) -> int {
    auto it = std::lower_bound(t.autonymTags.begin(), t.autonymTags.end(), k);
    return it != t.autonymTags.end() && *it == k ? static_cast<int>(it - t.autonymTags.begin()) : -1;
  };
  auto name = [&](int i) { return std::string(t.dates.at(t.autonyms[static_cast<size_t>(i)])); };
  if (cut.empty()) return {};
  if (int i = find(cut); i >= 0) return name(i);
  const localeKey& k = keyOf(cut);
  // keyOf falls back to English for languages without data; comparing the base language keeps such
  // a tag from being named "English".
  if (Base(cut) == k.lang) {
    if (int i = find(t.locales[static_cast<size_t>(k.data)]); i >= 0) return name(i);
  }
  // Last resort: shorter forms of the tag itself. If none has a name, the result is empty.
  for (const auto& c : chain(cut))
    if (int i = find(c); i >= 0) return name(i);
  return {};
}

}  // namespace vexa::i18n
