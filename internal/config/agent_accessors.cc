/*
 * Turns the agent, notification, review, task, SSH and tailnet settings into values ready for use,
 * putting a default in place of what is unset or unusable. Text is trimmed, and in many cases
 * lower-cased, before it is compared with the accepted words; numbers are clamped or replaced.
 * Parsers that return a pair give a usable value and a flag that tells whether the text was
 * acceptable, so a checker can report an error while other callers just take the value. The
 * functions keep no state of their own, though the state marks also depend on the current glyph
 * set of the theme.
 */
#include "internal/config/agent_accessors.h"

#include <algorithm>
#include <limits>

#include "base/format.h"
#include "base/textutil.h"
#include "internal/config/values.h"
#include "internal/theme/glyphs.h"

namespace kelvo::config {
namespace {

using namespace std::chrono_literals;

std::string Trim(std::string_view s) { return std::string(base::text::TrimSpace(s)); }
// Lowers ASCII letters only, which is enough because the result is compared with ASCII keywords or
// parsed as a duration.
std::string TrimLower(std::string_view s) { return base::text::ToLowerASCII(base::text::TrimSpace(s)); }

template <size_t N>
bool in(const std::string_view (&list)[N], std::string_view v) {
  return std::find(std::begin(list), std::end(list), v) != std::end(list);
}

struct markRow {
  std::string_view state, mark, ascii;
};
constexpr markRow agentMarkDefaults[] = {
    {"working", "●", "*"}, {"needs_input", "▲", "!"}, {"idle", "○", "o"}, {"done", "■", "#"},
    {"errored", "×", "x"}, {"unknown", "□", "?"},     {"waiting", "◊", "%"}};

// The cast matters where char is signed: bytes from 0x80 up would be negative there and pass the
// comparison. An empty string counts as ASCII.
bool isASCII(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// scheme, then host without port, and the rest after "scheme:".
struct parsedURL {
  std::string scheme, host, opaque;
  bool ok = false;
};
// Splits only as far as the callers here need and does not check port, path or query. ok stays
// false when the scheme is missing or malformed or a "[" is never closed; scheme may already be
// filled in then, so ok has to be tested first. Text without "//" after the scheme goes to opaque
// whole, query included, and leaves host empty.
parsedURL parseURL(std::string_view s) {
  parsedURL u;
  size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0) return u;
  std::string_view scheme = s.substr(0, colon);
  bool schemeOK = std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
  if (!schemeOK || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return u;
  u.scheme = base::text::ToLowerASCII(scheme);
  std::string_view rest = s.substr(colon + 1);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    std::string_view auth = rest.substr(0, rest.find_first_of("/?#"));
    // User info ends at the last "@", so "user:pw@host:8443" leaves "host:8443" and then "host".
    // It has to go before the port is cut, or the colon inside it would end the host too early.
    if (size_t at = auth.rfind('@'); at != std::string_view::npos) auth.remove_prefix(at + 1);
    // A bracketed host contains colons itself, so it is taken up to "]" and not up to the first
    // colon.
    if (auth.starts_with("[")) {
      size_t end = auth.find(']');
      if (end == std::string_view::npos) return u;
      u.host = std::string(auth.substr(1, end - 1));
    } else {
      u.host = std::string(auth.substr(0, auth.find(':')));
    }
  } else {
    u.opaque = std::string(rest);
  }
  u.ok = true;
  return u;
}

// Names where a secret comes from and never returns its value, so the result can go into a
// descriptive string. An inline value wins over an environment variable, and that over a file;
// empty means none is set. Replacing one inline value with another leaves the result unchanged.
std::string secretSource(const Secret& v, const std::string& env, const std::string& file) {
  if (!v.empty()) return "inline";
  if (!env.empty()) return "env:" + env;
  if (!file.empty()) return "file:" + file;
  return "";
}

std::string joinNul(std::initializer_list<std::string> parts) {
  std::string out;
  bool first = true;
  for (const auto& p : parts) {
    // Appended as a char on purpose: the literal "\0" would be read as an empty C string and add
    // nothing. The parts "web" and "x" give five bytes.
    if (!first) out += '\0';
    out += p;
    first = false;
  }
  return out;
}

// Shows just the host, leaving out user info, path and query, which may carry credentials. A URL
// that can't be parsed gives an empty host, as in "[notify.ntfy ]".
std::string providerString(std::string_view name, const std::string& url) {
  parsedURL u = parseURL(url);
  return "[notify." + std::string(name) + " " + (u.ok ? u.host : "") + "]";
}

}  // namespace

// Empty means that the glyph set has nothing to offer: none is loaded, it has no mark for the
// state, or the mark isn't ASCII although ascii was asked for. AgentStateMark relies on this to
// move on to its own table.
std::string SetAgentStateMark(std::string_view state, bool ascii) {
  auto set = theme::Glyphs();
  if (!set) return "";
  std::string mark = set->StateMark(state);
  if (ascii && !isASCII(mark)) return "";
  return mark;
}

// The state is compared exactly as given. "unknown" is a row of its own, not a catch-all, so a
// state missing from both the glyph set and the table gives an empty string.
std::string AgentStateMark(std::string_view state, bool ascii) {
  if (auto m = SetAgentStateMark(state, ascii); !m.empty()) return m;
  for (const auto& row : agentMarkDefaults) {
    if (row.state == state) return std::string(ascii ? row.ascii : row.mark);
  }
  return "";
}

bool On(const AgentsConfig& a) { return a.Enabled.value_or(true); }
bool FoldWorkingOn(const AgentsConfig& a) { return a.FoldWorking.value_or(false); }
// "off" and negative durations both give zero, while empty or unreadable text gives ten minutes. A
// typing mistake therefore leaves the default in force and does not switch the feature off.
base::Duration SilentAfterDuration(const AgentsConfig& a) {
  std::string v = TrimLower(a.SilentAfter);
  if (v == "off") return base::Duration::zero();
  auto d = base::ParseDuration(v);
  if (v.empty() || !d) return 10min;
  return *d < base::Duration::zero() ? base::Duration::zero() : *d;
}
std::string NormalizeAgentsViewList(std::string_view v) {
  std::string t = TrimLower(v);
  return (t == "strip" || t == "auto") ? t : "column";
}
std::string ViewListMode(const AgentsConfig& a) { return NormalizeAgentsViewList(a.ViewList); }
bool BuiltinRules(const RiskConfig& r) { return r.Builtin.value_or(true); }
bool PlansHeld(const ApprovalsConfig& a) { return a.HoldPlans.value_or(true); }

// Away must be above zero, so "0s" and "-5m" both become ten minutes. An empty pattern list means
// the defaults; there is no way to ask for no patterns at all.
ResolvedRecap Resolved(const RecapConfig& r) {
  ResolvedRecap out;
  std::string mode = TrimLower(r.Mode);
  out.Mode = in(RecapModes, mode) ? mode : "toast";
  auto d = base::ParseDuration(Trim(r.Away));
  out.Away = (d && *d > base::Duration::zero()) ? *d : base::Duration(10min);
  if (!r.TestPatterns.empty()) {
    out.TestPatterns = r.TestPatterns;
  } else {
    out.TestPatterns.assign(std::begin(DefaultRecapTestPatterns), std::end(DefaultRecapTestPatterns));
  }
  return out;
}

// Zero and negative counts mean the default of 8, and larger ones stop at 64, so 100 gives 64.
int64_t MaxEntries(const QueueConfig& q) { return q.Max <= 0 ? 8 : std::min<int64_t>(q.Max, 64); }
bool WakeOn(const AgentMailConfig& m) { return m.Wake.value_or(true); }
bool QuestionsToParentOn(const AgentMailConfig& m) { return m.QuestionsToParent.value_or(true); }
bool On(const CheckpointsConfig& c) { return c.Enabled.value_or(true); }
int64_t KeepCount(const CheckpointsConfig& c) {
  return c.Keep <= 0 ? 50 : std::min<int64_t>(c.Keep, 1000);
}
// Here a negative setting means zero bytes and 0 means the default of 50 MiB, unlike the counts
// above, where both select the default. A setting of 2 gives 2097152.
int64_t MaxUntrackedBytes(const CheckpointsConfig& c) {
  if (c.MaxUntrackedMB < 0) return 0;
  if (c.MaxUntrackedMB == 0) return 52428800;
  // A written count too large for bytes means no practical cap, not a wrapped one.
  constexpr int64_t mib = 1048576;
  // Dividing the limit keeps the test itself from overflowing. The largest count still multiplied
  // is 8796093022207.
  if (c.MaxUntrackedMB > std::numeric_limits<int64_t>::max() / mib) return std::numeric_limits<int64_t>::max();
  return c.MaxUntrackedMB * mib;
}

// Returns the known grants first and the unrecognised names second. Known ones are ticked off by
// their index in PaneGrantNames and read back in that order, so neither the order nor the
// repetition in the input shows. Unrecognised names keep their input order and repeats, trimmed
// and lower-cased; blank entries are dropped.
std::pair<std::vector<std::string>, std::vector<std::string>> CanonicalPaneGrants(
    const std::vector<std::string>& names) {
  std::vector<bool> noted(std::size(PaneGrantNames), false);
  std::vector<std::string> other;
  for (const auto& raw : names) {
    std::string n = TrimLower(raw);
    if (n.empty()) continue;
    auto it = std::find(std::begin(PaneGrantNames), std::end(PaneGrantNames), n);
    if (it != std::end(PaneGrantNames)) {
      noted[size_t(it - std::begin(PaneGrantNames))] = true;
    } else {
      other.push_back(n);
    }
  }
  std::vector<std::string> valid;
  for (size_t i = 0; i < noted.size(); ++i) {
    if (noted[i]) valid.emplace_back(PaneGrantNames[i]);
  }
  return {valid, other};
}

// A non-empty mode other than "open" sets the first field, so a misspelt mode such as "opne"
// restricts and does not open up. Grants left unset take the strict defaults, while a list written
// as empty grants nothing. Unrecognised names are dropped here without notice.
ResolvedPermissions Resolve(const PermissionsConfig& p) {
  std::string mode = TrimLower(p.Mode);
  std::vector<std::string> grants =
      p.Grants ? *p.Grants
               : std::vector<std::string>(std::begin(DefaultStrictGrants), std::end(DefaultStrictGrants));
  return {!mode.empty() && mode != "open", CanonicalPaneGrants(grants).first};
}

// Empty text is a valid way to ask for the default hour. "-5m" or unreadable text also gives one
// hour, but with the flag false, which checkAgentRestFold turns into an error quoting the text as
// written.
std::pair<base::Duration, bool> ParseAgentRestFold(std::string_view v) {
  std::string t = TrimLower(v);
  if (t.empty()) return {1h, true};
  if (t == "0" || t == "off") return {base::Duration::zero(), true};
  auto d = base::ParseDuration(t);
  if (d && *d >= base::Duration::zero()) return {*d, true};
  return {1h, false};
}
base::Status checkAgentRestFold(std::string_view v) {
  if (ParseAgentRestFold(v).second) return base::Ok();
  return base::Err(base::Errorf("%q is not a duration such as 1h, or off", std::string(v)));
}

bool On(const NotifyConfig& n) { return n.Enabled.value_or(true); }
// Trimmed but not lower-cased, so "Title" reads as "summary".
std::string ContentLevel(const NotifyConfig& n) {
  return Trim(n.Content) == "title" ? "title" : "summary";
}
// A written 0 is kept and differs from unset; only unset or negative values give 120. Cooldown and
// HourlyCap follow the same rule with their own defaults.
int64_t QuietActive(const NotifyConfig& n) {
  return (n.QuietActiveSeconds && *n.QuietActiveSeconds >= 0) ? *n.QuietActiveSeconds : 120;
}
int64_t Cooldown(const NotifyConfig& n) {
  return (n.CooldownSeconds && *n.CooldownSeconds >= 0) ? *n.CooldownSeconds : 60;
}
int64_t HourlyCap(const NotifyConfig& n) {
  return (n.MaxPerHour && *n.MaxPerHour >= 0) ? *n.MaxPerHour : 30;
}
bool WebPushInsecure(const NotifyConfig& n) { return n.Webpush && n.Webpush->AllowInsecure; }
// An https subject needs a host. A mailto subject needs something before the "?", so
// "mailto:?subject=x" is refused. The scheme arrives lower-cased from parseURL, so its case
// doesn't matter.
bool ValidWebPushSubject(std::string_view s) {
  parsedURL u = parseURL(s);
  if (!u.ok) return false;
  if (u.scheme == "https") return !u.host.empty();
  if (u.scheme == "mailto") {
    std::string_view addr = u.opaque;
    if (addr.starts_with("//")) return !u.host.empty();
    return !addr.substr(0, addr.find('?')).empty();
  }
  return false;
}
std::string WebPushSubject(const NotifyConfig& n) {
  if (n.Webpush) {
    std::string s = Trim(n.Webpush->Subject);
    if (ValidWebPushSubject(s)) return s;
  }
  return std::string(kDefaultWebPushSubject);
}
// Approvals, plans, questions and asks notify unless switched off; mail, errors and finished runs
// only when switched on. A kind not listed here never triggers, so a new one needs its own line.
bool Triggered(const NotifyConfig& n, std::string_view kind) {
  const NotifyTriggersConfig& t = n.Triggers;
  if (kind == "approval") return t.Approval.value_or(true);
  if (kind == "plan") return t.Plan.value_or(true);
  if (kind == "question") return t.Question.value_or(true);
  if (kind == "ask") return t.Ask.value_or(true);
  if (kind == "mail") return t.Mail.value_or(false);
  if (kind == "errored") return t.Errored.value_or(false);
  if (kind == "finished") return t.Finished.value_or(false);
  return false;
}
// Gives one string per configured destination, in a fixed order, with its parts separated by NUL.
// Secrets appear only as their source, but URLs are included whole, unlike in String. Web push is
// listed only when AllowInsecure is set.
std::vector<std::string> Destinations(const NotifyConfig& n) {
  std::vector<std::string> out;
  if (n.Ntfy) {
    out.push_back(joinNul({"ntfy", n.Ntfy->URL,
                           secretSource(n.Ntfy->Token, n.Ntfy->TokenEnv, n.Ntfy->TokenFile)}));
  }
  if (n.Pushover) {
    const auto& p = *n.Pushover;
    out.push_back(joinNul({"pushover", p.URL, secretSource(p.User, p.UserEnv, p.UserFile),
                           secretSource(p.Token, p.TokenEnv, p.TokenFile)}));
  }
  if (n.Webhook) {
    const auto& w = *n.Webhook;
    out.push_back(joinNul({"webhook", w.URL, secretSource(w.Token, w.TokenEnv, w.TokenFile)}));
  }
  if (!n.WebURL.empty()) out.push_back(joinNul({"web", n.WebURL}));
  if (n.Webpush && n.Webpush->AllowInsecure) out.push_back(joinNul({"webpush", "insecure"}));
  return out;
}
std::string String(const NtfyConfig& c) { return providerString("ntfy", c.URL); }
std::string String(const PushoverConfig& c) { return providerString("pushover", c.URL); }
std::string String(const WebhookConfig& c) { return providerString("webhook", c.URL); }

bool OpensUncommitted(const ReviewConfig& r) { return TrimLower(r.Scope) == "uncommitted"; }
std::string FocusInUse(const ReviewConfig& r) {
  std::string f = TrimLower(r.Focus);
  return in(ReviewFocuses, f) ? f : "diff";
}

bool AutoStageOn(const TasksConfig& t) { return t.AutoStage.value_or(true); }
// The stage list filters only once it holds at least one known stage. With an empty list, or one
// made up of unknown names, every stage is shown, so a mistyped list can't hide everything.
// Entries are compared as written, without trimming or lower-casing.
bool Shows(const TasksConfig& t, std::string_view stage) {
  bool anyKnown = std::any_of(t.Stages.begin(), t.Stages.end(),
                              [](const std::string& s) { return in(TaskStages, s); });
  if (!anyKnown) return true;
  return std::find(t.Stages.begin(), t.Stages.end(), stage) != t.Stages.end();
}

// These values repeat the fallbacks in Limits and must be kept in step with them. Limits replaces
// only negative counts and keeps 0, so the counts are written out here.
SSHConfig defaultSSHConfig() {
  SSHConfig s;
  s.HandshakeTimeout = base::FormatDuration(2min);
  s.IdleTimeout = "0";
  s.MaxHandshakes = 32;
  s.MaxSessions = 64;
  return s;
}
// The caller supplies the default, which is returned with true for empty text and with false for
// negative or unreadable text.
std::pair<base::Duration, bool> ParseSSHDuration(std::string_view v, base::Duration def) {
  std::string t = Trim(v);
  if (t.empty()) return {def, true};
  if (t == "0") return {base::Duration::zero(), true};
  auto d = base::ParseDuration(t);
  if (d && *d >= base::Duration::zero()) return {*d, true};
  return {def, false};
}
// Drops the flags, so a bad duration silently becomes its default. A count of -1 becomes 32 or 64,
// while 0 is passed on as 0.
SSHLimits Limits(const SSHConfig& s) {
  SSHLimits l;
  l.HandshakeTimeout = ParseSSHDuration(s.HandshakeTimeout, 2min).first;
  l.IdleTimeout = ParseSSHDuration(s.IdleTimeout, base::Duration::zero()).first;
  l.MaxHandshakes = s.MaxHandshakes < 0 ? 32 : s.MaxHandshakes;
  l.MaxSessions = s.MaxSessions < 0 ? 64 : s.MaxSessions;
  return l;
}

bool TailscaleEnabled(const TailscaleConfig& t) { return t.Enabled.value_or(true); }
// An OS list that is unset takes the defaults, but one written as empty stays empty. A Max of zero
// or less becomes 50, and an empty Addr becomes "dns"; the remaining fields are copied unchanged.
TailnetOptions TailnetOptionsOf(const TailscaleConfig& t) {
  TailnetOptions o;
  o.Addr = t.Addr.empty() ? "dns" : t.Addr;
  o.OS = t.OS ? *t.OS : std::vector<std::string>(std::begin(DefaultTailnetOS), std::end(DefaultTailnetOS));
  o.User = t.User;
  o.Users = t.Users;
  o.Offline = t.Offline;
  o.Self = t.Self;
  o.Shared = t.Shared;
  o.Include = t.Include;
  o.Exclude = t.Exclude;
  o.Max = t.Max > 0 ? t.Max : 50;
  o.Socket = t.Socket;
  return o;
}

}  // namespace kelvo::config
