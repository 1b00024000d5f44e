#include "internal/oneline/secrets.h"

namespace kelvo::oneline {
namespace {

constinit base::LazyRegex kLongRun("[A-Za-z0-9+=_-]{32,}");

constinit base::LazyRegex kAssignment(
    R"((?i)\b([A-Z0-9_]*(?:TOKEN|SECRET|PASSWORD|PASSWD|API_?KEY|ACCESS_?KEY|PRIVATE_?KEY|CREDENTIALS?|AUTH)[A-Z0-9_]*)=\S+)");
constinit base::LazyRegex kOption(R"((?i)(--?(?:token|password|passwd|secret|api-?key|auth)[= ])\S+)");
constinit base::LazyRegex kAuthorization(R"((?i)\b(bearer|basic)\s+[A-Za-z0-9._~+/=-]{8,})");
constinit base::LazyRegex kURLPassword(R"(://[^/\s:@]+:[^/\s@]+@)");

// One rule over the text. When the part a rule hides (what follows its first group) opens
// with a quote, the match reaches to the closing quote, so no piece of a quoted value shows.
std::string maskWith(const secretPattern& p, std::string_view text) {
  std::string out;
  size_t pos = 0;
  for (const auto& groups : p.re.FindAllSubmatch(text)) {
    size_t begin = groups[0].begin, end = groups[0].end;
    if (begin < pos) continue;  // inside a quoted value already hidden
    if (groups.size() > 1 && groups[1].matched) {
      // The value follows the group, after the "=" of an assignment.
      size_t v = groups[1].end;
      if (v < end && text[v] == '=') ++v;
      char q = v < end ? text[v] : 0;
      if (q == '"' || q == '\'') {
        size_t close = text.find(q, v + 1);
        if (close != std::string_view::npos && close + 1 > end) end = close + 1;
      }
    }
    out.append(text.substr(pos, begin - pos));
    out.append(p.re.Expand(p.repl, groups));
    pos = end;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

const std::vector<secretPattern>& secretPatterns() {
  static const std::vector<secretPattern> patterns = {
      {kAssignment.Get(), "$1=***"},
      {kOption.Get(), "$1***"},
      {kAuthorization.Get(), "$1 ***"},
      {kURLPassword.Get(), "://***@"},
  };
  return patterns;
}

const base::Regex& longRun() { return kLongRun.Get(); }

std::string Mask(std::string_view text) {
  std::string s(text);
  for (const secretPattern& p : secretPatterns()) s = maskWith(p, s);
  return longRun().ReplaceAllLiteral(s, "***");
}

}  // namespace kelvo::oneline
