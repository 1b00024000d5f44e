// The diff view in a framework window on the desktop backend, under an X server of the test's
// own: two versions of a real file committed to a git repository made by the test, a click
// on Revert through the X server restores the hunk, one undo brings the change back, and the
// unified layout shows the deleted lines inline, painted on screen.

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/testutil/testutil.h"
#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/ui/editor/difftools_test.h"
#include "vexa/ui/editor/diffview.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/node.h"
#include "vexa/ui/window_host.h"

// X11 last: its macros would clash with the names above.
#include <gdk/gdkx.h>

// Fontconfig's process-long configuration is left to the leak checker's suppression in
// desktop_test.cc: one definition for the binary.

namespace vexa::editor {
namespace {

using gtkb::testing::desk;

class hostedWindow final : public gtkb::testing::recordingWindow {
 public:
  std::shared_ptr<vexa::surface::Conn> conn;
  bool SurfaceEvent(platform::SurfaceEvent& ev) override { return conn && conn->Event ? conn->Event(ev) : false; }
};

// The node with this accessible label in the window's tree, or none.
ui::node* labelled(ui::node* n, std::string_view label) {
  for (ui::node* k = n ? n->first : nullptr; k; k = k->next) {
    if (k->label == label) return k;
    if (ui::node* in = labelled(k, label)) return in;
  }
  return nullptr;
}

// Two versions of this very test's source, committed one after the other; the second
// changes one line, inserts two and deletes three.
std::pair<std::string, std::string> versions(const std::string& dir) {
  namespace t = testing;
  const std::string source = t::readFile(VEXA_UI_TESTDATA "/../diffdesk_test.cc");
  EXPECT_GT(source.size(), 1000U);
  EXPECT_EQ(t::git(dir, {"init", "-q"}).exit_code, 0);
  t::writeFile(dir + "/view.cc", source);
  EXPECT_EQ(t::git(dir, {"add", "view.cc"}).exit_code, 0);
  EXPECT_EQ(t::git(dir, {"commit", "-qm", "first"}).exit_code, 0);
  std::string next = source;
  next.replace(next.find("namespace vexa::editor {"), 24, "namespace vexa::editor {  // changed");
  const size_t at = next.find("using gtkb::testing::desk;");
  next.insert(at, "// one inserted line\n// and another\n");
  const size_t from = next.find("class hostedWindow");
  next.erase(from, next.find("};", from) + 3 - from);
  t::writeFile(dir + "/view.cc", next);
  EXPECT_EQ(t::git(dir, {"commit", "-qam", "second"}).exit_code, 0);
  auto a = t::git(dir, {"show", "HEAD~1:view.cc"});
  auto b = t::git(dir, {"show", "HEAD:view.cc"});
  return {a.stdout_data, b.stdout_data};
}

TEST(DiffDesktop, RevertOnScreenAndUnifiedDeletedLines) { gtkb::testing::runOnDisplay("DiffRevert"); }
TEST(DesktopScenario, DISABLED_DiffRevert) {
  base::testutil::TempDir repo("vexa-diffdesk");
  auto [oldText, newText] = versions(repo.path());
  ASSERT_NE(oldText, newText);

  DiffState d;
  d.Old = NewBuffer(oldText);
  d.New = NewBuffer(newText);
  d.Editable = true;
  d.HunkActions = true;

  desk dk;
  auto h = std::make_shared<hostedWindow>();
  platform::WindowOptions o;
  o.Title = "diff";
  o.X = o.Y = 0;
  o.Width = 900;
  o.Height = 600;
  o.UseContentSize = true;
  o.Surface = true;
  auto made = dk.b->NewWindow(o, h);
  ASSERT_TRUE(made.has_value());
  auto w = std::dynamic_pointer_cast<gtkb::window>(*made);
  platform::Surface* s = w->Surface();
  h->surface = s;
  h->conn = std::make_shared<vexa::surface::Conn>();
  h->conn->Surface = s;
  h->conn->Clipboard = &dk.b->Clipboard();
  // As a framework window does: an invalidation rebuilds the content.
  h->conn->Invalidate = [c = h->conn.get(), s] {
    if (c->Changed)
      c->Changed();
    else
      s->RequestFrame();
  };
  h->conn->Post = [](std::function<void()> fn) {
    g_idle_add(
        [](gpointer p) -> gboolean {
          auto* f = static_cast<std::function<void()>*>(p);
          (*f)();
          delete f;
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)));
  };
  auto host = ui::windowHost::attach([&](ui::Context& c) { DiffView(c, d).Size(900, 600); }, h->conn);
  w->Show();
  host->invalidate();
  ASSERT_TRUE(dk.settle([&] { return w->onScreen() && host->last; })) << "the window did not show";
  GdkWindow* gw = gtk_widget_get_window(gtk_widget_get_toplevel(w->widget()));
  const std::string xid = std::to_string(GDK_WINDOW_XID(gw));
  ui::engine& rt = host->runtime();
  ASSERT_EQ(d.Hunks().size(), 3U);

