/*
 * Turns one TOML document into a manifest whose sections are normalised and checked. parseManifest
 * drives the work and stops at the first error: it decodes the text, settles identity and
 * detection names, checks the rules, then handles input, resume, prompt box and transcript. The
 * order matters, since emptiness and length checks rely on normalised names, and the rule and
 * prompt box checks rely on the final screen line count. Rules stay in document order, with a
 * separate index list giving their priority order.
 */
#include "internal/harness/manifest.h"

#include <algorithm>

#include "base/format.h"
#include "base/textutil.h"
#include "internal/harness/decode.h"
#include "internal/harness/text.h"

namespace kelvo::harness {
namespace {

// Counted in bytes: a four-byte name is too generic to stand alone, a five-byte one passes.
constexpr size_t kMinGenericName = 5;

// Names that fold to nothing are dropped, so a list of blanks counts as empty later. Order and
// duplicates are kept; order matters because Command takes the first entry.
void normalizeNames(std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const std::string& n : names) {
    std::string f = folded(n);
    if (!f.empty()) out.push_back(std::move(f));
  }
  names = std::move(out);
}

// Returns indexes into rules, highest priority first. The stable sort keeps document order among
// ties: priorities 5, 10, 5 give 1, 0, 2. Adding or moving rules afterwards makes the indexes
// stale.
std::vector<int> priorityOrder(const std::vector<ScreenRule>& rules) {
  std::vector<int> order(rules.size());
  for (size_t i = 0; i < rules.size(); ++i) order[i] = int(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return rules[size_t(a)].Priority > rules[size_t(b)].Priority; });
  return order;
}

}  // namespace

// Trailing NUL bytes are removed before splitting. "/Opt//Agent\bin" gives opt, agent, bin, and a
// lone "/" gives an empty list.
std::vector<std::string> segments(std::string_view s) {
  while (s.ends_with('\0')) s.remove_suffix(1);
  std::string t(s);
  std::replace(t.begin(), t.end(), '\\', '/');
  t = lower(t);
  std::vector<std::string> out;
  for (std::string_view part : base::text::Split(t, '/')) {
    if (!part.empty()) out.emplace_back(part);
  }
  return out;
}

void Detect::normalize() {
  normalizeNames(Comm);
  normalizeNames(Argv0);
  normalizeNames(ArgvPath);
  normalizeNames(ExeGlob);
  // Rebuilt from the normalised ArgvPath, entry for entry, so it must come after that list is
  // final; clearing first keeps a repeated call from appending duplicates.
  argvSegments.clear();
  for (const std::string& p : ArgvPath) argvSegments.push_back(segments(p));
}

// One short name is enough to fail, even beside longer ones, unless a require list has an entry.
// Expects normalize to have run, as it measures the folded names.
base::Status Detect::checkGenericNames(std::string_view file, std::string_view id) const {
  if (!Require.ExeBase.empty() || !Require.ExeGlob.empty()) return {};
  for (const auto* list : {&Comm, &Argv0}) {
    for (const std::string& n : *list) {
      if (n.size() < kMinGenericName) {
        return base::Err(base::Errorf(
            "%s: manifest %q matches on the generic name %q alone; add a [detect.require] block", file, id, n));
      }
    }
  }
  return {};
}

base::Status Input::normalize() {
  Submit = folded(Submit);
  if (Submit.empty()) Submit = "cr";
  if (Submit != "cr" && Submit != "lf") return base::Err(base::Errorf("submit %q (cr or lf)", Submit));
  Images = folded(Images);
  if (Images.empty()) Images = "path_text";
  if (Images != "none" && Images != "path_text" && Images != "path_paste") {
    return base::Err(base::Errorf("images %q (path_paste, path_text or none)", Images));
  }
  return {};
}

base::Status BoxRule::check(int64_t lines, bool screenOn) {
  // Without empty patterns the rule is unused, so a region on its own is an error rather than
  // being silently ignored.
  if (Empty.empty()) {
    if (!base::text::TrimSpace(Region).empty()) return base::Err(base::Errorf("region without empty patterns"));
    return {};
  }
  if (!screenOn) return base::Err(base::Errorf("needs [screen] enabled, which reads the box"));
  auto [region, need] = TRY(normalizeScreenRegion(Region));
  // If the region needs 10 lines and the manifest reads 6, the check fails instead of matching
  // against a partial region.
  if (need > lines) {
    return base::Err(base::Errorf(
        "region %s reads past the %d lines the manifest reads; raise [screen] lines", region, lines));
  }
  Region = region;
  empty = TRY(compilePatterns(Empty));
  return {};
}

