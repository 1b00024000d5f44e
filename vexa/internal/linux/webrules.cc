/*
 * Answers the questions a page window has around its web engine, with plain values in and out. The
 * free functions keep no state: they turn engine values and options into names, addresses, page
 * measures, scripts or errors. The classes hold what must last from one event to a later one:
 * print jobs, followed links and handed keys are stored, then taken once. The bridge token works
 * with the script that puts it in front of the page's messages. Nothing here locks, so calls on
 * one object must not overlap.
 */
#include "vexa/internal/linux/webrules.h"

#include <algorithm>

#include "base/file.h"
#include "base/format.h"
#include "base/hex.h"
#include "base/json.h"
#include "base/random.h"
#include "base/textutil.h"

namespace vexa::gtkb {

bool isAttachment(std::string_view disposition) {
  // Only the start is compared, so parameters do not matter: " Attachment; filename=x" counts.
  return base::text::ToLowerASCII(base::text::TrimSpace(disposition)).starts_with("attachment");
}

std::optional<std::string> authSchemeName(authScheme s) {
  switch (s) {
    case authScheme::Default:
    case authScheme::Basic: return "basic";
    case authScheme::Digest: return "digest";
    case authScheme::NTLM: return "ntlm";
    case authScheme::Negotiate: return "negotiate";
    default: return std::nullopt;
  }
}

std::string securityOrigin(std::string_view protocol, std::string_view host, int port) {
  std::string o = std::string(protocol) + "://" + std::string(host);
  if (port != 0) o += ":" + std::to_string(port);
  return o;
}

std::string certificateURL(std::string_view host, int port) {
  std::string o = host.find(':') != std::string_view::npos ? "[" + std::string(host) + "]" : std::string(host);
  if (port != 443 && port != 0) o += ":" + std::to_string(port);
  return "https://" + o;
}

// A code counts only together with its domain: 302 from Policy or 102 from Network is not ignored.
bool ignoredLoadFailure(loadDomain domain, int code) {
  // The engine's "cancelled" and "frame load interrupted by policy change".
  return (domain == loadDomain::Network && code == 302) || (domain == loadDomain::Policy && code == 102);
}

std::string failedURL(std::string_view failing, bool committed, std::string_view current, std::string_view provisional) {
  if (!failing.empty()) return std::string(failing);
  return std::string(committed ? current : provisional);
}

std::vector<std::string> mediaKinds(bool audio, bool video) {
  std::vector<std::string> kinds;
  if (video) kinds.emplace_back("camera");
  if (audio) kinds.emplace_back("microphone");
  return kinds;
}

base::Result<pageSetup> pageSetupFor(const platform::PDFOptions& o) {
  // The negated comparison also refuses NaN, which is not greater than 0.
  if (!(o.PageWidth > 0) || !(o.PageHeight > 0)) {
    return base::Err(base::Errorf("vexa: printing to PDF needs a page size, not %vx%v inches", o.PageWidth, o.PageHeight));
  }
  pageSetup p;
  p.paperWidth = o.PageWidth;
  p.paperHeight = o.PageHeight;
  p.landscape = o.Landscape;
  p.top = std::max(0.0, o.MarginTop);
  p.right = std::max(0.0, o.MarginRight);
  p.bottom = std::max(0.0, o.MarginBottom);
  p.left = std::max(0.0, o.MarginLeft);
  // Margins apply to the page as printed, turned when landscape.
  double w = p.landscape ? p.paperHeight : p.paperWidth, h = p.landscape ? p.paperWidth : p.paperHeight;
  // Margins that exactly fill the page are refused too. An 8.5 by 11 page in landscape has w 11
  // and h 8.5: left and right of 4.5 each fit, top and bottom of 4.5 each do not.
  if (p.left + p.right >= w || p.top + p.bottom >= h) {
    return base::Err(base::Errorf("vexa: printing to PDF: the margins leave no room on a %vx%v inch page", w, h));
  }
  return p;
}

uint64_t printJobs::add(uint64_t window, callback cb) {
  // With jobs 1, 2 and 3 stored and 1 finished, the size gives 3, which is in use, so the new job
  // gets 4. A finished job's number can be given out again.
  uint64_t n = jobs_.size() + 1;
  while (jobs_.contains(n)) n++;
  jobs_[n] = job{window, std::move(cb)};
  return n;
}

printJobs::callback printJobs::finish(uint64_t n) {
  auto it = jobs_.find(n);
  if (it == jobs_.end()) return {};
  // Moved out before the erase destroys the job. Callers must test the result, since calling an
  // empty function throws.
  callback cb = std::move(it->second.cb);
  jobs_.erase(it);
  return cb;
}

std::vector<printJobs::callback> printJobs::takeWindow(uint64_t window) {
  std::vector<callback> out;
  for (auto& [n, j] : jobs_) {
    // The exchange leaves the callback surely empty, which a plain move does not promise. The
    // entry stays, so its number is not reused while the job still runs.
    if (j.window == window && j.cb) out.push_back(std::exchange(j.cb, {}));
  }
  return out;
}

const std::string& bridgeToken::next(std::string token) {
  next_ = std::move(token);
  return next_;
}

// From here both fields hold the same token, and the former document's messages are no longer
// accepted.
void bridgeToken::committed() { shown_ = next_; }

std::optional<std::string> bridgeToken::accept(std::string_view msg) const {
  for (const std::string* t : {&next_, &shown_}) {
    // An unset token is skipped: every text starts with the empty one, so any message would pass.
    if (!t->empty() && msg.starts_with(*t)) return std::string(msg.substr(t->size()));
  }
  return std::nullopt;
}

std::string randomToken() {
  return base::HexEncode(base::RandomBytes(16));
}

std::string bridgeScript(std::string_view token) {
  // Quoted as JSON, the token enters the script as a string literal.
  auto quoted = base::json::Marshal(std::string(token));
  // The handler object is looked up once, before the page runs: later lookups and other
  // frames' handlers post without the token, and the backend drops what they send.
  return "(function(){var h=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers.vexa;"
         "if(!h)return;var post=h.postMessage,call=Function.prototype.call,t=" +
         quoted.value_or("\"\"") +
         ";Object.defineProperty(h,'postMessage',{value:function(m){if(typeof m==='string')return call.call(post,h,t+m);}});})();";
}

// The listener runs in the capture phase (the last argument), ahead of handlers on the link
// itself. The closest call finds the link when the click lands on something inside it, such as an
// image.
std::string downloadLinkScript() {
  return "(function(){var h=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers.vexaDownload;"
         "if(!h)return;var post=h.postMessage,call=Function.prototype.call;"
         "addEventListener('click',function(e){var a=e.target&&e.target.closest&&e.target.closest('a[download],area[download]');"
         "if(a&&a.href)call.call(post,h,String(a.href));},true);})();";
}

void downloadLinks::followed(std::string url, std::chrono::steady_clock::time_point now) {
  std::erase_if(entries_, [&](const entry& e) { return now - e.at > std::chrono::seconds(2); });
  // Entries are appended, so the first is the oldest and makes room for the ninth.
  if (entries_.size() >= 8) entries_.erase(entries_.begin());
  entries_.push_back({std::move(url), now});
}

bool downloadLinks::take(const std::string& url, std::chrono::steady_clock::time_point now) {
  std::erase_if(entries_, [&](const entry& e) { return now - e.at > std::chrono::seconds(2); });
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const entry& e) { return e.url == url; });
  if (it == entries_.end()) return false;
  // One click allows one download; two clicks on the same address leave two entries, taken one by
  // one.
  entries_.erase(it);
  return true;
}

