/*
 * Exercises menus through the numbers their items receive and the copies pushed to a headless
 * backend. A setter or a click changes an item at once and queues an update on the main loop, so
 * the tests drain the loop before they look at what arrived. The fixture empties the menu hooks
 * for each test, which keeps the real role table out unless a test puts in a hook of its own.
 */
#include "vexa/menu.h"

#include <gtest/gtest.h>

#include "vexa/mainloop.h"
#include "vexa/test_backend_test.h"

namespace vexa {
namespace {

// The backend outlives a single test, so results are counted from a remembered start and the
// global hooks are put back afterwards.
class VexaMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    hb_ = &testing::testBackend();
    // Runs work still queued from earlier tests, so its updates land before start_ is taken.
    loop().drain();
    // Position in the backend's update list where this test begins; tests move it forward to leave
    // out their own preparation.
    start_ = hb_->Snapshot().updated_items.size();
    saved_ = menuHooks();
    // With no hooks set, a role brings neither default label nor action.
    menuHooks() = MenuHooks{};
  }
  void TearDown() override { menuHooks() = saved_; }
  MenuHooks saved_;
  // The item copies pushed to the backend since the test began.
  std::vector<platform::MenuItem> pushed() {
    // Updates wait in the loop's queue; without this the snapshot would lack the latest ones.
    loop().drain();
    auto all = hb_->Snapshot().updated_items;
    return {all.begin() + static_cast<std::ptrdiff_t>(start_), all.end()};
  }
  static MenuItemPtr item(std::string id, std::string type = "", std::string label = "") {
    MenuItem m;
    m.ID = std::move(id);
    m.Type = std::move(type);
    // An item without a label shows its ID, which keeps the tests short.
    m.Label = label.empty() ? m.ID : std::move(label);
    return NewItem(std::move(m));
  }
  headless::Backend* hb_ = nullptr;
  size_t start_ = 0;
};

TEST_F(VexaMenus, RadioGroupsEndAtOtherTypes) {
  auto a = item("a", "radio"), b = item("b", "radio"), sep = item("", "separator"), c = item("c", "radio"),
       d = item("d", "radio");
  // The separator splits the radio items into two groups, a with b and c with d.
  auto m = NewMenu({a, b, sep, c, d});
  a->SetChecked(true);
  c->SetChecked(true);
  // Checking d clears c, its neighbour in the group, while a stays checked on the other side of
  // the separator.
  d->SetChecked(true);
  EXPECT_TRUE(a->IsChecked());
  EXPECT_FALSE(c->IsChecked());
  EXPECT_TRUE(d->IsChecked());
  b->SetChecked(true);
  EXPECT_FALSE(a->IsChecked());
  EXPECT_TRUE(b->IsChecked());
  EXPECT_TRUE(d->IsChecked());
  // Unchecking never touches the others.
  b->SetChecked(false);
  // Clearing b leaves its group with no checked item; a does not come back.
  EXPECT_FALSE(a->IsChecked());
}

TEST_F(VexaMenus, RadioUpdatesGoOutCheckedItemFirst) {
  auto a = item("a", "radio"), b = item("b", "radio"), c = item("c", "radio"), sep = item("", "separator"),
       d = item("d", "radio");
  auto m = NewMenu({a, b, c, sep, d});
  d->SetChecked(true);
  (void)pushed();
  // Moves the start past the updates from checking d, so the next ones come from b alone.
  start_ = hb_->Snapshot().updated_items.size();
  b->SetChecked(true);
  auto p = pushed();
  ASSERT_EQ(p.size(), 3u) << "the item and the two others of its group, not the one behind the separator";
  EXPECT_EQ(p[0].ID, b->uid());
  EXPECT_TRUE(p[0].Checked);
  // After the checked item the others follow in menu order, a before c, and are sent although
  // neither was checked before.
  EXPECT_EQ(p[1].ID, a->uid());
  EXPECT_EQ(p[2].ID, c->uid());
  EXPECT_FALSE(p[1].Checked || p[2].Checked);
  EXPECT_TRUE(d->IsChecked());
}

