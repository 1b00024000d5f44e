#pragma once

// The web scenarios' harness: loopback servers the scenario starts itself (python3's HTTP
// server with the routes the cases need, also over TLS with a certificate openssl makes),
// and a window handler that records the page's events and answers its questions as a case
// sets.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/process.h"
#include "base/testutil/child.h"
#include "base/testutil/need.h"
#include "base/testutil/testutil.h"
#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/webengine.h"
#include "vexa/internal/linux/xserver_test.h"

namespace vexa::gtkb::testing {

// Routes: / (title "root"), /page (title "page", a link to /next), /next, /redirect (to /page), /attach (text
// with "  ATTACHMENT;"), /file.txt, /auth (basic, user "u" password "p"; else a 401 page),
// /ua (the agent it was asked with, also logged as "UA <agent>"), /text?t=T (a page showing
// T), /cookies (logs the Cookie header it got as "COOKIE <header>"), /cross?to=B (title
// "cross": a link to B/form over the top of the page and a frame of B/frame), /form (a field
// whose Enter asks for /typed?q=...; the title "form" once the field has the focus), /typed
// (logs "TYPED <q>", then the same as /form with the title "typed"), /frame (title "frame");
// every request is logged as "GET <path>".
inline constexpr const char* kServerScript = R"PY(
import http.server, os, sys, base64, urllib.parse
log = open(sys.argv[1], 'a', buffering=1)
class H(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a): pass
    def send(self, code, body, ctype='text/html', extra=()):
        b = body.encode()
        self.send_response(code)
        self.send_header('Content-Type', ctype)
        self.send_header('Content-Length', str(len(b)))
        for k, v in extra: self.send_header(k, v)
        self.end_headers()
        self.wfile.write(b)
    def do_GET(self):
        u = urllib.parse.urlparse(self.path)
        log.write('GET ' + u.path + '\n')
        q = urllib.parse.parse_qs(u.query)
        if u.path == '/page':
            self.send(200, '<html><head><title>page</title></head><body style="margin:0">'
                      '<a id="next" href="/next" style="display:block;width:100vw;height:100vh">next</a></body></html>')
        elif u.path == '/next':
            self.send(200, '<html><head><title>next</title></head><body>next</body></html>')
        elif u.path == '/redirect':
            self.send(302, '', extra=[('Location', '/page')])
        elif u.path == '/attach':
            self.send(200, '<html><body>attached</body></html>', extra=[('Content-Disposition', '  ATTACHMENT; filename=a.html')])
        elif u.path == '/file.txt':
            self.send(200, 'file body', 'text/plain')
        elif u.path == '/auth':
            want = 'Basic ' + base64.b64encode(b'u:p').decode()
            if self.headers.get('Authorization') == want:
                self.send(200, '<html><head><title>secret</title></head><body>secret</body></html>')
            else:
                self.send(401, '<html><head><title>denied</title></head><body>401 page</body></html>',
                          extra=[('WWW-Authenticate', 'Basic realm="vexa"')])
        elif u.path == '/ua':
            ua = self.headers.get('User-Agent', '')
            log.write('UA ' + ua + '\n')
            self.send(200, '<html><body>ua</body></html>')
        elif u.path == '/cookies':
            log.write('COOKIE ' + self.headers.get('Cookie', '') + '\n')
            self.send(200, '<html><head><title>cookies</title></head><body>cookies</body></html>')
        elif u.path == '/cross':
            to = q.get('to', [''])[0]
            self.send(200, '<html><head><title>cross</title></head><body style="margin:0">'
                      '<a id="go" href="' + to + '/form" style="display:block;width:100vw;height:60vh">go</a>'
                      '<iframe src="' + to + '/frame" width="80" height="40"></iframe></body></html>')
        elif u.path == '/form' or u.path == '/typed':
            if u.path == '/typed': log.write('TYPED ' + q.get('q', [''])[0] + '\n')
            self.send(200, '<html><head><title>loading</title></head><body style="margin:0" '
                      'onload="document.forms[0].q.focus(); document.title = \'' + u.path[1:] + '\'">'
                      '<form action="/typed"><input name="q" style="width:90vw;height:60vh"></form></body></html>')
        elif u.path == '/frame':
            self.send(200, '<html><head><title>frame</title></head><body>frame</body></html>')
        elif u.path == '/':
            self.send(200, '<html><head><title>root</title></head><body>root</body></html>')
        elif u.path == '/text':
            t = q.get('t', [''])[0]
            self.send(200, '<html><body style="background:#ff0000"><p>' + t + '</p></body></html>', 'text/html; charset=utf-8')
        else:
            self.send(404, 'none')
s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
if len(sys.argv) > 3:
    # TLS with the certificate given; with a fourth argument it asks clients for theirs and
    # goes on without one. Handshakes run in the request threads.
    import ssl
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(sys.argv[2], sys.argv[3])
    if len(sys.argv) > 4:
        ctx.verify_mode = ssl.CERT_OPTIONAL
        ctx.load_verify_locations(sys.argv[2])
    s.socket = ctx.wrap_socket(s.socket, server_side=True, do_handshake_on_connect=False)
os.write(3, (str(s.server_address[1]) + '\n').encode())
s.serve_forever()
)PY";

