/*
 * Turns cookie, browsing-data and content-rule requests into asynchronous WebKitGTK calls. Data
 * operations first go through managerOf to find the engine object behind a store, then hand the
 * caller's callback to the engine as a heap copy, which the completion takes back and frees. A
 * rule list goes from compileContentRules to loaded and, when the folder has no usable copy, on to
 * saved. Either path ends in handleOf, which registers the handle in liveLists, and
 * applyContentRules consults that set before it touches a pointer.
 */
#include "vexa/internal/linux/webstore.h"

#include <set>

#include "base/file.h"
#include "base/format.h"
#include "base/textutil.h"
#include "base/log.h"
#include "base/xdg.h"
#include "vexa/internal/linux/webdata.h"
#include "vexa/internal/linux/webview.h"

namespace vexa::gtkb {

namespace {

// The engine may return null strings, and building a std::string from null is undefined, so null
// becomes an empty string.
std::string str(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

const base::Error& errClosed() {
  static const base::Error e("vexa: the data store is closed");
  return e;
}

}  // namespace

// --- stores --------------------------------------------------------------------------------

dataStore::dataStore(WebKitWebsiteDataManager* m)
    : manager_(m), context_(WK(webkit_web_context_new_with_website_data_manager)(m)) {
  prepareContext(context_);
}

dataStore::~dataStore() { Close(); }

// The null manager_ doubles as the closed mark, so a second Close, or the destructor after a
// Close, returns at once instead of dropping the references twice.
void dataStore::Close() {
  if (manager_ == nullptr) return;
  g_object_unref(context_);
  g_object_unref(manager_);
  context_ = nullptr;
  manager_ = nullptr;
}

// Does not report failure to the caller: a folder error is only logged, and control falls through
// to the same ephemeral store that was asked for by o.Ephemeral. When made is good, dirs is known
// to hold a value, so reading its paths is allowed.
std::shared_ptr<dataStore> newDataStore(const platform::DataStoreOptions& o, const std::string& app) {
  if (!o.Ephemeral) {
    auto dirs = storeFoldersOf(base::xdg::DataHome(), base::xdg::CacheHome(), app, o.Name);
    base::Status made = dirs ? base::MkdirAllPrivate(dirs->data) : base::Err(dirs.error());
    if (made) made = base::MkdirAllPrivate(dirs->cache);
    if (made) {
      auto* m = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory",
                                                         dirs->data.c_str(), "base-cache-directory",
                                                         dirs->cache.c_str(), nullptr));
      // Cookies stay in memory unless given a file.
      std::string cookies = dirs->data + "/cookies.sqlite";
      WK(webkit_cookie_manager_set_persistent_storage)(WK(webkit_website_data_manager_get_cookie_manager)(m), cookies.c_str(),
                                                   WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
      return std::make_shared<dataStore>(m);
    }
    base::Logf("vexa: a web session keeps its data in memory: %v", made.error());
  }
  return std::make_shared<dataStore>(WK(webkit_website_data_manager_new_ephemeral)());
}

// The result is borrowed. An operation that outlasts the current call must take its own reference,
// since Close may drop the store's while the engine is still working.
WebKitWebsiteDataManager* managerOf(platform::DataStore* s) {
  // The cast gives null both for a null store and for one of another type, and both fall to the
  // shared context. A closed dataStore passes the cast and returns its null manager, so it never
  // falls back to the shared data.
  if (auto* ds = dynamic_cast<dataStore*>(s)) return ds->manager();
  return WK(webkit_web_context_get_website_data_manager)(sharedContext());
}

namespace {

// Removes kinds of data of all times.
void removeData(platform::DataStore* s, uint32_t types, doneFn done) {
  WebKitWebsiteDataManager* m = managerOf(s);
  if (m == nullptr) {
    if (done) done(errClosed());
    return;
  }
  // Keeps the manager alive until the completion, even if the store is closed meanwhile; the
  // completion drops it through src.
  g_object_ref(m);
  WK(webkit_website_data_manager_clear)(
      m, static_cast<WebKitWebsiteDataTypes>(types), 0, nullptr,
      [](GObject* src, GAsyncResult* r, gpointer p) {
        std::unique_ptr<doneFn> done(static_cast<doneFn*>(p));
        GError* e = nullptr;
        bool ok = WK(webkit_website_data_manager_clear_finish)(WEBKIT_WEBSITE_DATA_MANAGER(src), r, &e);
        std::optional<base::Error> err;
        if (!ok) err = base::Error(e != nullptr ? str(e->message) : "vexa: the data was not removed");
        g_clear_error(&e);
        g_object_unref(src);
        if (*done) (*done)(err);
      },
      new doneFn(std::move(done)));
}

// Copies an engine cookie into the platform's form and leaves ownership of sc with the caller.
// setCookie also uses it to read back what it built, so a change here alters which cookies are
// accepted there.
platform::Cookie readCookie(SoupCookie* sc) {
  platform::Cookie c;
  c.Name = str(WK(soup_cookie_get_name)(sc));
  c.Value = str(WK(soup_cookie_get_value)(sc));
  // Domains come out in lower case whatever was set. A request for "Dravo.test" therefore reads
  // back as "dravo.test", which setCookie reports as another cookie.
  c.Domain = base::text::ToLowerASCII(str(WK(soup_cookie_get_domain)(sc)));
  c.Path = str(WK(soup_cookie_get_path)(sc));
  c.Secure = WK(soup_cookie_get_secure)(sc);
  c.HTTPOnly = WK(soup_cookie_get_http_only)(sc);
  switch (WK(soup_cookie_get_same_site_policy)(sc)) {
    case SOUP_SAME_SITE_POLICY_LAX: c.SameSite = "lax"; break;
    case SOUP_SAME_SITE_POLICY_STRICT: c.SameSite = "strict"; break;
    // Policies other than lax and strict, including values added later, read as "none".
    default: c.SameSite = "none"; break;
  }
  // A session cookie has no expiry and keeps the default time point. Otherwise the conversion goes
  // through Unix seconds, so the instant does not depend on the local time zone and fractions of a
  // second are lost.
  if (GDateTime* exp = WK(soup_cookie_get_expires)(sc)) {
    c.Expires = std::chrono::system_clock::time_point(std::chrono::seconds(g_date_time_to_unix(exp)));
  }
  return c;
}

// Every cookie of the store, in the engine's order.
void allCookies(WebKitWebsiteDataManager* m, std::function<void(GList*, std::optional<base::Error>)> got) {
  WebKitCookieManager* cm = WK(webkit_website_data_manager_get_cookie_manager)(m);
  g_object_ref(cm);
  using gotFn = std::function<void(GList*, std::optional<base::Error>)>;
  WK(webkit_cookie_manager_get_all_cookies)(
      cm, nullptr,
      [](GObject* src, GAsyncResult* r, gpointer p) {
        std::unique_ptr<gotFn> got(static_cast<gotFn*>(p));
        GError* e = nullptr;
        GList* list = WK(webkit_cookie_manager_get_all_cookies_finish)(WEBKIT_COOKIE_MANAGER(src), r, &e);
        std::optional<base::Error> err;
        // Failure is judged by the error and not by the list, because a null GList is also how a
        // store without cookies looks.
        if (e != nullptr) err = base::Error(str(e->message));
        g_clear_error(&e);
        (*got)(list, err);
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(WK(soup_cookie_free)));
        g_object_unref(src);
      },
      new gotFn(std::move(got)));
}

// Shared ending for adding and deleting, which differ only in the finish function. It expects p to
// be a heap doneFn and src to carry one extra reference, and it releases both.
void cookieDone(GObject* src, GAsyncResult* r, gpointer p, gboolean (*finish)(WebKitCookieManager*, GAsyncResult*, GError**)) {
  std::unique_ptr<doneFn> done(static_cast<doneFn*>(p));
  GError* e = nullptr;
  bool ok = finish(WEBKIT_COOKIE_MANAGER(src), r, &e);
  std::optional<base::Error> err;
  if (!ok) err = base::Error(e != nullptr ? str(e->message) : "vexa: cookies: the engine refused");
  g_clear_error(&e);
  g_object_unref(src);
  if (*done) (*done)(err);
}

}  // namespace

