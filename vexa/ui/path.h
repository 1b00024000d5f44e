#pragma once

// A vector path recorded in logical units for the painter to stroke or fill: commands with
// their points, in order. Flattening, stroking and filling belong to the path part of the
// painter; the text painter records its wavy underlines here.

#include <cstdint>
#include <vector>

#include "vexa/ui/values.h"

namespace vexa::ui {

struct pathCmd {
  uint8_t op = 0;  // 0 move, 1 line, 2 quadratic, 3 cubic, 4 close
  Point pts[3];
};

class Path {
 public:
  Path& Reset() {
    cmds_.clear();
    return *this;
  }
  Path& MoveTo(float x, float y) { return push(0, {x, y}); }
  Path& LineTo(float x, float y) { return push(1, {x, y}); }
  Path& Close() { return push(4, {}); }
  const std::vector<pathCmd>& cmds() const { return cmds_; }

 private:
  Path& push(uint8_t op, Point p) {
    pathCmd c;
    c.op = op;
    c.pts[0] = p;
    cmds_.push_back(c);
    return *this;
  }
  std::vector<pathCmd> cmds_;
};

}  // namespace vexa::ui
