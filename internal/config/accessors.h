#pragma once

// Accessors of the configuration sections: what the user wrote (possibly nothing, possibly
// nonsense) turned into a value the code can use. They never fail and never change the
// record.

#include <any>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
#include "internal/config/settings.h"
#include "internal/config/userconfig.h"

namespace kelvo::config {

const std::vector<std::string>& dockBuiltins();
const std::vector<std::string>& defaultDockLeft();
const std::vector<std::string>& defaultDockCenter();
const std::vector<std::string>& defaultDockRight();

// Dock.
bool Flat(const DockTabsConfig& t);
bool Underlined(const DockTabsConfig& t);
std::string Icon(const DockTabsConfig& t, int n);
// Falls back to the clock layout of the resolved appearance settings.
std::string DockClockFormat(const DockConfig& d, const Settings& s);
std::vector<std::string> DockList(const DockConfig& d, std::string_view side);

// Drop preview.
std::pair<base::Duration, bool> ParseDropPreviewDelay(std::string_view v);
base::Status checkDropPreviewDelay(std::string_view v);

// Files.
int64_t OpenCopyAskBytes(const FilesConfig& f);
int64_t OpenCopyMaxBytes(const FilesConfig& f);
base::Duration OpenCopyKeep(const FilesConfig& f);
std::vector<std::string> OpenArgv(const FilesConfig& f, std::string_view path, bool isDir);
bool matches(const FileOpenRule& r, std::string_view path, bool isDir);
std::vector<std::string> argv(const FileOpenRule& r, std::string_view path);
bool usable(const FileOpenRule& r);

// Launcher.
std::vector<std::string> GUIPrefix(const LauncherConfig& l);
std::vector<std::string> splitWords(std::string_view s);

// Look-file keys.
struct lookFileKey {
  std::string Type;
  std::string Description;
  std::string Default;  // the default value as display text
  std::vector<std::string> Accepted;
  bool Color = false;
  int64_t MaxBytes = 0;
  int64_t MaxItems = 0;
  bool operator==(const lookFileKey&) const = default;
};
// A configuration value as display text. Values of a type without a text of their own read
// as their default form followed by the type name, e.g. "5 (a int32)".
std::string lookValueText(const std::any& v);
lookFileKey dockListKey(std::string_view side, const std::vector<std::string>& def);

// Panes.
std::string NavigatorLayoutInUse(const PanesConfig& p);
std::string LabelKeysInUse(const PanesConfig& p);
std::string NormalizePaneLabelKeys(std::string_view keys);

// Paste buffers: (buffers kept, bytes held).
std::pair<int64_t, int64_t> Resolved(const PasteBuffersConfig& p);

// Picture-in-picture.
std::string CornerName(const PiPConfig& p);
std::pair<int64_t, int64_t> Size(const PiPConfig& p);

// Scratch.
std::string WidthSpec(const ScratchConfig& s);
std::string HeightSpec(const ScratchConfig& s);

// Screensaver.
bool IsEnabled(const ScreensaverConfig& s);
int64_t IdleDelayMinutes(const ScreensaverConfig& s);
std::string EffectName(const ScreensaverConfig& s);
bool RunsWhileBusy(const ScreensaverConfig& s);

// Screenshot.
bool CopyEnabled(const ScreenshotConfig& s);
bool PreviewEnabled(const ScreenshotConfig& s);
bool ShadowEnabled(const ScreenshotConfig& s);
int64_t PaddingPx(const ScreenshotConfig& s);
int64_t RadiusPx(const ScreenshotConfig& s);
int64_t ScaleFactor(const ScreenshotConfig& s);
std::string EffectiveFormat(const ScreenshotConfig& s);
std::string ResolveDirectory(const ScreenshotConfig& s);

// Spotlight.
bool ShakeToggles(const SpotlightConfig& s);
bool IsEnabled(const SpotlightConfig& s);
std::string FollowMode(const SpotlightConfig& s);
int64_t RadiusRows(const SpotlightConfig& s);
int64_t DimPercent(const SpotlightConfig& s);
std::string EdgeStyle(const SpotlightConfig& s);

// Workspaces.
bool ReturnsWhenEmpty(const WorkspacesConfig& w);

// Whole-name glob match: "*", "?", "[...]" with "^" and ranges, backslash escapes; "*" and
// "?" do not match "/". ok is false for a malformed pattern.
struct GlobResult {
  bool matched = false;
  bool ok = true;
};
GlobResult globMatch(std::string_view pattern, std::string_view name);
bool globValid(std::string_view pattern);

}  // namespace kelvo::config
