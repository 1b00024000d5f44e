#pragma once

// The reading file methods on a client of another machine, answered by that machine's
// daemon ("file-list", "file-stat", "file-read") in the records of the local file service,
// and the two facts the app shows about a connected machine.

#include <string>

#include "base/error.h"
#include "internal/dravo/client/params.h"

namespace dravo::client {

class Client;

base::Result<FSList> remoteFSList(Client& c, const FSListParams& p);
base::Result<FSStat> remoteFSStat(Client& c, const FSStatParams& p);
// Capped as local reads are: the reply may hold at most the cap's worth of bytes.
base::Result<FSRead> remoteFSRead(Client& c, const FSReadParams& p);

struct HostFacts {
  std::string os;
  std::string home;
};
// os is what the daemon announced in its handshake on the call connection (empty when it
// announced none); the home folder is asked for. Never fails: a failure gives empty texts.
HostFacts HostInfo(Client& c, std::string os);
// The same with the OS of the client's own handshake.
HostFacts HostInfo(Client& c);

}  // namespace dravo::client
