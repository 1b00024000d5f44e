// Pasting files and images: quoting for each shell, the image formats, saving and pruning
// pasted images in their private folder, a pane of this computer against one of another
// machine, and the limits of an upload.

#include "cmd/dravo/tools/pastefiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/file.h"
#include "base/filepath.h"
#include "base/testutil/testutil.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/quietdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/testing/termconn_test.h"
#include "vexa/transfer/transfer.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;
namespace tr = vexa::transfer;
using json = nlohmann::json;

// Each row names the system, the shell, the path and the word expected. The shells cover a bare
// name, a full path, a Windows path with .exe, an empty name, and "nu", which isn't known and gets
// PowerShell's quoting on Windows.
TEST(PasteFiles, QuotesForTheShell) {
  struct row {
    std::string goos, shell, path, want;
  } rows[] = {
      {"linux", "zsh", "/tmp/a b.png", "'/tmp/a b.png'"},
      {"linux", "/bin/bash", "it's", "'it'\\''s'"},
      {"linux", "zsh", "/src/app-1.0_x/a.txt", "/src/app-1.0_x/a.txt"},
      {"linux", "", "", "''"},
      {"linux", "fish", "a:b", "'a:b'"},
      {"linux", "C:\\Program Files\\PowerShell\\pwsh.exe", "it's ‘x’", "'it''s ‘‘x’’'"},
      {"windows", "cmd.exe", "C:\\a b", "\"C:\\a b\""},
      {"windows", "cmd.exe", "C:\\ab", "C:\\ab"},
      {"windows", "nu", "C:\\a b", "'C:\\a b'"},
      {"windows", "bash", "/c/a b", "'/c/a b'"},
  };
  for (const row& r : rows) EXPECT_EQ(quotePath(r.goos, r.shell, r.path), r.want) << r.shell << " " << r.path;
  // The space and both brackets get a backslash, while the two bytes of ü pass unchanged.
  EXPECT_EQ(shellEscape("/home/me/a b(1)ü.png"), "/home/me/a\\ b\\(1\\)ü.png");
  host win;
  win.name = "pc";
  win.info.os = "windows";
  host nix;
  nix.name = "box";
  // Drive colon and backslashes alone need no quotes on Windows; the space in the next path does.
  EXPECT_EQ(pastedPath(win, "C:\\Users\\me\\x.png"), "C:\\Users\\me\\x.png");
  EXPECT_EQ(pastedPath(win, "C:\\a b"), "'C:\\a b'");
  EXPECT_EQ(pastedPath(nix, "/tmp/a b"), "/tmp/a\\ b");
}

// Puts all pairs into one item as representations of the same content, in the order given, since
// imageToPaste falls back on the first image format.
tr::Data dataOf(std::vector<std::pair<std::string, std::string>> reps) {
  std::vector<tr::Representation> r;
  for (auto& [f, b] : reps) r.push_back(tr::Bytes(f, b));
  return tr::New({tr::NewItem(std::move(r))});
}

TEST(PasteFiles, ImageFormats) {
  // TIFF comes first here, so the result shows that PNG is preferred and not merely found first.
  EXPECT_EQ(imageToPaste(dataOf({{"image/tiff", "t"}, {"image/png", "p"}})), "image/png");
  EXPECT_EQ(imageToPaste(dataOf({{"text/plain", "x"}, {"image/tiff", "t"}})), "image/tiff");
  EXPECT_EQ(imageToPaste(dataOf({{"text/plain", "x"}})), std::nullopt);
}

// Swaps the folder of pasted images for the length of a scope. The previous function is kept and
// put back, so two of these may be nested, as in the test below: the inner one restores the outer
// one's folder.
struct pasteDirOf {
  explicit pasteDirOf(std::string d) : old(pasteDir) {
    pasteDir = [d] { return d; };
  }
  ~pasteDirOf() { pasteDir = old; }
  std::function<std::string()> old;
};

