// Turning approvals on from the approval card's line, drawn headless, with the stand-in's own
// integration commands in a temporary home: the setting goes on, is saved into kelvo's
// configuration and says so only when Claude Code's integration is there and installed.

#include <gtest/gtest.h>
#include "cmd/dravo/testing/paths_test.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "base/file.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/testing/agentdaemon_test.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/config/loader.h"
#include "internal/dravo/cli/cli.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"

namespace dravo::app::testing {
namespace {

using json = nlohmann::json;
namespace loc = dravo::locales;
namespace ui = vexa::ui;

// A claude-code prompt on the agent's screen that the daemon does not hold, approvals off.
struct turnOnFix {
  turnOnFix()
      : agentVars({"CLAUDE_CONFIG_DIR"}),
        win([this](ui::Context& c) {
          const palette pal = lookFor(c)->pal;
          ui::Column(c).Fill().AlignItems(ui::Stretch).Children([&] { s.a->focusColumn(c, pal); });
        }, 900, 900) {
    agentVars.Unset("CLAUDE_CONFIG_DIR");
    std::filesystem::create_directories(home());
    savedKelvo = cli::Kelvo();
    cli::Kelvo() = KELVO_BIN;
    s.a->local()->cl = d.client();
    s.a->local()->conn = connReady;
    client::Agent ag;
    ag.Window = "p1";
    ag.Session = "s1";
    ag.Name = "claude";
    ag.Harness = "claude-code";
    ag.State = "needs_input";
    it.ID = "a1";
    it.Kind = "approval";
    it.Session = "s1";
    it.Window = "p1";
    it.Name = "claude";
    it.Harness = "claude-code";
    it.Summary = "Bash: make";
    d.set(json::array({json{{"window_id", "p1"}, {"session", "s1"}, {"name", "claude"}, {"harness_id", "claude-code"},
                            {"state", "needs_input"}}}),
          json::array({json{{"id", "a1"}, {"kind", "approval"}, {"session", "s1"}, {"window", "p1"}, {"name", "claude"},
                            {"harness", "claude-code"}, {"summary", it.Summary}, {"since", 0}, {"seq", 1}}}));
    s.a->set.Approvals = false;
    s.a->ck.open = true;
    s.a->ck.loaded = true;
    s.a->ck.agents = {ag};
    s.a->ck.items = {it};
    s.a->ck.rows = s.a->buildCockpitRows(nullptr);
    for (const ckRow& r : s.a->ck.rows) {
      if (r.key == "i:a1") s.a->ckSelect(r);
    }
  }
  ~turnOnFix() {
    s.until([&] { return !s.a->ck.fetching; });
    cli::Kelvo() = savedKelvo;
  }
  std::string home() const { return s.tmp.path() + "/home"; }
  void frames(int n) {
    for (int i = 0; i < n; i++) {
      win.advance(std::chrono::milliseconds(16));
      win.frame();
    }
  }
  ui::node* labelled(const std::string& label) {
    return ui::testing::findNode(win.rt->c.root, [&](ui::node* n) { return n->label == label; });
  }
  // Clicks the line's button once the screen was read, and waits for the outcome's toast.
  std::string turnOn() {
    ui::node* b = nullptr;
    EXPECT_TRUE(s.until([&] {
      frames(1);
      return (b = labelled(loc::CockpitApprovalsTurnOn())) != nullptr;
    })) << "no Turn on button";
    if (b == nullptr) return "";
    s.a->pendingToast.clear();
    win.click(b->st->x + b->st->w / 2, b->st->y + b->st->h / 2);
    frames(1);
    EXPECT_TRUE(s.until([&] { return !s.a->pendingToast.empty(); }));
    return s.a->pendingToast.last();
  }
  std::vector<std::string> approvers() {
    auto cfg = kelvo::config::LoadUserConfig();
    return cfg ? cfg->Agents.Approvals.Enabled : std::vector<std::string>{};
  }

