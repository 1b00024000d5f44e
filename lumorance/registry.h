#pragma once

// The registry of text-mode effects: every effect registers a descriptor under its name once
// when the library starts, and hosts look effects up by name.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace lumorance {

class Engine;

// One effect: built once on an engine, then advanced a frame at a time until it reports
// that it is done.
class Effect {
 public:
  virtual ~Effect() = default;
  virtual base::Status Build(Engine& engine) = 0;
  virtual bool Advance(Engine& engine) = 0;
};

// Makes a fresh effect with its default configuration.
using Factory = std::function<std::unique_ptr<Effect>()>;

struct Descriptor {
  std::string Name;
  std::string Description;
  Factory New;
  bool NeedsFillCharacters = false;
  std::string Origin;
};

// Adds an effect to the registry. A name registered twice stops the program: it is a fault
// of the library's own start-up.
void Register(Descriptor descriptor);

// The descriptor registered under name.
std::optional<Descriptor> Lookup(const std::string& name);

// The names of all registered effects, sorted in byte order, as a new list.
std::vector<std::string> Names();

}  // namespace lumorance