void clearBrowsingData(platform::DataStore* s, uint32_t kinds, doneFn done) { removeData(s, siteDataTypes(kinds), std::move(done)); }

void clearCookies(platform::DataStore* s, doneFn done) { removeData(s, WEBKIT_WEBSITE_DATA_COOKIES, std::move(done)); }

void listCookies(platform::DataStore* s, const std::string& url,
                 std::function<void(std::vector<platform::Cookie>, std::optional<base::Error>)> done) {
  if (!url.empty()) {
    GError* e = nullptr;
    GUri* u = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, &e);
    if (u == nullptr) {
      base::Error err(e != nullptr ? str(e->message) : "vexa: invalid URL");
      g_clear_error(&e);
      if (done) done({}, err);
      return;
    }
    g_uri_unref(u);
  }
  WebKitWebsiteDataManager* m = managerOf(s);
  if (m == nullptr) {
    if (done) done({}, errClosed());
    return;
  }
  allCookies(m, [url, done = std::move(done)](GList* list, std::optional<base::Error> err) {
    std::vector<platform::Cookie> out;
    for (GList* l = list; l != nullptr; l = l->next) {
      platform::Cookie c = readCookie(static_cast<SoupCookie*>(l->data));
      if (url.empty() || platform::CookieMatchesURL(c, url)) out.push_back(std::move(c));
    }
    if (done) done(err ? std::vector<platform::Cookie>{} : std::move(out), err);
  });
}

