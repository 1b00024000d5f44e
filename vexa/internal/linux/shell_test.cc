// Shell services on a private Xvfb with a home of the scenario's own.

#include "vexa/internal/linux/shell.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/textutil.h"
#include "base/xdg.h"
#include "vexa/internal/linux/dialogs.h"
#include "vexa/internal/linux/svc_test.h"
#include "vexa/internal/platform/openquestion.h"

namespace vexa::gtkb {
namespace {

using testing::runInHome;
using testing::serviceDesk;
using namespace std::chrono_literals;

TEST(Desktop, ShellOpening) { runInHome("ShellOpening"); }
TEST(DesktopScenario, DISABLED_ShellOpening) {
  serviceDesk d;
  ASSERT_TRUE(d.b);
  dialogs dl(*d.b);
  shell sh(d.b->display(), dl);
  std::vector<std::string> launched;
  sh.launch = [&](const std::string& uri) {
    launched.push_back(uri);
    return uri.rfind("x-nothing:", 0) != 0;
  };
  std::string home = base::xdg::Home();

  auto bad = sh.OpenExternal("not a url");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().Message(), "vexa: invalid URL \"not a url\"");
  auto none = sh.OpenExternal("x-nothing:1");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "vexa: no application can open \"x-nothing:1\"");
  // The handler gets the text as it is, as one argument.
  ASSERT_TRUE(sh.OpenExternal("https://example.org/?q=$(touch%20x);y"));
  EXPECT_EQ(launched.back(), "https://example.org/?q=$(touch%20x);y");

  ASSERT_TRUE(base::MkdirAll(home + "/repo/.git", 0755));
  ASSERT_TRUE(base::WriteFile(home + "/repo/notes.txt", "x"));
  ASSERT_TRUE(base::WriteFile(home + "/repo/run.sh", "#!/bin/sh\n", 0755));
  launched.clear();
  ASSERT_TRUE(sh.OpenPath(home + "/repo/notes.txt"));
  EXPECT_EQ(launched, std::vector<std::string>{"file://" + home + "/repo/notes.txt"});
  auto missing = sh.OpenPath(home + "/none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "vexa: cannot open \"" + home + "/none\"");

  // A program from a repository waits for the person's word, and the caller learns it then:
  // declined, it stays unopened and reads as cancelled, not as opened; accepted, it opens, or
  // fails when nothing takes it. A file URL to it takes the same road.
  struct asking {
    const char* what;
    bool url;
    int response;  // 0 Open, 1 Cancel
    bool handled;  // a handler takes the file
    std::string outcome;  // empty: success
  } asks[] = {
      {"declined", false, 1, true, platform::ErrOpenCancelled().Message()},
      {"accepted by URL", true, 0, true, ""},
      {"accepted, no handler", false, 0, false, "vexa: cannot open \"" + home + "/repo/run.sh\""},
  };
  platform::SetOpenQuestion({std::string("Ouvrir « ") + '\0' + " » ?", "C’est un programme."});
  for (const auto& a : asks) {
    launched.clear();
    const bool handled = a.handled;
    sh.launch = [&launched, handled](const std::string& uri) {
      launched.push_back(uri);
      return handled;
    };
    std::vector<std::string> outcomes;
    auto asked = [&outcomes](base::Status st) { outcomes.push_back(st ? "" : st.error().Message()); };
    auto st = a.url ? sh.OpenExternal("file://" + home + "/repo/run.sh", asked) : sh.OpenPath(home + "/repo/run.sh", asked);
    ASSERT_FALSE(st) << a.what << ": no success before the person chose";
    EXPECT_TRUE(st.error().Is(platform::ErrOpenAsked())) << st.error().Message();
    ASSERT_EQ(dl.open().size(), 1u) << a.what;
    // The question is in the app's language, the file's name in its title.
    gchar* title = nullptr;
    gchar* detail = nullptr;
    g_object_get(dl.open().back(), "text", &title, "secondary-text", &detail, nullptr);
    EXPECT_STREQ(title, "Ouvrir « run.sh » ?") << a.what;
    EXPECT_STREQ(detail, "C’est un programme.") << a.what;
    g_free(title);
    g_free(detail);
    EXPECT_TRUE(launched.empty()) << a.what;
    EXPECT_TRUE(outcomes.empty()) << a.what;
    gtk_dialog_response(GTK_DIALOG(dl.open().back()), a.response);
    EXPECT_EQ(outcomes, std::vector<std::string>{a.outcome}) << a.what;
    EXPECT_EQ(launched.size(), a.response == 0 ? 1u : 0u) << a.what;
  }
  platform::SetOpenQuestion(platform::DefaultOpenQuestion());
  sh.launch = [&](const std::string& uri) {
    launched.push_back(uri);
    return true;
  };

