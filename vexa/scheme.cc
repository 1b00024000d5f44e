// Serving the framework scheme: the response writer that streams to the web view, the
// cross-origin rules, and the front-end files with client-side routes.

#include "vexa/scheme.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <thread>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/http/url.h"
#include "base/log.h"
#include "base/sha256.h"
#include "base/sniff.h"
#include "base/textutil.h"
#include "vexa/mainloop.h"
#include "vexa/modules.h"
#include "vexa/window_internal.h"

namespace vexa {

namespace {

// With kQueuedChunks this bounds what one response can pile up on the main thread: 4 chunks of
// 262144 bytes, 1 MiB, however large the body is.
constexpr size_t kChunk = 262144;  // bytes buffered before they cross to the main thread
constexpr int kQueuedChunks = 4;   // chunks waiting for the main thread, at most

// Slots for chunks handed to the main thread and not yet written.
struct chunkSlots {
  // Guards used, which the serving thread raises in take() and the main thread lowers in give().
  std::mutex mu;
  std::condition_variable cv;
  int used = 0;
  // Blocks while kQueuedChunks chunks are outstanding. The slots are given back by tasks on the
  // main thread, so a caller on that thread would wait for itself once all four are taken.
  void take() {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return used < kQueuedChunks; });
    used++;
  }
  void give() {
    {
      std::lock_guard lock(mu);
      used--;
    }
    // Runs after the lock is released, so the woken thread can take the mutex at once.
    cv.notify_all();
  }
};

// Buffers a handler's answer on the serving thread and passes it to the responder in tasks posted
// to the main thread. It lives on serveScheme's stack and can be gone before those tasks run, so
// they capture shared pointers and copies, never this.
class schemeWriter final : public SchemeResponseWriter {
 public:
  explicit schemeWriter(std::shared_ptr<platform::SchemeRequest> req) : req_(std::move(req)) {}

  SchemeHeader& Header() override { return header_; }
  // The first status wins; later calls do nothing. Nothing is sent here: the status and headers
  // leave with the first Flush, so headers may still change until then.
  void WriteHeader(int status) override {
    if (wroteHeader_) return;
    wroteHeader_ = true;
    status_ = status;
  }
  // True as soon as a status is chosen, which Write does too, even if nothing has been sent yet.
  bool statusSet() const { return wroteHeader_; }
  // Clears the whole map, including the cross-origin headers that allowCORS put there before the
  // handler ran.
  void reset() { header_.clear(); }

  // Fills the buffer up to kChunk and flushes each time it is full. With 262144-byte chunks, a
  // 600000-byte write into an empty buffer sends two chunks and leaves 75712 bytes for a later
  // Flush or finish(). On cancellation the count returned covers the bytes already taken.
  std::pair<size_t, std::optional<base::Error>> Write(std::string_view bytes) override {
    if (auto e = failed()) return {0, e};
    WriteHeader(200);
    size_t copied = 0;
    while (copied < bytes.size()) {
      // The buffer never grows past kChunk, because it is flushed the moment it reaches that size;
      // the subtraction therefore cannot wrap.
      size_t n = std::min(bytes.size() - copied, kChunk - buf_.size());
      buf_.append(bytes.substr(copied, n));
      copied += n;
      if (buf_.size() == kChunk) {
        // Marks a body large enough to fill a chunk, so that Flush reserves the next buffer at
        // full size; small answers never pay for that.
        chunked_ = true;
        Flush();
        if (auto e = failed()) return {copied, e};
      }
    }
    return {copied, std::nullopt};
  }

  void Flush() override {
    if (!wroteHeader_) WriteHeader(200);
    auto responder = req_->Responder;
    // The head goes out once and ahead of the first chunk. A missing Content-Type is guessed from
    // what is buffered at this moment, so an early Flush with an empty buffer leaves the sniffer
    // nothing to look at. 204 and 304 carry no body and get no guessed type.
    if (!sentHeader_) {
      sentHeader_ = true;
      if (headerValue(header_, "Content-Type").empty() && status_ != 204 && status_ != 304) {
        header_["Content-Type"] = {base::SniffContentType(buf_)};
      }
      // Later changes of the handler's header are not sent.
      SchemeHeader copy = header_;
      int status = status_;
      postMain([responder, status, copy] { responder->Respond(status, copy); });
    }
    // With nothing buffered a flush sends the head alone and takes no slot.
    if (buf_.empty()) return;
    std::string chunk = std::exchange(buf_, std::string());
    if (chunked_) buf_.reserve(kChunk);
    // Taken before posting, so a handler that produces faster than the main thread writes is held
    // back here.
    slots_->take();
    auto slots = slots_;
    // The slot is returned after the write, so a chunk still being written counts as queued. The
    // slots are shared because this task may outlive the writer.
    bool posted = postMain([responder, slots, chunk = std::move(chunk)] {
      (void)responder->Write(chunk);
      slots->give();
    });
    // A task that was not posted will never give its slot back. Without this, four such failures
    // would leave the next take() waiting forever.
    if (!posted) slots_->give();
  }

