// The framework's markdown document: any bytes, set whole, appended in pieces (a "\r" and
// "\n" may be split) and edited, must give the same parse as a fresh document of the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vexa/ui/markdown/parser/parser.h"
#include "vexa/ui/markdown/parser/describe_test.h"

using namespace vexa::ui::markdown::parser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte picks the extensions and streaming, the second where the edits go.
  Extensions ext = data[0] & 0x7F;
  bool streaming = (data[0] & 0x80) != 0;
  unsigned seed = data[1];
  std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);

  Document whole(ext);
  whole.SetStreaming(streaming);
  whole.Set(text);
  std::string want = testing::Describe(whole);

  Document pieces(ext);
  pieces.SetStreaming(streaming);
  for (size_t i = 0; i < text.size();) {
    size_t n = 1 + (seed + i) % 7;
    pieces.Append(text.substr(i, n));
    i += n;
  }
  if (testing::Describe(pieces) != want) {
    std::fprintf(stderr, "appending in pieces differs from a fresh parse\n");
    std::abort();
  }

  // Edits: take a piece out of the middle and put it back, then replace a range.
  Document edited(ext);
  edited.SetStreaming(streaming);
  edited.Set(text);
  testing::Describe(edited);
  size_t from = text.empty() ? 0 : seed % (text.size() + 1);
  size_t to = std::min(text.size(), from + seed % 13);
  std::string cutOut(text.substr(from, to - from));
  edited.Edit(static_cast<int>(from), static_cast<int>(to), "");
  testing::Describe(edited);
  edited.Edit(static_cast<int>(from), static_cast<int>(from), cutOut);
  if (testing::Describe(edited) != want) {
    std::fprintf(stderr, "an edit and its undo differ from a fresh parse\n");
    std::abort();
  }
  edited.Edit(static_cast<int>(from), static_cast<int>(to), "\n*x* [a]: b\n");
  Document fresh(ext);
  fresh.SetStreaming(streaming);
  fresh.Set(edited.Source());
  if (testing::Describe(edited) != testing::Describe(fresh)) {
    std::fprintf(stderr, "an edit differs from a fresh parse\n");
    std::abort();
  }
  return 0;
}