// Builds the engine's cookie, reads it back and adds it only if it equals the request, so a cookie
// the engine would alter is refused instead of being stored differently.
void setCookie(platform::DataStore* s, const platform::Cookie& c, doneFn done) {
  WebKitWebsiteDataManager* m = managerOf(s);
  if (m == nullptr) {
    if (done) done(errClosed());
    return;
  }
  // The header parser needs an origin to judge the cookie against; a Secure cookie gets an https
  // one.
  std::string origin = std::string(c.Secure ? "https://" : "http://") + cookieHost(c.Domain) + "/";
  GUri* u = g_uri_parse(origin.c_str(), G_URI_FLAGS_NONE, nullptr);
  SoupCookie* sc = u != nullptr ? WK(soup_cookie_parse)(cookieHeader(c).c_str(), u) : nullptr;
  if (u != nullptr) g_uri_unref(u);
  if (sc == nullptr) {
    if (done) done(errNoCookie());
    return;
  }
  // Name and value are set again directly because header syntax cannot carry them all: parsing
  // "s=a; b c" would end the value at the semicolon, while this keeps "a; b c".
  WK(soup_cookie_set_name)(sc, c.Name.c_str());
  WK(soup_cookie_set_value)(sc, c.Value.c_str());
  platform::Cookie made = readCookie(sc);
  if (!sameCookie(made, c)) {
    WK(soup_cookie_free)(sc);
    if (done) done(errMadeOther(made, c));
    return;
  }
  WebKitCookieManager* cm = WK(webkit_website_data_manager_get_cookie_manager)(m);
  g_object_ref(cm);
  WK(webkit_cookie_manager_add_cookie)(
      cm, sc, nullptr,
      [](GObject* src, GAsyncResult* r, gpointer p) { cookieDone(src, r, p, WK(webkit_cookie_manager_add_cookie_finish)); },
      new doneFn(std::move(done)));
  // Adding does not take ownership of sc, so it is freed here, as on the mismatch path above.
  WK(soup_cookie_free)(sc);
}

