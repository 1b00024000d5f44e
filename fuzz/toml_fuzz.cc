// Configuration files are the person's, or whatever else landed in their place: the loader
// of the main file with its includes and drop-ins, on a tree of its own, must answer any bytes
// with a configuration or an error, and the text it merges must read again.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/file.h"
#include "internal/config/layered.h"
#include "internal/config/loader.h"

namespace cfg = kelvo::config;

namespace {

const std::string& tree() {
  static const std::string* dir = [] {
    char tmpl[] = "/tmp/toml_fuzz.XXXXXX";
    std::string* d = new std::string(mkdtemp(tmpl));
    std::filesystem::create_directories(*d + "/config.d");
    std::filesystem::create_directories(*d + "/sub");
    return d;
  }();
  return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string& dir = tree();
  // The bytes after the first are four files, split at form feeds: the main file, an
  // include, a drop-in and a file in a sub-folder.
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  static const char* names[] = {"config.toml", "a.toml", "config.d/b.toml", "sub/c.toml"};
  std::vector<std::string> files;
  for (int i = 0; i < 4; ++i) {
    size_t ff = i < 3 ? rest.find('\f') : std::string_view::npos;
    files.emplace_back(rest.substr(0, ff));
    rest = ff == std::string_view::npos ? std::string_view() : rest.substr(ff + 1);
  }
  // The first byte's low bit puts include lines in front, so that the includes are followed.
  if (data[0] & 1) files[0] = "include = [\"a.toml\", \"?sub/c.toml\"]\n" + files[0];
  if (data[0] & 2) files[1] = "include = \"sub/c.toml\"\n" + files[1];
  for (int i = 0; i < 4; ++i) {
    std::string p = dir + "/" + names[i];
    if ((data[0] >> (4 + i)) & 1) {
      ::unlink(p.c_str());  // missing this time
    } else if (!base::WriteFile(p, files[size_t(i)])) {
      return 0;
    }
  }

  (void)cfg::checkNesting(files[0], cfg::kMaxConfigNesting);
  auto lc = cfg::loadLayered(dir + "/config.toml", true);
  if (!lc) return 0;
  auto bytes = lc->Bytes();
  if (!bytes) return 0;
  // What the loader hands the parser reads again.
  if (!cfg::parseLayer(*bytes)) std::abort();
  // The whole record (slow: only for some inputs), and its encoding reads again.
  if ((data[0] & 4) == 0) return 0;
  auto parsed = cfg::parseLayered(*lc);
  if (!parsed) return 0;
  auto again = cfg::MarshalUserConfig(*parsed);
  if (!again || !cfg::ParseUserConfig(*again)) std::abort();
  return 0;
}
