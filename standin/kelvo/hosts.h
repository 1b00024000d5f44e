#pragma once
// The stand-in's other machines: host reports read from the file KELVO_STANDIN_HOSTS names,
// in the shape "list-hosts" answers, {"hosts": [report, ...], "load"?: report}.
//
// A report may carry "socket", the absolute path of the Unix socket of the daemon that
// stands for that machine (another stand-in started by a test). "open-host-connection"
// joins connections only to these sockets, never to one a request names. The member is the
// stand-in's own (no client reads a member of that name) and is left out of the reports
// "list-hosts" answers.

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "base/error.h"

namespace standin::kelvo {

// The file comes from outside the daemon: at most this large, with at most this many hosts.
inline constexpr size_t kMaxHostsFileBytes = 1024 * 1024;
inline constexpr size_t kMaxHosts = 256;

struct HostTable {
  nlohmann::json reply = {{"hosts", nlohmann::json::array()}};  // what "list-hosts" answers
  std::map<std::string, std::string> sockets;  // every host by name; "" when it names none
};

// The file's content; any problem refuses the whole file, naming the entry at fault.
base::Result<HostTable> ParseHosts(std::string_view text);
// A regular file of at most kMaxHostsFileBytes, parsed.
base::Result<HostTable> ReadHostsFile(const std::string& path);

// What tells one version of a file from the next: any change of these is a new file.
struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  int64_t mtime_ns = 0, ctime_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);

}  // namespace standin::kelvo
