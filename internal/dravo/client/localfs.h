#pragma once

// The file methods on the app's own machine: path resolution, listings with folder and
// repository marks, capped reads, saves that refuse a file changed since it was shown, and
// creating, renaming and deleting with guards around the root and the home folder.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/json.h"
#include "internal/dravo/client/params.h"

namespace dravo::client {

class Client;

inline constexpr size_t kListEntries = 5000;
inline constexpr int kRepoTests = 500;
inline constexpr int64_t kReadCap = 33554432;  // 32 MiB

// A path of the app's machine: "~" forms against the home folder, absolute paths cleaned,
// others against base (itself resolved the same way, so an empty base is the home folder).
std::string hostPath(std::string_view p, std::string_view base = {});

base::Result<FSList> fsList(const FSListParams& p);
// Never fails: a path that cannot be looked up does not exist.
FSStat fsStat(const FSStatParams& p);
base::Result<FSRead> fsRead(const FSReadParams& p);
// The hash of the new content.
base::Result<std::string> fsWrite(const FSWriteParams& p);
base::Status fsCreate(const FSCreateParams& p);
base::Status fsRename(const FSRenameParams& p);
base::Status fsDelete(const FSDeleteParams& p);

// The cleaned absolute path when the creating, renaming and deleting methods may touch it:
// never the root, the home folder or a folder holding it, also when reached through links.
base::Result<std::string> changeable(std::string_view p);

// "fs.write" (the new hash), "fs.create", "fs.delete", "fs.rename" (true) and "paste.file".
base::Result<base::json::Raw> localWrite(std::string_view method, const base::json::Value& params);

// The refusal of a method that would change files on another machine.
base::Error refuseChange(std::string_view host);

// The app methods "fs.list", "fs.stat", "fs.read", "fs.write", "fs.create", "fs.delete",
// "fs.rename" and "paste.file" for this client: reads go to the client's machine, changes
// happen only on the app's own.
base::Result<base::json::Raw> fsDispatch(Client& c, std::string_view method,
                                         const base::json::Value& params);

// Removes path and everything below it without following any symbolic link.
base::Status removeTree(const std::string& path);

}  // namespace dravo::client
