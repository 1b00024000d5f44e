/*
 * Turns a local path into a JSON object for a viewer: a kind, some facts, and text or a base64
 * picture. PreviewLocalWant opens the file once and passes the descriptor on; the PDF and video
 * tools started here read it as /dev/fd/3 instead of being given the path. previewOpened picks a
 * branch mostly by extension, then tries the content as text, and last describes the file as
 * binary. A tool that fails leaves a note, a missing field or a fallback in the result, while an
 * error is returned only when the file's status cannot be had. All tools of one preview share one
 * deadline.
 */
#include "internal/session/preview.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/openat2.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/base64.h"
#include "base/file.h"
#include "base/format.h"
#include "base/process.h"
#include "base/textutil.h"
#include "base/utf8.h"
#include "internal/pathroot/pathroot.h"
#include "internal/session/preview_internal.h"

namespace kelvo::session {

using namespace preview_internal;

// Allocated on first use and never freed, so the reference stays valid even while other statics
// are destroyed at exit.
const base::Error& errNotRegular() {
  static const base::Error* e = new base::Error("not a regular file", "not_regular");
  return *e;
}

// A negative fd means that nothing is owned.
OpenedFile::~OpenedFile() {
  if (fd >= 0) ::close(fd);
}

// A path that is not within dir is reported as EACCES, whatever the helper's own error was.
base::Result<std::string> fileFS::rel(const std::string& path) const {
  auto r = pathroot::Within(dir, path);
  if (!r) return base::Err(base::PathErr("write", path, EACCES));
  return *r;
}

// A negative root means no confinement and a plain open. Otherwise the path is made relative to
// dir and resolved by the kernel from the root descriptor. Both ways set O_CLOEXEC, so a child
// gets the file only when it is passed on purpose.
base::Result<int> fileFS::OpenFile(const std::string& path, int flags, mode_t perm) const {
  if (root < 0) {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, perm);
    if (fd < 0) return base::Err(base::PathErr("open", path, errno));
    return fd;
  }
  std::string r = TRY(rel(path));
  // Zeroed because openat2 rejects set bytes in fields the kernel does not know.
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
  // Must be 0 unless the flags create a file: openat2 answers EINVAL to a stray mode, where open
  // would ignore it.
  how.mode = perm;
  // The kernel applies these rules during the path walk itself, so a symlink or ".." that leads
  // out of the root fails even if a directory is swapped after rel has checked the path. Magic
  // links, as found under /proc, are refused as well.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, root, r.c_str(), &how, sizeof how);
  if (fd < 0) {
    // Without openat2 there is no safe way to stay inside the root: refuse.
    int e = errno == ENOSYS ? EACCES : errno;
    return base::Err(base::PathErr("open", path, e));
  }
  return static_cast<int>(fd);
}

