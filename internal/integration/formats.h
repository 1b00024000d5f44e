#pragma once

// The edit kinds of the agents' files. Each knows which part of a file is ours, changes only
// that, and refuses to touch a part somebody else wrote.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "internal/integration/targets.h"

namespace kelvo::integration {

// "exists and was not written by kelvo, so it is left alone".
const base::Error& errNotOurs();

inline constexpr std::string_view kTomlBegin =
    "# >>> kelvo integration: managed by kelvo integration install, removed by uninstall";
inline constexpr std::string_view kTomlEnd = "# <<< kelvo integration";

bool isManagedFile(std::string_view data);
int maxVersion(std::string_view data);
// The first version marker's number, or 0.
int parseVersion(std::string_view text);
std::string tomlString(std::string_view s);
// New TOML text must still read as TOML (a key defined twice included) before it is written.
base::Status checkToml(std::string_view text);

struct splitResult {
  std::string outside;
  std::string block;
};
base::Result<splitResult> splitBlock(std::string_view text, std::string_view begin,
                                     std::string_view end);

base::Result<std::vector<managedEntry>> flatManaged(const orderedObject& root);

class nestedHooks final : public fileFormat {
 public:
  explicit nestedHooks(std::string matcher = "") : matcher_(std::move(matcher)) {}
  base::Result<applyResult> apply(const Target& t, const content& have, std::string_view kelvo,
                                  bool install) const override;
  base::Result<fileState> state(const Target& t, const content& have,
                                std::string_view kelvo) const override;

 private:
  std::string matcher_;
};

// One hook object as compact JSON with its keys in sorted order.
using entryFunc = std::function<std::string(std::string_view command, const HookEvent& ev)>;

class flatHooks final : public fileFormat {
 public:
  flatHooks(entryFunc entry, bool version1) : entry_(std::move(entry)), version1_(version1) {}
  base::Result<applyResult> apply(const Target& t, const content& have, std::string_view kelvo,
                                  bool install) const override;
  base::Result<fileState> state(const Target& t, const content& have,
                                std::string_view kelvo) const override;

 private:
  entryFunc entry_;
  bool version1_;
};

class ownedFile final : public fileFormat {
 public:
  explicit ownedFile(renderFunc render) : render_(std::move(render)) {}
  base::Result<applyResult> apply(const Target& t, const content& have, std::string_view kelvo,
                                  bool install) const override;
  base::Result<fileState> state(const Target& t, const content& have,
                                std::string_view kelvo) const override;
  bool owned() const override { return true; }
  base::Result<std::string> render(const Target& t, std::string_view kelvo) const {
    return render_(t, kelvo);
  }

 private:
  renderFunc render_;
};

class namedBlock final : public fileFormat {
 public:
  explicit namedBlock(std::string key) : key_(std::move(key)) {}
  base::Result<applyResult> apply(const Target& t, const content& have, std::string_view kelvo,
                                  bool install) const override;
  base::Result<fileState> state(const Target& t, const content& have,
                                std::string_view kelvo) const override;
  std::string block(const Target& t, std::string_view kelvo) const;

 private:
  std::string key_;
};

class tomlBlock final : public fileFormat {
 public:
  base::Result<applyResult> apply(const Target& t, const content& have, std::string_view kelvo,
                                  bool install) const override;
  base::Result<fileState> state(const Target& t, const content& have,
                                std::string_view kelvo) const override;
  static std::string block(const Target& t, std::string_view kelvo);
};

// Where a YAML list lies in a file's lines.
struct yamlListPlace {
  int key = -1;
  int end = 0;
  int sub = -1;
  int childIndent = 2;
  std::vector<int> items;
  bool flowEmpty = false;
};

std::string yamlValue(std::string_view text);

class yamlListItem final : public fileFormat {
 public:
  yamlListItem(std::string key, std::string sub, std::string item)
      : key_(std::move(key)), sub_(std::move(sub)), item_(std::move(item)) {}
  base::Result<applyResult> apply(const Target& t, const content& have, std::string_view kelvo,
                                  bool install) const override;
  base::Result<fileState> state(const Target& t, const content& have,
                                std::string_view kelvo) const override;
  base::Result<yamlListPlace> locate(const std::vector<std::string>& lines) const;
  int has(const std::vector<std::string>& lines, const yamlListPlace& place) const;

 private:
  std::string key_, sub_, item_;
};

}  // namespace kelvo::integration
