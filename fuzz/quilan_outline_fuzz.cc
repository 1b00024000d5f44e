// Outline source (mindmap, kanban): any text parses into node reports or a located error.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quilan/internal/diagrams/common/outline.h"
#include "quilan/internal/types/errors.h"

using namespace quilan::diagrams::common;

namespace {
class Counter : public OutlineDb {
 public:
  void AddNode(int level, const std::string&, const std::string&, int, const std::string*) override {
    if (level < 0) std::abort();
  }
  void DecorateNode(const Decoration& d) override {
    // The two tests are equal when both fields are empty or both are set, so each decoration must
    // carry exactly one of icon and class.
    if (d.Icon.empty() == d.Class.empty()) std::abort();
  }
  // The call is qualified because the plain name would find this member again and recurse without
  // end.
  int GetType(const std::string& start, const std::string& end) override {
    return quilan::diagrams::common::GetType(start, end);
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool kanban : {false, true}) {
    Counter db;
    try {
      ParseOutline(text, db, kanban);
    } catch (const quilan::types::OrvyException& e) {
      // Positions count from 1. Any other exception type is not caught here and so ends the run as
      // a failure.
      if (e.Error.Line < 1 || e.Error.Column < 1) std::abort();
    }
  }
  return 0;
}
