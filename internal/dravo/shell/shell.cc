/*
 * Finds the user's login shell by trying one source after another, and runs a shell to learn its
 * search path. Login keeps its first answer for the whole process, while LoginPath starts the
 * shell anew on each call. An empty string from the user database step makes pickLogin go on to
 * the next source.
 */
#include "internal/dravo/shell/shell.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "base/clock.h"
#include "base/file.h"
#include "base/once.h"
#include "base/process.h"
#include "base/textutil.h"

namespace dravo::shell {

namespace {

// Outside programs and files are read with limits: user database answers are one short line.
constexpr size_t kOutputLimit = 64 * 1024;
constexpr size_t kPasswdLimit = 64 * 1024 * 1024;
constexpr base::Duration kLookupLimit = std::chrono::seconds(5);
constexpr base::Duration kLoginPathLimit = std::chrono::seconds(3);

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// getpwuid_r can return 0 and still find no entry, which shows only as a null out. pw_name points
// into buf, so the name has to be copied into the result before buf goes away.
std::string currentUser() {
  struct passwd pw {};
  struct passwd* out = nullptr;
  std::string buf(16384, '\0');
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &out) != 0 || out == nullptr || pw.pw_name == nullptr) {
    return "";
  }
  return pw.pw_name;
}

// The standard output of a program that ran successfully within the lookup limit.
std::optional<std::string> output(std::vector<std::string> argv) {
  base::ProcessSpec spec;
  spec.argv = std::move(argv);
  spec.stderr_mode = base::ProcessOutput::kDiscard;
  spec.stdout_limit = kOutputLimit;
  spec.deadline = base::TimeAfter(base::SystemClock().Now(), kLookupLimit);
  auto r = base::RunProcess(spec);
  if (!r || !r->Success()) return std::nullopt;
  return r->stdout_data;
}

// The shell field of the first passwd line of the user: nullopt when no line is the user's.
std::optional<std::string> passwdShell(std::string_view text, std::string_view user) {
  for (std::string_view line : base::text::Split(text, '\n')) {
    auto fields = base::text::Split(line, ':');
    // A short line such as "short:x:1" is passed over. The first full line of the user ends the
    // search, whatever its shell is worth.
    if (fields.size() >= 7 && fields[0] == user) return std::string(fields[6]);
  }
  return std::nullopt;
}

std::string ifUsable(const std::string& path) { return usable(path) ? path : ""; }

}  // namespace

bool usable(const std::string& path) {
  auto st = base::Stat(path);
  // One execute bit of the three is enough: 0610 & 0111 leaves 0010, while 0644 leaves 0.
  return st && !st->IsDir() && (st->Perm() & 0111) != 0;
}

std::string accountOf(std::string_view user, const std::optional<std::string>& getent,
                      const std::string& passwdFile) {
  if (getent) {
    // Without the trim, the line break ending getent's answer would stay in the shell field.
    std::string_view out = base::text::TrimSpace(*getent);
    auto fields = base::text::Split(out, ':');
    // A full entry for this user is final: if its shell is unusable the result is "", and the
    // passwd file is not read.
    if (fields.size() >= 7 && fields[0] == user) return ifUsable(std::string(fields[6]));
  }
  auto text = base::ReadRegularFile(passwdFile, kPasswdLimit);
  if (!text) return "";
  if (auto sh = passwdShell(*text, user)) return ifUsable(*sh);
  return "";
}

std::string account() {
  std::string user = currentUser();
  if (user.empty()) return "";
#ifdef __APPLE__
  if (auto out = output({"/usr/bin/dscl", ".", "-read", "/Users/" + user, "UserShell"})) {
    std::string_view t = base::text::TrimSpace(*out);
    // dscl answers in the form "UserShell: /bin/zsh"; an answer without ": " falls through to
    // getent.
    if (size_t at = t.find(": "); at != std::string_view::npos) {
      return ifUsable(std::string(base::text::TrimSpace(t.substr(at + 2))));
    }
  }
#endif
  return accountOf(user, output({"getent", "passwd", user}), "/etc/passwd");
}

std::string pickLogin(std::string account, std::string shellEnv) {
  if (!account.empty()) return account;
  if (!shellEnv.empty()) return shellEnv;
  // Linux systems mostly lack zsh; sh is always there.
  return base::FileExists("/bin/zsh") ? "/bin/zsh" : "/bin/sh";
}

std::string Login() {
  // A SHELL changed after the first call no longer affects the result.
  static const base::Lazy<std::string> login([] { return pickLogin(account(), env("SHELL")); });
  return *login;
}

std::vector<std::string> loginPathOf(const std::string& shell, base::Duration limit) {
  if (shell.empty()) return {};
  base::ProcessSpec spec;
  // The started shell expands $PATH itself, after its login start-up files have run.
  spec.argv = {shell, "-lc", "printf %s \"$PATH\""};
  spec.stderr_mode = base::ProcessOutput::kDiscard;
  spec.stdout_limit = kOutputLimit;
  // Children started by those files can hold the output open, so they share a group that can be
  // ended as one.
  spec.new_group = true;
  spec.deadline = base::TimeAfter(base::SystemClock().Now(), limit);
  auto r = base::RunProcess(spec);
  if (!r || !r->Success() || r->timed_out) return {};
  std::string_view out = base::text::TrimSpace(r->stdout_data);
  if (out.empty()) return {};
  std::vector<std::string> dirs;
  for (std::string_view d : base::text::Split(out, ':')) dirs.emplace_back(d);
  return dirs;
}

std::vector<std::string> LoginPath() { return loginPathOf(env("SHELL"), kLoginPathLimit); }

std::string PSQuote(std::string_view s) {
  // Each quote is doubled with its own kind: it's becomes 'it''s'.
  static const base::text::Replacer quotes({
      {"'", "''"},
      {"\u2018", "\u2018\u2018"},
      {"\u2019", "\u2019\u2019"},
      {"\u201A", "\u201A\u201A"},
      {"\u201B", "\u201B\u201B"},
  });
  return "'" + quotes.Replace(s) + "'";
}

}  // namespace dravo::shell
