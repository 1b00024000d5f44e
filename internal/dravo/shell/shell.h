#pragma once

// The user's login shell and the search path it sets, and PowerShell's quoting of a text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"

namespace dravo::shell {

// The absolute path of the user's login shell, never empty: the user database's entry,
// else $SHELL, else /bin/zsh (/bin/sh where there is no /bin/zsh). Looked up once per
// process; the first call runs outside programs and waits for them.
std::string Login();

// The search path the login shell sets ($SHELL -lc), as its ":"-separated folders, empty
// pieces kept; empty when SHELL is unset or the shell fails, prints nothing or takes longer
// than 3 seconds.
std::vector<std::string> LoginPath();

// The text as a single-quoted PowerShell literal: every quote character PowerShell takes
// for a single quote (', ‘, ’, ‚, ‛) is doubled.
std::string PSQuote(std::string_view s);

// Internal, exposed for tests.
// The shell the user database names for the current user, or empty.
std::string account();
// account() for a given user: getent's output (nullopt when it did not run successfully),
// then the passwd file at passwdFile.
std::string accountOf(std::string_view user, const std::optional<std::string>& getent,
                      const std::string& passwdFile);
// Login's choice once account() has answered: the account's shell, else shellEnv, else the
// built-in fall-back.
std::string pickLogin(std::string account, std::string shellEnv);
// LoginPath with the given shell and time limit.
std::vector<std::string> loginPathOf(const std::string& shell, base::Duration limit);
// Whether a shell path can be run: an existing non-folder (links followed) with an execute bit.
bool usable(const std::string& path);

}  // namespace dravo::shell
