// Screen hints: copy mode over the last screen with a letter label on every web address,
// path, commit hash and IP address; typing a label copies that text.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/regex.h"
#include "base/utf8.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/tools/copymode.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

namespace {

// Home row first, then the top row, then the bottom row.
constexpr std::string_view hintLetters = "asdfghjklqwertyuiopzxcvbnm";

// Web addresses, absolute, home and relative paths, commit hashes, IPv4 addresses with an
// optional port; \w, \d and \b are ASCII.
constinit base::LazyRegex hintPattern(
    R"re(https?://[^\s'"<>()]+|(?:~|\.{1,2})?/[\w.@%+-]+(?:/[\w.@%+-]*)*|\b[0-9a-f]{7,40}\b|\b\d{1,3}(?:\.\d{1,3}){3}(?::\d+)?\b)re");

}  // namespace

std::vector<copyHint> findHints(std::u32string_view row, int y) {
  std::vector<copyHint> out;
  const std::string text = base::utf8::FromRunes(row);
  for (const base::Regex::Span& m : hintPattern->FindAll(text)) {
    if (m.end - m.begin <= 2) continue;
    copyHint h;
    h.y = y;
    h.x = static_cast<int>(base::utf8::RuneCount(std::string_view(text).substr(0, m.begin)));
    h.text = text.substr(m.begin, m.end - m.begin);
    h.n = static_cast<int>(base::utf8::RuneCount(h.text));
    out.push_back(std::move(h));
  }
  return out;
}

std::vector<std::string> hintLabels(size_t n) {
  std::vector<std::string> out;
  out.reserve(n);
  const size_t k = hintLetters.size();
  for (size_t i = 0; i < n; ++i) {
    if (n <= k) out.emplace_back(1, hintLetters[i]);
    else out.push_back(std::string{hintLetters[(i / k) % k], hintLetters[i % k]});
  }
  return out;
}

void App::openHints() {
  openCopyMode();
  if (!cm) return;
  // The last screen as copy mode opens it, whatever height the view takes later.
  const int first = std::max(0, cm->rowCount() - cm->shown);
  std::vector<copyHint> hints;
  for (int y = first; y <= cm->last(); ++y) {
    std::vector<copyHint> row = findHints(cm->row(y), y);
    hints.insert(hints.end(), std::make_move_iterator(row.begin()), std::make_move_iterator(row.end()));
  }
  if (hints.empty()) {
    cm.reset();
    toast(loc::CopyModeNoHints());
    return;
  }
  const std::vector<std::string> labels = hintLabels(hints.size());
  for (size_t i = 0; i < hints.size(); ++i) hints[i].label = labels[i];
  cm->hints = std::move(hints);
  cm->top = first;
  cm->message = loc::CopyModeHintsHint();
}

void App::hintKey(const std::string& k) {
  if (!cm) return;
  copyMode& m = *cm;
  if (k == "esc" || (k == "q" && m.typed.empty())) {
    leaveCopyMode();
    return;
  }
  if (k == "backspace") {
    if (!m.typed.empty()) m.typed.pop_back();
    return;
  }
  if (k.size() != 1) return;
  m.typed += k;
  bool begins = false;
  for (const copyHint& h : m.hints) {
    if (h.label == m.typed) {
      const std::string text = h.text;
      copyText = text;
      addBuffer(text);
      leaveCopyMode();
      return;
    }
    begins = begins || h.label.starts_with(m.typed);
  }
  // A letter that starts no label: the person starts again.
  if (!begins) m.typed.clear();
}

std::vector<ui::Span> copyMode::hintSpans(int y, const palette& pal) const {
  std::vector<ui::Span> out;
  const std::u32string& r = row(y);
  auto plain = [&](size_t from, size_t to) {
    if (to <= from) return;
    ui::Span s;
    s.Text = base::utf8::FromRunes(std::u32string_view(r).substr(from, to - from));
    out.push_back(std::move(s));
  };
  size_t x = 0;
  for (const copyHint& h : hints) {
    if (h.y != y) continue;
    const auto hx = static_cast<size_t>(h.x), hn = static_cast<size_t>(h.n);
    plain(x, hx);
    if (h.label.starts_with(typed)) {
      ui::Span label;
      label.Text = h.label;
      label.Color = pal.accentInk;
      label.Background = pal.accentFill;
      label.Weight = 700;
      out.push_back(std::move(label));
      const size_t k = std::min(hn, h.label.size());
      if (hn > k) {
        ui::Span rest;
        rest.Text = base::utf8::FromRunes(std::u32string_view(r).substr(hx + k, hn - k));
        rest.Background = pal.attention.Alpha(0.3f);
        out.push_back(std::move(rest));
      }
    } else {
      plain(hx, hx + hn);
    }
    x = hx + hn;
  }
  plain(x, r.size());
  return out;
}

}  // namespace dravo::app