// Works in two steps: list the cookies, find the one the key names, then delete the engine's own
// object for it.
void deleteCookie(platform::DataStore* s, const platform::Cookie& key, doneFn done) {
  WebKitWebsiteDataManager* m = managerOf(s);
  if (m == nullptr) {
    if (done) done(errClosed());
    return;
  }
  // The listing holds only the cookie manager, yet its callback uses m again. Each way out of that
  // callback must drop this reference exactly once.
  g_object_ref(m);
  allCookies(m, [m, key, done = std::move(done)](GList* list, std::optional<base::Error> err) mutable {
    std::vector<platform::Cookie> read;
    // One entry is read per node and none is skipped, so an index into read is also a position in
    // list: index 2 is the third node in both.
    for (GList* l = list; l != nullptr; l = l->next) read.push_back(readCookie(static_cast<SoupCookie*>(l->data)));
    auto which = err ? base::Result<std::optional<size_t>>(base::Err(*err)) : cookieOfKey(read, key);
    if (!which || !*which) {
      g_object_unref(m);
      // Nothing to delete is done already.
      if (done) done(which ? std::nullopt : std::optional<base::Error>(which.error()));
      return;
    }
    auto* found = static_cast<SoupCookie*>(g_list_nth_data(list, static_cast<guint>(**which)));
    WebKitCookieManager* cm = WK(webkit_website_data_manager_get_cookie_manager)(m);
    g_object_ref(cm);
    WK(webkit_cookie_manager_delete_cookie)(
        cm, found, nullptr,
        [](GObject* src, GAsyncResult* r, gpointer p) { cookieDone(src, r, p, WK(webkit_cookie_manager_delete_cookie_finish)); },
        new doneFn(std::move(done)));
    g_object_unref(m);
  });
}

// --- content rules ---------------------------------------------------------------------------

