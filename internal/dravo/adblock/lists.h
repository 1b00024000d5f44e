#pragma once

// The filter lists browser panes can block ads with: the lists the app knows by id, and the
// user's choice of a list by id or by address.

#include <array>
#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace dravo::adblock {

struct Source {
  std::string ID;    // a catalog id, or the list's address for a list given by address
  std::string Name;  // display name; the host for a list given by address
  std::string URL;   // download address

  bool operator==(const Source&) const = default;
};

// The cache file's name: "<id>.txt" for a catalog list, "url-<FNV-1a of the address>.txt"
// for a list given by address.
std::string file(const Source& s);

// A cached copy is used without asking the server for this long.
inline constexpr std::chrono::seconds kFresh{7 * 24 * 3600};
// Longer downloads are cut here.
inline constexpr size_t kMaxListBytes = 64u << 20;

// The texts of the lists that could be read, in the sources' order, after fetching stale
// copies into `folder`. A list whose download fails is read from an old copy when one exists;
// the error lists every failure only when no list could be read at all.
base::Result<std::vector<std::string>> Load(std::stop_token stop, const std::string& folder,
                                            const std::vector<Source>& sources);

// Fetches one list into path (replaced whole), asking only for a newer one when `since` is
// set; a 304 answer renews the file's time.
base::Status download(std::stop_token stop, const std::string& url, const std::string& path,
                      std::optional<std::chrono::system_clock::time_point> since);

// The known lists, in the order the settings show them.
const std::vector<Source>& Catalog();

// The lists chosen until the user chooses others.
inline constexpr std::array<std::string_view, 2> DefaultLists = {"easylist", "easyprivacy"};

// A catalog id's entry; else, for an http or https address with a host, a list named after
// the host; else nothing.
std::optional<Source> Find(std::string_view id);

}  // namespace dravo::adblock
