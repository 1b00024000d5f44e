// Bound services for pages: binding and its signature rules, page calls, replies, channels
// and the framework's window service.

#include "vexa/services.h"

#include <map>
#include <thread>

#include "base/log.h"
#include "vexa/mainloop.h"
#include "vexa/plugins.h"
#include "vexa/window_internal.h"

namespace vexa {

// The page calls of one window: at most kMaxCallTasks run at once, the rest wait in order.
// A task that finds nothing to do waits a little for the next call before it ends, so a
// page calling in a loop does not pay for a new thread each time. One of them first watches
// for the next call without sleeping, for a moment: a page awaiting its calls one after
// another sends the next within that, and waking a sleeping thread costs more than the call.
struct callTasks {
  std::mutex mu;
  std::condition_variable wake;
  int running = 0;  // tasks alive, busy or waiting for a call
  int idle = 0;     // tasks waiting for a call and not yet woken
  int woken = 0;    // wake-ups handed to idle tasks and not yet taken
  std::deque<std::function<void()>> waiting;
  bool watching = false;            // a task watches for the next call
  std::atomic<bool> handed{false};  // and it was given one
};

namespace {

// kAskEvery must not exceed this window. Otherwise a sender could fill the window with no
// acknowledgement asked for, and nothing but a close would wake it.
constexpr int64_t kChannelWindow = 1 << 20;  // unacknowledged bytes before a sender waits
constexpr int64_t kAskEvery = 1 << 19;       // bytes between acknowledgement requests
constexpr size_t kMaxEarlyCloses = 1024;

std::string quote(std::string_view s) { return base::json::Marshal(std::string(s)).value_or("\"\""); }

struct serviceEntry {
  std::string name;
  bool internal = false;
  std::vector<std::shared_ptr<const boundMethod>> methods;
};

struct ipcRegistry {
  std::shared_mutex mu;
  std::vector<serviceEntry> services;
  std::map<std::string, std::shared_ptr<const boundMethod>> methods;
};
// The registry is not deleted, so detached call tasks still running at process exit can use it.
ipcRegistry& ipc() {
  static auto* r = new ipcRegistry();
  return *r;
}

// Accepts ASCII letters, _ and $, with digits after the first character: $a1 passes, 1a does not.
// A dot is refused too, which keeps "service.method" keys unambiguous.
bool identifier(const std::string& s) {
  if (s.empty()) return false;
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    if (letter || (i > 0 && c >= '0' && c <= '9')) continue;
    return false;
  }
  return true;
}

bool holds(const typeInfo& t, std::set<const typeInfo*>& seen) {
  if (t.kind == typeKind::Channel) return true;
  // A type met before adds nothing new, and stopping there ends the walk on types that contain
  // themselves.
  if (!seen.insert(&t).second) return false;
  if (t.key != nullptr && holds(*t.key, seen)) return true;
  if (t.elem != nullptr && holds(*t.elem, seen)) return true;
  for (const auto& f : t.fields) {
    if (f.typ != nullptr && holds(*f.typ, seen)) return true;
  }
  return false;
}

bool channelParam(const typeInfo& t) { return t.kind == typeKind::Ref && t.elem != nullptr && t.elem->kind == typeKind::Channel; }

base::Status registerService(serviceEntry s) {
  auto& r = ipc();
  std::unique_lock lock(r.mu);
  for (const auto& e : r.services) {
    if (e.name == s.name) return base::Err(base::Errorf("vexa: a service named %s is already bound", s.name));
  }
  for (const auto& m : s.methods) r.methods[s.name + "." + m->name] = m;
  r.services.push_back(std::move(s));
  return base::Ok();
}

constexpr auto kCallTaskLinger = std::chrono::seconds(2);
constexpr auto kCallTaskWatch = std::chrono::microseconds(500);

// Hands a call to the watching task, a waiting one, or a new one while slots are free; else
// it waits. Whether a task that was there took it.
bool runCall(const std::shared_ptr<callTasks>& tasks, std::function<void()> fn) {
  {
    std::lock_guard lock(tasks->mu);
    tasks->waiting.push_back(std::move(fn));
    if (tasks->watching && !tasks->handed.load(std::memory_order_relaxed)) {
      tasks->handed.store(true, std::memory_order_release);
      return true;
    }
    if (tasks->idle > 0) {
      // Lowered here and not by the woken task, so a second call arriving before it wakes does not
      // count on it. With one idle task and two quick calls, the first leaves idle at 0 and woken
      // at 1, and the second starts a new task.
      tasks->idle--;
      tasks->woken++;
      tasks->wake.notify_one();
      return true;
    }
    // At the limit the call stays queued, and a busy task picks it up when its current call ends.
    if (tasks->running >= kMaxCallTasks) return false;
    tasks->running++;
  }
  std::thread([tasks] {
    std::unique_lock lock(tasks->mu);
    for (;;) {
      if (!tasks->waiting.empty()) {
        auto next = std::move(tasks->waiting.front());
        tasks->waiting.pop_front();
        lock.unlock();
        next();
        next = nullptr;  // its captures go before the lock is taken again
        lock.lock();
        continue;
      }
      if (!tasks->watching) {
        tasks->watching = true;
        tasks->handed.store(false, std::memory_order_relaxed);
        lock.unlock();
        auto until = std::chrono::steady_clock::now() + kCallTaskWatch;
        while (!tasks->handed.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
          spinPause();
        }
        lock.lock();
        tasks->watching = false;
        // The queue decides, not handed: a call may have arrived between the timeout and the lock,
        // and a handed call may already have been taken by a task that just finished another.
        if (!tasks->waiting.empty()) continue;
      }
      tasks->idle++;
      // The predicate filters out spurious wake-ups, and a wake-up handed over just as the time
      // runs out is still taken. On a real timeout woken is 0, so no call counts on this task and
      // it may end.
      if (!tasks->wake.wait_for(lock, kCallTaskLinger, [&] { return tasks->woken > 0; })) {
        tasks->idle--;
        tasks->running--;
        return;
      }
      tasks->woken--;
    }
  }).detach();
  return false;
}

// One call as the page sends it: id and k go back in the reply, k also marks the call's channels,
// and m is the "service.method" key. Arguments stay raw until they are decoded into the method's
// parameter types.
struct callMessage {
  int64_t id = 0;
  std::string k, m;
  std::vector<rawValue> a;
};
BASE_JSON_FIELDS(callMessage, (id, "id"), (k, "k"), (m, "m"), (a, "a"))

}  // namespace