  // Without a file manager on the bus, the folder opens instead.
  launched.clear();
  std::vector<std::string> shown;
  sh.showItems = [&](const std::string& uri) {
    shown.push_back(uri);
    return false;
  };
  sh.ShowItemInFolder(home + "/repo/notes.txt");
  EXPECT_EQ(shown, std::vector<std::string>{"file://" + home + "/repo/notes.txt"});
  EXPECT_EQ(launched, std::vector<std::string>{"file://" + home + "/repo"});
}

TEST(Desktop, ShellTextEditor) { runInHome("ShellTextEditor"); }
// The text/plain handlers the system's desktop caches list (update-desktop-database makes
// them when desktop-file-utils is installed), so that the scenario can set them aside.
std::string systemTextHandlers() {
  std::string out;
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  for (auto dir : base::text::Split(dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share", ':')) {
    auto cache = base::ReadFile(std::string(dir) + "/applications/mimeinfo.cache");
    if (!cache) continue;
    for (auto line : base::text::Split(*cache, '\n')) {
      if (line.starts_with("text/plain=")) out += std::string(line.substr(11));
    }
  }
  return out;
}

TEST(DesktopScenario, DISABLED_ShellTextEditor) {
  // Only the scenario's own editor counts, whatever the system has.
  if (std::string sys = systemTextHandlers(); !sys.empty()) {
    ASSERT_TRUE(base::MkdirAll(base::xdg::ConfigHome(), 0755));
    ASSERT_TRUE(base::WriteFile(base::xdg::ConfigHome() + "/mimeapps.list", "[Removed Associations]\ntext/plain=" + sys + "\n"));
  }
  serviceDesk d;
  ASSERT_TRUE(d.b);
  dialogs dl(*d.b);
  shell sh(d.b->display(), dl);
  std::string home = base::xdg::Home();
  std::string apps = base::xdg::DataHome() + "/applications";

  // No plain-text application yet, and no file manager.
  ASSERT_TRUE(base::WriteFile(home + "/notes.txt", "x"));
  auto none = sh.OpenTextFile(home + "/notes.txt");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "vexa: no application can open \"" + home + "/notes.txt\"");
  EXPECT_EQ(sh.DefaultApplicationName("inode/directory"), "");

  // An editor that notes the file it got, and a file manager, as the desktop's defaults.
  ASSERT_TRUE(base::WriteFile(home + "/editor.sh", "#!/bin/sh\nprintf '%s' \"$1\" > \"$HOME/opened.tmp\"\nmv \"$HOME/opened.tmp\" \"$HOME/opened\"\n", 0755));
  ASSERT_TRUE(base::MkdirAll(apps, 0755));
  ASSERT_TRUE(base::WriteFile(apps + "/nuvi-editor.desktop",
                              "[Desktop Entry]\nType=Application\nName=Nuvi Editor\nExec=" + home +
                                  "/editor.sh %f\nMimeType=text/plain;\n"));
  ASSERT_TRUE(base::WriteFile(apps + "/nuvi-files.desktop",
                              "[Desktop Entry]\nType=Application\nName=Nuvi Files\nExec=/bin/true %U\n"
                              "MimeType=inode/directory;\n"));
  ASSERT_TRUE(base::MkdirAll(base::xdg::ConfigHome(), 0755));
  ASSERT_TRUE(base::WriteFile(base::xdg::ConfigHome() + "/mimeapps.list",
                              "[Default Applications]\ntext/plain=nuvi-editor.desktop\n"
                              "inode/directory=nuvi-files.desktop\n"));
  // The desktop's application list follows its folders as the loop turns.
  EXPECT_TRUE(d.settle([&] { return sh.DefaultApplicationName("inode/directory") == "Nuvi Files"; },
                       std::chrono::seconds(60)));

  // The editor gets the file's address as its one document; a file with a shell's
  // characters in its name reaches it unchanged.
  std::vector<std::pair<std::string, std::string>> got;
  sh.launchWith = [&](GAppInfo* app, const std::string& uri) {
    got.emplace_back(g_app_info_get_id(app), uri);
    return std::string(uri.ends_with("fails.txt") ? "cannot start it" : "");
  };
  ASSERT_TRUE(sh.OpenTextFile(home + "/notes.txt"));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], (std::pair<std::string, std::string>{"nuvi-editor.desktop", "file://" + home + "/notes.txt"}));
  ASSERT_TRUE(base::WriteFile(home + "/fails.txt", "x"));
  auto failed = sh.OpenTextFile(home + "/fails.txt");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "vexa: cannot start it");
  for (const std::string& bad : {home + "/none.txt", home, std::string()}) {
    auto st = sh.OpenTextFile(bad);
    ASSERT_FALSE(st) << bad;
    EXPECT_EQ(st.error().Message(), "vexa: cannot open \"" + bad + "\"");
  }

  // Through GIO itself: the editor runs with the path.
  sh.launchWith = nullptr;
  std::string odd = home + "/a $(touch x); b.txt";
  ASSERT_TRUE(base::WriteFile(odd, "x"));
  ASSERT_TRUE(sh.OpenTextFile(odd));
  EXPECT_TRUE(d.settle([&] { return base::FileExists(home + "/opened"); }, std::chrono::seconds(60)));
  EXPECT_EQ(base::ReadFile(home + "/opened").value_or(""), odd);
  EXPECT_FALSE(base::FileExists(home + "/x"));
}

