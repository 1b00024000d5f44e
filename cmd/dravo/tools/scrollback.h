#pragma once

// The scrollback browser's state: the commands a pane's shell marked, newest first, with the
// selection, the output's scroll position and the filter.

#include <string>
#include <string_view>
#include <vector>

#include "vexa/ui/api.h"
#include "vexa/ui/engine.h"

namespace dravo::app {

struct scrollCommand {
  std::string cmdline;  // as the shell reported it; may be empty
  int exit = -1;        // -1 when the daemon gave none
  bool finished = false;
  std::vector<std::string> output;  // without the line of the prompt and the command
};

struct scrollBrowser {
  bool open = false;
  std::string pane;
  std::vector<scrollCommand> cmds;  // newest first
  int sel = 0;                      // into shown(), not cmds
  int skip = 0;                     // output lines of the selected command scrolled away
  std::string query;
  bool filter = false;  // the filter prompt takes the keys
  bool loading = false;
  std::string message;
  vexa::ui::ScrollState listRefs;

  // The indexes of cmds whose command line matches the query, newest first.
  std::vector<int> shown() const;
  // The selected command; null outside the list.
  const scrollCommand* selected() const;
};

// The commands of a "capture-pane" reply, newest first; empty when the reply does not decode,
// the shell marks no commands or none was captured.
std::vector<scrollCommand> parseCapture(std::string_view reply);

}  // namespace dravo::app
