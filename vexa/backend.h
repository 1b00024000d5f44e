#pragma once

#include <functional>
#include <memory>

#include "vexa/internal/platform/contract.h"

namespace vexa {

// Makes the process's backend. The program installs the factory of the platform it runs on
// before the first framework call that needs the backend; tests install the headless one.
using BackendFactory = std::function<std::unique_ptr<platform::Backend>()>;
void SetBackendFactory(BackendFactory f);

// The process-wide backend, made on first use, exactly once even under concurrent first use.
// Stops the program when no factory was installed.
platform::Backend& backend();

}  // namespace vexa
