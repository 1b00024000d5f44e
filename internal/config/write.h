#pragma once

// Writing configuration files, and the record of the program's own recent writes through
// which the configuration watcher tells its own saves from the user's edits.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/sha256.h"

namespace kelvo::config {

// Replaces one configuration file in one step: the folder is made with 0750, the mode of an
// existing target is kept (a new file gets 0600), a temporary file is written beside the
// target (links resolved, so a linked file stays a link), noted as our own write, and renamed
// over the target. A file whose text holds a notification secret inline is never left
// readable by group or others.
base::Status writeConfigBytes(std::string_view data, const std::string& configPath);

// Whether configuration text sets a Secret member inline.
bool configTextHoldsSecret(std::string_view data);

// The ring of the 8 newest own writes.
void noteSelfWrite(std::string_view data);
uint64_t lastSelfWrite();
// The largest sequence number among remembered writes with that digest and a number above
// after; 0 when there is none.
uint64_t selfWriteAfter(const base::Sha256::Digest& sum, uint64_t after);

}  // namespace kelvo::config
