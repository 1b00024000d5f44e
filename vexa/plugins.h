#pragma once

// Plugins: named bundles the app switches on before Run, each with an optional service for
// pages (bound as "plugin:" + name) and an optional set-up step.

#include <any>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/error.h"

namespace vexa {

struct Plugin {
  std::string Name;
  std::any Service;  // empty: no service
  std::function<base::Status()> Setup;
};

// Registers each plugin in order; the first failure stops the program with its message.
void Use(const std::vector<Plugin>& plugins);
base::Status use(const Plugin& p);
// The error the page bridge returns for a call of a method that is not bound.
base::Error notBound(const std::string& method);

// How the page bridge binds a service for pages (filled by the bridge).
using bindFn = std::function<base::Status(const std::string& name, const std::any& service, bool internal)>;
void setPluginBinder(bindFn f);

}  // namespace vexa
