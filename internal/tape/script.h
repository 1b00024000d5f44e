#pragma once

// Loading a tape file: "Source" lines are replaced by the files they name, the combined text
// is parsed once, and every command and message is mapped back to the file and line its
// text came from. Loading never plays anything.

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "internal/tape/commands.h"

namespace kelvo::tape {

class Script {
 public:
  // The combined text after includes; every line ends with a line feed.
  std::string Text;
  // The parsed, delay-expanded commands, with Line and File of their own file.
  std::vector<Command> Commands;
  // Every message, located in its own file.
  std::vector<std::string> Errors;

  // The message with a leading "line %d, column %d" of Text rewritten to the file and line
  // of origin; any other message unchanged.
  std::string Locate(std::string_view msg) const;

 private:
  friend base::Result<Script> LoadFile(const std::string& path);

  struct lineOrigin {
    std::string file;  // display name; empty for the main file
    int line = 0;
  };
  struct sourceErr {
    int line = 0;  // line of Text holding the failed include
    std::string msg;
  };

  void inlineFile(std::string& buf, std::string_view content, const std::string& displayName,
                  const std::string& folder, std::vector<std::string>& stack);

  std::vector<lineOrigin> origins_;
  std::vector<sourceErr> source_errs_;
  int files_read_ = 0;
};

// Reads and parses a tape. Only a failure to read the main file is an error; problems inside
// the tape are in Errors.
base::Result<Script> LoadFile(const std::string& path);

// The file name of an include line, when the line is one: exactly one "Source" command with
// one argument, and no error.
std::optional<std::string> sourceTarget(std::string_view line);

// Deepest nesting of files being read, the main file included.
inline constexpr size_t kMaxSourceDepth = 16;
// Most files one load reads through includes: repeated includes of includes would otherwise
// grow a tape exponentially.
inline constexpr int kMaxSourceFiles = 1024;
// Largest tape file read, the main file or an included one; tapes are short scripts.
inline constexpr size_t kMaxTapeFileBytes = 4 << 20;
// Largest combined text includes may build.
inline constexpr size_t kMaxTapeBytes = 16 << 20;

}  // namespace kelvo::tape
