#include <gtest/gtest.h>

#include "vexa/app.h"
#include "vexa/test_app_test.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"

namespace vexa {
namespace {

platform::MenuItem native(int64_t n, std::string name, std::string label, int type = platform::kNormal) {
  platform::MenuItem it;
  it.Native = n;
  it.Name = std::move(name);
  it.Label = std::move(label);
  it.Type = type;
  return it;
}

platform::ContextMenu request(double x, double y, bool pointer = true) {
  platform::ContextMenu r;
  r.Pointer = pointer;
  r.X = x;
  r.Y = y;
  r.Target.FrameURL = "https://page.example/";
  r.Items = {native(1, "openLink", "Open Link"), native(2, "copy", "Copy"), native(3, "", "", platform::kSeparator),
             native(4, "inspect", "Inspect Element")};
  return r;
}

TEST(VexaContextMenuChild, DISABLED_ListenersShapeTheMenu) {
  testing::runApp([](headless::Backend& hb) {
    auto w = NewWindow({});
    auto& h = hb.LastWindow()->handler();
    EXPECT_FALSE(h.HandlesContextMenu());
    std::function<void(ContextMenuEvent&)> edit;
    std::vector<std::string> links;
    w->Page()->OnContextMenu([&](ContextMenuEvent& e) {
      links.push_back(e.LinkURL);
      if (edit) edit(e);
    });
    int later = 0;
    w->Page()->OnContextMenu([&](ContextMenuEvent&) { later++; });
    EXPECT_TRUE(h.HandlesContextMenu());

    // Left as it is: the web view shows its own menu.
    auto r = h.ContextMenu(request(10, 10));
    EXPECT_TRUE(r.Default);
    // One entry hidden: the edited copy.
    edit = [](ContextMenuEvent& e) { e.Menu->ItemByID("copy")->SetVisible(false); };
    r = h.ContextMenu(request(10, 10));
    ASSERT_FALSE(r.Default);
    ASSERT_TRUE(r.Menu);
    EXPECT_FALSE(r.Menu->Items[1].Visible);
    EXPECT_EQ(r.Menu->Items[0].Native, 1) << "untouched entries keep their built-in actions";
    EXPECT_EQ(r.Menu->Items[0].Name, "openLink");
    // Own entries with a separator before them; the web view's entries stripped down to one:
    // separators are tidied, a repeated built-in entry appears once.
    edit = [](ContextMenuEvent& e) {
      e.Menu->Remove({"openLink", "inspect"});
      MenuItem sep, mine;
      sep.Type = "separator";
      mine.Label = "Search the Web";
      mine.Click = [](MenuItem&, Window*) {};
      e.Menu->Append({NewItem(std::move(sep)), NewItem(std::move(mine))});
      e.Menu->Append(contextItems({native(2, "copy", "Copy")}));
    };
    r = h.ContextMenu(request(10, 10));
    ASSERT_TRUE(r.Menu);
    std::vector<std::string> labels;
    for (const auto& it : r.Menu->Items) labels.push_back(it.Type == platform::kSeparator ? "---" : it.Label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Copy", "---", "Search the Web"}));
    // Prevented, or no menu: nothing is shown; later listeners still ran.
    later = 0;
    edit = [](ContextMenuEvent& e) { e.PreventDefault(); };
    r = h.ContextMenu(request(10, 10));
    EXPECT_FALSE(r.Default);
    EXPECT_FALSE(r.Menu);
    EXPECT_EQ(later, 1);
    edit = [](ContextMenuEvent& e) { e.Menu = nullptr; };
    r = h.ContextMenu(request(10, 10));
    EXPECT_FALSE(r.Default || r.Menu);
    edit = nullptr;

    // The page's recorded target serves a request at the same point (within 2 points at zoom
    // 1), once.
    links.clear();
    for (double x : {101.0, 103.0}) {
      platform::ContextTarget t;
      t.LinkURL = "https://link.example/";
      w->recordContextTarget(t, 100, 50);
      (void)h.ContextMenu(request(x, 50));
    }
    (void)h.ContextMenu(request(101, 50));
    EXPECT_EQ(links, (std::vector<std::string>{"https://link.example/", "", ""}));
    // At zoom 2 the points scale; a keyboard request always takes the recorded target.
    hb.LastWindow()->state().zoom = 2;
    links.clear();
    platform::ContextTarget t;
    t.LinkURL = "z";
    w->recordContextTarget(t, 50, 25);
    (void)h.ContextMenu(request(104, 46));
    w->recordContextTarget(t, 50, 25);
    (void)h.ContextMenu(request(105, 50));
    w->recordContextTarget(t, 0, 0);
    (void)h.ContextMenu(request(500, 500, false));
    EXPECT_EQ(links, (std::vector<std::string>{"z", "", "z"}));
  });
}
TEST(VexaContextMenu, ListenersShapeTheMenu) { testing::expectChild("VexaContextMenu", "ListenersShapeTheMenu"); }

}  // namespace
}  // namespace vexa
