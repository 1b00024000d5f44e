// A pane's history text as copy mode reads it: SGR styles, cursor-forward padding and
// operating-system commands (skipped), cut into rows of the terminal's width. Every code
// point is one cell.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "cmd/dravo/tools/copymode.h"
#include "vexa/plugins/terminal/theme.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace vt = vexa::terminal;

namespace {

// A cursor-forward count above this is a broken sequence, not padding.
constexpr int maxForward = 4096;

const ui::Color zero{};

// The fields of an SGR parameter text: split at ";" and ":", empty fields dropped, each one
// a decimal number or 0.
std::vector<uint64_t> sgrFields(std::string_view p) {
  std::vector<uint64_t> out;
  size_t i = 0;
  while (i <= p.size()) {
    size_t j = p.find_first_of(";:", i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view f = p.substr(i, j - i);
    if (!f.empty()) {
      uint64_t v = 0;
      auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), v);
      if (ec != std::errc() || end != f.data() + f.size()) v = 0;
      out.push_back(v);
    }
    i = j + 1;
  }
  return out;
}

// An extended colour starting at fields[i] (the code); how many fields after the code it took.
std::pair<ui::Color, size_t> extended(const std::vector<uint64_t>& f, size_t i, const vt::Theme& th) {
  auto at = [&](size_t k) -> uint64_t { return k < f.size() ? f[k] : 0; };
  if (i + 1 >= f.size()) return {zero, 0};
  if (f[i + 1] == 2) {
    return {ui::Color{static_cast<uint8_t>(at(i + 2) & 0xff), static_cast<uint8_t>(at(i + 3) & 0xff),
                      static_cast<uint8_t>(at(i + 4) & 0xff), 255},
            4};
  }
  if (f[i + 1] == 5) {
    if (i + 2 >= f.size()) return {zero, 2};
    return {indexColor(static_cast<int>(std::min<uint64_t>(f[i + 2], 1000)), th), 2};
  }
  return {zero, 0};
}

}  // namespace

ui::Color indexColor(int i, const vt::Theme& th) {
  if (i < 0 || i > 255) return zero;
  if (i < 16) return th.Palette[static_cast<size_t>(i)];
  if (i < 232) {
    const int c = i - 16;
    auto level = [](int l) { return static_cast<uint8_t>(l == 0 ? 0 : 55 + 40 * l); };
    return ui::Color{level(c / 36), level((c / 6) % 6), level(c % 6), 255};
  }
  const auto g = static_cast<uint8_t>(8 + 10 * (i - 232));
  return ui::Color{g, g, g, 255};
}

cellStyle applySGR(cellStyle s, std::string_view params, const vt::Theme& th) {
  if (params.empty()) return cellStyle{};
  const std::vector<uint64_t> f = sgrFields(params);
  auto pal = [&](uint64_t k) { return th.Palette[static_cast<size_t>(k)]; };
  for (size_t i = 0; i < f.size(); ++i) {
    const uint64_t code = f[i];
    if (code == 0) {
      s = cellStyle{};
    } else if (code == 1) {
      s.bold = true;
    } else if (code == 2) {
      s.dim = true;
    } else if (code == 3) {
      s.italic = true;
    } else if (code == 4) {
      s.under = true;
    } else if (code == 7) {
      s.reverse = true;
    } else if (code == 9) {
      s.strike = true;
    } else if (code == 22) {
      s.bold = s.dim = false;
    } else if (code == 23) {
      s.italic = false;
    } else if (code == 24) {
      s.under = false;
    } else if (code == 27) {
      s.reverse = false;
    } else if (code == 29) {
      s.strike = false;
    } else if (code >= 30 && code <= 37) {
      s.fg = pal(code - 30);
    } else if (code == 39) {
      s.fg = zero;
    } else if (code >= 40 && code <= 47) {
      s.bg = pal(code - 40);
    } else if (code == 49) {
      s.bg = zero;
    } else if (code >= 90 && code <= 97) {
      s.fg = pal(code - 90 + 8);
    } else if (code >= 100 && code <= 107) {
      s.bg = pal(code - 100 + 8);
    } else if (code == 38 || code == 48 || code == 58) {
      auto [color, took] = extended(f, i, th);
      if (code == 38) s.fg = color;
      if (code == 48) s.bg = color;
      i += took;
    }
  }
  return s;
}

