#pragma once

// Lexers defined in the engine's XML format, read through a file view.

#include <functional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "internal/diffview/lexer.h"

namespace kelvo::diffview {

// Opens a definition by name and returns its bytes.
using OpenFn = std::function<base::Result<std::string>(std::string_view name)>;

base::Result<Config> parseXMLConfig(std::string_view xml);
base::Result<Rules> parseXMLRules(std::string_view xml);
// A lexer whose configuration is read now and whose rules are read again from the same file
// on first use.
base::Result<std::shared_ptr<RegexLexer>> NewXMLLexer(OpenFn open, std::string name);

}  // namespace kelvo::diffview
