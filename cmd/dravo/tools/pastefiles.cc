// Pasting files and images into a pane. A pane of this computer gets the copied files'
// quoted paths, or a copied image saved in a private folder; a pane of another machine gets
// the paths its daemon stored the uploaded files under. Plain text goes the terminal's way.

#include "cmd/dravo/tools/pastefiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/filepath.h"
#include "base/textutil.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/panes/terms.h"
#include "internal/dravo/client/paste.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/transfer/transfer.h"

namespace dravo::app {

namespace loc = dravo::locales;
namespace fp = base::filepath;

namespace {

// Quotes that PowerShell reads as a single quote, each written twice inside one.
constexpr std::string_view psQuotes[] = {"'", "\u2018", "\u2019", "\u201A", "\u201B"};

// Wraps the path in single quotes and doubles each quote inside, so "it's" becomes 'it''s'. The
// curly quotes take three bytes each in UTF-8, so the loop compares whole sequences at the current
// byte rather than single chars.
std::string powershellQuote(std::string_view path) {
  std::string out = "'";
  for (size_t i = 0; i < path.size();) {
    bool doubled = false;
    for (std::string_view q : psQuotes) {
      if (path.substr(i).starts_with(q)) {
        out.append(q).append(q);
        // Skips the whole quote, which may be several bytes; the loop header advances nothing
        // itself.
        i += q.size();
        doubled = true;
        break;
      }
    }
    // Any other byte is copied as it is, so the remaining multi-byte characters come through
    // whole, one byte at a time.
    if (!doubled) out.push_back(path[i++]);
  }
  return out + "'";
}

// Expects the bare name in lower case, without folder or ".exe", as quotePath prepares it. An
// unknown or empty name gives false, which on Windows leads to PowerShell quoting.
bool isPosixShell(std::string_view name) {
  for (std::string_view s : {"sh", "bash", "zsh", "fish", "dash", "ksh", "mksh"}) {
    if (name == s) return true;
  }
  return false;
}

// A path without a slash is returned whole. Its result serves as the upload's name and in the
// toast for something that can't be sent.
std::string baseName(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The system this computer's panes run on, as the quoting tells systems apart.
constexpr std::string_view localOS = "linux";

}  // namespace

// A function rather than a stored path: the folder is worked out at each call, so a changed
// environment counts from the next paste on.
std::function<std::string()> pasteDir = [] { return client::pasteFolder(); };

// PNG wins wherever it stands in the list: TIFF then PNG gives "image/png". The fallback may be a
// type that can't be saved; pasteImage checks that afterwards.
std::optional<std::string> imageToPaste(const vexa::transfer::Data& d) {
  const auto formats = d.Formats();
  if (std::find(formats.begin(), formats.end(), "image/png") != formats.end()) return "image/png";
  for (const auto& f : formats) {
    if (f.starts_with("image/")) return f;
  }
  return std::nullopt;
}

// Leaves a path of harmless characters bare, otherwise picks the quoting from the shell's file
// name and the system. On Windows a shell it doesn't know gets PowerShell's quoting; elsewhere an
// unknown or empty shell gets POSIX quoting.
std::string quotePath(std::string_view goos, std::string_view shell, std::string_view path) {
  const bool windows = goos == "windows";
  // Colon and backslash count as plain on Windows, where paths are made of them: C:\ab stays bare
  // there, while "a:b" on Linux is quoted. The cast matters because isalnum is undefined for
  // negative chars.
  auto safe = [&](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '-' || c == '/' ||
           (windows && (c == ':' || c == '\\'));
  };
  // An empty path must not pass as bare, or the word would vanish from the command line; it falls
  // through and comes out as a pair of quotes.
  if (!path.empty() && std::all_of(path.begin(), path.end(), safe)) return std::string(path);
  // Both kinds of slash end the folder part, whatever the system: C:\Program
  // Files\PowerShell\pwsh.exe is cut to "pwsh.exe", and the steps below make it "pwsh".
  std::string name(shell.substr(shell.find_last_of("/\\") == std::string_view::npos ? 0 : shell.find_last_of("/\\") + 1));
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  // cmd.exe gives single quotes no meaning, so it gets double ones.
  if (name == "cmd" && windows) return "\"" + std::string(path) + "\"";
  if (name == "pwsh" || name == "powershell" || (windows && !isPosixShell(name))) return powershellQuote(path);
  std::string out = "'";
  for (char c : path) {
    if (c == '\'') {
      // A POSIX single-quoted string can't hold a single quote. This closes the string, adds an
      // escaped quote and opens it again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

// Best effort: a folder that can't be opened or a file that can't be removed is passed over, so
// cleaning up never stops a save. The time is exclusive, and a file changed exactly then stays.
void prunePasted(const std::string& dir, std::time_t before) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  const auto& types = pasteImageTypes();
  while (dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.size() < 6 || !name.starts_with("paste-")) continue;
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) continue;
    const std::string_view ext = name.substr(dot);
    // The ending must be one savePastedImage could have been given from the image types, so
    // "paste-abc.txt" stays although its start fits.
    if (std::none_of(types.begin(), types.end(), [&](const auto& t) { return t.second == ext; })) continue;
    struct stat st{};
    // Only our own plain files: a link or another user's file stays.
    if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || !client::ownedByUser(st)) continue;
    if (st.st_mtime < before) (void)::unlinkat(::dirfd(d), e->d_name, 0);
  }
  ::closedir(d);
}

// The ending comes with its dot. Both folders are checked before anything in them is pruned or
// written, and on success the new file is complete and closed.
base::Result<std::string> savePastedImage(std::string_view bytes, std::string_view ext) {
  const std::string dir = pasteDir();
  // The folder and the one it sits in may lie in a temporary folder others can write to:
  // both must be ours alone, and one another user made is never used.
  if (auto st = client::privateDir(fp::Dir(dir)); !st) return base::Err(st.error());
  // Comes after the check of the parent, since whoever controls the parent could swap this folder
  // for another.
  if (auto st = client::privateDir(dir); !st) return base::Err(st.error());
  // 168 hours are seven days.
  prunePasted(dir, std::time(nullptr) - 168 * 3600);
  std::string path = fp::Join({dir, "paste-XXXXXX" + std::string(ext)});
  // mkstemps replaces the six X's in place, so path holds the real name from here on. It needs the
  // length of the ending to find them, and it creates a new file rather than opening one that
  // exists.
  const int fd = ::mkstemps(path.data(), static_cast<int>(ext.size()));
  if (fd < 0) return base::Err(base::PathErr("create", path, errno));
  (void)::fchmod(fd, 0600);
  // A write that fails part way, as on a full disk, must not leave a broken image behind, so the
  // file is closed and removed.
  if (int werr = base::WriteAllFd(fd, bytes); werr != 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return base::Err(base::PathErr("write", path, werr));
  }
  if (::close(fd) != 0) {
    // Kept before unlink, which may overwrite errno. close can be the first call to report a
    // failed write.
    const int cerr = errno;
    ::unlink(path.c_str());
    return base::Err(base::PathErr("close", path, cerr));
  }
  return path;
}

// Tells errors apart by the errno they carry. One without an errno, such as that for an empty
// image, ends in the general toast with its own message.
std::string pasteImageError(const base::Error& err, const std::string& dir) {
  const int n = base::ErrnoOf(err);
  if (n == EACCES || n == EPERM) return loc::ToastPasteImageDenied(dir);
  if (n == ENOSPC) return loc::ToastPasteImageDiskFull();
  return loc::ToastPasteImageFailed(err.Message());
}

std::string shellEscape(std::string_view path) {
  std::string out;
  for (char c : path) {
    const auto u = static_cast<unsigned char>(c);
    const bool plain = u >= 0x80 || std::isalnum(u) != 0 || std::string_view("/._-+@%:,=").find(c) != std::string_view::npos;
    if (!plain) out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

// Goes by the system of the other machine, not by the pane's shell: PowerShell quoting on Windows
// unless each character is plain, backslash escapes elsewhere.
std::string pastedPath(const host& h, std::string_view path) {
  if (!h.windows()) return shellEscape(path);
  auto safe = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || std::string_view("._-:/\\").find(c) != std::string_view::npos;
  };
  if (std::all_of(path.begin(), path.end(), safe)) return std::string(path);
  return powershellQuote(path);
}

// Takes the ID of a pane or of a session. Panes of all sessions are tried first; a session stands
// for its focused pane, or its first one if the focus names none. Empty when nothing fits, which
// quotePath accepts.
std::string App::paneShell(const std::string& id) const {
  for (const auto& s : st.Sessions) {
    for (const auto& p : s.Panes) {
      if (p.ID == id) return p.Shell;
    }
  }
  for (const auto& s : st.Sessions) {
    if (s.ID != id) continue;
    for (const auto& p : s.Panes) {
      if (p.ID == s.Focus) return p.Shell;
    }
    return s.Panes.empty() ? std::string() : s.Panes.front().Shell;
  }
  return {};
}

// True means the paste is dealt with, by pasted paths or by a toast. False leaves it to the
// caller, as for plain text or a pane without a terminal.
bool App::pasteImage(const std::string& id, const vexa::transfer::Data& data) {
  auto t = termFor(id);
  if (!t) return false;
  if (data.Formats().empty()) {
    toast(loc::ToastPasteClipboardUnreadable());
    return true;
  }
  // Text that isn't empty wins over files and images here, whereas remotePaste lets files win over
  // text.
  if (auto text = data.Read("text/plain"); text && !text->empty()) return false;
  const std::string shell = paneShell(id);
  if (auto files = data.Files(); files && !files->empty()) {
    std::vector<std::string> words;
    for (const auto& f : *files) words.push_back(quotePath(localOS, shell, f));
    t->Paste(base::text::Join(words, " "));
    return true;
  }
  const std::optional<std::string> f = imageToPaste(data);
  if (!f) return false;
  const auto& types = pasteImageTypes();
  auto type = types.find(*f);
  if (type == types.end()) {
    // Cuts the six characters of "image/", which imageToPaste guarantees: "image/tiff" is shown as
    // "TIFF".
    std::string name = f->substr(6);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    toast(loc::ToastPasteImageUnsupported(name));
    return true;
  }
  // Starts out as the error for an empty image and keeps it when the read succeeds but yields no
  // bytes, so one check below covers all failures.
  base::Result<std::string> saved = base::Err(base::Error("the image is empty"));
  if (auto bytes = data.Read(*f); !bytes) {
    saved = base::Err(bytes.error());
  } else if (!bytes->empty()) {
    saved = savePastedImage(*bytes, type->second);
  }
  if (!saved) {
    toast(pasteImageError(saved.error(), pasteDir()));
    return true;
  }
  t->Paste(quotePath(localOS, shell, *saved));
  return true;
}

// Same meaning of the result as in pasteImage. All limits are checked here before anything is
// sent; reading and uploading happen in the job given to go, which reports back through update.
bool App::remotePaste(const std::string& id, const vexa::transfer::Data& data) {
  const hostPtr h = hostOf(id);
  if (!h->remote()) return false;
  std::vector<std::string> files;
  if (auto f = data.Files(); f) files = *f;
  std::string png;
  if (files.empty()) {
    if (auto text = data.Read("text/plain"); text && !text->empty()) return false;
    // PNG is the one image format sent to another machine; others give false just below.
    if (auto b = data.Read("image/png"); b) png = *b;
  }
  if (files.empty() && png.empty()) return false;
  // Shows that the host is connected. The upload itself doesn't use this client but dials one of
  // its own.
  if (!h->cl) {
    toast(loc::HostNotConnected(h->name));
    return true;
  }
  // Either file names a path to read during the upload, or it is empty and data holds the
  // picture's bytes.
  struct upload {
    std::string name, file, data;
  };
  std::vector<upload> ups;
  int64_t total = static_cast<int64_t>(png.size());
  if (total > pasteFileMax) {
    toast(loc::PasteTooLarge(32));
    return true;
  }
  if (!png.empty()) ups.push_back({"pasted-image.png", "", std::move(png)});
  for (const auto& f : files) {
    struct stat st{};
    // stat follows links, so a link to a file counts as that file. One missing entry or folder
    // refuses the whole paste.
    if (::stat(f.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
      toast(loc::PasteNotAFile(baseName(f)));
      return true;
    }
    total += st.st_size;
    // The total is tested after each file: four of 20 MiB pass at 60 and fail at 80, above the 64
    // MiB limit. A single file of 40 MiB fails on the 32 MiB limit, which is the number in the
    // toast.
    if (total > pasteTotalMax || st.st_size > pasteFileMax) {
      toast(loc::PasteTooLarge(32));
      return true;
    }
    ups.push_back({baseName(f), f, ""});
  }
  if (total > pasteNoteAbove) toast(loc::PasteUploading(h->name));
  // Held weakly so that a long upload doesn't keep a closed app alive.
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, h, id, ups = std::move(ups), dial = connectHost_, fn = method_] {
    auto fail = [&](const std::string& text) {
      if (auto self = weak.lock()) self->update([self, text] { self->toast(text); });
    };
    auto cl = dial(h->name);
    if (!cl) return fail(h->name + ": " + cl.error().Message());
    std::vector<std::string> paths;
    for (const upload& u : ups) {
      client::PasteFileParams p;
      p.Name = u.name;
      if (u.file.empty()) {
        p.Data.data = u.data;
      } else {
        // Passes the limit again, because the file may have changed since its size was taken.
        auto b = base::ReadRegularFile(u.file, pasteFileMax);
        if (!b) {
          (*cl)->Close();
          return fail(b.error().Message());
        }
        p.Data.data = std::move(*b);
      }
      auto v = base::json::ToValue(p);
      // A failed conversion and, below, an unreadable reply become the same kind of error as a
      // failed call, so one branch closes the client and reports it. That branch ends the job, and
      // no partial list of paths is pasted.
      auto r = v ? fn(**cl, "paste.file", *v) : base::Result<base::json::Raw>(base::Err(v.error()));
      client::PasteFile out;
      if (r && !base::json::Unmarshal(r->text, out)) r = base::Err(base::Error("paste.file: bad reply"));
      if (!r) {
        (*cl)->Close();
        return fail(h->name + ": " + r.error().Message());
      }
      // The daemon's path, not the local one, since the command will run over there. Uploads go
      // one by one, which keeps the paths in the order of the files.
      paths.push_back(pastedPath(*h, out.Path));
    }
    (*cl)->Close();
    auto self = weak.lock();
    if (!self) return;
    self->update([self, id, text = base::text::Join(paths, " ")] {
      // The pane may be the quick terminal's, which is not among the shown terminals.
      if (auto t = self->termFor(id)) t->Paste(text);
    });
  });
  return true;
}

}  // namespace dravo::app