TEST(Desktop, ShellFilesAndLogin) { runInHome("ShellFiles"); }
TEST(DesktopScenario, DISABLED_ShellFiles) {
  serviceDesk d;
  ASSERT_TRUE(d.b);
  dialogs dl(*d.b);
  shell sh(d.b->display(), dl);
  std::string home = base::xdg::Home();

  // The trash of the home folder takes the file.
  ASSERT_TRUE(base::WriteFile(home + "/old.txt", "x"));
  ASSERT_TRUE(sh.TrashItem(home + "/old.txt"));
  EXPECT_FALSE(base::FileExists(home + "/old.txt"));
  EXPECT_TRUE(base::FileExists(base::xdg::DataHome() + "/Trash/files/old.txt"));
  EXPECT_FALSE(sh.TrashItem(home + "/none.txt"));

  // Icons: a link to a folder gives the folder's icon; a missing path the resolver's error.
  ASSERT_TRUE(base::MkdirAll(home + "/folder", 0755));
  ASSERT_EQ(::symlink((home + "/folder").c_str(), (home + "/link").c_str()), 0);
  auto folder = sh.FileIcon(home + "/folder", 32);
  ASSERT_TRUE(folder) << folder.error().Message();
  EXPECT_EQ(folder->substr(1, 3), "PNG");
  auto viaLink = sh.FileIcon(home + "/link", 32);
  ASSERT_TRUE(viaLink);
  EXPECT_EQ(*viaLink, *folder);
  auto gone = sh.FileIcon(home + "/none", 32);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Message(), "realpath " + home + "/none: no such file or directory");

  // An application the desktop lists, once.
  ASSERT_TRUE(base::MkdirAll(base::xdg::DataHome() + "/applications", 0755));
  ASSERT_TRUE(base::WriteFile(base::xdg::DataHome() + "/applications/nuvi-probe.desktop",
                              "[Desktop Entry]\nType=Application\nName=Nuvi Probe\nExec=/bin/true\n"));
  int found = 0;
  for (const auto& a : installedApplications()) {
    if (a.ID == "nuvi-probe") {
      found++;
      EXPECT_EQ(a.Name, "Nuvi Probe");
      EXPECT_EQ(a.Path, base::xdg::DataHome() + "/applications/nuvi-probe.desktop");
    }
  }
  EXPECT_EQ(found, 1);

  // Opening at login: an autostart entry, gone again when turned off; off twice is fine.
  EXPECT_FALSE(openAtLogin("dev.nuvi.probe"));
  ASSERT_TRUE(setOpenAtLogin(true, "dev.nuvi.probe", "Probe", "--vexa-opened-at-login"));
  EXPECT_TRUE(openAtLogin("dev.nuvi.probe"));
  auto entry = base::ReadFile(base::xdg::ConfigHome() + "/autostart/dev.nuvi.probe.desktop");
  ASSERT_TRUE(entry);
  EXPECT_NE(entry->find("\" \"--vexa-opened-at-login\"\n"), std::string::npos) << *entry;
  EXPECT_NE(entry->find("Exec=\"/"), std::string::npos) << *entry;
  ASSERT_TRUE(setOpenAtLogin(false, "dev.nuvi.probe", "Probe", ""));
  EXPECT_FALSE(openAtLogin("dev.nuvi.probe"));
  EXPECT_TRUE(setOpenAtLogin(false, "dev.nuvi.probe", "Probe", ""));
  EXPECT_FALSE(setOpenAtLogin(true, "../escape", "Probe", ""));

  // The one screen of the test server, primary and at the origin.
  auto ds = monitorDisplays(d.b->display());
  ASSERT_EQ(ds.size(), 1u);
  EXPECT_TRUE(ds[0].Primary);
  EXPECT_EQ(ds[0].Bounds, (platform::Rect{0, 0, 1280, 800}));
  EXPECT_EQ(themeAccent().A, 255);  // the default theme has a selection colour
}

}  // namespace
}  // namespace vexa::gtkb
