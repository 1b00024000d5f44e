#pragma once

// The app with a local machine that answers app methods from a method log, and the kelvo
// verbs it asked for.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"

namespace dravo::app::testing {

// The parameters of the "verb" requests among a method log's lines, in order.
inline std::vector<nlohmann::json> verbsSent(const std::vector<std::string>& lines) {
  std::vector<nlohmann::json> out;
  for (const auto& line : lines) {
    if (line.starts_with("verb ")) out.push_back(nlohmann::json::parse(line.substr(5)));
  }
  return out;
}

// The local machine connected to daemon, with session s1 (pane p1) selected.
inline void connectS1(scene& s, quietDaemon& daemon) {
  s.a->local()->cl = daemon.client();
  s.a->local()->conn = connReady;
  proto::Session one;
  one.ID = "s1";
  proto::Pane p;
  p.ID = "p1";
  one.Panes = {p};
  one.Focus = "p1";
  s.a->st.Sessions = {one};
  s.a->selected = "s1";
}

}  // namespace dravo::app::testing
