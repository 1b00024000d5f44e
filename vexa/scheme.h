#pragma once

// The framework's own scheme, "vexa": requests a page makes are served in the process on a
// task of their own, with cross-origin headers for origins the window trusts, from the
// application's front-end files (or, in development runs, VEXA_FRONTEND_DIST), streamed back
// to the web view in chunks of 256 KiB.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/embed.h"
#include "base/error.h"
#include "vexa/internal/platform/window.h"
#include "vexa/services.h"

namespace vexa {

using SchemeHeader = std::map<std::string, std::vector<std::string>>;

// One request as a scheme handler sees it.
struct SchemeHTTPRequest {
  std::string Method, URL, RequestURI, RemoteAddr;
  SchemeHeader Header;
  std::string Body;
  std::optional<int64_t> ContentLength;
  std::stop_token Done;
  CallContext Context;
};

class SchemeResponseWriter {
 public:
  virtual ~SchemeResponseWriter() = default;
  virtual SchemeHeader& Header() = 0;
  virtual void WriteHeader(int status) = 0;
  // The bytes taken, and the error that stopped the rest.
  virtual std::pair<size_t, std::optional<base::Error>> Write(std::string_view bytes) = 0;
  virtual void Flush() = 0;
};

using SchemeHandler = std::function<void(SchemeResponseWriter& w, const SchemeHTTPRequest& r)>;

// The first value of a header, its name compared without case.
std::string headerValue(const SchemeHeader& h, std::string_view name);

// Cross-origin headers for an origin the window trusts; true for a preflight it answered.
bool allowCORS(Window& w, SchemeHeader& out, const SchemeHTTPRequest& r);
// Serves one request on the calling task (the framework runs it on a task of its own).
void serveScheme(Window& w, const SchemeHandler& handler, std::shared_ptr<platform::SchemeRequest> req);
// The window's side of a request from its page (main thread).
void serve(Window& w, std::shared_ptr<platform::SchemeRequest> req);
bool isAppScheme(const std::string& scheme);
// A page's download of an app-scheme address, run on the calling task: the handler's answer
// goes to the file the download handling chose, and its end is reported on the main thread.
void downloadScheme(Window& w, const std::string& url);

// The application's front-end files; none installed by default.
void SetFrontend(std::shared_ptr<const base::embed::FS> files);
SchemeHandler frontendHandler();

// Scheme hosts: an app scheme presented as host.scheme.localhost over plain web.
std::optional<std::pair<std::string, std::string>> AppHost(std::string host, const std::function<bool(const std::string&)>& has);
std::string AppOrigin(const std::string& origin, const std::function<bool(const std::string&)>& has);
bool validHost(std::string_view host);
// Whether cross-origin checks map such origins back (off for this backend family).
inline bool schemeHosts = false;

// A media type for a file name's extension, from the system's media-types list.
std::string mediaTypeByName(std::string_view name);

}  // namespace vexa
