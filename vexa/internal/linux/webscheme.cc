// Custom URL schemes on the engine: each request becomes the framework's SchemeRequest, and
// its responder answers with a response over a stream that the responder's writes feed.
// The engine never says when it gives up on a request before its head was sent, so the
// request's context is cancelled when the engine closes the body it reads, when the view
// closes, and when the view starts loading another page.

#include <algorithm>
#include <deque>
#include <optional>
#include <set>

#include "base/format.h"
#include "base/textutil.h"
#include "vexa/internal/linux/loop.h"
#include "vexa/internal/linux/schemes.h"
#include "vexa/internal/linux/webview.h"
#include "vexa/internal/linux/window.h"

namespace vexa::gtkb {

namespace {

// GLib and WebKit getters may return null, which std::string must not be built from.
std::string str(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

GQuark vexaQuark() { return g_quark_from_static_string("vexa"); }

// --- the body stream ---------------------------------------------------------------------

// What the responder wrote and the engine has not read yet; a read waits for more.
struct streamState {
  std::deque<std::string> chunks;
  // Counts the bytes of the front chunk already handed out, so a partly read chunk need not be cut
  // or copied.
  size_t offset = 0;  // into the first chunk
  bool ended = false;
  std::optional<std::string> error;
  // The one read that waits, held with its own reference until it is answered. The buffer and
  // count below belong to it and mean nothing while this is null.
  GTask* pending = nullptr;
  void* buffer = nullptr;
  size_t count = 0;
  bool closed = false;
  uint64_t serial = 0;  // the request it answers
};

// GObject allocates the instance itself and runs no C++ constructors, so the state is a separate
// object made in init and deleted in finalize. The parent must stay the first member, because
// GObject casts between the two.
struct VexaSchemeStream {
  GInputStream parent;
  streamState* st;
};
struct VexaSchemeStreamClass {
  GInputStreamClass parent;
};

GType vexa_scheme_stream_get_type();
// Generates the type function and the parent class pointer used in finalize, and calls the init
// and class_init functions defined further down by these exact names.
G_DEFINE_TYPE(VexaSchemeStream, vexa_scheme_stream, G_TYPE_INPUT_STREAM)

void closedRead(uint64_t serial);

streamState* stateOf(GInputStream* s) { return reinterpret_cast<VexaSchemeStream*>(s)->st; }

// Copies what is there into the buffer; 0 at the end.
gssize take(streamState* st, void* buffer, size_t count) {
  size_t n = 0;
  auto* out = static_cast<char*>(buffer);
  // One read may span several chunks: with "hello" and "world" queued and room for 7 bytes, it
  // copies 5, drops the first chunk, copies 2 more and leaves the offset at 2.
  while (n < count && !st->chunks.empty()) {
    std::string& c = st->chunks.front();
    size_t k = std::min(count - n, c.size() - st->offset);
    std::copy_n(c.data() + st->offset, k, out + n);
    n += k;
    st->offset += k;
    if (st->offset == c.size()) {
      st->chunks.pop_front();
      st->offset = 0;
    }
  }
  return static_cast<gssize>(n);
}

// The end and an error count as readable too, since a read can then be answered without waiting.
bool readable(const streamState* st) { return !st->chunks.empty() || st->ended || st->error; }

// Data goes before the error or the end, so bytes written before the finish still arrive. Takes
// over the caller's reference to the task and releases it.
void answerRead(streamState* st, GTask* t, void* buffer, size_t count) {
  if (!st->chunks.empty()) {
    g_task_return_int(t, take(st, buffer, count));
  } else if (st->error) {
    g_task_return_new_error(t, vexaQuark(), -1, "%s", st->error->c_str());
  } else {
    g_task_return_int(t, 0);
  }
  g_object_unref(t);
}

// A waiting read gets what arrived.
void wake(streamState* st) {
  if (st->pending == nullptr || !readable(st)) return;
  // The field is emptied before the answer, because completing the task can run the engine's
  // callback at once, and the next read it starts would be refused while one still seemed to wait.
  GTask* t = std::exchange(st->pending, nullptr);
  answerRead(st, t, st->buffer, st->count);
}

void streamReadAsync(GInputStream* s, void* buffer, gsize count, int, GCancellable* cancellable,
                     GAsyncReadyCallback cb, gpointer data) {
  streamState* st = stateOf(s);
  GTask* t = g_task_new(s, cancellable, cb, data);
  // The state has room for one waiting read; a second would overwrite the first one's task and
  // buffer.
  if (st->pending != nullptr || st->closed) {
    g_task_return_new_error(t, G_IO_ERROR, G_IO_ERROR_PENDING, "a read is already waiting");
    g_object_unref(t);
    return;
  }
  if (readable(st)) {
    answerRead(st, t, buffer, count);
    return;
  }
  st->pending = t;
  st->buffer = buffer;
  st->count = count;
  if (cancellable != nullptr) {
    // The engine cancels a read it gave up on; answered from the loop, not inside the
    // cancellation.
    g_cancellable_connect(cancellable, G_CALLBACK(+[](GCancellable*, gpointer p) {
                            // The idle call holds its own reference to the stream, released at its
                            // end, as the one held by the connection may be gone by then.
                            g_idle_add(+[](gpointer q) -> gboolean {
                              auto* s = static_cast<GInputStream*>(q);
                              streamState* st = stateOf(s);
                              // By the time this runs, the cancelled read may have been answered
                              // and another may be waiting. Only a read whose own cancellable was
                              // cancelled is ended here.
                              if (st->pending != nullptr &&
                                  g_cancellable_is_cancelled(g_task_get_cancellable(st->pending))) {
                                GTask* t = std::exchange(st->pending, nullptr);
                                g_task_return_new_error(t, G_IO_ERROR, G_IO_ERROR_CANCELLED, "cancelled");
                                g_object_unref(t);
                              }
                              g_object_unref(s);
                              return G_SOURCE_REMOVE;
                            }, g_object_ref(p));
                          }),
                          g_object_ref(s), g_object_unref);
  }
}

gssize streamReadFinish(GInputStream*, GAsyncResult* r, GError** err) { return g_task_propagate_int(G_TASK(r), err); }

// The blocking form cannot wait: the writes that would end the wait are delivered on the main
// loop, which it might be holding up. With nothing to give, it reports that it would block.
gssize streamRead(GInputStream* s, void* buffer, gsize count, GCancellable*, GError** err) {
  streamState* st = stateOf(s);
  if (!st->chunks.empty()) return take(st, buffer, count);
  if (st->error) {
    g_set_error(err, vexaQuark(), -1, "%s", st->error->c_str());
    return -1;
  }
  if (st->ended) return 0;
  g_set_error_literal(err, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK, "no data yet");
  return -1;
}

// Runs its steps once, whether the engine closes the stream or merely drops it. The flag is set
// before closedRead, so that a write made while the request is being stopped is discarded by
// data().
void markClosed(streamState* st) {
  if (st->closed) return;
  st->closed = true;
  st->chunks.clear();
  closedRead(st->serial);
}

gboolean streamClose(GInputStream* s, GCancellable*, GError**) {
  markClosed(stateOf(s));
  return TRUE;
}

void vexa_scheme_stream_init(VexaSchemeStream* s) { s->st = new streamState; }

void vexa_scheme_stream_finalize(GObject* o) {
  auto* s = reinterpret_cast<VexaSchemeStream*>(o);
  // Covers a stream released without a close, so its request is still cancelled.
  markClosed(s->st);
  delete s->st;
  G_OBJECT_CLASS(vexa_scheme_stream_parent_class)->finalize(o);
}

void vexa_scheme_stream_class_init(VexaSchemeStreamClass* c) {
  G_OBJECT_CLASS(c)->finalize = vexa_scheme_stream_finalize;
  auto* ic = G_INPUT_STREAM_CLASS(c);
  ic->read_fn = streamRead;
  // Without an asynchronous read of its own, GIO would run the blocking one on a worker thread,
  // where this unlocked state must not be touched.
  ic->read_async = streamReadAsync;
  ic->read_finish = streamReadFinish;
  ic->close_fn = streamClose;
}

// --- the engine's task ---------------------------------------------------------------------

class engineTask : public schemeTask {
 public:
  engineTask(WebKitURISchemeRequest* r, uint64_t serial) : req_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))), serial_(serial) {}
  ~engineTask() override {
    // Set both by head() and by a failure before it, because the engine's request may be finished
    // only once.
    if (!finished_) {
      // Given up before the head: the engine is told, so that it lets the request go.
      GError* e = g_error_new_literal(vexaQuark(), -1, "vexa: the request was cancelled");
      WK(webkit_uri_scheme_request_finish_error)(req_, e);
      g_error_free(e);
    }
    if (stream_ != nullptr) g_object_unref(stream_);
    g_object_unref(req_);
  }

