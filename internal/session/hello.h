#pragma once

// The "hello" handshake that opens every verb connection, the tolerance for older daemons,
// and the long explanation shown when the running daemon cannot serve this client.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "internal/session/legacy_codec.h"
#include "internal/session/verb_client.h"

namespace kelvo::session {

// This client's control protocol.
inline constexpr int64_t kClientProtocol = 1;

// A daemon at its connection limit may close a connection before it reads a word, which looks
// like a daemon of the old protocol hanging up on JSON. Said where the two cannot be told apart.
inline constexpr std::string_view kMaybeAtLimit =
    "It may also be at its connection limit, which hangs up the same way: when many kelvo clients "
    "are running, close some or try again in a moment before you restart it.";

// The running daemon does not speak this client's protocol. Zero and empty fields are
// unknown. MaybeAtLimit: the daemon hung up and the probe found no old daemon either, so the
// text names the connection limit as the other cause.
class ProtocolMismatchError final : public base::ErrorDetail {
 public:
  std::string Message() const override;
  const base::Error* Cause() const override { return Cause_ ? &*Cause_ : nullptr; }

  std::string ClientVersion;
  std::string DaemonVersion;
  int64_t DaemonPID = 0;
  int64_t Sessions = 0;
  int64_t ClientProtocol = 0;
  int64_t DaemonProtocol = 0;
  bool MaybeAtLimit = false;
  std::optional<base::Error> Cause_;
};

struct HelloTerm {
  std::string term;
  std::string color_term;
};

// The terminal values announced in "hello"; both empty for a "dumb" terminal type when
// standard output is not a terminal.
HelloTerm helloTerm();

// Whether the error means the daemon closed or dropped the connection.
bool isConnectionGone(const base::Error& err);

// Asks an old binary-protocol daemon for its welcome over a connection of its own.
base::Result<WelcomePayload> probeLegacyDaemon(std::string_view client_version);
base::Result<WelcomePayload> probeLegacyDaemonAt(const std::string& socket_path,
                                                 std::string_view client_version);

}  // namespace kelvo::session