  // Sends the remaining bytes, or just a 200 head if the handler did nothing, and then ends the
  // response. The flag keeps a second call from finishing the responder twice.
  void finish() {
    if (finished_) return;
    finished_ = true;
    Flush();
    auto responder = req_->Responder;
    postMain([responder] { responder->Finish(); });
  }

 private:
  std::optional<base::Error> failed() {
    if (err_) return err_;
    // Cancellation is noticed between chunks: Write checks on entry and after each full flush,
    // which lets a handler that heeds the returned error stop early.
    if (req_->Context.stop_requested()) return errCanceled();
    return std::nullopt;
  }

  std::shared_ptr<platform::SchemeRequest> req_;
  SchemeHeader header_;
  int status_ = 0;
  bool wroteHeader_ = false;
  std::string buf_;
  bool chunked_ = false, sentHeader_ = false, finished_ = false;
  std::optional<base::Error> err_;
  std::shared_ptr<chunkSlots> slots_ = std::make_shared<chunkSlots>();
};

// The name's extension with its dot: the last element from its last dot on.
std::string_view extOf(std::string_view name) {
  // Cutting at the last slash first keeps a dot in a folder name from counting: "v1.2/readme" has
  // no extension, "a/b.tar.gz" gives ".gz", and "." gives ".".
  size_t slash = name.rfind('/');
  std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  size_t dot = base.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : base.substr(dot);
}

// The type is set before the status because a writer may read its headers inside WriteHeader, as
// downloadWriter does.
void writeText(SchemeResponseWriter& w, int status, const std::string& type, std::string_view body) {
  w.Header()["Content-Type"] = {type};
  w.WriteHeader(status);
  if (!body.empty()) (void)w.Write(body);
}

// --- front-end files --------------------------------------------------------------------------

// A tree of front-end files: the application's, or a folder.
struct frontTree {
  // Names are relative with no leading slash, and "." is the root. Trees are destroyed through
  // this base type, hence the virtual destructor.
  virtual ~frontTree() = default;
  virtual bool has(const std::string& name) = 0;
  virtual bool isDir(const std::string& name) = 0;
  virtual std::optional<std::string> read(const std::string& name) = 0;
  // When the file last changed, where the tree knows it.
  virtual std::optional<time_t> modTime(const std::string&) { return std::nullopt; }
};

struct embeddedTree final : frontTree {
  std::shared_ptr<const base::embed::FS> fs;
  bool has(const std::string& name) override { return name == "." || fs->Exists(name) || isDir(name); }
  // A folder exists here only through the files below it, so a non-empty listing is the test. The
  // root counts as a folder even when it holds nothing.
  bool isDir(const std::string& name) override { return name == "." || !fs->Sub(name).List().empty(); }
  std::optional<std::string> read(const std::string& name) override {
    auto r = fs->Read(name);
    if (!r) return std::nullopt;
    return std::string(*r);
  }
};

// A folder; only files whose real path lies inside it are served, so a symbolic link cannot
// lead out of it.
struct folderTree final : frontTree {
  // Must already be canonical: inside() compares it as text with canonical paths, so a root
  // reached through a link would make its own files look foreign.
  std::filesystem::path root;
  static constexpr size_t kMaxFile = 256u << 20;
  // Resolves links and ".." on disk, then checks the result against root. A missing file and one
  // outside the root both give nullopt. has, isDir, read and modTime all pass through here, and a
  // new accessor must do so too.
  std::optional<std::filesystem::path> inside(const std::string& name) {
    std::error_code ec;
    auto real = std::filesystem::canonical(root / name, ec);
    if (ec) return std::nullopt;
    auto rel = real.lexically_relative(root);
    // A path outside the root comes out relative as "../...", and an empty result means the two
    // could not be related. The root itself gives "." and passes.
    if (rel.empty() || rel.native().starts_with("..")) return std::nullopt;
    return real;
  }
  bool has(const std::string& name) override { return inside(name).has_value(); }
  bool isDir(const std::string& name) override {
    auto p = inside(name);
    std::error_code ec;
    return p && std::filesystem::is_directory(*p, ec);
  }
  std::optional<std::string> read(const std::string& name) override {
    auto p = inside(name);
    if (!p) return std::nullopt;
    auto r = base::ReadRegularFile(p->string(), kMaxFile);
    if (!r) return std::nullopt;
    return *r;
  }
  std::optional<time_t> modTime(const std::string& name) override {
    auto p = inside(name);
    struct stat st {};
    if (!p || ::stat(p->c_str(), &st) != 0) return std::nullopt;
    return st.st_mtime;
  }
};

