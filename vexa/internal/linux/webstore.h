#pragma once

// Web data on the engine: the framework's sessions as website data managers with a web
// context each (persistent in folders named by webdata.h, or ephemeral), their cookies, the
// removal of kinds of data, and content-rule lists compiled into a filter store on disk and
// applied to pages. Main thread only; every completion runs on the main loop, except the
// early errors, which run before the call returns.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "vexa/internal/linux/webengine.h"
#include "vexa/internal/platform/window.h"

namespace vexa::gtkb {

class dataStore : public platform::DataStore {
 public:
  explicit dataStore(WebKitWebsiteDataManager* m);  // takes the reference
  ~dataStore() override;
  dataStore(const dataStore&) = delete;
  dataStore& operator=(const dataStore&) = delete;
  void Close() override;
  bool closed() const { return manager_ == nullptr; }
  // Null once closed; pages made on the context keep it alive themselves.
  WebKitWebContext* context() const { return context_; }
  WebKitWebsiteDataManager* manager() const { return manager_; }

 private:
  WebKitWebsiteDataManager* manager_;
  WebKitWebContext* context_;
};

// A store of the options: ephemeral, or persistent in the named store's folders of the
// application. Folders that cannot be had (no home, an odd application name, a folder that
// cannot be made) give an ephemeral store and a log line.
std::shared_ptr<dataStore> newDataStore(const platform::DataStoreOptions& o, const std::string& app);

// The engine's objects behind a store given to an operation: the default context's for
// none (or a store of another backend); none for a closed store.
WebKitWebsiteDataManager* managerOf(platform::DataStore* s);

using doneFn = std::function<void(std::optional<base::Error>)>;
void clearBrowsingData(platform::DataStore* s, uint32_t kinds, doneFn done);
void listCookies(platform::DataStore* s, const std::string& url,
                 std::function<void(std::vector<platform::Cookie>, std::optional<base::Error>)> done);
void setCookie(platform::DataStore* s, const platform::Cookie& c, doneFn done);
void deleteCookie(platform::DataStore* s, const platform::Cookie& key, doneFn done);
void clearCookies(platform::DataStore* s, doneFn done);

// Compiles a list into the filter store in the folder: the stored list of the identifier
// when there is one, else the rules compiled and saved under it, after which the list's
// older versions are removed. The handle is for applyContentRules.
void compileContentRules(const std::string& folder, const std::string& id, const std::string& identifier,
                         const std::string& rules,
                         std::function<void(std::shared_ptr<void>, std::optional<base::Error>)> done);
// Puts the lists on the page in their order, after removing those it had; values that are
// not compiled lists are skipped.
void applyContentRules(WebKitUserContentManager* ucm, const std::vector<std::shared_ptr<void>>& lists);

}  // namespace vexa::gtkb
