// Diff text is untrusted: every lexer must stay bounded and keep its spans inside the lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "internal/diffview/highlight.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* langs[] = {"go", "python", "bash", "c", "html", "markdown", "yaml", "rust",
                                "javascript", "makefile", "docker", "sql", "ruby", "php", "css", "xml"};
  // The first byte is used up by the language choice, so a one-byte input tests empty text.
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    size_t nl = text.find('\n', start);
    // Empty pieces are kept: "a\n" gives "a" and "", and empty text gives one empty line, so lines
    // is never empty.
    lines.emplace_back(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  auto spans = kelvo::diffview::HighlightLang(langs[data[0] % 16], lines);
  if (!spans) return 0;
  if (spans->size() != lines.size()) std::abort();
  for (size_t i = 0; i < lines.size(); ++i) {
    // prev is the end of the last span on this line, so spans must be in order and may touch but
    // not overlap: 0-3 then 3-5 passes, 0-3 then 2-5 aborts.
    int prev = 0;
    for (const auto& s : (*spans)[i]) {
      if (s.Start < prev || s.End <= s.Start || s.End > static_cast<int>(lines[i].size())) std::abort();
      prev = s.End;
    }
  }
  return 0;
}
