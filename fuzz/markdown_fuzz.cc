// Agent markdown is untrusted: the block, inline and cleaning passes must accept any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/markdown/markdown.h"

namespace {

void inlineAll(const std::vector<kelvo::markdown::Block>& blocks) {
  for (const auto& b : blocks) {
    kelvo::markdown::Inline(b.Text);
    for (const auto& c : b.Header) kelvo::markdown::Inline(c);
    inlineAll(b.Children);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view src(reinterpret_cast<const char*>(data), size);
  auto r = kelvo::markdown::ParseWith(src, kelvo::markdown::Options{0, size % 2 == 1});
  inlineAll(r.blocks);
  kelvo::markdown::Inline(src);
  return 0;
}
