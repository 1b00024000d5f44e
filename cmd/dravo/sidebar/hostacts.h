#pragma once

// The pieces of the host actions that stand alone.

#include <string>
#include <string_view>
#include <vector>

namespace dravo::app {

struct host;

// The last n lines of text, trimmed.
std::string lastLines(std::string_view text, int n);
// The command line that opens file in the machine's editor, in a pane of its own.
std::vector<std::string> editorCommand(const host& h, const std::string& file);

}  // namespace dravo::app