void handedKeys::handed(int type, uint32_t time, uint16_t code) {
  const key k{type, time, code};
  // The same key handed twice is kept once, so a single take-back clears it.
  if (std::find(keys_.begin(), keys_.end(), k) != keys_.end()) return;
  // An answer takes a trip to the engine's process and back: a few keys cover it.
  if (keys_.size() == 16) keys_.erase(keys_.begin());
  keys_.push_back(k);
}

bool handedKeys::takeBack(int type, uint32_t time, uint16_t code) {
  auto it = std::find(keys_.begin(), keys_.end(), key{type, time, code});
  if (it == keys_.end()) return false;
  keys_.erase(it);
  return true;
}

std::string userAgentWith(std::string_view text, std::string_view suffix) {
  if (text.empty()) return {};
  if (suffix.empty()) return std::string(text);
  return std::string(text) + " " + std::string(suffix);
}

std::optional<std::string> folderRules(std::string_view folderURI) {
  if (!folderURI.starts_with("file:///") || !folderURI.ends_with("/")) return std::nullopt;
  // The rule's pattern is a regular expression: the address's own characters are taken as
  // they are. A file address is ASCII (the rest is escaped with "%").
  std::string pattern = "^";
  for (char c : folderURI) {
    if (static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7e) return std::nullopt;
    if (std::string_view(".*+?()[]{}|^$\\").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  // The order of the two rules matters: the first blocks every file address, and the second lifts
  // only rules before it, for addresses under the folder.
  auto quoted = base::json::Marshal(base::json::Value(pattern));
  if (!quoted) return std::nullopt;
  // Matched with case: a folder's name is not another's in other letters.
  return R"([{"trigger":{"url-filter":"^file:","url-filter-is-case-sensitive":true},"action":{"type":"block"}},)"
         R"({"trigger":{"url-filter":)" + *quoted +
         R"(,"url-filter-is-case-sensitive":true},"action":{"type":"ignore-previous-rules"}}])";
}

base::Status checkDownloadPath(const std::string& path) {
  if (!path.starts_with("/")) return base::Err(base::Errorf("vexa: download destination %q is not an absolute path", path));
  // Lstat looks at the entry itself, so a link is refused below even when it leads to a regular
  // file. A missing entry is accepted; other errors are passed on.
  auto st = base::Lstat(path);
  if (!st) {
    if (base::IsNotExist(st.error())) return base::Ok();
    return base::Err(st.error());
  }
  if (!st->IsRegular()) return base::Err(base::Errorf("vexa: download destination %q is not a regular file", path));
  return base::Ok();
}

pageDialogGate::verdict pageDialogGate::ask() {
  if (stopped_) return verdict::answerNow;
  // The first dialog of a document counts 1 and shows plainly, the second counts 2 and offers the
  // stop.
  return ++asked_ >= 2 ? verdict::showWithStop : verdict::show;
}

}  // namespace vexa::gtkb
