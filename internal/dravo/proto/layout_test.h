/*
 * Builds layout nodes directly, so that tests can nest leaf and split calls into a tree.
 */
#pragma once

// Split trees written out in tests.

#include <memory>
#include <string>
#include <utility>

#include "internal/dravo/proto/proto.h"

namespace dravo::proto::testing {

inline LayoutPtr leaf(std::string pane) {
  auto l = std::make_shared<Layout>();
  l->Pane = std::move(pane);
  return l;
}

// Stores the ratio unchanged as a's share, whereas Split takes the new pane's share.
inline LayoutPtr split(bool row, double ratio, LayoutPtr a, LayoutPtr b) {
  auto l = std::make_shared<Layout>();
  l->Row = row;
  l->Ratio = ratio;
  l->A = std::move(a);
  l->B = std::move(b);
  return l;
}

}  // namespace dravo::proto::testing
