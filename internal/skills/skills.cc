/*
 * Unpacks the skill documents embedded in the program and serves them from one shared Library. The
 * first use of Core, Topics or Find goes through load, which passes the embedded bytes to Unpack
 * and keeps the result; later uses return references or pointers into it. Unpack touches no shared
 * state, so it can be called on other archives.
 */
#include "internal/skills/skills.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/embed.h"
#include "base/format.h"
#include "internal/tarpack/tarpack.h"

namespace kelvo::skills {

const base::embed::FS& Data();

namespace {

const Library& load() {
  // The language runs this initialiser once even when first calls race, and the const result then
  // lives until the process exits.
  static const Library l = [] {
    auto data = Data().Read("skills.tar.gz");
    auto lib = data ? Unpack(*data)
                    : base::Result<Library>(base::Err(base::Errorf("skills: embedded archive: %v", data.error())));
    // The archive is part of the build: without it the program is broken.
    if (!lib) {
      std::fprintf(stderr, "%s\n", lib.error().Message().c_str());
      std::abort();
    }
    return std::move(*lib);
  }();
  return l;
}

}  // namespace

base::Result<Library> Unpack(std::string_view archive) {
  auto files = tarpack::Unpack(archive);
  if (!files) {
    if (const auto* e = files.error().As<tarpack::EntryError>()) {
      return base::Err(base::Errorf("skills: embedded archive: %s: %v", e->Name, *e->Cause()));
    }
    return base::Err(base::Errorf("skills: embedded archive: %v", files.error()));
  }
  Library out;
  for (auto& [name, text] : *files) {
    // tmux.md becomes tmux, while a name without the suffix, such as notes, is kept whole.
    std::string n = name.ends_with(".md") ? name.substr(0, name.size() - 3) : name;
    if (n == "SKILL") {
      out.Core = std::move(text);
    } else {
      out.Topics.push_back({std::move(n), std::move(text)});
    }
  }
  std::sort(out.Topics.begin(), out.Topics.end(), [](const Topic& a, const Topic& b) { return a.Name < b.Name; });
  return out;
}

const std::string& Core() { return load().Core; }
const std::vector<Topic>& Topics() { return load().Topics; }

const Topic* Find(const std::string& name) {
  for (const Topic& t : Topics()) {
    if (t.Name == name) return &t;
  }
  return nullptr;
}

}  // namespace kelvo::skills
