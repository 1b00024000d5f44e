// Harness manifests are the person's own files: any bytes must give a manifest or one error
// that names the file, and a manifest that loads holds only normalised, bounded values.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/harness/manifest.h"

namespace h = kelvo::harness;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void rules(const std::vector<h::ScreenRule>& rules, const std::vector<int>& order, bool screen) {
  check(order.size() == rules.size());
  for (size_t i = 1; i < order.size(); ++i) {
    check(rules[size_t(order[i - 1])].Priority >= rules[size_t(order[i])].Priority);
  }
  for (const h::ScreenRule& r : rules) {
    if (screen) {
      auto again = h::normalizeScreenRegion(r.Region);
      check(again && again->first == r.Region);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto m = h::parseManifest("fuzz.toml", text);
  if (!m) {
    check(m.error().Message().starts_with("fuzz.toml: "));
    return 0;
  }
  check(!m->ID.empty() && !m->DisplayName.empty());
  check(m->Screen.Lines >= 1 && m->Screen.Lines <= h::kMaxScreenLines);
  check(m->Input.Submit == "cr" || m->Input.Submit == "lf");
  check(m->Resume.Argv.size() <= h::kMaxResumeTokens);
  rules(m->Screen.Rule, m->Screen.order, true);
  rules(m->Title.Rule, m->Title.order, false);
  rules(m->Notify.Rule, m->Notify.order, false);
  (void)m->Command();
  (void)m->Transcript.Root();
  (void)m->Transcript.SessionPath("fuzz-session");
  return 0;
}
