// Opening paths, URLs and text files: what reaches the shell, the toasts of failures and the
// refusal of programs and launchers that a pane names.

#include "cmd/dravo/core/open.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "base/file.h"
#include "cmd/dravo/testing/scene_test.h"
#include "vexa/internal/headless/headless.h"

namespace dravo::app {
namespace {

// The shell calls the backend saw, without the others.
std::vector<std::string> opened(vexa::headless::Backend& hb) {
  std::vector<std::string> out;
  for (const auto& c : hb.Log().Calls()) {
    if (c.starts_with("OpenPath ") || c.starts_with("OpenExternal ") || c.starts_with("OpenTextFile ")) out.push_back(c);
  }
  return out;
}

APP_TEST(Open, PathsFromAPaneNeverStartPrograms) {
  testing::scene s;
  std::string dir = s.tmp.path() + "/work";
  ASSERT_TRUE(base::MkdirAll(dir + "/folder", 0755));
  ASSERT_TRUE(base::WriteFile(dir + "/notes.txt", "x"));
  ASSERT_TRUE(base::WriteFile(dir + "/run.sh", "#!/bin/sh\n", 0755));
  ASSERT_TRUE(base::WriteFile(dir + "/app.desktop", "[Desktop Entry]\nExec=/bin/true\n", 0644));
  ASSERT_TRUE(base::WriteFile(dir + "/APP.DESKTOP", "[Desktop Entry]\nExec=/bin/true\n", 0644));
  ASSERT_EQ(::symlink((dir + "/run.sh").c_str(), (dir + "/link").c_str()), 0);

  struct tc {
    std::string path;
    bool refused;
    std::string name;  // shown in the refusal
  };
  const tc cases[] = {
      {dir + "/notes.txt", false, ""},
      {dir + "/folder", false, ""},
      {dir + "/none", false, ""},  // the shell gives its reason
      {dir + "/run.sh", true, "run.sh"},
      {dir + "/app.desktop", true, "app.desktop"},
      {dir + "/APP.DESKTOP", true, "APP.DESKTOP"},
      {dir + "/link", true, "link"},
      {dir + "/./folder/../run.sh", true, "run.sh"},
  };
  for (const auto& c : cases) {
    hb.Log().Clear();
    s.a->pendingToast.clear();
    openPath(*s.a, c.path, openFrom::pane);
    if (c.refused) {
      EXPECT_TRUE(opened(hb).empty()) << c.path;
      EXPECT_EQ(s.a->pendingToast.last(), "“" + c.name + "” is a program or a launcher: dravo does not open those from a pane.")
          << c.path;
    } else {
      EXPECT_EQ(opened(hb), std::vector<std::string>{"OpenPath " + c.path});
      EXPECT_EQ(s.a->pendingToast.last(), "") << c.path;
    }
  }

  // The app's own paths go to the shell, which asks before it opens a program from outside.
  hb.Log().Clear();
  openPath(*s.a, dir + "/run.sh");
  EXPECT_EQ(opened(hb), std::vector<std::string>{"OpenPath " + dir + "/run.sh"});
}

APP_TEST(Open, FailuresBecomeTheToast) {
  testing::scene s;
  auto ans = hb.GetAnswers();
  ans.open_path_error = base::Error("vexa: no application can open \"/x.odd\"");
  ans.open_text_error = base::Error("vexa: no application can open \"/cfg\"");
  ans.open_external_error = base::Error("vexa: no application can open \"https://a.example\"");
  hb.SetAnswers(ans);

  openPath(*s.a, "/x.odd");
  EXPECT_EQ(s.a->pendingToast.last(), "dravo could not open it: vexa: no application can open \"/x.odd\"");
  openTextFile(*s.a, "/cfg");
  EXPECT_EQ(s.a->pendingToast.last(), "dravo could not open it: vexa: no application can open \"/cfg\"");
  openExternal(*s.a, "https://a.example");
  EXPECT_EQ(s.a->pendingToast.last(), "dravo could not open it: vexa: no application can open \"https://a.example\"");
  // URLs keep to the shell's schemes and never start like an option.
  openExternal(*s.a, "javascript:alert(1)");
  EXPECT_EQ(s.a->pendingToast.last(),
            "dravo could not open it: vexa: refusing to open \"javascript:alert(1)\": its scheme is not allowed");
  openExternal(*s.a, "-x https://a.example");
  EXPECT_EQ(s.a->pendingToast.last(), "dravo could not open it: vexa: refusing to open \"-x https://a.example\"");

  ans.open_path_error.reset();
  ans.open_text_error.reset();
  ans.open_external_error.reset();
  hb.SetAnswers(ans);
  hb.Log().Clear();
  s.a->pendingToast.clear();
  openTextFile(*s.a, "/cfg");
  openExternal(*s.a, "https://a.example/?q=$(x)");
  EXPECT_EQ(opened(hb), (std::vector<std::string>{"OpenTextFile /cfg", "OpenExternal https://a.example/?q=$(x)"}));
  EXPECT_EQ(s.a->pendingToast.last(), "");
}

// When the shell asks the person before it opens, the call itself is no failure; what they
// chose is: declining says nothing, an open that then fails is toasted.
APP_TEST(Open, AnAskedOpenReportsThePersonsChoice) {
  testing::scene s;
  struct tc {
    const char* what;
    base::Status chosen;
    std::string toast;
  } cases[] = {
      {"opened", base::Ok(), ""},
      {"declined", base::Err(vexa::platform::ErrOpenCancelled()), ""},
      {"failed", base::Err(base::Error("vexa: cannot open \"/d/run.sh\"")),
       "dravo could not open it: vexa: cannot open \"/d/run.sh\""},
  };
  for (const auto& c : cases) {
    auto ans = hb.GetAnswers();
    ans.open_path_asked = c.chosen;
    hb.SetAnswers(ans);
    s.a->pendingToast.add("before");
    openPath(*s.a, "/d/run.sh");
    EXPECT_EQ(s.a->pendingToast.last(), "before") << c.what << ": the wait itself is not toasted";
    s.a->pendingToast.clear();
    if (!c.toast.empty()) {
      ASSERT_TRUE(s.until([&] { return !s.a->pendingToast.empty(); })) << c.what;
    }
    s.until([] { return true; });
    EXPECT_EQ(s.a->pendingToast.last(), c.toast) << c.what;
  }
}

APP_TEST(Open, FileManagerName) {
  testing::scene s;
  EXPECT_EQ(fileManager(), "Files");
  auto ans = hb.GetAnswers();
  ans.default_apps["inode/directory"] = "Dolphin";
  hb.SetAnswers(ans);
  EXPECT_EQ(fileManager(), "Dolphin");
}

}  // namespace
}  // namespace dravo::app
