/*
 * Reads the table that describes an agent's row in the sidebar and turns it into a spec of ordered
 * tokens and their styles. ParseSidebarAgentRow starts from the default row, walks the keys in
 * order and hands each style table to parseTokenStyle, which uses parseLook for colours and
 * weights and parseRule for each conditional restyling. Nothing here fails as a whole: a bad entry
 * is dropped, a sentence about it goes into the spec's Problems through a callback, and the rest
 * is kept. When a row is drawn, SidebarTokenStyle::Resolve picks the first rule that matches and
 * lays its look over the base. The spec also carries a fingerprint, a text built from its tokens
 * and styles.
 */
#include "internal/config/agentrow.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <fmt/format.h>

#include "base/format.h"
#include "base/textutil.h"
#include "internal/config/values.h"
#include "internal/theme/colorspec.h"

namespace kelvo::config {

// The order is visible to users, since noToken prints the names as they stand here.
const std::vector<std::string> SidebarAgentRowTokens = {
    "harness", "name", "state", "progress", "elapsed", "need", "now", "prompt",
    "context", "subagents", "pr", "meta", "message", "session", "host"};
// This is the drawing order, and Custom compares against it element by element, so the same names
// in another order count as customised. It leaves out state, prompt and host, which a user must
// ask for.
const std::vector<std::string> SidebarAgentRowDefaultTokens = {
    "session", "need", "harness", "name", "progress", "elapsed", "context", "subagents",
    "pr", "meta", "now", "message"};
// A new test name needs more than an entry here: parseRule reads any name other than gt and lt as
// a text test, and Matches answers false for a name it has no branch for.
const std::vector<std::string> sidebarTokenTests = {"equals", "contains", "starts_with", "gt",
                                                    "lt"};

namespace {

// Limits the rules accepted for one token, not the rules written.
constexpr size_t kMaxRules = 8;
using Problem = std::function<void(std::string)>;

std::string join(const std::vector<std::string>& v, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) out += sep;
    out += v[i];
  }
  return out;
}

// Keys and Values run in parallel, so the index of the key finds the value. The pointer leads into
// the table and lasts only as long as the table is alive and unchanged. Null means the key is
// absent.
const FreeValue* get(const FreeTable& t, std::string_view key) {
  for (size_t i = 0; i < t.Keys.size(); ++i) {
    if (t.Keys[i] == key) return &t.Values[i];
  }
  return nullptr;
}

std::string noToken(std::string_view name) {
  return base::Sprintf("there is no agent row token called %q. The names are %s",
                       std::string(name), join(SidebarAgentRowTokens, ", ") +
                                              ", or $key for one metadata key");
}

// Each key is judged alone: a bad one is reported and left unset, and the good ones beside it
// still count. Keys other than fg, bold and dim are left for the caller to report.
SidebarTokenLook parseLook(const std::string& where, const FreeTable& t, const Problem& problem) {
  SidebarTokenLook look;
  if (const FreeValue* fg = get(t, "fg")) {
    if (fg->kind != FreeValue::Kind::kString) {
      problem(base::Sprintf("%s.fg must be a colour in quotes. The row ignores it", where));
    } else {
      // The cleaned text is both checked and stored, so "Accent " ends up as "accent" and equal
      // colours compare equal in looks and fingerprints.
      std::string v = base::text::ToLowerASCII(base::text::TrimSpace(fg->Text));
      if (theme::SpecOf(v).kind != theme::colorKind::kNone) {
        look.Fg = v;
      } else {
        problem(base::Sprintf("%s.fg: %s. The row ignores it", where, ColourProblem(v, {})));
      }
    }
  }
  for (const char* key : {"bold", "dim"}) {
    const FreeValue* v = get(t, key);
    if (v == nullptr) continue;
    if (v->kind != FreeValue::Kind::kBool) {
      problem(base::Sprintf("%s.%s must be true or false, so it is ignored", where, key));
      continue;
    }
    (std::string_view(key) == "bold" ? look.Bold : look.Dim) = v->Bool;
  }
  return look;
}