TEST(PasteFiles, SavesPrivatelyAndPrunesAWeek) {
  base::testutil::TempDir tmp("paste");
  const std::string dir = tmp.path() + "/dravo-paste";
  pasteDirOf at(dir);
  // Made open to others on purpose: saving has to close it to 0700, which is checked further down.
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  // Eight days, one more than the week after which images are pruned.
  const std::time_t old = std::time(nullptr) - 8 * 86400;
  auto aged = [&](const std::string& name) {
    const std::string p = dir + "/" + name;
    EXPECT_TRUE(base::WriteFile(p, "x"));
    // Sets the time of last change, the one prunePasted compares; a file just written would count
    // as new.
    utimbuf t{old, old};
    ::utime(p.c_str(), &t);
    return p;
  };
  // All three are old enough, but the first alone is a pasted image. "notes.png" lacks the
  // "paste-" start and "paste-abc.txt" has no image ending, so both must survive the save.
  const std::string stale = aged("paste-abc.png"), other = aged("notes.png"), text = aged("paste-abc.txt");
  auto saved = savePastedImage("PNG", ".png");
  ASSERT_TRUE(saved) << saved.error().Message();
  EXPECT_TRUE(saved->starts_with(dir + "/paste-"));
  EXPECT_TRUE(saved->ends_with(".png"));
  struct stat st{};
  ASSERT_EQ(::stat(saved->c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder is closed to others";
  EXPECT_EQ(base::ReadFile(*saved).value_or(""), "PNG");
  EXPECT_NE(::access(stale.c_str(), F_OK), 0) << "older than a week";
  EXPECT_EQ(::access(other.c_str(), F_OK), 0);
  EXPECT_EQ(::access(text.c_str(), F_OK), 0);

  // A link in the folder's place is refused.
  const std::string link = tmp.path() + "/linked";
  ASSERT_EQ(::symlink(dir.c_str(), link.c_str()), 0);
  pasteDirOf linked(link);
  // The link leads to the user's own private folder, which was good enough a moment ago, so the
  // refusal is due to the link itself.
  EXPECT_FALSE(savePastedImage("PNG", ".png"));
}

TEST(PasteFiles, TheFolderIsTheUsersOwnAndAnotherUsersIsRefused) {
  base::testutil::TempDir tmp("paste");
  base::testutil::ScopedEnv env({"TMPDIR", "XDG_RUNTIME_DIR"});
  env.Set("TMPDIR", tmp.path());
  // With the runtime folder unset, the expected path can be built from TMPDIR and the user's
  // number alone.
  env.Unset("XDG_RUNTIME_DIR");
  const std::string mine = tmp.path() + "/nuvi-" + std::to_string(::getuid()) + "/paste";
  EXPECT_EQ(pasteDir(), mine) << "per user, beside the files the client pastes";
  auto saved = savePastedImage("PNG", ".png");
  ASSERT_TRUE(saved) << saved.error().Message();
  EXPECT_TRUE(saved->starts_with(mine + "/paste-")) << *saved;

  // Giving a folder to another user takes root.
  const bool root = ::getuid() == 0;
  struct place {
    const char* what;
    std::function<void(const std::string& dir)> make;  // makes the folder at dir
    bool needsRoot;
  };
  const place places[] = {
      {"a link in the folder's place",
       [&](const std::string& dir) {
         // The target is created before the loop runs, so the link doesn't dangle and a write
         // through it would show up there.
         ASSERT_EQ(::symlink((tmp.path() + "/elsewhere").c_str(), dir.c_str()), 0);
       },
       false},
      {"a folder another user made first",
       [](const std::string& dir) {
         ASSERT_TRUE(base::MkdirAll(dir, 0777));
         ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
       },
       true},
      {"our folder inside another user's",
       [](const std::string& dir) {
         ASSERT_TRUE(base::MkdirAll(dir, 0700));
         // The folder itself stays ours with mode 0700 and the parent changes hands, so this place
         // tests the check of the parent.
         ASSERT_EQ(::chown(base::filepath::Dir(dir).c_str(), 65534, 65534), 0);
       },
       true},
  };
  // Private and our own, so the first place can't be refused for what the link points to.
  ASSERT_TRUE(base::MkdirAll(tmp.path() + "/elsewhere", 0700));
  int n = 0;
  for (const auto& p : places) {
    SCOPED_TRACE(p.what);
    if (p.needsRoot && !root) {
      // Without root the two places that need it are reported as failures rather than passed over
      // in silence; the link is still tried.
      ADD_FAILURE() << "needs root to make another user's folder";
      continue;
    }
    // Each place gets a parent of its own, u0, u1 and so on, so that one place's changed owner
    // can't affect the next.
    const std::string dir = tmp.path() + "/u" + std::to_string(n++) + "/paste";
    // The parent starts out private and ours, which leaves what make does as the one thing wrong.
    ASSERT_TRUE(base::MkdirAll(base::filepath::Dir(dir), 0700));
    p.make(dir);
    pasteDirOf at(dir);
    auto got = savePastedImage("PNG", ".png");
    // *got is read only if the save went through, to show where the file landed.
    ASSERT_FALSE(got) << "never used: " << *got;
    EXPECT_NE(got.error().Message().find("not yours alone"), std::string::npos) << got.error().Message();
    // The refusal carries no errno for a denied access or a full disk, so it ends in the general
    // toast, which passes the reason on.
    EXPECT_EQ(pasteImageError(got.error(), dir), loc::ToastPasteImageFailed(got.error().Message())) << "the toast says so";
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path() + "/elsewhere")) << "nothing written through the link";
  }
}

