// The application as the desktop's handler of its URL schemes, in a home of the scenario's
// own: the entry the desktop tools accept, the default they read back, and an address
// opened through the desktop reaching the entry's program.

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/filepath.h"
#include "base/xdg.h"
#include "vexa/buildsettings/buildsettings.h"
#include "vexa/internal/linux/shell.h"
#include "vexa/internal/linux/svc_test.h"

namespace vexa::gtkb {
namespace {

using testing::desk;
using testing::runInHome;

std::string output(const std::vector<std::string>& argv) {
  base::ProcessSpec spec;
  spec.argv = argv;
  auto r = base::RunProcess(spec);
  EXPECT_TRUE(r && r->Success()) << argv[0] << ": " << (r ? r->stderr_data : r.error().Message());
  return r ? r->stdout_data : std::string();
}

TEST(Desktop, URLSchemeHandler) { runInHome("URLSchemes"); }
TEST(DesktopScenario, DISABLED_URLSchemes) {
  desk d;
  auto& app = d.b->App();
  EXPECT_FALSE(app.OpenedAtLogin());
  buildSettings().packageURLSchemes = "nuvi-probe, other-probe";
  std::string entry = base::xdg::DataHome() + "/applications/dev.nuvi.probe.desktop";

  // Only what the build declares, in any letter case.
  auto refused = app.RegisterURLScheme("undeclared", "dev.nuvi.probe", "Probe");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().Message(),
            "vexa: the app does not declare the URL scheme \"undeclared\": list it in urlSchemes in vexa.config.ts");
  EXPECT_FALSE(base::FileExists(entry));
  EXPECT_FALSE(app.RegisterURLScheme("nuvi-probe", "../escape", "Probe"));
  EXPECT_FALSE(app.IsURLSchemeRegistered("nuvi-probe", "dev.nuvi.probe", "Probe"));
  ASSERT_TRUE(app.RegisterURLScheme("NUVI-Probe", "dev.nuvi.probe", "Probe"));
  EXPECT_TRUE(app.IsURLSchemeRegistered("nuvi-probe", "dev.nuvi.probe", "Probe"));
  EXPECT_FALSE(app.IsURLSchemeRegistered("nuvi-probe", "dev.nuvi.other", "Probe"));
  // The default is the entry itself, never a copy GIO made under a name of its own.
  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(base::filepath::Dir(entry))) {
    if (e.path().extension() == ".desktop") entries.push_back(e.path().filename().string());
  }
  EXPECT_EQ(entries, std::vector<std::string>{"dev.nuvi.probe.desktop"});
  EXPECT_TRUE(app.UnregisterURLScheme("nuvi-probe", "dev.nuvi.probe", "Probe").error().Is(platform::ErrUnsupported()));

  // The desktop's tools accept the entry and name it the default.
  output({"desktop-file-validate", entry});
  EXPECT_EQ(output({"xdg-mime", "query", "default", "x-scheme-handler/nuvi-probe"}), "dev.nuvi.probe.desktop\n");

  // An address opened through the desktop starts the entry's program with it.
  std::string dir = base::xdg::DataHome() + "/probe dir";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  // No "%" here: GIO checks that the program exists before it reads "%%" as "%".
  std::string stub = dir + "/the stub";
  std::string got = dir + "/got";
  ASSERT_TRUE(base::WriteFile(stub, "#!/bin/sh\nprintf '%s' \"$1\" > '" + got + "'\n"));
  ASSERT_EQ(::chmod(stub.c_str(), 0755), 0);
  auto again = registerURLScheme("nuvi-probe", buildSettings().packageURLSchemes, "dev.nuvi.probe", "Probe", stub);
  ASSERT_TRUE(again) << again.error().Message();
  output({"desktop-file-validate", entry});
  output({"gio", "open", "nuvi-probe:x?a=1&b=$HOME"});
  EXPECT_TRUE(base::testutil::Eventually([&] { return base::FileExists(got); }));
  EXPECT_EQ(base::ReadFile(got).value_or(""), "nuvi-probe:x?a=1&b=$HOME");
}

// The launch's login flag, as the framework read it, is what the backend answers.
TEST(Desktop, OpenedAtLoginFromTheLaunch) { runInHome("OpenedAtLogin"); }
TEST(DesktopScenario, DISABLED_OpenedAtLogin) {
  ASSERT_TRUE(OpenDisplay());
  testing::recordingApp h;
  Backend b;
  ASSERT_TRUE(b.Init(&h, {"test", "regular", true}));
  EXPECT_TRUE(b.App().OpenedAtLogin());
}

}  // namespace
}  // namespace vexa::gtkb
