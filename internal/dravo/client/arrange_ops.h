#pragma once

// The working record of one arrangement operation: the changes it collects for the daemon's
// layout state, the tree it writes, and the mode switches.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "internal/dravo/client/arrange.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/proto/proto.h"

namespace dravo::client {

// "a pane would be too small"
const base::Error& ErrTooSmall();

struct engine {
  Client* c = nullptr;
  std::string name;
  treeInfo ti;
  std::vector<windowRow> wins;
  std::string focus;
  std::optional<base::json::Object> state;
  proto::ArrangeResult result;

  void set(const std::string& k, base::json::Value v);
  base::Status flush();
  base::Status writeTree(const layout::BSPTree& t, const std::map<int, std::string>& leaves);
  std::map<std::string, Rect> rects();
  base::Status setMode(const std::string& mode, bool fresh);
  base::Status nextMode();
  base::Status treeOp(const std::string& op);
  base::Status masterOp(const proto::ArrangeParams& p);
  base::Status swap(const std::string& a, const std::string& b);
  base::Status snap(const std::string& zone);
  base::Status setRect(const proto::ArrangeParams& p);
  base::Status scrollOp(const proto::ArrangeParams& p);
  base::Status minimize(const proto::ArrangeParams& p);
  base::Status toggleFloat();
  // Runs the operation p.Op names.
  base::Status run(const proto::ArrangeParams& p);
};

// The tightest fit of the rectangles: the smallest of W / 20 and H / 5 (infinity for none).
double fit(const std::map<int, Rect>& rects);

}  // namespace dravo::client
