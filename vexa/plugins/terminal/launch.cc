// A local program: which program, its environment, its start on a pseudo-terminal (500 ms
// after creation or at the first resize, so that it starts with the view's size), and the
// watch on its exit.

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "base/filepath.h"
#include "base/process.h"
#include "base/xdg.h"
#include "vexa/plugins/terminal/terminal.h"

extern char** environ;

namespace vexa::terminal {
namespace {

// A program whose master side has no reader any more: its output has ended when it exits.
constexpr auto kExitGrace = std::chrono::milliseconds(100);
// A program that outlives its terminal's closing by this long is killed.
constexpr auto kKillAfter = std::chrono::seconds(2);

class ptySource final : public Conn {
 public:
  explicit ptySource(std::shared_ptr<pty::PTY> p) : p_(std::move(p)) {}
  base::Result<size_t> Read(char* dst, size_t n) override { return p_->Read(dst, n); }
  base::Status Write(std::string_view p) override { return p_->Write(p); }
  base::Status Close() override { return p_->Close(); }

 private:
  std::shared_ptr<pty::PTY> p_;
};

std::string loginShell() {
  if (const char* s = std::getenv("SHELL"); s != nullptr && *s != '\0') return s;
  // The user's shell from the password database, else the one shell every system has.
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_shell != nullptr && *pw->pw_shell != '\0') {
    return pw->pw_shell;
  }
  return "/bin/sh";
}

}  // namespace

base::Result<std::pair<std::string, std::vector<std::string>>> command(const std::vector<std::string>& cmd) {
  if (!cmd.empty()) {
    std::string path = TRY(base::LookPath(cmd[0]));
    return std::make_pair(path, cmd);
  }
  std::string shell = loginShell();
  std::string name = shell.substr(shell.rfind('/') + 1);
  return std::make_pair(shell, std::vector<std::string>{"-" + name});
}

std::vector<std::string> environment(std::vector<std::string> env, const std::vector<std::string>& extra) {
  auto set = [&env](const std::string& entry) {
    std::string key = entry.substr(0, entry.find('=')) + "=";
    for (std::string& e : env) {
      if (e.starts_with(key)) {
        e = entry;
        return;
      }
    }
    env.push_back(entry);
  };
  set("TERM=xterm-256color");
  set("COLORTERM=truecolor");
  bool locale = false;
  for (const std::string& e : env) {
    for (const char* k : {"LANG=", "LC_ALL=", "LC_CTYPE="}) {
      if (e.starts_with(k) && e.size() > std::string_view(k).size()) locale = true;
    }
  }
  if (!locale) set("LANG=en_US.UTF-8");
  for (const std::string& e : extra) set(e);
  return env;
}

base::Result<Terminal::launch> Terminal::prepare(const Options& o) {
  auto cmd = TRY(command(o.Command));
  launch l;
  l.opts.Path = std::move(cmd.first);
  l.opts.Args = std::move(cmd.second);
  l.opts.Dir = o.Dir.empty() ? base::xdg::Home() : o.Dir;
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  l.opts.Env = environment(std::move(env), o.Env);
  return l;
}

void Terminal::fire() {
  std::optional<launch> l;
  {
    std::lock_guard lock(mu_);
    if (!launch_) return;
    l = std::move(launch_);
    launch_.reset();
  }
  start(std::move(*l));
}

void Terminal::startSoon(launch l) {
  auto self = shared_from_this();
  std::thread([self, l = std::move(l)]() mutable { self->start(std::move(l)); }).detach();
}

void Terminal::start(launch l) {
  gridSize g;
  {
    std::lock_guard lock(mu_);
    g = size_;
  }
  l.opts.Cols = g.cols;
  l.opts.Rows = g.rows;
  l.opts.Width = g.cellW * g.cols;
  l.opts.Height = g.cellH * g.rows;
  auto p = pty::Start(l.opts);
  if (!p) {
    write("\x1b[31m" + p.error().Message() + "\x1b[0m");
    code_ = -1;
    finish();
    return;
  }
  std::shared_ptr<pty::PTY> proc = *p;
  bool closed;
  {
    std::lock_guard lock(mu_);
    closed = closed_;
    if (closed) {
      // Closed while it started: it never gets a session.
      (void)proc->Close();
      killLater(proc);
      code_ = -1;
    } else {
      proc_ = proc;
      src_ = std::make_shared<ptySource>(proc);
      if (size_ != g) {
        (void)proc->Resize(size_.cols, size_.rows, size_.cols * size_.cellW, size_.rows * size_.cellH);
      }
    }
  }
  if (closed) {
    finish();
    return;
  }
  watchExit(proc);
  run();
}

void Terminal::watchExit(const std::shared_ptr<pty::PTY>& proc) {
  auto self = shared_from_this();
  std::thread([self, proc] {
    self->code_ = proc->Wait().first;
    // Another process may hold the terminal open: end the session anyway.
    if (!self->done_->WaitFor(kExitGrace)) (void)proc->Close();
  }).detach();
}

void Terminal::killLater(const std::shared_ptr<pty::PTY>& proc) {
  std::thread([proc] {
    if (!proc->Exited().WaitFor(kKillAfter)) (void)proc->Kill();
  }).detach();
}

}  // namespace vexa::terminal

namespace vexa::terminal {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string fileURLPath(std::string_view s) {
  if (!s.starts_with("file://")) return std::string(s);
  s.remove_prefix(7);
  if (size_t slash = s.find('/'); slash != std::string_view::npos) s.remove_prefix(slash);
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    int hi = -1, lo = -1;
    if (s[i] == '%' && i + 2 < s.size() && (hi = hexDigit(s[i + 1])) >= 0 && (lo = hexDigit(s[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace vexa::terminal
