#pragma once

// Verb connections to the daemon of another machine, joined by the local daemon through
// "open-host-connection".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "internal/session/verb_client.h"

namespace kelvo::session {

inline constexpr size_t kHostReplyLineLimit = 65536;
inline constexpr base::Duration kHostReplyLimit = std::chrono::seconds(30);

// What the local daemon knows of the remote daemon.
struct HostConnectionInfo {
  std::string Host;
  std::string DaemonVersion;
  int64_t Protocol = 0;
  bool operator==(const HostConnectionInfo&) const = default;
};
BASE_JSON_FIELDS(HostConnectionInfo, (Host, "host"), (DaemonVersion, "daemon_version"),
                 (Protocol, "protocol"))

// The local daemon could not join the connection to the host. Its text is the message.
class HostConnectError final : public base::ErrorDetail {
 public:
  HostConnectError(std::string host, std::string code, std::string message,
                   std::optional<VerbHint> hint)
      : Host(std::move(host)), Code_(std::move(code)), Message_(std::move(message)),
        Hint(std::move(hint)) {}
  std::string Message() const override { return Message_; }
  std::string_view Code() const override { return Code_; }

  std::string Host;
  std::string Code_;
  std::string Message_;
  std::optional<VerbHint> Hint;
};

// Dials the local daemon, asks it to join the connection to `host`, then runs the handshake
// with the remote daemon. info, when given, receives what the local daemon reported, also
// when the handshake then fails.
base::Result<std::unique_ptr<VerbClient>> DialVerbClientThroughHost(
    std::string_view host, std::string_view client_version, HostConnectionInfo* info = nullptr);
base::Result<std::unique_ptr<VerbClient>> DialVerbClientThroughHostAt(
    const std::string& socket_path, std::string_view host, std::string_view client_version,
    HostConnectionInfo* info = nullptr);

// The exchange on a fresh connection; ssh_auth_sock empty sends none.
base::Result<HostConnectionInfo> openHostConnectionAgent(Conn& conn, BufReader& r,
                                                         std::string_view host,
                                                         std::string_view ssh_auth_sock);

// One line of at most limit bytes (line feed included). The end of the stream after some
// bytes returns them without a line feed.
base::Result<std::string> readLimitedLine(BufReader& r, size_t limit);

// Whether an error reply refuses the parameter `name`.
bool refusesParam(const verbError& e, std::string_view name);

}  // namespace kelvo::session