// --- channels -------------------------------------------------------------------------------

channelState::channelState(std::weak_ptr<Window> w, int64_t id, std::string token, std::shared_ptr<std::stop_source> call)
    : w_(std::move(w)), id_(id), token_(std::move(token)), call_(std::move(call)) {
  // Shared opening of the channel's messages, left unclosed so that sending just adds a value and
  // a brace. For channel 7 with token x, head_ is {"t":"chan","c":7,"k":"x","p": and ackHead_ has
  // "a":1 before "p".
  std::string base = R"({"t":"chan","c":)" + std::to_string(id_) + R"(,"k":)" + quote(token_);
  head_ = base + R"(,"p":)";
  ackHead_ = base + R"(,"a":1,"p":)";
}

void channelState::watch() {
  // The watcher closes from a task of its own: the context may end under this channel's lock.
  std::weak_ptr<channelState> weak = weak_from_this();
  // A stop_callback runs at once if stop was already requested, so a late watch still closes the
  // channel. The channel is held weakly because it owns the callback; a strong pointer would keep
  // both alive.
  auto cb = std::make_unique<std::stop_callback<std::function<void()>>>(call_->get_token(), std::function<void()>([weak] {
    std::thread([weak] {
      if (auto c = weak.lock()) c->close(contextEnd);
    }).detach();
  }));
  std::lock_guard lock(mu_);
  if (closed_) return;  // removed at once
  stop_ = std::move(cb);
}

base::Status channelState::send(std::string value) {
  auto w = w_.lock();
  std::unique_lock lock(mu_);
  // The main thread is not made to wait here, so its sends can run past the window. Other threads
  // block until an acknowledgement or a close wakes them.
  if (!isMainThread()) {
    cond_.wait(lock, [&] { return closed_ || sent_ - taken_ < kChannelWindow; });
  }
  // The stop is checked directly as well, since the watcher closes from another thread and closed_
  // may lag behind.
  if (closed_ || call_->stop_requested() || !w) return base::Err(ErrChannelClosed());
  seq_++;
  sent_ += static_cast<int64_t>(head_.size() + value.size() + 2);
  // An acknowledgement is asked for with the message that brings the count to 524288 bytes or more
  // since the last request. The pair filed below records which message number frees the window up
  // to which byte.
  bool ask = sent_ - asked_ >= kAskEvery;
  if (ask) {
    asked_ = sent_;
    asks_.emplace_back(seq_, sent_);
  }
  // Queued under mu_, so messages from several threads are enqueued in the order of their numbers.
  w->enqueue(pageMessage{ask ? ackHead_ : head_, std::move(value), "}"}, false);
  return base::Ok();
}

