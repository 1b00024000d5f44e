/*
 * Turns configuration as written into the values in force, supplying defaults for unset or
 * unusable settings and holding numbers within their limits. Most functions take one settings
 * struct and leave it unchanged, so they can be called in any order. The larger part is the rule
 * for opening files: `OpenArgv` walks the rules, `usable` filters out broken ones, `matches`
 * compares the path through the glob matcher, and `argv` builds the command line. The matcher
 * works on code points and checks the whole pattern before it compares anything.
 */
#include "internal/config/accessors.h"

#include <utf8proc.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/filepath.h"
#include "base/format.h"
#include "base/textutil.h"
#include "base/utf8.h"
#include "base/xdg.h"
#include "internal/config/boxsize.h"
#include "internal/config/normalize.h"
#include "internal/config/values.h"

namespace kelvo::config {
namespace {

using namespace std::chrono_literals;

std::string Trim(std::string_view s) { return std::string(base::text::TrimSpace(s)); }
// Expects lo <= hi.
int64_t clamp(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }
constexpr int64_t kMiB = 1048576;

// Globs match characters, not bytes: a name is taken as its code points, and a byte that is not
// valid UTF-8 stands for itself, as a value no character has.
using runes = std::u32string;
using runeView = std::u32string_view;
// One past U+10FFFF, the last code point. A stray byte 0xFF becomes 0x1100FF, which cannot equal a
// real character.
constexpr char32_t kRawByte = 0x110000;
constexpr size_t npos = runeView::npos;

runes runesOf(std::string_view s) {
  runes out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    base::utf8::Decoded d = base::utf8::Decode(s.substr(i));
    out.push_back(d.valid ? d.rune : kRawByte + static_cast<unsigned char>(s[i]));
    // After an invalid byte the scan moves on by just that byte, so a broken sequence does not
    // swallow the valid characters behind it.
    i += d.valid ? d.size : 1;
  }
  return out;
}

// Lower case by the simple Unicode mapping.
runes lowered(runes r) {
  for (char32_t& c : r) {
    // Raw bytes are left alone, since they are not code points the library could map. The mapping
    // is one to one, so the length stays the same.
    if (c < kRawByte) c = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
  }
  return r;
}

// Matches a class at pattern[i] (just after "["); returns the index after "]" or npos.
size_t matchClass(runeView p, size_t i, char32_t c, bool& hit) {
  // Only "^" negates; "!" is an ordinary member. `hit` is written on success alone, so callers
  // have to test for npos first.
  bool negate = i < p.size() && p[i] == '^';
  if (negate) ++i;
  bool any = false, first = true;
  // A "]" in first place is a member and not the end: "[]a]" matches "]" or "a".
  while (i < p.size() && (first || p[i] != ']')) {
    first = false;
    char32_t lo = p[i];
    if (lo == '\\') {
      if (++i >= p.size()) return npos;
      lo = p[i];
    }
    ++i;
    char32_t hi = lo;
    // A "-" just before the closing bracket is literal, so "[a-]" matches "a" or "-". A reversed
    // range such as "[z-a]" is well formed but contains nothing.
    if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
      hi = p[i + 1];
      // An escaped upper bound takes one more place: for "[a-\]]" the index moves by three in all,
      // past "-", the backslash and "]".
      if (hi == '\\') {
        if (i + 2 >= p.size()) return npos;
        hi = p[i + 2];
        ++i;
      }
      i += 2;
    }
    if (lo <= c && c <= hi) any = true;
  }
  if (i >= p.size()) return npos;
  hit = any != negate;
  return i + 1;
}

// Positions already known to fail, so that patterns with many stars stay polynomial.
struct globMemo {
  // The name's length plus one, because a tail may also be tried at the very end of the name.
  size_t width;
  std::vector<char> failed;
  bool seen(size_t pi, size_t ni) const { return failed[pi * width + ni] != 0; }
  void mark(size_t pi, size_t ni) { failed[pi * width + ni] = 1; }
};

