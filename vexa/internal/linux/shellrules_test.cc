#include "vexa/internal/linux/shellrules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "base/file.h"
#include "base/testutil/testutil.h"

namespace vexa::gtkb {
namespace {

TEST(ShellRules, ErrorTexts) {
  EXPECT_EQ(errInvalidURL("a b").Message(), "vexa: invalid URL \"a b\"");
  EXPECT_EQ(errNoApplication("x-none:1").Message(), "vexa: no application can open \"x-none:1\"");
  EXPECT_EQ(errCannotOpen("/tmp/\"q\"").Message(), "vexa: cannot open \"/tmp/\\\"q\\\"\"");
  EXPECT_EQ(errNoIcon("/x").Message(), "vexa: no icon for \"/x\"");
}

TEST(ShellRules, URLs) {
  for (const char* ok : {"https://example.org/a?b#c", "mailto:a@b.org", "x-vexa+1.2:thing", "file:///tmp/a%20b"}) {
    EXPECT_TRUE(isURL(ok)) << ok;
  }
  for (const char* no : {"example.org", "has space:x", "https://a b", "1http://x", "-x:y", "https:", ":x", "a:b\n"}) {
    EXPECT_FALSE(isURL(no)) << no;
  }
  EXPECT_EQ(filePathOfURL("file:///tmp/a%20b"), "/tmp/a b");
  EXPECT_EQ(filePathOfURL("FILE://localhost/etc/hosts"), "/etc/hosts");
  EXPECT_EQ(filePathOfURL("file://elsewhere/etc/hosts"), std::nullopt);
  EXPECT_EQ(filePathOfURL("https://x.org/"), std::nullopt);
}

TEST(ShellRules, ProgramsFromOutsideNeedConfirmation) {
  base::testutil::TempDir home("shell-home");
  base::testutil::TempDir other("shell-other");
  base::testutil::ScopedEnv env;
  env.Set("HOME", home.path());
  env.Set("XDG_CONFIG_HOME", home.path() + "/config");
  ASSERT_TRUE(base::MkdirAll(home.path() + "/config", 0755));
  ASSERT_TRUE(base::MkdirAll(home.path() + "/Fetched", 0755));
  ASSERT_TRUE(base::WriteFile(home.path() + "/config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n"));
  ASSERT_TRUE(base::MkdirAll(other.path() + "/repo/.git", 0755));
  ASSERT_TRUE(base::MkdirAll(other.path() + "/repo/sub", 0755));
  ASSERT_TRUE(base::MkdirAll(other.path() + "/plain", 0755));

  auto file = [](const std::string& p, mode_t mode) {
    EXPECT_TRUE(base::WriteFile(p, "#!/bin/sh\n", mode));
    ::chmod(p.c_str(), mode);
    return p;
  };
  struct Case {
    const char* name;
    std::string path;
    bool want;
  } cases[] = {
      {"a script in a repository", file(other.path() + "/repo/sub/run.sh", 0755), true},
      {"a launcher in a repository", file(other.path() + "/repo/app.desktop", 0644), true},
      {"a text in a repository", file(other.path() + "/repo/README", 0644), false},
      {"a program in the downloads folder", file(home.path() + "/Fetched/tool", 0700), true},
      {"a program elsewhere", file(other.path() + "/plain/tool", 0755), false},
      {"a folder in a repository", other.path() + "/repo/sub", false},
  };
  for (const auto& cs : cases) EXPECT_EQ(needsConfirmation(cs.path), cs.want) << cs.name;

  // A browser marks what it downloaded; file systems without user attributes cannot say.
  std::string marked = file(other.path() + "/plain/marked", 0755);
  if (::setxattr(marked.c_str(), "user.xdg.origin.url", "https://x.org/m", 15, 0) == 0) {
    EXPECT_TRUE(needsConfirmation(marked));
  }
  // Through a link to the repository's script.
  std::string link = other.path() + "/plain/link";
  ASSERT_EQ(::symlink((other.path() + "/repo/sub/run.sh").c_str(), link.c_str()), 0);
  EXPECT_TRUE(needsConfirmation(link));
}

TEST(ShellRules, DownloadsFolderOfUserDirs) {
  EXPECT_EQ(downloadsFolderOf("# x\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Down loads\"\n", "/h"),
            "/h/Down loads");
  EXPECT_EQ(downloadsFolderOf("XDG_DOWNLOAD_DIR=\"/data/dl/\"", "/h"), "/data/dl");
  EXPECT_EQ(downloadsFolderOf("XDG_DOWNLOAD_DIR=relative", "/h"), "");
  EXPECT_EQ(downloadsFolderOf("", "/h"), "");
}

TEST(ShellRules, ReplaceFile) {
  base::testutil::TempDir d("replace");
  std::string target = d.path() + "/t", repl = d.path() + "/r";
  // A missing target: a rename.
  ASSERT_TRUE(base::WriteFile(repl, "one"));
  ASSERT_TRUE(replaceFile(target, repl));
  EXPECT_EQ(base::ReadFile(target).value(), "one");
  EXPECT_FALSE(base::FileExists(repl));
  // An existing one is replaced.
  ASSERT_TRUE(base::WriteFile(repl, "two"));
  ASSERT_TRUE(replaceFile(target, repl));
  EXPECT_EQ(base::ReadFile(target).value(), "two");
  // Failing: a missing replacement.
  auto st = replaceFile(target, d.path() + "/none");
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Message(), "replace " + d.path() + "/none " + target + ": no such file or directory");
  auto plain = replaceFile(d.path() + "/absent", d.path() + "/none");
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error().Message().rfind("rename ", 0), 0u) << plain.error().Message();
}

