#pragma once

// One verb connection to a kelvo daemon: numbered JSON request lines answered by reply
// lines, typed error replies, the broken-connection rule and event lines after "subscribe".

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "base/json.h"
#include "internal/session/wire_conn.h"

namespace kelvo::session {

inline constexpr base::Duration kDialLimit = std::chrono::seconds(5);
inline constexpr base::Duration kWriteLimit = std::chrono::seconds(10);
inline constexpr base::Duration kReplyLimit = std::chrono::seconds(30);
// A reply or event line longer than this breaks the connection. State replies and queued
// prompts with images run to a few MiB; the daemon caps its own request lines at 16 MiB.
inline constexpr size_t kMaxLineBytes = 64u << 20;

// The daemon's hint on an error reply; every member optional.
struct VerbHint {
  std::string verb;
  std::string command;
  std::string param;
  std::vector<std::string> accepted;
  std::string did_you_mean;
  std::vector<std::string> available;
  std::string detail;
  std::string confirm;
  std::vector<std::string> missing;
  std::string table;
  std::string host;
  bool operator==(const VerbHint&) const = default;
};
BASE_JSON_FIELDS(VerbHint, (verb, "verb", omitempty), (command, "command", omitempty),
                 (param, "param", omitempty), (accepted, "accepted", omitempty),
                 (did_you_mean, "did_you_mean", omitempty),
                 (available, "available", omitempty), (detail, "detail", omitempty),
                 (confirm, "confirm", omitempty), (missing, "missing", omitempty),
                 (table, "table", omitempty), (host, "host", omitempty))

// The error object of a reply.
struct verbError {
  std::string code;
  std::string message;
  std::optional<VerbHint> hint;
  base::json::Raw problems;
  // "code: message"
  base::Error AsError() const;
};
BASE_JSON_FIELDS(verbError, (code, "code"), (message, "message"), (hint, "hint", omitempty),
                 (problems, "problems", omitempty))

// The daemon's answer to "hello".
struct DaemonHandshake {
  int64_t Protocol = 0;
  int64_t MinProtocol = 0;
  std::string DaemonVersion;
  int64_t PID = 0;
  int64_t Sessions = 0;
  bool PaneGrants = false;
  std::string OS;
  bool operator==(const DaemonHandshake&) const = default;
};
BASE_JSON_FIELDS(DaemonHandshake, (Protocol, "protocol"), (MinProtocol, "min_protocol"),
                 (DaemonVersion, "daemon_version"), (PID, "pid"), (Sessions, "sessions"),
                 (PaneGrants, "pane_grants"), (OS, "os"))

// "the kelvo daemon has too many connections"; a VerbCallError with the code
// "too_many_connections" matches it under Is.
const base::Error& ErrTooManyConnections();

// "the verb connection is out of step after an earlier failed call; dial again"
const base::Error& ErrVerbClientBroken();

// The daemon answered with an error object; the connection stays usable.
class VerbCallError final : public base::ErrorDetail {
 public:
  VerbCallError(std::string code, std::string message, std::optional<VerbHint> hint)
      : code_(std::move(code)), message_(std::move(message)), hint_(std::move(hint)) {}
  // "message (code)", or the message alone without a code.
  std::string Message() const override;
  std::string_view Code() const override { return code_; }
  const std::string& ErrorCode() const { return code_; }
  const std::string& message() const { return message_; }
  const std::optional<VerbHint>& hint() const { return hint_; }

 private:
  std::string code_;
  std::string message_;
  std::optional<VerbHint> hint_;
};

// A call whose request never reached the daemon.
class verbNotSentError final : public base::ErrorDetail {
 public:
  explicit verbNotSentError(base::Error err) : err_(std::move(err)) {}
  std::string Message() const override { return err_.Message(); }
  const base::Error* Cause() const override { return &err_; }

 private:
  base::Error err_;
};

// Asked before every call on a client dialled through a host; its error is returned as is.
using HostCallGuardFn = std::function<base::Status(std::string_view verb,
                                                   std::string_view params_json)>;
void SetHostCallGuard(HostCallGuardFn guard);

class PaneStream;
struct PaneStreamReply;
struct HostConnectionInfo;

class VerbClient {
 public:
  VerbClient(std::shared_ptr<Conn> conn, std::shared_ptr<BufReader> r);
  ~VerbClient();
  VerbClient(const VerbClient&) = delete;
  VerbClient& operator=(const VerbClient&) = delete;