struct frontendSlot {
  // Guards files, which SetFrontend may replace while request threads are reading it.
  std::mutex mu;
  std::shared_ptr<const base::embed::FS> files;
};
frontendSlot& frontend() {
  // Allocated once and never destroyed, so detached request threads still running at process exit
  // do not touch a dead mutex.
  static auto* s = new frontendSlot();
  return *s;
}

constexpr std::string_view kNoFrontend =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>No frontend</title></head><body>"
    "<h1>No frontend</h1><p>Start the app with <code>vexa dev</code>, which loads <code>devUrl</code> from "
    "<code>vexa.config.ts</code>, or build it with <code>vexa build</code>, which embeds "
    "<code>frontendDist</code>.</p></body></html>";

// HTTP dates (IMF-fixdate), written and read without the process's locale.
constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Always in GMT and from the fixed name tables: time 0 gives "Thu, 01 Jan 1970 00:00:00 GMT", 29
// characters, the length parseHTTPDate insists on.
std::string httpDate(time_t t) {
  struct tm tm {};
  gmtime_r(&t, &tm);
  return base::Sprintf("%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday, kMonths[tm.tm_mon],
                       tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// Accepts the one form httpDate writes. Anything else, an empty string included, gives nullopt,
// which callers treat as if the header were absent. The weekday is read but not compared with the
// date.
std::optional<time_t> parseHTTPDate(const std::string& s) {
  char day[4] = {}, month[4] = {};
  struct tm tm {};
  // sscanf reports 7 fields even if the closing " GMT" does not match, since literals are not
  // counted. n is set only when the scan gets past it, so n == 29 proves that the whole string
  // matched.
  int n = 0;
  if (s.size() != 29 ||
      std::sscanf(s.c_str(), "%3[A-Za-z], %2d %3s %4d %2d:%2d:%2d GMT%n", day, &tm.tm_mday, month, &tm.tm_year,
                  &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &n) != 7 ||
      n != 29) {
    return std::nullopt;
  }
  auto m = std::find_if(kMonths.begin(), kMonths.end(), [&](const char* x) { return std::strcmp(x, month) == 0; });
  if (m == kMonths.end()) return std::nullopt;
  tm.tm_mon = static_cast<int>(m - kMonths.begin());
  tm.tm_year -= 1900;
  // timegm reads the fields as UTC; mktime would apply the process's time zone.
  return timegm(&tm);
}

// Whether a list of entity tags (If-Match, If-None-Match) names the tag; "*" names any.
// Weak comparison ignores the "W/" marks; strong comparison never matches a weak tag.
bool tagListed(std::string_view list, std::string_view tag, bool weak) {
  // Tags are compared with their quotes. For the tag "ab" in quotes, an item W/"ab" matches under
  // weak comparison once its mark is stripped, and is skipped under strong comparison.
  for (auto item : base::text::Split(list, ',')) {
    auto t = base::text::TrimSpace(item);
    if (t == "*") return true;
    bool isWeak = t.starts_with("W/");
    if (isWeak) {
      if (!weak) continue;
      t.remove_prefix(2);
    }
    if (t == tag) return true;
  }
  return false;
}

// The outcome of a request's preconditions: 0 to go on, 304 or 412.
int preconditions(const SchemeHTTPRequest& r, const std::string& tag, std::optional<time_t> mod) {
  // Only GET and HEAD can be answered with 304; for other methods a matching If-None-Match means
  // 412.
  bool read = r.Method == "GET" || r.Method == "HEAD";
  std::string match = headerValue(r.Header, "If-Match");
  // A tag condition silences its date counterpart: If-Unmodified-Since is looked at only without
  // If-Match, and If-Modified-Since only without If-None-Match. Date conditions also need a known
  // modification time, so embedded files are judged by tag alone.
  if (!match.empty()) {
    if (!tagListed(match, tag, false)) return 412;
  } else if (auto since = parseHTTPDate(headerValue(r.Header, "If-Unmodified-Since")); since && mod && *mod > *since) {
    return 412;
  }
  std::string none = headerValue(r.Header, "If-None-Match");
  if (!none.empty()) {
    if (tagListed(none, tag, true)) return read ? 304 : 412;
  } else if (auto since = parseHTTPDate(headerValue(r.Header, "If-Modified-Since"));
             read && since && mod && *mod <= *since) {
    return 304;
  }
  return 0;
}

// from counts from zero and len is a number of bytes, so the last byte is from + len - 1, the form
// Content-Range needs.
struct byteRange {
  int64_t from = 0, len = 0;
};

// The ranges of a "bytes=" header over a body of size bytes; none when the header is not
// to be honoured (absent, another unit, or asking for more than the whole), an error for
// ranges that cannot be satisfied.
base::Result<std::vector<byteRange>> parseRanges(const std::string& header, int64_t size) {
  std::vector<byteRange> out;
  if (!header.starts_with("bytes=")) return out;
  // Gives -1 for anything but plain digits, so signs are refused as well. The limit of 18 digits
  // keeps stoll within int64_t, whose maximum has 19.
  auto num = [](std::string_view s) -> int64_t {
    s = base::text::TrimSpace(s);
    if (s.empty() || s.size() > 18 || s.find_first_not_of("0123456789") != std::string_view::npos) return -1;
    return std::stoll(std::string(s));
  };
  auto bad = [] { return base::Err(base::Errorf("invalid range")); };
  int64_t total = 0;
  // For a body of 1000 bytes, "bytes=-200" becomes from 800, len 200, and "bytes=900-1200" is cut
  // at byte 999 and becomes from 900, len 100. Empty items between commas are skipped.
  for (auto item : base::text::Split(std::string_view(header).substr(6), ',')) {
    auto spec = base::text::TrimSpace(item);
    if (spec.empty()) continue;
    size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return bad();
    auto a = base::text::TrimSpace(spec.substr(0, dash)), b = base::text::TrimSpace(spec.substr(dash + 1));
    byteRange br;
    if (a.empty()) {
      int64_t n = num(b);  // the last n bytes
      if (n < 0) return bad();
      if (n == 0 || size == 0) continue;
      // Asking for more final bytes than exist yields the whole body: with size 100, "-500" starts
      // at 0.
      br.from = std::max<int64_t>(0, size - n);
      br.len = size - br.from;
    } else {
      int64_t from = num(a), to = b.empty() ? size - 1 : num(b);
      if (from < 0 || to < 0 || to < from) return bad();
      if (from >= size) continue;  // past the end: not satisfiable on its own
      br.from = from;
      br.len = std::min(to, size - 1) - from + 1;
    }
    total += br.len;
    out.push_back(br);
  }
  // The header did ask for bytes, but no item could be met; the caller turns this error into 416.
  // An absent header returned earlier with an empty list, which means a plain 200.
  if (out.empty()) return bad();
  // Overlapping ranges can add up to more than the body. With size 100, "0-59,40-99" totals 120,
  // so the list comes back empty and the file is sent whole.
  if (total > size) return std::vector<byteRange>{};  // cheaper to send it whole
  return out;
}

// Serves one file of the tree: conditional requests against its entity tag (and its
// modification time for folders), single byte ranges, and several as multipart/byteranges.
void serveFile(SchemeResponseWriter& w, const SchemeHTTPRequest& r, frontTree& tree, std::string name) {
  // A folder stands for its index page: "docs" becomes "docs/index.html". The new name is also the
  // one used below for the media type and modification time.
  if (tree.isDir(name)) name = name == "." ? "index.html" : name + "/index.html";
  auto body = tree.read(name);
  if (!body) {
    writeText(w, 404, "text/plain; charset=utf-8", "404 page not found\n");
    return;
  }
  // Derived from the content alone, so equal bytes keep their tag across restarts and rebuilds. It
  // is 16 hex digits in quotes and never weak, which lets it satisfy strong comparison.
  std::string tag = "\"" + base::Sha256Hex(*body).substr(0, 16) + "\"";
  auto mod = tree.modTime(name);
  auto& h = w.Header();
  h["ETag"] = {tag};
  if (mod) h["Last-Modified"] = {httpDate(*mod)};
  // Evaluated before Range, so a 304 or 412 wins over a partial answer. ETag and Last-Modified are
  // already set and go out with either.
  if (int status = preconditions(r, tag, mod); status != 0) {
    if (status == 412) {
      writeText(w, 412, "text/plain; charset=utf-8", "412 precondition failed\n");
    } else {
      w.WriteHeader(304);
    }
    return;
  }
  std::string type = mediaTypeByName(name);
  if (type.empty()) type = base::SniffContentType(*body);
  h["Content-Type"] = {type};
  h["Accept-Ranges"] = {"bytes"};
  int64_t size = static_cast<int64_t>(body->size());
  std::string range = headerValue(r.Header, "Range");
  // An If-Range that names another version asks for the whole file.
  if (std::string ifRange = headerValue(r.Header, "If-Range"); !range.empty() && !ifRange.empty()) {
    // A value that opens with a quote is compared as a tag, anything else as a date. A weak W/ tag
    // fails to parse as a date and so selects the whole file.
    bool same = ifRange.starts_with('"') ? ifRange == tag : (mod && parseHTTPDate(ifRange) == mod);
    if (!same) range.clear();
  }
  auto ranges = parseRanges(range, size);
  if (!ranges) {
    h["Content-Range"] = {base::Sprintf("bytes */%d", size)};
    writeText(w, 416, "text/plain; charset=utf-8", "416 requested range not satisfiable\n");
    return;
  }
  std::string_view all(*body);
  if (ranges->size() == 1) {
    const auto& br = ranges->front();
    // The end is inclusive: from 800 with len 200 in a 1000-byte file reads "bytes 800-999/1000".
    h["Content-Range"] = {base::Sprintf("bytes %d-%d/%d", br.from, br.from + br.len - 1, size)};
    w.WriteHeader(206);
    if (r.Method != "HEAD") (void)w.Write(all.substr(br.from, br.len));
    return;
  }
  if (ranges->size() > 1) {
    std::random_device rd;
    // Four random 32-bit values make 32 hex digits, so a clash with the file's own bytes is very
    // unlikely. The body is not searched for one.
    std::string boundary;
    for (int i = 0; i < 4; i++) boundary += base::Sprintf("%08x", rd());
    std::string out;
    for (const auto& br : *ranges) {
      // The line break before a boundary belongs to the delimiter, not to the part before it; the
      // first delimiter has none.
      out += (out.empty() ? "--" : "\r\n--") + boundary + "\r\n";
      out += base::Sprintf("Content-Range: bytes %d-%d/%d\r\nContent-Type: %s\r\n\r\n", br.from, br.from + br.len - 1,
                           size, type);
      out += all.substr(br.from, br.len);
    }
    out += "\r\n--" + boundary + "--\r\n";
    // Replaces the file's own type, which now stands in each part's header instead.
    h["Content-Type"] = {"multipart/byteranges; boundary=" + boundary};
    w.WriteHeader(206);
    if (r.Method != "HEAD") (void)w.Write(out);
    return;
  }
  w.WriteHeader(200);
  if (r.Method != "HEAD") (void)w.Write(*body);
}

// The standard text of an HTTP status.
std::string statusText(int status) {
  static const std::map<int, std::string> texts = {
      {400, "Bad Request"}, {401, "Unauthorized"}, {403, "Forbidden"}, {404, "Not Found"},
      {405, "Method Not Allowed"}, {410, "Gone"}, {412, "Precondition Failed"},
      {416, "Requested Range Not Satisfiable"},
      {500, "Internal Server Error"}, {501, "Not Implemented"}, {502, "Bad Gateway"}, {503, "Service Unavailable"}};
  auto it = texts.find(status);
  return it == texts.end() ? std::string() : it->second;
}

// The "filename" parameter of a Content-Disposition value.
std::string dispositionName(const std::string& v) {
  // Lower-casing ASCII keeps the length, so the position found also fits v, and the name is cut
  // from v with its case intact. The 9 below is the length of "filename=".
  size_t at = base::text::ToLowerASCII(v).find("filename=");
  if (at == std::string::npos) return {};
  std::string rest = v.substr(at + 9);
  if (rest.starts_with("\"")) {
    size_t end = rest.find('"', 1);
    return end == std::string::npos ? std::string() : rest.substr(1, end - 1);
  }
  // An unquoted name runs to the next semicolon, or to the end when there is none.
  return std::string(base::text::TrimSpace(rest.substr(0, rest.find(';'))));
}

// Writes a handler's answer to a file instead of the web view. The first WriteHeader settles the
// outcome: a file is opened, the download is declined, or err_ is set. end() must follow the
// handler, since it closes the file and reports the result.
class downloadWriter final : public SchemeResponseWriter {
 public:
  downloadWriter(Window& w, std::string url) : w_(w), url_(std::move(url)) {}
  ~downloadWriter() override {
    // Covers a writer destroyed without end(); end() clears file_, so the file is not closed
    // twice.
    if (file_ != nullptr) std::fclose(file_);
  }
  SchemeHeader& Header() override { return header_; }
  void WriteHeader(int status) override {
    if (wrote_) return;
    wrote_ = true;
    // An error status is settled before DownloadStarted is called, so such a download is reported
    // as finished without ever having started.
    if (status >= 400) {
      err_ = base::Errorf("vexa: downloading %s: %d %s", url_, status, statusText(status));
      return;
    }
    // Content-Disposition is read at this point, so a handler must set it before its first
    // WriteHeader or Write. Without it the last path element is used: "/files/a.pdf/" gives
    // "a.pdf", an empty path "." and a path of slashes "/".
    std::string name = dispositionName(headerValue(header_, "Content-Disposition"));
    if (name.empty()) {
      auto u = base::http::ParseURL(url_);
      std::string path = u ? u->path : std::string();
      if (path.empty()) {
        name = ".";
      } else if (path.find_first_not_of('/') == std::string::npos) {
        name = "/";
      } else {
        while (path.ends_with("/")) path.pop_back();
        name = path.substr(path.rfind('/') + 1);
      }
    }
    path_ = onMainValue<std::string>([&] { return windowHandler(w_.shared_from_this()).DownloadStarted(url_, name); });
    // An empty path declines the download. With neither file nor error, later writes are swallowed
    // and end() reports nothing.
    if (path_.empty()) return;
    file_ = std::fopen(path_.c_str(), "wb");
    if (file_ == nullptr) err_ = base::Errorf("vexa: downloading %s: %s", url_, std::strerror(errno));
  }
  std::pair<size_t, std::optional<base::Error>> Write(std::string_view bytes) override {
    WriteHeader(200);
    // Bytes for a declined or failed download are counted as taken, so the handler runs to its
    // end; the error is kept for end().
    if (file_ == nullptr || err_) return {bytes.size(), std::nullopt};
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
      err_ = base::Errorf("vexa: downloading %s: %s", url_, std::strerror(errno));
      return {0, err_};
    }
    return {bytes.size(), std::nullopt};
  }
  void Flush() override {}

  // After the handler: the file closed (removed on an error) and the end reported.
  void end() {
    // A handler that wrote nothing still gets a status here, and so an empty file rather than no
    // download at all.
    WriteHeader(200);
    auto report = [this](std::string path, std::optional<base::Error> err) {
      auto w = w_.shared_from_this();
      std::string url = url_;
      postMain([w, url, path, err] { windowHandler(w).DownloadFinished(url, path, err); });
    };
    if (file_ != nullptr) {
      // Buffered bytes may reach the disk only now, so a full disk can first show up as a failed
      // close. An earlier error is kept over this one.
      bool closed = std::fclose(file_) == 0;
      file_ = nullptr;
      if (!closed && !err_) err_ = base::Errorf("vexa: downloading %s: %s", url_, std::strerror(errno));
      // The partial file is removed before the end is reported, so the listener does not find it
      // still there.
      if (err_) std::remove(path_.c_str());
      report(path_, err_);
    } else if (err_) {
      // No file was opened, so the path is reported empty.
      report("", err_);
    }
  }

 private:
  Window& w_;
  std::string url_;
  SchemeHeader header_;
  bool wrote_ = false;
  std::string path_;
  std::FILE* file_ = nullptr;
  std::optional<base::Error> err_;
};

}  // namespace

