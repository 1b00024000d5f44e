#pragma once

// Graphviz dot as the diagram benchmarks' peer: run as a program on the same graph, its SVG
// read and thrown away.

#include <chrono>
#include <string>

#include "base/process.h"

namespace bench {

// dot's wall time for the graph, or 0 when it failed.
inline double DotSeconds(const std::string& text) {
  base::ProcessSpec spec;
  spec.argv = {"dot", "-Tsvg"};
  spec.stdin_data = text;
  spec.deadline = std::chrono::steady_clock::now() + std::chrono::minutes(20);
  auto t0 = std::chrono::steady_clock::now();
  auto run = base::RunProcess(spec);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return run && run->Success() ? s : 0;
}

}  // namespace bench
