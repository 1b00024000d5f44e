// One daemon verb for a session, run on its machine through the app method "verb".

#include <string>
#include <utility>

#include "cmd/dravo/app.h"
#include "internal/dravo/client/methods.h"

namespace dravo::app {

// Sends the verb from a task and brings the answer back to the UI thread, where done runs. If the
// host has no client, the parameters do not convert or the app is gone, done is not called.
void App::verbOn(const std::string& sid, const std::string& verb, base::json::Object args,
                 std::function<void(const base::json::Raw&, base::Status)> done) {
  const hostPtr h = hostOf(sid);
  if (!h->cl) return;
  client::VerbParams p;
  p.Verb = verb;
  p.Session = sid;
  p.Args = std::move(args);
  auto v = base::json::ToValue(p);
  if (!v) return;
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl = h->cl, fn = method_, params = std::move(*v), done = std::move(done)]() mutable {
    auto r = fn(*cl, "verb", params);
    base::json::Raw reply = r ? *r : base::json::Raw{};
    base::Status st = r ? base::Ok() : base::Status(base::Err(r.error()));
    // A success nobody asked about needs no trip to the UI thread.
    if (st && !done) return;
    auto self = weak.lock();
    if (!self) return;
    self->update([self, reply = std::move(reply), st, done = std::move(done)] {
      if (done) {
        done(reply, st);
      } else {
        // Reached only by failures, since a success without done has already returned.
        self->toast(st.error().Message());
      }
    });
  });
}

}  // namespace dravo::app
