#pragma once

// Claude Code's status-line command set to kelvo's agent-statusline, so that kelvo learns
// the model and cost of the agent in a pane. A status line of the person's own is kept, and
// chained on request ("--then").

#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "internal/integration/safewrite.h"
#include "internal/integration/targets.h"

namespace kelvo::integration {

inline constexpr int kStatusLineVersion = 1;

// The person's own status line is in the way.
class StatusLineOwnedError final : public base::ErrorDetail {
 public:
  StatusLineOwnedError(std::string path, std::string command)
      : Path(std::move(path)), Command(std::move(command)) {}
  std::string Message() const override;
  std::string Path;
  std::string Command;
};

struct StatusLineStatus {
  bool Supported = false;
  bool Installed = false;
  bool Current = false;
  int Version = 0;
  std::string Then;
  bool Foreign = false;
  std::string Command;
};

BASE_JSON_FIELDS(StatusLineStatus, (Supported, "supported"), (Installed, "installed"),
                 (Current, "current"), (Version, "version", omitempty), (Then, "then", omitempty),
                 (Foreign, "foreign", omitempty), (Command, "command", omitempty))

bool SupportsStatusLine(const Target& t);
std::string StatusLineCommand(std::string_view kelvo, std::string_view then);
// Shell words of a command line, quotes and backslashes resolved.
base::Result<std::vector<std::string>> splitWords(std::string_view text);
std::string quoteWord(std::string_view text);

struct managedLine {
  std::string program;
  int version = 0;
  std::string then;
};
std::optional<managedLine> managedStatusLine(std::string_view command);

outcome InstallStatusLine(const Target& t, const Env& env, const std::string& kelvo,
                          const std::string& then);
outcome UninstallStatusLine(const Target& t, const Env& env);
StatusLineStatus StatusLineState(const Target& t, const Env& env, const std::string& kelvo);

}  // namespace kelvo::integration