// One case for each branch: an errno for missing rights, one for a full disk, and an error without
// errno.
TEST(PasteFiles, ErrorsAsToasts) {
  EXPECT_EQ(pasteImageError(base::PathErr("mkdir", "/x", EACCES), "/x"), loc::ToastPasteImageDenied("/x"));
  EXPECT_EQ(pasteImageError(base::PathErr("write", "/x/p", ENOSPC), "/x"), loc::ToastPasteImageDiskFull());
  EXPECT_EQ(pasteImageError(base::Error("boom"), "/x"), loc::ToastPasteImageFailed("boom"));
}

// The single pane has the focus too, so paneShell finds the same shell by the pane's ID and by the
// session's.
proto::Session onePane(const std::string& sid, const std::string& pane, const std::string& shell) {
  proto::Session s;
  s.ID = sid;
  proto::Pane p;
  p.ID = pane;
  p.Shell = shell;
  s.Panes = {p};
  s.Focus = pane;
  return s;
}

APP_TEST(PasteFiles, IntoAPaneOfThisComputer) {
  testing::emulator lib;
  testing::scene s;
  App& a = *s.a;
  a.st.Sessions = {onePane("s1", "p1", "/bin/zsh")};
  EXPECT_EQ(a.paneShell("p1"), "/bin/zsh");
  EXPECT_EQ(a.paneShell("s1"), "/bin/zsh");
  // Comes before fakeEntry on purpose: until then the pane has a session but no terminal to paste
  // into.
  EXPECT_FALSE(a.pasteImage("p1", dataOf({{"image/png", "x"}}))) << "no terminal";
  auto conn = testing::fakeEntry(s, "p1");
  base::testutil::TempDir tmp("paste");
  pasteDirOf at(tmp.path() + "/dravo-paste");

  EXPECT_FALSE(a.pasteImage("p1", dataOf({{"text/plain", "hi"}, {"image/png", "x"}}))) << "the text wins";
  // Data without any format is taken as a clipboard that couldn't be read, which gives a toast and
  // not a silent false.
  EXPECT_TRUE(a.pasteImage("p1", tr::Data{}));
  EXPECT_EQ(a.pendingToast.last(), loc::ToastPasteClipboardUnreadable());
  EXPECT_TRUE(a.pasteImage("p1", dataOf({{"image/tiff", "x"}})));
  EXPECT_EQ(a.pendingToast.last(), loc::ToastPasteImageUnsupported("TIFF"));
  // The format is offered and can be saved, but holds no bytes, so the error set in advance in
  // pasteImage is what the toast shows.
  EXPECT_TRUE(a.pasteImage("p1", dataOf({{"image/png", ""}})));
  EXPECT_EQ(a.pendingToast.last(), loc::ToastPasteImageFailed("the image is empty"));

  const std::string f1 = tmp.path() + "/a b.txt", f2 = tmp.path() + "/c.txt";
  ASSERT_TRUE(base::WriteFile(f1, "1"));
  ASSERT_TRUE(base::WriteFile(f2, "2"));
  auto files = tr::FileData({f1, f2});
  ASSERT_TRUE(files);
  EXPECT_TRUE(a.pasteImage("p1", *files));
  // Quotes go round each path by itself: the name with a space gets them, the plain one doesn't,
  // and a space joins the two.
  const std::string want = "'" + f1 + "' " + f2;
  // The terminal passes the text on some time later, hence the wait. The exact match also shows
  // that none of the pastes above sent anything.
  EXPECT_TRUE(base::testutil::Eventually([&] { return conn->got() == want; })) << conn->got();
  EXPECT_TRUE(a.pasteImage("p1", dataOf({{"image/png", "PNG"}})));
  // The end of the name is random, so the test looks for its fixed part.
  EXPECT_TRUE(base::testutil::Eventually([&] { return conn->got().find("dravo-paste/paste-") != std::string::npos; }));
}