base::Result<Manifest> parseManifest(std::string_view name, std::string_view data) {
  auto decoded = decodeManifest(data);
  if (!decoded) return base::Err(base::Errorf("%s: %w", name, decoded.error()));
  Manifest m = std::move(*decoded);
  if (m.SchemaVersion != kSchemaVersion) {
    return base::Err(base::Errorf("%s: schema_version %d, this build understands %d", name, m.SchemaVersion,
                                  kSchemaVersion));
  }
  m.ID = std::string(base::text::TrimSpace(m.ID));
  if (m.ID.empty()) return base::Err(base::Errorf("%s: no id", name));
  // A reference into m, so it follows any later change to m.ID; the trimming above has to come
  // first.
  const std::string& id = m.ID;
  m.Detect.normalize();
  if (m.Detect.Comm.empty() && m.Detect.Argv0.empty() && m.Detect.ArgvPath.empty() &&
      m.Detect.ExeGlob.empty()) {
    return base::Err(base::Errorf("%s: manifest %q matches nothing", name, id));
  }
  TRY(m.Detect.checkGenericNames(name, id));
  // Zero, which is also what an absent key leaves, and negative counts become the default of 6.
  // Counts above 200 are refused, not clamped.
  if (m.Screen.Lines <= 0) m.Screen.Lines = kDefaultScreenLines;
  if (m.Screen.Lines > kMaxScreenLines) {
    return base::Err(base::Errorf("%s: manifest %q screen lines %d, limit %d", name, id, m.Screen.Lines,
                                  kMaxScreenLines));
  }
  gateBudget budget;
  for (size_t i = 0; i < m.Screen.Rule.size(); ++i) {
    if (auto st = m.Screen.Rule[i].check("screen", screenStates, m.Screen.FoldCase, m.Screen.Lines, budget);
        !st) {
      return base::Err(base::Errorf("%s: manifest %q screen rule %d: %w", name, id, int64_t(i), st.error()));
    }
  }
  // Title and notify rules pass 0 for the line count, having no such setting. Only notify accepts
  // the "done" state.
  for (size_t i = 0; i < m.Title.Rule.size(); ++i) {
    if (auto st = m.Title.Rule[i].check("title", screenStates, m.Title.FoldCase, 0, budget); !st) {
      return base::Err(base::Errorf("%s: manifest %q title rule %d: %w", name, id, int64_t(i), st.error()));
    }
  }
  for (size_t i = 0; i < m.Notify.Rule.size(); ++i) {
    if (auto st = m.Notify.Rule[i].check("notify", notifyStates, m.Notify.FoldCase, 0, budget); !st) {
      return base::Err(base::Errorf("%s: manifest %q notify rule %d: %w", name, id, int64_t(i), st.error()));
    }
  }
  m.Screen.order = priorityOrder(m.Screen.Rule);
  m.Title.order = priorityOrder(m.Title.Rule);
  m.Notify.order = priorityOrder(m.Notify.Rule);
  if (auto st = m.Input.normalize(); !st) {
    return base::Err(base::Errorf("%s: manifest %q input: %w", name, id, st.error()));
  }
  if (auto st = m.Resume.normalize(); !st) {
    return base::Err(base::Errorf("%s: manifest %q resume: %w", name, id, st.error()));
  }
  if (auto st = m.Box.check(m.Screen.Lines, m.Screen.Enabled); !st) {
    return base::Err(base::Errorf("%s: manifest %q prompt_box: %w", name, id, st.error()));
  }
  TRY(checkTranscript(name, id, m.Transcript));
  if (m.DisplayName.empty()) m.DisplayName = id;
  return m;
}

std::string Manifest::Command() const {
  if (!Detect.Argv0.empty()) return Detect.Argv0[0];
  if (!Detect.Comm.empty()) return Detect.Comm[0];
  return ID;
}

}  // namespace kelvo::harness
