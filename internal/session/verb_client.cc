/*
 * Sends one numbered JSON line per verb and reads one line back, with calls and event reads taking
 * turns under callMu_. DialVerbClientAt connects, runs the handshake and may then present a
 * plugin's token before it hands the client out. callEncoded carries both forms of Call: a failure
 * that could leave requests and replies out of step is kept in broken_ and refuses later calls,
 * while a cut line or a pane stream is kept in stream_lost_ too and stops event reads.
 */
#include "internal/session/verb_client.h"

#include <cstdlib>

#include "base/filepath.h"
#include "base/format.h"
#include "internal/session/socket.h"

namespace kelvo::session {
namespace {

// Allocated once and never freed, so a call made while statics are being destroyed still finds the
// mutex and the guard.
std::mutex& guardMu() {
  static std::mutex* mu = new std::mutex();
  return *mu;
}
HostCallGuardFn& guardFn() {
  static HostCallGuardFn* fn = new HostCallGuardFn();
  return *fn;
}

// One reply line, read straight from its text: the id and the result stay as the daemon
// wrote them (an absent member is empty text, a null one "null").
struct replyLine {
  base::json::Raw id;
  std::optional<verbError> error;
  base::json::Raw result;
};
BASE_JSON_FIELDS(replyLine, (id, "id"), (error, "error"), (result, "result"))

// The first byte of a text after white space.
char firstByte(std::string_view text) {
  size_t i = text.find_first_not_of(" \t\r\n");
  return i == std::string_view::npos ? '\0' : text[i];
}

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v == nullptr ? "" : v;
}

struct paneGrantsParams {
  std::string plugin_id;
  std::string plugin_token;
};
BASE_JSON_FIELDS(paneGrantsParams, (plugin_id, "plugin_id"), (plugin_token, "plugin_token"))

}  // namespace

base::Error verbError::AsError() const { return base::Error(code + ": " + message, code); }

const base::Error& ErrTooManyConnections() {
  static const base::Error& e = *new base::Error("the kelvo daemon has too many connections", "too_many_connections");
  return e;
}

const base::Error& ErrVerbClientBroken() {
  static const base::Error& e = *new base::Error(
      "the verb connection is out of step after an earlier failed call; dial again");
  return e;
}

std::string VerbCallError::Message() const {
  if (code_.empty()) return message_;
  return message_ + " (" + code_ + ")";
}

// An empty function removes the guard. A call that has already copied the old guard still runs it.
void SetHostCallGuard(HostCallGuardFn guard) {
  std::lock_guard lock(guardMu());
  guardFn() = std::move(guard);
}

VerbClient::VerbClient(std::shared_ptr<Conn> conn, std::shared_ptr<BufReader> r)
    : conn_(std::move(conn)), r_(std::move(r)) {}

VerbClient::~VerbClient() { (void)Close(); }

base::Status VerbClient::Close() {
  if (!conn_ || handed_over_.load()) return base::Ok();
  return conn_->Close();
}

uint64_t VerbClient::nextID() const {
  std::lock_guard lock(callMu_);
  return nextID_;
}

// For id 2, verb "view" and params {"a":1} the line is {"id":2,"verb":"view","params":{"a":1}} and
// a line feed. A null params_json leaves the member out altogether.
base::Result<std::string> encodeVerbRequest(uint64_t id, std::string_view verb,
                                            const std::string* params_json) {
  std::string out;
  base::json::Encoder e(out);
  e.Put("{\"id\":");
  e.WriteUint(id);
  e.Put(",\"verb\":");
  e.WriteString(verb);
  if (params_json != nullptr) {
    e.Put(",\"params\":");
    TRY(e.WriteRaw(*params_json));
  }
  e.Put('}');
  out.push_back('\n');
  return out;
}

