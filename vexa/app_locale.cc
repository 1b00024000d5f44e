/*
 * Resolves the interface language and regional formats and publishes them as one record swapped in
 * atomically. updateLocale is the centre: it loads the override, matches it and the system's
 * languages against the catalogs, publishes the result, then updates the backend, pages, menus and
 * listeners as needed. startLocale runs it at start-up and SetLocale after each accepted choice,
 * while shownLocaleNow runs it on demand when nothing is published yet. The mutex covers the
 * override and its flags; readers of the published record do not take it.
 */
#include "vexa/app_locale.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/file.h"
#include "base/filepath.h"
#include "base/log.h"
#include "base/stored.h"
#include "base/textutil.h"
#include "base/utf8.h"
#include "vexa/app.h"
#include "vexa/app_file.h"
#include "vexa/backend.h"
#include "vexa/i18n/catalog.h"
#include "vexa/i18n/locale.h"
#include "vexa/i18n/pseudo.h"
#include "vexa/i18n/store.h"
#include "vexa/internal/l10n/l10n.h"
#include "vexa/internal/l10n/messages.h"
#include "vexa/internal/platform/openquestion.h"
#include "vexa/mainloop.h"
#include "vexa/menu_roles.h"
#include "vexa/paths.h"
#include "vexa/window_internal.h"