void channelState::ack(int64_t n) {
  {
    std::lock_guard lock(mu_);
    // An acknowledgement covers everything up to n. With asks (10, 530000) and (20, 1060000) open,
    // n = 15 sets taken_ to 530000 and leaves the second open.
    while (!asks_.empty() && asks_.front().first <= n) {
      taken_ = asks_.front().second;
      asks_.pop_front();
    }
  }
  cond_.notify_all();
}

bool channelState::isClosed() {
  std::lock_guard lock(mu_);
  return closed_;
}

void channelState::close(reason r) {
  // Declared outside the lock so that the callback is destroyed after mu_ is released: its
  // destructor waits for a callback running on another thread.
  std::unique_ptr<std::stop_callback<std::function<void()>>> stop;
  {
    std::lock_guard lock(mu_);
    // Comes before the closed_ check, so a close from the page ends the call even when another
    // close got in first. request_stop runs the registered callbacks on this thread while mu_ is
    // held, so a watcher calling close directly would lock mu_ twice.
    if (r == pageClose) call_->request_stop();
    if (closed_) return;
    closed_ = true;
    if (r == appClose) {
      if (auto w = w_.lock()) {
        std::string end = head_.substr(0, head_.size() - std::string_view(R"(,"p":)").size());
        w->enqueue(pageMessage{end, "", R"(,"end":true})"}, false);
      }
    }
    stop = std::move(stop_);
  }
  cond_.notify_all();
  stop.reset();
  if (auto w = w_.lock()) {
    // A newer channel may sit under the same id by now, so the entry is erased only if it is this
    // one. Since close takes the window's lock here, it must not be called with that lock held.
    std::lock_guard lock(w->mu_);
    auto it = w->channels_.find(id_);
    if (it != w->channels_.end() && it->second.get() == this) w->channels_.erase(it);
  }
}

std::shared_ptr<channelState> newChannel(Window& w, const PageContextPtr& page, std::shared_ptr<std::stop_source> call,
                                         int64_t id, const std::string& token) {
  auto c = std::make_shared<channelState>(w.weak_from_this(), id, token, std::move(call));
  bool early = false, current = false;
  {
    std::lock_guard lock(w.mu_);
    // The page may have navigated while the call waited for a task. A channel for a page that is
    // no longer current is not filed, and is closed without telling the page.
    current = page && w.pageCtx_ == page;
    if (current) {
      w.channels_[id] = c;
      // The page can close a channel before its call gets to run. pageClosedChannel kept that
      // close, and it is applied below once w.mu_ is free, since close locks it again.
      if (auto it = w.closedEarly_.find(id); it != w.closedEarly_.end() && it->second == token) {
        w.closedEarly_.erase(it);
        early = true;
      }
    }
  }
  if (!current) c->close(channelState::contextEnd);
  c->watch();
  if (early) c->close(channelState::pageClose);
  return c;
}

std::shared_ptr<channelState> findChannel(Window& w, int64_t id, const std::string& token) {
  std::lock_guard lock(w.mu_);
  auto it = w.channels_.find(id);
  if (it == w.channels_.end() || it->second->token() != token) return nullptr;
  return it->second;
}

void pageClosedChannel(Window& w, int64_t id, const std::string& token) {
  std::shared_ptr<channelState> c;
  {
    std::lock_guard lock(w.mu_);
    auto it = w.channels_.find(id);
    if (it == w.channels_.end()) {
      // No such channel is filed, perhaps not yet, so the close is remembered for newChannel. The
      // cap bounds how many can pile up; further ones are dropped.
      if (w.closedEarly_.size() < kMaxEarlyCloses) w.closedEarly_[id] = token;
      return;
    }
    c = it->second;
  }
  if (c->token() == token) c->close(channelState::pageClose);
}

bool hasChannel(const typeInfo& t) {
  std::set<const typeInfo*> seen;
  return holds(t, seen);
}

// --- binding --------------------------------------------------------------------------------

base::Status validateType(const typeInfo& t) {
  if (hasChannel(t)) return base::Err(base::Errorf("type %s holds a Channel, which can only be a parameter", t.name));
  return validate(t);
}

