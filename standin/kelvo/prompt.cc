/*
 * Turns raw terminal output into a prompt that can be answered from elsewhere. ScreenLines replays
 * the output on an emulator and yields text lines; ReadPrompt takes the last of them, derives an
 * id, and sorts each line into either an answer option or text to check for risk. What counts as
 * an answer comes from the built-in harness manifests, which are loaded once and shared by all
 * calls.
 */
#include "standin/kelvo/prompt.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

#include "base/sha256.h"
#include "internal/harness/manifest.h"
#include "internal/harness/registry.h"
#include "standin/kelvo/riskcheck.h"
#include "standin/vt/terminal.h"

namespace standin::kelvo {

namespace {

// Encodes one code point as UTF-8, six bits per continuation byte. U+00E9 gives 0xc3 0xa9: 0xe9 >>
// 6 is 3, and 0xe9 & 0x3f is 0x29.
void appendRune(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xc0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xe0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
    out += static_cast<char>(0x80 | (cp & 0x3f));
  }
}

std::string lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char matters, as tolower is undefined for negative values, which UTF-8
  // bytes can be in a signed char.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

const ::kelvo::harness::Registry& builtins() {
  static const ::kelvo::harness::Registry r = ::kelvo::harness::Load({}).first;
  return r;
}

}  // namespace

std::vector<std::string> ScreenLines(std::string_view output, uint16_t cols, uint16_t rows) {
  // Sizes outside these bounds are pulled in, so a request for 10 columns is laid out at 20.
  cols = std::clamp<uint16_t>(cols, 20, 500);
  rows = std::clamp<uint16_t>(rows, 5, 200);
  vt::Terminal t(cols, rows);
  t.write(reinterpret_cast<const uint8_t*>(output.data()), output.size());
  std::vector<std::string> out;
  for (const vt::Row* r : t.screen().active) {
    std::string line;
    for (vt::Cell c : r->cells) {
      const uint32_t cp = vt::cellCp(c);
      if (vt::cellTag(c) > 1) continue;  // the second half of a wide character
      // Cells never written hold 0 and become spaces, which keeps later text in its column.
      appendRune(line, cp == 0 ? ' ' : cp);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out.push_back(std::move(line));
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

ScreenPrompt ReadPrompt(const std::vector<std::string>& screen, const std::string& harness, const std::string& cwd,
                        const std::string& home) {
  ScreenPrompt p;
  // The prompt is the block of the screen's last lines, as many as the manifest reads.
  const ::kelvo::harness::Manifest* m = builtins().Get(harness.empty() ? "claude-code" : harness);
  const size_t want = m != nullptr && m->Screen.Lines > 0 ? static_cast<size_t>(m->Screen.Lines) : 10;
  // With 24 screen lines and 10 wanted, reading starts at index 14; a shorter screen is taken
  // whole.
  const size_t from = screen.size() > want ? screen.size() - want : 0;
  for (size_t i = from; i < screen.size(); i++) p.lines.push_back(screen[i]);
  std::string joined;
  // The newline keeps line boundaries in the hash, so "ab", "c" and "a", "bc" get different ids.
  for (const std::string& l : p.lines) joined += l + "\n";
  base::Sha256 h;
  h.Write(joined);
  p.id = h.HexSum().substr(0, 16);

  const ::kelvo::harness::Answers* answers = nullptr;
  if (m != nullptr) {
    for (const auto& rule : m->Screen.Rule) {
      // The first approval rule with an approve or a deny answer wins. The pointer stays valid
      // because the registry is static.
      if (rule.Kind == "approval" && (rule.Answers.Approve || rule.Answers.Deny)) {
        answers = &rule.Answers;
        break;
      }
    }
  }
  for (const std::string& line : p.lines) {
    const std::string_view t = trimmed(line);
    auto g = ::kelvo::harness::optionLine().FindSubmatch(t);
    if (!g) {
      // Text that is no option is checked as if it were a shell command, one line at a time, and
      // each risk is kept once in order of discovery.
      for (std::string& r : RiskNames("Bash", std::string(t), cwd, home)) {
        if (std::find(p.risk.begin(), p.risk.end(), r) == p.risk.end()) p.risk.push_back(std::move(r));
      }
      continue;
    }
    if (answers == nullptr) continue;
    const std::string number((*g)[1].matched ? (*g)[1].text : (*g)[2].text);
    const std::string label = lower((*g)[3].text);
    // The most specific answer whose option the label starts with.
    const ::kelvo::harness::Answer* best = nullptr;
    std::string action;
    auto consider = [&](const std::optional<::kelvo::harness::Answer>& a, const char* name) {
      if (!a || a->Option.empty() || !label.starts_with(lower(a->Option))) return;
      // With options "Yes" and "Yes, always", the label "yes, always for ls" matches both and the
      // longer one wins. On equal length the one considered first stays.
      if (best == nullptr || a->Option.size() > best->Option.size()) {
        best = &*a;
        action = name;
      }
    };
    consider(answers->Approve, "approve");
    consider(answers->ApproveAlways, "approve_always");
    consider(answers->Deny, "deny");
    if (best == nullptr) continue;
    // The option's own number is the fallback, also when the manifest's keys do not convert to
    // bytes.
    std::string keys = number;
    if (!best->Keys.empty()) {
      if (auto b = best->keyBytes()) keys = *b;
    }
    p.answers.push_back({action, keys});
  }
  return p;
}

}  // namespace standin::kelvo