void downloadScheme(Window& w, const std::string& url) {
  std::string scheme = base::text::ToLowerASCII(url.substr(0, url.find(':')));
  // Downloads are served from the front-end files alone. If the application registered "vexa"
  // itself, or the address has another scheme, the handler stays empty and the download is
  // reported as failed.
  SchemeHandler h = scheme == "vexa" && !Protocol().IsHandled(scheme) ? frontendHandler() : SchemeHandler();
  auto u = base::http::ParseURL(url);
  if (!h || !u || u->scheme.empty()) {
    auto keep = w.shared_from_this();
    postMain([keep, url] {
      windowHandler(keep).DownloadFinished(url, "", base::Errorf("vexa: cannot download %s", url));
    });
    return;
  }
  SchemeHTTPRequest r;
  r.Method = "GET";
  r.URL = url;
  r.RequestURI = (u->path.empty() ? "/" : u->path) + (u->hasQuery ? "?" + u->query : "");
  r.RemoteAddr = "vexa:" + std::to_string(w.ID());
  r.Context.Caller = w.hostWindow();
  r.Context.Page = w.pg_.get();
  downloadWriter out(w, url);
  try {
    h(out, r);
  } catch (const std::exception& e) {
    base::Logf("vexa: panic serving %s: %v\n%s", url, e.what(), "(no stack trace)");
    out.WriteHeader(500);
  } catch (...) {
    base::Logf("vexa: panic serving %s: %v\n%s", url, "unknown exception", "(no stack trace)");
    out.WriteHeader(500);
  }
  out.end();
}