std::pair<std::vector<std::u32string>, std::vector<styleRow>> styledLines(std::string_view b, const vt::Theme& th) {
  std::vector<std::u32string> lines;
  std::vector<styleRow> styles;
  std::u32string line;
  styleRow row;
  cellStyle cur;
  auto put = [&](char32_t r) {
    line.push_back(r);
    row.push_back(cur);
  };
  auto finish = [&] {
    lines.push_back(std::move(line));
    styles.push_back(std::move(row));
    line.clear();
    row.clear();
  };
  size_t i = 0;
  while (i < b.size()) {
    const auto ch = static_cast<unsigned char>(b[i]);
    if (ch == '\r') {
      ++i;
    } else if (ch == '\n') {
      finish();
      ++i;
    } else if (ch == 0x1b && i + 1 < b.size() && b[i + 1] == '[') {
      size_t j = i + 2;
      while (j < b.size() && (static_cast<unsigned char>(b[j]) < 0x40 || static_cast<unsigned char>(b[j]) > 0x7e)) ++j;
      if (j >= b.size()) break;
      const std::string_view params = b.substr(i + 2, j - i - 2);
      if (b[j] == 'm') {
        cur = applySGR(cur, params, th);
      } else if (b[j] == 'C') {
        int n = 0;
        auto [end, ec] = std::from_chars(params.data(), params.data() + params.size(), n);
        if (params.empty() || ec != std::errc() || end != params.data() + params.size() || n < 1) n = 1;
        for (int k = std::min(n, maxForward); k > 0; --k) put(U' ');
      }
      i = j + 1;
    } else if (ch == 0x1b && i + 1 < b.size() && b[i + 1] == ']') {
      size_t j = i + 2;
      while (j < b.size() && b[j] != '\a' && !(b[j] == 0x1b && j + 1 < b.size() && b[j + 1] == '\\')) ++j;
      if (j >= b.size()) break;
      i = b[j] == '\a' ? j + 1 : j + 2;
    } else if (ch == 0x1b) {
      i += 2;
    } else if (ch >= 0x20) {
      const base::utf8::Decoded d = base::utf8::Decode(b.substr(i));
      put(d.rune);
      i += std::max<size_t>(1, d.size);
    } else {
      ++i;
    }
  }
  if (!line.empty()) finish();
  for (size_t k = 0; k < lines.size(); ++k) {
    while (!lines[k].empty() && lines[k].back() == U' ' && styles[k].back().bg == zero) {
      lines[k].pop_back();
      styles[k].pop_back();
    }
  }
  return {std::move(lines), std::move(styles)};
}

wrapped wrapStyled(const std::vector<std::u32string>& lines, const std::vector<styleRow>& styles, int cols) {
  wrapped out;
  const size_t c = static_cast<size_t>(std::max(1, cols));
  for (size_t k = 0; k < lines.size(); ++k) {
    const std::u32string& l = lines[k];
    styleRow st = k < styles.size() ? styles[k] : styleRow{};
    st.resize(l.size());
    size_t at = 0;
    while (l.size() - at > c) {
      out.rows.push_back(l.substr(at, c));
      out.styles.emplace_back(st.begin() + static_cast<std::ptrdiff_t>(at),
                              st.begin() + static_cast<std::ptrdiff_t>(at + c));
      out.wraps.push_back(true);
      at += c;
    }
    out.rows.push_back(l.substr(at));
    out.styles.emplace_back(st.begin() + static_cast<std::ptrdiff_t>(at), st.end());
    out.wraps.push_back(false);
  }
  if (out.rows.empty()) {
    out.rows.emplace_back();
    out.styles.emplace_back();
    out.wraps.push_back(false);
  }
  return out;
}

wrapped wrapRows(std::string_view text, int cols) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::vector<std::u32string> lines;
  size_t i = 0;
  while (true) {
    size_t j = text.find('\n', i);
    std::string_view l = text.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    while (!l.empty() && l.back() == ' ') l.remove_suffix(1);
    lines.push_back(base::utf8::ToRunes(l));
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  wrapped out = wrapStyled(lines, {}, cols);
  out.styles.clear();
  return out;
}

ui::Span cellStyle::span(std::string text, ui::Color fg0, ui::Color bg0) const {
  ui::Span s;
  s.Text = std::move(text);
  s.Color = fg == zero ? fg0 : fg;
  if (bold) s.Weight = 600;
  s.Italic = italic;
  s.Underline = under;
  s.Strikethrough = strike;
  if (bg != zero) s.Background = bg;
  if (reverse) {
    const ui::Color was = s.Color;
    s.Color = bg == zero ? bg0 : bg;
    s.Background = was;
  }
  if (dim) s.Color = s.Color.Mix(bg0, 0.4f);
  return s;
}

}  // namespace dravo::app
