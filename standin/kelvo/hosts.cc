/*
 * Turns the hosts file into a HostTable: the reply for "list-hosts" and, apart from it, the socket
 * of each host. ReadHostsFile limits the size and adds the path to errors, while ParseHosts does
 * the checking and stops at the first problem, so no partly filled table gets out. StampOf gives a
 * value to compare in order to notice that the file has changed.
 */
#include "standin/kelvo/hosts.h"

#include <sys/stat.h>
#include <sys/un.h>

#include <set>

#include "base/file.h"
#include "base/format.h"
#include "standin/kelvo/request.h"

namespace standin::kelvo {

using json = nlohmann::json;

base::Result<HostTable> ParseHosts(std::string_view text) {
  if (nestsTooDeep(text)) return base::Err(base::Error("it nests too deep"));
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::exception& e) {
    return base::Err(base::Errorf("it is no valid JSON (%s)", e.what()));
  }
  // The order counts: operator[] throws on a non-object and would insert a missing "hosts" as
  // null.
  if (!doc.is_object() || !doc.contains("hosts") || !doc["hosts"].is_array()) {
    return base::Err(base::Error("it must be an object whose \"hosts\" is a list of host reports"));
  }
  if (doc["hosts"].size() > kMaxHosts) {
    return base::Err(base::Errorf("it lists %d hosts, more than the %d allowed",
                                  static_cast<int>(doc["hosts"].size()), static_cast<int>(kMaxHosts)));
  }
  if (doc.contains("load") && !doc["load"].is_object()) {
    return base::Err(base::Error("its \"load\" must be a host report"));
  }
  HostTable table;
  // sun_path must also hold the closing zero byte, hence the >= below: with Linux's 108 bytes the
  // longest path taken has 107.
  const size_t socket_room = sizeof(sockaddr_un{}.sun_path);
  int n = 0;
  for (json& report : doc["hosts"]) {
    ++n;
    if (!report.is_object()) return base::Err(base::Errorf("host %d is no object", n));
    auto name = report.find("host");
    if (name == report.end() || !name->is_string() || name->get<std::string>().empty()) {
      return base::Err(base::Errorf("host %d has no \"host\" name", n));
    }
    const std::string host = name->get<std::string>();
    if (table.sockets.contains(host)) {
      return base::Err(base::Errorf("host %d repeats the name %q", n, host));
    }
    std::string socket;
    if (auto s = report.find("socket"); s != report.end()) {
      if (!s->is_string()) return base::Err(base::Errorf("the socket of host %q is no text", host));
      socket = s->get<std::string>();
      // An empty "socket" is refused, so "" in the table can mean that the report has none. A zero
      // byte, which JSON can carry as an escape, would cut the path short once it is used as a C
      // string.
      if (socket.empty() || socket[0] != '/' || socket.size() >= socket_room ||
          socket.find('\0') != std::string::npos) {
        return base::Err(base::Errorf(
            "the socket of host %q must be an absolute path shorter than %d bytes", host,
            static_cast<int>(socket_room)));
      }
      // report refers into doc, so this must happen before the list is moved into the reply.
      report.erase(s);
    }
    table.sockets[host] = socket;
  }
  // Starts afresh, so other top-level members of the file are dropped.
  table.reply = json::object();
  table.reply["hosts"] = std::move(doc["hosts"]);
  if (doc.contains("load")) table.reply["load"] = std::move(doc["load"]);
  return table;
}

base::Result<HostTable> ReadHostsFile(const std::string& path) {
  std::string text = TRY(base::ReadRegularFile(path, kMaxHostsFileBytes));
  auto table = ParseHosts(text);
  if (!table) return base::Err(base::Errorf("%s: %w", path, table.error()));
  return table;
}

// Follows links. A failed stat gives the default stamp, so two looks at a missing file compare
// equal.
FileStamp StampOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {};
  return {true,
          st.st_dev,
          st.st_ino,
          st.st_size,
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
          static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
}

}  // namespace standin::kelvo
