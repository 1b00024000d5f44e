// The [transcript] section: its checks, and the paths of an agent's own conversation files.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <vector>

#include "base/embed.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/textutil.h"
#include "base/xdg.h"
#include "internal/harness/manifest.h"

namespace kelvo::harness {
namespace {

// Ties a placeholder to the environment variable that moves an agent's folder and to the default
// used without it.
struct agentHome {
  std::string_view placeholder;
  std::string_view variable;
  std::vector<std::string_view> parts;  // the default folder below home
};

// Built on the first call, so code that runs during static start-up can use it as well.
const std::array<agentHome, 3>& agentHomes() {
  static const std::array<agentHome, 3> homes = {{
      {"{pi_agent}", "PI_CODING_AGENT_DIR", {".pi", "agent"}},
      {"{claude_config}", "CLAUDE_CONFIG_DIR", {".claude"}},
      {"{codex_home}", "CODEX_HOME", {".codex"}},
  }};
  return homes;
}

// An unset variable gives nullopt, an empty one gives "". The name is copied because getenv needs
// a terminating NUL, which a view does not promise.
std::optional<std::string> processEnv(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

// Goes on after the inserted text, so the loop ends even when the new text contains the old. The
// text to find must not be empty.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  size_t i = 0;
  while ((i = s.find(from, i)) != std::string::npos) {
    s.replace(i, from.size(), to);
    i += to.size();
  }
}

template <size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

std::string trimmed(std::string_view s) { return std::string(base::text::TrimSpace(s)); }

std::string_view baseName(std::string_view p) {
  size_t slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

// ASCII only and no slash, so a session id cannot name another folder.
bool sessionIDByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '_' || c == '-';
}

}  // namespace

// Checks glob syntax without matching anything. A backslash at the end, an unclosed class and an
// empty or half range are refused: "[a-z]*.json" passes, "[]" and "[a-]" do not.
bool validPattern(std::string_view p) {
  for (size_t i = 0; i < p.size(); ++i) {
    char c = p[i];
    if (c == '\\') {
      if (++i >= p.size()) return false;
      continue;
    }
    if (c != '[') continue;
    ++i;
    if (i < p.size() && (p[i] == '!' || p[i] == '^')) ++i;
    bool any = false;
    for (;;) {
      if (i >= p.size()) return false;
      // A closing bracket ends the class only after at least one item.
      if (p[i] == ']' && any) break;
      // One character or a range, either end possibly escaped.
      for (int end = 0; end < 2; ++end) {
        if (i >= p.size() || p[i] == ']' || p[i] == '-') return false;
        if (p[i] == '\\' && ++i >= p.size()) return false;
        ++i;
        if (end == 0) {
          // In "[a-z]" the dash after a sends the loop round once more for z; without a dash the
          // item is complete.
          if (i < p.size() && p[i] == '-') {
            ++i;
          } else {
            break;
          }
        }
      }
      any = true;
    }
  }
  return true;
}

// Returns the placeholders in order, repeats included, or an error for the first one that is
// unclosed or unknown. Only opening braces are looked for, so a stray closing one passes.
base::Result<std::vector<std::string>> placeholders(std::string_view tmpl) {
  std::vector<std::string> out;
  size_t i = 0;
  while ((i = tmpl.find('{', i)) != std::string_view::npos) {
    size_t close = tmpl.find('}', i + 1);
    if (close == std::string_view::npos) return base::Err(base::Errorf("unclosed placeholder in %q", tmpl));
    std::string_view ph = tmpl.substr(i, close - i + 1);
    if (!contains(knownPlaceholders, ph)) return base::Err(base::Errorf("unknown placeholder %s", ph));
    out.emplace_back(ph);
    i = close + 1;
  }
  return out;
}

// Removes the placeholders that do not depend on the session or its working folder, so a brace
// still left marks a part that varies. "{claude_config}/projects/{cwd:dashes}" gives
// "/projects/{cwd:dashes}".
std::string baseless(std::string_view dir) {
  std::string s(dir);
  replaceAll(s, "{home}", "");
  replaceAll(s, "{state}", "");
  for (const agentHome& h : agentHomes()) replaceAll(s, h.placeholder, "");
  return s;
}

std::string agentHomeDir(std::string_view home, std::optional<std::string> value,
                         std::span<const std::string_view> parts) {
  std::string v = value ? trimmed(*value) : std::string();
  // RootIn cuts the path at the first brace, so one coming from the environment would be taken for
  // a placeholder. With "." a dir that begins with the agent's folder becomes relative, and RootIn
  // then returns "".
  if (v.find('{') != std::string::npos) return ".";
  // Only the person's own home is expanded; a value such as "~name/x" is kept as it stands.
  if (v == "~" || v.starts_with("~/")) return base::filepath::Join({home, std::string_view(v).substr(1)});
  if (!v.empty()) return v;
  std::string out(home);
  for (std::string_view p : parts) out = base::filepath::Join({out, p});
  return out;
}

// Fills in the base folders and leaves varying placeholders such as {cwd:dashes} for the caller.
std::string expandBase(std::string_view dir, std::string_view home, const envLookup& lookup) {
  std::string s(dir);
  if (s.find("{state}") != std::string::npos) {
    std::optional<std::string> x = processEnv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, as the XDG base directory rules ask, and the default
    // below home is used.
    std::string state = x && x->starts_with("/") ? *x : base::filepath::Join({home, ".local", "state"});
    replaceAll(s, "{state}", state);
  }
  for (const agentHome& h : agentHomes()) {
    if (s.find(h.placeholder) == std::string::npos) continue;
    replaceAll(s, h.placeholder, agentHomeDir(home, lookup(h.variable), h.parts));
  }
  replaceAll(s, "{home}", home);
  return s;
}

// Trims the fields in place and returns the first error found.
base::Status checkTranscript(std::string_view file, std::string_view id, Transcript& t) {
  t.Reader = trimmed(t.Reader);
  t.Dir = trimmed(t.Dir);
  t.Glob = trimmed(t.Glob);
  t.SessionFile = trimmed(t.SessionFile);
  // An unused section is valid and leaves the transcript off. Exclude and BySession are not looked
  // at, so a section with only those counts as unused.
  if (t.Reader.empty() && t.Dir.empty() && t.Glob.empty() && t.Verify.empty() && t.SessionFile.empty()) {
    return {};
  }
  if (!contains(knownReaders, t.Reader)) {
    return base::Err(base::Errorf("%s: manifest %q transcript reader %q is not one this build has", file, id,
                                  t.Reader));
  }
  if (t.Dir.empty() || t.Glob.empty()) {
    return base::Err(base::Errorf("%s: manifest %q transcript needs both dir and glob", file, id));
  }
  if (auto ph = placeholders(t.Dir); !ph) {
    return base::Err(base::Errorf("%s: manifest %q transcript dir: %w", file, id, ph.error()));
  }
  for (const std::string& v : t.Verify) {
    if (!contains(verifiableFields, v)) {
      return base::Err(base::Errorf("%s: manifest %q transcript verify names unknown field %q", file, id, v));
    }
  }
  if (!validPattern(t.Glob)) {
    return base::Err(base::Errorf("%s: manifest %q transcript glob %q: %w", file, id, t.Glob,
                                  base::Error("syntax error in pattern")));
  }
  for (const std::string& e : t.Exclude) {
    // MatchesGlob compares these with the bare file name, so a pattern with a slash could not
    // match.
    if (!validPattern(e) || e.find('/') != std::string::npos) {
      return base::Err(base::Errorf("%s: manifest %q transcript exclude %q must be a file name pattern", file,
                                    id, e));
    }
  }
  std::string bare = baseless(t.Dir);
  // A glob with a slash is matched against the path below the root. The root ends before a varying
  // placeholder, so that path would start with folders the glob does not describe.
  if (t.Glob.find('/') != std::string::npos && bare.find('{') != std::string::npos) {
    return base::Err(base::Errorf(
        "%s: manifest %q transcript glob %q spans folders, so dir may name no placeholder but {home}", file,
        id, t.Glob));
  }
  if (!t.SessionFile.empty()) {
    std::string_view sf = t.SessionFile;
    size_t at = sf.find("{session_id}");
    // 12 is the length of "{session_id}", so "{session_id}.jsonl" leaves ".jsonl". A second
    // placeholder shows up as a brace in the rest.
    std::string rest = at == std::string_view::npos
                           ? std::string(sf)
                           : std::string(sf.substr(0, at)) + std::string(sf.substr(at + 12));
    if (at == std::string_view::npos || rest.find_first_of("/{}\\") != std::string::npos) {
      return base::Err(base::Errorf(
          "%s: manifest %q transcript session_file %q must be a file name with {session_id} once", file, id,
          t.SessionFile));
    }
    // The session path is the root joined with the file name, so no varying folder may lie between
    // them.
    if (bare.find('{') != std::string::npos) {
      return base::Err(base::Errorf(
          "%s: manifest %q transcript session_file needs a dir with no placeholder but {home}", file, id));
    }
  }
  return {};
}

bool Transcript::Enabled() const { return !Reader.empty() && !Dir.empty() && !Glob.empty(); }

bool Transcript::Verifies(std::string_view field) const {
  return std::find(Verify.begin(), Verify.end(), field) != Verify.end();
}

// Gives the deepest fixed folder above the transcripts, or "" when the section is off, there is no
// home, or the result is relative or "/" itself.
std::string Transcript::RootIn(const envLookup& lookup) const {
  std::string home = base::xdg::Home();
  if (!Enabled() || home.empty()) return {};
  std::string dir = expandBase(Dir, home, lookup);
  size_t brace = dir.find('{');
  if (brace != std::string::npos) {
    // Cuts back to the last whole folder before the placeholder:
    // "/home/u/.claude/projects/{cwd:dashes}" becomes "/home/u/.claude/projects".
    size_t sep = dir.find_last_of("/\\", brace);
    if (sep == std::string::npos) return {};
    dir = dir.substr(0, sep + 1);
  }
  dir = base::filepath::Clean(dir);
  if (!dir.starts_with("/") || dir == "/") return {};
  return dir;
}

std::string Transcript::Root() const { return RootIn(processEnv); }

// Gives the transcript folder of one working folder. The folder "/home/u/app" becomes
// "-home-u-app" in the path.
std::string Transcript::ExpandDir(std::string_view cwd) const {
  std::string home = base::xdg::Home();
  if (!Enabled() || cwd.empty() || home.empty()) return {};
  std::string dir = expandBase(Dir, home, processEnv);
  std::string dashes(cwd);
  std::replace(dashes.begin(), dashes.end(), '/', '-');
  // Done after the base folders are filled in, so braces in the working folder's own name are not
  // expanded.
  replaceAll(dir, "{cwd:dashes}", dashes);
  return base::filepath::Clean(dir);
}

// Counts the folders between the root and the files, 0 when the dir has no varying part. For
// "{claude_config}/projects/{cwd:dashes}" the rest is "{cwd:dashes}", with no slash, so the depth
// is 1.
int Transcript::dirDepth() const {
  std::string bare = baseless(Dir);
  size_t brace = bare.find('{');
  if (brace == std::string::npos) return 0;
  size_t slash = bare.rfind('/', brace);
  std::string_view rest = std::string_view(bare).substr(slash == std::string::npos ? 0 : slash);
  while (rest.starts_with('/')) rest.remove_prefix(1);
  while (rest.ends_with('/')) rest.remove_suffix(1);
  return int(std::count(rest.begin(), rest.end(), '/')) + 1;
}

bool Transcript::MatchesGlob(std::string_view root, std::string_view path) const {
  std::string_view name = baseName(path);
  for (const std::string& e : Exclude) {
    // Patterns are checked again before matching: a malformed exclude is passed over, while a
    // malformed Glob below matches nothing.
    if (validPattern(e) && base::embed::Match(e, name)) return false;
  }
  std::optional<std::string> rel = base::filepath::Rel(root, path);
  if (!rel) return false;
  if (!validPattern(Glob)) return false;
  if (Glob.find('/') != std::string::npos) return base::embed::Match(Glob, *rel);
  // A glob without a slash matches only files at the exact depth. With depth 1,
  // "-home-u-app/s.jsonl" is looked at and "-home-u-app/sub/s.jsonl" is not.
  if (int(std::count(rel->begin(), rel->end(), '/')) != dirDepth()) return false;
  return base::embed::Match(Glob, baseName(*rel));
}

std::string Transcript::SessionPath(std::string_view sessionID) const {
  return sessionPathIn(sessionID, processEnv);
}

// Returns "" whenever the section names no session file, there is no root or the id is not
// acceptable.
std::string Transcript::sessionPathIn(std::string_view sessionID, const envLookup& lookup) const {
  if (SessionFile.empty()) return {};
  std::string root = RootIn(lookup);
  if (root.empty()) return {};
  if (sessionID.empty() || sessionID.size() > 128) return {};
  if (!std::all_of(sessionID.begin(), sessionID.end(), sessionIDByte)) return {};
  // An id made only of dots, such as "..", could name a folder instead of a file.
  if (sessionID.find_first_not_of('.') == std::string_view::npos) return {};
  std::string file = SessionFile;
  replaceAll(file, "{session_id}", sessionID);
  return base::filepath::Join({root, file});
}

std::string Transcript::StorePath() const { return storePathIn(processEnv); }

// Used when Glob is the plain name of one file that holds the sessions. With a wildcard or a slash
// there is no single path, so the result is "".
std::string Transcript::storePathIn(const envLookup& lookup) const {
  if (!BySession) return {};
  std::string root = RootIn(lookup);
  if (root.empty() || Glob.find_first_of("*?[/") != std::string::npos) return {};
  return base::filepath::Join({root, Glob});
}

}  // namespace kelvo::harness
