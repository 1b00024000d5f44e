#pragma once

// The filter lists browser panes can block ads with: the lists the app knows by id, and the
// user's choice of a list by id or by address.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravo::adblock {

struct Source {
  std::string ID;    // a catalog id, or the list's address for a list given by address
  std::string Name;  // display name; the host for a list given by address
  std::string URL;   // download address

  bool operator==(const Source&) const = default;
};

// The known lists, in the order the settings show them.
const std::vector<Source>& Catalog();

// The lists chosen until the user chooses others.
inline constexpr std::array<std::string_view, 2> DefaultLists = {"easylist", "easyprivacy"};

// A catalog id's entry; else, for an http or https address with a host, a list named after
// the host; else nothing.
std::optional<Source> Find(std::string_view id);

}  // namespace dravo::adblock
