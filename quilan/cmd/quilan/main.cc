// quilan renders a diagram source file to SVG.

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/file.h"
#include "quilan/cmd/quilan/command.h"
#include "quilan/core/core.h"

// Supplies the reader for standard input, runs the command and then prints what it gathered.
int main(int argc, char** argv) {
  quilan::cmd::Io io;
  io.ReadStdin = [](size_t limit) -> base::Result<std::string> {
    std::string data;
    char buf[65536];
    while (true) {
      ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
      if (n < 0) {
        // A signal can interrupt a read before data arrives; that is no failure, so the read is
        // repeated.
        if (errno == EINTR) continue;
        return base::Err(std::string("standard input: ") + std::strerror(errno));
      }
      if (n == 0) break;
      data.append(buf, size_t(n));
      // Checked after each read, so oversized input is held at most one buffer past the limit.
      if (data.size() > limit) return base::Err("standard input is larger than " + std::to_string(limit) + " bytes");
    }
    return data;
  };
  std::vector<std::string> args(argv + 1, argv + argc);
  // Must come before Diagrams, whose table is empty until then.
  quilan::core::Start();
  int status = quilan::cmd::Run(args, quilan::core::Diagrams(), io);
  base::WriteAllFd(STDOUT_FILENO, io.Out);
  base::WriteAllFd(STDERR_FILENO, io.Err);
  return status;
}