// Matches the pattern from pi against the name from ni, and both must be used up. The loop handles
// single characters and recurses only at a star. `ok` turns false on a malformed pattern, which
// also stops the search.
bool globAt(runeView p, size_t pi, runeView n, size_t ni, bool& ok, globMemo& memo) {
  while (pi < p.size()) {
    char32_t c = p[pi];
    if (c == '*') {
      while (pi < p.size() && p[pi] == '*') ++pi;
      for (size_t k = ni;; ++k) {
        if (!memo.seen(pi, k)) {
          if (globAt(p, pi, n, k, ok, memo)) return true;
          // Whether this tail matches depends on the two positions alone, so a failure found under
          // one star holds for the others as well.
          memo.mark(pi, k);
        }
        if (!ok || k >= n.size() || n[k] == '/') return false;
      }
    }
    if (ni >= n.size()) {
      // Keep checking the rest of the pattern for well-formedness.
      if (c == '[') {
        bool hit = false;
        if (matchClass(p, pi + 1, 0, hit) == npos) ok = false;
      } else if (c == '\\' && pi + 1 >= p.size()) {
        ok = false;
      }
      return false;
    }
    if (c == '?') {
      if (n[ni] == '/') return false;
      ++pi;
      ++ni;
    } else if (c == '[') {
      bool hit = false;
      size_t next = matchClass(p, pi + 1, n[ni], hit);
      if (next == npos) {
        ok = false;
        return false;
      }
      // A slash is refused even when the class would take it, as "[^a]" does; separators have to
      // be written out in the pattern.
      if (!hit || n[ni] == '/') return false;
      pi = next;
      ++ni;
    } else {
      // The escaped character is compared literally, so "\*" matches just a star.
      if (c == '\\') {
        if (++pi >= p.size()) {
          ok = false;
          return false;
        }
        c = p[pi];
      }
      if (n[ni] != c) return false;
      ++pi;
      ++ni;
    }
  }
  return ni == n.size();
}

bool globValidRunes(runeView p) {
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '\\') {
      if (++i >= p.size()) return false;
    } else if (p[i] == '[') {
      bool hit = false;
      // The character passed in is arbitrary; what counts here is whether the class is closed and
      // where.
      size_t next = matchClass(p, i + 1, 'a', hit);
      if (next == npos) return false;
      // The loop's own increment then lands on the first character after the class.
      i = next - 1;
    }
  }
  return true;
}

GlobResult globMatchRunes(runeView pattern, runeView name) {
  GlobResult r;
  // Checked up front so that the verdict on a pattern does not depend on the name: "a[" against
  // "b" would otherwise fail at the first letter, before the open class is seen.
  r.ok = globValidRunes(pattern);
  if (!r.ok) return r;
  // Both sides get one extra place. After the star in "a*" the pattern position is 2, its full
  // length, and the name position can reach its full length too.
  globMemo memo{name.size() + 1, std::vector<char>((pattern.size() + 1) * (name.size() + 1), 0)};
  r.matched = globAt(pattern, 0, name, 0, r.ok, memo);
  if (!r.ok) r.matched = false;
  return r;
}

std::string lowerASCII(std::string_view s) { return base::text::ToLowerASCII(s); }

}  // namespace

bool globValid(std::string_view p) { return globValidRunes(runesOf(p)); }

GlobResult globMatch(std::string_view pattern, std::string_view name) {
  return globMatchRunes(runesOf(pattern), runesOf(name));
}

// The default sides below draw their names from this list; "session" is the one entry that none of
// them places.
const std::vector<std::string>& dockBuiltins() {
  static const std::vector<std::string> v = {
      "mode", "workspaces", "trail", "tape", "windows", "notifications", "copy-help",
      "cpu", "ram", "clock", "session-controls", "transfers", "session"};
  return v;
}
const std::vector<std::string>& defaultDockLeft() {
  static const std::vector<std::string> v = {"mode", "workspaces", "trail", "tape"};
  return v;
}
const std::vector<std::string>& defaultDockCenter() {
  static const std::vector<std::string> v = {"windows"};
  return v;
}
const std::vector<std::string>& defaultDockRight() {
  static const std::vector<std::string> v = {"transfers", "notifications", "copy-help", "cpu",
                                             "ram", "clock", "session-controls"};
  return v;
}

