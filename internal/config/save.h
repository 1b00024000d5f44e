#pragma once

// Saving the configuration: only the keys that changed are written, each into the file that
// holds it, line by line; files that cannot be edited are routed around.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "internal/config/layered.h"
#include "internal/config/userconfig.h"

namespace kelvo::config {

struct Redirect {
  std::string From, To;
  bool operator==(const Redirect&) const = default;
};

// Where a save's changes went when not into the file that set them, and which files it
// wrote whole again because their lines could not be edited (their comments and layout are
// gone).
struct WriteNote {
  std::string Main;
  std::vector<Redirect> Redirected;
  std::vector<std::string> Kept;
  std::vector<Redirect> Moved;
  std::vector<std::string> Rewritten;
};

struct saveKeys {
  std::vector<KeyPath> held;
  std::vector<KeyPath> forced;
};

// The error code of a save with no file it may write.
inline constexpr std::string_view kNoWritableFile = "no_writable_file";
base::Error errNoWritableFile();

// Writes the changes between base (none: the files as they are) and next into the layers of
// the configuration at path. gen orders renderings: an older one never undoes a key that a
// newer one wrote.
base::Status saveConfigData(const std::string& path, const std::optional<std::string>& base,
                            const std::string& next, uint64_t gen, const saveKeys& keys,
                            WriteNote& note);
base::Status applyChanges(LayeredConfig& lc, const std::vector<configChange>& changes,
                          WriteNote& note);
base::Result<toml::table> effectiveTable(LayeredConfig& lc);

std::vector<configChange> skipHeld(std::vector<configChange> changes,
                                   const std::vector<KeyPath>& held);
std::vector<configChange> addForced(std::vector<configChange> changes, const toml::table& want,
                                    const std::vector<KeyPath>& forced);
void removePath(toml::table& table, const KeyPath& path);

base::Result<std::string> editMain(std::string_view data, const std::vector<configChange>& changes,
                                   const std::string& path, WriteNote* note = nullptr);
base::Result<std::string> marshalTable(const toml::table& table);
bool fileWritable(const std::string& path);

// The error of a failed write; it remembers what the render changed so it can be undone.
class SaveError final : public base::ErrorDetail {
 public:
  SaveError(base::Error err, const UserConfig* cfg, std::string base, std::vector<KeyPath> forced)
      : Err(std::move(err)), cfg(cfg), base(std::move(base)), forced(std::move(forced)) {}
  std::string Message() const override { return Err.Message(); }
  const base::Error* Cause() const override { return &Err; }

  base::Error Err;
  const UserConfig* cfg;
  std::string base;
  std::vector<KeyPath> forced;
};

using SaveWrite = std::function<base::Status(WriteNote& note)>;

// Renders the record and moves its baseline; the returned function does the file work.
base::Result<SaveWrite> RenderUserConfig(UserConfig& cfg);
// Undoes the render of a failed save of cfg.
void RewindSave(UserConfig* cfg, const base::Status& err);
base::Status SaveUserConfig(UserConfig& cfg, WriteNote* note = nullptr);

}  // namespace kelvo::config