TEST(ShellRules, Displays) {
  // The primary is the right-hand monitor; the other lies above-left of it.
  std::vector<monitorInfo> ms = {
      {{0, -600, 800, 600}, {0, -600, 800, 560}, 1, false, "Side", "HDMI-1"},
      {{800, 0, 1280, 800}, {800, 30, 1280, 770}, 2, true, "Panel", "eDP-1"},
  };
  auto ds = displaysOf(ms);
  ASSERT_EQ(ds.size(), 2u);
  EXPECT_TRUE(ds[0].Primary);
  EXPECT_EQ(ds[0].ID, 2u);
  EXPECT_EQ(ds[0].Bounds, (platform::Rect{0, 0, 1280, 800}));
  EXPECT_EQ(ds[0].WorkArea, (platform::Rect{0, 30, 1280, 770}));
  EXPECT_TRUE(ds[0].Internal);
  EXPECT_EQ(ds[0].ScaleFactor, 2);
  EXPECT_FALSE(ds[1].Primary);
  EXPECT_EQ(ds[1].Bounds, (platform::Rect{-800, -600, 800, 600}));
  EXPECT_FALSE(ds[1].Internal);
  // No monitor marked primary (a plain X server): the first one is.
  ms[1].primary = false;
  ds = displaysOf(ms);
  EXPECT_EQ(ds[0].Label, "Side");
  EXPECT_TRUE(ds[0].Primary);
  EXPECT_EQ(ds[1].Bounds, (platform::Rect{800, 600, 1280, 800}));
  EXPECT_TRUE(displaysOf({}).empty());
}

TEST(ShellRules, Accent) {
  EXPECT_EQ(accentOf(0.5, 0, 1), (platform::Color{128, 0, 255, 255}));
  EXPECT_EQ(accentOf(-1, 2, 0.2), (platform::Color{0, 255, 51, 255}));
  EXPECT_EQ(accentOf(0.998, 0.001, 0.002), (platform::Color{254, 0, 1, 255}));
}

TEST(ShellRules, Autostart) {
  EXPECT_EQ(autostartPath("/h/.config", "dev.nuvi.dravo").value(), "/h/.config/autostart/dev.nuvi.dravo.desktop");
  for (const char* bad : {"", "../x", "a/b", ".hidden", "a b"}) EXPECT_FALSE(autostartPath("/h/.config", bad)) << bad;

  EXPECT_EQ(execArgument("/opt/My App/run"), "\"/opt/My App/run\"");
  EXPECT_EQ(execArgument("/opt/100%/a$b\"c"), "\"/opt/100%%/a\\\\$b\\\\\"c\"");
  EXPECT_EQ(execArgument("/o/back\\slash"), "\"/o/back\\\\\\\\slash\"");

  auto e = autostartEntry("Dravo\nX", "/opt/dr%avo/dravo", "--vexa-opened-at-login");
  ASSERT_TRUE(e);
  EXPECT_NE(e->find("Name=DravoX\n"), std::string::npos) << *e;
  EXPECT_NE(e->find("Exec=\"/opt/dr%%avo/dravo\" \"--vexa-opened-at-login\"\n"), std::string::npos) << *e;
  EXPECT_TRUE(e->starts_with("[Desktop Entry]\nType=Application\n"));
  EXPECT_FALSE(autostartEntry("x", "relative/path", ""));
  EXPECT_FALSE(autostartEntry("x", "/a\nb", ""));
}

}  // namespace
}  // namespace vexa::gtkb
