#pragma once

// Copies between machines, carried out by the daemons: start one, list them, cancel one,
// clear the finished ones, and follow their events.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace dravo::client {

class Client;

// One end of a transfer; an empty host is the local machine.
struct Endpoint {
  std::string Host;
  std::string Path;
  bool operator==(const Endpoint&) const = default;
};
BASE_JSON_FIELDS(Endpoint, (Host, "host", omitempty), (Path, "path"))

// One transfer as the daemon reports it, handed on unread.
using TransferRow = base::json::Value;

// An empty row when the reply does not decode.
base::Result<TransferRow> StartTransfer(Client& c, const Endpoint& src, const Endpoint& dst);
base::Result<std::vector<TransferRow>> Transfers(Client& c);
base::Status CancelTransfer(Client& c, std::string_view id);
base::Status ClearTransfers(Client& c);
// Calls fn on a task of its own whenever transfers changed: at once after an event, then
// at most once per 250 ms, with one more call after the last event of a burst. Returns at
// once; ends with the client or its connection.
void WatchTransfers(Client& c, std::function<void()> fn);

}  // namespace dravo::client
