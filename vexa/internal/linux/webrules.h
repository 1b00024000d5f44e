#pragma once

// The rules of page windows that need no web engine: what a response's disposition means,
// the scheme names and origins handed to the framework, which load failures are reported,
// the page set-up of a PDF, the table of print jobs, the bridge token that keeps frames
// other than the top one away from the framework, and the checks on download destinations.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "vexa/internal/platform/window.h"

namespace vexa::gtkb {

// A Content-Disposition value that names an attachment: trimmed and compared without case.
bool isAttachment(std::string_view disposition);

// HTTP authentication schemes as the engine numbers them (WebKitAuthenticationScheme).
enum class authScheme { Default = 1, Basic, Digest, Form, NTLM, Negotiate, ClientCertificate, ServerTrust, ClientCertificatePIN, Unknown = 100 };

// The scheme name the framework's handler gets; none for schemes it never sees (client
// certificates, server trust, forms and the like get the engine's default handling).
std::optional<std::string> authSchemeName(authScheme s);

// protocol "://" host, with ":" port when the port is not 0.
std::string securityOrigin(std::string_view protocol, std::string_view host, int port);

// The address a certificate error names: "https://" and the host, in brackets when it holds
// a colon (IPv6), with ":" port unless the port is 443 or 0.
std::string certificateURL(std::string_view host, int port);

// Failure domains of the engine that matter here.
enum class loadDomain { Network, Policy, Other };
// A failure that is part of normal work (a load cancelled by a newer one, or turned into a
// download by policy) and is not reported.
bool ignoredLoadFailure(loadDomain domain, int code);

// The address a load failure names: the engine's failing address, else the address of the
// load that failed: the current one once it committed, the provisional one before.
std::string failedURL(std::string_view failing, bool committed, std::string_view current, std::string_view provisional);

// The device kinds of a media request: camera for video, microphone for audio.
std::vector<std::string> mediaKinds(bool audio, bool video);

// The page set-up of a PDF: paper in portrait inches, the orientation turning it, margins
// in inches.
struct pageSetup {
  double paperWidth = 0, paperHeight = 0;  // inches
  bool landscape = false;
  double top = 0, right = 0, bottom = 0, left = 0;
  // The printed page in points, as a PDF reader sees it.
  double pageWidthPoints() const { return 72 * (landscape ? paperHeight : paperWidth); }
  double pageHeightPoints() const { return 72 * (landscape ? paperWidth : paperHeight); }
};
// Paper and margins of the options; an error for a page without area or margins that leave
// none.
base::Result<pageSetup> pageSetupFor(const platform::PDFOptions& o);

// The PDF jobs of the process, by number. A job's callback is taken when its window is
// destroyed first, so that the job's own end only cleans up.
class printJobs {
 public:
  using callback = std::function<void(std::string pdf, std::optional<base::Error>)>;
  // Stores a job of the window and returns its number: the first free one from the table's
  // size plus one.
  uint64_t add(uint64_t window, callback cb);
  // Removes the job and returns its callback, empty when it was taken (or never there).
  callback finish(uint64_t job);
  // Takes the callbacks of the window's jobs; the jobs stay until they finish.
  std::vector<callback> takeWindow(uint64_t window);
  size_t size() const { return jobs_.size(); }

 private:
  struct job {
    uint64_t window = 0;
    callback cb;
  };
  std::map<uint64_t, job> jobs_;
};

// The text the top frame's messages to the framework begin with. A page load gets a fresh
// token when its navigation is decided; the document shown keeps its token until the next
// one commits, so both are taken meanwhile.
class bridgeToken {
 public:
  // A new token for the navigation being decided; the scripts of the coming document carry
  // it.
  const std::string& next(std::string token);
  // A new document has committed: only the latest token counts from now on.
  void committed();
  // The message without its token, or none when it carries neither current token.
  std::optional<std::string> accept(std::string_view msg) const;
  const std::string& latest() const { return next_; }

 private:
  std::string shown_, next_;
};

// 32 hexadecimal digits from the system's random source.
std::string randomToken();

// The document-start script of the top frame: the page's handler object posts only texts,
// and each with the token in front.
std::string bridgeScript(std::string_view token);

// The all-frames script that tells the backend, before the engine asks about the
// navigation, that a link with a download attribute was followed.
std::string downloadLinkScript();

// Addresses of links with a download attribute just followed; the navigation that follows
// becomes a download without asking the framework. Entries last two seconds; a few at most.
class downloadLinks {
 public:
  void followed(std::string url, std::chrono::steady_clock::time_point now);
  // True, once, when the address was followed as a download link lately.
  bool take(const std::string& url, std::chrono::steady_clock::time_point now);

 private:
  struct entry {
    std::string url;
    std::chrono::steady_clock::time_point at;
  };
  std::vector<entry> entries_;
};

// The keys a view handed its engine lately. The engine hands back, later, each key its page
// left; one that comes back once the view has lost the focus reaches the widget that has it
// instead, and the engine then keeps the view's next key from the page. Such a key is known
// by its kind, time and key code, and is taken back once.
class handedKeys {
 public:
  void handed(int type, uint32_t time, uint16_t code);
  bool takeBack(int type, uint32_t time, uint16_t code);

 private:
  struct key {
    int type;
    uint32_t time;
    uint16_t code;
    bool operator==(const key&) const = default;
  };
  std::vector<key> keys_;  // the latest few, oldest first
};

// A page's own dialogs (alert, confirm, prompt). From the second one a document shows, the
// dialog offers to stop its further ones, as browsers do: a page that asks in a loop would
// else hold the person to answering every one. Once stopped, each is answered at once as
// refused (an alert closes, a confirm is false, a prompt is null, a question before leaving
// lets the page go) until the next document.
class pageDialogGate {
 public:
  enum class verdict { show, showWithStop, answerNow };
  // A dialog the page asks for.
  verdict ask();
  // The shown dialog was answered, with the stop choice taken or not.
  void answered(bool stop) { stopped_ = stopped_ || stop; }
  // The page's next document: nothing asked, nothing stopped.
  void newDocument() { asked_ = 0, stopped_ = false; }

 private:
  int asked_ = 0;
  bool stopped_ = false;
};

// The custom user agent: the text, one space and the suffix when both are set; an empty
// text clears it whatever the suffix.
std::string userAgentWith(std::string_view text, std::string_view suffix);

// The content rule list that keeps a page loaded from a file to the folder it may read:
// every file address outside it is blocked, for the page's frames and its subresources
// alike. The folder is given as its file address ending in "/"; none for anything else.
std::optional<std::string> folderRules(std::string_view folderURI);

// A download destination the framework answered: an absolute path whose entry, when there
// is one, is a regular file (never a folder or a link).
base::Status checkDownloadPath(const std::string& path);

}  // namespace vexa::gtkb
