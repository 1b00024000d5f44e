/*
 * Captures the command line, working folder and development marker once during static
 * initialisation, and later sorts arguments into URLs, files and the rest. The sorting relies on
 * buildSettings for the packaged schemes and extensions, and on a mutex-guarded set for schemes
 * added at run time. openArgs fires the open events first and then passes what is left to the
 * backend. The login functions share the flag that takeLoginArg strips from the recorded
 * arguments.
 */
#include "vexa/launch.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "base/filepath.h"
#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/mainloop.h"

namespace vexa {

namespace {

// Empty parts are dropped, so "myapp,,other" gives two entries and an empty string gives none.
std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t c = s.find(',', start);
    if (c == std::string::npos) c = s.size();
    std::string part = s.substr(start, c - start);
    if (!part.empty()) out.push_back(part);
    start = c + 1;
  }
  return out;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct launchRecord {
  std::vector<std::string> args;
  bool opened_at_login = false;
  bool dev = false;
  std::string dir;
  launchRecord() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> raw;
    size_t start = 0;
    // Arguments in cmdline are separated by NUL bytes, so spaces survive, and an empty argument
    // between two NULs is kept as an empty string.
    while (start < all.size()) {
      size_t end = all.find('\0', start);
      if (end == std::string::npos) end = all.size();
      raw.push_back(all.substr(start, end - start));
      start = end + 1;
    }
    auto r = takeLoginArg(raw);
    args = std::move(r.args);
    opened_at_login = r.found;
    dev = devMarker();
    std::error_code ec;
    // The error_code overload does not throw when the folder is gone; dir then stays empty.
    auto cwd = std::filesystem::current_path(ec);
    if (!ec) dir = cwd.string();
  }
};
const launchRecord& launched() {
  static const launchRecord r;
  return r;
}
// Recorded during start-up, before the app's code runs.
[[maybe_unused]] const launchRecord& launchedAtInit = launched();

struct schemes {
  std::mutex mu;
  std::set<std::string> set;
};
schemes& registeredSchemes() {
  // Never deleted, so the set stays usable while other static objects are being destroyed.
  static schemes* const s = new schemes();
  return *s;
}

bool validScheme(const std::string& s) {
  // A scheme needs at least two characters, which keeps a drive path such as "c:\docs" from
  // counting as a URL.
  if (s.size() < 2 || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return false;
  }
  return true;
}

std::string decodePercent(const std::string& s, bool& ok) {
  std::string out;
  ok = true;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // Both digits must exist and be hexadecimal before stoi runs, since it throws on text it
    // cannot parse. "%20" becomes a space; "%4" or "%zz" clears ok and returns an empty string.
    if (i + 2 >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      ok = false;
      return {};
    }
    out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
    i += 2;
  }
  return out;
}

}  // namespace

loginArgResult takeLoginArg(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); i++) {
    if (args[i] != kLoginFlag) continue;
    // Position 0 is the program name, so a flag found there ends the search and the list is
    // returned unchanged. Otherwise just the first occurrence is removed and a later one stays.
    if (i == 0) break;
    std::vector<std::string> out = args;
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(i));
    return {std::move(out), true};
  }
  return {args, false};
}

std::vector<std::string> programArgs() { return launched().args; }
bool openedAtLogin() { return launched().opened_at_login; }
bool devLaunched() { return launched().dev; }
std::string launchStartDir() { return launched().dir; }

std::string startExe() {
  static const std::string exe = [] {
    std::error_code ec;
    std::string p = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec || p.empty()) return std::string();
    if (p.starts_with("./")) p = p.substr(2);
    // A relative link target is resolved against the recorded start folder, because the current
    // folder may have changed since.
    if (!p.starts_with("/") && !launched().dir.empty()) p = launched().dir + "/" + p;
    return p;
  }();
  return exe;
}

bool devMarker() {
  const char* v = std::getenv("VEXA_DEV");
  // Compared before unsetenv, which may invalidate the pointer getenv returned. The variable is
  // removed whatever its value, so child processes started later do not inherit it.
  bool one = v != nullptr && std::string(v) == "1";
  ::unsetenv("VEXA_DEV");
  return one && buildSettings().production != "1";
}