namespace {

// Holds one reference to the filter, taken in handleOf and dropped by the handle's deleter.
struct ruleList {
  WebKitUserContentFilter* filter;
};

// The compiled lists handed out and still held: only these are applied.
std::set<const void*>& liveLists() {
  static std::set<const void*> s;
  return s;
}

// Takes its own reference to f, so the caller still has to drop the one it holds. The deleter
// erases the address from liveLists before freeing it, so the set holds no address of a freed
// list.
std::shared_ptr<void> handleOf(WebKitUserContentFilter* f) {
  auto* l = new ruleList{WK(webkit_user_content_filter_ref)(f)};
  liveLists().insert(l);
  return std::shared_ptr<void>(l, [](void* p) {
    auto* l = static_cast<ruleList*>(p);
    liveLists().erase(l);
    WK(webkit_user_content_filter_unref)(l->filter);
    delete l;
  });
}

using compiledFn = std::function<void(std::shared_ptr<void>, std::optional<base::Error>)>;

// State of one compile, passed as user data from loaded to saved. Whichever step finishes the job
// deletes it, and the destructor releases the store.
struct compileJob {
  WebKitUserContentFilterStore* store;
  std::string id, identifier, rules;
  compiledFn done;
  ~compileJob() { g_object_unref(store); }
};

// Runs on its own after a save: the caller's completion does not wait for it. The strings are
// copied because the job they come from is gone by the time the identifiers arrive.
void removeStale(WebKitUserContentFilterStore* store, const std::string& id, const std::string& current) {
  struct staleJob {
    std::string id, current;
  };
  WK(webkit_user_content_filter_store_fetch_identifiers)(
      WEBKIT_USER_CONTENT_FILTER_STORE(g_object_ref(store)), nullptr,
      [](GObject* src, GAsyncResult* r, gpointer p) {
        std::unique_ptr<staleJob> job(static_cast<staleJob*>(p));
        auto* st = WEBKIT_USER_CONTENT_FILTER_STORE(src);
        gchar** ids = WK(webkit_user_content_filter_store_fetch_identifiers_finish)(st, r);
        for (gchar** i = ids; i != nullptr && *i != nullptr; i++) {
          // The current version, other ids and names that only resemble a version stay: for "ads",
          // a stored "ads-0123456789abcde" is kept.
          if (!platform::StaleContentRules(job->id, job->current, *i)) continue;
          // Failures leave an old version on disk: nothing to tell anyone.
          WK(webkit_user_content_filter_store_remove)(
              st, *i, nullptr,
              [](GObject* s, GAsyncResult* rr, gpointer) {
                WK(webkit_user_content_filter_store_remove_finish)(WEBKIT_USER_CONTENT_FILTER_STORE(s), rr, nullptr);
              },
              nullptr);
        }
        g_strfreev(ids);
        g_object_unref(src);
      },
      new staleJob{id, current});
}

void saved(GObject* src, GAsyncResult* r, gpointer p) {
  std::unique_ptr<compileJob> job(static_cast<compileJob*>(p));
  GError* e = nullptr;
  WebKitUserContentFilter* f = WK(webkit_user_content_filter_store_save_finish)(WEBKIT_USER_CONTENT_FILTER_STORE(src), r, &e);
  if (f != nullptr) {
    removeStale(job->store, job->id, job->identifier);
    auto h = handleOf(f);
    // handleOf took a reference of its own, so the one returned by the finish call is dropped.
    WK(webkit_user_content_filter_unref)(f);
    g_clear_error(&e);
    job->done(h, std::nullopt);
    return;
  }
  // The rule parser's own message.
  base::Error err = e != nullptr && e->message != nullptr && *e->message != '\0' ? base::Error(e->message) : errNoList();
  g_clear_error(&e);
  job->done(nullptr, err);
}

// A hit is used without comparing the rules, so the identifier must change whenever the rules do.
// The load error is ignored: a failed load of any sort leads to a fresh compile.
void loaded(GObject* src, GAsyncResult* r, gpointer p) {
  std::unique_ptr<compileJob> job(static_cast<compileJob*>(p));
  WebKitUserContentFilter* f = WK(webkit_user_content_filter_store_load_finish)(WEBKIT_USER_CONTENT_FILTER_STORE(src), r, nullptr);
  if (f != nullptr) {
    auto h = handleOf(f);
    WK(webkit_user_content_filter_unref)(f);
    job->done(h, std::nullopt);
    return;
  }
  GBytes* bytes = g_bytes_new(job->rules.data(), job->rules.size());
  // Ownership passes to saved; without the release the job would be deleted here while the engine
  // still holds its pointer.
  compileJob* j = job.release();
  WK(webkit_user_content_filter_store_save)(j->store, j->identifier.c_str(), bytes, nullptr, saved, j);
  g_bytes_unref(bytes);
}

}  // namespace

void compileContentRules(const std::string& folder, const std::string& id, const std::string& identifier,
                         const std::string& rules, compiledFn done) {
  if (auto st = base::MkdirAllPrivate(folder); !st) {
    if (done) done(nullptr, st.error());
    return;
  }
  // A missing callback is replaced by one that does nothing, so loaded and saved can call done
  // without testing it.
  auto* job = new compileJob{WK(webkit_user_content_filter_store_new)(folder.c_str()), id, identifier, rules,
                             done ? std::move(done) : compiledFn([](std::shared_ptr<void>, std::optional<base::Error>) {})};
  WK(webkit_user_content_filter_store_load)(job->store, identifier.c_str(), nullptr, loaded, job);
}

void applyContentRules(WebKitUserContentManager* ucm, const std::vector<std::shared_ptr<void>>& lists) {
  WK(webkit_user_content_manager_remove_all_filters)(ucm);
  for (const auto& l : lists) {
    // Handles are untyped, so the address is looked up before the cast: a shared_ptr to an int is
    // not in the set and is skipped, where casting it would read a filter pointer from foreign
    // memory.
    if (!l || !liveLists().contains(l.get())) continue;
    WK(webkit_user_content_manager_add_filter)(ucm, static_cast<ruleList*>(l.get())->filter);
  }
}

}  // namespace vexa::gtkb
