/*
 * Opens a client connection to a daemon on another machine by way of the local one. The dial
 * connects to the local socket and sends one open request as a JSON line; once the reply holds a
 * result, the same connection carries the hello and later verbs to the remote daemon. The reader
 * made for the dial is shared with the client, and the open exchange must finish before the
 * handshake starts. Failures the daemon reports, and a hang-up in place of a reply, become
 * HostConnectError; other failures are plain wrapped errors.
 */
#include "internal/session/host_conn.h"

#include "base/format.h"
#include "internal/session/hello.h"
#include "internal/session/socket.h"

namespace kelvo::session {
namespace {

// The reply to "open-host-connection"; its "id" is not read.
struct hostReply {
  std::optional<HostConnectionInfo> result;
  std::optional<verbError> error;
};
BASE_JSON_FIELDS(hostReply, (result, "result"), (error, "error"))

}  // namespace

// End of stream after some bytes counts as a line, so a reply without its line feed can still be
// decoded. With no bytes read, the end-of-stream error goes back unwrapped and callers can still
// match it.
base::Result<std::string> readLimitedLine(BufReader& r, size_t limit) {
  std::string line;
  auto st = r.ReadLineInto(line, limit);
  if (st) return line;
  if (st.error().SameAs(ErrLineTooLong())) {
    return base::Err(base::Error("the reply line is too long"));
  }
  if (st.error().SameAs(ErrEOF()) && !line.empty()) return line;
  return base::Err(st.error());
}

// A hint that names a parameter decides alone, whatever the message says. Without one the text
// must hold both "no parameter" and the name, so "bad ssh_auth_sock" does not count as a refusal.
bool refusesParam(const verbError& e, std::string_view name) {
  if (e.code != "invalid_params") return false;
  if (e.hint && !e.hint->param.empty()) return e.hint->param == name;
  return e.message.find("no parameter") != std::string::npos &&
         e.message.find(name) != std::string::npos;
}

base::Result<HostConnectionInfo> openHostConnectionAgent(Conn& conn, BufReader& r,
                                                         std::string_view host,
                                                         std::string_view ssh_auth_sock) {
  std::string agent(ssh_auth_sock);
  // Runs at most twice: the second pass is taken only after agent has been cleared, and an empty
  // agent rules out another retry.
  while (true) {
    base::json::Value params;
    params.Set("host", std::string(host));
    if (!agent.empty()) params.Set("ssh_auth_sock", agent);
    std::string ptext = TRY(base::json::Marshal(params));
    std::string line = TRY(encodeVerbRequest(1, "open-host-connection", &ptext));

    conn.SetWriteTimeout(kWriteLimit);
    if (auto st = conn.Write(line); !st) {
      return base::Err(
          base::Errorf("cannot ask the daemon for a connection to %s: %w", host, st.error()));
    }
    conn.SetReadTimeout(kHostReplyLimit);
    auto reply = readLimitedLine(r, kHostReplyLineLimit);
    // Cleared before the reply is looked at, so the limit for this one reply does not outlive it
    // on a connection that goes on to carry the remote daemon's traffic.
    conn.SetReadDeadline({});
    if (!reply) {
      // A hang-up is how a daemon too old for the verb answers, and also how one at its
      // connection limit may: the two look alike here, so the text names both. A daemon that
      // answers "too_many_connections" is told apart below by its code.
      if (isConnectionGone(reply.error())) {
        return base::Err(base::Error::Make<HostConnectError>(
            std::string(host), "protocol_mismatch",
            "The daemon on this machine is too old to open a connection to " + std::string(host) +
                ". Restart it with 'kelvo kill-server'. " + std::string(kMaybeAtLimit),
            std::nullopt));
      }
      return base::Err(base::Errorf("no answer from the daemon on this machine about %s: %w",
                                    host, reply.error()));
    }

    hostReply decoded_reply;
    auto decoded = base::json::Unmarshal(*reply, decoded_reply);
    if (!decoded) {
      return base::Err(base::Errorf(
          "the daemon on this machine sent a reply this build cannot read: %w", decoded.error()));
    }
    // An error wins over a result when a reply holds both.
    if (decoded_reply.error) {
      const verbError& err = *decoded_reply.error;
      if (!agent.empty() && refusesParam(err, "ssh_auth_sock")) {
        agent.clear();
        continue;
      }
      std::string message = err.message;
      // Only the text is replaced; code and hint stay as the daemon sent them.
      if (err.code == "unknown_verb") {
        message = "The daemon on this machine is older than this kelvo and cannot open a "
                  "connection to " +
                  std::string(host) + ". Restart it with 'kelvo kill-server'.";
      }
      return base::Err(base::Error::Make<HostConnectError>(std::string(host), err.code,
                                                           std::move(message), err.hint));
    }
    if (decoded_reply.result) return *decoded_reply.result;
    return base::Err(
        base::Errorf("the daemon on this machine answered with no result for %s", host));
  }
}

base::Result<std::unique_ptr<VerbClient>> DialVerbClientThroughHost(
    std::string_view host, std::string_view client_version, HostConnectionInfo* info) {
  auto path = GetSocketPath();
  if (!path) return base::Err(base::Errorf("failed to get socket path: %w", path.error()));
  return DialVerbClientThroughHostAt(*path, host, client_version, info);
}

base::Result<std::unique_ptr<VerbClient>> DialVerbClientThroughHostAt(
    const std::string& socket_path, std::string_view host, std::string_view client_version,
    HostConnectionInfo* info) {
  auto conn = Conn::DialUnix(socket_path, kDialLimit);
  if (!conn) return base::Err(base::Errorf("failed to connect to daemon: %w", conn.error()));
  // Shared with the client because a read may buffer bytes past the reply line; those belong to
  // the next exchange, and a second reader would miss them.
  auto reader = std::make_shared<BufReader>(*conn, 4096);
  auto client = std::make_unique<VerbClient>(*conn, reader);

  // No agent socket is passed, so the retry in the exchange cannot occur on this path.
  auto joined = openHostConnectionAgent(**conn, *reader, host, "");
  if (!joined) {
    (void)client->Close();
    return base::Err(joined.error());
  }
  if (info != nullptr) *info = *joined;

  auto hs = client->handshake(client_version);
  if (!hs) {
    (void)client->Close();
    return base::Err(
        base::Errorf("kelvo on %s did not accept this client: %w", host, hs.error()));
  }
  client->setDaemon(*hs);
  client->setHost(std::string(host));
  return client;
}

}  // namespace kelvo::session
