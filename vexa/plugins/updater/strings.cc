/*
 * Builds the update prompt's texts for one locale. newText() gathers the tags of the built-in and
 * the caller's tables, lets matchLanguage() pick one, and fills the texts in layers. format() puts
 * arguments into a text and reports a mistake as a "%!" marker in its output instead of failing;
 * Strings::check() looks for that marker to refuse a text. merge() and check() both walk
 * stringFields(), so a field missing from that table would be neither filled nor checked.
 */
#include "vexa/plugins/updater/strings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "base/format.h"
#include "base/textutil.h"

namespace vexa::updater {

// The number must match the arguments callers pass to format(), as Progress with 2 takes the done
// and total sizes. Too few rows would leave entries with a null member pointer, which merge()
// would then dereference.
const std::array<stringField, 28>& stringFields() {
  static const std::array<stringField, 28> f{{
      {"Title", &Strings::Title, -1},
      {"MenuItem", &Strings::MenuItem, -1},
      {"Checking", &Strings::Checking, -1},
      {"Cancel", &Strings::Cancel, -1},
      {"OK", &Strings::OK, -1},
      {"UpToDate", &Strings::UpToDate, -1},
      {"UpToDateMessage", &Strings::UpToDateMessage, 2},
      {"Unavailable", &Strings::Unavailable, -1},
      {"UnavailableMessage", &Strings::UnavailableMessage, 1},
      {"DevelopmentBuild", &Strings::DevelopmentBuild, -1},
      {"Error", &Strings::Error, -1},
      {"CheckError", &Strings::CheckError, -1},
      {"InstallError", &Strings::InstallError, -1},
      {"Available", &Strings::Available, 1},
      {"AvailableMessage", &Strings::AvailableMessage, 3},
      {"ReleaseNotes", &Strings::ReleaseNotes, -1},
      {"AutomaticDownloads", &Strings::AutomaticDownloads, -1},
      {"Skip", &Strings::Skip, -1},
      {"RemindLater", &Strings::RemindLater, -1},
      {"Install", &Strings::Install, -1},
      {"Downloading", &Strings::Downloading, -1},
      {"Progress", &Strings::Progress, 2},
      {"Megabytes", &Strings::Megabytes, 1},
      {"Installing", &Strings::Installing, -1},
      {"Ready", &Strings::Ready, -1},
      {"ReadyMessage", &Strings::ReadyMessage, 2},
      {"Later", &Strings::Later, -1},
      {"Relaunch", &Strings::Relaunch, -1},
  }};
  return f;
}

void Strings::merge(const Strings& fallback) {
  for (const auto& f : stringFields()) {
    if ((this->*f.member).empty()) this->*f.member = fallback.*f.member;
  }
}

// next is the argument the coming %s takes. An explicit index moves it, and plain verbs go on from
// there: "%[2]s %s" with a, b, c gives "b c".
std::string format(std::string_view f, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  bool reordered = false;
  for (size_t i = 0; i < f.size(); i++) {
    if (f[i] != '%') {
      out += f[i];
      continue;
    }
    i++;
    if (i >= f.size()) {
      out += "%!(NOVERB)";
      break;
    }
    if (f[i] == '%') {
      out += '%';
      continue;
    }
    bool badIndex = false;
    if (f[i] == '[') {
      reordered = true;
      size_t close = f.find(']', i);
      size_t n = 0;
      bool digits = close != std::string_view::npos && close > i + 1;
      for (size_t k = i + 1; digits && k < close; k++) {
        if (f[k] < '0' || f[k] > '9') {
          digits = false;
        } else {
          n = n * 10 + size_t(f[k] - '0');
        }
      }
      // A bad index is remembered rather than reported here, since its marker names the verb after
      // the bracket: "%[3]s" with two arguments gives "%!s(BADINDEX)".
      if (!digits || n < 1 || n > args.size()) {
        badIndex = true;
      } else {
        next = n - 1;
      }
      if (close == std::string_view::npos) {
        out += "%!(BADINDEX)";
        break;
      }
      i = close + 1;
      if (i >= f.size()) {
        out += "%!(NOVERB)";
        break;
      }
    }
    char verb = f[i];
    if (badIndex) {
      out += "%!";
      out += verb;
      out += "(BADINDEX)";
      continue;
    }
    if (next >= args.size()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    if (verb != 's') {
      out += "%!";
      out += verb;
      out += "(string=" + args[next] + ")";
      next++;
      continue;
    }
    out += args[next++];
  }
  // Explicit indexes may leave an argument out on purpose, so leftovers are reported only without
  // them.
  if (!reordered && next < args.size()) {
    out += "%!(EXTRA";
    for (size_t k = next; k < args.size(); k++) out += (k > next ? ", string=" : " string=") + args[k];
    out += ")";
  }
  return out;
}

base::Status Strings::check() const {
  for (const auto& f : stringFields()) {
    const std::string& t = this->*f.member;
    if (t.empty() || f.args < 0) continue;
    std::vector<std::string> args;
    for (int i = 0; i < f.args; i++) args.push_back(std::string(1, '\0') + std::to_string(i));
    if (format(t, args).find("%!") != std::string::npos) {
      return base::Err(base::Errorf("%s %q is not a format of %d strings", f.name, t, f.args));
    }
  }
  return base::Ok();
}

// Goes through the whole map before it answers, so one error lists each bad language on its own
// line, though only with its first bad field.
base::Status checkStrings(const std::map<std::string, Strings>& extra) {
  std::string msg;
  for (const auto& [key, s] : extra) {
    auto st = s.check();
    if (st) continue;
    if (!msg.empty()) msg += "\n";
    msg += base::Sprintf("strings of %q: %s", key, st.error().Message());
  }
  if (msg.empty()) return base::Ok();
  return base::Err(base::Error(msg));
}

std::string baseLanguage(std::string_view tag) {
  return base::text::ToLowerASCII(tag.substr(0, tag.find('-')));
}

namespace {

bool equalFold(std::string_view a, std::string_view b) {
  return base::text::ToLowerASCII(a) == base::text::ToLowerASCII(b);
}

const std::set<std::string>& rightToLeft() {
  static const std::set<std::string> s{"ar", "fa", "he", "ps", "ur", "yi"};
  return s;
}

const std::set<std::string>& decimalComma() {
  // Looked up by the exact chosen tag, unlike rightToLeft(), which is asked for the base language:
  // "pt-BR" is found here, "pt" or "DE" is not.
  static const std::set<std::string> s{"de", "es", "fr", "it", "nl", "pl", "pt-BR", "ru", "tr", "uk"};
  return s;
}

}  // namespace

std::string matchLanguage(std::string_view locale, const std::vector<std::string>& available) {
  locale = locale.substr(0, locale.find('.'));
  locale = locale.substr(0, locale.find('@'));
  std::vector<std::string> pieces;
  std::string cur;
  for (char c : locale) {
    if (c == '-' || c == '_') {
      if (!cur.empty()) pieces.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) pieces.push_back(cur);
  if (pieces.empty()) return "en";
  std::string lang = base::text::ToLowerASCII(pieces[0]), script, region;
  for (size_t i = 1; i < pieces.size(); i++) {
    const std::string& p = pieces[i];
    // Length tells the parts apart: four characters are a script, two or a digit-led three such as
    // "419" a region; the rest is ignored.
    if (p.size() == 4) {
      script = base::text::ToUpperASCII(p.substr(0, 1)) + base::text::ToLowerASCII(p.substr(1));
    } else if (p.size() == 2 || (p.size() == 3 && p[0] >= '0' && p[0] <= '9')) {
      region = base::text::ToUpperASCII(p);
    }
  }
  if (lang == "zh" && script.empty()) script = (region == "HK" || region == "MO" || region == "TW") ? "Hant" : "Hans";
  // Ordered from most to least specific: "zh_TW" tries zh-Hant-TW, zh-Hant, zh-TW, zh. Without a
  // region, the forms that use it end in a hyphen and match no well-formed tag.
  std::vector<std::string> candidates;
  if (!script.empty()) {
    candidates.push_back(lang + "-" + script + "-" + region);
    candidates.push_back(lang + "-" + script);
  }
  candidates.push_back(lang + "-" + region);
  candidates.push_back(lang);
  for (const auto& c : candidates) {
    for (const auto& a : available) {
      if (equalFold(a, c)) return a;
    }
  }
  // Another variant of the language beats English, so "pt_PT" gets "pt-BR". Chinese is left out: a
  // zh-Hant locale with only zh-Hans available gets "en", not the other script.
  if (lang != "zh") {
    for (const auto& a : available) {
      if (baseLanguage(a) == lang) return a;
    }
  }
  return "en";
}

text newText(std::string_view locale, const std::map<std::string, Strings>& extra) {
  std::vector<std::string> available;
  for (const auto& [k, v] : translations()) available.push_back(k);
  for (const auto& [k, v] : extra) available.push_back(k);
  // Byte order puts "DE" before "de", and matchLanguage() returns the first tag that matches
  // without regard to case.
  std::sort(available.begin(), available.end());
  text t;
  t.lang = matchLanguage(locale, available);
  t.comma = decimalComma().contains(t.lang);
  t.rtl = rightToLeft().contains(baseLanguage(t.lang));
  for (const auto& [k, v] : extra) {
    if (equalFold(k, t.lang)) {
      // Assigning through the base replaces the texts alone and leaves lang, comma and rtl as just
      // set.
      static_cast<Strings&>(t) = v;
      break;
    }
  }
  if (auto it = translations().find(t.lang); it != translations().end()) t.merge(it->second);
  // English must come last: merge() fills only empty fields, so earlier it would shut out the
  // translation.
  t.merge(english());
  return t;
}

std::string text::megabytes(int64_t n) const {
  // to_chars rounds the binary value correctly, ties to even, and writes a point whatever
  // the process locale (the toolkit sets it from the environment).
  char buf[64];
  // to_chars writes no terminating NUL, so r.ptr marks the end: 1234567 becomes 1.234567 and then
  // "1.2", or "1,2" with comma set.
  auto r = std::to_chars(buf, buf + sizeof buf, double(n) / 1e6, std::chars_format::fixed, 1);
  std::string num(buf, r.ptr);
  if (comma) {
    if (auto p = num.find('.'); p != std::string::npos) num[p] = ',';
  }
  return format(Megabytes, {num});
}

}  // namespace vexa::updater
