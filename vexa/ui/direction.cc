// Layout direction: the window's, inherited by elements, and logical sides that follow it.

#include <cstdlib>
#include <string_view>
#include <utility>

#include "vexa/ui/context.h"
#include "vexa/ui/direction.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/node.h"

namespace vexa::ui {

uint8_t parseEnvDirection(const char* v) {
  // getenv returns null for an unset variable, and building a string_view from null is undefined,
  // so this test has to come first.
  if (!v) return 0;
  std::string_view s(v);
  if (s == "ltr") return 1;
  if (s == "rtl") return 2;
  return 0;
}

uint8_t envDirection = parseEnvDirection(std::getenv("VEXA_DIRECTION"));

std::string_view String(Direction d) { return d == RightToLeft ? "rtl" : "ltr"; }

// The first source that has decided wins: the environment, then dirOverride, then the host. In the
// first two 0 means undecided, so envDirection 1 with dirOverride 2 gives left to right, as does a
// missing host.
bool engine::rightToLeft() {
  if (envDirection != 0) return envDirection == 2;
  if (dirOverride != 0) return dirOverride == 2;
  return host && host->rightToLeft();
}

Direction context::Direction() const { return parent && parent->rtl() ? RightToLeft : LeftToRight; }

node& node::Direction(ui::Direction d) {
  setDir(d == RightToLeft, true);
  return *this;
}

// Stores the flags before comparing, so the explicit bit is updated even when the direction stays
// the same. Only a real change swaps sides and reaches the children; an explicit child ends the
// descent for its whole subtree.
void node::setDir(bool toRTL, bool explicitly) {
  bool old = rtl();
  ls.dir = static_cast<uint8_t>((toRTL ? dirRTL : 0) | (explicitly ? dirExplicit : 0));
  if (old == toRTL) return;
  swapLogical();
  for (node* ch = first; ch; ch = ch->next) {
    if (!(ch->ls.dir & dirExplicit)) ch->setDir(toRTL, false);
  }
}

// One bit of a pair swaps both sides, so an unset side moves too: left 8, right 0 becomes left 0,
// right 8.
void node::swapLogical() {
  uint8_t l = ls.logical;
  if (l & (logPadStart | logPadEnd)) std::swap(ls.pad[sideRight], ls.pad[sideLeft]);
  if (l & (logMarginStart | logMarginEnd)) std::swap(ls.margin[sideRight], ls.margin[sideLeft]);
  if (l & (logBorderStart | logBorderEnd)) std::swap(ls.border[sideRight], ls.border[sideLeft]);
  if (l & (logInsetStart | logInsetEnd)) std::swap(ls.inset[sideRight], ls.inset[sideLeft]);
}

namespace {

int startSide(const node& n) { return n.rtl() ? sideRight : sideLeft; }
int endSide(const node& n) { return n.rtl() ? sideLeft : sideRight; }

}  // namespace

// Writes to the physical side that start means now; the bit lets setDir carry the value across
// later, so Direction may come before or after this call.
node& node::PaddingStart(float v) {
  ls.pad[startSide(*this)] = v;
  ls.logical |= logPadStart;
  return *this;
}

node& node::PaddingEnd(float v) {
  ls.pad[endSide(*this)] = v;
  ls.logical |= logPadEnd;
  return *this;
}

node& node::MarginStart(float v) {
  ls.margin[startSide(*this)] = v;
  ls.logical |= logMarginStart;
  return *this;
}

node& node::MarginEnd(float v) {
  ls.margin[endSide(*this)] = v;
  ls.logical |= logMarginEnd;
  return *this;
}

node& node::BorderStartWidth(float v) {
  ls.border[startSide(*this)] = v;
  ls.logical |= logBorderStart;
  return *this;
}

node& node::BorderEndWidth(float v) {
  ls.border[endSide(*this)] = v;
  ls.logical |= logBorderEnd;
  return *this;
}

node& node::Start(float v) {
  ls.inset[startSide(*this)] = length{v, unitPoints};
  ls.logical |= logInsetStart;
  return *this;
}

node& node::End(float v) {
  ls.inset[endSide(*this)] = length{v, unitPoints};
  ls.logical |= logInsetEnd;
  return *this;
}

// The unit is stored with the value, so a swap moves percentages and points alike.
node& node::StartPercent(float p) {
  ls.inset[startSide(*this)] = length{p, unitPercent};
  ls.logical |= logInsetStart;
  return *this;
}

node& node::EndPercent(float p) {
  ls.inset[endSide(*this)] = length{p, unitPercent};
  ls.logical |= logInsetEnd;
  return *this;
}

}  // namespace vexa::ui