  // The remote machine's name; empty for the local daemon.
  const std::string& Host() const { return host_; }
  // The handshake record; empty when the daemon predates "hello".
  const DaemonHandshake& Daemon() const { return daemon_; }
  // Closes the connection, unless a pane stream took it over.
  base::Status Close();

  // Calls without parameters ("params" left out) or with a value that encodes to JSON. The
  // result is the reply's own text of its "result" member, checked well-formed ("null" when
  // absent), so it may be read with base::json::UnmarshalValid.
  base::Result<base::json::Raw> Call(std::string_view verb) {
    return callEncoded(verb, nullptr, kReplyLimit);
  }
  template <class P>
  base::Result<base::json::Raw> Call(std::string_view verb, const P& params) {
    return CallWithTimeout(verb, params, kReplyLimit);
  }
  base::Result<base::json::Raw> CallWithTimeout(std::string_view verb, base::Duration timeout) {
    return callEncoded(verb, nullptr, timeout);
  }
  template <class P>
  base::Result<base::json::Raw> CallWithTimeout(std::string_view verb, const P& params,
                                                base::Duration timeout) {
    base::Result<std::string> enc = base::json::Marshal(params);
    return callEncoded(verb, &enc, timeout);
  }

  // One event line without its trailing carriage returns and line feeds. A timeout of zero
  // or less waits for ever. Errors do not mark the client broken, except a line over
  // kMaxLineBytes, after which the stream is out of step. Once the reader no longer stands
  // at a line of this connection (a line over the limit was cut, or a pane stream took the
  // connection over) event reads fail without reading.
  base::Result<std::string> ReadEventLine(base::Duration timeout = base::Duration::zero());

  // Turns the connection into a pane stream (pane_stream.h).
  base::Result<std::pair<std::unique_ptr<PaneStream>, PaneStreamReply>> OpenPaneStream(
      const base::json::Value& params);

  // Runs "hello" (hello.h); used by the dials.
  base::Result<DaemonHandshake> handshake(std::string_view client_version);

  // For the dials.
  void setDaemon(DaemonHandshake d) { daemon_ = std::move(d); }
  void setHost(std::string host) { host_ = std::move(host); }
  const std::shared_ptr<Conn>& conn() const { return conn_; }
  const std::shared_ptr<BufReader>& reader() const { return r_; }
  // The number of the last request sent.
  uint64_t nextID() const;

 private:
  // params: nullptr when absent, else the encoding (or its failure). With starts_stream, a
  // successful reply marks the client broken inside the same critical section, so no other
  // call can slip a request into the frames that follow it.
  base::Result<base::json::Raw> callEncoded(std::string_view verb,
                                            const base::Result<std::string>* params,
                                            base::Duration timeout, bool starts_stream = false);

  std::shared_ptr<Conn> conn_;
  std::shared_ptr<BufReader> r_;
  uint64_t nextID_ = 0;
  mutable std::mutex callMu_;
  DaemonHandshake daemon_;
  std::string host_;
  std::optional<base::Error> broken_;
  // Set when the buffered reader lost its place in the line stream; event reads stop then.
  std::optional<base::Error> stream_lost_;
  // Set once a pane stream owns the connection; closing the client then leaves it open.
  // Atomic, so Close never waits for a call or an event read in progress.
  std::atomic<bool> handed_over_{false};
  // The reply line of the call in progress, kept between calls (under callMu_) so a call does
  // not allocate the line anew; a very long line's buffer is let go afterwards.
  std::string reply_;
};

// Dials the local daemon's socket (GetSocketPath) and runs the handshake.
base::Result<std::unique_ptr<VerbClient>> DialVerbClientAs(std::string_view client_version);
base::Result<std::unique_ptr<VerbClient>> DialVerbClientAt(const std::string& socket_path,
                                                           std::string_view client_version);

// Both paths non-empty and equal after lexical cleaning.
bool sameSocket(std::string_view a, std::string_view b);

// The request line of one call, line feed included.
base::Result<std::string> encodeVerbRequest(uint64_t id, std::string_view verb,
                                            const std::string* params_json);

}  // namespace kelvo::session