std::string headerValue(const SchemeHeader& h, std::string_view name) {
  for (const auto& [k, v] : h) {
    // The map's keys are case-sensitive, so names are compared in lower case one by one. A header
    // present with no values is passed over.
    if (base::text::ToLowerASCII(k) == base::text::ToLowerASCII(std::string(name)) && !v.empty()) return v.front();
  }
  return {};
}

bool isAppScheme(const std::string& scheme) { return scheme == "vexa" || Protocol().IsHandled(scheme); }

// Returning false does not mean refusal: a trusted origin's ordinary request gets its headers in
// out and goes on to the handler. True is reserved for a preflight, which the caller answers with
// 204.
bool allowCORS(Window& w, SchemeHeader& out, const SchemeHTTPRequest& r) {
  std::string origin = headerValue(r.Header, "Origin");
  if (origin.empty() || origin == "null") return false;
  std::string tested = schemeHosts ? AppOrigin(origin, isAppScheme) : origin;
  if (!w.isTrusted(tested)) return false;
  // The origin is echoed exactly as received, not in its mapped form, because the browser compares
  // it with the one it sent. Vary tells caches that the answer depends on it.
  out["Access-Control-Allow-Origin"] = {origin};
  out["Access-Control-Expose-Headers"] = {"*"};
  out["Vary"].push_back("Origin");
  std::string method = headerValue(r.Header, "Access-Control-Request-Method");
  if (r.Method != "OPTIONS" || method.empty()) return false;
  out["Access-Control-Allow-Methods"] = {method};
  if (auto h = headerValue(r.Header, "Access-Control-Request-Headers"); !h.empty()) out["Access-Control-Allow-Headers"] = {h};
  out["Access-Control-Max-Age"] = {"600"};
  return true;
}