  void head(int status, const std::map<std::string, std::string>& fields) override {
    stream_ = G_INPUT_STREAM(g_object_new(vexa_scheme_stream_get_type(), nullptr));
    // The serial is in place before the engine gets the stream, so that closing the stream finds
    // the request it belongs to.
    stateOf(stream_)->serial = serial_;
    // A length of -1 tells the engine that the size is unknown and that the body ends when a read
    // returns 0. The task keeps its own reference to the stream, so later writes still find the
    // state after the engine has dropped it.
    WebKitURISchemeResponse* resp = WK(webkit_uri_scheme_response_new)(stream_, -1);
    WK(webkit_uri_scheme_response_set_status)(resp, static_cast<guint>(status), nullptr);
    SoupMessageHeaders* hs = WK(soup_message_headers_new)(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : fields) {
      WK(soup_message_headers_append)(hs, name.c_str(), value.c_str());
      // The engine takes the content type from a property of the response, so it is set there as
      // well as among the headers.
      if (canonicalHeader(name) == "Content-Type") WK(webkit_uri_scheme_response_set_content_type)(resp, value.c_str());
    }
    // The response takes ownership of the headers, so they are not released here.
    WK(webkit_uri_scheme_response_set_http_headers)(resp, hs);
    WK(webkit_uri_scheme_request_finish_with_response)(req_, resp);
    g_object_unref(resp);
    finished_ = true;
  }
  void data(std::string_view bytes) override {
    streamState* st = stateOf(stream_);
    if (st->closed) return;
    st->chunks.emplace_back(bytes);
    wake(st);
  }
  // Only marks the end: chunks still queued are read first, and the read after them returns 0.
  void finish() override {
    streamState* st = stateOf(stream_);
    st->ended = true;
    wake(st);
  }
  void fail(const std::string& text, bool afterHead) override {
    // Before the head there is no stream, so the request itself is failed and the code below must
    // not be reached.
    if (!afterHead) {
      GError* e = g_error_new_literal(vexaQuark(), -1, text.c_str());
      WK(webkit_uri_scheme_request_finish_error)(req_, e);
      g_error_free(e);
      finished_ = true;
      return;
    }
    streamState* st = stateOf(stream_);
    st->error = text;
    // Unread bytes are dropped so that the very next read reports the error; answerRead would
    // otherwise deliver them first.
    st->chunks.clear();
    wake(st);
  }

