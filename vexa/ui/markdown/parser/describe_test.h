#pragma once

// A picture of a whole parse for the tests and the fuzz target that compare two documents.

#include <string>

#include "vexa/ui/markdown/parser/parser.h"

namespace vexa::ui::markdown::parser::testing {

// Every block with its fields, content lines and inlines, then the HTML: two documents that
// describe the same are the same parse.
inline std::string Describe(Document& d) {
  std::string out;
  for (int i = 0; i < d.Len(); ++i) {
    const Block& b = d.Block(i);
    out += std::to_string(i) + " " + String(b.Kind) + " p" + std::to_string(b.Parent) + " n" + std::to_string(b.Next) +
           " " + std::to_string(b.Start) + "-" + std::to_string(b.End) + (b.Open ? " open" : "") + " L" +
           std::to_string(b.Level) + (b.Ordered ? " ord" : "") + " #" + std::to_string(b.Number) + " m" +
           std::to_string(static_cast<int>(b.Marker)) + (b.Tight ? " tight" : "") + " t" +
           std::to_string(static_cast<int>(b.Task)) + (b.Fenced ? " fenced" : "") + (b.Header ? " header" : "") +
           " info=" + std::string(b.Info()) + std::string(b.Label()) + " a";
    for (auto a : b.Align) out += std::to_string(static_cast<int>(a));
    out += "\n";
    for (int k = 0; k < d.LineCount(i); ++k) {
      auto [text, at] = d.Line(i, k);
      out += "  line " + std::to_string(at) + " [" + text + "]\n";
    }
    for (const auto& in : d.Inlines(i)) {
      out += std::string("  ") + String(in.Kind) + " " + std::to_string(in.Start) + "-" + std::to_string(in.End) +
             " n" + std::to_string(in.Next) + " [" + in.Text + "|" + in.Dest + "|" + in.Title + "]" +
             (in.Auto ? " auto" : "") + (in.Display ? " display" : "") + (in.Pending ? " pending" : "") + "\n";
    }
  }
  return out + d.HTML();
}

}  // namespace vexa::ui::markdown::parser::testing