bool Flat(const DockTabsConfig& t) { return Trim(t.Style) == "flat"; }
bool Underlined(const DockTabsConfig& t) {
  // An explicit setting wins over the style, so even flat tabs can be underlined.
  if (t.ActiveUnderline) return *t.ActiveUnderline;
  return !Flat(t);
}
std::string Icon(const DockTabsConfig& t, int n) {
  // n counts from 1. The lower bound is tested before the conversion to size_t, so a negative n
  // cannot become a huge index. A missing or empty glyph falls back to the number itself.
  if (n >= 1 && size_t(n) <= t.NumberGlyphs.size() && !t.NumberGlyphs[size_t(n) - 1].empty()) {
    return t.NumberGlyphs[size_t(n) - 1];
  }
  return std::to_string(n);
}
std::string DockClockFormat(const DockConfig& d, const Settings& s) {
  // The dock's own format comes first, then the general one, then the built-in default. A dock
  // format of blanks counts as unset.
  std::string f = Trim(d.Clock.Format);
  if (!f.empty()) return f;
  if (!s.ClockFormat.empty()) return s.ClockFormat;
  return "15:04";
}
std::vector<std::string> DockList(const DockConfig& d, std::string_view side) {
  // An unset list gets the default, whereas a list set to empty stays empty and leaves that side
  // bare. Any other side name is taken as the right.
  if (side == "left") return d.Left ? *d.Left : defaultDockLeft();
  if (side == "center") return d.Center ? *d.Center : defaultDockCenter();
  return d.Right ? *d.Right : defaultDockRight();
}

// The flag tells whether the text was acceptable. The duration is usable either way: "-5ms" gives
// 120ms and false, empty text 120ms and true.
std::pair<base::Duration, bool> ParseDropPreviewDelay(std::string_view v) {
  std::string t = Trim(v);
  if (t.empty()) return {120ms, true};
  if (t == "0") return {base::Duration::zero(), true};
  auto d = base::ParseDuration(t);
  if (!d || *d < base::Duration::zero()) return {120ms, false};
  return {*d, true};
}
base::Status checkDropPreviewDelay(std::string_view v) {
  if (ParseDropPreviewDelay(v).second) return base::Ok();
  return base::Err(base::Errorf("%q is not a duration such as 120ms, or 0", std::string(v)));
}

int64_t OpenCopyAskBytes(const FilesConfig& f) {
  // Zero and negative sizes mean the default: 200 * 1048576 = 209715200 bytes.
  return (f.OpenCopyAskMB <= 0 ? 200 : f.OpenCopyAskMB) * kMiB;
}
int64_t OpenCopyMaxBytes(const FilesConfig& f) {
  return (f.OpenCopyMaxMB <= 0 ? 4096 : f.OpenCopyMaxMB) * kMiB;
}
base::Duration OpenCopyKeep(const FilesConfig& f) {
  // Here a negative number and zero differ: negative gives a zero duration, while 0 means the
  // default of 7 days, or 168 hours.
  if (f.OpenCopyKeepDays < 0) return base::Duration::zero();
  int64_t days = f.OpenCopyKeepDays == 0 ? 7 : f.OpenCopyKeepDays;
  return std::chrono::hours(24 * days);
}

// A rule needs a program and a well-formed pattern. One trailing slash marks a folder rule and is
// not part of the glob, so a pattern of just "/" has nothing left and is refused.
bool usable(const FileOpenRule& r) {
  if (r.Command.empty() || Trim(r.Command[0]).empty()) return false;
  std::string m = Trim(r.Match);
  if (m.ends_with("/")) m.pop_back();
  if (m.empty()) return false;
  return globValid(m);
}

