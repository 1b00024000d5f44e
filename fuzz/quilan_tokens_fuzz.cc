// Diagram source cut by the table tokenizer: any text gives tokens that cover it in order or a
// located lexical error, never anything else.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "quilan/internal/diagrams/common/tokens.h"
#include "quilan/internal/types/errors.h"

using namespace quilan::diagrams::common;

static const TokenList kTypes = {Keyword("pie"), Keyword("showData"), ACC_DESCR, ACC_TITLE, TITLE, STRING, NEWLINE,
                                 WHITESPACE, YAML, DIRECTIVE, SINGLE_LINE_COMMENT};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    Tokens t = Tokenize(text, kTypes, "pie");
    int last = 0;
    for (size_t i = 0; i < t.Kinds.size(); ++i) {
      if (t.Starts[i] < last || t.Ends[i] < t.Starts[i] || t.Ends[i] > static_cast<int>(size)) std::abort();
      last = t.Ends[i];
      if (t.Kinds[i] == 5) StringValue(text.substr(t.Starts[i], t.Ends[i] - t.Starts[i]));
    }
    Reader r = NewReader(t, kTypes, "pie");
    while (r.Kind() != -1) r.Take();
    r.Fail("'x'");
  } catch (const quilan::types::OrvyException& e) {
    if (e.Error.Line < 1 || e.Error.Column < 1) std::abort();
  }
  TitleValue(text);
  AccTitleValue(text);
  AccDescrValue(text);
  return 0;
}
