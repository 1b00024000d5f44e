#pragma once

// What can still be read of a JSON text that was cut short or broken part way: the values
// before the break, as a well-formed text. A file a crash or a full disk cut off keeps its
// first entries this way.

#include <optional>
#include <string>
#include <string_view>

namespace base::json {

struct Salvaged {
  // One well-formed value: the text up to the break, with every object and array still open
  // there closed, and a member or element the break fell in left out. Empty when the break
  // comes before the first value is under way.
  std::string text;
  // Where the break fell: the innermost value still under way there, as a JSON pointer with
  // members named as written ("/unsaved/0/text"); none when the text was whole. Values
  // outside it are whole; those around it hold only what came before the break.
  std::optional<std::string> broke;
  // The break fell in a string (broke names it), kept up to there, a partial escape or UTF-8
  // sequence at its end left out, and closed.
  bool cut = false;
};

// A member name as a step of a JSON pointer: "~" becomes "~0", "/" becomes "~1".
std::string PointerStep(std::string_view name);

// The whole text when it is well-formed; else what comes before the first fault. The scan
// checks the grammar, not every rule of a strict reader: the text is still to be read as any.
Salvaged Salvage(std::string_view text);

}  // namespace base::json
