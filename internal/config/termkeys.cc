/*
 * Works out which keys kelvo takes from a program running in a pane, and which key pairs a
 * terminal may send as the same byte. TerminalModeSwallowed collects the taken keys from the
 * configuration; GuestClashes looks each of them up in the key maps of GuestPrograms and marks the
 * program that is running. The Ambiguity functions form a second, separate path that starts at
 * AmbiguityFor. Both tables are static and built on first use, and the results are returned as
 * copies. Clash lookups depend on both sides passing through CanonicalKey.
 */
#include "internal/config/termkeys.h"

#include <algorithm>
#include <set>

#include "base/textutil.h"
#include "internal/config/keys.h"
#include "internal/config/registry.h"
#include "internal/config/scopes.h"

namespace kelvo::config {
namespace {

using base::text::TrimSpace;

// Lowers ASCII letters and leaves other characters as they are.
std::string lowerTrim(std::string_view s) { return base::text::ToLowerASCII(TrimSpace(s)); }

// Keys terminal mode keeps whatever the configuration says.
const std::map<std::string, std::string>& hardcodedTerminalKeys() {
  static const auto* m = new std::map<std::string, std::string>();
  return *m;
}

// Order matters: when two sections bind the same key, TerminalModeSwallowed reports the earlier
// one as its origin.
const std::vector<const char*>& windowModeSections() {
  static const std::vector<const char*> s = {"window_management", "workspaces",       "layout",
                                             "mode_control",      "system",           "navigation",
                                             "restore_minimized"};
  return s;
}

// Keys are stored in canonical form because GuestClashes searches with CanonicalKey output; a raw
// spelling might not be found. If two spellings share one canonical form, emplace keeps the first.
GuestProgram program(std::string name, std::vector<std::string> comms,
                     std::vector<std::pair<std::string, std::string>> keys, std::string note) {
  GuestProgram p{std::move(name), std::move(comms), {}, std::move(note)};
  for (auto& [k, use] : keys) p.Keys.emplace(CanonicalKey(k), std::move(use));
  return p;
}

}  // namespace

// A terminal sends Ctrl with a letter as the low five bits of its code: i is 0x69, which gives
// 0x09, the byte of Tab. The key names must be written in lower case and without blanks, since
// AmbiguityFor lowers the key it is given but not these entries. A key should stand in one row, as
// the first match wins.
const std::vector<Ambiguity>& Ambiguities() {
  // Allocated with new and kept for the whole program, so the rows can still be read while other
  // statics are destroyed at exit.
  static const auto* rows = new std::vector<Ambiguity>{
      {{"ctrl+i", "tab"}, 0x09,
       "Ctrl+I is byte 0x09, which is what Tab sends. Without disambiguation the two are one key.",
       true},
      {{"ctrl+m", "enter", "return"}, 0x0D,
       "Ctrl+M is byte 0x0D, carriage return, which is what Enter sends.", true},
      {{"ctrl+[", "esc", "escape"}, 0x1B,
       "Ctrl+[ is byte 0x1B, escape. Binding it also binds Esc, and Esc starts every escape "
       "sequence the terminal sends.",
       true},
      {{"ctrl+h", "backspace"}, 0x08,
       "Ctrl+H is byte 0x08. Terminals disagree about whether Backspace sends 0x08 or 0x7F, so "
       "this pair collides on some hosts and not others.",
       true},
      {{"ctrl+j", "ctrl+enter"}, 0x0A,
       "Ctrl+J is byte 0x0A, line feed. Some terminals send it for Ctrl+Enter and a few send it "
       "for Enter.",
       true},
      {{"ctrl+space", "ctrl+@"}, 0x00,
       "Ctrl+Space is the null byte, which is also Ctrl+@. Some terminals send nothing at all for "
       "it.",
       true},
  };
  return *rows;
}

// Row order decides ties: GuestProgramByComm returns the first row that lists a command, and
// clashes that rank equally come out in this order. Names must be unique, because GuestClashes
// recognises the running program by its Name. A row with no keys, such as htop, can be recognised
// but yields no clash.
const std::vector<GuestProgram>& GuestPrograms() {
  static const auto* rows = new std::vector<GuestProgram>{
      program("tmux", {"tmux", "tmux: client", "tmux: server"},
              {{"ctrl+b", "prefix (every tmux command starts here)"}},
              "tmux's default prefix is the same key as kelvo's. Nested, the outer one wins and "
              "the inner multiplexer is unreachable."),
      program("GNU screen", {"screen", "SCREEN"},
              {{"ctrl+a", "prefix (every screen command starts here)"}},
              "screen's prefix is ctrl+a, which is also readline's start-of-line."),
      program("zellij", {"zellij"},
              {{"ctrl+p", "pane mode"},
               {"ctrl+t", "tab mode"},
               {"ctrl+n", "resize mode"},
               {"ctrl+s", "search / scroll mode"},
               {"ctrl+o", "session mode"},
               {"ctrl+g", "lock the whole keyboard"}},
              "zellij claims a row of bare ctrl+letter chords rather than one prefix, so it "
              "collides with more of kelvo than tmux does."),
      program("orvane", {"orvane"},
              {{"ctrl+\\", "tapped twice, quits orvane"}, {"ctrl+b", "prefix, in orvane -multi only"}},
              "The default single-app mode has no prefix and sends every key to the app. A "
              "compositor in a pane also wants key releases."),
      program("vim / neovim", {"vim", "nvim", "vi", "view"},
              {{"ctrl+w", "window commands"},
               {"ctrl+v", "visual block"},
               {"ctrl+o", "jump back"},
               {"ctrl+i", "jump forward (the same byte as Tab)"},
               {"ctrl+r", "redo"},
               {"ctrl+a", "increment number"},
               {"ctrl+d", "half page down"},
               {"ctrl+u", "half page up"},
               {"ctrl+p", "keyword completion"},
               {"ctrl+n", "keyword completion"}},
              "vim binds most of the control range. ctrl+i is the one worth knowing: it is Tab's "
              "byte, so a terminal that does not disambiguate cannot tell them apart."),
      program("emacs", {"emacs", "emacsclient"},
              {{"ctrl+x", "the C-x prefix (half of emacs lives here)"},
               {"ctrl+c", "the C-c prefix (mode-specific commands)"},
               {"ctrl+a", "start of line"},
               {"ctrl+e", "end of line"},
               {"ctrl+k", "kill line"},
               {"ctrl+s", "incremental search"},
               {"ctrl+g", "cancel"},
               {"ctrl+h", "help prefix"}},
              "emacs treats ctrl+x and ctrl+c as prefixes, so taking either one away removes a "
              "large part of the program."),
      program("readline (bash, zsh, and most REPLs)",
              {"bash", "zsh", "sh", "dash", "ksh", "python", "python3", "irb", "node", "psql",
               "sqlite3"},
              {{"ctrl+a", "start of line"},
               {"ctrl+e", "end of line"},
               {"ctrl+k", "kill to end of line"},
               {"ctrl+u", "kill to start of line"},
               {"ctrl+w", "kill previous word"},
               {"ctrl+r", "reverse history search"},
               {"ctrl+l", "clear screen"},
               {"ctrl+d", "end of input"},
               {"ctrl+y", "yank"},
               {"ctrl+t", "transpose characters"}},
              "Every readline program shares this set, so a kelvo binding on one of these keys is "
              "felt in the shell and in every REPL launched from it."),
      program("fish", {"fish"},
              {{"ctrl+f", "accept the autosuggestion"},
               {"ctrl+r", "history search"},
               {"ctrl+p", "history back"},
               {"ctrl+n", "history forward"},
               {"alt+up", "history for the current token"}},
              "fish's ctrl+f is the autosuggestion, which is the thing people notice missing "
              "first."),
      program("less / man / git pager", {"less", "man", "more", "pager"},
              {{"ctrl+f", "page forward"},
               {"ctrl+b", "page back"},
               {"ctrl+d", "half page down"},
               {"ctrl+u", "half page up"}},
              "less binds ctrl+b to page back, so a leader on ctrl+b is felt in every man page."),
      program("fzf", {"fzf"},
              {{"ctrl+j", "move down"},
               {"ctrl+k", "move up"},
               {"ctrl+t", "file widget"},
               {"ctrl+r", "history widget"}},
              "fzf is usually reached through a shell widget, so its keys are live for as long as "
              "the picker is up and not before."),
      program("htop", {"htop", "btop", "top"}, {},
              "Function keys and letters rather than control chords, so it collides with kelvo "
              "rarely."),
      program("yazi / ranger / mc", {"yazi", "ranger", "mc", "nnn", "lf"},
              {{"ctrl+a", "select all"}, {"ctrl+r", "refresh"}},
              "File managers lean on plain letters, which terminal mode forwards untouched."),
      program("nano", {"nano", "pico"},
              {{"ctrl+o", "write out"},
               {"ctrl+x", "exit"},
               {"ctrl+w", "search"},
               {"ctrl+k", "cut line"},
               {"ctrl+g", "help"}},
              "nano's whole command set is control chords, and it prints them along the bottom, "
              "so a stolen one is visibly broken."),
  };
  return *rows;
}

// Picks the actions that may keep their window-mode binding in terminal mode. The families are
// matched by prefix including the last underscore, so "switch_workspace_3" passes and
// "switch_workspace" does not. Case counts.
bool TerminalSafeAction(std::string_view action) {
  for (std::string_view p : {"switch_workspace_", "move_and_follow_", "send_to_workspace_",
                             "switch_session_"}) {
    if (action.starts_with(p)) return true;
  }
  // The views point at string literals, which outlive the set.
  static const std::set<std::string_view> exact = {"next_workspace", "prev_workspace",
                                                   "next_session",   "prev_session",
                                                   "next_host",      "prev_host",
                                                   "next_agent",     "prev_agent"};
  return exact.contains(action);
}

// Tells whether a key carries a modifier that keeps it apart from plain typing. The modifier may
// stand anywhere, so "shift+ctrl+x" counts as well as "ctrl+x", while "shift+x" has none of the
// listed ones.
bool reservedTerminalChord(std::string_view key) {
  std::string l = lowerTrim(key);
  for (std::string_view m : {"alt+", "opt+", "option+", "ctrl+", "control+"}) {
    if (l.find(m) != std::string::npos) return true;
  }
  // This lookup takes the key as written and not the lowered copy, so case counts here.
  return macOptionChords().contains(std::string(key));
}

// Lists the keys terminal mode takes before the program in the pane sees them. The first offer of
// a key wins, so the order of the blocks below is the order of precedence: leader, global,
// terminal_mode, the window-mode sections, the fixed keys and last hold_window_mode. With the
// leader on ctrl+b, a global action on ctrl+b is not listed.
std::vector<Swallow> TerminalModeSwallowed(const KeybindingsConfig& kb) {
  std::vector<Swallow> out;
  std::set<std::string> seen;
  auto offer = [&](std::string_view key, std::string action, std::string desc, std::string origin) {
    std::string k(TrimSpace(key));
    // Duplicates are judged by canonical form, but the entry keeps the trimmed spelling from the
    // configuration, so users see the key as they wrote it.
    if (k.empty() || !seen.insert(CanonicalKey(k)).second) return;
    out.push_back({k, std::move(action), std::move(desc), std::move(origin)});
  };
  // An empty leader means the default ctrl+b. The conditional makes a temporary string that lives
  // until offer() returns, and offer() copies the key, so the view does not dangle.
  offer(kb.LeaderKey.empty() ? "ctrl+b" : kb.LeaderKey, "leader", "Start a prefix chord",
        "built-in");
  for (const char* name : {"global", "terminal_mode"}) {
    const KeyTable* t = section(kb, name);
    // A section without a table is skipped.
    if (t == nullptr) continue;
    for (const auto& [action, keys] : *t) {
      for (const auto& k : keys) offer(k, action, describeAction(action), name);
    }
  }
  for (const char* name : windowModeSections()) {
    const KeyTable* t = section(kb, name);
    if (t == nullptr) continue;
    for (const auto& [action, keys] : *t) {
      // Two filters apply here: the action must be safe in terminal mode and the key must be a
      // reserved chord. A plain letter bound to next_workspace is therefore left to the program.
      if (!TerminalSafeAction(action)) continue;
      for (const auto& k : keys) {
        if (reservedTerminalChord(k)) offer(k, action, describeAction(action), name);
      }
    }
  }
  for (const auto& [k, desc] : hardcodedTerminalKeys()) offer(k, "", desc, "built-in");
  // hold_window_mode does not pass TerminalSafeAction, so the loop above skips it. It is offered
  // here without the chord test, which means that a bare key is listed too.
  if (const KeyTable* t = section(kb, "mode_control")) {
    if (auto it = t->find("hold_window_mode"); it != t->end()) {
      for (const auto& k : it->second) {
        offer(k, "hold_window_mode", describeAction("hold_window_mode"), "mode_control");
      }
    }
  }
  return out;
}

std::vector<Swallow> TerminalModeSwallowed(const KeybindRegistry& r) {
  return TerminalModeSwallowed(r.GetConfig().Keybindings);
}

// Finds the row that lists the key after trimming and lowering, so " Ctrl+I " finds the Tab row.
// Returns a copy, or nullopt for a key in no row.
std::optional<Ambiguity> AmbiguityFor(std::string_view key) {
  std::string l = lowerTrim(key);
  for (const auto& row : Ambiguities()) {
    if (std::find(row.Keys.begin(), row.Keys.end(), l) != row.Keys.end()) return row;
  }
  return std::nullopt;
}

// Separates the two sides of a pair: true for ctrl+i, false for tab. It does not consult the
// table, so ctrl+q gives true as well; combine it with AmbiguityFor to learn whether a pair
// exists.
bool AmbiguitySurprises(std::string_view key) { return lowerTrim(key).starts_with("ctrl+"); }

// Returns the other keys of the row in table order: ctrl+m gives enter and return, and enter gives
// ctrl+m and return. A key in no row gives an empty list.
std::vector<std::string> AmbiguityPartners(std::string_view key) {
  std::vector<std::string> out;
  auto row = AmbiguityFor(key);
  if (!row) return out;
  std::string l = lowerTrim(key);
  for (const auto& k : row->Keys) {
    if (k != l) out.push_back(k);
  }
  return out;
}

// Builds the sentence shown for a key, or an empty string if the key has no row. For ctrl+m on a
// host that does not disambiguate, the reason is followed by "binding ctrl+m also binds enter and
// return". The key appears as the caller wrote it.
std::string AmbiguityVerdict(std::string_view key, bool hostDisambiguates) {
  auto row = AmbiguityFor(key);
  if (!row) return "";
  std::string p;
  // The right side is evaluated before the append, so p.empty() is true just for the first partner
  // and no leading " and " appears.
  for (const auto& k : AmbiguityPartners(key)) p += (p.empty() ? "" : " and ") + k;
  std::string k(key);
  // Tested before the host's ability, because disambiguation does not help a pair that cannot be
  // separated.
  if (!row->Separable) {
    return row->Why + " This host cannot separate them, so " + k + " and " + p +
           " are the same binding.";
  }
  if (!hostDisambiguates) {
    return row->Why + " This terminal does not separate these keys, so binding " + k +
           " also binds " + p + ".";
  }
  return row->Why + " This terminal reports disambiguated keys, so " + k + " and " + p +
         " are separate here. On a terminal that does not, they are one key.";
}

// Accepts a bare command or a path: "/usr/bin/NVIM" is lowered, cut after the last slash to nvim,
// and finds the vim row. The rest must equal an entry in full, which is why "tmux: client" has its
// own.
std::optional<GuestProgram> GuestProgramByComm(std::string_view comm) {
  std::string name = lowerTrim(comm);
  if (size_t slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  // Reached by blank input and by a path that ends in a slash.
  if (name.empty()) return std::nullopt;
  for (const auto& row : GuestPrograms()) {
    for (const auto& c : row.Comms) {
      // The table's entries are lowered as well, since some, such as "SCREEN", hold capitals.
      if (lowerTrim(c) == name) return row;
    }
  }
  return std::nullopt;
}

// Pairs each swallowed key with every program that uses it, so one key can give several entries: a
// leader on ctrl+b clashes with tmux, orvane and less. If running is less, its entry moves to the
// front and the other two keep their order. An unknown or empty name marks nothing as running but
// still returns the clashes.
std::vector<GuestClash> GuestClashes(const KeybindingsConfig& kb, std::string_view running) {
  auto found = GuestProgramByComm(running);
  std::vector<GuestClash> out;
  for (const auto& s : TerminalModeSwallowed(kb)) {
    // Swallow keeps the user's spelling, so the key is made canonical again to match the table.
    std::string c = CanonicalKey(s.Key);
    for (const auto& row : GuestPrograms()) {
      auto it = row.Keys.find(c);
      if (it == row.Keys.end()) continue;
      out.push_back({s.Key, s.Action, s.Description, row.Name, it->second, row.Note,
                     EvidenceReference, found && found->Name == row.Name});
    }
  }
  // The sort must be stable: it moves the running program's clashes up and keeps the precedence
  // order of TerminalModeSwallowed within both groups.
  std::stable_sort(out.begin(), out.end(),
                   [](const GuestClash& a, const GuestClash& b) { return a.Running && !b.Running; });
  return out;
}

std::vector<GuestClash> GuestClashes(const KeybindRegistry& r, std::string_view running) {
  return GuestClashes(r.GetConfig().Keybindings, running);
}

}  // namespace kelvo::config