// Clicks arrive as the number from uid(), the way a backend reports them, and the menu code finds
// the item behind it.
TEST_F(VexaMenus, ClicksByNumber) {
  auto box = item("box", "checkbox");
  auto r1 = item("r1", "radio"), r2 = item("r2", "radio");
  std::vector<std::string> clicked;
  r2->Click = [&](MenuItem& it, Window* w) {
    clicked.push_back(it.ID);
    // The click was reported without a window, and the callback must receive exactly that.
    EXPECT_EQ(w, nullptr);
  };
  auto m = NewMenu({box, r1, r2});
  loop().drain();
  start_ = hb_->Snapshot().updated_items.size();

  menuItemClicked(box->uid(), nullptr);
  EXPECT_TRUE(box->IsChecked());
  auto p = pushed();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].ID, box->uid());
  EXPECT_TRUE(p[0].Checked);
  menuItemClicked(box->uid(), nullptr);
  EXPECT_FALSE(box->IsChecked());
  // Two updates because start_ has not moved since before the first click: one for checking, one
  // for unchecking.
  EXPECT_EQ(pushed().size(), 2u);

  start_ = hb_->Snapshot().updated_items.size();
  menuItemClicked(r2->uid(), nullptr);
  EXPECT_TRUE(r2->IsChecked());
  p = pushed();
  ASSERT_EQ(p.size(), 2u);  // every member of the group
  EXPECT_EQ(p[0].ID, r2->uid());
  EXPECT_EQ(p[1].ID, r1->uid());
  // The second click changes no state but still runs the callback, hence r2 twice in the list
  // below.
  menuItemClicked(r2->uid(), nullptr);
  EXPECT_TRUE(r2->IsChecked());  // a checked radio item stays checked
  EXPECT_EQ(clicked, (std::vector<std::string>{"r2", "r2"}));
}

TEST_F(VexaMenus, RolesRunOnClick) {
  std::vector<std::string> roles;
  menuHooks().performRole = [&](const std::string& role, Window*) { roles.push_back(role); };
  MenuItem q;
  q.Role = "quit";
  auto qi = NewItem(q);
  auto m = NewMenu({qi, item("plain")});
  menuItemClicked(qi->uid(), nullptr);
  // The plain item has no role, so its click must leave the recorded list at the single entry
  // quit.
  menuItemClicked(m->Items()[1]->uid(), nullptr);
  EXPECT_EQ(roles, std::vector<std::string>{"quit"});
}

TEST_F(VexaMenus, DroppedItemClickDoesNothing) {
  int64_t id;
  int clicks = 0;
  {
    // The block holds the only references to the item and its menu; the number is kept outside to
    // be used after both are gone.
    auto it = item("gone");
    it->Click = [&](MenuItem&, Window*) { clicks++; };
    auto m = NewMenu({it});
    id = it->uid();
    ASSERT_NE(lookupMenuItem(id), nullptr);
  }
  // Shows that the registry does not keep items alive. A click that arrives late for such a number
  // is ignored.
  EXPECT_EQ(lookupMenuItem(id), nullptr);
  menuItemClicked(id, nullptr);
  EXPECT_EQ(clicks, 0);
}

TEST_F(VexaMenus, InsertClampsAndRemoveRecurses) {
  auto m = NewMenu({item("a"), item("b")});
  // Positions outside the menu are moved to its ends: -5 becomes the front and 99 the back.
  m->Insert(-5, item("first"));
  m->Insert(99, item("last"));
  auto ids = [](const MenuPtr& menu) {
    std::vector<std::string> out;
    for (const auto& it : menu->Items()) out.push_back(it->ID);
    return out;
  };
  EXPECT_EQ(ids(m), (std::vector<std::string>{"first", "a", "b", "last"}));

  MenuItem parent;
  parent.ID = "parent";
  parent.Submenu = std::vector<MenuItemPtr>{item("x"), item("keep"), item("")};
  auto p = NewItem(parent);
  m->Append({p, item("x"), item("")});
  ASSERT_EQ(m->ItemByID("keep"), p->subMenu()->Items()[1]);
  // Removal also goes into submenus, so both items named x disappear. An empty ID matches nothing,
  // so the two unnamed items stay.
  m->Remove({"x", ""});
  EXPECT_EQ(ids(m), (std::vector<std::string>{"first", "a", "b", "last", "parent", ""}));
  EXPECT_EQ(ids(p->subMenu()), (std::vector<std::string>{"keep", ""}));
  EXPECT_EQ(m->ItemByID("x"), nullptr);
}

