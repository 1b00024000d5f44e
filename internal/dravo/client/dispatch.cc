// The app methods: one closed table from a method name to the verbs, state-keeper work or
// local work it stands for.

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "base/format.h"
#include "base/textutil.h"
#include "internal/dravo/client/archive.h"
#include "internal/dravo/client/arrange.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/client/gitmethods.h"
#include "internal/dravo/client/localfs.h"
#include "internal/dravo/client/methods.h"
#include "internal/dravo/client/params.h"
#include "internal/dravo/client/rows.h"
#include "internal/dravo/client/stream.h"

namespace dravo::client {

namespace {

using base::json::Object;
using base::json::Raw;
using base::json::Value;
using Reply = base::Result<Raw>;
using Method = std::function<Reply(Client&, std::string_view method, const Value& params)>;

// The guard that starts a client's event watch on its first "subscribe". Entries of ended
// clients are dropped, so a new client at a freed address gets a fresh guard.
std::shared_ptr<std::once_flag> watchOnce(const std::shared_ptr<Client>& c) {
  // Held only while the guard is looked up or made. The caller runs its call_once on the returned
  // pointer after the lock is gone, so one client's start never blocks another's lookup.
  static std::mutex mu;
  // The weak keys do not keep a client alive. owner_less orders them by control block, which stays
  // the same after the client is gone, so the map's order holds even with expired keys in it. The
  // map is never deleted, so no destructor takes it from a detached thread at exit.
  static auto* guards =
      new std::map<std::weak_ptr<Client>, std::shared_ptr<std::once_flag>, std::owner_less<>>();
  std::lock_guard lock(mu);
  std::erase_if(*guards, [](const auto& kv) { return kv.first.expired(); });
  // For a client not seen before this inserts a null pointer, which the next line fills. Later
  // calls of the same client get that same flag back, and call_once depends on it.
  auto& g = (*guards)[c];
  if (!g) g = std::make_shared<std::once_flag>();
  return g;
}

// Sends a verb that only acts: true, or the verb's error.
Reply act(Client& c, std::string_view verb, Object args) {
  // TRY leaves the function with the verb's error. On success the daemon's reply is dropped, so a
  // method whose caller needs the reply calls c.verb itself, as "verb" and "worktree.check" do.
  TRY(c.verb(verb, std::move(args)));
  return rawTrue();
}

// The session name and id of a known pane, or "no such pane".
base::Result<stateKeeper::found> paneOf(Client& c, std::string_view id) {
  // The answer comes from the state keeper. Handlers call this before their acting verb, so an id
  // the keeper does not know ends in an error here and the daemon is not asked to act.
  stateKeeper::found f = c.state().lookup(id);
  if (!f.ok) return base::Err("no such pane");
  return f;
}

// Params are not even decoded, so any value, such as 17 or null, is answered with true.
Reply doNothing(Client&, std::string_view, const Value&) { return rawTrue(); }

// The part of the list-sessions reply that is read here. Of each row this file uses Name and
// Space.
struct sessionNames {
  std::vector<sessionRow> sessions;
};
BASE_JSON_FIELDS(sessionNames, (sessions, "sessions"))

// The names of the sessions the daemon has now.
base::Result<std::vector<std::string>> daemonSessions(Client& c) {
  Raw raw = TRY(c.verb("list-sessions"));
  sessionNames list;
  // A reply that does not decode has to be an error: endEverySession would read an empty list as
  // every session having ended.
  TRY(base::json::UnmarshalValid(raw.text, list));
  std::vector<std::string> out;
  for (const sessionRow& r : list.sessions) out.push_back(r.Name);
  return out;
}

// Ends every session of the daemon, with what runs in it. The daemon is asked again after:
// a session still there fails the whole, so an end promised to the person is never taken
// as done when it was not.
Reply endEverySession(Client& c, std::string_view, const Value&) {
  // Kept as a result instead of going through TRY at once, because a network error may still turn
  // out to mean success. Only a client with an empty Host gets that second look; for the others
  // the error is returned below.
  auto listed = daemonSessions(c);
  if (!listed && isNetworkError(listed.error()) && c.Host().empty()) {
    // A daemon that went took its sessions with it: nothing listening on its socket says so.
    auto dialled = c.dialHost();
    // Any other dial failure proves nothing about the sessions, so it falls through to the
    // listing's own error.
    if (!dialled && nothingListens(dialled.error())) return rawTrue();
    // The dial was only a probe. A daemon that accepts it is alive, so the connection is closed
    // again and the first listing error is what the caller gets.
    if (dialled) (void)(*dialled)->Close();
  }
  std::vector<std::string> names = TRY(std::move(listed));
  std::optional<base::Error> refused;
  for (const std::string& name : names) {
    // A refusal does not stop the loop, so the remaining sessions are still asked to end. Only the
    // first refusal is kept, and it is reported only if the second listing still shows a session:
    // when that list is empty the result is true even after a refusal.
    if (auto r = c.verb("kill-session", Object{{"session", name}}); !r && !refused) refused = r.error();
  }
  std::vector<std::string> left = TRY(daemonSessions(c));
  if (left.empty()) return rawTrue();
  std::string list;
  for (const std::string& n : left) list += (list.empty() ? "" : ", ") + n;
  // With a and b left this reads "sessions still running: a, b: " and then the first refusal,
  // wrapped so that its cause stays reachable.
  if (refused) return base::Err(base::Errorf("sessions still running: %s: %w", list, *refused));
  return base::Err(base::Errorf("sessions still running: %s", list));
}

// A project is its sessions' space on the daemon, so a new name is each one's new space. A
// name another project has (the sessions of no project are "sessions") would join the two, and
// is refused.
Reply renameProject(Client& c, std::string_view, const Value& params) {
  auto p = TRY(decode<ProjectParams>(params));
  // A view into p.ID, so p has to outlive it.
  std::string_view key = p.ID;
  // Project ids of a client with a host carry it as a prefix, while the daemon's spaces do not: on
  // host m, "m/web" becomes "web". With an empty Host nothing is cut, so an id that itself starts
  // with a slash stays whole.
  if (const std::string host = c.Host() + "/"; !c.Host().empty() && key.starts_with(host)) {
    key.remove_prefix(host.size());
  }
  const std::string name(base::text::TrimSpace(p.Name));
  if (name.empty()) return base::Err("a project needs a name");
  // Compared after trimming, so renaming "web" to " web " is done without asking the daemon.
  if (name == key) return rawTrue();
  Raw raw = TRY(c.verb("list-sessions"));
  sessionNames list;
  TRY(base::json::UnmarshalValid(raw.text, list));
  std::vector<std::string> members;
  // "sessions" counts as taken even when no session is in it. Renaming that project to its own
  // name has already returned above.
  bool taken = name == "sessions";
  for (const sessionRow& r : list.sessions) {
    // A session without a space counts as one of "sessions", so renaming that project gives each
    // such session a space of its own.
    const std::string_view space = r.Space.empty() ? "sessions" : std::string_view(r.Space);
    if (space == key) members.push_back(r.Name);
    // The whole list is checked before the first session is moved, so a refused name changes
    // nothing. The project's own members cannot set this, since name and key differ by now.
    taken = taken || space == name;
  }
  if (taken) return base::Err(base::Errorf("there is a project named %q already", name));
  for (const std::string& session : members) {
    TRY(c.verb("set-session-space", Object{{"session", session}, {"space", name}}));
  }
  return rawTrue();
}

// One function stands behind all the fs rows and paste.file. The method name is passed on because
// it is what tells them apart.
Reply files(Client& c, std::string_view method, const Value& params) {
  return fsDispatch(c, method, params);
}

Reply gitMethod(Client& c, std::string_view method, const Value& params) {
  // Turns the pane id in the params into the folder git works in. An id the keeper does not know
  // gives nullopt, which the caller sees as "no session or pane". It holds c by reference, so it
  // must not be kept beyond this call.
  PaneFolderFn folder = [&c](std::string_view id) -> std::optional<std::string> {
    stateKeeper::found f = c.state().lookup(id);
    if (!f.ok) return std::nullopt;
    return c.paneDir(f.session, id);
  };
  return gitDispatch(c.Host(), folder, method, params);
}

const std::map<std::string, Method, std::less<>>& methods() {
  // Built on the first call, which the language guards against racing threads, and only read
  // afterwards, so dispatch needs no lock. std::less<> lets find take a string_view without making
  // a string.
  static const auto* table = new std::map<std::string, Method, std::less<>>{
      {"state",
       [](Client& c, std::string_view, const Value&) -> Reply {
         proto::State st = TRY(c.state().build());
         return rawResult(st);
       }},
      {"subscribe",
       [](Client& c, std::string_view, const Value&) -> Reply {
         // The client must already be owned by a shared_ptr. The detached threads below hold this
         // copy, so the client lives at least as long as they run.
         std::shared_ptr<Client> self = c.shared_from_this();
         setCurrent(self);
         // Subscribes that race wait here only until the winner has launched the thread, not until
         // the watch ends. A later subscribe skips this and still gets its own state event below.
         std::call_once(*watchOnce(self), [&] {
           std::thread([self] { self->state().watch(); }).detach();
         });
         proto::State st = TRY(c.state().build());
         // The reply and the first state may arrive in either order.
         std::thread([self, st = std::move(st)]() mutable {
           // Sent from its own thread, so the event callback does not run inside the dispatch that
           // is still preparing its reply.
           proto::Message m;
           m.Event = "state";
           m.State = std::move(st);
           self->emit(m);
         }).detach();
         return rawTrue();
       }},
      {"view",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<ViewParams>(params));
         // The viewed session is kept in two places, the state keeper and the client, and both
         // have to be told.
         c.state().seen(p.ID);
         // The streams' visibility is not this: the app sets it (setView) for the session on
         // screen, also while another of its windows has the keyboard, whereas "view" names
         // the session the person looks at.
         c.setViewing(p.ID);
         return rawTrue();
       }},
      {"focus",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<FocusParams>(params));
         // Recorded with the app's ids before the daemon is asked, so it stands whatever the verb
         // answers. The verb itself takes the daemon's name: nameOf turns "$1" into "alpha" and
         // leaves an id it does not know unchanged.
         setFocus(c, p.Session, p.Pane);
         return act(c, "focus-window",
                    Object{{"session", c.state().nameOf(p.Session)}, {"window", p.Pane}});
       }},
      {"zoom",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<FocusParams>(params));
         TRY(c.zoom(p.Session, p.Pane));
         return rawTrue();
       }},
      {"grid",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<GridParams>(params));
         // The app's numbers are 64 bits wide and are limited before the cast: -5 becomes 0, and a
         // value above the largest int becomes that int instead of wrapping.
         auto cell = [](int64_t v) {
           return static_cast<int>(std::clamp<int64_t>(v, 0, std::numeric_limits<int>::max()));
         };
         // setGrid tells whether the size changed. Repeating the same size asks for no rebuild.
         if (setGrid(cell(p.Cols), cell(p.Rows))) c.kickState();
         return rawTrue();
       }},
      {"layout",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<LayoutParams>(params));
         // Kept before it is sent, so the layout is remembered even when writeTree cannot pass it
         // on, as for a session the keeper does not know. In that case a rebuild is asked for
         // instead.
         c.state().setLayout(p.Session, p.Layout);
         if (!c.writeTree(p.Session, p.Layout)) c.kickState();
         return rawTrue();
       }},
      {"arrange",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<proto::ArrangeParams>(params));
         proto::ArrangeResult r = TRY(c.arrangeOp(p));
         return rawResult(r);
       }},
      {"create",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<CreateParams>(params));
         // A create that names a pane or session to split is the same as "split". Both answer with
         // the session the new pane is in.
         proto::Session s = p.Split.empty() ? TRY(c.create(p)) : TRY(c.split(p));
         return rawResult(s);
       }},
      {"split",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<CreateParams>(params));
         proto::Session s = TRY(c.split(p));
         return rawResult(s);
       }},
      {"close",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<CloseParams>(params));
         Object args{{"session", c.state().nameOf(p.ID)}};
         if (p.RemoveWorktree) args["remove_worktree"] = true;
         // Force only has a meaning together with removing the worktree. With force alone the verb
         // carries just the session.
         if (p.RemoveWorktree && p.Force) args["force"] = true;
         return act(c, "kill-session", std::move(args));
       }},
      {"rename",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<RenameParams>(params));
         return act(c, "rename-session",
                    Object{{"session", c.state().nameOf(p.ID)}, {"name", p.Name}});
       }},
      {"note",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<NoteParams>(params));
         Object args{{"session", c.state().nameOf(p.Session)}, {"note", p.Note}};
         if (!p.Pane.empty()) args["window"] = p.Pane;
         return act(c, "set-note", std::move(args));
       }},
      {"command",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<CommandParams>(params));
         // Not sent through act, because one error code is exchanged here: needs_client becomes
         // the message that the TUI is needed. Other errors pass unchanged.
         auto r = c.verb("run-command", Object{{"session", c.state().nameOf(p.Session)},
                                               {"command", p.Command}});
         if (!r) {
           if (r.error().HasCode("needs_client")) return base::Err(ErrNeedsTUI());
           return base::Err(r.error());
         }
         return rawTrue();
       }},
      {"scratch",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<ScratchParams>(params));
         Object args{{"session", c.state().nameOf(p.Session)},
                     {"scratch", true},
                     {"scratch_name", "scratch"}};
         // The pane to start from wins over a folder when both are given. With neither, no folder
         // is sent and the choice is the daemon's.
         if (!p.From.empty()) {
           args["cwd_from"] = p.From;
         } else if (!p.Dir.empty()) {
           args["cwd"] = p.Dir;
         }
         return act(c, "popup", std::move(args));
       }},
      {"pane.close",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<IDParams>(params));
         auto f = TRY(paneOf(c, p.ID));
         return act(c, "close-window", Object{{"session", f.name}, {"window", p.ID}});
       }},
      {"pane.rename",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<RenameParams>(params));
         auto f = TRY(paneOf(c, p.ID));
         return act(c, "set-window",
                    Object{{"session", f.name}, {"window", p.ID}, {"name", p.Name}});
       }},
      {"pane.page",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<PageParams>(params));
         auto f = TRY(paneOf(c, p.ID));
         return act(c, "set-window-page",
                    Object{{"session", f.name}, {"window", p.ID}, {"url", p.URL}, {"title", p.Title}});
       }},
      {"workspace",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<WorkspaceParams>(params));
         // Two verbs share this method. With a pane, that pane is moved, and the session is the
         // one the keeper finds it in, not p.Session. Without one, the session switches to the
         // workspace.
         if (!p.Pane.empty()) {
           auto f = TRY(paneOf(c, p.Pane));
           return act(c, "move-window", Object{{"session", f.name},
                                               {"window", p.Pane},
                                               {"workspace", p.Workspace}});
         }
         return act(c, "select-workspace", Object{{"session", c.state().nameOf(p.Session)},
                                                  {"workspace", p.Workspace}});
       }},
      {"workspace.rename",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<NameWorkspaceParams>(params));
         return act(c, "set-workspace-name", Object{{"session", c.state().nameOf(p.Session)},
                                                    {"workspace", p.Workspace},
                                                    {"name", p.Name}});
       }},
      {"verb",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<VerbParams>(params));
         Object args = p.Args;
         // A session given beside the args replaces any "session" inside them, translated to the
         // daemon's name. Without it the args go out exactly as they came.
         if (!p.Session.empty()) args["session"] = c.state().nameOf(p.Session);
         return c.verb(p.Verb, std::move(args));
       }},
      {"project.create",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<ProjectParams>(params));
         proto::Project out;
         // Nothing is sent to the daemon; the answer is only put together. The given id is
         // ignored, and an empty name stands for "sessions". On host m the name "web" gives the id
         // "m/web", the form renameProject takes apart again, while Name stays without the host.
         out.ID = p.Name.empty() ? "sessions" : p.Name;
         if (!c.Host().empty()) out.ID = c.Host() + "/" + out.ID;
         out.Name = p.Name;
         out.Dir = p.Dir;
         return rawResult(out);
       }},
      {"project.rename", renameProject},
      {"project.move", doNothing},
      {"project.close", doNothing},
      {"move", doNothing},
      {"browser.answer", doNothing},
      {"worktree.check",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<IDParams>(params));
         return c.verb("worktree-check", Object{{"session", c.state().nameOf(p.ID)}});
       }},
      {"conversations",
       [](Client& c, std::string_view, const Value&) -> Reply {
         auto list = TRY(c.conversations());
         return rawResult(list);
       }},
      {"conversation.resume",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<proto::ConversationParams>(params));
         proto::Session s = TRY(c.resumeConversation(p));
         return rawResult(s);
       }},
      {"conversation.forget",
       [](Client& c, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<proto::ConversationParams>(params));
         // The local archive mark goes first, so it is cleared even when the daemon refuses the
         // verb. The daemon has its own agent names, so "claude" is sent as "claude-code".
         setArchived(p.Agent, p.ID, false);
         return act(c, "forget-conversation",
                    Object{{"harness", daemonHarness(p.Agent)}, {"id", p.ID}});
       }},
      {"conversation.archive",
       [](Client&, std::string_view, const Value& params) -> Reply {
         auto p = TRY(decode<proto::ConversationParams>(params));
         // The mark is the app's own; the daemon is not told.
         setArchived(p.Agent, p.ID, p.Archived);
         return rawTrue();
       }},
      {"fs.list", files},
      {"fs.stat", files},
      {"fs.read", files},
      {"fs.write", files},
      {"fs.create", files},
      {"fs.delete", files},
      {"fs.rename", files},
      {"paste.file", files},
      {"git.changes", gitMethod},
      {"git.file", gitMethod},
      {"git.revert", gitMethod},
      {"restart",
       [](Client&, std::string_view method, const Value&) -> Reply { return base::Err(*Unavailable(method)); }},
      {"shutdown", endEverySession},
  };
  return *table;
}

}  // namespace

std::optional<base::Error> Unavailable(std::string_view method) {
  // The "restart" row dereferences this result without a check, so that name must keep giving an
  // error here for as long as the row relies on it.
  if (method != "restart") return std::nullopt;
  return base::Errorf("%s is not available with the kelvo daemon yet", "restarting a pane");
}

base::Result<base::json::Raw> Client::dispatch(std::string_view method,
                                               const base::json::Value& params) {
  const auto& table = methods();
  // Names match exactly, with case: "State" is unknown though "state" exists.
  auto it = table.find(method);
  if (it == table.end()) return base::Err(base::Errorf("unknown method %q", method));
  return it->second(*this, method, params);
}

}  // namespace dravo::client
