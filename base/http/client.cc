#include "base/http/client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "base/task.h"

namespace base::http {

namespace {

// Bytes buffered ahead of the reader before the transfer is paused.
constexpr size_t maxAhead = 256 * 1024;
// Header bytes accepted for one response.
constexpr size_t maxHeaderBytes = 256 * 1024;

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string reasonOf(int code) {
  switch (code) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

std::string trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return std::string(s);
}

bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

Error transferError(const std::string& url, CURLcode rc, const char* detail) {
  std::string text = fmt::format("GET {}: {}", url, detail && *detail ? detail : curl_easy_strerror(rc));
  switch (rc) {
    case CURLE_OPERATION_TIMEDOUT: return Error(text, std::string(kTimeout));
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return Error(text, std::string(kNoSuchHost));
    case CURLE_PARTIAL_FILE: return Error(text, std::string(kUnexpectedEOF));
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_SSL_CONNECT_ERROR: return Error(text, std::string(kNetwork));
    default: return Error(text);
  }
}

// One transfer on its own multi handle, pumped by whoever waits on it.
class transfer final : public Body {
 public:
  transfer(std::stop_token stop, std::string url) : stop_(std::move(stop)), url_(std::move(url)) {
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
  }
  ~transfer() override {
    wake_.reset();
    if (added_) curl_multi_remove_handle(multi_, easy_);
    if (headers_) curl_slist_free_all(headers_);
    curl_easy_cleanup(easy_);
    curl_multi_cleanup(multi_);
  }

  Status start(const Header& header, const std::optional<std::string>& proxy, const Options& opts) {
    if (!easy_ || !multi_) return Err(Error("http: cannot start a transfer"));
    curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    // The empty proxy means a direct connection: curl must not read the environment itself.
    curl_easy_setopt(easy_, CURLOPT_PROXY, proxy ? proxy->c_str() : "");
    curl_easy_setopt(easy_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, long(opts.connectTimeout.count()));
    if (!opts.caFile.empty()) curl_easy_setopt(easy_, CURLOPT_CAINFO, opts.caFile.c_str());
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errbuf_);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &transfer::onBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &transfer::onHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    for (const auto& [k, v] : header) headers_ = curl_slist_append(headers_, (k + ": " + v).c_str());
    if (headers_) curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return Err(Error("http: cannot start a transfer"));
    added_ = true;
    wake_.emplace(stop_, [m = multi_] { curl_multi_wakeup(m); });
    return Ok();
  }

  // Runs the transfer until the response's head is in.
  Status awaitHead() {
    TRY(pump([&] { return headDone_; }));
    if (!headDone_) return Err(finalError());
    return Ok();
  }

  Result<size_t> Read(char* buf, size_t n) override {
    if (stop_.stop_requested()) return Err(Canceled());
    if (off_ >= buf_.size()) {
      buf_.clear();
      off_ = 0;
      if (paused_) {
        paused_ = false;
        curl_easy_pause(easy_, CURLPAUSE_CONT);
      }
      TRY(pump([&] { return !buf_.empty(); }));
      if (buf_.empty()) {
        if (result_ != CURLE_OK) return Err(finalError());
        return size_t(0);
      }
    }
    size_t k = std::min(n, buf_.size() - off_);
    std::copy_n(buf_.data() + off_, k, buf);
    off_ += k;
    return k;
  }

  int code() const { return code_; }
  const std::string& status() const { return status_; }
  const Header& header() const { return header_; }
  int64_t contentLength() {
    curl_off_t len = -1;
    curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    return len < 0 ? -1 : int64_t(len);
  }