void serveScheme(Window& w, const SchemeHandler& handler, std::shared_ptr<platform::SchemeRequest> req) {
  schemeWriter out(req);
  // The lambda lets each early return leave the work and still reach out.finish(); without that
  // call the responder would never be told that the response ended.
  [&] {
    if (!handler) {
      out.WriteHeader(404);
      return;
    }
    auto u = base::http::ParseURL(req->URL);
    if (!u || u->scheme.empty()) {
      out.WriteHeader(400);
      return;
    }
    SchemeHTTPRequest r;
    auto page = w.pageContextNow();
    r.Done = req->Context;
    // Two separate stops: Done ends with this request, Context.Done with the page that made it.
    // With no page the default token never fires.
    r.Context.Done = page ? page->stop.get_token() : std::stop_token{};
    r.Context.Caller = w.hostWindow();
    r.Context.Page = w.pg_.get();
    r.Method = req->Method.empty() ? "GET" : req->Method;
    r.URL = req->URL;
    r.Body = req->Body;
    r.Header = req->Header;
    r.RequestURI = (u->path.empty() ? "/" : u->path) + (u->hasQuery ? "?" + u->query : "");
    r.RemoteAddr = "vexa:" + std::to_string(w.ID());
    // Digits only and at most 18 of them, so stoll cannot overflow; any other value leaves
    // ContentLength unset.
    if (auto cl = headerValue(r.Header, "Content-Length"); !cl.empty() && cl.find_first_not_of("0123456789") == std::string::npos &&
                                                            cl.size() < 19) {
      r.ContentLength = std::stoll(cl);
    }
    // Runs before the handler, so the cross-origin headers are in place for whatever it answers,
    // and a preflight never reaches it.
    if (allowCORS(w, out.Header(), r)) {
      out.WriteHeader(204);
      return;
    }
    try {
      handler(out, r);
    } catch (const std::exception& e) {
      base::Logf("vexa: panic serving %s: %v\n%s", req->URL, e.what(), "(no stack trace)");
      // A status already chosen stays, as part of the response may have left. Otherwise the
      // handler's headers are dropped so that they do not describe the 500.
      if (!out.statusSet()) {
        out.reset();
        out.WriteHeader(500);
      }
    } catch (...) {
      base::Logf("vexa: panic serving %s: %v\n%s", req->URL, "unknown exception", "(no stack trace)");
      if (!out.statusSet()) {
        out.reset();
        out.WriteHeader(500);
      }
    }
  }();
  out.finish();
}

