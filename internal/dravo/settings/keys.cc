/*
 * Builds the table of settings keys, whose entries tie a name in the file to a getter and a setter
 * on the Settings record, both passing values as lists of strings. Small builders make the entries
 * for switches, texts, numbers and fixed choices; keys with a syntax of their own have their own
 * builder. Single-valued keys take the last value given, list keys replace the whole list. The
 * functions at the end convert shortcuts, numbers and host entries between the file's form and the
 * stored one. What a getter returns must be readable by its setter, or saved settings would not
 * load back.
 */
#include <charconv>
#include <cmath>
#include <set>

#include "base/format.h"
#include "base/textutil.h"
#include "internal/dravo/actions/actions.h"
#include "internal/dravo/remote/remote.h"
#include "internal/dravo/settings/settings.h"

namespace dravo::settings {

namespace {

using Values = std::vector<std::string>;

// The value that counts for a single-valued key: a later line overrides the earlier ones. No
// values at all read as empty text.
std::string last(const Values& vals) { return vals.empty() ? std::string() : vals.back(); }

template <class List>
std::string join(const List& items, std::string_view sep) {
  std::string out;
  for (const auto& item : items) {
    // The separator depends on text being there already, not on the position, so empty items at
    // the front leave none: an empty item and "a" give "a".
    if (!out.empty()) out += sep;
    out += item;
  }
  return out;
}

// Folds the failures of a list key into the one status a setter can return. The setters call this
// after storing the good entries, so an error does not mean that the record is unchanged.
base::Status failures(const Values& errs) {
  if (errs.empty()) return base::Ok();
  return base::Err(join(errs, "; "));
}

// Moves i past a run of ASCII digits and tells whether there was at least one.
bool digits(std::string_view s, size_t& i) {
  size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i > start;
}

// Sign, digits with an optional point, an optional exponent; no infinities, NaN or hex.
bool decimalForm(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool whole = digits(s, i);
  bool frac = false;
  if (i < s.size() && s[i] == '.') {
    ++i;
    frac = digits(s, i);
  }
  // Digits on one side of the point are enough: "5." and ".5" pass, a lone point does not.
  if (!whole && !frac) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // An exponent mark needs digits behind it, so 1e and 1e+ are refused.
    if (!digits(s, i)) return false;
  }
  // Anything left over spoils the number: for 14px, i stops at 2 of 4.
  return i == s.size();
}

// A number of the file read as T (double, or float for single precision).
template <class T>
std::optional<T> readNumber(std::string_view s) {
  // Comes first because from_chars by itself would take inf and nan. It also refuses empty text,
  // which makes s[0] valid on the next line.
  if (!decimalForm(s)) return std::nullopt;
  // from_chars accepts a minus sign but no plus.
  if (s[0] == '+') s.remove_prefix(1);
  T v{};
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // A number too large for T is refused here as well: 1e39 passes as a double but not as a float.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

base::Status notNumber(std::string_view v) { return base::Err(base::Errorf("%q is not a number", v)); }

// A whole number cut toward zero; values past the integer range stay out of every range.
int64_t whole(double v) {
  // Casting a double outside the int64_t range is undefined, so values from 9.2e18 up, just under
  // the limit of about 9.223e18, become the lowest integer instead. The negated comparison also
  // catches NaN, for which a plain one would be false.
  if (!(std::abs(v) < 9.2e18)) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(std::trunc(v));
}

// Keeps scroll factors above zero: a 0 in the file becomes 0.01.
float clampScroll(float v) { return std::clamp(v, 0.01f, 10000.0f); }

// field is a pointer to member that both lambdas capture, so one builder serves all the switches
// of the record.
key boolKey(std::string name, std::string doc, bool Settings::*field) {
  return key{
      .name = std::move(name),
      .doc = std::move(doc),
      .list = false,
      .get = [field](const Settings& s) { return Values{s.*field ? "true" : "false"}; },
      .set = [field](Settings& s, const Values& vals) -> base::Status {
        // The spellings are a fixed set, not any letter case: yes, on and tRuE are refused and
        // leave the field as it was.
        static const std::set<std::string, std::less<>> yes = {"1", "t", "T", "TRUE", "true", "True"};
        static const std::set<std::string, std::less<>> no = {"0", "f", "F", "FALSE", "false", "False"};
        std::string v = last(vals);
        if (yes.contains(v)) {
          s.*field = true;
        } else if (no.contains(v)) {
          s.*field = false;
        } else {
          return base::Err(base::Errorf("%q is not true or false", v));
        }
        return base::Ok();
      },
  };
}

key stringKey(std::string name, std::string doc, std::string Settings::*field) {
  return key{
      .name = std::move(name),
      .doc = std::move(doc),
      .list = false,
      .get = [field](const Settings& s) { return Values{s.*field}; },
      .set = [field](Settings& s, const Values& vals) -> base::Status {
        s.*field = last(vals);
        return base::Ok();
      },
  };
}

// Shared by the two builders below, which pass in how to read and write the field as a double.
// With single set, the getter narrows the value again before printing: 1.2f prints as 1.2, while
// the same value as a double would print as 1.2000000476837158.
key numberKey(std::string name, std::string doc, std::function<double(const Settings&)> read,
              std::function<void(Settings&, double)> write, bool single) {
  return key{
      .name = std::move(name),
      .doc = std::move(doc),
      .list = false,
      .get = [read, single](const Settings& s) {
        double v = read(s);
        return Values{single ? formatFloat(static_cast<float>(v)) : formatNumber(v)};
      },
      .set = [write](Settings& s, const Values& vals) -> base::Status {
        std::string v = last(vals);
        auto n = readNumber<double>(v);
        if (!n) return notNumber(v);
        // Reached with a valid number only, so a bad value leaves the field as it was.
        write(s, *n);
        return base::Ok();
      },
  };
}

// clamp is for keys whose values move to the nearest bound. With nullopt the number is stored as
// read, and this setter enforces no range.
key floatKey(std::string name, std::string doc, float Settings::*field, std::optional<std::pair<float, float>> clamp) {
  return numberKey(
      std::move(name), std::move(doc), [field](const Settings& s) { return double(s.*field); },
      [field, clamp](Settings& s, double v) {
        // Narrowed first and clamped after, so the stored float itself lies within the bounds: 50
        // with bounds 1 and 21 gives 21.
        s.*field = static_cast<float>(v);
        if (clamp) s.*field = std::clamp(s.*field, clamp->first, clamp->second);
      },
      true);
}

// Fractions are cut, not rounded: 450.7 gives 450. The setter enforces no range, and the getter
// goes through double, which is exact for integers up to 2^53.
key wholeKey(std::string name, std::string doc, int64_t Settings::*field) {
  return numberKey(
      std::move(name), std::move(doc), [field](const Settings& s) { return double(s.*field); },
      [field](Settings& s, double v) { s.*field = whole(v); }, false);
}

// files and stored run in parallel: files[i] is the word in the file and stored[i] the value in
// the record, so both need the same length and order. For right-click-action, copy-or-paste and
// copyOrPaste both stand at index 2.
key mapChoice(std::string name, std::string doc, std::string Settings::*field, Values files, Values stored) {
  // Goes into the description and into the error, so both name the same words.
  std::string choices = join(files, ", ");
  return key{
      .name = std::move(name),
      .doc = doc.empty() ? "(" + choices + ")" : doc + " (" + choices + ")",
      .list = false,
      .get = [field, files, stored](const Settings& s) {
        for (size_t i = 0; i < stored.size(); ++i) {
          if (stored[i] == s.*field) return Values{files[i]};
        }
        // A stored value that matches no choice is written as the first one, so the order of files
        // matters and the list must not be empty.
        return Values{files[0]};
      },
      .set = [field, files, stored, choices](Settings& s, const Values& vals) -> base::Status {
        std::string v = last(vals);
        for (size_t i = 0; i < files.size(); ++i) {
          if (files[i] == v) {
            s.*field = stored[i];
            return base::Ok();
          }
        }
        return base::Err(base::Errorf("%q is none of %s", v, choices));
      },
  };
}

// For settings whose word in the file is also the stored value.
key choiceKey(std::string name, std::string doc, std::string Settings::*field, Values choices) {
  return mapChoice(std::move(name), std::move(doc), field, choices, choices);
}

template <size_t N>
Values values(const std::array<std::string_view, N>& list) {
  return Values(list.begin(), list.end());
}

key themeKey() {
  return key{
      .name = "theme",
      .doc = "the theme of the window, its panes and terminals: kelvo for the theme kelvo uses (config.toml's "
             "appearance.theme, Omarchy's while kelvo follows it), a kelvo theme by its id (kelvo list-themes), or "
             "light:<theme>,dark:<theme>",
      .list = false,
      .get = [](const Settings& s) {
        // Equal sides shrink to the one-name form, which the setter spreads over both again.
        if (s.LightTheme == s.DarkTheme) return Values{s.LightTheme};
        return Values{"light:" + s.LightTheme + ",dark:" + s.DarkTheme};
      },
      .set = [](Settings& s, const Values& vals) -> base::Status {
        std::string v = last(vals);
        // The colon decides the form. A single name is stored as it stands; whether such a theme
        // exists is not checked here.
        if (v.find(':') == std::string::npos) {
          s.LightTheme = s.DarkTheme = v;
          return base::Ok();
        }
        for (std::string_view part : base::text::Split(v, ',')) {
          // Blanks around a part and after its colon are dropped, so "dark: dusk , light:paper"
          // works. A blank before the colon stays in the name, and "light :paper" is an error.
          part = base::text::TrimSpace(part);
          size_t colon = part.find(':');
          std::string_view name = part.substr(0, colon);
          // Without a colon, substr returns the whole part, so a bare "light" would pass the name
          // test; the missing colon has to be tested for itself.
          if (colon == std::string_view::npos || (name != "light" && name != "dark")) {
            return base::Err(base::Errorf("%q: write light:<theme>,dark:<theme>", v));
          }
          // Each side is stored as soon as it is read: "light:paper,dusk" sets the light theme and
          // then fails. A side that is not named keeps its value.
          std::string theme(base::text::TrimSpace(part.substr(colon + 1)));
          (name == "light" ? s.LightTheme : s.DarkTheme) = theme;
        }
        return base::Ok();
      },
  };
}

key scrollKey() {
  return key{
      .name = "mouse-scroll-multiplier",
      .doc = "how far scrolling goes, as Ghostty's: precision:<n> scales a touchpad's, discrete:<n> is the rows a "
             "notch of a mouse wheel scrolls; both comma-separated, or one number for both",
      .list = false,
      .get = [](const Settings& s) {
        return Values{"precision:" + formatFloat(s.ScrollPrecision) + ",discrete:" + formatFloat(s.ScrollDiscrete)};
      },
      .set = [](Settings& s, const Values& vals) -> base::Status {
        std::string v = last(vals);
        // Reads one factor directly as a float and writes to out after success only, clamped.
        auto number = [](std::string_view text, float& out) -> base::Status {
          text = base::text::TrimSpace(text);
          auto n = readNumber<float>(text);
          if (!n) return notNumber(text);
          out = clampScroll(*n);
          return base::Ok();
        };
        if (v.find(':') == std::string::npos) {
          // Read into a local first, so a bad number leaves both factors alone.
          float n = 0;
          TRY(number(v, n));
          s.ScrollPrecision = s.ScrollDiscrete = n;
          return base::Ok();
        }
        // Here the factors are written one at a time: "precision:4,fast:2" sets precision to 4
        // before it returns the error.
        for (std::string_view part : base::text::Split(v, ',')) {
          part = base::text::TrimSpace(part);
          size_t colon = part.find(':');
          std::string_view name = part.substr(0, colon);
          if (colon != std::string_view::npos && name == "discrete") {
            TRY(number(part.substr(colon + 1), s.ScrollDiscrete));
          } else if (colon != std::string_view::npos && name == "precision") {
            TRY(number(part.substr(colon + 1), s.ScrollPrecision));
          } else {
            return base::Err(base::Errorf("%q: write precision:<n>,discrete:<n>", v));
          }
        }
        return base::Ok();
      },
  };
}

key envKey() {
  return key{
      .name = "env",
      .doc = "added to every pane's environment, as NAME=value; repeat it",
      .list = true,
      .get = [](const Settings& s) { return s.Env; },
      .set = [](Settings& s, const Values& vals) -> base::Status {
        // The old list goes first, and reading stops at the first entry without an equals sign:
        // A=1, B, C=3 leaves just A=1 in the record. Name and value are stored together as one
        // text.
        s.Env.clear();
        for (const auto& v : vals) {
          if (v.find('=') == std::string::npos) return base::Err(base::Errorf("%q is not NAME=value", v));
          s.Env.push_back(v);
        }
        return base::Ok();
      },
  };
}

key hostKey() {
  return key{
      .name = "host",
      .doc = "another machine whose sessions the app shows, as name=address: [user@]host or ssh://… over SSH, "
             "wsl://distro, http(s)://… for the kelvo daemon's tailnet listener; add color=red, orange, amber, green, "
             "teal, blue, purple or pink to mark its sessions; repeat it",
      .list = true,
      .get = [](const Settings& s) {
        Values out;
        // Gives the form that ParseHost reads, as box=devbox:22 color=teal, with the option left
        // out when there is no color.
        for (const auto& h : s.Hosts) out.push_back(h.Name + "=" + h.Addr + (h.Color.empty() ? "" : " color=" + h.Color));
        return out;
      },
      .set = [](Settings& s, const Values& vals) -> base::Status {
        s.Hosts.clear();
        Values errs;
        for (const auto& v : vals) {
          auto h = ParseHost(v);
          if (!h) {
            errs.push_back(h.error().Message());
          } else if (s.Host(h->Name)) {
            // The lookup covers the hosts stored so far, so of two entries with the same name the
            // first stays and the second is reported.
            errs.push_back(base::Sprintf("%q is named twice", h->Name));
          } else {
            s.Hosts.push_back(std::move(*h));
          }
        }
        return failures(errs);
      },
  };
}

key listenKey() {
  return key{
      .name = "listen",
      .doc = "let dravo on other machines reach this one's sessions: tailnet://:7373 on its Tailscale addresses, "
             "tailnet-serve:// for Tailscale Serve; repeat it",
      .list = true,
      .get = [](const Settings& s) { return s.Listen; },
      .set = [](Settings& s, const Values& vals) -> base::Status {
        s.Listen.clear();
        Values errs;
        for (const auto& v : vals) {
          // The parse serves as a check; what gets stored is the entry's own text without the
          // blanks around it, not the parsed form.
          if (auto l = remote::ParseListen(v); !l) {
            errs.push_back(l.error().Message());
          } else {
            s.Listen.emplace_back(base::text::TrimSpace(v));
          }
        }
        return failures(errs);
      },
  };
}

key listenAllowKey() {
  return key{
      .name = "listen-allow",
      .doc = "who besides this machine's owner may connect to a listener: a tailnet login, tag:name, or * for anyone "
             "on the tailnet; repeat it",
      .list = true,
      .get = [](const Settings& s) { return s.ListenAllow; },
      .set = [](Settings& s, const Values& vals) -> base::Status {
        s.ListenAllow.clear();
        for (const auto& v : vals) {
          std::string_view t = base::text::TrimSpace(v);
          // Blank entries are passed over without an error, so this setter cannot fail.
          if (!t.empty()) s.ListenAllow.emplace_back(t);
        }
        return base::Ok();
      },
  };
}

key filterListKey() {
  Values ids;
  for (const auto& src : adblock::Catalog()) ids.push_back(src.ID);
  // For an empty list the getter returns one empty value rather than no values. A file without
  // this key gives the default lists, so having none needs a line of its own.
  return key{
      .name = "browser-filter-list",
      .doc = "a filter list browser-block-ads blocks with: " + join(ids, ", ") +
             ", or a list's https URL; repeat it, and leave it empty for none",
      .list = true,
      .get = [](const Settings& s) { return s.AdLists.empty() ? Values{""} : s.AdLists; },
      .set = [](Settings& s, const Values& vals) -> base::Status {
        s.AdLists.clear();
        Values errs;
        for (const auto& v : vals) {
          if (v.empty()) {
            // An empty value drops what came before it, and entries after it count again:
            // easylist, an empty value and vandrel give just vandrel.
            s.AdLists.clear();
          } else if (adblock::Find(v)) {
            // Of equal entries the first keeps its place and the others are ignored.
            if (std::find(s.AdLists.begin(), s.AdLists.end(), v) == s.AdLists.end()) s.AdLists.push_back(v);
          } else {
            errs.push_back(base::Sprintf("%q is no list", v));
          }
        }
        return failures(errs);
      },
  };
}

key keybindKey() {
  return key{
      .name = "keybind",
      .doc = "<keys>=<action>, over the defaults, as cmd+shift+d=pane.split.down; <keys>=unbind frees keys",
      .list = true,
      .get = [](const Settings& s) {
        Values out;
        // Goes through the actions and not through the map, so the lines come in the order of the
        // action list, and a stored ID that is no action is not written.
        for (const auto& a : actions::All) {
          auto it = s.Shortcuts.find(std::string(a.ID));
          if (it == s.Shortcuts.end()) continue;
          if (!it->second.empty()) {
            out.push_back(configKeys(it->second) + "=" + std::string(a.ID));
          } else if (!a.Keys.empty()) {
            // An empty shortcut means unbound, which the file expresses by unbinding the action's
            // default keys. An action without default keys has nothing to unbind and gets no line.
            out.push_back(configKeys(a.Keys) + "=unbind");
          }
        }
        return out;
      },
      .set = [](Settings& s, const Values& vals) -> base::Status {
        // Filled from scratch and moved into the record at the end, so shortcuts from before this
        // call do not survive, and a bad entry does not hold back the good ones.
        std::map<std::string, std::string> m;
        Values errs;
        for (const auto& v : vals) {
          // Splits at the last equals sign because = can itself be a key: "cmd+==pane.new" gives
          // the keys "cmd+=" and the action pane.new.
          size_t eq = v.rfind('=');
          if (eq == std::string::npos || eq == 0) {
            errs.push_back(base::Sprintf("%q is not <keys>=<action>", v));
            continue;
          }
          std::string_view combo = base::text::TrimSpace(std::string_view(v).substr(0, eq));
          // The prefix is accepted and dropped; the record does not keep it.
          combo = base::text::TrimPrefix(combo, "global:");
          std::string accel = accelerator(combo);
          std::string action(base::text::TrimSpace(std::string_view(v).substr(eq + 1)));
          if (action == "unbind") {
            std::string want = base::text::ToLowerASCII(accel);
            for (const auto& a : actions::All) {
              std::string id(a.ID);
              auto it = m.find(id);
              // The keys the action has at this point of the file: an override read earlier, else
              // its default. All actions that match lose them, and a later line may bind the same
              // keys again.
              std::string bound = it != m.end() ? it->second : std::string(a.Keys);
              // Stored as empty rather than erased, since an action without an entry has its
              // default keys.
              if (base::text::ToLowerASCII(bound) == want) m[id] = "";
            }
          } else if (actions::Find(action)) {
            // A later line for the same action replaces the earlier one. Two actions may hold the
            // same keys, as nothing here compares them.
            m[action] = accel;
          } else {
            errs.push_back(base::Sprintf("no action %q", action));
          }
        }
        s.Shortcuts = std::move(m);
        return failures(errs);
      },
  };
}

// The file's key words and the stored accelerator parts they stand for.
const std::map<std::string, std::string, std::less<>>& keyWords() {
  // Several words of the file share one stored part, so the spelling the user chose is lost on
  // reading; configKeys writes one spelling for each part.
  static const std::map<std::string, std::string, std::less<>> words = {
      {"cmd", "CmdOrCtrl"},  {"super", "CmdOrCtrl"}, {"command", "CmdOrCtrl"}, {"ctrl", "Ctrl"},
      {"control", "Ctrl"},   {"alt", "Alt"},         {"opt", "Alt"},           {"option", "Alt"},
      {"shift", "Shift"},    {"enter", "Enter"},     {"return", "Enter"},      {"tab", "Tab"},
      {"space", "Space"},    {"backspace", "Backspace"}, {"delete", "Delete"}, {"escape", "Escape"},
      {"esc", "Escape"},     {"up", "Up"},           {"down", "Down"},         {"left", "Left"},
      {"right", "Right"},    {"home", "Home"},       {"end", "End"},           {"pageup", "PageUp"},
      {"pagedown", "PageDown"}, {"plus", "Plus"},
  };
  return words;
}

// The parts of a key text split at "+", a final "++" giving the key "plus".
std::vector<std::string_view> keyParts(std::string_view text) {
  // The parts are views into text, so the characters behind text have to outlive them.
  auto parts = base::text::Split(text, '+');
  // "ctrl++" splits into ctrl and two empty parts. One is removed and the other becomes plus, so
  // that the plus key is not taken for a separator.
  if (text.ends_with("++")) {
    parts.pop_back();
    parts.back() = "plus";
  }
  return parts;
}

}  // namespace

// Turns the file's key text into the stored form, part by part and in the order given: " Super +
// Option + f5 " becomes CmdOrCtrl+Alt+F5. Words not in the table are upper-cased and passed on, so
// no key text is refused here.
std::string accelerator(std::string_view text) {
  text = base::text::TrimSpace(text);
  Values out;
  for (std::string_view part : keyParts(text)) {
    std::string word = base::text::ToLowerASCII(base::text::TrimSpace(part));
    auto it = keyWords().find(word);
    out.push_back(it != keyWords().end() ? it->second : base::text::ToUpperASCII(word));
  }
  return join(out, "+");
}

// The way back from accelerator. Lower case already gives the file's word for parts such as Enter
// or PageUp, so the table holds just those that differ. What comes out must be a word accelerator
// knows, or saved shortcuts would change on the next read.
std::string configKeys(std::string_view accel) {
  static const std::map<std::string, std::string, std::less<>> words = {
      {"option", "alt"}, {"command", "cmd"}, {"control", "ctrl"}, {"cmdorctrl", "cmd"}, {"commandorcontrol", "cmd"},
  };
  Values out;
  for (std::string_view part : keyParts(accel)) {
    std::string word = base::text::ToLowerASCII(part);
    auto it = words.find(word);
    out.push_back(it != words.end() ? it->second : word);
  }
  return join(out, "+");
}

// The shortest digits that read back as the same double, without an exponent: 1e3 is written as
// 1000. The longest such text of a finite double has well over 300 characters, hence the large
// buffer.
std::string formatNumber(double v) {
  char buf[512];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : base::Sprintf("%v", v);
}

// Not the same as passing a float to formatNumber: to_chars picks its digits for the type it is
// given, so 0.1f is 0.1 here but 0.10000000149011612 as a double.
std::string formatFloat(float v) {
  char buf[128];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return ec == std::errc() ? std::string(buf, end) : base::Sprintf("%v", v);
}

base::Result<Host> ParseHost(std::string_view text) {
  std::string_view t = base::text::TrimSpace(text);
  size_t eq = t.find('=');
  std::string name(base::text::TrimSpace(t.substr(0, eq)));
  // A missing equals sign and nothing after it both end in an empty list, so they share the error
  // below.
  auto fields = eq == std::string_view::npos ? std::vector<std::string_view>{} : base::text::Fields(t.substr(eq + 1));
  if (fields.empty()) return base::Err(base::Errorf("%q is not name=address", t));
  if (!remote::ValidName(name)) {
    return base::Err(base::Errorf("%q can't name a host: use letters, digits, dots and dashes (and not local)", name));
  }
  auto addr = remote::ParseAddr(fields[0]);
  if (!addr) return base::Err(addr.error());
  Host h{.Name = name, .Addr = addr->String(), .Color = ""};
  for (size_t i = 1; i < fields.size(); ++i) {
    std::string_view opt = fields[i];
    // Accepted without effect: nothing of it goes into the Host, so it is not written back when
    // the entry is rewritten.
    if (opt == "remote-control") continue;
    if (opt.starts_with("color=")) {
      std::string_view color = opt.substr(6);
      // An exact match, so RED is refused. If color is given twice, the last one counts.
      if (std::find(HostColors.begin(), HostColors.end(), color) == HostColors.end()) {
        return base::Err(base::Errorf("%s: no color %q (%s)", name, color, join(HostColors, ", ")));
      }
      h.Color = color;
      continue;
    }
    return base::Err(base::Errorf("%s: no option %q (color=…)", name, opt));
  }
  return h;
}

// The table is built on the first call and shared from then on, so references into it stay valid.
// Its order matters: new lines in the file follow it, and so do the problems reported for the
// keys.
const std::vector<key>& keys() {
  static const std::vector<key> table = [] {
    std::vector<key> k;
    k.push_back(choiceKey("new-session-directory", "where a new session starts", &Settings::NewSessionDir,
                          {"current", "project", "home"}));
    k.push_back(choiceKey("session-name",
                          "what names a session you or an agent didn't: the program in the pane you're in, else in "
                          "the one that most needs you; the program in the one that most needs you; or the first "
                          "pane's folder",
                          &Settings::SessionName, {"focused", "lead", "folder"}));
    k.push_back(choiceKey("sidebar-rows",
                          "how the sidebar shows a session: detailed, with its status message, else its branch and "
                          "changes, on a second line; or compact, on one line",
                          &Settings::SidebarRows, {"detailed", "compact"}));
    k.push_back(boolKey("focus-follows-mouse", "focus the pane the pointer moves into", &Settings::FocusFollowsMouse));
    k.push_back(boolKey("confirm-close", "ask before closing a pane a program runs in", &Settings::ConfirmClose));
    k.push_back(boolKey("session-history",
                        "list the coding agents' ended conversations in the sidebar, to resume or archive",
                        &Settings::SessionHistory));
    k.push_back(choiceKey("macos-show-app-icon",
                          "where dravo's icon shows; closing the window keeps dravo running in the menu bar while it "
                          "shows there. Windows and Linux always show it in the notification area",
                          &Settings::AppIcon, values(AppIcons)));
    k.push_back(choiceKey("window-theme", "the app's appearance", &Settings::Appearance, {"system", "light", "dark"}));
    // system stands first, which also makes it the word written for a stored language that is not
    // in the list.
    Values langs{"system"};
    for (auto l : Languages) langs.emplace_back(l);
    k.push_back(choiceKey("language", "the app's language; system follows the system's", &Settings::Language, langs));
    k.push_back(boolKey("window-translucent", "let the desktop show through the window", &Settings::Vibrancy));
    k.push_back(stringKey("font-family",
                          "the terminals' font: empty for JetBrainsMono Nerd Font Mono, which dravo carries; "
                          "monospace for the system's. A font that is not installed or not monospaced falls back to "
                          "the one dravo carries",
                          &Settings::FontFamily));
    k.push_back(floatKey("font-size", "in points", &Settings::FontSize, std::nullopt));
    // The setter does not enforce this range; it just cuts the number to a whole one.
    k.push_back(wholeKey("font-weight", "100 to 900", &Settings::FontWeight));
    k.push_back(floatKey("line-height", "a multiple of the font's", &Settings::LineHeight, std::nullopt));
    k.push_back(boolKey("font-ligatures", "join characters as the font draws them", &Settings::Ligatures));
    k.push_back(boolKey("font-thicken", "a heavier stroke, as Ghostty's", &Settings::Thicken));
    k.push_back(floatKey("minimum-contrast",
                         "the least contrast text keeps with its background, 1 (none) to 21, as Ghostty's",
                         &Settings::MinContrast, std::pair{1.0f, 21.0f}));
    k.push_back(boolKey("dim-unfocused-terminals",
                        "fade the terminals you're not in, when a session has several panes", &Settings::DimUnfocused));
    k.push_back(themeKey());
    k.push_back(choiceKey("cursor-style", "programs may change it", &Settings::Cursor, {"block", "bar", "underline"}));
    k.push_back(boolKey("cursor-style-blink", "", &Settings::CursorBlink));
    k.push_back(boolKey("macos-option-as-alt", "Option sends Alt (Meta) to programs", &Settings::OptionAsAlt));
    k.push_back(boolKey("kelvo-keys", "the kelvo prefix key and its menus work in the panes, as in the kelvo TUI",
                        &Settings::KelvoKeys));
    k.push_back(boolKey("copy-on-select", "what you select goes to the clipboard", &Settings::CopyOnSelect));
    k.push_back(choiceKey("clipboard-read", "programs reading the clipboard (OSC 52)", &Settings::Clipboard,
                          {"ask", "allow", "deny"}));
    // With no description, the list of choices in parentheses becomes the whole text.
    k.push_back(mapChoice("right-click-action", "", &Settings::RightClick, {"context-menu", "paste", "copy-or-paste"},
                          {"menu", "paste", "copyOrPaste"}));
    k.push_back(scrollKey());
    k.push_back(envKey());
    k.push_back(wholeKey("scrollback-limit", "the output each pane keeps, in megabytes; 0 for none",
                         &Settings::Scrollback));
    k.push_back(boolKey("notify-on-waiting", "when a session needs you", &Settings::NotifyWaiting));
    k.push_back(boolKey("notify-on-done", "when an agent finishes", &Settings::NotifyDone));
    k.push_back(boolKey("notify-on-error", "when a program reports it failed", &Settings::NotifyFailed));
    k.push_back(boolKey("notify-sound", "", &Settings::NotifySound));
    k.push_back(boolKey("dock-badge", "the number of sessions that need you", &Settings::DockBadge));
    k.push_back(boolKey("dock-bounce", "once, when a session comes to need you", &Settings::BounceDock));
    k.push_back(hostKey());
    k.push_back(listenKey());
    k.push_back(listenAllowKey());
    k.push_back(boolKey("remote-updates",
                        "let dravo on another machine that connects update the dravo app here to its version, which "
                        "restarts it",
                        &Settings::RemoteUpdates));
    k.push_back(boolKey("git-status", "show the git branch and changes of each session", &Settings::GitStatus));
    k.push_back(choiceKey("worktree-base",
                          "what a session's own git worktree branches from: the repository's default branch, or the "
                          "branch of the session you're in",
                          &Settings::WorktreeBase, {"default", "current"}));
    k.push_back(stringKey("worktree-dir",
                          "where sessions' own git worktrees go, each under its repository's name; empty for where "
                          "kelvo puts them",
                          &Settings::WorktreeDir));
    k.push_back(choiceKey("diff-layout",
                          "the changes panel's diffs: unified while the panel is narrow and side by side once it's "
                          "wide, or always one",
                          &Settings::DiffLayout, {"auto", "unified", "split"}));
    k.push_back(boolKey("browser-block-ads",
                        "block ads and trackers in browser panes, with the browser-filter-list lists",
                        &Settings::BlockAds));
    k.push_back(filterListKey());
    k.push_back(keybindKey());
    return k;
  }();
  return table;
}

}  // namespace dravo::settings