 private:
  static size_t onBody(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<transfer*>(self);
    size_t n = size * count;
    if (t->buf_.size() - t->off_ >= maxAhead) {
      t->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    t->buf_.append(data, n);
    return n;
  }

  static size_t onHeader(char* data, size_t size, size_t count, void* self) {
    auto* t = static_cast<transfer*>(self);
    size_t n = size * count;
    t->headerBytes_ += n;
    if (t->headerBytes_ > maxHeaderBytes) return 0;  // ends the transfer
    std::string_view line(data, n);
    if (line.starts_with("HTTP/")) {
      t->header_.clear();
      auto sp = line.find(' ');
      std::string rest = trim(line.substr(sp == std::string_view::npos ? line.size() : sp + 1));
      t->code_ = std::atoi(rest.c_str());
      std::string reason = rest.size() > 3 ? trim(std::string_view(rest).substr(3)) : "";
      if (reason.empty()) reason = reasonOf(t->code_);
      t->status_ = std::to_string(t->code_) + (reason.empty() ? "" : " " + reason);
    } else if (trim(line).empty()) {
      if (t->code_ >= 200) t->headDone_ = true;
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      t->header_.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
    }
    return n;
  }

  template <class Pred>
  Status pump(Pred ready) {
    while (!ready() && !done_) {
      if (stop_.stop_requested()) return Err(Canceled());
      int running = 0;
      curl_multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
        if (m->msg == CURLMSG_DONE) {
          done_ = true;
          result_ = m->data.result;
        }
      }
      if (ready() || done_) break;
      curl_multi_poll(multi_, nullptr, 0, 200, nullptr);
    }
    if (stop_.stop_requested() && !ready()) return Err(Canceled());
    return Ok();
  }

  Error finalError() {
    if (result_ == CURLE_OK) return Error(fmt::format("GET {}: the response ended before its head", url_));
    return transferError(url_, result_, errbuf_);
  }

  std::stop_token stop_;
  std::string url_;
  CURL* easy_ = nullptr;
  CURLM* multi_ = nullptr;
  curl_slist* headers_ = nullptr;
  bool added_ = false;
  std::optional<std::stop_callback<std::function<void()>>> wake_;
  char errbuf_[CURL_ERROR_SIZE] = {};
  std::string buf_;
  size_t off_ = 0;
  bool paused_ = false;
  bool done_ = false;
  CURLcode result_ = CURLE_OK;
  bool headDone_ = false;
  int code_ = 0;
  std::string status_;
  Header header_;
  size_t headerBytes_ = 0;
};

bool isRedirect(int code) { return code == 301 || code == 302 || code == 303 || code == 307 || code == 308; }

Status allowed(const URL& u, const Options& opts, const std::string& text) {
  if (u.scheme == "https") return Ok();
  if (u.scheme == "http" && (!opts.httpsOnly || plainHTTPAllowed(u))) return Ok();
  return Err(Error(fmt::format("refusing to fetch {}: only HTTPS (or HTTP on this machine) is allowed", text),
                   std::string(kRefused)));
}

}  // namespace

bool plainHTTPAllowed(const URL& u) { return u.host == "localhost" || IsLoopbackIP(u.host); }

Result<Response> Get(std::stop_token stop, const std::string& url, const Header& header, const Options& opts) {
  globalInit();
  URL at = TRY(ParseURL(url));
  if (at.host.empty()) return Err(Error(fmt::format("GET {}: no host in the address", url)));
  std::string text = url;
  Header sent = header;
  for (int hop = 0;; hop++) {
    TRY(allowed(at, opts, text));
    if (stop.stop_requested()) return Err(Canceled());
    std::optional<std::string> proxy;
    if (opts.proxy) proxy = TRY(opts.proxy(at));
    auto t = std::make_unique<transfer>(stop, text);
    TRY(t->start(sent, proxy, opts));
    TRY(t->awaitHead());
    if (isRedirect(t->code())) {
      std::string location;
      for (const auto& [k, v] : t->header()) {
        if (iequal(k, "Location")) location = v;
      }
      if (!location.empty()) {
        if (hop + 1 > opts.maxRedirects) return Err(Error(fmt::format("GET {}: stopped after {} redirects", url, opts.maxRedirects)));
        URL ref = TRY(ParseURL(location));
        URL next = Resolve(at, ref);
        next.hasFragment = false;
        // Credentials stay with the host they were meant for.
        if (next.host != at.host) {
          std::erase_if(sent, [](const auto& h) { return iequal(h.first, "Authorization") || iequal(h.first, "Cookie"); });
        }
        at = next;
        text = at.String();
        continue;
      }
    }
    Response r;
    r.code = t->code();
    r.status = t->status();
    r.contentLength = t->contentLength();
    r.header = t->header();
    r.url = text;
    r.body = std::move(t);
    return r;
  }
}

}  // namespace base::http
