#pragma once

// The questions only the application can answer for a page: a server's request for a name
// and password, a certificate that fails the trust check, the camera or microphone, and a
// download. Without a handler: the engine's own authentication, the failure stands, trust
// decides, and downloads go to a free name in the downloads folder (refused in untrusted
// windows that listen to no downloads). Setters run on any thread; handlers are called on
// the main thread, outside any lock.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "vexa/listeners.h"
#include "vexa/window.h"

namespace vexa {

struct AuthRequest {
  std::string Host;
  int Port = 0;
  std::string Realm;
  std::string Scheme;  // "basic", "digest", "ntlm" or "negotiate"
  bool IsProxy = false;
};

// Both empty refuses the challenge.
struct AuthResponse {
  std::string Username, Password;
};

struct CertificateError {
  std::string URL;  // "https://" host, ":" port unless 443 or 0
  std::string Host;
  std::string Error;
  std::string Certificate;  // the leaf certificate's DER; empty when none was given
};

using Permission = std::string;  // "camera", "microphone"
struct PermissionRequest {
  std::vector<Permission> Permissions;
  std::string Origin;
};

struct DownloadEvent : Preventable {
  std::string URL;
  std::string SuggestedName;  // a plain file name
  std::string Path;           // where the file goes; listeners may change it, empty refuses
};

struct Download {
  std::string URL, Path;
  std::optional<base::Error> Err;
};

void SetAuthHandler(Page* p, std::function<AuthResponse(const AuthRequest&)> fn);
// The handler's true accepts the certificate.
void SetCertificateErrorHandler(Page* p, std::function<bool(const CertificateError&)> fn);
// The handler's true grants.
void SetPermissionHandler(Page* p, std::function<bool(const PermissionRequest&)> fn);
// Listeners of every download and of every accepted download's end; the results remove them.
std::function<void()> OnWillDownload(Page* p, std::function<void(DownloadEvent&)> fn);
std::function<void()> OnDownloadDone(Page* p, std::function<void(Download&)> fn);

// The last element of a suggested name, backslashes read as slashes; "download" when nothing
// is left.
std::string downloadName(std::string_view suggested);
// The path when nothing is there (a link counts), else the first free "base (N).ext".
std::string uniquePath(const std::string& path);

// Fills the page hooks of these questions; done once by the first setter or listener, and
// by the framework at start.
void installPageHandlers();

}  // namespace vexa