// A free loopback port: nothing listens there.
inline int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0) {
    port = ntohs(a.sin_port);
  }
  ::close(fd);
  return port;
}

class httpServer {
 public:
  // Plain HTTP; with a certificate and key, HTTPS (asking for a client certificate too when
  // askClientCert).
  bool start(const std::string& dir, const std::vector<std::string>& tls = {}) {
    if (std::string why = base::testutil::Missing("python3", "python3"); !why.empty()) {
      ADD_FAILURE() << why;
      return false;
    }
    log_ = dir + (tls.empty() ? "/server.log" : "/tls.log");
    std::string script = dir + "/server.py";
    if (!base::WriteFile(script, kServerScript)) return false;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    base::testutil::ChildOptions o;
    o.fd3 = fds[1];
    o.keep_stderr = true;
    std::vector<std::string> argv = {"python3", script, log_};
    argv.insert(argv.end(), tls.begin(), tls.end());
    bool ok = proc_.Start(argv, o);
    ::close(fds[1]);
    std::string port = ok ? firstLine(fds[0], proc_) : "";
    ::close(fds[0]);
    if (port.empty()) return false;
    port_ = std::stoi(port);
    base_ = (tls.empty() ? "http://127.0.0.1:" : "https://127.0.0.1:") + port;
    return true;
  }
  std::string url(const std::string& path) const { return base_ + path; }
  int port() const { return port_; }
  // The lines of the request log that begin with the prefix, without it.
  std::vector<std::string> logged(const std::string& prefix) const {
    std::vector<std::string> out;
    auto text = base::ReadFile(log_);
    if (!text) return out;
    size_t at = 0;
    while (at < text->size()) {
      size_t nl = text->find('\n', at);
      if (nl == std::string::npos) nl = text->size();
      std::string line = text->substr(at, nl - at);
      if (line.starts_with(prefix)) out.push_back(line.substr(prefix.size()));
      at = nl + 1;
    }
    return out;
  }

 private:
  base::testutil::Child proc_;
  std::string log_, base_;
  int port_ = 0;
};

// The loopback server over TLS with a self-signed certificate that openssl makes; with
// askClientCert it asks the client for a certificate and goes on without one.
class tlsServer {
 public:
  bool start(const std::string& dir, bool askClientCert) {
    if (std::string why = base::testutil::Missing("openssl", "openssl"); !why.empty()) {
      ADD_FAILURE() << why;
      return false;
    }
    cert_ = dir + "/cert.pem";
    std::string key = dir + "/key.pem";
    if (!desk::run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=vexa-test", "-days", "2",
                    "-keyout", key, "-out", cert_})) {
      return false;
    }
    std::vector<std::string> tls = {cert_, key};
    if (askClientCert) tls.push_back("ask");
    return srv_.start(dir, tls);
  }
  int port() const { return srv_.port(); }
  std::string url() const { return srv_.url("/"); }
  // The certificate's DER bytes.
  std::string der() const {
    base::ProcessSpec spec;
    spec.argv = {"openssl", "x509", "-in", cert_, "-outform", "der"};
    auto r = base::RunProcess(spec);
    return r && r->Success() ? r->stdout_data : std::string();
  }

 private:
  httpServer srv_;
  std::string cert_;
};

// Records the page's events as texts and answers its questions as the case sets.
class webRecorder : public recordingWindow {
 public:
  std::vector<platform::Navigation> navs;
  std::vector<std::string> messages, failures, titles;
  std::vector<platform::NewWindowRequest> newWindows;
  std::vector<platform::AuthRequest> auths;
  std::vector<platform::CertificateError> certs;
  std::vector<std::pair<std::string, std::string>> downloadsStarted;
  std::vector<std::string> downloadsFinished;
  int loads = 0, started = 0, committed = 0;
  std::vector<std::string> committedURLs;

  // Answers.
  std::function<bool(const platform::Navigation&)> allow = [](const platform::Navigation&) { return true; };
  std::function<std::string(const std::string&, const std::string&)> destination;
  std::function<platform::Window*(const platform::NewWindowRequest&)> opener;
  platform::AuthResponse auth;
  bool handlesCerts = false, proceed = false;