base::Result<boundMethod> newMethod(const std::string& service, const methodSpec& spec) {
  std::string full = service + "." + spec.name;
  boundMethod m;
  m.service = service;
  m.name = spec.name;
  m.ctx = spec.ctx;
  m.variadic = spec.variadic;
  m.fn = spec.invoke;
  m.pc = spec.pc;
  for (size_t i = 0; i < spec.params.size(); i++) {
    const typeInfo& p = *spec.params[i];
    bool chan = channelParam(p);
    // elem->elem goes from the reference through the Channel to its value type, which has to pass
    // the same rules, so a channel of channels is refused.
    auto st = chan ? validateType(*p.elem->elem) : validateType(p);
    if (!st) return base::Err(base::Errorf("vexa: %s: parameter %d: %w", full, i + 1, st.error()));
    m.params.push_back(&p);
    m.chans.push_back(chan);
    m.streams = m.streams || chan;
  }
  const auto& rs = spec.results;
  if (rs.size() == 1) {
    if (rs[0]->kind == typeKind::Error) {
      m.hasErr = true;
    } else {
      m.result = rs[0];
    }
  } else if (rs.size() == 2) {
    if (rs[1]->kind != typeKind::Error) return base::Err(base::Errorf("vexa: %s: the second result must be an error", full));
    m.result = rs[0];
    m.hasErr = true;
  } else if (rs.size() > 2) {
    return base::Err(base::Errorf("vexa: %s: methods may return at most a value and an error", full));
  }
  if (m.result != nullptr) {
    if (auto st = validateType(*m.result); !st) return base::Err(base::Errorf("vexa: %s: result: %w", full, st.error()));
  }
  return m;
}

base::Status bind(const std::string& given, const Service* svc, bool internal) {
  // The methods are all checked before the registry is touched, so a failure in one leaves nothing
  // bound. svc is used during this call alone; its invokers are copied.
  if (svc == nullptr) return base::Err(base::Errorf("vexa: cannot bind nil"));
  std::string name = given.empty() ? svc->typeName() : given;
  if (name.empty()) return base::Err(base::Errorf("vexa: cannot bind %s: type has no name, use BindAs", "Service"));
  if (!internal && !identifier(name)) return base::Err(base::Errorf("vexa: service name %q is not a valid identifier", name));
  serviceEntry e;
  e.name = name;
  e.internal = internal;
  for (const auto& spec : svc->methods()) {
    auto m = newMethod(name, spec);
    if (!m) return base::Err(m.error());
    e.methods.push_back(std::make_shared<const boundMethod>(std::move(*m)));
  }
  if (e.methods.empty()) {
    return base::Err(base::Errorf("vexa: %s has no exported methods to bind", svc->typeName().empty() ? name : svc->typeName()));
  }
  return registerService(std::move(e));
}

std::shared_ptr<const boundMethod> lookupMethod(const std::string& name) {
  auto& r = ipc();
  std::shared_lock lock(r.mu);
  auto it = r.methods.find(name);
  return it == r.methods.end() ? nullptr : it->second;
}

// --- calls ----------------------------------------------------------------------------------

callOutcome callMethod(const boundMethod& m, Window& w, const PageContextPtr& page, const std::string& token,
                       std::vector<rawValue> args) {
  auto call = std::make_shared<std::stop_source>();
  std::optional<std::stop_callback<std::function<void()>>> link;
  // The page's end stops the call, while the call's own source lets it be stopped without ending
  // the page.
  if (page) link.emplace(page->stop.get_token(), std::function<void()>([call] { call->request_stop(); }));
  std::vector<std::shared_ptr<channelState>> made;
  callRun run;
  run.ctx.Done = m.streams ? call->get_token() : (page ? page->stop.get_token() : std::stop_token{});
  run.ctx.Caller = page ? page->caller : w.hostWindow();
  run.ctx.Page = page ? page->page : w.pg_.get();
  run.args = std::move(args);
  run.channel = [&](int64_t id) {
    auto c = newChannel(w, page, call, id, token);
    // Kept so that the channels can be closed after the method returns, whatever it did with its
    // own references.
    made.push_back(c);
    return c;
  };
  callOutcome o;
  try {
    o = m.fn(run);
  } catch (const std::exception& e) {
    base::Logf("vexa: panic in %s.%s: %v\n%s", m.service, m.name, e.what(), "(no stack trace)");
    o = callOutcome{};
    o.err = base::Errorf("panic: %v", e.what());
  } catch (...) {
    // Anything thrown, not only a standard exception, is the call's failure, not the process's.
    base::Logf("vexa: panic in %s.%s: %v\n%s", m.service, m.name, "unknown exception", "(no stack trace)");
    o = callOutcome{};
    o.err = base::Errorf("panic: %v", "unknown exception");
  }
  if (m.streams) {
    // Channels are closed before stop is requested: the other way round, a watcher could close one
    // as contextEnd first, and the page would get no end message. Both steps come before
    // handleCall queues the reply, so the end message is queued ahead of it.
    for (const auto& c : made) c->close(channelState::appClose);
    call->request_stop();
  }
  return o;
}