  // A click in the new text focuses it; the caret goes to the first hunk, whose actions show.
  ASSERT_TRUE(desk::xdotool({"mousemove", "--window", xid, "700", "300", "click", "1"}));
  ASSERT_TRUE(dk.settle([&] { return d.eds[1].focused; })) << "the new side did not take focus";
  d.GoToHunk(0);
  host->invalidate();
  ui::node* revert = nullptr;
  ASSERT_TRUE(dk.settle([&] {
    host->invalidate();
    revert = labelled(rt.c.root, "Revert change");
    return revert && revert->w > 0;
  })) << "no Revert button; the active hunk is " << d.activeHunk();
  const std::vector<DiffHunk> before = d.Hunks();
  const std::string x = std::to_string(static_cast<int>(revert->x + revert->w / 2));
  const std::string y = std::to_string(static_cast<int>(revert->y + revert->h / 2));
  ASSERT_TRUE(desk::xdotool({"mousemove", "--window", xid, x, y, "click", "1"}));
  ASSERT_TRUE(dk.settle([&] { return d.Hunks().size() == 2; })) << "the hunk was not reverted";
  EXPECT_EQ(d.Hunks()[0], before[1]);
  EXPECT_EQ(d.New->Line(before[0].NewStart), d.Old->Line(before[0].OldStart));
  ASSERT_TRUE(d.New->Undo());
  EXPECT_EQ(d.New->String(), newText);
  EXPECT_EQ(d.Hunks(), before);

  // The unified layout: the deleted lines sit in a block of the new text and are painted.
  d.Layout = DiffUnified;
  d.ExpandUnchanged = true;
  host->invalidate();
  ASSERT_TRUE(dk.settle([&] {
    for (const block& b : d.sides[1].blocks)
      if (b.kind == blockDeleted) return true;
    return false;
  })) << "no deleted block";
  const Hunk del = d.model.hunks[2];
  ASSERT_EQ(del.B0, del.B1);
  d.GoToHunk(2);
  host->invalidate();
  dk.idle(std::chrono::milliseconds(300));
  // The painted frame holds the deleted lines' tint across the text area.
  const diffColors dc = d.sides[1].colors(d.eds[1]);
  ASSERT_TRUE(dk.settle([&] {
    host->invalidate();
    if (!host->last) return false;
    int rows = 0;
    for (const auto& op : host->last->Ops)
      if (op.Color == scene::Color{dc.deletedLine.R, dc.deletedLine.G, dc.deletedLine.B, dc.deletedLine.A} &&
          op.Rect.W > 400)
        ++rows;
    return rows >= del.A1 - del.A0;
  })) << "the deleted lines are not painted inline";
  if (h->conn->Detach) h->conn->Detach();
}

}  // namespace
}  // namespace vexa::editor