 private:
  WebKitURISchemeRequest* req_;
  GInputStream* stream_ = nullptr;
  uint64_t serial_;
  bool finished_ = false;
};

// The responder the framework gets: a call from another thread runs on the main loop, after
// the calls posted before it, so that the engine is only touched there.
class mainResponder : public platform::SchemeResponder {
 public:
  explicit mainResponder(std::shared_ptr<schemeResponder> r) : r_(std::move(r)) {}
  void Respond(int status, const std::map<std::string, std::vector<std::string>>& header) override {
    // Everything is captured by value: the call may run after the caller has returned, and the
    // shared pointer keeps the responder alive until then.
    run([r = r_, status, header] { r->Respond(status, header); });
  }
  base::Status Write(std::string_view bytes) override {
    // The bytes are copied because the view may not outlive this call. The Ok below means the
    // write was taken on, not that the engine received it.
    run([r = r_, b = std::string(bytes)] { (void)r->Write(b); });
    return base::Ok();
  }
  void Finish() override {
    run([r = r_] { r->Finish(); });
  }
  void Fail(const base::Error& err) override {
    run([r = r_, err] { r->Fail(err); });
  }

 private:
  static void run(std::function<void()> fn) {
    // On the main thread the call has already taken effect when this returns; from elsewhere it is
    // only queued.
    if (onMainThread()) {
      fn();
      return;
    }
    // Never g_main_context_invoke: another thread may take the context and run it there.
    GSource* src = g_idle_source_new();
    // An idle source would otherwise wait behind all ordinary work. Sources of equal priority on
    // one context run in the order they were attached, which keeps a thread's head, writes and
    // finish in sequence.
    g_source_set_priority(src, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        src,
        [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)), [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
    // A null context means the default one, which the main loop runs. It holds its own reference,
    // so ours can go.
    g_source_attach(src, nullptr);
    g_source_unref(src);
  }
  std::shared_ptr<schemeResponder> r_;
};

// --- running requests --------------------------------------------------------------------

struct running {
  // Shared with the framework's mainResponder, so removing the entry does not destroy a responder
  // still in use.
  std::shared_ptr<schemeResponder> responder;
  WebKitWebView* view;  // compared only
};

schemeDispositions& dispositions() {
  static schemeDispositions d;
  return d;
}
std::map<uint64_t, running>& requests() {
  static std::map<uint64_t, running> m;
  return m;
}
// Starts at 1, so the 0 in a new streamState matches no request.
uint64_t nextSerial = 1;

// Answered requests are not removed when they finish but here, at the start of the next request,
// unless their stream closes or their view stops them earlier.
void prune() { std::erase_if(requests(), [](const auto& e) { return e.second.responder->done(); }); }

void closedRead(uint64_t serial) {
  auto& m = requests();
  auto it = m.find(serial);
  if (it == m.end()) return;
  auto r = it->second.responder;
  // The entry goes before the stop, so that a call coming back here for the same serial finds
  // nothing. The copied pointer keeps the responder alive through the stop.
  m.erase(it);
  r->stop();
}

bool servesScheme(const window& w, std::string_view scheme) {
  std::string want = base::text::ToLowerASCII(scheme);
  return std::ranges::any_of(w.options().Schemes, [&](const std::string& s) { return base::text::ToLowerASCII(s) == want; });
}

}  // namespace

