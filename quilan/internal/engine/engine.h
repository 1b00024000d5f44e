#pragma once

// The entry of the diagram library: front matter and directives become the configuration
// and title, comments go, the header word names the kind, and the kind's Parse and Render
// run with every raised error caught into the result.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "quilan/internal/lazyre/lazyre.h"
#include "quilan/internal/types/types.h"

namespace quilan::engine {

// The kinds by type name.
using Table = std::map<types::DiagramType, const types::Diagram*, std::less<>>;

extern const lazyre::Regexp reComment, reHTMLTag, reAttr, reCRLF, reEntity, reIntEnt;
bool unsafeKey(std::string_view key);

// Sources above this size are refused unless RenderOptions.Limit sets another cap.
inline constexpr size_t kDefaultLimit = 1 << 20;
// SVG above this size is refused unless RenderOptions.OutputLimit sets another cap.
inline constexpr size_t kDefaultOutputLimit = 64 << 20;

// What the source says before its diagram starts.
struct Prelude {
  // The diagram text: front matter, directives and comments removed, entity codes as the
  // placeholders that label text decodes.
  std::string Text;
  types::ConfigMap Config;
  std::optional<std::string> Title;
  // Maps offsets of Text to the source as written (invalid UTF-8 replaced).
  std::shared_ptr<const types::Origin> Origin;
};

// The kind a source's header word names, or null.
const types::Diagram* Detect(const Table& table, std::string_view text);

// Reads the prelude; a bad front matter or directive is a located OrvyError.
base::Result<Prelude> Prepare(std::string_view source, const types::RenderOptions& options);

// Renders source with the kind its header names. Every failure carries an OrvyError.
base::Result<types::Rendered> Render(const Table& table, std::string_view source, const types::RenderOptions& options);

}  // namespace quilan::engine
