// The event watch: daemon events become messages for the app and requests to rebuild the
// state, which the emitter turns into at most one new state per 30 ms.

#include <cstdio>
#include <thread>

#include "base/format.h"
#include "internal/dravo/client/keeper.h"

namespace dravo::client {

namespace {

// What one event line says; anything that does not decode stays empty.
struct eventLine {
  std::string Type, Session, Window, Title, Body, Message, Key, Value;
};

eventLine decodeEvent(std::string_view text) {
  eventLine e;
  base::json::Value v;
  if (!base::json::Unmarshal(text, v) || !v.IsObject()) return e;
  auto str = [&](std::string_view k) {
    auto it = v.object().find(k);
    return it != v.object().end() && it->second.IsString() ? it->second.string_value() : "";
  };
  e.Type = str("type");
  e.Session = str("session");
  e.Window = str("window");
  e.Title = str("title");
  e.Body = str("body");
  e.Message = str("message");
  e.Key = str("key");
  e.Value = str("value");
  return e;
}

enum eventKind : unsigned {
  kRebuild = 1,
  kDaemon = 2,
  kConv = 4,
  kExit = 8,
  kNotice = 16,
};

struct eventType {
  const char* name;
  unsigned kind;
};

constexpr eventType kWatchTypes[] = {
    {"session-created", kRebuild},
    {"session-closed", kRebuild},
    {"client-session-changed", kRebuild},
    {"window-created", kRebuild | kDaemon},
    {"window-closed", kRebuild | kDaemon | kConv},
    {"window-retitled", kRebuild | kDaemon},
    {"window-exit", kRebuild | kExit},
    {"window-moved", kRebuild},
    {"window-focused", kRebuild},
    {"window-minimized", kRebuild},
    {"window-restored", kRebuild},
    {"agent-state", kRebuild | kDaemon | kConv},
    {"agent-seen", kRebuild | kDaemon},
    {"notification", kRebuild | kNotice},
    {"bell", kRebuild},
    {"attention", kRebuild | kDaemon},
    {"prompt", kRebuild},
    {"command-finished", kRebuild},
    {"workspace-switched", kRebuild},
    {"layout-changed", kRebuild},
    {"window-foreground", kRebuild},
    {"window-cwd", kRebuild},
    {"transcript", kDaemon},
    {"agent-message", kDaemon},
    {"task-claimed", kDaemon},
    {"task-finished", kDaemon},
    {"task-changed", kDaemon},
    {"agent-activity", kDaemon},
    {"fan-verdict", kDaemon},
    {"option-set", 0},
};

unsigned kindOf(std::string_view type) {
  for (const eventType& t : kWatchTypes) {
    if (type == t.name) return t.kind;
  }
  return kRebuild;  // any other type, the empty one included
}

bool isThemeOption(std::string_view key) {
  for (const std::string& k : ThemeOptions()) {
    if (k == key) return true;
  }
  return false;
}

proto::Message daemonMessage(proto::DaemonEvent ev) {
  proto::Message m;
  m.Event = "daemon";
  m.Daemon = std::move(ev);
  return m;
}

struct optionReply {
  base::json::Value value;
  std::string source;
};
BASE_JSON_FIELDS(optionReply, (value, "value"), (source, "source"))

struct appliedReply {
  bool applied = false;
};
BASE_JSON_FIELDS(appliedReply, (applied, "applied"))

}  // namespace

const std::vector<std::string>& ThemeOptions() {
  static const auto* v = new std::vector<std::string>{"appearance.theme", "appearance.theme_light"};
  return *v;
}

const std::vector<std::string>& watchTypes() {
  static const auto* v = [] {
    auto* out = new std::vector<std::string>();
    for (const eventType& t : kWatchTypes) out->push_back(t.name);
    return out;
  }();
  return *v;
}

base::Status subscribeKnown(VerbClient& vc, std::vector<std::string> types) {
  while (true) {
    auto r = vc.Call("subscribe", subscribeParams{types});
    if (r) return base::Ok();
    std::string text = r.error().Message();
    auto m = unknownEventType().FindSubmatch(text);
    if (!m || m->size() < 2 || !(*m)[1].matched) return base::Err(r.error());
    std::string name((*m)[1].text);
    size_t before = types.size();
    std::erase(types, name);
    // Only a type that was asked for can be dropped; anything else would loop for ever.
    if (types.size() == before) return base::Err(r.error());
  }
}

std::optional<std::string> sessionOption(VerbClient& vc, const std::string& key) {
  auto r = vc.Call("get-option", base::json::Object{{"key", key}});
  if (!r) return std::nullopt;
  optionReply o;
  if (!base::json::Unmarshal(r->text, o) || o.source != "session") return std::nullopt;
  // The value is a text; anything else (a cleared option's null included) is no value.
  if (!o.value.IsString()) return std::nullopt;
  return o.value.string_value();
}

base::Result<bool> Client::SetThemeOption(std::string_view key, std::string_view value) {
  if (!isThemeOption(key)) return base::Err(base::Errorf("%s is not a theme option", key));
  std::string sid = viewing();
  std::string name = sid.empty() ? "" : st_->nameOf(sid);
  base::json::Raw raw = TRY(verb("set-option", base::json::Object{{"session", name},
                                                                  {"key", std::string(key)},
                                                                  {"value", std::string(value)}}));
  appliedReply a;
  if (!base::json::Unmarshal(raw.text, a)) return false;
  return a.applied;
}

void stateKeeper::watch() {
  auto d = c->dialHost();
  if (!d) {
    c->end();
    return;
  }
  std::shared_ptr<VerbClient> vc = std::move(*d);
  for (const std::string& key : ThemeOptions()) {
    if (auto v = sessionOption(*vc, key)) {
      c->emit(daemonMessage(proto::DaemonEvent{"option-set", "", "", key, *v}));
    }
  }
  if (!subscribeKnown(*vc, watchTypes())) {
    c->end();
    (void)vc->Close();
    return;
  }
  // The client's end closes the watch connection and the wake-up queue, so the reader and
  // the emitter both stop; this task keeps the client alive until then.
  std::shared_ptr<Client> self = c->shared_from_this();
  std::shared_ptr<const DoneQueue> done = c->Done();
  std::thread([self, done, vc] {
    done->Wait();
    (void)vc->Close();
    self->state().rebuilds.Close();
  }).detach();
  std::thread([self] { self->state().emitter(); }).detach();
  // What changed between the "subscribe" method's own rebuild and this subscription sent no
  // event here; one more rebuild catches it up.
  wake();

  while (true) {
    auto line = vc->ReadEventLine();
    if (!line) break;
    eventLine e = decodeEvent(*line);
    if (e.Type == "option-set") {
      if (isThemeOption(e.Key)) {
        c->emit(daemonMessage(proto::DaemonEvent{e.Type, e.Session, "", e.Key, e.Value}));
      }
      continue;
    }
    if (debugStreams()) {
      std::string msg = "dravo: " + base::Sprintf("event %s: %s", c->Host(), e.Type) + "\n";
      std::fputs(msg.c_str(), stderr);
    }
    unsigned kind = kindOf(e.Type);
    if (kind & kConv) convGen.fetch_add(1);
    if ((kind & kExit) && !e.Window.empty()) {
      std::lock_guard lock(mu);
      exits.insert(e.Window);
    }
    if (kind & kDaemon) {
      c->emit(daemonMessage(proto::DaemonEvent{e.Type, e.Session, e.Window, "", ""}));
    }
    if (!(kind & kRebuild)) continue;
    if (kind & kNotice) {
      proto::Message m;
      m.Event = "notice";
      m.Notice = proto::Notice{sessionOf(e.Session), e.Window, e.Title,
                               e.Body.empty() ? e.Message : e.Body};
      c->emit(m);
    }
    wake();
  }
  c->end();
  (void)vc->Close();
}

void stateKeeper::emitter() {
  std::shared_ptr<const DoneQueue> done = c->Done();
  rebuilds.Run(*scheduler, [&] {
    if (done->Closed()) return;
    auto st = build();
    // A client that ended during the rebuild sends nothing more.
    if (done->Closed() || !st) return;
    proto::Message m;
    m.Event = "state";
    m.State = std::move(*st);
    c->emit(m);
  });
}

}  // namespace dravo::client