bool handlesScheme(const std::string& scheme) {
  for (const auto& s : split(buildSettings().packageURLSchemes)) {
    if (lower(s) == lower(scheme)) return true;
  }
  auto& r = registeredSchemes();
  std::lock_guard lock(r.mu);
  return r.set.contains(lower(scheme));
}

void registerScheme(const std::string& scheme) {
  auto& r = registeredSchemes();
  std::lock_guard lock(r.mu);
  // Stored in lower case to match the lookup in handlesScheme. Being a set, it keeps one entry for
  // repeated registrations, and a single unregisterScheme removes it.
  r.set.insert(lower(scheme));
}

void unregisterScheme(const std::string& scheme) {
  auto& r = registeredSchemes();
  std::lock_guard lock(r.mu);
  r.set.erase(lower(scheme));
}

std::vector<std::string> urlArgs(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const auto& a : args) {
    size_t colon = a.find(':');
    if (colon == std::string::npos) continue;
    std::string scheme = a.substr(0, colon);
    // The argument is passed on as written; lower-casing is used for the scheme comparison alone.
    if (validScheme(scheme) && handlesScheme(scheme)) out.push_back(a);
  }
  return out;
}

std::vector<std::string> fileArgs(const std::vector<std::string>& args, const std::string& wd) {
  auto exts = split(buildSettings().packageFileExtensions);
  if (exts.empty()) return {};
  std::vector<std::string> out;
  for (const auto& a : args) {
    std::string path = a;
    if (a.starts_with("file:")) {
      std::string rest = a.substr(5);
      if (rest.starts_with("//")) {
        size_t slash = rest.find('/', 2);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
      }
      // The query and fragment are cut before decoding, so an escaped "%3F" or "%23" stays part of
      // the file name.
      rest = rest.substr(0, rest.find_first_of("?#"));
      bool ok;
      std::string decoded = decodePercent(rest, ok);
      if (ok) path = decoded;
    }
    std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    size_t dot = base.rfind('.');
    if (dot == std::string::npos) continue;
    std::string ext = lower(base.substr(dot + 1));
    if (std::find(exts.begin(), exts.end(), ext) == exts.end()) continue;
    if (!path.starts_with("/")) path = base::filepath::Join({wd, path});
    struct stat st {};
    // Links are followed, and a directory or missing path is left out even when its extension
    // matches.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    out.push_back(path);
  }
  return out;
}

void deliverArgs(const std::vector<std::string>& args, const std::string& wd) {
  // URLs are fired before files, whatever their order on the command line.
  for (const auto& u : urlArgs(args)) App().onOpenURL.fire(u);
  for (const auto& f : fileArgs(args, wd)) App().onOpenFile.fire(f);
}

std::vector<std::string> untakenArgs(const std::vector<std::string>& args, const std::string& wd) {
  std::vector<std::string> out;
  for (const auto& a : args) {
    // Each argument goes through the same two filters as deliverArgs, so the registered schemes
    // and the files on disk at this moment decide the outcome.
    if (urlArgs({a}).empty() && fileArgs({a}, wd).empty()) out.push_back(a);
  }
  return out;
}

// The rest goes to the backend: a Linux desktop hands the files and links it opens an app
// with on its command line (the desktop entry's %U), where macOS sends them as events.
void openArgs(const std::vector<std::string>& args, const std::string& wd) {
  deliverArgs(args, wd);
  backend().App().OpenArguments(untakenArgs(args, wd), wd);
}

void launchArgs() {
  auto args = programArgs();
  // The program name is not something to open; the check matters because erasing from an empty
  // vector is undefined.
  if (!args.empty()) args.erase(args.begin());
  openArgs(args, launchStartDir());
}

std::string appID() {
  auto pkg = packageInfo();
  return pkg && !pkg->Identifier.empty() ? pkg->Identifier : App().Name();
}

base::Status SetOpenAtLogin(bool open) {
  std::string id = appID(), name = App().Name();
  // id and name are worked out on the calling thread, before onMainValue runs the backend call.
  // OpenAtLogin passes the same id, name and flag, so both refer to the same entry.
  return onMainValue<base::Status>([&] { return backend().App().SetOpenAtLogin(open, id, name, kLoginFlag); });
}

bool OpenAtLogin() {
  std::string id = appID(), name = App().Name();
  return onMainValue<bool>([&] { return backend().App().OpenAtLogin(id, name, kLoginFlag); });
}

}  // namespace vexa
