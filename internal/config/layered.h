#pragma once

// The configuration as layers: the main file, the files its include lists name, and the
// drop-in files of "config.d", merged into one table; and the key-path toolkit over generic
// TOML tables that every writer of the configuration uses.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "base/error.h"

namespace kelvo::config {

enum LayerKind : int { LayerMain = 0, LayerInclude = 1, LayerDropIn = 2 };

struct ConfigLayer {
  std::string Path;
  std::string Real;
  LayerKind Kind = LayerMain;
  std::string From;
  std::string Data;
  toml::table Values;
};

// A key path: plain keys and entry selectors (NUL, name, NUL, key).
using KeyPath = std::vector<std::string>;

struct LayeredConfig {
  std::string Main;
  std::vector<ConfigLayer> Layers;  // merge order; the main file last
  std::vector<std::string> Missing;
  std::vector<std::string> Warnings;
  bool Layered = false;
  std::string DropInDir;
  bool MainMissing = false;
  std::optional<toml::table> merged;

  ConfigLayer& mainLayer() { return Layers.back(); }
  const ConfigLayer& mainLayer() const { return Layers.back(); }
  const toml::table& Merged();
  base::Result<std::string> Bytes();
  std::vector<ConfigLayer> Holders(const KeyPath& path) const;
  std::string DisplayPath(std::string_view p) const;
};

// Far above any real configuration file; what is larger is refused unread.
inline constexpr size_t kMaxConfigFileBytes = 8 << 20;
// How deep keys and values may nest (table parts, dotted parts, arrays, inline tables).
inline constexpr int kMaxConfigNesting = 128;

base::Result<LayeredConfig> loadLayered(const std::string& mainPath, bool allowMissing);
// A configuration file's bytes: a regular file of at most kMaxConfigFileBytes.
base::Result<std::string> readConfigFile(const std::string& path);
// Refuses text that nests deeper than kMaxConfigNesting before the TOML reader sees it.
base::Result<toml::table> parseLayer(std::string_view bytes);
// The first place where the text nests deeper than limit levels.
std::optional<base::Error> checkNesting(std::string_view bytes, int limit);
// When path is a symbolic link that cannot be followed (it leads nowhere, or in a loop),
// the error that says so.
std::optional<base::Error> brokenLink(const std::string& path);

std::string displayPath(std::string_view main, std::string_view p);
std::string expandHome(std::string_view p);
std::string absPath(std::string_view p);
std::string resolveInclude(std::string_view from, std::string_view name);
base::Result<std::vector<std::string>> includeList(const toml::node* value);
std::pair<std::vector<std::string>, bool> dropInFiles(const std::string& dir);

// A selector for the entry with that name and key.
std::string entrySelector(std::string_view name, std::string_view key);
struct ElemRef {
  std::string name, key;
  bool selector = false;
};
ElemRef elemOf(std::string_view segment);
std::optional<std::vector<std::string>> entrySegs(const toml::array& array);
int entryIndexOf(const toml::array& array, std::string_view selector, bool countTombstones);
const toml::node* lookupPathOf(const toml::table& table, const KeyPath& path,
                               bool countTombstones);
void setPath(toml::table& table, const KeyPath& path, const toml::node& value);
bool deletePath(toml::table& table, const KeyPath& path);
void collectLeaves(const toml::table& table, const KeyPath& prefix, std::vector<KeyPath>& out);
std::string displayKey(const KeyPath& path);
std::string tomlKey(std::string_view key);

struct configChange {
  KeyPath path;
  std::optional<toml::table> value;  // the new value under the key "v"; none for a deletion
  bool deleted = false;
  bool shadow = false;
  const toml::node* Value() const { return value ? value->get("v") : nullptr; }
};
void diffTables(const toml::table& cur, const toml::table& next, const KeyPath& prefix,
                std::vector<configChange>& out);
bool diffEntries(const toml::array* cur, const toml::array* next, const KeyPath& prefix,
                 std::vector<configChange>& out);

bool deepEqual(const toml::node& a, const toml::node& b);
void mergeTables(toml::table& dst, const toml::table& src);
toml::array mergeEntries(const toml::array& dst, const toml::array& src);
void stripTombstones(toml::table& table);
bool hasTombstone(const toml::table& table);

// The whole table as TOML text.
std::string writeTable(const toml::table& table);

}  // namespace kelvo::config
