#include "internal/skills/skills.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "base/embed.h"
#include "internal/tarpack/tarpack.h"

namespace kelvo::skills {

const base::embed::FS& Data();

namespace {

struct loaded {
  std::string core;
  std::vector<Topic> topics;
};

[[noreturn]] void fault(const std::string& why) {
  std::fprintf(stderr, "skills: embedded archive: %s\n", why.c_str());
  std::abort();
}

const loaded& load() {
  static const loaded l = [] {
    auto data = Data().Read("skills.tar.gz");
    if (!data) fault(data.error().Message());
    auto files = tarpack::Unpack(*data);
    if (!files) fault(files.error().Message());
    loaded out;
    for (auto& [name, text] : *files) {
      std::string n = name.ends_with(".md") ? name.substr(0, name.size() - 3) : name;
      if (n == "SKILL") {
        out.core = std::move(text);
      } else {
        out.topics.push_back({std::move(n), std::move(text)});
      }
    }
    std::sort(out.topics.begin(), out.topics.end(),
              [](const Topic& a, const Topic& b) { return a.Name < b.Name; });
    return out;
  }();
  return l;
}

}  // namespace

const std::string& Core() { return load().core; }
const std::vector<Topic>& Topics() { return load().topics; }

const Topic* Find(const std::string& name) {
  for (const Topic& t : Topics()) {
    if (t.Name == name) return &t;
  }
  return nullptr;
}

}  // namespace kelvo::skills