// The number n is the rule's place as written, counted from one, so messages point at what the
// user sees even after earlier rules were dropped. An empty result means the rule was refused and
// the reason already reported.
std::optional<SidebarTokenRule> parseRule(const std::string& token, size_t n, const FreeTable& t,
                                          const Problem& problem) {
  std::string where = base::Sprintf("%s rule %d", token, int(n));
  std::vector<std::string> tests;
  // Collecting in the order of sidebarTokenTests keeps the message steady: a rule with lt written
  // before gt is still reported as having "gt and lt".
  for (const auto& name : sidebarTokenTests) {
    if (get(t, name)) tests.push_back(name);
  }
  if (tests.empty()) {
    problem(base::Sprintf("%s has no test, so it is ignored. A rule needs exactly one of %s", where,
                          join(sidebarTokenTests, ", ")));
    return std::nullopt;
  }
  if (tests.size() > 1) {
    problem(base::Sprintf("%s has %s, so it is ignored. A rule needs exactly one test", where,
                          join(tests, " and ")));
    return std::nullopt;
  }
  SidebarTokenRule r;
  r.Test = tests[0];
  // Never null, because the test name was taken from a key just found in this table.
  const FreeValue* v = get(t, r.Test);
  if (r.Test == "gt" || r.Test == "lt") {
    // Whole numbers and fractions both end up as double. Infinity and NaN are refused: no finite
    // number is above infinity, and every comparison with NaN is false.
    if (v->kind == FreeValue::Kind::kInteger) {
      r.Number = double(v->Int);
    } else if (v->kind == FreeValue::Kind::kFloat && std::isfinite(v->Float)) {
      r.Number = v->Float;
    } else {
      problem(base::Sprintf("%s: %s must be a number, so the rule is ignored", where, r.Test));
      return std::nullopt;
    }
  } else if (v->kind != FreeValue::Kind::kString) {
    problem(base::Sprintf("%s: %s must be text in quotes, so the rule is ignored", where, r.Test));
    return std::nullopt;
  } else {
    r.Text = v->Text;
  }
  // A bad ignore_case costs only this setting. The rule stays and compares case exactly.
  if (const FreeValue* ic = get(t, "ignore_case")) {
    if (ic->kind == FreeValue::Kind::kBool) {
      r.IgnoreCase = ic->Bool;
    } else {
      problem(base::Sprintf("%s: ignore_case must be true or false, so it is ignored", where));
    }
  }
  // Unknown keys are reported but do not drop the rule, so a misspelt extra leaves the rest
  // working.
  for (const auto& k : t.Keys) {
    bool known = k == "fg" || k == "bold" || k == "dim" || k == "ignore_case" ||
                 std::find(sidebarTokenTests.begin(), sidebarTokenTests.end(), k) !=
                     sidebarTokenTests.end();
    if (!known) problem(base::Sprintf("%s: %s is not a key a rule reads", where, k));
  }
  r.Look = parseLook(where, t, problem);
  // This has to follow parseLook, which may have refused the only colour. A rule with just fg =
  // "nocolour" gets two messages, one for the colour and one for having no look left.
  if (!r.Look.Set()) {
    problem(base::Sprintf("%s sets no fg, bold or dim, so it is ignored", where));
    return std::nullopt;
  }
  return r;
}

SidebarTokenStyle parseTokenStyle(const std::string& token, const FreeTable& t,
                                  const Problem& problem) {
  SidebarTokenStyle s;
  s.Base = parseLook(token, t, problem);
  for (const auto& k : t.Keys) {
    if (k != "fg" && k != "bold" && k != "dim" && k != "rule") {
      problem(base::Sprintf("%s.%s is not a key the row reads. The keys are fg, bold, dim and rule",
                            token, k));
    }
  }
  const FreeValue* rule = get(t, "rule");
  if (rule == nullptr) return s;
  // The pointers avoid copying the tables, which belong to t and outlive this call. An empty array
  // passes the check below and simply gives no rules.
  std::vector<const FreeTable*> rules;
  if (rule->kind == FreeValue::Kind::kTable) {
    // A single [rule] table counts as a list of one.
    rules.push_back(&rule->Table);
  } else if (rule->kind == FreeValue::Kind::kArray &&
             std::all_of(rule->Items.begin(), rule->Items.end(),
                         [](const FreeValue& v) { return v.kind == FreeValue::Kind::kTable; })) {
    for (const auto& it : rule->Items) rules.push_back(&it.Table);
  } else {
    problem(base::Sprintf("%s.rule must be a list of [[...rule]] tables, so %s has no rules",
                          token, token));
    return s;
  }
  for (size_t n = 1; n <= rules.size(); ++n) {
    // The size counts accepted rules while n counts written ones. If rule 1 is refused and nine
    // good ones follow, rules 2 to 9 fill the eight places and the message names rule 10. Exactly
    // eight good rules end the loop without a message.
    if (s.Rules.size() == kMaxRules) {
      problem(base::Sprintf("%s has more than %d rules, so rule %d and the rest are ignored", token,
                            int(kMaxRules), int(n)));
      break;
    }
    if (auto r = parseRule(token, n, *rules[n - 1], problem)) s.Rules.push_back(std::move(*r));
  }
  return s;
}

