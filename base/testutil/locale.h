#pragma once

// A process locale that writes decimals with a comma, for tests of text that must not follow
// it: the desktop toolkit sets the process locale from the environment at start.

#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace base::testutil {

// Sets LC_NUMERIC to a locale with a decimal comma for its scope and puts the old one back
// after. A machine with no such locale installed gets German compiled from the system's
// locale sources into a folder of the test's own (LOCPATH while in scope); name() is empty
// only when neither works.
class CommaNumbers {
 public:
  CommaNumbers() : was_(std::setlocale(LC_NUMERIC, nullptr)) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "da_DK.UTF-8", "de_DE", "fr_FR"}) {
      if (take(name)) return;
    }
    const std::string& dir = compiled();
    if (dir.empty()) return;
    if (const char* p = std::getenv("LOCPATH")) oldPath_ = p, hadPath_ = true;
    ::setenv("LOCPATH", dir.c_str(), 1);
    path_ = dir;
    if (!take("de_DE.UTF-8")) restore();
  }
  ~CommaNumbers() { restore(); }
  CommaNumbers(const CommaNumbers&) = delete;
  CommaNumbers& operator=(const CommaNumbers&) = delete;

  const std::string& name() const { return name_; }
  // What a child process needs in its environment to load the locale by name().
  std::vector<std::string> env() const {
    if (path_.empty()) return {};
    return {"LOCPATH=" + path_};
  }

 private:
  bool take(const char* name) {
    if (std::setlocale(LC_NUMERIC, name) == nullptr || std::string_view(std::localeconv()->decimal_point) != ",") {
      return false;
    }
    name_ = name;
    return true;
  }
  void restore() {
    std::setlocale(LC_NUMERIC, was_.c_str());
    if (path_.empty()) return;
    if (hadPath_) ::setenv("LOCPATH", oldPath_.c_str(), 1);
    else ::unsetenv("LOCPATH");
    path_.clear();
    hadPath_ = false;
  }
  // The folder holding de_DE.UTF-8 compiled once for this process, removed as it ends; empty
  // when it could not be made.
  static const std::string& compiled() {
    struct folder {
      std::string dir;
      folder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "comma-locale.XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) return;
        const std::string out = tmpl + "/de_DE.UTF-8";
        // localedef says so for warnings too; whether the locale loads is what counts.
        (void)std::system(("localedef -i de_DE -f UTF-8 '" + out + "' >/dev/null 2>&1").c_str());
        if (std::filesystem::exists(out + "/LC_NUMERIC")) dir = tmpl;
        else std::filesystem::remove_all(tmpl);
      }
      ~folder() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
      }
    };
    static folder f;
    return f.dir;
  }

  std::string was_, name_, path_, oldPath_;
  bool hadPath_ = false;
};

}  // namespace base::testutil
