/*
 * Opens, keeps and closes the platform data stores behind web sessions, and forwards cookie
 * operations to the functions a session was given. attach gets its store from dataStore, which
 * runs the current opener and keeps what it gave, and detach counts the pages down again. The
 * mutex guards the opener alone, not the page count or the store.
 */
#include "vexa/session.h"

#include "vexa/backend.h"
#include "vexa/errors.h"

namespace vexa {

namespace {
std::mutex sessionsMu;
base::Result<std::shared_ptr<platform::DataStore>> platformStore(Session& s) {
  return backend().App().NewDataStore({s.Name(), s.IsEphemeral()});
}
StoreOpener& opener() {
  static StoreOpener f = platformStore;
  return f;
}
}  // namespace

void SetStoreOpener(StoreOpener f) {
  std::lock_guard lock(sessionsMu);
  opener() = f ? std::move(f) : StoreOpener(platformStore);
}

// Gives a copy, so dataStore runs the opener with the mutex free and an opener may itself call
// SetStoreOpener.
StoreOpener storeOpener() {
  std::lock_guard lock(sessionsMu);
  return opener();
}

std::map<Window*, std::shared_ptr<Session>>& pageSessions() {
  static auto* m = new std::map<Window*, std::shared_ptr<Session>>();
  return *m;
}

base::Status CookiesModule::ClearData(uint32_t kinds) {
  if (!calls_ || !calls_->clearData) return base::Err(errNoSession());
  return calls_->clearData(kinds);
}

base::Status CookiesModule::Clear() {
  if (!calls_ || !calls_->clear) return base::Err(errNoSession());
  return calls_->clear();
}

base::Result<std::vector<Cookie>> CookiesModule::List(const CookieFilter& filter) {
  if (!calls_ || !calls_->list) return base::Err(errNoSession());
  return calls_->list(filter);
}

base::Status CookiesModule::Set(const Cookie& c) {
  if (!calls_ || !calls_->set) return base::Err(errNoSession());
  return calls_->set(c);
}

base::Status CookiesModule::Delete(const Cookie& c) {
  if (!calls_ || !calls_->remove) return base::Err(errNoSession());
  return calls_->remove(c);
}

Session::Session(std::string name, bool ephemeral, std::shared_ptr<CookieCalls> calls)
    : Cookies(this, std::move(calls)), name_(std::move(name)), ephemeral_(ephemeral) {}

base::Status Session::ClearData(uint32_t types) { return Cookies.ClearData(types); }

base::Result<std::shared_ptr<platform::DataStore>> Session::dataStore() {
  if (isDefault()) return std::shared_ptr<platform::DataStore>{};
  if (store_) return store_;
  auto open = storeOpener();
  auto s = open(*this);
  // A failure leaves store_ empty, so the next call tries to open again.
  if (!s) return base::Err(s.error());
  store_ = *s;
  return store_;
}

base::Result<std::shared_ptr<platform::DataStore>> Session::attach() {
  auto s = dataStore();
  // The default session succeeds with a null store, so its pages are not counted; detach skips it
  // to match.
  if (s && *s) pages_++;
  return s;
}

void Session::detach() {
  if (isDefault() || pages_ == 0) return;
  pages_--;
  if (pages_ == 0 && ephemeral_ && store_) {
    // store_ is emptied before Close, so a later attach opens a fresh store. A named session at 0
    // pages keeps its store for reuse.
    auto s = std::move(store_);
    s->Close();
  }
}

}  // namespace vexa