void serve(Window& w, std::shared_ptr<platform::SchemeRequest> req) {
  // Schemes are matched in lower case; without a colon the whole address is taken, which then
  // fails to match.
  std::string scheme = base::text::ToLowerASCII(req->URL.substr(0, req->URL.find(':')));
  // Schemes the application registered take the request as it came.
  if (auto own = Protocol().handler(scheme)) {
    std::thread([own, req] { own(req); }).detach();
    return;
  }
  SchemeHandler h = scheme == "vexa" ? frontendHandler() : SchemeHandler();
  // The thread must not keep the window alive while it waits to start. If the window is gone by
  // then, the request is failed on the main thread instead of being left unanswered.
  std::weak_ptr<Window> weak = w.weak_from_this();
  std::thread([weak, h, req] {
    if (auto w = weak.lock()) {
      serveScheme(*w, h, req);
    } else {
      postMain([req] { req->Responder->Fail(errDestroyed()); });
    }
  }).detach();
}

void SetFrontend(std::shared_ptr<const base::embed::FS> files) {
  std::lock_guard lock(frontend().mu);
  frontend().files = std::move(files);
}

SchemeHandler frontendHandler() {
  return [](SchemeResponseWriter& w, const SchemeHTTPRequest& r) {
    std::shared_ptr<frontTree> tree;
    {
      // The lock covers just the copy of the shared pointer. A request keeps the files it began
      // with even if SetFrontend installs others meanwhile.
      std::lock_guard lock(frontend().mu);
      if (frontend().files) {
        auto t = std::make_shared<embeddedTree>();
        t->fs = frontend().files;
        tree = t;
      }
    }
    // Embedded files win over the folder, and production runs never consult the environment
    // variable. The root is made canonical here, as folderTree requires.
    if (!tree && !productionRun()) {
      if (const char* dist = std::getenv("VEXA_FRONTEND_DIST"); dist != nullptr && *dist != '\0') {
        std::error_code ec;
        auto root = std::filesystem::canonical(dist, ec);
        if (!ec) {
          auto t = std::make_shared<folderTree>();
          t->root = root;
          tree = t;
        }
      }
    }
    if (!tree) {
      writeText(w, 404, "text/html; charset=utf-8", kNoFrontend);
      return;
    }
    // The query is cut off before unescaping, so an escaped "%3F" stays part of the path.
    // "/docs/a.html?x=1" becomes "docs/a.html"; a path that cannot be unescaped ends up as the
    // root.
    auto path = base::http::PathUnescape(r.RequestURI.substr(0, r.RequestURI.find('?')));
    std::string clean = base::filepath::Clean("/" + (path ? *path : std::string()));
    std::string name = clean.substr(1);
    if (name.empty()) name = ".";
    // The root's name "." would itself count as an extension, hence the second test. A missing
    // "app.js" thus gets a 404 from serveFile, while a missing "users/42" falls through to the
    // single page.
    bool ext = !extOf(name).empty() && name != ".";
    if (tree->has(name) || ext) {
      serveFile(w, r, *tree, name);
      return;
    }
    // A client-side route: the single page.
    auto index = tree->read("index.html");
    if (!index) {
      writeText(w, 404, "text/plain; charset=utf-8", "404 page not found\n");
      return;
    }
    writeText(w, 200, "text/html; charset=utf-8", *index);
  };
}

