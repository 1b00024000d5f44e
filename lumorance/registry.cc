#include "lumorance/registry.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>

namespace lumorance {
namespace {

// Registrations happen while the library starts; the lock keeps a late registration from
// racing a reader all the same.
struct Registry {
  std::mutex mu;
  std::map<std::string, Descriptor> effects;
};

Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

}  // namespace

void Register(Descriptor descriptor) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  if (r.effects.contains(descriptor.Name)) {
    std::fprintf(stderr, "lumorance: effect %s is registered twice\n", descriptor.Name.c_str());
    std::abort();
  }
  std::string name = descriptor.Name;
  r.effects.emplace(std::move(name), std::move(descriptor));
}

std::optional<Descriptor> Lookup(const std::string& name) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  auto it = r.effects.find(name);
  if (it == r.effects.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> Names() {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  std::vector<std::string> names;
  names.reserve(r.effects.size());
  for (const auto& [name, d] : r.effects) names.push_back(name);
  return names;
}

}  // namespace lumorance
