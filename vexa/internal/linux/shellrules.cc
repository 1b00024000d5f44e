#include "vexa/internal/linux/shellrules.h"

#include <glib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/textutil.h"
#include "base/xdg.h"

namespace vexa::gtkb {

bool hasControl(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

namespace {

bool under(const std::string& path, const std::string& folder) {
  if (folder.empty() || folder == "/") return false;
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

std::string resolved(const std::string& path) {
  char* r = ::realpath(path.c_str(), nullptr);
  if (r == nullptr) return base::filepath::Clean(path);
  std::string out = r;
  std::free(r);
  return out;
}

bool inRepository(const std::string& path) {
  // Each folder up to the root, at most one look per path element.
  for (std::string dir = base::filepath::Dir(path);; dir = base::filepath::Dir(dir)) {
    for (const char* marker : {".git", ".hg", ".svn"}) {
      struct stat st;
      if (::lstat((dir + (dir == "/" ? "" : "/") + marker).c_str(), &st) == 0) return true;
    }
    if (dir == "/" || dir == ".") return false;
  }
}

bool markedAsDownload(const std::string& path) {
  for (const char* attr : {"user.xdg.origin.url", "user.xdg.referrer.url"}) {
    if (::getxattr(path.c_str(), attr, nullptr, 0) >= 0) return true;
  }
  return false;
}

std::string downloadsFolder() {
  std::string home = base::xdg::Home();
  std::string folder = base::xdg::UserDir("DOWNLOAD", home);
  if (folder.empty() && !home.empty()) folder = home + "/Downloads";
  return folder.empty() ? folder : resolved(folder);
}

}  // namespace

base::Error errInvalidURL(std::string_view url) { return base::Errorf("vexa: invalid URL %q", url); }
base::Error errNoApplication(std::string_view url) { return base::Errorf("vexa: no application can open %q", url); }
base::Error errCannotOpen(std::string_view path) { return base::Errorf("vexa: cannot open %q", path); }
base::Error errNoIcon(std::string_view path) { return base::Errorf("vexa: no icon for %q", path); }

const base::Error& errCannotTrash() {
  static const base::Error& e = *new base::Error("vexa: cannot move to trash");
  return e;
}

const base::Error& errInvalidImage() {
  static const base::Error& e = *new base::Error("vexa: invalid image data");
  return e;
}

bool isURL(std::string_view s) {
  size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 >= s.size()) return false;
  if (!std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (char c : s.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

std::optional<std::string> filePathOfURL(std::string_view url) {
  if (base::text::ToLowerASCII(url.substr(0, 5)) != "file:") return std::nullopt;
  std::string u(url);
  gchar* host = nullptr;
  gchar* p = g_filename_from_uri(u.c_str(), &host, nullptr);
  if (p == nullptr) return std::nullopt;
  std::string out = p;
  bool local = host == nullptr || std::strcmp(host, "localhost") == 0;
  g_free(p);
  g_free(host);
  if (!local) return std::nullopt;
  return out;
}

bool isProgram(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if ((st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) return true;
  return base::text::ToLowerASCII(path).ends_with(".desktop");
}

bool fromOutside(const std::string& path) {
  std::string p = resolved(path);
  return markedAsDownload(p) || under(p, downloadsFolder()) || inRepository(p);
}

std::string downloadsFolderOf(std::string_view text, std::string_view home) {
  return base::xdg::UserDirOf(text, home, "DOWNLOAD");
}

base::Status replaceFile(const std::string& target, const std::string& replacement) {
  struct stat st;
  if (::lstat(target.c_str(), &st) != 0 && errno == ENOENT) {
    if (::rename(replacement.c_str(), target.c_str()) != 0) return base::Err(base::LinkErr("rename", replacement, target, errno));
    return base::Ok();
  }
  if (::rename(replacement.c_str(), target.c_str()) != 0) {
    int e = errno;
    return base::Err(base::Error::Make<base::LinkError>("replace", replacement, target, base::ErrnoErr(e)));
  }
  return base::Ok();
}

bool internalConnector(std::string_view c) {
  return c.starts_with("eDP") || c.starts_with("LVDS") || c.starts_with("DSI");
}

std::vector<platform::Display> displaysOf(const std::vector<monitorInfo>& ms) {
  std::vector<platform::Display> out;
  if (ms.empty()) return out;
  size_t primary = 0;
  for (size_t i = 0; i < ms.size(); i++) {
    if (ms[i].primary) {
      primary = i;
      break;
    }
  }
  int ox = ms[primary].geometry.X, oy = ms[primary].geometry.Y;
  auto add = [&](size_t i) {
    const auto& m = ms[i];
    platform::Display d;
    d.ID = i + 1;
    d.Label = m.model;
    d.Bounds = {m.geometry.X - ox, m.geometry.Y - oy, m.geometry.Width, m.geometry.Height};
    d.WorkArea = {m.workarea.X - ox, m.workarea.Y - oy, m.workarea.Width, m.workarea.Height};
    d.ScaleFactor = m.scale > 0 ? m.scale : 1;
    d.Internal = internalConnector(m.connector);
    d.Primary = out.empty();
    out.push_back(std::move(d));
  };
  add(primary);
  for (size_t i = 0; i < ms.size(); i++) {
    if (i != primary) add(i);
  }
  return out;
}

platform::Color accentOf(double r, double g, double b) {
  auto c = [](double v) { return static_cast<uint8_t>(std::floor(std::clamp(v, 0.0, 1.0) * 255 + 0.5)); };
  return {c(r), c(g), c(b), 255};
}

std::string execArgument(std::string_view arg) {
  // Inside double quotes a backslash escapes '"', '`', '$' and '\'; the entry's string escape
  // doubles every backslash again, and "%" is a field code unless doubled.
  std::string quoted = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '%') {
      out += "%%";
    } else {
      out += c;
    }
  }
  return out;
}

bool entryID(std::string_view id) {
  return !id.empty() && id[0] != '.' && std::all_of(id.begin(), id.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
  });
}

base::Result<std::string> autostartPath(std::string_view configHome, std::string_view id) {
  if (!entryID(id)) return base::Err(base::Errorf("vexa: application ID %q cannot name an autostart entry", id));
  if (configHome.empty() || configHome[0] != '/') return base::Err(base::Error("vexa: no configuration folder"));
  return std::string(configHome) + "/autostart/" + std::string(id) + ".desktop";
}

base::Result<std::string> autostartEntry(std::string_view name, std::string_view exe, std::string_view arg) {
  if (exe.empty() || exe[0] != '/' || hasControl(exe) || hasControl(arg)) {
    return base::Err(base::Errorf("vexa: cannot start %q at login", exe));
  }
  std::string shown;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20) continue;
    if (c == '\\') shown += '\\';
    shown += c;
  }
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + shown + "\n";
  text += "Exec=" + execArgument(exe);
  if (!arg.empty()) text += " " + execArgument(arg);
  text += "\nTerminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n";
  return text;
}

}  // namespace vexa::gtkb
