#pragma once

// Local file previews: one file on this machine described as a table of lower snake-case
// keys that encodes directly as a JSON object. Text, pictures, SVG and binary heads are read
// here; PDF pages and film frames come from outside programs that read the open file as
// "/dev/fd/3". Archive listings, pretty JSON, the details view and GIF frames are the views
// in preview_views.cc.

#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/sniff.h"
#include "base/json.h"
#include "internal/childproc/childproc.h"

namespace kelvo::session {

struct PreviewWant {
  int64_t MaxPx = 0;
  int64_t Page = 0;
  bool PagesKnown = false;
  bool Words = false;
  bool Seek = false;
  int64_t AtMs = 0;
  bool DurationKnown = false;
  bool NoFrame = false;
  bool Format = false;
  bool Details = false;
};

// The result table; an Object value.
using PreviewResult = base::json::Value;

inline constexpr int64_t previewMaxPx = 1600;
inline constexpr int64_t previewMaxPxLimit = 4096;
inline constexpr auto previewToolTimeout = std::chrono::seconds(20);
inline constexpr int64_t previewTextMax = 256 * 1024;
inline constexpr int64_t previewWordsMax = 256 * 1024;
inline constexpr int64_t previewSVGMax = 4 * 1024 * 1024;
inline constexpr int64_t previewImageMax = 64 * 1024 * 1024;
inline constexpr int64_t previewImageDimMax = 10000;
inline constexpr int64_t previewPassMax = 16 * 1024 * 1024;
inline constexpr int64_t previewDecodeMax = 268435456;
inline constexpr int64_t previewPDFBytesMax = 8 * 1024 * 1024;
inline constexpr int64_t previewHexMax = 16384;
inline constexpr bool previewToolsReadFD = true;

// Pictures previewed as pictures; of them, the ones sent as they are, never decoded; films.
inline constexpr std::array<std::string_view, 6> previewImageExt = {".png", ".jpg", ".jpeg",
                                                                     ".gif", ".webp", ".bmp"};
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> previewPassExt = {
    {{".webp", "image/webp"}, {".bmp", "image/bmp"}}};
inline constexpr std::array<std::string_view, 6> previewVideoExt = {".mp4", ".mkv", ".webm",
                                                                     ".mov", ".avi", ".m4v"};

// "not a regular file": the cause of openRegularIn's path error for a pipe, device or socket.
const base::Error& errNotRegular();

inline constexpr int64_t previewArchiveItems = 2000;
inline constexpr int64_t previewArchiveBytes = int64_t{1} << 30;
inline constexpr auto previewArchiveTime = std::chrono::seconds(3);
inline constexpr size_t previewArchiveName = 4096;
inline constexpr size_t previewZipBuf = 65536;
inline constexpr int64_t previewZipEndLen = 22;
inline constexpr int64_t previewJSONMax = 1024 * 1024;
inline constexpr int64_t previewJSONOutMax = 16 * 1024 * 1024;
inline constexpr int64_t previewDiffMax = 256 * 1024;
inline constexpr int64_t previewGIFFrames = 64;
inline constexpr int64_t previewGIFCanvases = 8;

// The preview of path, or the path error when it cannot be opened or its status read.
base::Result<PreviewResult> PreviewLocalWant(const childproc::Context& ctx, const std::string& path,
                                             const PreviewWant& want);

// The file-system view files are opened through. With a root, every path must lie inside dir
// and may not leave it through ".." or symbolic links.
struct fileFS {
  int root = -1;  // an open folder, or -1 for an unconfined view
  std::string dir;
  bool link = false;

  base::Result<std::string> rel(const std::string& path) const;
  base::Result<int> OpenFile(const std::string& path, int flags, mode_t perm) const;
};

// An open regular file and its status.
struct OpenedFile {
  int fd = -1;
  struct stat st {};
  OpenedFile() = default;
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  OpenedFile(OpenedFile&& o) noexcept : fd(o.fd), st(o.st) { o.fd = -1; }
  OpenedFile& operator=(OpenedFile&& o) noexcept {
    std::swap(fd, o.fd);
    st = o.st;
    return *this;
  }
  ~OpenedFile();
};

struct OpenResult {
  std::optional<OpenedFile> file;     // only for a regular file
  std::optional<struct stat> status;  // whenever the status was read
  std::optional<base::Error> err;
};
// Opens without waiting on a FIFO; anything but a regular file is closed again and reported.
OpenResult openRegularIn(const fileFS& fsys, const std::string& path);

// The whole file from its start; more than limit bytes is "the file grew past the limit".
base::Result<std::string> readAllOf(int fd, int64_t limit);
// Up to n bytes from offset off.
base::Result<std::string> readAt(int fd, int64_t off, int64_t n);

base::Result<std::string> previewTool(const childproc::Context& ctx, int fd, const std::string& tool,
                                      std::vector<std::string> args);
bool previewToolMissing(const std::string& tool);
std::pair<std::string, std::string> previewFileOwner(const struct stat* st);

// The WHATWG MIME-sniffing answer for the first bytes of a file (at most 512 are looked at).
inline std::string previewSniff(std::string_view head) { return base::SniffContentType(head); }

// Views (preview_views.cc).
struct PreviewArchiveEntry {
  std::string name;
  int64_t size = 0;
  bool dir = false;
};
struct ArchiveListing {
  std::vector<PreviewArchiveEntry> entries;
  bool capped = false;
  std::optional<base::Error> err;
};

bool previewIsArchive(std::string_view path);
bool previewArchive(const childproc::Context& ctx, int fd, int64_t size, const std::string& path,
                    PreviewResult& result);
ArchiveListing previewZip(int fd, int64_t size);
int64_t previewZipFindEnd(std::string_view block);
std::string previewCutName(std::string name);
bool previewFormatJSON(int fd, int64_t size, PreviewResult& result);
int64_t previewJSONIndentSize(std::string_view data);
void previewDetails(const childproc::Context& ctx, int fd, const struct stat& st,
                    const std::string& path, PreviewResult& result, const PreviewWant& want);
std::string previewGitWords(std::string_view status, std::string_view branch);
struct GIFCut {
  int64_t frames = 0;
  std::optional<std::string> cut;
};
GIFCut previewGIFCut(std::string_view data, int64_t limit);
void previewHead(int fd, int64_t size, PreviewResult& result);

// Bytes with every invalid UTF-8 sequence removed.
std::string previewDropInvalidUTF8(std::string_view s);

}  // namespace kelvo::session