namespace vexa {

namespace {

// The mutex guards the plain fields from override to generation; shown is atomic, so a reader on
// any thread gets a whole record, old or new.
struct localeState {
  std::mutex mu;
  std::string override;
  bool fromEnv = false;
  bool loaded = false;
  // Set once SetLocale has been applied; startLocale then keeps the override instead of reading it
  // again.
  bool chosen = false;
  // Counts SetLocale calls, so that one still queued for the main thread can tell that a later one
  // replaced it.
  uint64_t generation = 0;
  std::atomic<std::shared_ptr<const shownLocale>> shown;
  listeners<const std::string&> onLocaleChanged;
  listeners<const i18n::Region&> onRegionChanged;
};
localeState& locales() {
  // Never deleted, so threads still running while the process exits can go on using it.
  static auto* s = new localeState();
  return *s;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(base::text::TrimSpace(v)) : std::string();
}

std::string savedLocale() {
  if (auto s = backend().App().SavedLocale()) return *s;
  return readLocaleFile();
}

// The flag is set before the lock is dropped, so the reads below happen once and without the
// mutex. VEXA_LOCALE comes before the saved choice: a value there that is no language tag leaves
// the override empty, and the saved choice is not consulted.
void loadLocale() {
  auto& s = locales();
  {
    std::lock_guard lock(s.mu);
    if (s.loaded) return;
    s.loaded = true;
  }
  std::string v = env("VEXA_LOCALE");
  bool fromVar = !v.empty();
  if (!fromVar) v = std::string(base::text::TrimSpace(savedLocale()));
  std::string tag = i18n::Normalize(v);
  std::lock_guard lock(s.mu);
  s.override = tag;
  s.fromEnv = fromVar && !tag.empty();
}

// The file is written only when the backend does not take the tag, mirroring the order in
// savedLocale.
void saveLocale(const std::string& tag) {
  if (!backend().App().SaveLocale(tag)) writeLocaleFile(tag);
}

// Keeps the system's order, which is the order of preference; duplicates are looked for after
// normalising, so two spellings of one tag count once.
std::vector<std::string> preferredLanguages() {
  std::vector<std::string> out;
  for (const auto& l : backend().App().PreferredLanguages()) {
    std::string t = i18n::Normalize(l);
    if (t.empty() || std::find(out.begin(), out.end(), t) != out.end()) continue;
    out.push_back(t);
  }
  return out;
}

// The region subtag of a tag: after the language, two characters from a capital letter or
// three from a digit.
std::string regionCode(const std::string& tag) {
  // In "zh-Hant-TW" the subtag "Hant" has four characters and is passed over, so "TW" is returned;
  // "es-419" gives "419".
  size_t start = tag.find('-');
  while (start != std::string::npos) {
    size_t end = tag.find('-', start + 1);
    std::string sub = tag.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    if ((sub.size() == 2 && std::isupper(static_cast<unsigned char>(sub[0]))) ||
        (sub.size() == 3 && std::isdigit(static_cast<unsigned char>(sub[0])))) {
      return sub;
    }
    start = end;
  }
  return {};
}

// Only logs. An app language that matches none of the offered ones, or whose match the framework's
// catalog already holds, is passed over.
void missingTranslations() {
  static const std::vector<std::string> offered = {"ja", "zh-Hans", "zh-Hant"};
  auto held = l10n::Catalog()->Languages();
  for (const auto& lang : appLanguages()) {
    std::string m = i18n::Match({lang}, offered);
    if (m.empty() || std::find(held.begin(), held.end(), m) != held.end()) continue;
    base::Logf(
        "vexa: the app offers %s, but the framework's own texts will show in English there: link the framework's "
        "catalog package for %s into the program, or translate the framework's keys in the app's catalog as "
        "\"vexa.<key>\"",
        lang, m);
  }
}

}  // namespace

void installLocaleHooks() {
  fillHook(appHooks().startLocale, startLocale);
  fillHook(appHooks().updateLocale, updateLocale);
  fillHook(appHooks().shownLocale, [] { return shownLocaleNow()->locale; });
  fillHook(appHooks().shownRegion, [] {
    auto s = shownLocaleNow();
    return platform::Region{s->region.Locale, s->region.FirstWeekday, s->region.HourCycle};
  });
  fillHook(appHooks().rightToLeft, appRightToLeft);
  i18n::SetLocaleFunc(currentLocale);
}

std::shared_ptr<const shownLocale> publishedLocale() { return locales().shown.load(); }

std::string shownLocaleTag() {
  auto s = publishedLocale();
  return s ? s->locale : std::string();
}

std::shared_ptr<const shownLocale> shownLocaleNow() {
  if (auto s = publishedLocale()) return s;
  return onMainValue<std::shared_ptr<const shownLocale>>([] {
    // Checked again on the main thread, since another caller may have published a record while
    // this one waited.
    if (auto s = publishedLocale()) return s;
    updateLocale(false);
    return publishedLocale();
  });
}

std::string resolveLocale(const std::string& override, const std::vector<std::string>& preferred,
                          const std::vector<std::string>& supported) {
  std::vector<std::string> wanted;
  if (!override.empty()) {
    // Returned before matching, because a pseudo-locale need not be among the supported languages.
    if (i18n::IsPseudo(override)) return override;
    wanted.push_back(override);
  }
  wanted.insert(wanted.end(), preferred.begin(), preferred.end());
  std::string m = i18n::Match(wanted, supported);
  if (!m.empty()) return m;
  return supported.empty() ? std::string() : supported.front();
}

std::vector<std::string> appLanguages() {
  auto langs = i18n::Languages();
  if (langs.empty()) return {"en"};
  return langs;
}

std::vector<std::string> webLanguages(const shownLocale& s) {
  std::vector<std::string> out = {s.locale};
  for (const auto& p : s.preferred) {
    bool seen = std::any_of(out.begin(), out.end(), [&](const std::string& o) {
      return base::text::ToLowerASCII(o) == base::text::ToLowerASCII(p);
    });
    if (!seen) out.push_back(p);
  }
  return out;
}

// VEXA_DIRECTION wins when it is exactly "ltr" or "rtl"; any other value leaves the direction to
// the shown language.
bool appRightToLeft() {
  std::string d = env("VEXA_DIRECTION");
  if (d == "ltr") return false;
  if (d == "rtl") return true;
  return i18n::Direction(shownLocaleTag()) == i18n::Dir::RTL;
}

// Takes "en-US@rg=gbzzzz" to "en-GB": the part before "@" gives the base "en-US", its region "US"
// is cut to leave "en", and the first two letters of the rg value, in capitals, are appended.
// Keywords other than rg are ignored, and the base is returned when rg is too short or the new tag
// does not normalise.
std::string regionLocale(const std::string& id) {
  size_t at = id.find('@');
  if (at == std::string::npos) return i18n::Normalize(id);
  std::string rg;
  std::string_view kw = std::string_view(id).substr(at + 1);
  while (!kw.empty()) {
    size_t semi = kw.find(';');
    std::string_view part = kw.substr(0, semi);
    size_t eq = part.find('=');
    if (eq != std::string_view::npos && base::text::ToLowerASCII(part.substr(0, eq)) == "rg") {
      rg = std::string(part.substr(eq + 1));
    }
    kw = semi == std::string_view::npos ? std::string_view() : kw.substr(semi + 1);
  }
  std::string base = i18n::Normalize(id.substr(0, at));
  if (rg.size() >= 2 && !base.empty()) {
    std::string region = regionCode(base);
    std::string stem = base;
    // Cut only when the region ends the tag: for "en-US", 5 - 2 - 1 leaves the two characters of
    // "en".
    if (!region.empty() && stem.ends_with("-" + region)) stem.resize(stem.size() - region.size() - 1);
    std::string code = rg.substr(0, 2);
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (std::string t = i18n::Normalize(stem + "-" + code); !t.empty()) return t;
  }
  return base;
}

// Each value from the platform is kept only when it is in range; otherwise it is derived from the
// region's locale, or set to 1 and 24 when there is no locale at all. A weekday of -1 with the
// locale "en-GB" therefore takes that locale's own first day.
i18n::Region regionOf(const platform::Region& p, const std::vector<std::string>& preferred) {
  i18n::Region r;
  r.Locale = regionLocale(p.Locale);
  if (r.Locale.empty() && !preferred.empty()) r.Locale = preferred.front();
  if (p.FirstWeekday >= 0 && p.FirstWeekday <= 6) {
    r.FirstWeekday = p.FirstWeekday;
  } else {
    r.FirstWeekday = r.Locale.empty() ? 1 : i18n::FirstWeekday(r.Locale);
  }
  if (p.HourCycle == 12 || p.HourCycle == 24) {
    r.HourCycle = p.HourCycle;
  } else {
    r.HourCycle = r.Locale.empty() ? 24 : i18n::HourCycle(r.Locale);
  }
  return r;
}

namespace {

// The question before opening a program, in the language shown.
platform::OpenQuestion openQuestion(const std::string& locale) {
  l10n::Messages m{locale};
  // The length is given explicitly because "\0" as a plain C string would make an empty string.
  return {m.OpenProgramTitle(std::string(1, '\0')), m.OpenProgramDetail()};
}

}  // namespace

// With tell false the record is still published, and a running backend still gets changed
// languages, but pages, menus and listeners hear nothing.
void updateLocale(bool tell) {
  auto& s = locales();
  loadLocale();
  auto next = std::make_shared<shownLocale>();
  next->preferred = preferredLanguages();
  {
    std::lock_guard lock(s.mu);
    next->locale = resolveLocale(s.override, next->preferred, appLanguages());
  }
  next->region = regionOf(backend().App().Region(), next->preferred);
  // Publishes before anything is announced, so a listener that asks for the current locale already
  // gets the new one. The old record decides below what has changed.
  auto before = s.shown.exchange(next);
  bool localeChanged = !before || before->locale != next->locale;
  if (localeChanged) {
    platform::SetTexts(platformTexts(next->locale));
    platform::SetOpenQuestion(openQuestion(next->locale));
  }
  // The first resolution changes nothing that was shown before, so it ends here; startLocale sends
  // the languages to the backend itself.
  if (!before) return;
  // A change in the preferred languages alone matters here too, since webLanguages lists them
  // after the shown locale.
  if ((localeChanged || before->preferred != next->preferred) && App().initialized()) {
    backend().App().SetLanguages(webLanguages(*next), appRightToLeft());
  }
  const auto& a = before->region;
  const auto& b = next->region;
  bool regionChanged = a.Locale != b.Locale || a.FirstWeekday != b.FirstWeekday || a.HourCycle != b.HourCycle;
  if (!tell || (!localeChanged && !regionChanged)) return;
  contentLocaleChanged();
  if (localeChanged) {
    if (pageHooks().pagesLocaleChanged) pageHooks().pagesLocaleChanged(next->locale);
    // Menus are relabelled before the listeners run, so a listener finds them in the new language.
    relabelMenus();
    s.onLocaleChanged.fire(next->locale);
  }
  if (regionChanged) s.onRegionChanged.fire(next->region);
}

void startLocale() {
  auto& s = locales();
  // The bundle is asked now, on the main thread, so later label texts never wait for it.
  (void)packageInfo();
  {
    std::lock_guard lock(s.mu);
    // A resolution before start-up may already have loaded an override; this makes updateLocale
    // read it afresh, unless SetLocale has made a choice that the reading would overwrite.
    if (!s.chosen) s.loaded = false;
  }
  updateLocale(false);
  auto shown = publishedLocale();
  // Sent unconditionally, because updateLocale skips this step when it publishes the first record.
  backend().App().SetLanguages(webLanguages(*shown), appRightToLeft());
  relabelMenus();
  missingTranslations();
}

std::string currentLocale() {
  if (auto s = publishedLocale()) return s->locale;
  if (App().initialized() || isMainThread()) return shownLocaleNow()->locale;
  // Off the main thread before initialisation, the answer comes from the environment and the
  // catalogs alone. It is not published and leaves out the saved choice and the system's
  // languages, so a later call may answer differently.
  return resolveLocale(i18n::Normalize(env("VEXA_LOCALE")), {}, appLanguages());
}

base::Result<std::string> localeFilePath() {
  std::string dir;
  // An override set to an empty folder counts as none.
  if (auto o = App().pathOverride("userData"); o && !o->empty()) {
    dir = *o;
  } else {
    auto d = defaultPath("userData");
    if (!d) return base::Err(d.error());
    dir = d->dir;
  }
  return base::filepath::Join({dir, "locale"});
}

std::string readLocaleFile() {
  auto p = localeFilePath();
  if (!p) return {};
  // A tag is a few bytes; anything else is no file of ours, and goes aside before the next
  // choice is written in its place.
  base::StoredFile file(*p, 256);
  auto text = file.Read();
  if (!text) return {};
  std::string tag(base::text::TrimSpace(*text));
  if (!tag.empty() && i18n::Normalize(tag).empty()) {
    file.Unreadable(base::Errorf("%q is not a language tag", base::utf8::Sanitize(tag)));
    return {};
  }
  return tag;
}

// Failures are dropped without a report, so the tag still applies to this run even when it could
// not be stored.
void writeLocaleFile(const std::string& tag) {
  auto p = localeFilePath();
  if (!p) return;
  // A link to a file kept elsewhere stays a link; a folder or a pipe in the place is left.
  const std::string target = base::ThroughLink(*p);
  if (auto info = base::Lstat(target); info && !info->IsRegular()) return;
  // Clearing the choice removes a plain file. Behind a link the target is replaced with an empty
  // file instead, which reads back as no choice.
  if (tag.empty() && target == *p) {
    ::unlink(p->c_str());
    return;
  }
  if (!base::MkdirAllPrivate(base::filepath::Dir(target))) return;
  (void)writeAppFile(target, [&](int fd) -> base::Status {
    if (tag.empty()) return base::Ok();
    if (int e = base::WriteAllFd(fd, tag + "\n"); e != 0) return base::Err(base::ErrnoErr(e));
    return base::Ok();
  });
}

// The generation and the listeners are kept.
void resetLocaleForTest() {
  auto& s = locales();
  std::lock_guard lock(s.mu);
  s.loaded = false;
  s.chosen = false;
  s.override.clear();
  s.fromEnv = false;
  s.shown.store(nullptr);
}

// --- the application's side ----------------------------------------------------------------

void Application::SetLocale(const std::string& in) {
  std::string trimmed(base::text::TrimSpace(in));
  std::string tag;
  if (!trimmed.empty()) {
    tag = i18n::Normalize(trimmed);
    if (tag.empty()) {
      std::fprintf(stderr, "vexa: SetLocale: %s is not a language tag\n", trimmed.c_str());
      std::fflush(stderr);
      std::abort();
    }
  }
  auto& s = locales();
  uint64_t gen;
  {
    std::lock_guard lock(s.mu);
    // Numbered on the calling thread, so the order of the calls decides, not the order in which
    // the main thread gets to them. If a worker's "fr" takes 1 and waits in the queue while the
    // main thread applies "de" as 2, the queued "fr" finds 2 and returns.
    gen = ++s.generation;
  }
  auto apply = [tag, gen] {
    auto& s = locales();
    // Must come first: it settles fromEnv for the test below, and a load after the choice was
    // stored would overwrite it.
    loadLocale();
    bool env;
    {
      std::lock_guard lock(s.mu);
      // A later choice supersedes this one; the environment wins over choices made during
      // start-up.
      if (s.generation != gen || (s.fromEnv && !App().IsReady())) return;
      s.override = tag;
      s.chosen = true;
      env = s.fromEnv;
    }
    // While the override came from VEXA_LOCALE, a choice made after start-up is shown but not
    // saved, so the stored one stays as it was.
    if (!env) saveLocale(tag);
    updateLocale(true);
  };
  if (isMainThread()) {
    apply();
  } else {
    postMain(apply);
  }
}

std::function<void()> Application::OnLocaleChanged(std::function<void(const std::string&)> fn) {
  return locales().onLocaleChanged.add(std::move(fn));
}

std::function<void()> onRegionChanged(std::function<void(const i18n::Region&)> fn) {
  return locales().onRegionChanged.add(std::move(fn));
}

}  // namespace vexa