  agentDaemon d;
  scene s;
  base::testutil::ScopedEnv agentVars;
  std::string savedKelvo;
  client::AttentionItem it;
  ui::testing::fieldWindow win;
};

APP_TEST(CockpitTurnOn, InstallsTheIntegrationThenTurnsApprovalsOn) {
  turnOnFix f;
  App& a = *f.s.a;
  std::filesystem::create_directories(f.home() + "/.claude");
  EXPECT_EQ(f.turnOn(), loc::CockpitApprovalsOn());
  EXPECT_EQ(f.d.count("peek-prompt"), 1) << "offered once the screen was read";
  EXPECT_TRUE(a.set.Approvals);
  EXPECT_EQ(a.promptToasts[loc::CockpitApprovalsOn()], a.ck.shown.key) << "closed with the card";
  EXPECT_FALSE(a.ck.shown.key.empty());
  // The integration is in Claude Code's settings, and kelvo's configuration names the approver.
  const std::string hooks = base::ReadFile(f.home() + "/.claude/settings.json").value_or("");
  EXPECT_NE(hooks.find("agent-hook"), std::string::npos) << hooks;
  EXPECT_TRUE(f.s.until([&] { return f.approvers() == std::vector<std::string>{"claude-code"}; }));
  const std::vector<cli::SkillState> now = cli::SkillStates();
  ASSERT_EQ(now.size(), 1u);
  EXPECT_EQ(now[0].State, "current");
  // On, the card no longer offers it.
  f.frames(2);
  EXPECT_EQ(f.labelled(loc::CockpitApprovalsTurnOn()), nullptr);
}

APP_TEST(CockpitTurnOn, AnInstalledIntegrationIsNotWrittenAgain) {
  turnOnFix f;
  App& a = *f.s.a;
  std::filesystem::create_directories(f.home() + "/.claude");
  ASSERT_TRUE(cli::run({"integration", "install", "claude-code"}));
  const std::string path = f.home() + "/.claude/settings.json";
  // A mark of the test's own in the file shows that nothing rewrote it.
  std::string before = base::ReadFile(path).value_or("");
  ASSERT_FALSE(before.empty());
  before.insert(before.rfind('}'), ",\"mine\": 1");
  ASSERT_TRUE(base::WriteFile(path, before));
  EXPECT_EQ(f.turnOn(), loc::CockpitApprovalsOn());
  EXPECT_TRUE(a.set.Approvals);
  EXPECT_TRUE(f.s.until([&] { return f.approvers() == std::vector<std::string>{"claude-code"}; }));
  EXPECT_EQ(base::ReadFile(path).value_or(""), before);
}

APP_TEST(CockpitTurnOn, WithoutClaudeCodeOrWhenTheInstallFailsItStaysOff) {
  struct row {
    const char* what;
    const char* settings;  // Claude Code's settings file; null for no configuration folder
  };
  const std::vector<row> table = {
      {"no claude-code row", nullptr},
      {"the install fails", "{ not json"},
  };
  for (const row& r : table) {
    SCOPED_TRACE(r.what);
    turnOnFix f;
    App& a = *f.s.a;
    // No row: the toast says what is missing, not the line's own offer again.
    std::string want = loc::CockpitApprovalsNoIntegration();
    if (r.settings != nullptr) {
      std::filesystem::create_directories(f.home() + "/.claude");
      ASSERT_TRUE(base::WriteFile(f.home() + "/.claude/settings.json", r.settings));
      const auto failed = cli::run({"integration", "install", "claude-code"});
      ASSERT_FALSE(failed);
      want = failed.error().Message();
    }
    EXPECT_EQ(f.turnOn(), want) << "the command's own words, or what is missing";
    EXPECT_FALSE(a.set.Approvals);
    EXPECT_TRUE(a.promptToasts.empty());
    if (r.settings != nullptr) {
      EXPECT_EQ(base::ReadFile(f.home() + "/.claude/settings.json").value_or(""), r.settings);
    }
    EXPECT_TRUE(f.approvers().empty());
    f.frames(2);
    EXPECT_NE(f.labelled(loc::CockpitApprovalsTurnOn()), nullptr) << "still offered";
  }
}

}  // namespace
}  // namespace dravo::app::testing
