// Starting agents on an X server of the test's own, with openbox and the stand-in daemon: in
// a session of a temporary repository with fake agents "claude" and "codex" on the search
// path, the person opens "New agent", writes the task, varies three attempts and starts them
// with Return; the daemon fans them out into three worktrees, each window named for the
// person, and closing an attempt's session with a changed file asks what to do with it. By
// its keys alone, Return does what the start button does wherever the keys are, and the
// Base field's branches are chosen with the arrow keys.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cmd/dravo/testing/paths_test.h"
#include "base/file.h"
#include "base/png/png.h"
#include "base/xdg.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace std::chrono_literals;
using namespace desk;
using namespace road;
namespace loc = dravo::locales;

vexa::platform::RectF labelled(const std::string& text) {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<vexa::platform::RectF>([&] {
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Label == text) return n.Bounds;
    }
    return vexa::platform::RectF{};
  });
}

// The label of the main window's focused node, for a failure's message.
std::string focusedLabel() {
  auto* v = automated.load();
  if (v == nullptr) return "no view";
  return vexa::onMainValue<std::string>([&] {
    const auto tree = v->AutomationTree().first;
    for (const auto& n : tree.Nodes) {
      if (n.ID == tree.Focus) return "[" + n.Label + "] role " + std::to_string(n.Role);
    }
    return std::string("nothing focused");
  });
}

bool click(const std::string& window, vexa::platform::RectF r) {
  return xdo(window, {"mousemove", "--window", window, std::to_string(static_cast<int>(r.X + r.W / 2)),
                      std::to_string(static_cast<int>(r.Y + r.H / 2)), "click", "1"});
}

std::vector<json> logged(const std::string& log, const std::string& verb) {
  std::vector<json> out;
  std::istringstream in(base::ReadFile(log).value_or(""));
  for (std::string line; std::getline(in, line);) {
    json j = json::parse(line, nullptr, false);
    if (j.is_object() && j.value("verb", "") == verb) out.push_back(j);
  }
  return out;
}

bool sh(const std::string& dir, const std::string& script) {
  return run({"bash", "-euc", "cd \"$0\" && " + script, dir}).ok;
}

// The folder's last choices as the sheet keeps them: Claude Code, the attempts, and this
// folder or a worktree.
void lastChoices(App& a, const std::string& folder, int64_t attempts, bool here) {
  ask<bool>([&] {
    spawnPreset p;
    p.Agent = "claude-code";
    p.Attempts = attempts;
    p.Folder = here;
    a.pr.Spawn[folder] = p;
    return true;
  });
}