  bool WillNavigate(const platform::Navigation& n) override {
    navs.push_back(n);
    return allow(n);
  }
  void NavigationStarted(const std::string&) override { started++; }
  void NavigationCommitted(const std::string& url) override {
    committed++;
    committedURLs.push_back(url);
  }
  void LoadFinished() override { loads++; }
  void LoadFailed(const std::string& url, int64_t code, const std::string& d) override {
    failures.push_back(url + " " + std::to_string(code) + " " + d);
  }
  void TitleChanged(const std::string& t) override { titles.push_back(t); }
  bool Message(const std::string& m) override {
    messages.push_back(m);
    return true;
  }
  platform::Window* NewWindow(const platform::NewWindowRequest& r) override {
    newWindows.push_back(r);
    return opener ? opener(r) : nullptr;
  }
  std::string DownloadStarted(const std::string& url, const std::string& name) override {
    downloadsStarted.emplace_back(url, name);
    return destination ? destination(url, name) : std::string();
  }
  void DownloadFinished(const std::string& url, const std::string& path, const std::optional<base::Error>& e) override {
    downloadsFinished.push_back(url + " " + path + (e ? " " + e->Message() : ""));
  }
  platform::AuthResponse AuthRequested(const platform::AuthRequest& r) override {
    auths.push_back(r);
    return auth;
  }
  std::vector<std::string> permissions;
  std::function<bool()> grant = [] { return false; };
  bool PermissionRequested(const std::vector<std::string>& kinds, const std::string& origin) override {
    std::string s;
    for (const auto& k : kinds) s += k + " ";
    permissions.push_back(s + origin);
    return grant();
  }
  std::vector<std::string> captures, gone;
  int closedByPage = 0;
  void CaptureStateChanged(platform::CaptureKind k, platform::CaptureState s) override {
    captures.push_back(std::to_string(k) + "=" + std::to_string(s));
  }
  void RenderProcessGone(const std::string& why) override { gone.push_back(why); }
  void ClosedByPage() override { closedByPage++; }
  bool HandlesCertificateErrors() override { return handlesCerts; }
  bool CertificateError(const platform::CertificateError& e) override {
    certs.push_back(e);
    return proceed;
  }
  // Navigations asked about for the address.
  int asked(const std::string& url) const {
    return static_cast<int>(std::count_if(navs.begin(), navs.end(), [&](const platform::Navigation& n) { return n.URL == url; }));
  }
};

// A page window of the scenario's backend with a recorder.
struct webWindow {
  std::shared_ptr<window> w;
  std::shared_ptr<webRecorder> h;
};

inline webWindow openPage(desk& d, platform::WindowOptions o = {}) {
  if (o.Width == 0) {
    o.Width = 480;
    o.Height = 360;
    o.UseContentSize = true;
  }
  auto h = std::make_shared<webRecorder>();
  auto got = d.b->NewWindow(o, h);
  EXPECT_TRUE(got.has_value());
  return {std::dynamic_pointer_cast<window>(*got), h};
}

// Runs a web scenario on a display of its own. glib keeps its first block of quarks unfreed
// once a process outgrows it (the toolkit's choosers and the engine together do); the leak
// checker can tell that block by the loader's frames only when it unwinds fully.
inline void runWebOnDisplay(const std::string& scenario) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string opts = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : std::string();
  runOnDisplay(scenario, false, false, {"ASAN_OPTIONS=" + opts + "fast_unwind_on_malloc=0"});
}

// Waits on the page's loop for a web case, with the long deadline engines need at first.
inline bool settleWeb(desk& d, const std::function<bool()>& ok) { return d.settle(ok, std::chrono::seconds(60)); }

// Evaluates a script and waits for its answer.
inline platform::EvalResult evalNow(desk& d, platform::Window& w, const std::string& script) {
  std::optional<platform::EvalResult> got;
  w.Eval(script, [&](platform::EvalResult r) { got = std::move(r); });
  EXPECT_TRUE(settleWeb(d, [&] { return got.has_value(); })) << script;
  return got.value_or(platform::EvalResult{});
}

// The identifiers in a content-rule filter store, sorted; wait runs the loop until its
// condition holds.
inline std::vector<std::string> storedContentRules(const std::string& folder,
                                                   const std::function<bool(const std::function<bool()>&)>& wait) {
  WebKitUserContentFilterStore* st = WK(webkit_user_content_filter_store_new)(folder.c_str());
  std::optional<std::vector<std::string>> got;
  WK(webkit_user_content_filter_store_fetch_identifiers)(
      st, nullptr,
      [](GObject* src, GAsyncResult* r, gpointer p) {
        gchar** ids = WK(webkit_user_content_filter_store_fetch_identifiers_finish)(WEBKIT_USER_CONTENT_FILTER_STORE(src), r);
        std::vector<std::string> out;
        for (gchar** i = ids; i != nullptr && *i != nullptr; i++) out.emplace_back(*i);
        g_strfreev(ids);
        std::ranges::sort(out);
        *static_cast<std::optional<std::vector<std::string>>*>(p) = out;
      },
      &got);
  EXPECT_TRUE(wait([&] { return got.has_value(); }));
  g_object_unref(st);
  return got.value_or(std::vector<std::string>{});
}

}  // namespace vexa::gtkb::testing
