// The content's accessibility tree as a screen reader sees it: a real window on a display of
// its own, GTK's bridge on, an accessibility bus of its own, and an AT-SPI client in another
// process that reads the tree, acts on it and listens for its events.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file.h"
#include "base/process.h"
#include "base/testutil/child.h"
#include "base/testutil/testutil.h"
#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace vexa::gtkb {
namespace {

using platform::AccessNode;

AccessNode node(uint64_t id, int parent, platform::AccessRole role, std::string label, platform::RectF b) {
  AccessNode n;
  n.ID = id;
  n.Parent = parent;
  n.Role = role;
  n.Label = std::move(label);
  n.Bounds = b;
  return n;
}

// A window's content: a button, a checkbox, a slider, a text field with styled runs, a list
// of 50 rows that shows two, a tree, a heading. The second version checks the box, moves the
// slider, types and announces.
platform::AccessTree sample(int version) {
  platform::AccessTree t;
  t.Nodes.push_back(node(1, -1, acc::group, "Main", {0, 0, 400, 300}));
  // Content may carry bytes that are not UTF-8, as a file's name can.
  t.Nodes.back().Description = "bad\xff name";
  AccessNode save = node(2, 0, 2, "Save", {10, 10, 80, 30});
  save.States = acc::focusable;
  save.Actions = acc::press | acc::focus;
  t.Nodes.push_back(save);
  AccessNode wrap = node(3, 0, acc::checkbox, "Wrap lines", {100, 10, 120, 30});
  wrap.Actions = acc::press;
  if (version > 1) wrap.States |= acc::checked;
  t.Nodes.push_back(wrap);
  AccessNode volume = node(4, 0, acc::slider, "Volume", {10, 50, 200, 20});
  volume.Max = 100;
  volume.Now = version > 1 ? 45 : 30;
  volume.Step = 5;
  volume.Actions = acc::increment | acc::decrement;
  t.Nodes.push_back(volume);
  AccessNode field = node(5, 0, acc::textField, "Name", {10, 80, 200, 24});
  field.Value = version > 1 ? "a\U0001F600b c!" : "a\U0001F600b c";
  field.SelStart = field.SelEnd = 5;
  field.States = acc::focusable;
  field.Actions = acc::focus | acc::setValue;
  platform::AccessTextRun mono;
  mono.Start = 0;
  mono.End = 2;
  mono.Family = "monospace";
  mono.Weight = 700;
  mono.Foreground = {10, 20, 30, 0};  // alpha 0: no colour
  platform::AccessTextRun later;
  later.Start = 1;
  later.End = 99;  // past the text
  later.Family = "No Such Family Anywhere";
  later.Size = 20;
  later.Foreground = {255, 0, 0, 255};
  later.Underline = true;
  later.Link = "https://example.org/later";
  field.TextRuns = {mono, later};
  t.Nodes.push_back(field);
  AccessNode files = node(6, 0, acc::list, "Files", {10, 110, 200, 60});
  files.SetSize = 50;
  files.States = acc::selectable;
  t.Nodes.push_back(files);
  AccessNode one = node(7, 5, acc::listItem, "one", {10, 110, 200, 20});
  one.PosInSet = 20;
  one.States = acc::selectable | acc::checked;
  t.Nodes.push_back(one);
  AccessNode two = node(8, 5, acc::listItem, "two", {10, 130, 200, 20});
  two.PosInSet = 21;
  two.States = acc::selectable;
  t.Nodes.push_back(two);
  t.Nodes.push_back(node(9, 0, acc::tree, "Folders", {220, 110, 150, 60}));
  AccessNode src = node(10, 8, acc::treeItem, "src", {220, 110, 150, 20});
  src.Level = 1;
  src.Actions = acc::expandCollapse;
  src.States = acc::expandable;
  t.Nodes.push_back(src);
  AccessNode title = node(11, 0, acc::heading, "Title", {10, 180, 200, 30});
  title.Level = 2;
  t.Nodes.push_back(title);
  AccessNode busy = node(12, 0, acc::progress, "Busy", {10, 220, 200, 10});
  busy.Min = 10;
  busy.Max = 20;
  busy.Now = 5;
  t.Nodes.push_back(busy);
  // A table sorted by its first column; the second version sorts by the other one, downwards.
  t.Nodes.push_back(node(13, 0, acc::table, "Downloads", {10, 240, 300, 50}));
  AccessNode byName = node(14, 12, acc::columnHeader, "File name", {10, 240, 150, 20});
  AccessNode bySize = node(15, 12, acc::columnHeader, "Size", {160, 240, 150, 20});
  (version > 1 ? bySize : byName).States = version > 1 ? acc::descending : acc::ascending;
  t.Nodes.push_back(byName);
  t.Nodes.push_back(bySize);
  t.Focus = 2;
  if (version > 1) t.Announcements = {"Saved"};
  return t;
}

const char* const kBusLauncher = "/usr/libexec/at-spi-bus-launcher";
const char* const kPython = "/usr/bin/python3";  // Debian's, which has the AT-SPI bindings

TEST(Desktop, AccessibilityTreeReachesAnATSPIClient) {
  testing::xServer x;
  std::string why;
  if (!x.start(false)) why = x.why;
  else if (!base::LookPath(kBusLauncher)) why = "at-spi2-core is not installed";
  else if (!base::LookPath(kPython)) why = "python3 is not installed";
  if (!why.empty()) {
    if (base::testutil::InCI()) FAIL() << "no accessibility test setup: " << why;
    GTEST_SKIP() << "no accessibility test setup (" << why << "); install xvfb, at-spi2-core, python3-gi and gir1.2-atspi-2.0";
  }
  std::vector<std::string> env;
  for (const auto& e : x.env())
    if (e.rfind("NO_AT_BRIDGE=", 0) != 0) env.push_back(e);

  // The accessibility bus of this display's session, before the toolkit looks for it.
  base::testutil::ChildOptions o;
  o.env = base::testutil::EnvWith(env);
  base::testutil::Child launcher;
  ASSERT_TRUE(launcher.Start({kBusLauncher, "--launch-immediately"}, o));
  ASSERT_TRUE(base::testutil::Eventually(
      [&] {
        base::ProcessSpec spec;
        spec.argv = {"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                     "org.a11y.Bus.GetAddress"};
        spec.env_add = env;
        auto r = base::RunProcess(spec);
        return r && r->Success() && r->stdout_data.find("unix:") != std::string::npos;
      },
      std::chrono::seconds(60)))
      << "the accessibility bus did not start";
  EXPECT_EQ(base::testutil::RunSelf("DesktopScenario.DISABLED_AccessibilityOverATSPI", env, {"NO_AT_BRIDGE"}), 0);
}

TEST(DesktopScenario, DISABLED_AccessibilityOverATSPI) {
  testing::desk d;
  auto win = d.shown(60, 60, 400, 300);
  auto* s = static_cast<surface*>(win.h->surface);
  int asked = 0;
  std::vector<platform::SurfaceEvent> acts;
  win.h->onEvent = [&](platform::SurfaceEvent& e) {
    if (e.Kind == 20) asked++;
    if (e.Kind == 21) acts.push_back(e);
  };
  // Nothing is made before assistive technology asks.
  s->UpdateAccessibility(sample(1));
  EXPECT_EQ(s->access().mirror().size(), 0u);

  base::testutil::TempDir acks("vexa-a11y");
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  base::testutil::ChildOptions o;
  o.fd3 = fds[1];
  o.keep_stderr = true;
  base::testutil::Child reader;
  ASSERT_TRUE(reader.Start({kPython, "testdata/atspi_reader.py", std::to_string(::getpid()), acks.path()}, o));
  ::close(fds[1]);

  std::string got, step;
  bool sent = false, ok = false;
  auto take = [&](const std::string& name) {
    EXPECT_TRUE(base::WriteFile(acks.path() + "/" + name, ""));
    step.clear();
    acts.clear();
  };
  auto expectAct = [&](size_t i, uint64_t id, platform::AccessActionKind kind, const std::string& text = "") {
    ASSERT_GT(acts.size(), i);
    EXPECT_EQ(acts[i].ID, id) << step;
    EXPECT_EQ(int(acts[i].Action), int(kind)) << step;
    EXPECT_EQ(acts[i].Text, text) << step;
  };
  bool ended = d.settle(
      [&] {
        if (asked > 0 && !sent) {
          s->UpdateAccessibility(sample(1));
          sent = true;
        }
        char buf[256];
        ssize_t r;
        while ((r = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(r));
        if (step.empty()) {
          size_t nl = got.find('\n');
          if (nl != std::string::npos) {
            step = got.substr(0, nl);
            got.erase(0, nl + 1);
          }
        }
        if (step == "found") {
          EXPECT_EQ(asked, 0) << "the bridge's own walk asked for the content";
          take("found");
        } else if (step == "press") {
          take("press");
        } else if (step == "pressed" && !acts.empty()) {
          expectAct(0, 2, acc::doPress);
          take("pressed");
        } else if (step == "edited" && acts.size() >= 2) {
          expectAct(0, 5, acc::doSetValue, "new");
          expectAct(1, 5, acc::doInsertText, "!");
          take("edited");
        } else if (step == "selected" && !acts.empty()) {
          expectAct(0, 5, acc::doSetSelection);
          EXPECT_EQ(acts[0].From, 1);
          EXPECT_EQ(acts[0].To, 3) << "code points: the emoji counts one";
          take("selected");
        } else if (step == "change") {
          s->UpdateAccessibility(sample(2));
          take("change");
        } else if (step == "remove") {
          auto t = sample(2);
          t.Nodes.erase(t.Nodes.begin() + 1);  // the button
          for (auto& n : t.Nodes)
            if (n.Parent > 0) n.Parent--;
          t.Focus = 0;
          t.Announcements.clear();
          s->UpdateAccessibility(t);
          take("remove");
        } else if (step.rfind("done", 0) == 0) {
          EXPECT_TRUE(acts.empty()) << "a removed element sent an action";
          ok = step == "done ok";
          take("done");
        }
        return !reader.Running();
      },
      // The reader's own waits end first, each by its deadline; this one is a backstop below
      // the test's own limit.
      std::chrono::seconds(240));
  ::close(fds[0]);
  EXPECT_TRUE(ended) << "the reader did not finish";
  EXPECT_TRUE(ok) << "the reader's checks failed (its lines above)";
  EXPECT_EQ(reader.WaitExit(std::chrono::seconds(60)), 0);
  EXPECT_EQ(asked, 1) << "the toolkit is asked once";
}

}  // namespace
}  // namespace vexa::gtkb
