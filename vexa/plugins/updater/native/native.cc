/*
 * Pure calculations behind the update prompt: colours from a base theme, a window size from
 * measured parts, and the layout rules for parsed release notes. None of them keeps state between
 * calls. The direction check walks the parsed blocks depth first and stops at the first letter
 * that decides, while the size, gap and marker rules are asked for block by block as the notes are
 * drawn. The numbers in fitSize mirror the paddings and gaps that window.cc gives its elements, so
 * the two must change together.
 */
#include "vexa/plugins/updater/native/native.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>

#include "base/utf8.h"

namespace vexa::updater::native {

using markdown::Block;
using markdown::BlockKind;
using markdown::Inline;

namespace {

// Scales the alpha the colour already has: an opaque colour at share 0.25 gets round(63.75) = 64,
// and at 0.55 round(140.25) = 140.
ui::Color withAlpha(ui::Color c, float share) {
  float a = std::round(255.0f * share * (float(c.A) / 255.0f));
  c.A = uint8_t(std::clamp(a, 0.0f, 255.0f));
  return c;
}

const ui::Color opaqueBlack{0, 0, 0, 255};

}  // namespace

ui::Theme theme(const ui::Theme& base) {
  ui::Theme t = base;
  bool dark = base.Dark;
  t.Background = ui::Hex(dark ? "#1e1e1e" : "#ececec");
  t.Surface = ui::Hex(dark ? "#5b5b5f" : "#ffffff");
  t.Border = dark ? ui::Color{255, 255, 255, 38} : ui::Color{0, 0, 0, 38};
  t.Text = ui::Hex(dark ? "#f5f5f7" : "#1d1d1f");
  t.TextMuted = ui::Hex(dark ? "#98989d" : "#6e6e73");
  t.Accent = ui::Hex(dark ? "#0a84ff" : "#007aff");
  // The shades from here on read t, not base, so they must follow the assignments to Surface and
  // Accent above.
  t.SurfaceHover = t.Surface.Mix(opaqueBlack, 0.05f);
  t.SurfacePressed = t.Surface.Mix(opaqueBlack, 0.1f);
  t.AccentHover = t.Accent.Mix(opaqueBlack, 0.08f);
  t.AccentPressed = t.Accent.Mix(opaqueBlack, 0.16f);
  t.Selection = withAlpha(t.Accent, 0.25f);
  t.Focus = withAlpha(t.Accent, 0.55f);
  return t;
}

ui::Color panel(const ui::Theme& t) { return ui::Hex(t.Dark ? "#141414" : "#ffffff"); }

std::pair<int, int> fitSize(float bodyHeight, float asideWidth, float asideHeight, float mainWidth, float mainHeight,
                            bool icon) {
  float buttons = std::max(asideHeight, mainHeight);
  // The 40 points keep the aside group apart from the main one and count only when there is an
  // aside: 20 + 120 + 180 + 20 + 40 = 380.
  float width = 20 + asideWidth + mainWidth + 20 + (asideWidth > 0 ? 40 : 0);
  float height = 18 + bodyHeight + 12 + buttons + 20;
  // 94 is the top padding 18, the icon's 64 and the gap 12, so a body shorter than the icon cannot
  // push the buttons up into it.
  if (icon) height = std::max(height, 94 + buttons + 20);
  return {int(std::ceil(width)), int(std::ceil(height))};
}

namespace {

// 1: right to left, 0: left to right, -1: no letter in s.
int firstLetter(std::string_view s) {
  while (!s.empty()) {
    auto d = base::utf8::Decode(s);
    // Steps at least one byte even when the decoder reports size 0, otherwise the loop would not
    // end.
    s.remove_prefix(d.size ? d.size : 1);
    if (!u_isalpha(UChar32(d.rune))) continue;
    UErrorCode err = U_ZERO_ERROR;
    switch (uscript_getScript(UChar32(d.rune), &err)) {
      case USCRIPT_HEBREW: case USCRIPT_ARABIC: case USCRIPT_SYRIAC: case USCRIPT_THAANA: case USCRIPT_NKO:
      case USCRIPT_SAMARITAN: case USCRIPT_MANDAIC: case USCRIPT_ADLAM:
        return 1;
      default:
        return 0;
    }
  }
  return -1;
}

int inInlines(const std::vector<Inline>& inlines) {
  // A result of 0 ends the search just as 1 does; only -1 moves on to the next text.
  for (const Inline& in : inlines) {
    if (int r = firstLetter(in.Text); r >= 0) return r;
    if (int r = inInlines(in.Children); r >= 0) return r;
  }
  return -1;
}

int inBlocks(const std::vector<Block>& blocks) {
  for (const Block& b : blocks) {
    if (int r = inInlines(b.Inlines); r >= 0) return r;
    if (int r = firstLetter(b.Text); r >= 0) return r;
    for (const auto& item : b.Items) {
      if (int r = inBlocks(item); r >= 0) return r;
    }
    if (int r = inBlocks(b.Blocks); r >= 0) return r;
  }
  return -1;
}

}  // namespace

bool rightToLeft(const std::vector<Block>& blocks) { return inBlocks(blocks) == 1; }

float headingSize(float fs, int level) {
  static constexpr float sizes[] = {16.0f / 13.0f, 14.0f / 13.0f, 1.0f};
  // A font size of zero or less counts as 13, the size the ratios above are based on.
  if (fs <= 0) fs = 13;
  return fs * sizes[std::clamp(level, 1, 3) - 1];
}

float blockGap(const std::vector<Block>& blocks, size_t i, bool tight) {
  if (i == 0 || tight) return 0;
  // Tested before the previous block, so a heading right after a heading gets 12, not 4.
  if (blocks[i].Kind == BlockKind::HeadingBlock) return 12;
  if (blocks[i - 1].Kind == BlockKind::HeadingBlock) return 4;
  return 8;
}

std::string marker(bool ordered, size_t i, int depth) {
  if (ordered) return std::to_string(i + 1) + ".";
  if (depth <= 0) return "\u2022";
  if (depth == 1) return "\u25e6";
  return "\u25aa";
}

}  // namespace vexa::updater::native