pageMessage encodeReply(int64_t id, const std::string& token, const callOutcome& o) {
  std::string head = std::string(kReplyHead) + R"("id":)" + std::to_string(id) + R"(,"k":)" + quote(token);
  auto fail = [&](const std::string& text) { return pageMessage{head + R"(,"ok":false,"e":)", quote(text), "}"}; };
  if (o.err) return fail(o.err->Message());
  if (!o.value) return pageMessage{head + R"(,"ok":true,"v":)", "null", "}"};
  if (!*o.value) return fail(base::Errorf("cannot encode result: %w", o.value->error()).Message());
  return pageMessage{head + R"(,"ok":true,"v":)", **o.value, "}"};
}

void handleCall(Window& w, const PageContextPtr& page, std::string_view raw, bool trusted) {
  callMessage msg;
  // Without a readable id there is nothing to reply to, so the message is logged and dropped.
  if (auto st = base::json::Unmarshal(raw, msg); !st) {
    base::Logf("vexa: malformed call from window %d: %v", w.ID(), st.error());
    return;
  }
  callOutcome o;
  if (w.untrusted_) {
    o.err = base::Errorf(
        "vexa: this page is untrusted (PageOptions.Untrusted) and may not call the application's methods");
  } else if (trusted) {
    if (auto m = lookupMethod(msg.m)) {
      o = callMethod(*m, w, page, msg.k, std::move(msg.a));
    } else {
      o.err = notBound(msg.m);
    }
  } else {
    o.err = base::Errorf(
        "vexa: this page is not allowed to call the application's methods; add its origin to "
        "PageOptions.TrustedOrigins");
  }
  w.enqueue(encodeReply(msg.id, msg.k, o), false);
}

void startCall(Window& w, std::string raw) {
  if (w.untrusted_) {
    handleCall(w, nullptr, raw, false);
    return;
  }
  // Page and trust are read now and carried along, so a navigation before the task runs does not
  // hand the call to the next page.
  auto page = w.pageContextNow();
  bool trusted = w.trusted_;
  {
    std::lock_guard lock(w.mu_);
    if (!w.callTasks_) w.callTasks_ = std::make_shared<callTasks>();
  }
  std::weak_ptr<Window> weak = w.weak_from_this();
  // A call still queued when the window is gone is dropped without a reply, as the weak pointer
  // does not keep the window alive.
  bool now = runCall(w.callTasks_, [weak, page, trusted, raw = std::move(raw)] {
    if (auto w = weak.lock()) handleCall(*w, page, raw, trusted);
  });
  // Only a call that runs at once has its reply back soon.
  if (now) w.flushSoon();
}

// --- the window service -----------------------------------------------------------------------

void bindWindowService() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto on = [](const CallContext& c, auto fn) {
      if (c.Caller == nullptr) return;
      onMain([&] {
        // The native window may be gone by the time the main thread gets here; the call then does
        // nothing.
        if (c.Caller->native_) fn(*c.Caller);
      });
    };
    // This can be a local because bind copies what it needs. The colon in "vexa:window" would fail
    // the identifier rule, hence the internal binding below.
    Service s;
    s.Method("Minimize", [on](CallContext c) { on(c, [](Window& w) { w.native_->Minimize(); }); })
        .Method("Maximize", [on](CallContext c) { on(c, [](Window& w) { w.native_->Maximize(); }); })
        .Method("Unmaximize", [on](CallContext c) { on(c, [](Window& w) { w.native_->Unmaximize(); }); })
        .Method("ToggleMaximize", [](CallContext c) {
          if (c.Caller) c.Caller->ToggleMaximize();
        })
        .Method("IsMaximized", [](CallContext c) { return c.Caller != nullptr && c.Caller->IsMaximized(); })
        .Method("ToggleFullScreen", [](CallContext c) {
          if (c.Caller) c.Caller->ToggleFullScreen();
        })
        .Method("Close", [on](CallContext c) { on(c, [](Window& w) { (void)w.close(); }); })
        .Method("SetTitle", [](CallContext c, std::string title) {
          if (c.Caller) c.Caller->SetTitle(title);
        });
    (void)bind("vexa:window", &s, true);
  });
}

}  // namespace vexa
