/*
 * Keeps the published glyph record and two drawing settings in atomics. Each glyph getter goes
 * through chromeOr, which weighs the record's field against ASCII mode before it falls back to a
 * built-in.
 */
#include "internal/overlay/chrome.h"

#include <atomic>
#include <string_view>

#include "internal/overlay/color.h"

namespace kelvo::overlay {
namespace {

std::atomic<std::shared_ptr<const Chrome>> g_chrome;
std::atomic<int> g_panel_padding{0};
std::atomic<bool> g_scheme_light{false};

bool pureASCII(std::string_view s) {
  for (unsigned char c : s) {
    if (c >= 0x80) return false;
  }
  return true;
}

std::string chromeOr(std::string Chrome::*role, std::string_view fallback,
                     std::string_view ascii_fallback) {
  bool ascii = ASCII();
  // The local pointer keeps this record alive even if PublishChrome swaps it meanwhile.
  if (auto c = g_chrome.load(); c) {
    const std::string& g = (*c).*role;
    // With ASCII mode on, a published "…" is refused and Ellipsis gives "..."; an empty field
    // falls back in either mode.
    if (!g.empty() && (!ascii || pureASCII(g))) return g;
  }
  return std::string(ascii ? ascii_fallback : fallback);
}

}  // namespace

void PublishChrome(std::shared_ptr<const Chrome> c) { g_chrome.store(std::move(c)); }
std::shared_ptr<const Chrome> CurrentChrome() { return g_chrome.load(); }

std::string Ellipsis() { return chromeOr(&Chrome::Ellipsis, "\u2026", "..."); }
std::string SigilMark() { return chromeOr(&Chrome::Sigil, "\u203A", ">"); }
std::string DashRuleGlyph() { return chromeOr(&Chrome::DashRule, "\u254C", "-"); }

int PanelPadding() { return g_panel_padding.load(std::memory_order_relaxed); }
void SetPanelPadding(int columns) { g_panel_padding.store(columns, std::memory_order_relaxed); }
bool SchemeLight() { return g_scheme_light.load(std::memory_order_relaxed); }

}  // namespace kelvo::overlay
