/*
 * Opens a verb connection with the "hello" call and sorts its failures: a refused terminal value
 * is retried, a daemon without the verb is accepted, and a protocol refusal or a hang-up becomes a
 * ProtocolMismatchError. For a hang-up, handshake goes through errorFromConnectionGone, which
 * opens a second connection and speaks the old binary protocol to learn the daemon's version and
 * session count. ProtocolMismatchError::Message then builds its text from whichever fields could
 * be filled.
 */
#include "internal/session/hello.h"

#include <unistd.h>

#include <cerrno>

#include "base/file.h"
#include "base/format.h"
#include "internal/plural/plural.h"
#include "internal/session/frames.h"
#include "internal/session/socket.h"
#include "internal/termenv/termenv.h"

namespace kelvo::session {
namespace {

// Given separately to the dial, the write and the read, so it does not bound the probe as a whole.
constexpr base::Duration kProbeLimit = std::chrono::seconds(5);

bool refusesTermParam(const VerbCallError& e) {
  if (e.ErrorCode() != "invalid_params" || !e.hint()) return false;
  return e.hint()->param == "term" || e.hint()->param == "color_term";
}

// A hang-up on "hello": a daemon of the old binary protocol, which the probe asks for its
// version and sessions. Without a welcome the daemon may as well be at its connection limit
// (the probe is closed as fast), and the error says so beside the mismatch.
base::Error errorFromConnectionGone(std::string_view client_version, const base::Error& cause) {
  auto m = std::make_shared<ProtocolMismatchError>();
  m->ClientVersion = std::string(client_version);
  m->ClientProtocol = kClientProtocol;
  m->DaemonPID = GetDaemonPID();
  m->Cause_ = cause;
  // A failed probe does not replace the error: its own cause is dropped and the hang-up stays in
  // Cause_. DaemonProtocol stays 0 in both branches, so the text names no protocol numbers and
  // blames an upgrade.
  if (auto welcome = probeLegacyDaemon(client_version)) {
    m->DaemonVersion = welcome->Version;
    m->Sessions = static_cast<int64_t>(welcome->SessionNames.size());
  } else {
    m->MaybeAtLimit = true;
  }
  return base::Error(std::shared_ptr<const base::ErrorDetail>(std::move(m)));
}

}  // namespace

std::string ProtocolMismatchError::Message() const {
  std::string s = "The running KELVO daemon does not speak this client's control protocol";
  if (!DaemonVersion.empty() && !ClientVersion.empty()) {
    s += base::Sprintf(" (daemon %s, client %s)", DaemonVersion, ClientVersion);
  } else if (!DaemonVersion.empty()) {
    s += base::Sprintf(" (daemon %s)", DaemonVersion);
  } else if (!ClientVersion.empty()) {
    s += base::Sprintf(" (client %s)", ClientVersion);
  }
  if (DaemonProtocol > 0 && ClientProtocol > 0) {
    s += base::Sprintf(", protocol %d against %d", DaemonProtocol, ClientProtocol);
  }
  // Zero means unknown, so a client protocol of 0 must not count as older than a daemon's 3. With
  // 1 against 2 the daemon is newer; with 1 against an unknown 0 the other branch is taken.
  if (ClientProtocol > 0 && ClientProtocol < DaemonProtocol) {
    s += ".\nMost likely cause: the daemon is newer than this binary, so an older kelvo is on "
         "the path.";
    s += "\nFix: upgrade kelvo, or run 'kelvo kill-server' and start again with the version you "
         "want.";
  } else {
    s += ".\nMost likely cause: KELVO was upgraded while the daemon kept running, so the old "
         "daemon is still serving the socket.";
    s += "\nFix: run 'kelvo kill-server', then run this command again.";
  }
  if (MaybeAtLimit) s += "\n" + std::string(kMaybeAtLimit);
  if (Sessions > 0) {
    s += base::Sprintf(
        "\nNote: the daemon is holding %s. %s saved and restored when it restarts (see 'kelvo "
        "resurrect').",
        plural::Count(Sessions, "session"), Sessions == 1 ? "It is" : "They are");
  }
  if (DaemonPID > 0) s += base::Sprintf("\nDaemon PID: %d.", DaemonPID);
  return s;
}

HelloTerm helloTerm() {
  termenv::TermEnv t = termenv::DetectTerm();
  // A "dumb" type is still announced when standard output is a terminal. Otherwise the color value
  // is dropped along with it.
  if (t.term == "dumb" && isatty(STDOUT_FILENO) == 0) return {};
  return {t.term, t.color_term};
}

bool isConnectionGone(const base::Error& err) {
  // Walking the causes finds a sentinel that callers have wrapped in their own message.
  for (const base::Error* e = &err; e != nullptr; e = e->Cause()) {
    if (e->SameAs(ErrEOF()) || e->SameAs(ErrUnexpectedEOF()) ||
        e->SameAs(ErrClosedConnection())) {
      return true;
    }
  }
  int en = base::ErrnoOf(err);
  if (en == ECONNRESET || en == EPIPE) return true;
  // Last resort for errors that carry neither a sentinel nor an errno. The match is case-sensitive
  // and may fall anywhere in the text.
  std::string text = err.Message();
  for (const char* s : {"EOF", "connection reset", "broken pipe", "closed network connection"}) {
    if (text.find(s) != std::string::npos) return true;
  }
  return false;
}

base::Result<WelcomePayload> probeLegacyDaemon(std::string_view client_version) {
  std::string path = TRY(GetSocketPath());
  return probeLegacyDaemonAt(path, client_version);
}

base::Result<WelcomePayload> probeLegacyDaemonAt(const std::string& socket_path,
                                                 std::string_view client_version) {
  auto conn = TRY(Conn::DialUnix(socket_path, kProbeLimit));
  // Closes the connection on the early returns of TRY too. The guard is declared after conn and so
  // is destroyed first, while its plain pointer is still valid.
  struct closer {
    Conn* c;
    ~closer() { (void)c->Close(); }
  } close_on_exit{conn.get()};

  HelloPayload hello;
  hello.Version = std::string(client_version);
  hello.Term = "dumb";
  hello.Width = 80;
  hello.Height = 24;
  hello.PreferredCodec = kLegacyCodecName;
  Message m = TRY(NewMessage(kMsgHello, &hello));
  conn->SetWriteTimeout(kProbeLimit);
  TRY(WriteMessage(*conn, m));
  conn->SetReadTimeout(kProbeLimit);
  Message reply = TRY(ReadMessage(*conn));
  // A welcome may come as type 23 or 22, and both are decoded as the same record. The check has to
  // come before the decoding, which accepts an empty payload of another type.
  if (reply.Type != kMsgWelcome && reply.Type != kMsgReservedCapturePane) {
    return base::Err(base::Errorf("expected welcome, got message type %d", reply.Type));
  }
  WelcomePayload welcome;
  TRY(decodePayload(reply.Payload, welcome));
  return welcome;
}

base::Result<DaemonHandshake> VerbClient::handshake(std::string_view client_version) {
  HelloTerm t = helloTerm();
  base::json::Value params;
  params.Set("client", "kelvo");
  params.Set("version", std::string(client_version));
  params.Set("protocol", kClientProtocol);
  base::json::Value with_term = params;
  with_term.Set("term", t.term);
  with_term.Set("color_term", t.color_term);

  auto r = Call("hello", with_term);
  if (!r) {
    // One retry at most, on the same connection. params was kept without the terminal keys for
    // this; a refusal of another parameter is not retried.
    if (auto* ve = r.error().As<VerbCallError>(); ve != nullptr && refusesTermParam(*ve)) {
      r = Call("hello", params);
    }
  }
  if (!r) {
    const base::Error& err = r.error();
    // Judges the retry's error as well as the first one. A VerbCallError is an answer from the
    // daemon, so it is handled before isConnectionGone, whose text search could otherwise match
    // words in the daemon's own message.
    if (auto* ve = err.As<VerbCallError>()) {
      // An empty record counts as success, so such a daemon stays usable.
      if (ve->ErrorCode() == "unknown_verb") return DaemonHandshake{};
      if (ve->ErrorCode() == "protocol_mismatch") {
        auto m = std::make_shared<ProtocolMismatchError>();
        m->ClientVersion = std::string(client_version);
        m->ClientProtocol = kClientProtocol;
        m->Cause_ = err;
        return base::Err(base::Error(std::shared_ptr<const base::ErrorDetail>(std::move(m))));
      }
      return base::Err(err);
    }
    if (isConnectionGone(err)) {
      // An old binary-protocol daemon hangs up on a JSON line; ask it in its own terms.
      return base::Err(errorFromConnectionGone(client_version, err));
    }
    return base::Err(err);
  }
  DaemonHandshake hs;
  if (auto st = base::json::Unmarshal(r->text, hs); !st) {
    return base::Err(base::Errorf("failed to decode daemon handshake: %w", st.error()));
  }
  return hs;
}

}  // namespace kelvo::session
