#pragma once

// The app's one writer of kelvo's configuration file. Every change is a whole load, set and
// save, and changes run one at a time in the order they were asked for, so two changes made
// close together (a shared theme, a setting kept in kelvo's configuration) never undo each
// other.

#include <functional>

#include "base/error.h"
#include "internal/config/userconfig.h"

namespace dravo::app {

// Sets what the change wants on the freshly loaded configuration; an error saves nothing.
using kelvoEdit = std::function<base::Status(kelvo::config::UserConfig&)>;

// Queues the change; done, when given, gets its outcome on the writer's task. Any thread.
void editKelvoConfig(kelvoEdit edit, std::function<void(base::Status)> done = {});
// Queues the change and waits for its outcome. Not on the UI thread.
base::Status editKelvoConfigNow(kelvoEdit edit);

// Runs fn, which reads or writes kelvo's configuration, unless the gate is closed; answers
// whether it ran. Tasks of their own may still run while the process ends, when the
// configuration layer's tables are gone: their work goes through here.
bool withKelvoConfig(const std::function<void()>& fn);
// Closes the gate once the work running now has ended; nothing runs through it afterwards.
void closeKelvoConfig();

}  // namespace dravo::app