bool matches(const FileOpenRule& r, std::string_view path, bool isDir) {
  std::string m = Trim(r.Match);
  bool dirRule = m.ends_with("/");
  if (dirRule) m.pop_back();
  // Folder rules apply to folders and the others to files, never across.
  if (dirRule != isDir || m.empty()) return false;
  std::string target(path);
  if (m.find('/') == std::string::npos) {
    size_t slash = target.find_last_of('/');
    if (slash != std::string::npos) target = target.substr(slash + 1);
  }
  return globMatchRunes(lowered(runesOf(m)), lowered(runesOf(target))).matched;
}

std::vector<std::string> argv(const FileOpenRule& r, std::string_view path) {
  std::vector<std::string> out;
  bool placed = false;
  for (std::string w : r.Command) {
    // The search resumes behind the inserted path, so a path that itself contains "{path}" is not
    // expanded again. The path stays inside its word, blanks included.
    for (size_t at = w.find("{path}"); at != std::string::npos;
         at = w.find("{path}", at + path.size())) {
      w.replace(at, 6, path);
      placed = true;
    }
    out.push_back(std::move(w));
  }
  // A command without the placeholder gets the path as its last argument.
  if (!placed) out.emplace_back(path);
  return out;
}

std::vector<std::string> OpenArgv(const FilesConfig& f, std::string_view path, bool isDir) {
  for (const auto& r : f.Open) {
    // The first fitting rule wins. Its command has at least one word, so an empty result means
    // that no rule applied.
    if (usable(r) && matches(r, path, isDir)) return argv(r, path);
  }
  return {};
}

std::vector<std::string> splitWords(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  // Set once a word has begun, even if it is still empty. This is how a pair of quotes alone
  // yields an empty word while a run of blanks yields none.
  bool pending = false;
  char quote = 0;
  for (char c : s) {
    // Inside quotes everything up to the same quote is literal, backslashes included. Quoted and
    // bare parts join: a "b c"d gives "a" and "b cd". An unclosed quote runs to the end of the
    // text.
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        cur += c;
      }
    } else if (c == ' ' || c == '\t') {
      if (pending) {
        out.push_back(cur);
        cur.clear();
        pending = false;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
      pending = true;
    } else {
      cur += c;
      pending = true;
    }
  }
  if (pending) out.push_back(cur);
  return out;
}
std::vector<std::string> GUIPrefix(const LauncherConfig& l) { return splitWords(l.GUICommand); }

// Keeps the first occurrence of each ASCII letter or digit, in lower case: "Fj fk" becomes "fjk".
// Fewer than two keys left, as from "aA-", brings back the default set.
std::string NormalizePaneLabelKeys(std::string_view keys) {
  std::string out;
  for (char c : lowerASCII(keys)) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    if (ok && out.find(c) == std::string::npos) out += c;
  }
  return out.size() < 2 ? "1234567890" : out;
}
std::string NavigatorLayoutInUse(const PanesConfig& p) {
  std::string v = lowerASCII(Trim(p.NavigatorLayout));
  return std::find(std::begin(NavigatorLayouts), std::end(NavigatorLayouts), v) !=
                 std::end(NavigatorLayouts)
             ? v
             : "tree";
}
std::string LabelKeysInUse(const PanesConfig& p) { return NormalizePaneLabelKeys(p.LabelKeys); }

std::pair<int64_t, int64_t> Resolved(const PasteBuffersConfig& p) {
  // An unset limit means 20, but an explicit zero or negative one stays 0.
  int64_t limit = !p.Limit ? 20 : (*p.Limit <= 0 ? 0 : std::min<int64_t>(*p.Limit, 1000));
  // The cap is applied before multiplying, so a huge setting cannot overflow; the largest result
  // is 262144 * 1024 = 268435456 bytes.
  int64_t bytes = p.MaxKB <= 0 ? 16777216 : std::min<int64_t>(p.MaxKB, 262144) * 1024;
  return {limit, bytes};
}

std::string CornerName(const PiPConfig& p) {
  return std::find(std::begin(PiPCorners), std::end(PiPCorners), p.Corner) != std::end(PiPCorners)
             ? p.Corner
             : "bottom-right";
}
std::pair<int64_t, int64_t> Size(const PiPConfig& p) {
  // Defaults replace non-positive sizes before the clamp, so a width of 0 gives 40 while a width
  // of 5 is raised to 12.
  return {clamp(p.Width <= 0 ? 40 : p.Width, 12, 200), clamp(p.Height <= 0 ? 12 : p.Height, 3, 100)};
}

