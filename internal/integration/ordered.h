#pragma once

// JSON objects that users also edit by hand: members keep their order and their exact value
// bytes, so that adding or removing our hooks leaves everything else as it was.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kelvo::integration {

struct HookEvent {
  std::string Name;  // as the agent spells it
  int Timeout = 0;   // in the agent's unit; 0 writes none
};

class orderedObject {
 public:
  // A new key goes last; an existing key keeps its place and gets the new value.
  void set(const std::string& key, std::string raw);
  // The raw value, or nullopt.
  std::optional<std::string_view> get(const std::string& key) const;
  bool del(const std::string& key);
  bool empty() const { return keys_.empty(); }
  const std::vector<std::string>& keys() const { return keys_; }

  // One line, no insignificant white space.
  base::Result<std::string> compact() const;
  // Two spaces per level and a final line feed.
  base::Result<std::string> render() const;

 private:
  std::vector<std::string> keys_;
  std::map<std::string, std::string, std::less<>> vals_;
};

inline orderedObject newObject() { return {}; }

// Blank text is an empty object.
base::Result<orderedObject> parseObject(std::string_view data);

// Plain JSON writing: <, > and & as themselves, other bytes kept.
std::string plainString(std::string_view s);
// "[" + the compacted elements + "]".
base::Result<std::string> joinArray(const std::vector<std::string>& elements);
// Same meaning byte for byte once compacted; blank a counts as "{}".
bool sameJSON(std::string_view a, std::string_view b);

// A command holding both " agent-hook " and " --integration ".
bool isManagedCommand(std::string_view command);

struct managedEntry {
  std::string Event;
  std::string Command;
  bool operator==(const managedEntry&) const = default;
};

// The elements of one event's array; null is none.
base::Result<std::vector<std::string>> hookGroups(std::string_view event, std::string_view raw);
// The group's non-empty hook commands, in order.
std::vector<std::string> groupCommands(std::string_view group);
base::Result<std::vector<managedEntry>> findManaged(std::string_view document);

struct strippedGroup {
  std::optional<std::string> group;  // none when every hook was ours
  bool changed = false;
};
strippedGroup stripManaged(std::string_view group);

struct editResult {
  std::string data;
  bool changed = false;
};
// Takes our hooks out of every event and, on install, adds one group per event.
base::Result<editResult> editHooks(std::string_view document, const std::vector<HookEvent>& events,
                                   std::string_view command, bool install,
                                   std::string_view matcher);

}  // namespace kelvo::integration
