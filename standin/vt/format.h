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

// The whole terminal as escape sequences that rebuild it in a fresh terminal of its size,
// and the state after the rows alone (modes, margins, cursor and so on) as the options ask.
std::string dumpTerminal(Terminal& t, const FormatOptions& o);
void appendVtExtras(Terminal& t, const FormatOptions& o, std::string& out);

std::string sgrOf(const Style& s);
// The style an erased, background-only cell shows.
Style bgStyle(Cell c);

void appendCodepoint(std::string& out, uint32_t cp);

// Word characters for double-click selection.
bool isWordCp(uint32_t cp);

}  // namespace standin::vt