std::string WidthSpec(const ScratchConfig& s) { return scratchSpec(s.Width, "80%"); }
std::string HeightSpec(const ScratchConfig& s) { return scratchSpec(s.Height, "80%"); }

bool IsEnabled(const ScreensaverConfig& s) { return s.Enabled.value_or(false); }
int64_t IdleDelayMinutes(const ScreensaverConfig& s) {
  return s.IdleMinutes <= 0 ? 10 : std::min<int64_t>(s.IdleMinutes, 240);
}
std::string EffectName(const ScreensaverConfig& s) {
  // Retired names are translated first, since they would otherwise fall through to "random" as
  // unknown.
  for (const auto& [from, to] : retiredScreensaverEffects()) {
    if (s.Effect == from) return to;
  }
  if (s.Effect.starts_with("plugin/") && s.Effect.size() > 6) return s.Effect;
  const auto& effects = ScreensaverEffects();
  if (!s.Effect.empty() && std::find(effects.begin(), effects.end(), s.Effect) != effects.end()) {
    return s.Effect;
  }
  return "random";
}
bool RunsWhileBusy(const ScreensaverConfig& s) { return s.WhileBusy.value_or(false); }

bool CopyEnabled(const ScreenshotConfig& s) { return s.Copy.value_or(true); }
bool PreviewEnabled(const ScreenshotConfig& s) { return s.Preview.value_or(true); }
bool ShadowEnabled(const ScreenshotConfig& s) { return s.Shadow.value_or(true); }
// An explicit 0 is honoured, unlike in settings where zero means the default; only an unset
// padding gives 48.
int64_t PaddingPx(const ScreenshotConfig& s) { return s.Padding ? clamp(*s.Padding, 0, 128) : 48; }
int64_t RadiusPx(const ScreenshotConfig& s) { return s.Radius ? clamp(*s.Radius, 0, 32) : 10; }
int64_t ScaleFactor(const ScreenshotConfig& s) {
  if (!s.Scale) return 2;
  // Zero and below become 1, not the default of 2, which is kept for an unset scale.
  return *s.Scale <= 0 ? 1 : std::min<int64_t>(*s.Scale, 4);
}
std::string EffectiveFormat(const ScreenshotConfig& s) {
  return s.Format.empty() ? "png" : s.Format;
}
std::string ResolveDirectory(const ScreenshotConfig& s) {
  std::string dir = s.Directory.empty() ? "~/Pictures/kelvo" : s.Directory;
  std::string home = base::xdg::Home();
  // Only the "~" is cut off, and the rest is joined to the home folder.
  if (dir.starts_with("~") && !home.empty()) dir = base::filepath::Join({home, dir.substr(1)});
  if (!dir.empty() && dir[0] == '/') return base::filepath::Clean(dir);
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  // Without a working folder the path is returned as it was written, still relative.
  if (ec) return dir;
  return base::filepath::Join({cwd.string(), dir});
}

bool ShakeToggles(const SpotlightConfig& s) { return s.Shake; }
bool IsEnabled(const SpotlightConfig& s) { return s.Enabled.value_or(false); }
std::string FollowMode(const SpotlightConfig& s) {
  return s.Follow == "cursor" ? "cursor" : "mouse";
}
int64_t RadiusRows(const SpotlightConfig& s) { return s.Radius <= 0 ? 10 : clamp(s.Radius, 2, 200); }
// Zero or less means 75, and other values are held between 10 and 95, so 5 becomes 10.
int64_t DimPercent(const SpotlightConfig& s) { return s.Dim <= 0 ? 75 : clamp(s.Dim, 10, 95); }
std::string EdgeStyle(const SpotlightConfig& s) { return s.Edge == "soft" ? "soft" : "hard"; }

bool ReturnsWhenEmpty(const WorkspacesConfig& w) { return w.ReturnWhenEmpty.value_or(true); }

}  // namespace kelvo::config