// Has three outcomes: only err when the open or fstat fails, status and err for something that is
// not a regular file, status and file otherwise. The type is taken from the open descriptor, so it
// belongs to the very file that is read later.
OpenResult openRegularIn(const fileFS& fsys, const std::string& path) {
  OpenResult out;
  // O_NONBLOCK: opening a FIFO without a writer must not wait.
  auto fd = fsys.OpenFile(path, O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
  if (!fd) {
    out.err = fd.error();
    return out;
  }
  struct stat st;
  if (::fstat(*fd, &st) != 0) {
    out.err = base::PathErr("stat", path, errno);
    ::close(*fd);
    return out;
  }
  // Set before the type check, so the caller can still describe a directory or a pipe for which no
  // file is handed out.
  out.status = st;
  if (!S_ISREG(st.st_mode)) {
    ::close(*fd);
    if (S_ISDIR(st.st_mode)) {
      out.err = base::PathErr("read", path, EISDIR);
    } else {
      out.err = base::Error::Make<base::PathError>("read", path, errNotRegular());
    }
    return out;
  }
  OpenedFile f;
  f.fd = *fd;
  f.st = st;
  // The move has to leave f without the descriptor, or f's destructor would close it on return.
  out.file = std::move(f);
  return out;
}

// Returns up to n bytes from off, fewer at the end of the file and none for n <= 0. It uses pread,
// which leaves the descriptor's offset alone, so reads at different places do not disturb each
// other.
base::Result<std::string> readAt(int fd, int64_t off, int64_t n) {
  n = std::max<int64_t>(0, n);
  // Room for what the file holds now (one byte more to notice growth), not for the whole
  // limit: a small picture read under a 64 MiB bound takes a small buffer.
  int64_t room = n;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    // For a 1000-byte file read from 0 under a 64 MiB limit this is 1001: the first read fills
    // 1000, the next asks for the spare byte, gets 0 and ends the loop without growing the buffer.
    room = std::min(n, satAdd(std::max<int64_t>(0, st.st_size - off), 1));
  }
  std::string out(static_cast<size_t>(room), '\0');
  size_t got = 0;
  while (static_cast<int64_t>(got) < n) {
    if (got == out.size()) {
      // Reached only when the file is longer than fstat said. A full buffer of 1001 grows to 2002
      // + 65536 = 67538, or to n if that is less.
      int64_t grown = std::min(n, satAdd(satMul(static_cast<int64_t>(out.size()), 2), 65536));
      out.resize(static_cast<size_t>(grown));
    }
    ssize_t r = ::pread(fd, out.data() + got, out.size() - got, satAdd(off, static_cast<int64_t>(got)));
    if (r < 0) {
      if (errno == EINTR) continue;
      return base::Err(base::ErrnoErr(errno));
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  out.resize(got);
  return out;
}

// Reads one byte past the limit to tell a file that just fits from one that does not: exactly
// limit bytes pass, limit + 1 fail. The data is never cut silently.
base::Result<std::string> readAllOf(int fd, int64_t limit) {
  auto data = TRY(readAt(fd, 0, satAdd(limit, 1)));
  if (static_cast<int64_t>(data.size()) > limit) return base::Err(base::Error("the file grew past the limit"));
  return data;
}

// Runs a tool on the open file and returns its standard output. A missing tool, a failed run and
// output past the bound all come back as an error, so callers that must tell them apart ask
// previewToolMissing afterwards.
base::Result<std::string> previewTool(const childproc::Context& ctx, int fd, const std::string& tool,
                                      std::vector<std::string> args) {
  if (!previewToolsReadFD) return base::Err(base::Error("no tools on this system"));
  auto path = TRY(base::LookPath(tool));
  auto cmd = childproc::CommandContext(ctx, path, std::move(args));
  // Its own group, so a program's helpers die with it at the deadline.
  childproc::OwnGroup(cmd);
  cmd.wait_delay = std::chrono::seconds(1);
  // The first descriptor after the standard three, hence the /dev/fd/3 in the callers' arguments.
  cmd.extra_fds = {fd};
  cmd.stderr_mode = base::ProcessOutput::kDiscard;
  // A hostile file can make a tool print without end: page text is kept only up to what
  // the preview keeps anyway, and a picture or listing past the picture bound is refused
  // (a page drawn at the 4096-pixel bound is some 48 MiB of PNG at worst, a frame far less).
  bool cut_ok = tool == "pdftotext";
  cmd.stdout_limit = static_cast<size_t>(cut_ok ? previewWordsMax : previewImageMax);
  auto r = cmd.Run();
  if (auto err = childproc::RunError(r)) return base::Err(*err);
  if (r->stdout_truncated && !cut_ok) return base::Err(base::Errorf("%s: output too large", tool));
  return std::move(r->stdout_data);
}

// Tells "not installed" from "installed but failed on this file". It is false where
// previewToolsReadFD is off, although previewTool fails there too, so callers then give their
// general note.
bool previewToolMissing(const std::string& tool) {
  return previewToolsReadFD && !base::LookPath(tool);
}

// Falls back to the numeric ids when an account has no name or the lookup fails; a null st gives
// two empty strings.
std::pair<std::string, std::string> previewFileOwner(const struct stat* st) {
  if (st == nullptr) return {};
  std::string owner = std::to_string(st->st_uid), group = std::to_string(st->st_gid);
  // A group with many members needs a larger buffer than the usual size; grow up to 1 MiB.
  std::vector<char> buf(16384);
  struct passwd pw, *pwp = nullptr;
  int rc;
  // ERANGE means the buffer is too small. It doubles from 16 KiB and reaches 1 MiB after six
  // rounds, where the loop gives up and the number stays.
  while ((rc = ::getpwuid_r(st->st_uid, &pw, buf.data(), buf.size(), &pwp)) == ERANGE &&
         buf.size() < (1u << 20)) {
    buf.resize(buf.size() * 2);
  }
  // The name points into buf, so it is copied before the group lookup reuses the buffer. A zero rc
  // with a null result means there is no such entry.
  if (rc == 0 && pwp != nullptr) owner = pw.pw_name;
  struct group gr, *grp = nullptr;
  while ((rc = ::getgrgid_r(st->st_gid, &gr, buf.data(), buf.size(), &grp)) == ERANGE &&
         buf.size() < (1u << 20)) {
    buf.resize(buf.size() * 2);
  }
  if (rc == 0 && grp != nullptr) group = gr.gr_name;
  return {owner, group};
}

// Needed because tool output is cut at a byte limit, which can split a character.
std::string previewDropInvalidUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    auto d = base::utf8::Decode(s);
    // Each round must consume at least one byte, or the loop would never end.
    size_t n = d.size == 0 ? 1 : d.size;
    if (d.valid) out.append(s.substr(0, n));
    s.remove_prefix(n);
  }
  return out;
}