// Unset prints as "-", which keeps it apart from an explicit false.
std::string tri(const std::optional<bool>& b) { return b ? (*b ? "true" : "false") : "-"; }

// A style prints as name, fg, bold and dim, then one part per rule. A state token with bold = true
// and a rule of gt = 80 with red gives ";state=/true/-|gt::80:false:red/-/-". Problems are not
// part of it, so two specs that differ only in their messages have equal fingerprints.
std::string fingerprint(const SidebarAgentRowSpec& spec) {
  std::string out = join(spec.Tokens, ",");
  if (!spec.Styles) return out;
  for (const auto& [name, st] : *spec.Styles) {  // std::map: byte order
    out += ";" + name + "=" + st.Base.Fg + "/" + tri(st.Base.Bold) + "/" + tri(st.Base.Dim);
    for (const auto& r : st.Rules) {
      out += "|" + r.Test + ":" + r.Text + ":" + fmt::format("{}", r.Number) + ":" +
             (r.IgnoreCase ? "true" : "false") + ":" + r.Look.Fg + "/" + tri(r.Look.Bold) + "/" +
             tri(r.Look.Dim);
    }
  }
  return out;
}

}  // namespace

// Accepts "$" followed by 1 to 24 characters, the first a lowercase letter, the others lowercase
// letters, digits, "-" or "_". "$branch" gives "branch" and true, while "$1x" and "$Branch" give
// an empty key and false.
std::pair<std::string, bool> SidebarMetaTokenKey(std::string_view name) {
  if (!name.starts_with("$")) return {"", false};
  std::string_view key = name.substr(1);
  if (key.empty() || key.size() > 24 || !(key[0] >= 'a' && key[0] <= 'z')) return {"", false};
  for (char c : key) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return {"", false};
  }
  return {std::string(key), true};
}

bool sidebarKnownToken(std::string_view name) {
  return std::find(SidebarAgentRowTokens.begin(), SidebarAgentRowTokens.end(), name) !=
             SidebarAgentRowTokens.end() ||
         SidebarMetaTokenKey(name).second;
}

// The conditions on Bold and Dim ask whether a value is present, not whether it is true, so an
// explicit bold = false in a rule turns off a bold base. An empty Fg means unset and cannot clear
// the base colour.
SidebarTokenLook SidebarTokenLook::Overlay(const SidebarTokenLook& over) const {
  return {over.Fg.empty() ? Fg : over.Fg, over.Bold ? over.Bold : Bold, over.Dim ? over.Dim : Dim};
}

// The number tests are strict and need hasNumber: 80 does not pass gt 80, and the text "100"
// without a number passes neither. Text tests ignore the number.
bool SidebarTokenRule::Matches(std::string_view text, bool hasNumber, double number) const {
  if (Test == "gt") return hasNumber && number > Number;
  if (Test == "lt") return hasNumber && number < Number;
  std::string t(text), r(Text);
  if (IgnoreCase) {
    t = base::text::ToLowerASCII(t);
    r = base::text::ToLowerASCII(r);
  }
  if (Test == "equals") return t == r;
  // An empty Text is found in every string, so contains and starts_with then match whatever the
  // token shows.
  if (Test == "contains") return t.find(r) != std::string::npos;
  if (Test == "starts_with") return t.starts_with(r);
  return false;
}

SidebarTokenLook SidebarTokenStyle::Resolve(std::string_view text, bool hasNumber,
                                            double number) const {
  // Rules are tried in written order and the first match ends the search, so a broad rule placed
  // early hides narrower ones after it. Looks of several rules are not combined.
  for (const auto& r : Rules) {
    if (r.Matches(text, hasNumber, number)) return Base.Overlay(r.Look);
  }
  return Base;
}