TEST(SpawnRoad, AFanOutStartedFromTheSheet) { vexa::gtkb::testing::runOnDisplay("SpawnRoadFan", true); }
TEST(DesktopScenario, DISABLED_SpawnRoadFan) {
  base::testutil::ScopedEnv path({"PATH", "GIT_CONFIG_NOSYSTEM"});
  roadRun r;
  const std::string repo = r.f.tmp.path() + "/app";
  const std::string bin = r.f.tmp.path() + "/bin";
  ASSERT_TRUE(sh(r.f.tmp.path(), "git init -q app && cd app && echo one > a.txt && git add . && "
                                  "git -c user.name=T -c user.email=t@example.com commit -qm one && mkdir ../bin"));
  for (const char* name : {"claude", "codex"}) {
    ASSERT_TRUE(base::WriteFile(bin + "/" + name, "#!/bin/sh\nexec sleep 600\n").has_value());
    ASSERT_TRUE(sh(bin, std::string("chmod +x ") + name));
  }
  path.Set("PATH", bin + ":" + std::string(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin"));
  path.Set("GIT_CONFIG_NOSYSTEM", "1");

  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    // A session in the repository, where the person works.
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.local()->cl != nullptr && a.local()->loaded; }); }));
    ask<bool>([&] {
      client::CreateParams p;
      p.Dir = repo;
      a.create(a.local(), p, "");
      return true;
    });
    std::string seen;
    ASSERT_TRUE(waitFor([&] {
      return ask<bool>([&] {
        const proto::Session* s = a.sessionByID(a.selected);
        seen = s != nullptr ? s->WorkDir() : "no session; toast " + a.pendingToast.last();
        return s != nullptr && s->WorkDir() == repo;
      });
    })) << seen;
    // The folder's last choices: three attempts, each in a worktree of its own.
    lastChoices(a, repo, 3, false);

    ASSERT_TRUE(press(window, "super+shift+n"));
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.ck.spawn && a.ck.spawn->read && a.ck.spawn->open; }); }));
    EXPECT_EQ(ask<std::string>([&] { return a.ck.spawn->folder; }), repo);
    EXPECT_EQ(ask<std::string>([&] { return a.ck.spawn->where; }), "worktree");
    ASSERT_TRUE(run({"xdotool", "type", "--delay", "20", "Fix the login page please"}).ok);
    ASSERT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.ck.spawn->branch; }) == "agent/fix-login-page"; }))
        << ask<std::string>([&] { return a.ck.spawn->task.text; });

    // A picture pasted into the task field shows as a chip and goes with the task.
    std::vector<uint8_t> px(4 * 4 * 4, 255);
    auto png = base::png::EncodePremultiplied(4, 4, px.data(), 16);
    ASSERT_TRUE(png.has_value());
    const std::string dot = r.f.tmp.path() + "/dot.png";
    ASSERT_TRUE(base::WriteFile(dot, *png));
    ASSERT_TRUE(run({"sh", "-c", "xclip -selection clipboard -t image/png -i \"$0\" >/dev/null 2>&1", dot}).ok);
    ASSERT_TRUE(waitFor([&] {
      return run({"xclip", "-selection", "clipboard", "-t", "TARGETS", "-o"}).out.find("image/png") != std::string::npos;
    }));
    ASSERT_TRUE(press(window, "super+v"));
    ASSERT_TRUE(waitFor([&] { return ask<size_t>([&] { return a.ck.spawn->task.images.size(); }) == 1; }));
    EXPECT_TRUE(waitFor([&] { return boundsOf(loc::CockpitRemoveImage()).W > 0; })) << "the picture's chip";
    EXPECT_EQ(ask<std::string>([&] { return a.ck.spawn->task.text; }), "Fix the login page please");

    const auto vary = labelled(loc::SpawnVary());
    ASSERT_GT(vary.W, 0);
    ASSERT_TRUE(click(window, vary));
    ASSERT_TRUE(waitFor([&] {
      return ask<bool>([&] {
        const auto& v = a.ck.spawn->vary;
        return v.size() == 3 && v[0] != v[1];
      });
    }));
    // Back in the task field, Return starts them.
    ask<bool>([&] {
      a.ck.spawnUI.task.Focus();
      return true;
    });
    ASSERT_TRUE(press(window, "Return"));

    ASSERT_TRUE(waitFor([&] { return logged(r.log, "set-window").size() >= 3; })) << base::ReadFile(r.log).value_or("");
    EXPECT_EQ(logged(r.log, "fan").size(), 1u);
    const auto named = logged(r.log, "set-window");
    std::vector<std::string> names;
    for (const json& l : named) {
      EXPECT_TRUE(l.value("human", false));
      names.push_back(l["args"].value("name", ""));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"fix-login-page-a", "fix-login-page-b", "fix-login-page-c"}));
    EXPECT_EQ(base::ReadFile(r.log).value_or("").find("human_nonce"), std::string::npos);
    // The pasted picture was saved for the agents to read.
    EXPECT_FALSE(run({"sh", "-c", "ls \"$0\"/dravo/task-images/*/*", base::xdg::CacheHome()}).out.empty());

    const std::string list = run({"git", "-C", repo, "worktree", "list", "--porcelain"}).out;
    for (const char* l : {"a", "b", "c"}) {
      EXPECT_NE(list.find("worktree " + repo + ".agent-fix-login-page-" + l + "\n"), std::string::npos) << list;
    }
    // The first attempt is the one the cockpit goes to once it lists it.
    const std::string first = ask<std::string>([&] { return a.ck.selectWhenSeen; });
    EXPECT_NE(first.find(std::string(1, '\0') + "agent-fix-login-page-a" + std::string(1, '\0')), std::string::npos);

    // An attempt's session with a changed file: closing it asks what to do with the worktree.
    ASSERT_TRUE(sh(repo + ".agent-fix-login-page-a", "echo two >> a.txt"));
    std::string attempt;
    ASSERT_TRUE(waitFor([&] {
      attempt = ask<std::string>([&] {
        for (const proto::Session& s : a.st.Sessions) {
          if (s.Worktree && s.Worktree->Branch == "agent/fix-login-page-a") return s.ID;
        }
        return std::string();
      });
      return !attempt.empty();
    }));
    ask<bool>([&] {
      a.closeSession(attempt, true);
      return true;
    });
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.confirm.open; }); }));
    EXPECT_EQ(ask<std::string>([&] { return a.confirm.action; }), loc::WorktreeKeep());
    EXPECT_EQ(ask<std::string>([&] { return a.confirm.alt; }), loc::WorktreeRemoveAnyway());
    EXPECT_TRUE(ask<bool>([&] { return a.confirm.altDestroy; }));
    EXPECT_EQ(logged(r.log, "worktree-check").size(), 1u);
  });
  EXPECT_EQ(rc, 0);
}