base::Result<std::string> readSchemeBody(GInputStream* in, size_t limit) {
  std::string body;
  std::string buf(kSchemeRead, '\0');
  for (;;) {
    GError* e = nullptr;
    gssize n = g_input_stream_read(in, buf.data(), buf.size(), nullptr, &e);
    if (n < 0) {
      auto err = base::Errorf("vexa: reading the request body: %s", e != nullptr ? e->message : "failed");
      g_clear_error(&e);
      return base::Err(err);
    }
    if (n == 0) return body;
    // Checked before appending, so the body never grows past the limit; reaching it exactly is
    // allowed. With a limit of 10 and 8 bytes held, a read of 2 passes and a read of 3 fails.
    if (body.size() + static_cast<size_t>(n) > limit) {
      return base::Err(base::Errorf("vexa: the request body is larger than %d bytes", limit));
    }
    body.append(buf.data(), static_cast<size_t>(n));
  }
}

namespace {

// The whole body; empty when the request has none.
base::Result<std::string> readBody(WebKitURISchemeRequest* r) {
  GInputStream* in = WK(webkit_uri_scheme_request_get_http_body)(r);
  if (in == nullptr) return std::string();
  auto body = readSchemeBody(in, kMaxSchemeBody);
  // The getter hands over its reference, so the stream is closed and released here whether or not
  // the reading worked.
  g_input_stream_close(in, nullptr, nullptr);
  g_object_unref(in);
  return body;
}

// Runs for each request to a registered scheme, from whichever view on the context. It finds the
// view's window, refuses what that window does not serve, gathers method, headers and body, and
// passes the request to the window's handler. A request refused on the way is not entered in
// requests().
void onSchemeRequest(WebKitURISchemeRequest* r, gpointer) {
  prune();
  uint64_t serial = nextSerial++;
  WebKitWebView* v = WK(webkit_uri_scheme_request_get_web_view)(r);
  auto* w = v != nullptr ? static_cast<window*>(g_object_get_data(G_OBJECT(v), "vexa-window")) : nullptr;
  std::string url = str(WK(webkit_uri_scheme_request_get_uri)(r));
  // The responder owns the engineTask, whose destructor fails the engine's request if nothing
  // answered it. Each early return below can therefore simply let go.
  auto resp = std::make_shared<schemeResponder>(std::make_unique<engineTask>(r, serial), url, dispositions());
  resp->serial = serial;
  if (w == nullptr || w->closed) {
    dispatchScheme(nullptr, resp, nullptr);
    return;
  }
  // Schemes are the context's, shared by every view on it: only a view that serves the
  // scheme itself gets an answer.
  std::string scheme = str(WK(webkit_uri_scheme_request_get_scheme)(r));
  if (!servesScheme(*w, scheme)) {
    resp->Fail(base::Errorf("vexa: this page does not serve %q", scheme));
    return;
  }
  auto req = std::make_shared<platform::SchemeRequest>();
  req->Method = str(WK(webkit_uri_scheme_request_get_http_method)(r));
  // An engine that gives no method is taken to mean GET, so the handler does not see an empty one.
  if (req->Method.empty()) req->Method = "GET";
  req->URL = url;
  // Names are put in canonical form before they become keys, so spellings that differ only in case
  // gather under one key, with their values in the order received.
  if (SoupMessageHeaders* hs = WK(webkit_uri_scheme_request_get_http_headers)(r)) {
    WK(soup_message_headers_foreach)(
        hs,
        +[](const char* name, const char* value, gpointer p) {
          (*static_cast<std::map<std::string, std::vector<std::string>>*>(p))[canonicalHeader(name)].emplace_back(value);
        },
        &req->Header);
  }
  // A body that cannot be read whole fails the request rather than arriving cut.
  auto body = readBody(r);
  if (!body) {
    resp->Fail(body.error());
    return;
  }
  req->Body = std::move(*body);
  // Entered before the dispatch, so that a view closing or a stream ending while the handler runs
  // can already find the request and cancel it.
  requests()[serial] = {resp, v};
  // The handler gets a mainResponder around the responder, since it may answer from its own
  // threads.
  dispatchScheme(&w->handler(), resp, std::move(req), std::make_shared<mainResponder>(resp));
}

// Schemes the engine handles itself; registerSchemes passes over them, so a window that lists one
// does not take it over.
const char* const kEngineSchemes[] = {"http", "https", "file", "data", "about", "blob", "javascript", "ws", "wss"};

}  // namespace