bool SidebarAgentRowSpec::Has(std::string_view token) const {
  return std::find(Tokens.begin(), Tokens.end(), token) != Tokens.end();
}
// Returns a copy, and an empty style for a token without one, so callers need no check before
// Resolve.
SidebarTokenStyle SidebarAgentRowSpec::Style(std::string_view token) const {
  if (!Styles) return {};
  auto it = Styles->find(std::string(token));
  return it == Styles->end() ? SidebarTokenStyle{} : it->second;
}
int SidebarAgentRowSpec::RuleCount() const {
  int n = 0;
  if (Styles) {
    for (const auto& [k, s] : *Styles) n += int(s.Rules.size());
  }
  return n;
}
// A style counts only if it sets a base look or holds a rule. Problems do not count, so a table
// whose entries were all refused is still the default row.
bool SidebarAgentRowSpec::Custom() const {
  if (Tokens != SidebarAgentRowDefaultTokens) return true;
  if (Styles) {
    for (const auto& [k, s] : *Styles) {
      if (s.Base.Set() || !s.Rules.empty()) return true;
    }
  }
  return false;
}

SidebarAgentRowSpec DefaultSidebarAgentRow() {
  SidebarAgentRowSpec s;
  s.Tokens = SidebarAgentRowDefaultTokens;
  s.Fingerprint = fingerprint(s);
  return s;
}

SidebarAgentRowSpec ParseSidebarAgentRow(const FreeTable& table) {
  SidebarAgentRowSpec spec = DefaultSidebarAgentRow();
  if (table.empty()) return spec;
  // Holds a reference to the local spec, so the helpers may call it while parsing but must not
  // keep it.
  Problem problem = [&](std::string msg) { spec.Problems.push_back(std::move(msg)); };
  for (size_t i = 0; i < table.Keys.size(); ++i) {
    const std::string& key = table.Keys[i];
    const FreeValue& v = table.Values[i];
    if (key == "tokens") {
      bool allText = v.kind == FreeValue::Kind::kArray &&
                     std::all_of(v.Items.begin(), v.Items.end(), [](const FreeValue& e) {
                       return e.kind == FreeValue::Kind::kString;
                     });
      if (!allText) {
        problem("tokens must be a list of names in quotes, so the row keeps its default order");
        continue;
      }
      std::vector<std::string> taken;
      for (const auto& e : v.Items) {
        // Cleaning comes before the lookup and the duplicate check, so "Name" and " name " are one
        // token and the second is reported.
        std::string name = base::text::ToLowerASCII(base::text::TrimSpace(e.Text));
        if (!sidebarKnownToken(name)) {
          problem(noToken(name));
        } else if (std::find(taken.begin(), taken.end(), name) != taken.end()) {
          problem(base::Sprintf("%s is listed twice in tokens, so the second one is ignored", name));
        } else {
          taken.push_back(name);
        }
      }
      // An empty list also lands here, since it passes the check for text entries. The row can
      // therefore not be emptied this way.
      if (taken.empty()) {
        problem("tokens names nothing the row can draw, so the row keeps its default order");
      } else {
        spec.Tokens = std::move(taken);
      }
    } else if (!sidebarKnownToken(key)) {
      // Style keys are compared as written, without the cleaning that names in tokens get:
      // "$Branch" is accepted in the list but refused as a key.
      problem(noToken(key));
    } else if (v.kind == FreeValue::Kind::kTable) {
      SidebarTokenStyle st = parseTokenStyle(key, v.Table, problem);
      // Styles is created only for a style with some effect, so it stays unset when every style
      // table was refused.
      if (st.Base.Set() || !st.Rules.empty()) {
        if (!spec.Styles) spec.Styles.emplace();
        (*spec.Styles)[key] = std::move(st);
      }
    } else {
      problem(base::Sprintf("%s must be a table with fg, bold, dim and rule entries", key));
    }
  }
  // Must come after the loop, because the spec still carries the fingerprint of the default row
  // until then.
  spec.Fingerprint = fingerprint(spec);
  return spec;
}

}  // namespace kelvo::config