// The sheet by its keys alone, opened from the empty window's start card and from a session
// of a repository: Return in the task field, on the agents and in the Model field does what
// "Start agent" does and the answer shows at once; the Base field's branches float under it
// without growing the dialog, Down twice and Return choose the second, and Return in the
// field then starts.
TEST(SpawnRoad, TheSheetByItsKeys) { vexa::gtkb::testing::runOnDisplay("SpawnRoadKeys", true); }
TEST(DesktopScenario, DISABLED_SpawnRoadKeys) {
  base::testutil::ScopedEnv path({"PATH", "GIT_CONFIG_NOSYSTEM"});
  roadRun r;
  const std::string repo = r.f.tmp.path() + "/app";
  ASSERT_TRUE(sh(r.f.tmp.path(), "git init -q -b main app && cd app && echo one > a.txt && git add . && "
                                  "git -c user.name=T -c user.email=t@example.com commit -qm one && "
                                  "git branch feature/map && git branch fix/login && mkdir ../bin"));
  // Only codex on the search path, and the folder's last agent is Claude Code: the start is
  // refused, and says why.
  ASSERT_TRUE(base::WriteFile(r.f.tmp.path() + "/bin/codex", "#!/bin/sh\nexec sleep 600\n").has_value());
  ASSERT_TRUE(sh(r.f.tmp.path() + "/bin", "chmod +x codex"));
  path.Set("PATH", r.f.tmp.path() + "/bin:/usr/bin:/bin");
  path.Set("GIT_CONFIG_NOSYSTEM", "1");

  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.local()->cl != nullptr && a.local()->loaded; }); }));
    const std::string notice = ask<std::string>([] { return loc::SpawnNotInstalled("claude"); });

    // From the empty window's start card, as a person first meets it: the task typed, Return.
    lastChoices(a, r.f.tmp.path() + "/home", 1, true);
    RectF start;
    ASSERT_TRUE(waitFor([&] {
      for (const RectF& b : allBounds(loc::EmptyCardAgent())) {
        if (b.H > 60) start = b;
      }
      return start.W > 0;
    })) << "the start card";
    ASSERT_TRUE(clickAt(window, start.X + start.W / 2, start.Y + start.H / 2));
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.ck.spawn && a.ck.spawn->read && a.ck.spawn->open; }); }));
    ASSERT_TRUE(waitFor([&] { return focusedOn(loc::SpawnTask()); })) << "the task field has the keys: " << focusedLabel();
    ASSERT_TRUE(run({"xdotool", "type", "--delay", "20", "Fix it"}).ok);
    ASSERT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.ck.spawn->task.text; }) == "Fix it"; }));
    ASSERT_TRUE(press(window, "Return"));
    EXPECT_TRUE(waitFor([&] { return shows(notice); })) << "Return did what the button does: "
                                                        << ask<std::string>([&] { return a.ck.spawn ? a.ck.spawn->notice : ""; });
    ASSERT_TRUE(press(window, "Escape"));
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return a.ck.spawn == nullptr; }); }));

    ask<bool>([&] {
      client::CreateParams p;
      p.Dir = repo;
      a.create(a.local(), p, "");
      return true;
    });
    ASSERT_TRUE(waitFor([&] {
      return ask<bool>([&] {
        const proto::Session* s = a.sessionByID(a.selected);
        return s != nullptr && s->WorkDir() == repo;
      });
    }));
    // The folder's last choice: a worktree, so that the sheet has its Branch and Base fields.
    lastChoices(a, repo, 1, false);
    ASSERT_TRUE(press(window, "super+shift+n"));
    ASSERT_TRUE(waitFor([&] {
      return ask<bool>([&] { return a.ck.spawn && a.ck.spawn->read && a.ck.spawn->open && a.ck.spawn->branches.size() == 3; });
    }));
    EXPECT_EQ(ask<std::string>([&] { return a.ck.spawn->where; }), "worktree");
    ASSERT_TRUE(waitFor([&] { return focusedOn(loc::SpawnTask()); })) << "the task field has the keys: " << focusedLabel();
    ASSERT_TRUE(run({"xdotool", "type", "--delay", "20", "Fix the login page"}).ok);
    ASSERT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.ck.spawn->task.text; }) == "Fix the login page"; }));

    // Return in the task field: the sheet's answer shows as the button's would.
    ASSERT_TRUE(press(window, "Return"));
    ASSERT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.ck.spawn ? a.ck.spawn->notice : ""; }) == notice; }))
        << "Return did nothing: " << ask<std::string>([&] { return a.ck.spawn ? a.ck.spawn->notice : ""; });
    EXPECT_TRUE(waitFor([&] { return shows(notice); })) << "the answer is drawn: " << notice;
    EXPECT_TRUE(ask<bool>([&] { return a.ck.spawn && a.ck.spawn->open; })) << "refused, the sheet stays";
    // The answer taken back and drawn so: the refusal put the keys on the agents, and Return
    // there asks again; then Tab to the Model field and Return there.
    const auto forget = [&] {
      ask<bool>([&] {
        a.ck.spawn->notice.clear();
        if (a.win) a.win->Invalidate();
        return true;
      });
      return waitFor([&] { return !shows(notice); });
    };
    ASSERT_TRUE(forget());
    ASSERT_TRUE(waitFor([&] { return focusedOn(loc::SpawnAgent()); })) << "the refusal shows the agents: " << focusedLabel();
    ASSERT_TRUE(press(window, "Return"));
    EXPECT_TRUE(waitFor([&] { return shows(notice); })) << "Return on the agents starts too";
    ASSERT_TRUE(forget());
    ASSERT_TRUE(press(window, "Tab"));
    ASSERT_TRUE(waitFor([&] { return focusedOn(loc::SpawnModelDefault()); })) << "Tab goes on: " << focusedLabel();
    ASSERT_TRUE(press(window, "Return"));
    EXPECT_TRUE(waitFor([&] { return shows(notice); })) << "Return in the Model field starts too";
    // The refusal's pull of the keys to the agents ends before the person goes on.
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return !a.ck.spawn->focusAgain; }); }));
    ASSERT_TRUE(forget());

    // The Base field: its suggestions float over the sheet, which keeps its size.
    const vexa::platform::RectF dialog = boundsOf(loc::SpawnTitle());
    ASSERT_GT(dialog.H, 0);
    const vexa::platform::RectF base = boundsOf("HEAD");
    ASSERT_GT(base.W, 0) << "the Base field";
    ASSERT_TRUE(clickAt(window, base.X + base.W / 2, base.Y + base.H / 2));
    ASSERT_TRUE(waitFor([&] { return focusedOn("HEAD"); })) << "the Base field has the keys: " << focusedLabel() << " clicked at "
        << base.X << "," << base.Y << " " << base.W << "x" << base.H << " of " << allBounds("HEAD").size();
    const std::vector<std::string> branches = ask<std::vector<std::string>>([&] { return a.ck.spawn->branches; });
    ASSERT_TRUE(press(window, "Down"));
    ASSERT_TRUE(press(window, "Down"));
    EXPECT_TRUE(waitFor([&] { return boundsOf(branches[2]).W > 0; })) << "every branch is listed";
    const vexa::platform::RectF open = boundsOf(loc::SpawnTitle());
    EXPECT_EQ(open.H, dialog.H) << "the list floats; the dialog does not grow";
    const vexa::platform::RectF second = boundsOf(branches[1]);
    EXPECT_GE(second.Y, base.Y + base.H) << "under the field";
    ASSERT_TRUE(press(window, "Return"));
    EXPECT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.ck.spawn->base; }) == branches[1]; }))
        << ask<std::string>([&] { return a.ck.spawn->base; });
    EXPECT_TRUE(waitFor([&] { return boundsOf(branches[2]).W == 0; })) << "the list closed on the choice";
    // Return again in the field is a start: the same answer as before.
    ASSERT_TRUE(forget());
    ASSERT_TRUE(press(window, "Return"));
    EXPECT_TRUE(waitFor([&] { return shows(notice); })) << "Return in the Base field starts";
    EXPECT_EQ(logged(r.log, "fan").size() + logged(r.log, "new-window").size(), 0u) << "nothing was started";
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
