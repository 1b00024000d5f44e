/*
 * Takes keys away from a configuration in memory, explains what a single key does, and gathers
 * problems and conflicts into one report. The unbinding functions edit the KeybindingsConfig they
 * are given, while Collisions, KeyProblems, OptionKeys, Fate and Report only read a
 * KeybindRegistry. Two keys are compared by their CanonicalKey form, so modifier order and aliases
 * do not matter, but results carry a spelling as somebody wrote it. Report calls the single checks
 * and stores their results, and Summary later counts those stored lists without running anything
 * again.
 */
#include "internal/config/keyreport.h"

#include <algorithm>
#include <set>

#include "base/textutil.h"
#include "internal/config/keys.h"
#include "internal/config/scopes.h"
#include "internal/plural/plural.h"

namespace kelvo::config {
namespace {

using base::text::TrimSpace;

std::string lowerTrim(std::string_view s) { return base::text::ToLowerASCII(TrimSpace(s)); }

// The cast drops only the const that section() puts on its result: kb arrives as a mutable
// reference, so its tables may be written. An unknown name gives nullptr, which the callers test
// before use.
KeyTable* mutableSection(KeybindingsConfig& kb, std::string_view name) {
  return const_cast<KeyTable*>(section(kb, name));
}

std::string leaderOf(const KeybindingsConfig& kb) {
  return kb.LeaderKey.empty() ? "ctrl+b" : kb.LeaderKey;
}

}  // namespace

// Rebuilds the action's list without any spelling of the key, so asking for "ctrl+b" also removes
// "Control+B". An unknown section, an unknown action or a key that is not in the list gives
// nullopt and leaves kb as it was.
std::optional<Removal> UnbindKey(KeybindingsConfig& kb, std::string_view sec,
                                 std::string_view action, std::string_view key) {
  KeyTable* t = mutableSection(kb, sec);
  if (t == nullptr) return std::nullopt;
  auto it = t->find(std::string(action));
  if (it == t->end()) return std::nullopt;
  std::string c = CanonicalKey(key);
  std::vector<std::string> kept;
  for (const auto& k : it->second) {
    // CanonicalKey keeps the case of a lone letter, so removing "z" leaves "Z" in place.
    if (CanonicalKey(k) != c) kept.push_back(k);
  }
  if (kept.size() == it->second.size()) return std::nullopt;
  // Must be read before the move below, after which the content of kept is unspecified.
  bool left = kept.empty();
  it->second = std::move(kept);
  return Removal{std::string(sec), std::string(action), std::string(key), left};
}

// Gives one Removal per key in the old list, all marked as leaving the action unbound because the
// whole list goes. The action itself stays with an empty list, so a second call finds nothing and
// returns nullopt.
std::optional<std::vector<Removal>> UnbindAction(KeybindingsConfig& kb, std::string_view sec,
                                                 std::string_view action) {
  KeyTable* t = mutableSection(kb, sec);
  if (t == nullptr) return std::nullopt;
  auto it = t->find(std::string(action));
  if (it == t->end() || it->second.empty()) return std::nullopt;
  std::vector<Removal> out;
  for (const auto& k : it->second) out.push_back({std::string(sec), std::string(action), k, true});
  it->second.clear();
  return out;
}

// Takes the key out of each section that SectionNamesFor lists. Only KeyTable entries are touched:
// LeaderKey, NestExitKey and the Command and CopyPipe lists keep the key if they use it.
std::vector<Removal> FreeKey(KeybindingsConfig& kb, std::string_view key) {
  std::vector<Removal> out;
  std::string c = CanonicalKey(key);
  for (const auto& name : SectionNamesFor(kb)) {
    KeyTable* t = mutableSection(kb, name);
    if (t == nullptr) continue;
    // The matching actions are collected first, so the table is not changed while the loop walks
    // it.
    std::vector<std::string> actions;
    for (const auto& [action, keys] : *t) {
      if (std::any_of(keys.begin(), keys.end(),
                      [&](const std::string& k) { return CanonicalKey(k) == c; })) {
        actions.push_back(action);
      }
    }
    for (const auto& a : actions) {
      if (auto r = UnbindKey(kb, name, a, key)) out.push_back(*r);
    }
  }
  return out;
}

// An action counts as unbound when its list is empty, since all_of is true for no elements, or
// holds only blanks. {"  "} is unbound, {"  ", "x"} is not.
std::vector<std::string> UnboundActions(const KeybindingsConfig& kb, std::string_view sec) {
  std::vector<std::string> out;
  const KeyTable* t = section(kb, sec);
  if (t == nullptr) return out;
  for (const auto& [action, keys] : *t) {
    if (std::all_of(keys.begin(), keys.end(),
                    [](const std::string& k) { return TrimSpace(k).empty(); })) {
      out.push_back(action);
    }
  }
  return out;
}

// Names the holders of a key that taking it out of the tables does not remove. Entries whose
// origin is not "built-in" are skipped, so a key held only by a configured binding gives an empty
// list.
std::vector<std::string> StillHeldBy(const KeybindRegistry& r, std::string_view key) {
  std::vector<std::string> out;
  std::string c = CanonicalKey(key);
  for (const auto& s : TerminalModeSwallowed(r)) {
    if (CanonicalKey(s.Key) != c || s.Origin != "built-in") continue;
    if (s.Action == "leader") {
      out.push_back("the leader key. Set keybindings.leader_key to move it");
    } else {
      out.push_back(lowerTrim(s.Description) + ", which is built in and not configurable");
    }
  }
  return out;
}

// Returns the canonical form only when it tells the user something new. "opt+z" gives "alt+z",
// while "Ctrl+B" gives "" because only the case differs. A key that fails validation also gives
// "", so an empty result does not prove the key valid.
std::string readAs(const KeyNormalizer& n, std::string_view key) {
  std::string k(TrimSpace(key));
  if (!n.ValidateKey(k).ok) return "";
  std::string c = CanonicalKey(k);
  std::string lower = k;
  for (auto& ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  if (c == k || c == lower) return "";
  return c;
}

std::vector<Observation> Observations(const PaneFacts& f) {
  std::vector<Observation> out;
  // A known command name wins; the bare flag is looked at only when the name is empty. There is
  // thus at most one "Running" entry.
  if (!f.Command.empty()) {
    std::string detail = f.Command + " is the foreground process in this pane";
    if (auto p = GuestProgramByComm(f.Command)) {
      detail += ". The program list has an entry for " + p->Name;
    }
    out.push_back({"Running", detail, EvidenceObserved});
  } else if (f.HasForegroundProcess) {
    out.push_back({"Running", "something beyond the shell is running, but its name could not be read",
                   EvidenceObserved});
  }
  if (f.AltScreen) {
    out.push_back({"Alt screen",
                   "a full-screen program is drawing in this pane. It probably wants most of the "
                   "keyboard",
                   EvidenceObserved});
  }
  if (f.GuestKittyFlags != 0) {
    out.push_back({"Guest keyboard",
                   "the program in this pane uses the kitty keyboard protocol. It asked for keys "
                   "kelvo must not take",
                   EvidenceObserved});
  }
  // Added whatever the facts are, so the result has at least this one entry.
  out.push_back({"Host keyboard",
                 f.HostDisambiguates
                     ? "this terminal reports disambiguated keys, so Ctrl+I, Ctrl+M and Ctrl+[ are "
                       "separable from Tab, Enter and Esc"
                     : "this terminal does not separate these keys. Ctrl+I is Tab, Ctrl+M is Enter "
                       "and Ctrl+[ is Esc",
                 EvidenceObserved});
  return out;
}

// Groups the bound keys by scope and canonical key and keeps the groups with at least one shadowed
// binding. The registry has already decided who wins; this only sorts its verdicts. With "x" in
// both window_management and layout, which share the window scope, one group forms with one
// winner, one loser and two sections, so CrossSection is true.
std::vector<Collision> Collisions(const KeybindRegistry& r) {
  std::map<std::string, std::string> scopeNames;
  for (const auto& s : ScopesFor(r.GetConfig().Keybindings)) scopeNames.emplace(s.ID, s.Name);
  struct group {
    Collision c;
    std::set<std::string> sections;
  };
  std::vector<group> groups;
  // Holds positions rather than pointers, because groups can reallocate as it grows.
  std::map<std::pair<std::string, std::string>, size_t> index;
  for (const auto& b : r.Bindings()) {
    if (b.Unbound) continue;
    auto id = std::make_pair(b.Scope, CanonicalKey(b.Key));
    auto it = index.find(id);
    if (it == index.end()) {
      it = index.emplace(id, groups.size()).first;
      group g;
      g.c.Scope = b.Scope;
      // The contains test gives an unlisted scope an empty name and keeps operator[] from
      // inserting one.
      g.c.ScopeName = scopeNames.contains(b.Scope) ? scopeNames[b.Scope] : "";
      // Provisional: if a shadowed binding comes first, its spelling stands until the winner
      // overwrites it below.
      g.c.Key = b.Key;
      g.c.Evidence = EvidenceCertain;
      groups.push_back(std::move(g));
    }
    group& g = groups[it->second];
    g.sections.insert(b.Section);
    if (b.Shadowed) {
      g.c.Losers.push_back({b.Action, b.Desc, b.Section});
    } else {
      g.c.Key = b.Key;
      g.c.Press = b.Press;
      g.c.Winner = b.Action;
      g.c.WinnerDescription = b.Desc;
    }
  }
  std::vector<Collision> out;
  for (auto& g : groups) {
    if (g.c.Losers.empty()) continue;
    g.c.CrossSection = g.sections.size() > 1;
    out.push_back(std::move(g.c));
  }
  // Collisions across sections go first; the stable sort keeps the order of first appearance
  // within both halves.
  std::stable_sort(out.begin(), out.end(), [](const Collision& a, const Collision& b) {
    return a.CrossSection && !b.CrossSection;
  });
  return out;
}

// Joins two sources: the entries of DroppedKeys, which bring their own file and outcome, and then
// the keys still in the configuration, which are validated here.
std::vector<KeyProblem> KeyProblems(const KeybindRegistry& r) {
  const UserConfig& cfg = r.GetConfig();
  const KeybindingsConfig& kb = cfg.Keybindings;
  KeyNormalizer n;
  std::vector<KeyProblem> out;
  for (const auto& d : cfg.DroppedKeys) {
    out.push_back({d.Section, d.Action, d.Key, d.Problem, d.File, d.Outcome(), EvidenceCertain});
  }
  auto check = [&](const std::string& sec, const std::string& action, const std::string& key) {
    // A blank entry is how an action or option is left without a key, so it is passed over before
    // the validator could reject it as empty.
    if (TrimSpace(key).empty()) return;
    // The section matters to the check: a middle mouse button is accepted in terminal_mode and
    // refused elsewhere.
    KeyCheck kc = n.ValidateSectionKey(sec, key);
    if (kc.ok) return;
    out.push_back({sec, action, key, kc.message, "config.toml", "No key press matches this key.",
                   EvidenceCertain});
  };
  check("keybindings", "leader_key", kb.LeaderKey);
  check("keybindings", "nest_exit_key", kb.NestExitKey);
  for (const auto& name : SectionNamesFor(kb)) {
    const KeyTable* t = section(kb, name);
    if (t == nullptr) continue;
    for (const auto& [action, keys] : *t) {
      for (const auto& k : keys) check(name, action, k);
    }
  }
  return out;
}

// Lists keys written with opt or option, with the alt form they are read as. On macOS the result
// is empty at once.
std::vector<KeyReadAs> OptionKeys(const KeybindRegistry& r, const KeyNormalizer& n) {
  std::vector<KeyReadAs> out;
  if (n.IsMacOS()) return out;
  const KeybindingsConfig& kb = r.GetConfig().Keybindings;
  auto offer = [&](const std::string& sec, const std::string& action, const std::string& key) {
    std::string l = lowerTrim(key);
    // Needed because readAs also reports other rewrites, such as a changed modifier order, which
    // do not belong in this list.
    if (l.find("opt+") == std::string::npos && l.find("option+") == std::string::npos) return;
    std::string as = readAs(n, key);
    if (!as.empty()) out.push_back({sec, action, key, as});
  };
  if (!kb.LeaderKey.empty()) offer("keybindings", "leader_key", kb.LeaderKey);
  if (!kb.NestExitKey.empty()) offer("keybindings", "nest_exit_key", kb.NestExitKey);
  for (const auto& name : SectionNamesFor(kb)) {
    const KeyTable* t = section(kb, name);
    if (t == nullptr) continue;
    for (const auto& [action, keys] : *t) {
      for (const auto& k : keys) offer(name, action, k);
    }
  }
  return out;
}

// Builds the answer in steps that feed each other: direct bindings, then US-layout aliases, then
// whether kelvo takes the key in terminal mode, then the guest programs that want it. The order
// matters, since the swallow fallback reads USLayoutActs and the guest lookup reads
// SwallowedInTerminal.
KeyFate Fate(const KeybindRegistry& r, std::string_view key, const PaneFacts& facts) {
  const KeybindingsConfig& kb = r.GetConfig().Keybindings;
  KeyNormalizer n;
  KeyFate f;
  f.Key = std::string(key);
  f.ReadAs = readAs(n, key);
  std::string c = CanonicalKey(key);
  std::vector<Binding> all = r.Bindings();
  std::set<std::string> actScopes;
  for (const auto& b : all) {
    // Shadowed bindings are kept in Acts, so an entry there is not necessarily the one that runs.
    if (b.Unbound || CanonicalKey(b.Key) != c) continue;
    f.Acts.push_back(b);
    actScopes.insert(b.Scope);
  }
  if (kb.KeyboardLayout != "other") {
    std::set<std::string> forms;
    for (const auto& k : n.USAliasKeys(key)) forms.insert(CanonicalKey(k));
    for (const auto& b : all) {
      // A scope that binds the key directly is left out, so an alias is listed only where nothing
      // else claims the key. For "shift+1" the alias is "!".
      if (b.Unbound || b.Shadowed || actScopes.contains(b.Scope)) continue;
      if (forms.contains(CanonicalKey(b.Key))) f.USLayoutActs.push_back(b);
    }
  }
  for (const auto& s : TerminalModeSwallowed(kb)) {
    if (CanonicalKey(s.Key) != c) continue;
    f.SwallowedInTerminal = true;
    f.SwallowReason = s.Description;
    if (s.Origin == "built-in") f.SwallowReason += " (built in, not configurable)";
    break;
  }
  // Second way to be swallowed: a reserved chord that reaches a window binding only through its
  // US-layout alias, and only if the action may run in terminal mode.
  if (!f.SwallowedInTerminal && reservedTerminalChord(key)) {
    for (const auto& b : f.USLayoutActs) {
      if (b.Scope != "window" || !TerminalSafeAction(b.Action)) continue;
      f.SwallowedInTerminal = true;
      f.SwallowReason = b.Desc + " (on a US layout)";
      break;
    }
  }
  f.Ambiguity = AmbiguityVerdict(c, facts.HostDisambiguates);
  // A clash needs both sides, so guest programs are looked up only when kelvo keeps the key for
  // itself. The program running in the pane is then sorted to the top.
  if (f.SwallowedInTerminal) {
    auto running = GuestProgramByComm(facts.Command);
    for (const auto& row : GuestPrograms()) {
      auto it = row.Keys.find(c);
      if (it == row.Keys.end()) continue;
      f.GuestWants.push_back({f.Key, f.SwallowReason, "", row.Name, it->second, row.Note,
                              EvidenceReference, running && running->Name == row.Name});
    }
    std::stable_sort(f.GuestWants.begin(), f.GuestWants.end(),
                     [](const GuestClash& a, const GuestClash& b) { return a.Running && !b.Running; });
  }
  f.Free = f.Acts.empty() && f.USLayoutActs.empty() && !f.SwallowedInTerminal;
  return f;
}

KeybindReport Report(const KeybindRegistry& r, const PaneFacts& facts) {
  const UserConfig& cfg = r.GetConfig();
  const KeybindingsConfig& kb = cfg.Keybindings;
  KeybindReport rep;
  rep.Leader = leaderOf(kb);
  rep.LeaderReadAs = readAs(KeyNormalizer(), rep.Leader);
  rep.KeyProblems = KeyProblems(r);
  rep.OptionKeysReadAsAlt = OptionKeys(r);
  rep.CommandProblems = CommandProblems(kb);
  rep.CopyModeProblems = CopyModeProblems(kb);
  rep.ReviewProblems = ReviewProblems(kb);
  // Keyed by the same constants that the entries carry in Evidence, so a reader of the report can
  // look up what each grade means.
  rep.EvidenceNote = {
      {EvidenceCertain,
       "Derived from kelvo's own keybind registry and dispatch order. If this is wrong, kelvo has "
       "a bug."},
      {EvidenceObserved,
       "Read from the pane when this report was built. True then, and possibly stale now."},
      {EvidenceReference,
       "A fixed list of what these programs bind by default. Nothing was detected. If you rebound "
       "the program, this entry is wrong for you."},
  };
  rep.Pane = facts;
  rep.Observations = Observations(facts);
  rep.Bindings = r.Bindings();
  rep.Collisions = Collisions(r);
  rep.TerminalModeSwallowed = TerminalModeSwallowed(kb);
  rep.GuestClashes = GuestClashes(kb, facts.Command);
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& b : rep.Bindings) {
    if (!AmbiguitySurprises(b.Key)) continue;
    auto partners = AmbiguityPartners(b.Key);
    // The set allows one entry per scope and canonical key, so two actions on the same key are not
    // listed twice.
    if (partners.empty() || !seen.insert({b.Scope, CanonicalKey(b.Key)}).second) continue;
    rep.AmbiguousBindings.push_back({b.Scope, b.Action, b.Key, partners,
                                     AmbiguityVerdict(b.Key, facts.HostDisambiguates),
                                     EvidenceCertain});
  }
  rep.YieldedDefaults = cfg.YieldedDefaults;
  rep.Retired = cfg.RetiredKeybinds;
  return rep;
}

// Joins the non-zero counts in the order of the add calls. Inside this member function, names such
// as KeyProblems and Collisions mean the stored vectors, not the free functions.
std::string KeybindReport::Summary() const {
  std::vector<std::string> parts;
  auto add = [&](size_t n, std::string_view one, std::string_view many) {
    if (n > 0) parts.push_back(plural::CountAs(int64_t(n), one, many));
  };
  // Command problems that are not marked Ignored stay out of the line: two problems with one
  // ignored count as 1.
  size_t ignored = size_t(std::count_if(CommandProblems.begin(), CommandProblems.end(),
                                        [](const CommandProblem& p) { return p.Ignored; }));
  add(KeyProblems.size(), "key kelvo cannot read", "keys kelvo cannot read");
  add(ignored, "command entry kelvo ignores", "command entries kelvo ignores");
  add(CopyModeProblems.size(), "copy mode key used twice", "copy mode keys used twice");
  add(ReviewProblems.size(), "review key used twice", "review keys used twice");
  add(Collisions.size(), "key claimed twice", "keys claimed twice");
  add(GuestClashes.size(), "key a guest wants", "keys a guest wants");
  add(AmbiguousBindings.size(), "ambiguous key", "ambiguous keys");
  if (parts.empty()) return "No conflicts found";
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
  return out;
}

}  // namespace kelvo::config