TEST_F(VexaMenus, RoleDefaultsFillOnlyEmptyFields) {
  menuHooks().roleDefaults = [](const std::string& role) -> std::pair<std::string, std::string> {
    if (role == "copy") return {"Copy", "CmdOrCtrl+C"};
    return {role, ""};
  };
  MenuItem a, b;
  a.Role = "copy";
  b.Role = "copy";
  // A label set by the application wins over the default of its role.
  b.Label = "Duplicate text";
  auto ai = NewItem(a), bi = NewItem(b);
  auto m = NewMenu({ai, bi});
  auto copy = snapshot(m);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->Items[0].Label, "Copy");
  EXPECT_EQ(copy->Items[0].Accelerator, "CmdOrCtrl+C");
  EXPECT_EQ(copy->Items[1].Label, "Duplicate text");
  // Having its own label does not cost the item its role.
  EXPECT_EQ(copy->Items[1].Role, "copy");
}

TEST_F(VexaMenus, FrozenCopy) {
  MenuItem sub;
  sub.Label = "More";
  sub.Submenu = std::vector<MenuItemPtr>{item("s1", "checkbox")};
  auto subi = NewItem(sub);
  auto native = item("copyLink");
  auto dis = item("dis");
  dis->Disabled = true;
  dis->Hidden = true;
  auto m = NewMenu({native, item("", "separator"), subi, dis});
  // Gives the item a built-in action number, which the copy carries as long as the item has no
  // callback.
  setNativeNumber(native, 7);
  auto c = snapshot(m);
  ASSERT_TRUE(c);
  ASSERT_EQ(c->Items.size(), 4u);
  EXPECT_EQ(c->Items[0].ID, native->uid());
  EXPECT_EQ(c->Items[0].Native, 7);
  EXPECT_EQ(c->Items[0].Name, "copyLink");
  EXPECT_EQ(c->Items[1].Type, platform::kSeparator);
  EXPECT_EQ(c->Items[2].Type, platform::kSubmenu);
  ASSERT_TRUE(c->Items[2].Submenu);
  EXPECT_EQ(c->Items[2].Submenu->Items[0].Type, platform::kCheckbox);
  EXPECT_FALSE(c->Items[3].Enabled);
  EXPECT_FALSE(c->Items[3].Visible);
  EXPECT_FALSE(c->RightToLeft);
  // An item the application gave a callback runs that instead of the built-in action.
  native->Click = [](MenuItem&, Window*) {};
  EXPECT_EQ(snapshot(m)->Items[0].Native, 0);
  // No menu gives no copy, which callers can test for.
  EXPECT_FALSE(snapshot(nullptr));
}

TEST_F(VexaMenus, NumbersStayAcrossPreparation) {
  auto it = item("a");
  auto m1 = NewMenu({it});
  int64_t id = it->uid();
  auto m2 = NewMenu({it});
  EXPECT_EQ(it->uid(), id);
  // The item keeps its number but now names the second menu as its parent.
  EXPECT_EQ(it->parentMenu(), m2);
  auto later = item("b");
  NewMenu({later});
  // Numbers grow, so an item prepared later cannot take over one already given out here.
  EXPECT_GT(later->uid(), id);
}

TEST_F(VexaMenus, UnpreparedItemPushesNothing) {
  auto it = item("loose");
  // The item was never put into a menu: the label changes, but there is nothing to tell the
  // backend.
  it->SetLabel("changed");
  EXPECT_EQ(it->GetLabel(), "changed");
  EXPECT_TRUE(pushed().empty());
}

TEST_F(VexaMenus, SettersPushCopies) {
  auto it = item("a");
  auto m = NewMenu({it});
  it->SetLabel("Renamed");
  it->SetEnabled(false);
  auto p = pushed();
  // One update for each setter, in the order of the calls and not merged into one.
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].Label, "Renamed");
  EXPECT_FALSE(p[1].Enabled);
  EXPECT_FALSE(it->IsEnabled());
}

TEST_F(VexaMenus, RegistryForgetsDroppedItems) {
  auto keep = item("keep");
  auto km = NewMenu({keep});
  // These menus are dropped as soon as they are made and leave many dead entries behind; the item
  // still in use must be found afterwards.
  for (int i = 0; i < 600; i++) NewMenu({item("tmp")});
  EXPECT_EQ(lookupMenuItem(keep->uid()), keep);
}

TEST(VexaMenusDeathTest, PopupBeforeRun) {
  testing::testBackend();
  auto m = NewMenu({});
  // EXPECT_DEATH runs the statement in a child process and searches its error output for a regular
  // expression, so the literal parentheses are escaped.
  EXPECT_DEATH(m->Popup(nullptr),
               "vexa: Menu.Popup called before App.Run; call it once the application is ready \\(App.WhenReady\\)");
  EXPECT_DEATH(m->PopupAt(nullptr, 1, 2), "vexa: Menu.PopupAt called before App.Run");
}

}  // namespace
}  // namespace vexa