APP_TEST(PasteFiles, IntoAPaneOfAnotherMachine) {
  testing::emulator lib;
  testing::quietDaemon daemon;
  // Stands in for the daemon's reply: a file sent as "c.bin" comes back as "/srv/up/c.bin". The
  // pasted text can then be told from the local paths.
  testing::methodLog log([](const std::string&, const base::json::Value& p) {
    auto text = base::json::Marshal(p);
    json j = json::parse(text ? *text : "{}");
    return base::Result<base::json::Raw>(base::json::Raw{json{{"path", "/srv/up/" + j.value("name", "")}}.dump()});
  });
  appDeps d;
  d.method = log.fn();
  // remotePaste dials a connection of its own for the upload, and this is the one it gets.
  d.connectHost = [&daemon](const std::string&) {
    return base::Result<std::shared_ptr<client::Client>>(daemon.client());
  };
  testing::scene s(std::move(d));
  App& a = *s.a;
  hostPtr box = testing::addRemote(a, "box", connReady);
  // Ties the pane to the other machine; "p1" has no such entry and counts as a pane of this
  // computer.
  a.owner["rp"] = box;
  a.st.Sessions = {onePane("box/r1", "rp", "bash")};
  auto conn = testing::fakeEntry(s, "rp");
  base::testutil::TempDir tmp("paste");
  auto file = [&](const std::string& name, size_t size) {
    const std::string p = tmp.path() + "/" + name;
    EXPECT_TRUE(base::WriteFile(p, std::string(size, 'x')));
    return p;
  };
  EXPECT_FALSE(a.remotePaste("p1", dataOf({{"image/png", "x"}}))) << "a pane of this computer";
  EXPECT_FALSE(a.remotePaste("rp", dataOf({{"text/plain", "hi"}})));
  // The host is marked ready but has no client yet, so the paste is dealt with by a toast.
  EXPECT_TRUE(a.remotePaste("rp", dataOf({{"image/png", "PNG"}})));
  EXPECT_EQ(a.pendingToast.last(), loc::HostNotConnected("box")) << "not connected";
  box->cl = daemon.client();

  // 20 << 20 is 20 MiB and 40 << 20 is 40 MiB: below and above the 32 MiB allowed for one file.
  const std::string mib20 = file("a b.bin", 20 << 20), mib20b = file("c.bin", 20 << 20), mib40 = file("big.bin", 40 << 20);
  auto files = [](std::vector<std::string> f) { return *tr::FileData(f); };
  a.pendingToast.clear();
  // Each file is small enough alone. The sum reaches 60 MiB after three and 80 after the fourth,
  // past the 64 allowed in all.
  EXPECT_TRUE(a.remotePaste("rp", files({mib20, mib20b, mib20, mib20b})));
  EXPECT_EQ(a.pendingToast.last(), loc::PasteTooLarge(32)) << "80 MiB in all";
  // 40 MiB would fit the limit for the whole paste, so this hits the one for a single file.
  EXPECT_TRUE(a.remotePaste("rp", files({mib40})));
  EXPECT_EQ(a.pendingToast.last(), loc::PasteTooLarge(32)) << "one file of 40 MiB";
  // A folder can't be uploaded; the toast names just its last part.
  EXPECT_TRUE(a.remotePaste("rp", files({tmp.path()})));
  EXPECT_EQ(a.pendingToast.last(), loc::PasteNotAFile(tmp.path().substr(tmp.path().rfind('/') + 1)));
  EXPECT_EQ(log.count("paste.file"), 0) << "checked before anything is sent";

  // A URI list needs spaces written as %20. The loop ends because the replacement holds no space
  // itself.
  auto spaced = [](std::string p) {
    for (size_t i; (i = p.find(' ')) != std::string::npos;) p.replace(i, 1, "%20");
    return p;
  };
  // Files and text: the files go up, and their paths there are pasted.
  tr::Data both = tr::New({tr::NewItem({tr::Bytes("text/uri-list", "file://" + spaced(mib20) + "\r\nfile://" + mib20b + "\r\n"),
                                        tr::Bytes("text/plain", "names")})});
  EXPECT_TRUE(a.remotePaste("rp", both));
  // The two files make 40 MiB, far above the 1 MiB from which a paste is announced.
  EXPECT_EQ(a.pendingToast.last(), loc::PasteUploading("box"));
  EXPECT_TRUE(s.until([&] { return !conn->got().empty(); }));
  // The space in the first name is escaped for a POSIX shell, and both paths arrive as one text in
  // the order of the list.
  EXPECT_EQ(conn->got(), "/srv/up/a\\ b.bin /srv/up/c.bin");
  EXPECT_EQ(log.count("paste.file"), 2);

  // The same pane shown by the quick terminal, not by the main window: its path lands there.
  a.quick.e = a.terms["rp"];
  a.quick.pane = "rp";
  // With the entry gone from the shown terminals, the paste can arrive only if termFor also looks
  // at the quick terminal.
  a.terms.erase("rp");
  const std::string before = conn->got();
  EXPECT_TRUE(a.remotePaste("rp", files({mib20b})));
  EXPECT_TRUE(s.until([&] { return conn->got() != before; }));
  // The connection collects all it was sent, so the new path follows directly on the earlier text.
  EXPECT_EQ(conn->got(), before + "/srv/up/c.bin");
  EXPECT_EQ(log.count("paste.file"), 3);
}

}  // namespace
}  // namespace dravo::app
