/*
 * Loads the embedded shell scripts and derives a short version string from them. Version hashes
 * what Files returns, so the first call to either triggers the load, and both results are then
 * kept for the life of the process.
 */
#include "internal/shellinteg/shellinteg.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "base/sha256.h"

namespace kelvo::shellinteg {

namespace {

// The order matters: Files returns it and the hash depends on it.
constexpr std::array<std::string_view, 3> kNames = {"bash/kelvo.bash", "zsh/.zshenv",
                                                    "zsh/kelvo.zsh"};

std::vector<File> LoadFiles() {
  std::vector<File> files;
  for (std::string_view name : kNames) {
    auto data = EmbeddedFiles().Read(name);
    if (!data) {
      // The build embeds exactly these names; a miss is a broken build.
      std::fprintf(stderr, "shellinteg: %s\n", data.error().Message().c_str());
      std::abort();
    }
    files.push_back(File{name, *data});
  }
  return files;
}

std::string ComputeVersion() {
  base::Sha256 h;
  for (const File& f : Files()) {
    h.Write(f.name);
    // The separators and the length fix where name and data end, so shifting bytes between them
    // changes the hashed input.
    h.Write(std::string_view("\0", 1));
    h.Write(std::to_string(f.data.size()));
    h.Write(std::string_view("\0", 1));
    h.Write(f.data);
  }
  return h.HexSum().substr(0, 16);
}

}  // namespace

const std::vector<File>& Files() {
  static const std::vector<File> files = LoadFiles();
  return files;
}

const std::string& Version() {
  static const std::string version = ComputeVersion();
  return version;
}

}  // namespace kelvo::shellinteg
