#pragma once
// The verb log, a test aid: when KELVO_STANDIN_VERB_LOG names a file, the daemon appends one
// JSON line per request it reads and the command line one per command it is given, so that a
// test can see what a client asked for, and in which order (members sorted):
//   {"verb":"start-server"}
//   {"args":{"client":"kelvo","protocol":1,"version":"0.1.0"},"id":1,"verb":"hello"}
//   {"args":{"types":["session-created",...]},"id":2,"verb":"subscribe"}
// Only the verb, its id and a few short identifying arguments go in; never pane input, texts,
// commands, environments, nonces or tokens.

#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"
#include "standin/kelvo/request.h"

namespace standin::kelvo {

inline constexpr const char* kVerbLogEnv = "KELVO_STANDIN_VERB_LOG";

class VerbLog {
 public:
  // Opens the file the environment names (0600, appending); without the variable nothing is
  // logged. A link, a non-regular file or another user's file is refused.
  base::Status OpenFromEnv();

  // One request line as read; a line that is no request is logged with the verb it named.
  void Record(const Request& req);
  // One command of the command line, by its name.
  void Command(std::string_view name);

 private:
  bool enabled();
  void append(const json& line);

  std::mutex mu_;
  int fd_ = -1;
};

// The process-wide verb log.
VerbLog& Verbs();

}  // namespace standin::kelvo
