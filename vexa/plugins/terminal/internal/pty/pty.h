#pragma once

// A program on a local pseudo-terminal: the pair opened, the program started in a new
// session with the secondary side as its controlling terminal and standard streams, the
// window size set, the master read and written, and the program's exit reported.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "vexa/plugins/terminal/internal/pty/signal.h"

namespace vexa::terminal::pty {

struct Options {
  std::string Path;               // the program file
  std::vector<std::string> Args;  // argv; empty: Path alone
  std::string Dir;                // working folder; empty keeps this process's
  std::vector<std::string> Env;   // the whole environment; empty inherits this process's
  int Cols = 0, Rows = 0;         // 0 or less: 80 x 24
  int Width = 0, Height = 0;      // window size in pixels
};

// The end of the program's output.
const base::Error& ErrEOF();

class PTY {
 public:
  ~PTY();
  PTY(const PTY&) = delete;
  PTY& operator=(const PTY&) = delete;

  // Waits for the program to end: its exit code and the error of waiting, if any. The code is
  // the exit status, 128 plus the signal's number for a killed program, -1 for a stopped one.
  std::pair<int, std::optional<base::Error>> Wait() const;
  const Signal& Exited() const { return *exited_; }

  // Reads the program's output; the end of it (every holder of the secondary side closed it,
  // or the master was closed here) is ErrEOF.
  base::Result<size_t> Read(char* dst, size_t n);
  // Writes all of p; after Close "pty: closed".
  base::Status Write(std::string_view p);
  base::Status Resize(int cols, int rows, int width, int height);
  base::Status ClearScreen() { return base::Ok(); }
  int Pid() const { return pid_; }
  // Closes the master; waiting reads and writes end.
  base::Status Close();
  // SIGKILL to the program's process group, else to the program alone.
  base::Status Kill();

  struct File;
  struct Exit;

 private:
  friend base::Result<std::shared_ptr<PTY>> Start(Options opts);
  PTY() = default;

  std::shared_ptr<File> master_;
  int pid_ = 0;
  std::shared_ptr<Exit> exit_;
  std::shared_ptr<Signal> exited_;
};

base::Result<std::shared_ptr<PTY>> Start(Options opts);

// The window-size record TIOCSWINSZ takes, each value within 0..65535.
struct WindowSize {
  unsigned short rows, cols, width, height;
};
WindowSize windowSize(int cols, int rows, int width, int height);

}  // namespace vexa::terminal::pty
