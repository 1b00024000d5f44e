#include "vexa/internal/linux/webmenu.h"

#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

namespace vexa::gtkb {
namespace {

TEST(WebMenu, ActionNames) {
  struct {
    int action;
    const char* name;
  } cases[] = {
      {WEBKIT_CONTEXT_MENU_ACTION_COPY, "copy"},
      {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, "copyLink"},
      {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, "back"},
      {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, "inspect"},
      {WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT, "pasteAndMatchStyle"},
      {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, "downloadMedia"},
      {WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI, "insert-emoji"},  // no short name: the nick
      {WEBKIT_CONTEXT_MENU_ACTION_CUSTOM, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(contextActionName(c.action), c.name) << c.action;
}

TEST(WebMenu, Labels) {
  struct {
    const char* engine;
    const char* plain;
  } cases[] = {{"_Copy", "Copy"}, {"Open _Link", "Open Link"}, {"snake__case", "snake_case"}, {"end_", "end"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(plainLabel(c.engine), c.plain) << c.engine;
  for (const char* plain : {"Copy", "snake_case", "__", ""}) EXPECT_EQ(plainLabel(engineLabel(plain)), plain) << plain;
  EXPECT_EQ(engineLabel("a_b"), "a__b");
}

// Application items with an edit role keep the engine's own action; other roles have none.
TEST(WebMenu, RoleActions) {
  struct {
    const char* role;
    int action;
  } cases[] = {
      {"copy", WEBKIT_CONTEXT_MENU_ACTION_COPY},
      {"pasteAndMatchStyle", WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT},
      {"selectAll", WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL},
      {"undo", 0},
      {"reload", 0},  // a stock name, but not an edit role
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(contextRoleAction(c.role), c.action) << c.role;
}

nativeItem item(int action, const char* label) {
  nativeItem n;
  n.action = action;
  n.label = label;
  return n;
}

// Back, a separator, Copy, and a checkable item in a submenu of Spelling.
std::vector<nativeItem> engineMenu() {
  nativeItem back = item(WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, "Back");
  nativeItem sep;
  sep.separator = true;
  nativeItem copy = item(WEBKIT_CONTEXT_MENU_ACTION_COPY, "Copy");
  nativeItem spell = item(WEBKIT_CONTEXT_MENU_ACTION_FONT_MENU, "Font");
  nativeItem bold = item(WEBKIT_CONTEXT_MENU_ACTION_BOLD, "Bold");
  bold.checkable = true;
  bold.checked = true;
  spell.submenu = std::vector<nativeItem>{bold};
  nativeItem hidden = item(WEBKIT_CONTEXT_MENU_ACTION_RELOAD, "Reload");
  hidden.visible = false;
  hidden.enabled = false;
  return {back, sep, copy, spell, hidden};
}

TEST(WebMenu, DescribesDepthFirst) {
  auto menu = engineMenu();
  std::vector<const nativeItem*> natives;
  auto d = describeContext(menu, natives);
  ASSERT_EQ(natives.size(), 6u);
  ASSERT_EQ(d.size(), 5u);
  EXPECT_EQ(d[0].Native, 1);
  EXPECT_EQ(d[0].Name, "back");
  EXPECT_EQ(d[1].Type, 1);
  EXPECT_TRUE(d[1].Label.empty());
  EXPECT_EQ(d[2].Native, 3);
  EXPECT_EQ(d[3].Type, 2);
  EXPECT_EQ(d[3].Name, "font-menu");
  ASSERT_TRUE(d[3].Submenu);
  EXPECT_EQ(d[3].Submenu->Items[0].Native, 5) << "a submenu's items come right after their item";
  EXPECT_EQ(d[3].Submenu->Items[0].Type, 3);
  EXPECT_TRUE(d[3].Submenu->Items[0].Checked);
  EXPECT_EQ(d[4].Native, 6);
  EXPECT_FALSE(d[4].Visible);
  EXPECT_FALSE(d[4].Enabled);
  EXPECT_EQ(natives[4]->label, "Bold");
  EXPECT_EQ(indexContext(d).size(), 6u);
}

TEST(WebMenu, RewritesTheAnswer) {
  auto menu = engineMenu();
  std::vector<const nativeItem*> natives;
  auto d = describeContext(menu, natives);
  auto was = indexContext(d);
  using k = contextEntry;
  auto kinds = [](const std::vector<contextEntry>& es) {
    std::vector<int> out;
    for (const auto& e : es) out.push_back(e.kind);
    return out;
  };

  // Copy first, Back after: the natives stay themselves.
  auto r = rewriteContext({d[2], d[0]}, was, natives.size());
  EXPECT_EQ(kinds(r), (std::vector<int>{k::native, k::native}));
  EXPECT_EQ(r[0].number, 3);
  EXPECT_EQ(r[1].number, 1);

  // A hidden item is absent; an unknown number and an item of the app's own are the app's.
  platform::MenuItem hiddenCopy = d[2];
  hiddenCopy.Visible = false;
  platform::MenuItem stranger = d[0];
  stranger.Native = 99;
  platform::MenuItem own;
  own.ID = 7;
  own.Label = "Mine";
  r = rewriteContext({hiddenCopy, stranger, own}, was, natives.size());
  EXPECT_EQ(kinds(r), (std::vector<int>{k::app, k::app}));
  EXPECT_EQ(r[1].item.ID, 7);

  // What the engine cannot change on its own items.
  platform::MenuItem off = d[0];
  off.Enabled = false;
  platform::MenuItem renamed = d[2];
  renamed.Label = "Copy text";
  r = rewriteContext({off, d[1], renamed}, was, natives.size());
  EXPECT_EQ(kinds(r), (std::vector<int>{k::disabled, k::separator, k::retitled}));
  EXPECT_EQ(r[2].number, 3);
  EXPECT_EQ(r[2].item.Label, "Copy text");

  // A changed check mark or shortcut on the engine's own item is dropped: the item stays the
  // engine's, with its action.
  platform::MenuItem unchecked = d[3].Submenu->Items[0];
  unchecked.Checked = false;
  platform::MenuItem keyed = d[2];
  keyed.Accelerator = "CmdOrCtrl+C";
  r = rewriteContext({unchecked, keyed}, was, natives.size());
  EXPECT_EQ(kinds(r), (std::vector<int>{k::native, k::native}));
  EXPECT_EQ(r[0].number, 5);
  EXPECT_EQ(r[1].number, 3);

  // Submenus are rewritten with their items.
  r = rewriteContext({d[3]}, was, natives.size());
  ASSERT_TRUE(r[0].hasSubmenu);
  EXPECT_EQ(r[0].submenu[0].number, 5);

  // Nothing left: nothing shows.
  EXPECT_TRUE(rewriteContext({hiddenCopy}, was, natives.size()).empty());
  EXPECT_TRUE(rewriteContext({}, was, natives.size()).empty());
}

}  // namespace
}  // namespace vexa::gtkb