namespace {

// The directory part is cut off first, so a dot in a folder name does not count: "/a.b/Photo.JPG"
// gives ".jpg" and "/a.b/README" gives nothing.
std::string extOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = last.rfind('.');
  if (dot == std::string::npos) return {};
  return base::text::ToLowerASCII(last.substr(dot));
}

std::string lastElement(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// With a note, only the type and the note are set; without one, the start of the file is added
// through previewHead. A failed read is not an error here, the type is then guessed from no bytes.
void describeBinary(int fd, std::string path, const std::optional<std::string>& note, PreviewResult& result) {
  result.Set("kind", "binary");
  auto head = readAt(fd, 0, 512);
  result.Set("mime", previewSniff(head ? *head : std::string()));
  if (note) {
    result.Set("note", *note);
    return;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) return;
  previewHead(fd, st.st_size, result);
  (void)path;
}

// Returns false with result untouched when the content is not text, so the caller can go on to
// describe it as binary.
bool previewText(int fd, int64_t size, PreviewResult& result) {
  auto data = readAt(fd, 0, std::min(size, previewTextMax));
  if (!data) return false;
  std::string_view head = std::string_view(*data).substr(0, std::min<size_t>(data->size(), 8192));
  // A NUL in the first 8 KiB marks the file as binary.
  if (head.find('\0') != std::string_view::npos) return false;
  std::string text = std::move(*data);
  // The size limit can cut through a character, which leaves up to three bytes of it at the end.
  // If two of the three bytes of a euro sign were read, two pops make the text valid again.
  // Content that is still invalid after four pops is not taken for text.
  for (int i = 0; i < 4 && !base::utf8::Valid(text); ++i) text.pop_back();
  if (!base::utf8::Valid(text)) return false;
  result.Set("kind", "text");
  // Compared after the trimming, so dropped tail bytes count as truncation too.
  bool truncated = static_cast<int64_t>(text.size()) < size;
  std::string mime = previewSniff(std::string_view(text).substr(0, std::min<size_t>(text.size(), 8192)));
  result.Set("text", std::move(text));
  result.Set("truncated", truncated);
  result.Set("mime", mime);
  return true;
}

// Returns 0 for "unknown": no tool, no "Pages:" line, or a value with anything but digits. Huge
// numbers saturate instead of wrapping.
int64_t pdfPages(const childproc::Context& ctx, int fd) {
  auto out = previewTool(ctx, fd, "pdfinfo", {"/dev/fd/3"});
  if (!out) return 0;
  for (std::string_view line : base::text::Split(*out, '\n')) {
    if (!line.starts_with("Pages:")) continue;
    std::string_view v = base::text::TrimSpace(line.substr(6));
    int64_t n = 0;
    for (char c : v) {
      if (c < '0' || c > '9') return 0;
      n = satAdd(satMul(n, 10), c - '0');
    }
    return n;
  }
  return 0;
}

void previewPDF(const childproc::Context& ctx, int fd, int64_t size, int64_t limit,
                const PreviewWant& want, PreviewResult& result) {
  result.Set("kind", "pdf");
  // A caller that already has the page count saves a run of pdfinfo.
  if (!want.PagesKnown) {
    int64_t pages = pdfPages(ctx, fd);
    if (pages > 0) result.Set("pages", pages);
  }
  // The tools count pages from 1, so 0 and negative numbers mean the first page.
  int64_t page = want.Page > 0 ? want.Page : 1;
  result.Set("page", page);
  std::string p = std::to_string(page);
  if (want.Words) {
    auto out = previewTool(ctx, fd, "pdftotext", {"-f", p, "-l", p, "-layout", "/dev/fd/3", "-"});
    if (out) {
      std::string_view w = *out;
      result.Set("words", previewDropInvalidUTF8(w.substr(0, std::min<size_t>(w.size(), previewWordsMax))));
    } else if (previewToolMissing("pdftotext")) {
      result.Set("no_tool", "pdftotext");
    } else {
      result.Set("note", "kelvo could not read this page.");
    }
    return;
  }
  // Without an output name pdftoppm writes the picture to standard output, and -scale-to fits the
  // page into a square box of limit pixels.
  auto png = previewTool(ctx, fd, "pdftoppm",
                         {"-png", "-singlefile", "-f", p, "-l", p, "-scale-to", std::to_string(limit), "/dev/fd/3"});
  if (png && !png->empty()) {
    if (auto sz = pngSize(*png)) {
      result.Set("image_width", sz->first);
      result.Set("image_height", sz->second);
    }
    result.Set("mime", "image/png");
    result.Set("image", base::base64::Encode(*png));
    return;
  }
  // Decides whether the raw PDF may stand in for the drawn page. It may when the tool is missing,
  // or when it failed on a first request for page 1; for a later page, or once the count is known,
  // a failure gives just a note.
  bool missing = previewToolMissing("pdftoppm");
  if (missing) {
    result.Set("no_tool", "pdftoppm");
  } else if (page > 1 || want.PagesKnown) {
    result.Set("note", "kelvo could not draw this page.");
    return;
  }
  if (size <= previewPDFBytesMax) {
    if (auto data = readAllOf(fd, previewPDFBytesMax)) {
      result.Set("pdf", base::base64::Encode(*data));
      return;
    }
  }
  // Too large to send: the same sentence whether or not pdftoppm is here.
  result.Set("note", "This machine has no pdftoppm, and the file is too large to send for a preview.");
}

// Returns the duration in milliseconds, 0 if unknown, and records the first video and the first
// audio stream; further streams are ignored.
int64_t videoFacts(const childproc::Context& ctx, int fd, PreviewResult& result) {
  // The whitelists hold ffprobe to local files and plain containers, so a file's content cannot
  // send it to a network address or a playlist.
  auto out = previewTool(ctx, fd, "ffprobe",
                         {"-v", "error", "-protocol_whitelist", "file", "-format_whitelist",
                          "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi", "-show_entries",
                          "format=duration:stream=codec_type,codec_name,width,height,avg_frame_rate",
                          "-of", "json", "/dev/fd/3"});
  if (!out) return 0;
  base::json::Value v;
  if (!base::json::Unmarshal(*out, v) || !v.IsObject()) return 0;
  bool video = false, audio = false;
  if (const auto* streams = v.Find("streams"); streams && streams->IsArray()) {
    for (const auto& s : streams->array()) {
      if (!s.IsObject()) continue;
      auto str = [&](const char* k) -> std::string {
        const auto* f = s.Find(k);
        return f && f->IsString() ? f->string_value() : std::string();
      };
      auto num = [&](const char* k) -> int64_t {
        const auto* f = s.Find(k);
        if (!f || !f->IsNumber()) return 0;
        auto n = f->AsInt64();
        return n ? *n : 0;
      };
      std::string type = str("codec_type");
      if (type == "video" && !video) {
        video = true;
        result.Set("video_codec", str("codec_name"));
        result.Set("width", num("width"));
        result.Set("height", num("height"));
        std::string rate = str("avg_frame_rate");
        // The rate comes as a fraction: "30000/1001" is 29.97002 and is stored as 29.97, while
        // "0/0" fails the checks below and sets no fps.
        auto parts = base::text::Split(rate, '/');
        if (parts.size() == 2) {
          char* end = nullptr;
          std::string a(parts[0]), b(parts[1]);
          double n = std::strtod(a.c_str(), &end);
          // For an empty string strtod stops at once on the terminator, which looks like a full
          // parse, so emptiness is tested separately.
          bool ok = end && *end == '\0' && !a.empty();
          double d = std::strtod(b.c_str(), &end);
          ok = ok && end && *end == '\0' && !b.empty();
          if (ok && n > 0 && d > 0 && std::isfinite(n / d)) result.Set("fps", std::round(n / d * 100) / 100);
        }
      } else if (type == "audio" && !audio) {
        audio = true;
        result.Set("audio_codec", str("codec_name"));
      }
    }
  }
  int64_t ms = 0;
  if (const auto* f = v.Find("format"); f && f->IsObject()) {
    if (const auto* d = f->Find("duration"); d && d->IsString()) {
      char* end = nullptr;
      double sec = std::strtod(d->string_value().c_str(), &end);
      // The upper bound keeps sec * 1000 at or below 9.2e18, inside the int64 range; "12.5"
      // becomes 12500.
      if (end && *end == '\0' && std::isfinite(sec) && sec > 0 && sec < 9.2e15) {
        ms = static_cast<int64_t>(sec * 1000);
      }
    }
  }
  if (ms > 0) result.Set("duration_ms", ms);
  return ms;
}

void previewVideo(const childproc::Context& ctx, int fd, int64_t limit, const PreviewWant& want,
                  PreviewResult& result) {
  result.Set("kind", "video");
  // With a known duration ffprobe is skipped and 0 stands in, so without a seek the frame is then
  // taken from the very start.
  int64_t duration = want.DurationKnown ? 0 : videoFacts(ctx, fd, result);
  if (want.NoFrame) return;
  if (!previewToolsReadFD || !base::LookPath("ffmpeg")) {
    result.Set("note", "This machine has no ffmpeg, so no frame can be shown.");
    return;
  }
  // Without a seek the frame lies a twentieth into the film, at 3000 ms for one minute. A negative
  // seek counts as 0.
  int64_t at = want.Seek ? std::max<int64_t>(0, want.AtMs) : duration / 20;
  result.Set("at_ms", at);
  std::string m = std::to_string(limit);
  // The min with the input size prevents enlarging, and "decrease" keeps the aspect ratio:
  // 1920x1080 under a limit of 1000 becomes 1000 wide and about 562 high. The quotes protect the
  // commas, which would otherwise separate filters.
  std::string vf = "scale='min(" + m + ",iw)':'min(" + m + ",ih)':force_original_aspect_ratio=decrease";
  struct Try {
    int64_t pos;
    bool keyOnly;
    bool back;
  } tries[] = {{at, true, false}, {at, false, false}, {std::max<int64_t>(0, at - 1000), false, true}};
  // From cheap to costly: key frames only, then every frame at the same position, then one second
  // earlier in case the position lies past the last frame. For 3000 ms the positions are 3000,
  // 3000 and 2000.
  for (const Try& t : tries) {
    std::vector<std::string> args = {"-v", "error", "-nostdin", "-protocol_whitelist", "file",
                                     "-format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi"};
    // It has to stand before -i, so that ffmpeg seeks in the input instead of decoding everything
    // up to the position.
    if (t.pos > 0) {
      args.push_back("-ss");
      // The padding matters: 12005 ms must become 12.005 and not 12.5.
      args.push_back(base::Sprintf("%d.%03d", t.pos / 1000, t.pos % 1000));
    }
    if (t.keyOnly) {
      args.push_back("-skip_frame");
      args.push_back("nokey");
    }
    for (const char* a : {"-i", "/dev/fd/3", "-frames:v", "1", "-vf"}) args.push_back(a);
    args.push_back(vf);
    for (const char* a : {"-f", "image2pipe", "-vcodec", "mjpeg", "-q:v", "3", "-"}) args.push_back(a);
    auto out = previewTool(ctx, fd, "ffmpeg", args);
    if (out && !out->empty()) {
      if (auto sz = jpegSize(*out)) {
        result.Set("image_width", sz->first);
        result.Set("image_height", sz->second);
      }
      result.Set("mime", "image/jpeg");
      result.Set("image", base::base64::Encode(*out));
      return;
    }
    // The tries share one context, so once it is done a further run could not succeed.
    if (t.back || ctx.Done()) break;
  }
  result.Set("note", "No frame could be read from the film.");
}

// Requires opened.status to be set, which PreviewLocalWant checks first. The order of the branches
// is the priority: details, formatted JSON, archive, image, SVG, PDF, video, text, binary.
void previewOpened(const childproc::Context& ctx, const std::string& path, const OpenResult& opened,
                   int64_t limit, const PreviewWant& want, PreviewResult& result) {
  const struct stat& st = *opened.status;
  result.Set("path", path);
  result.Set("name", lastElement(path));
  result.Set("size", static_cast<int64_t>(st.st_size));
  // Whole milliseconds: 5 s and 250000000 ns give 5250.
  result.Set("mtime", static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
  if (!opened.file) {
    if (S_ISDIR(st.st_mode)) {
      result.Set("kind", "dir");
    } else {
      result.Set("kind", "binary");
      result.Set("note", "This is a pipe, a device or a socket. It has no preview.");
    }
    return;
  }
  int fd = opened.file->fd;
  int64_t size = st.st_size;
  std::string ext = extOf(path);
  if (want.Details) {
    previewDetails(ctx, fd, st, path, result, want);
    return;
  }
  // The JSON and archive helpers return false to decline, and the file then goes through the
  // branches below.
  if (want.Format && ext == ".json" && previewFormatJSON(fd, size, result)) return;
  if (previewIsArchive(path) && previewArchive(ctx, fd, size, path, result)) return;
  auto in = [&](const auto& table) { return std::find(table.begin(), table.end(), ext) != table.end(); };
  if (in(previewImageExt)) {
    // Works on a copy, because a failed attempt may already have set fields that would contradict
    // the binary description. previewImage returns a note on failure and nothing on success.
    PreviewResult attempt = result;
    auto note = previewImage(ctx, fd, st, ext, limit, want, attempt);
    if (!note) {
      result = std::move(attempt);
      return;
    }
    // Facts found before the failure stay with the description.
    if (const auto* w = attempt.Find("width")) result.Set("width", *w);
    if (const auto* h = attempt.Find("height")) result.Set("height", *h);
    describeBinary(fd, path, note, result);
    return;
  }
  if (ext == ".svg") {
    // A drawing is sent whole or not at all, since half an SVG is not a valid document. A file
    // that grows past the limit between fstat and the read ends in the same note.
    if (size <= previewSVGMax) {
      if (auto data = readAllOf(fd, previewSVGMax)) {
        result.Set("kind", "svg");
        result.Set("text", std::move(*data));
        return;
      }
    }
    describeBinary(fd, path, std::string("The drawing is too large to show."), result);
    return;
  }
  if (ext == ".pdf") {
    previewPDF(ctx, fd, size, limit, want, result);
    return;
  }
  if (in(previewVideoExt)) {
    previewVideo(ctx, fd, limit, want, result);
    return;
  }
  // Content decides only now, for files that no branch above has taken, such as source code or
  // names without an extension.
  if (previewText(fd, size, result)) return;
  describeBinary(fd, path, std::nullopt, result);
}

}  // namespace

// A MaxPx of zero or less means the default size, and larger values are capped at
// previewMaxPxLimit.
base::Result<PreviewResult> PreviewLocalWant(const childproc::Context& ctx, const std::string& path,
                                             const PreviewWant& want) {
  int64_t limit = want.MaxPx <= 0 ? previewMaxPx : std::min(want.MaxPx, previewMaxPxLimit);
  OpenResult opened = openRegularIn(fileFS{}, path);
  // Tests status rather than err: a directory or a pipe carries an error too, but still gets a
  // described result.
  if (!opened.status) return base::Err(*opened.err);
  // One timeout covers the whole preview, so ffprobe and up to three ffmpeg runs draw on the same
  // time.
  auto rctx = childproc::WithTimeout(ctx, previewToolTimeout);
  PreviewResult result = base::json::Object{};
  previewOpened(rctx, path, opened, limit, want, result);
  return result;
}

}  // namespace kelvo::session
