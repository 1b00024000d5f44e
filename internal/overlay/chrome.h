#pragma once

// The overlay's chrome characters, published by the glyph sets and read lock-free while
// drawing.

#include <memory>
#include <string>

namespace kelvo::overlay {

struct Chrome {
  std::string Ellipsis, Sigil, ArrowLeft, ArrowRight, Rule, DashRule;
};

// Replaces the published record; none clears it.
void PublishChrome(std::shared_ptr<const Chrome> c);
std::shared_ptr<const Chrome> CurrentChrome();

// The published glyph when there is one (refused in ASCII mode unless it is pure ASCII),
// else the built-in character.
std::string Ellipsis();
std::string SigilMark();
std::string DashRuleGlyph();

// Columns of padding on each side of an overlay panel's content.
int PanelPadding();
void SetPanelPadding(int columns);

// Whether the outer terminal's colour scheme is light. Nothing writes it yet.
bool SchemeLight();

}  // namespace kelvo::overlay
