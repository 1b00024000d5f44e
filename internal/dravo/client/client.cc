/*
 * Runs one app's conversation with a kelvo daemon over several connections. Connect and its
 * siblings dial and hand the result to newClient, which builds the client around that call
 * connection. Verb calls then take one of three paths: verb shares the call connection under mu_,
 * Verb shares a lazily dialled presence connection under its own lock, and LongVerb dials afresh
 * and closes afterwards. Detached tasks, such as the host watch, wait on the shared closed-queue,
 * which end closes once, whether through Close, the destructor or a network failure seen by verb.
 */
#include "internal/dravo/client/client.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "base/clock.h"
#include "base/file.h"
#include "base/format.h"
#include "internal/session/host_conn.h"
#include "internal/session/wire_conn.h"

namespace dravo::client {

namespace ks = kelvo::session;

namespace {

// An unset variable and one set to nothing look the same to callers.
std::string envValue(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// Starts a task of its own that nobody waits for; what it needs it holds itself.
void goDetached(std::function<void()> f) { std::thread(std::move(f)).detach(); }

}  // namespace

const std::string& Version() {
  // Read once at the first call, so a later change of the environment has no effect. The string is
  // never freed, which keeps the reference valid for detached tasks during exit.
  static const std::string* v = [] {
    std::string e = envValue("DRAVO_VERSION");
    return new std::string(e.empty() ? DRAVO_BUILD_VERSION : e);
  }();
  return *v;
}

// Hands out the hook itself, so start-up assigns through the reference. Until then it is empty and
// tests false, and Connect starts nothing.
std::function<base::Status()>& StartDaemon() {
  static auto* hook = new std::function<base::Status()>();
  return *hook;
}

const base::Error& ErrNotHuman() {
  static const base::Error& e = *new base::Error("the daemon does not take this app as the person");
  return e;
}

const base::Error& ErrVersion() {
  static const base::Error& e = *new base::Error("the kelvo daemon is of another version");
  return e;
}

bool debugStreams() {
  static const bool on = !envValue("DRAVO_DEBUG_STREAMS").empty();
  return on;
}

const base::Regex& unknownEventType() {
  static constinit base::LazyRegex re("unknown event type ([a-z0-9-]+)");
  return *re;
}

std::string OldDaemonError::Message() const {
  // Version here is the daemon's, which verb passes in from App, not this client's own.
  return base::Sprintf(
      "The running kelvo daemon (%s) is too old for this: it has no %s. Restart it with "
      "Settings > kelvo daemon > Restart, or run: kelvo restart-server.",
      Version, Verb);
}

base::Status Host::Dial() const {
  return base::Err("dravo reaches other machines through the kelvo daemon's links");
}

base::Status Local::Dial() const {
  return base::Err("dravo reaches the daemon through its verbs");
}

// An absent LoadOK counts as true; infinity and NaN count as unknown.
bool HostReport::LoadKnown() const { return Cores > 0 && LoadOK.value_or(true) && std::isfinite(Load1); }

float HostReport::LoadShare() const {
  // This must come first: it rules out a zero divisor, a clamp whose upper bound lies below 0, and
  // a NaN load.
  if (!LoadKnown()) return 0;
  // Held within the cores before it narrows: a far larger load is no float.
  const double load = std::clamp(Load1, 0.0, static_cast<double>(Cores));
  // With 4 cores, a load of 9 is clamped to 4 and gives 1.0, and a load of -1 is clamped to 0 and
  // gives 0.
  return std::min(static_cast<float>(load) / static_cast<float>(Cores), 1.0f);
}

// The NULs keep the parts apart: host "a" with session "bc" and host "ab" with session "c" would
// otherwise run together. An empty host still leaves its separator.
std::string Agent::Key() const {
  std::string k = Host;
  k.push_back('\0');
  k += Session;
  k.push_back('\0');
  k += Window;
  return k;
}

void DoneQueue::Close() {
  {
    // Set under the lock so that a waiter between testing the flag and going to sleep cannot miss
    // the change.
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  cv_.notify_all();
}

bool DoneQueue::Closed() const {
  std::lock_guard lock(mu_);
  return closed_;
}

void DoneQueue::Wait() const {
  std::unique_lock lock(mu_);
  // Returns at once when already closed, so a task that starts waiting late does not hang.
  cv_.wait(lock, [&] { return closed_; });
}

bool isNetworkError(const base::Error& err) {
  // Walks the causes because the session error may be wrapped inside another one.
  for (const base::Error* e = &err; e != nullptr; e = e->Cause()) {
    if (e->SameAs(ks::ErrEOF()) || e->SameAs(ks::ErrUnexpectedEOF()) ||
        e->SameAs(ks::ErrClosedConnection()) || e->SameAs(ks::ErrDeadlineExceeded())) {
      return true;
    }
  }
  // No session error matched, so the system's error number decides; an error without one of these
  // is not a dropped connection.
  switch (base::ErrnoOf(err)) {
    case ECONNRESET:
    case EPIPE:
    case ENOTCONN:
    case ECONNREFUSED:
    case ETIMEDOUT:
      return true;
    default:
      return false;
  }
}

// --- Connecting ----------------------------------------------------------------------------

base::Result<std::shared_ptr<Client>> newClient(std::unique_ptr<VerbClient> vc,
                                                std::string host) {
  // The constructor is private and open only to friends, which std::make_shared is not.
  std::shared_ptr<Client> c(new Client());
  c->host_ = std::move(host);
  c->Version = proto::kVersion;
  // Our own version stands in until the handshake is looked at, so App still has a text when the
  // daemon names no version.
  c->App = client::Version();
  const ks::DaemonHandshake& hs = vc->Daemon();
  c->PID = static_cast<int>(hs.PID);
  if (!hs.DaemonVersion.empty()) c->App = hs.DaemonVersion;
  c->vc_ = std::move(vc);
  c->st_ = newStateKeeper(c.get());
  return c;
}

// Only then can starting a daemon help. A daemon that answered and failed the handshake is
// running already.
bool nothingListens(const base::Error& err) {
  // ENOENT: no socket file. ECONNREFUSED: a file with no listener behind it. ENOTDIR: part of the
  // path is not a directory.
  switch (base::ErrnoOf(err)) {
    case ENOENT:
    case ECONNREFUSED:
    case ENOTDIR:
      return true;
    default:
      return false;
  }
}

base::Result<std::shared_ptr<Client>> Connect(bool noStart) {
  auto vc = ks::DialVerbClientAs(Version());
  // All four must hold before a start is tried. A missing socket (ENOENT) leads to a start and one
  // second dial; a failed handshake goes straight back to the caller.
  if (!vc && !noStart && StartDaemon() && nothingListens(vc.error())) {
    if (auto st = StartDaemon()(); !st) {
      // The dial's own failure first: it is what went wrong before the start was tried.
      return base::Err(base::Errorf("%v; could not start the kelvo daemon: %w", vc.error(),
                                    st.error()));
    }
    vc = ks::DialVerbClientAs(Version());
  }
  if (!vc) return base::Err(vc.error());
  return newClient(std::move(*vc), "");
}

base::Result<std::shared_ptr<Client>> ConnectHost(std::string_view host) {
  auto vc = TRY(ks::DialVerbClientThroughHost(host, Version()));
  return newClient(std::move(vc), std::string(host));
}

base::Result<std::shared_ptr<Client>> ConnectVia(const Dialer& d) {
  // Only the concrete type picks the route; Dial is not called. Any other Dialer gets the error
  // below.
  if (auto* h = dynamic_cast<const client::Host*>(&d)) return ConnectHost(h->name);
  if (auto* l = dynamic_cast<const Local*>(&d)) return Connect(l->NoStart);
  return base::Err("other machines are reached through the kelvo daemon's hosts");
}

base::Result<std::unique_ptr<VerbClient>> Client::dialHost() {
  // The qualifier is needed: the inherited member Version would hide the function of that name.
  if (host_.empty()) return ks::DialVerbClientAs(client::Version());
  return ks::DialVerbClientThroughHost(host_, client::Version());
}

Client::~Client() {
  // A client dropped without Close still ends, so its watchers stop and let go of their
  // connections.
  end();
  if (vc_) (void)vc_->Close();
}

// --- Life cycle ----------------------------------------------------------------------------

void Client::OnEvent(std::function<void(const proto::Message&)> fn) {
  std::lock_guard lock(mu_);
  onEvent_ = std::move(fn);
}

void Client::emit(const proto::Message& m) {
  std::function<void(const proto::Message&)> fn;
  {
    std::lock_guard lock(mu_);
    // Copied so that the receiver runs without mu_. It may then call OnEvent or verb, which take
    // the same non-recursive lock. A receiver replaced at this moment can still get this one
    // message.
    fn = onEvent_;
  }
  if (fn) fn(m);
}

void Client::end() {
  // Close, the destructor and the task started by verb can all arrive here, even at once; only the
  // first closes the queue.
  std::call_once(once_, [&] { closed_->Close(); });
}

base::Status Client::Close() {
  // Ending comes first, so watchers wake even while a running verb holds mu_. closeCockpit takes
  // mu_ itself and so must run before the lock below.
  end();
  closeCockpit();
  std::lock_guard lock(mu_);
  if (vcClosed_) {
    // A second Close reports an error that wraps ErrClosedConnection and leaves the connection
    // alone.
    return base::Err(base::Errorf("close of the call connection: %w", ks::ErrClosedConnection()));
  }
  vcClosed_ = true;
  return vc_->Close();
}

// --- App methods ---------------------------------------------------------------------------

base::Result<base::json::Raw> Client::callRaw(std::string_view method,
                                              const base::json::Value& params) {
  return dispatch(method, params);
}

void Client::Go(std::string method, base::json::Value params,
                std::function<void(base::Status)> fn) {
  // The captured self keeps the client alive until the method and fn are done. This needs a client
  // owned by a shared_ptr. fn runs on the detached thread, not the caller's.
  goDetached([self = shared_from_this(), method = std::move(method), params = std::move(params),
              fn = std::move(fn)] {
    base::Status st;
    if (auto r = self->callRaw(method, params); !r) st = base::Err(r.error());
    if (fn) fn(st);
  });
}

std::string Client::DaemonOS() {
  std::lock_guard lock(mu_);
  return vc_ ? vc_->Daemon().OS : std::string();
}

// --- Verbs ---------------------------------------------------------------------------------

base::Result<base::json::Raw> Client::verb(std::string_view name, const Params& params) {
  base::Result<base::json::Raw> r;
  {
    // Held for the whole round trip, so verbs here go one at a time, and OnEvent, emit and
    // DaemonOS wait for the reply too.
    std::lock_guard lock(mu_);
    r = params ? vc_->Call(name, *params) : vc_->Call(name);
  }
  if (r) return r;
  const base::Error& err = r.error();
  // Only this code is turned into the advice to restart. Other refusals by the daemon return
  // unchanged and leave the client running.
  if (auto* ve = err.As<ks::VerbCallError>(); ve != nullptr && ve->ErrorCode() == "unknown_verb") {
    return base::Err(base::Error::Make<OldDaemonError>(std::string(name), App));
  }
  // A call connection out of step stays unusable: ending lets the app dial again.
  if (isNetworkError(err) || err.Is(ks::ErrVerbClientBroken())) {
    // Ending may wait for nothing, but the caller must not wait for it either.
    goDetached([self = shared_from_this()] { self->end(); });
  }
  return r;
}

// Returns the shared presence connection, dialling and attaching on first use or after Verb
// dropped it. A failure stores nothing, so the next call tries again.
base::Result<std::shared_ptr<cockpitConn>> Client::cockpit() {
  std::shared_ptr<cockpitConn> ck;
  {
    std::lock_guard lock(mu_);
    if (!ck_) ck_ = std::make_shared<cockpitConn>();
    ck = ck_;
  }
  // Kept through the dial and the attach, so callers arriving together wait and share one
  // connection. mu_ is already released, so the call connection is not held up.
  std::lock_guard lock(ck->mu);
  if (ck->vc) return ck;
  std::shared_ptr<VerbClient> vc = TRY(dialHost());
  auto reply = vc->Call("attach-presence");
  if (!reply) {
    (void)vc->Close();
    return base::Err(reply.error());
  }
  base::json::Value v;
  // A reply that is no JSON object, or has no nonce in it, means the presence was not granted.
  bool ok = base::json::Unmarshal(reply->text, v).has_value() && v.IsObject();
  std::string nonce = ok ? v["human_nonce"].string_value() : "";
  if (!ok || nonce.empty()) {
    (void)vc->Close();
    return base::Err(ErrNotHuman());
  }
  ck->vc = std::move(vc);
  ck->nonce = std::move(nonce);
  return ck;
}

base::Result<base::json::Raw> Client::Verb(std::string_view name, Params params, bool human) {
  std::shared_ptr<cockpitConn> ck = TRY(cockpit());
  std::shared_ptr<VerbClient> vc;
  std::string nonce;
  {
    // Both are copied under one lock so they belong together. The call runs without it, and the
    // shared pointer keeps the connection object alive if another task clears ck meanwhile.
    std::lock_guard lock(ck->mu);
    vc = ck->vc;
    nonce = ck->nonce;
  }
  // closeCockpit can clear the connection between cockpit returning and the lock above.
  if (!vc) return base::Err(ErrNotHuman());
  if (human) {
    // A verb without parameters gets an empty object to carry the nonce.
    if (!params) params.emplace();
    (*params)["human_nonce"] = nonce;
  }
  auto r = params ? vc->Call(name, *params) : vc->Call(name);
  if (!r) {
    const base::Error& err = r.error();
    bool daemonErr = err.As<ks::VerbCallError>() != nullptr;
    // A refusal by the daemon leaves the connection usable, unless it is marked broken. Any other
    // failure drops it; this verb is not repeated, but the next one dials anew.
    if (err.Is(ks::ErrVerbClientBroken()) || !daemonErr) {
      std::lock_guard lock(ck->mu);
      // Another caller may have replaced the connection since. Without this test, a late failure
      // on the old one would throw away the new one.
      if (ck->vc == vc) {
        (void)vc->Close();
        ck->vc.reset();
        ck->nonce.clear();
      }
    }
  }
  return r;
}

base::Result<std::string> Client::HumanNonce() {
  std::shared_ptr<cockpitConn> ck = TRY(cockpit());
  std::lock_guard lock(ck->mu);
  return ck->nonce;
}

void Client::closeCockpit() {
  std::shared_ptr<cockpitConn> ck;
  {
    std::lock_guard lock(mu_);
    // Only the pointer is copied under mu_. Waiting for ck->mu with mu_ held would block the whole
    // client while cockpit dials.
    ck = ck_;
  }
  if (!ck) return;
  std::lock_guard lock(ck->mu);
  if (ck->vc) (void)ck->vc->Close();
  ck->vc.reset();
  ck->nonce.clear();
}

base::Result<base::json::Raw> Client::LongVerb(std::string_view name, const Params& params,
                                               base::Duration timeout) {
  // Its own connection lets a slow reply hold up no other verb, and a failure here does not end
  // the client.
  std::unique_ptr<VerbClient> vc = TRY(dialHost());
  auto r = params ? vc->CallWithTimeout(name, *params, timeout) : vc->CallWithTimeout(name, timeout);
  (void)vc->Close();
  return r;
}

// --- Agents and hosts ----------------------------------------------------------------------

namespace {

struct agentList {
  std::vector<Agent> agents;
};
BASE_JSON_FIELDS(agentList, (agents, "agents"))

struct attentionList {
  std::vector<AttentionItem> items;
};
BASE_JSON_FIELDS(attentionList, (items, "items"))

struct hostList {
  std::vector<HostReport> hosts;
  // Optional, since the reply may carry no load.
  std::optional<HostReport> load;
};
BASE_JSON_FIELDS(hostList, (hosts, "hosts"), (load, "load"))

}  // namespace

base::Result<Client::AgentsResult> Client::Agents(base::Status* attention_err) {
  AgentsResult out;
  agentList al;
  TRY(VerbInto("list-agents", base::json::Object{{"all_sessions", true}}, false, &al));
  out.agents = std::move(al.agents);
  attentionList items;
  auto st = VerbInto("list-attention", base::json::Object{{"include_snoozed", true}}, false,
                     &items);
  if (!st) {
    // The call still succeeds, with empty items. attention_err is written only on failure, so the
    // caller must start it as a success.
    if (attention_err) *attention_err = st;
    return out;
  }
  out.items = std::move(items.items);
  return out;
}

base::Result<Client::HostsResult> Client::Hosts() {
  base::json::Raw raw = TRY(verb("list-hosts"));
  hostList hl;
  TRY(base::json::Unmarshal(raw.text, hl));
  HostsResult out;
  out.hosts = std::move(hl.hosts);
  // Without it the report keeps its defaults; Cores is then 0 and LoadKnown false.
  if (hl.load) out.load = *hl.load;
  return out;
}

base::Status Client::RetryHost(std::string_view name) {
  TRY(verb("retry-host", base::json::Object{{"host", std::string(name)}}));
  return base::Ok();
}

void Client::WatchHosts(std::function<void()> fn) {
  // The watch holds the closed-queue and its own connection, never the client, so a client
  // nobody closes can still be freed.
  std::shared_ptr<DoneQueue> done = closed_;
  // Held weakly and locked only for the dial, so the watch does not keep the client from being
  // freed.
  std::weak_ptr<Client> weak = weak_from_this();
  base::Scheduler* sched = st_->scheduler;
  goDetached([weak, done, sched, fn = std::move(fn)] {
    std::shared_ptr<VerbClient> vc;
    {
      std::shared_ptr<Client> self = weak.lock();
      if (!self) return;
      auto d = self->dialHost();
      // The watch gives up silently here: fn is not called and no further dial is tried.
      if (!d) return;
      vc = std::move(*d);
    }
    // Closes the connection when the client ends, to release the read loop below.
    goDetached([done, vc] {
      done->Wait();
      (void)vc->Close();
    });
    if (!vc->Call("subscribe", subscribeParams{{"host-changed"}})) {
      (void)vc->Close();
      return;
    }
    // The closed-queue watcher ends the loop; a burst of reports gives one call.
    auto wake = std::make_shared<coalescer>(std::chrono::milliseconds(50));
    goDetached([done, wake, fn, sched] {
      wake->Run(*sched, [&] {
        // A wake-up may still be pending when the client ends; this keeps it from reaching fn.
        if (!done->Closed()) fn();
      });
    });
    goDetached([done, wake] {
      done->Wait();
      wake->Close();
    });
    // The line's content is ignored: each one only says that something changed, and fn has to
    // fetch the reports itself. A failed read ends the watch without dialling again.
    while (true) {
      auto line = vc->ReadEventLine();
      if (!line) {
        (void)vc->Close();
        return;
      }
      wake->Wake();
    }
  });
}

}  // namespace dravo::client