std::string mediaTypeByName(std::string_view name) {
  // Built on first use and kept for the life of the process, so later edits to the system list are
  // not seen. If the file cannot be read the map stays empty, and serveFile falls back to
  // sniffing.
  static const std::map<std::string, std::string> types = [] {
    std::map<std::string, std::string> m;
    // Debian's media-types list; bounded, as any file read.
    auto text = base::ReadRegularFile("/etc/mime.types", 1 << 20);
    if (!text) return m;
    for (auto line : base::text::Split(*text, '\n')) {
      auto l = base::text::TrimSpace(line);
      if (l.empty() || l.front() == '#') continue;
      auto fields = base::text::Fields(l);
      // A line holds the type and then its extensions. emplace keeps the first entry, so an
      // extension listed twice belongs to the earlier type.
      for (size_t i = 1; i < fields.size(); i++) m.emplace(std::string(fields[i]), std::string(fields[0]));
    }
    return m;
  }();
  std::string ext = base::text::ToLowerASCII(std::string(extOf(name)));
  if (ext.empty()) return {};
  auto it = types.find(ext.substr(1));
  if (it == types.end()) return {};
  std::string t = it->second;
  if (t.starts_with("text/") || t == "application/javascript" || t == "application/json") t += "; charset=utf-8";
  return t;
}

// Expects lower case, as AppHost supplies; capitals are refused. Labels are 1 to 63 characters
// with no hyphen at either end, so "a..b", "a." and "-a" all fail.
bool validHost(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  size_t start = 0;
  for (;;) {
    size_t dot = host.find('.', start);
    std::string_view label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

std::optional<std::pair<std::string, std::string>> AppHost(std::string host, const std::function<bool(const std::string&)>& has) {
  host = base::text::ToLowerASCII(host);
  constexpr std::string_view suffix = ".localhost";
  // The bare suffix is refused too, so part below is never empty.
  if (host.size() <= suffix.size() || !host.ends_with(suffix)) return std::nullopt;
  std::string part = host.substr(0, host.size() - suffix.size());
  // Tries the longest candidate first and drops one leading label each time. If has knows "vexa",
  // "app.example.vexa.localhost" fails on "app.example.vexa" and "example.vexa", then matches at
  // 12 and gives "vexa" with host "app.example". "vexa.localhost" matches at 0, and its host
  // becomes "localhost".
  for (size_t at = 0;;) {
    std::string scheme = part.substr(at);
    if (has(scheme)) {
      if (at == 0) return std::pair{scheme, std::string("localhost")};
      std::string h = part.substr(0, at - 1);
      if (!validHost(h)) return std::nullopt;
      return std::pair{scheme, h};
    }
    size_t dot = part.find('.', at);
    if (dot == std::string::npos) return std::nullopt;
    at = dot + 1;
  }
}

std::string AppOrigin(const std::string& origin, const std::function<bool(const std::string&)>& has) {
  auto u = base::http::ParseURL(origin);
  if (!u || u->scheme != "http" || !u->userinfo.empty() || !u->port.empty() || (!u->path.empty() && u->path != "/")) {
    return origin;
  }
  auto found = AppHost(u->host, has);
  if (!found) return origin;
  return found->first + "://" + found->second;
}

}  // namespace vexa