base::Result<base::json::Raw> VerbClient::callEncoded(std::string_view verb,
                                                      const base::Result<std::string>* params,
                                                      base::Duration timeout,
                                                      bool starts_stream) {
  if (!host_.empty()) {
    HostCallGuardFn guard;
    {
      // The guard is copied and then run without the lock, so a slow guard holds up no other
      // client and may itself call SetHostCallGuard.
      std::lock_guard lock(guardMu());
      guard = guardFn();
    }
    if (guard) {
      // Params that failed to encode look like absent ones to the guard; the encoding error is
      // returned further down.
      std::string_view p = (params != nullptr && *params) ? std::string_view(**params) : "";
      TRY(guard(verb, p));
    }
  }

  std::lock_guard lock(callMu_);
  if (broken_) {
    return base::Err(base::Error::Make<verbNotSentError>(
        base::Errorf("%w (%v)", ErrVerbClientBroken(), *broken_)));
  }
  // The number is used up before the params are checked. Encoding errors return before any write,
  // so they leave a gap in the numbers but a usable client.
  uint64_t id = ++nextID_;
  if (params != nullptr && !*params) {
    return base::Err(base::Errorf("failed to encode params: %w", params->error()));
  }
  auto line = encodeVerbRequest(id, verb, params != nullptr ? &**params : nullptr);
  if (!line) return base::Err(base::Errorf("failed to encode request: %w", line.error()));

  conn_->SetWriteTimeout(kWriteLimit);
  if (auto st = conn_->Write(*line); !st) {
    // Part of the line may already be on the wire, and a new request would be glued to it.
    broken_ = st.error();
    return base::Err(base::Error::Make<verbNotSentError>(
        base::Errorf("failed to send request: %w", st.error())));
  }

  conn_->SetReadTimeout(timeout);
  std::string& reply = reply_;
  reply.clear();
  // Runs on every return below, still under callMu_ because the lock was taken first. A buffer of
  // more than 1 MiB is freed, a smaller one is kept for the next call.
  struct release {
    std::string& s;
    ~release() {
      if (s.capacity() > (1u << 20)) std::string().swap(s);
    }
  } keep{reply};
  if (auto st = r_->ReadLineInto(reply, kMaxLineBytes); !st) {
    // After a timeout the reply may still arrive, and the next call would take it for its own. An
    // overlong line also leaves its tail unread, so event reads must stop as well.
    broken_ = st.error();
    if (st.error().SameAs(ErrLineTooLong())) stream_lost_ = st.error();
    return base::Err(base::Errorf("failed to read response: %w", st.error()));
  }

  // Decoded straight into the reply record: the result is handed on as the text it came
  // in, never built into a value tree and written out again.
  replyLine rl;
  if (auto st = base::json::Unmarshal(reply, rl); !st) {
    base::Error e = st.error();
    // Well-formed JSON of the wrong shape, such as [1], gets a plain message; malformed text keeps
    // the decoder's error.
    const char c = firstByte(reply);
    if (c != '{' && c != 'n' && base::json::Valid(reply)) {
      e = base::Error("json: cannot read a reply that is not an object");
    }
    broken_ = e;
    return base::Err(base::Errorf("failed to decode response: %w", e));
  }

  if (!rl.id.text.empty()) {
    const std::string& raw = rl.id.text;  // the value's own text, without white space
    // Compared as text, so for request 2 neither "2" in quotes nor 2.0 passes. A reply without an
    // id is accepted.
    if (raw != std::to_string(id)) {
      base::Error e = base::Errorf("reply %s to request %d", raw, id);
      broken_ = e;
      return base::Err(base::Errorf("%w (%v)", ErrVerbClientBroken(), e));
    }
  }

  if (rl.error) {
    // The reply was read whole, so broken_ stays unset and the next call may go out.
    return base::Err(base::Error::Make<VerbCallError>(rl.error->code, rl.error->message, rl.error->hint));
  }

  if (starts_stream) {
    // The daemon sends only frames after this reply, whether or not its result is readable:
    // a later call would take them for its reply.
    broken_ = stream_lost_ = base::Error("the connection carries a pane stream");
  }
  if (rl.result.text.empty()) rl.result.text = "null";
  return std::move(rl.result);
}

base::Result<std::string> VerbClient::ReadEventLine(base::Duration timeout) {
  std::lock_guard lock(callMu_);
  // Looks at stream_lost_ and not at broken_: a call that timed out bars further calls, but not
  // event reads.
  if (stream_lost_) return base::Err(base::Errorf("%w (%v)", ErrVerbClientBroken(), *stream_lost_));
  if (timeout > base::Duration::zero()) {
    conn_->SetReadTimeout(timeout);
  } else {
    conn_->SetReadDeadline({});
  }
  std::string line;
  if (auto st = r_->ReadLineInto(line, kMaxLineBytes); !st) {
    if (st.error().SameAs(ErrLineTooLong())) broken_ = stream_lost_ = st.error();
    return base::Err(st.error());
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

bool sameSocket(std::string_view a, std::string_view b) {
  // Two empty paths do not match, so an unset variable never counts as the dialled socket.
  if (a.empty() || b.empty()) return false;
  return base::filepath::Clean(a) == base::filepath::Clean(b);
}

base::Result<std::unique_ptr<VerbClient>> DialVerbClientAs(std::string_view client_version) {
  auto path = GetSocketPath();
  if (!path) return base::Err(base::Errorf("failed to get socket path: %w", path.error()));
  return DialVerbClientAt(*path, client_version);
}

base::Result<std::unique_ptr<VerbClient>> DialVerbClientAt(const std::string& socket_path,
                                                           std::string_view client_version) {
  auto conn = Conn::DialUnix(socket_path, kDialLimit);
  if (!conn) return base::Err(base::Errorf("failed to connect to daemon: %w", conn.error()));
  auto reader = std::make_shared<BufReader>(*conn, 4096);
  auto client = std::make_unique<VerbClient>(*conn, reader);

  auto hs = client->handshake(client_version);
  if (!hs) {
    (void)client->Close();
    return base::Err(hs.error());
  }
  client->setDaemon(*hs);

  if (hs->PaneGrants) {
    std::string id = envOr("KELVO_PLUGIN_ID");
    std::string token = envOr("KELVO_PLUGIN_TOKEN");
    // The token goes only to the socket named by KELVO_SOCKET, so another daemon dialled from a
    // plugin's process does not see it. One of id and token is enough to make the call, and a
    // refusal fails the whole dial.
    if ((!id.empty() || !token.empty()) && sameSocket(envOr("KELVO_SOCKET"), socket_path)) {
      auto r = client->Call("pane-grants", paneGrantsParams{id, token});
      if (!r) {
        (void)client->Close();
        return base::Err(base::Errorf(
            "this process belongs to plugin %s, and the daemon did not take its token: %w", id,
            r.error()));
      }
    }
  }
  return client;
}

}  // namespace kelvo::session
