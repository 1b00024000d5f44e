#pragma once

// Web data sessions: the website data (cookies, caches, storage) of the pages that use one.
// The default session uses the platform's default store; a named or ephemeral session
// opens a store of its own with its first page and counts its pages; an ephemeral store is
// closed, and its data gone, when its last page goes away.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/error.h"
#include "vexa/internal/platform/window.h"

namespace vexa {

class Session;
class Window;

using Cookie = platform::Cookie;
// Which cookies List gives: those sent to URL, and of the name, domain and path given.
struct CookieFilter {
  std::string URL, Name, Domain, Path;
};

// Cookie and site-data operations of a session, supplied by whoever makes the session.
struct CookieCalls {
  std::function<base::Status(uint32_t kinds)> clearData;
  std::function<base::Status()> clear;
  std::function<base::Result<std::vector<Cookie>>(const CookieFilter&)> list;
  std::function<base::Status(const Cookie&)> set;
  std::function<base::Status(const Cookie&)> remove;
};

class CookiesModule {
 public:
  CookiesModule() = default;
  CookiesModule(Session* s, std::shared_ptr<CookieCalls> calls) : s_(s), calls_(std::move(calls)) {}
  base::Status ClearData(uint32_t kinds);
  base::Status Clear();
  base::Result<std::vector<Cookie>> List(const CookieFilter& filter);
  base::Status Set(const Cookie& c);
  base::Status Delete(const Cookie& c);
  // The session the cookies belong to, or none.
  Session* session() const { return s_; }

 private:
  Session* s_ = nullptr;
  std::shared_ptr<CookieCalls> calls_;
};

class Session {
 public:
  // A session of this name (empty: the default one) or an ephemeral one.
  Session(std::string name, bool ephemeral, std::shared_ptr<CookieCalls> calls = nullptr);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::string& Name() const { return name_; }
  bool IsEphemeral() const { return ephemeral_; }
  // Removes the kinds of website data (platform::SiteData bits) through the cookie calls.
  base::Status ClearData(uint32_t types);
  CookiesModule Cookies;

  // The session's store, opened on first use; none for the default session. Main thread.
  base::Result<std::shared_ptr<platform::DataStore>> dataStore();
  // dataStore, and one more page when it gave a store.
  base::Result<std::shared_ptr<platform::DataStore>> attach();
  // One page fewer; the last page of an ephemeral session closes its store.
  void detach();
  int pages() const { return pages_; }
  bool isDefault() const { return name_.empty() && !ephemeral_; }

 private:
  std::string name_;
  bool ephemeral_;
  std::shared_ptr<platform::DataStore> store_;
  int pages_ = 0;
};

// Opens a session's platform store; by default the backend's NewDataStore with the
// session's name or the ephemeral flag. Replaceable (read under its own lock); none puts the
// default back.
using StoreOpener = std::function<base::Result<std::shared_ptr<platform::DataStore>>(Session&)>;
void SetStoreOpener(StoreOpener f);
StoreOpener storeOpener();

// The session each page window attached (main thread only).
std::map<Window*, std::shared_ptr<Session>>& pageSessions();

}  // namespace vexa
