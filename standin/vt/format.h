#pragma once

// Formatting the terminal as plain text or as escape sequences that rebuild it.

#include <optional>
#include <string>

#include "standin/vt/ghostty_vt.h"
#include "standin/vt/terminal.h"

namespace standin::vt {

struct FormatOptions {
  bool vt = false;
  bool unwrap = false;
  bool trim = false;
  GhosttyFormatterTerminalExtra extra{};
  std::optional<SelectionPins> selection;  // none: everything, scrollback included
};

std::string formatTerminal(Terminal& t, const FormatOptions& o);

void appendCodepoint(std::string& out, uint32_t cp);

// Word characters for double-click selection.
bool isWordCp(uint32_t cp);

}  // namespace standin::vt