// The names already registered are stored on the context and freed with it, because several
// windows may share one context and each brings its own list.
void registerSchemes(WebKitWebContext* ctx, const std::vector<std::string>& schemes) {
  auto* done = static_cast<std::set<std::string>*>(g_object_get_data(G_OBJECT(ctx), "vexa-schemes"));
  if (done == nullptr) {
    done = new std::set<std::string>;
    g_object_set_data_full(G_OBJECT(ctx), "vexa-schemes", done,
                           +[](gpointer p) { delete static_cast<std::set<std::string>*>(p); });
  }
  for (const auto& s : schemes) {
    std::string low = base::text::ToLowerASCII(s);
    // Parsing the name as the start of an address checks its syntax: "my app" gives "my app:x",
    // which is not valid, and is skipped without an error.
    if (low.empty() || g_uri_is_valid((low + ":x").c_str(), G_URI_FLAGS_NONE, nullptr) == FALSE) continue;
    if (std::ranges::find(kEngineSchemes, low) != std::end(kEngineSchemes)) continue;
    // Names are compared in lower case, so "Vexa" and "vexa" are registered once.
    if (!done->insert(low).second) continue;
    WK(webkit_web_context_register_uri_scheme)(ctx, low.c_str(), onSchemeRequest, nullptr, nullptr);
  }
}

// The number the next request will get, meant as the bound for stopSchemeRequests. If it is 5 when
// a new page starts loading, requests 1 to 4 can be stopped later while 5, the page's own, goes
// on.
uint64_t schemeSerial() { return nextSerial; }

void stopSchemeRequests(WebKitWebView* v, uint64_t before) {
  // Stopping waits until the loop is over: it can lead back to closedRead, which erases from the
  // same map and could invalidate the iterator.
  std::vector<std::shared_ptr<schemeResponder>> stopping;
  auto& m = requests();
  for (auto it = m.begin(); it != m.end();) {
    if (it->second.view == v && it->first < before) {
      stopping.push_back(it->second.responder);
      it = m.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& r : stopping) r->stop();
}

const std::string* schemeDisposition(const std::string& url) { return dispositions().find(url); }

}  // namespace vexa::gtkb
