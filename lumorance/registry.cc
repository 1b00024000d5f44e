#include "lumorance/registry.h"

#include "lumorance/helpers.h"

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

// The built-in effects register on the first read rather than from static constructors,
// which the linker drops from a static library when nothing names their file.
void ensureBuiltins() {
  static std::once_flag once;
  std::call_once(once, registerBuiltinEffects);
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
  ensureBuiltins();
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  auto it = r.effects.find(name);
  if (it == r.effects.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> Names() {
  ensureBuiltins();
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  std::vector<std::string> names;
  names.reserve(r.effects.size());
  for (const auto& [name, d] : r.effects) names.push_back(name);
  return names;
}

}  // namespace lumorance
