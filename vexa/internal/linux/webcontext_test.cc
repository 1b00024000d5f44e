// A page's context menu on a real X server: opened by a right click and by the Menu key,
// rewritten by the handler, and chosen from with the keyboard.

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include "vexa/internal/linux/web_test.h"
#include "vexa/internal/linux/webview.h"
#include "vexa/internal/linux/xinput_test.h"

namespace vexa::gtkb {
namespace {

using testing::desk;
using testing::evalNow;
using testing::runWebOnDisplay;
using testing::settleWeb;

// Keeps a copy of each request and each clicked ID, so a step can tell a new event by the growth
// of a count. The steps swap the answer function as they go; while it is empty, the reply is a
// default-constructed response.
class menuRecorder : public testing::webRecorder {
 public:
  std::vector<platform::ContextMenu> asked;
  std::vector<int64_t> clicked;
  std::function<platform::ContextMenuResponse(const platform::ContextMenu&)> answer;

  bool HandlesContextMenu() override { return true; }
  platform::ContextMenuResponse ContextMenu(const platform::ContextMenu& m) override {
    asked.push_back(m);
    return answer ? answer(m) : platform::ContextMenuResponse{};
  }
  void MenuItemClicked(int64_t id) override { clicked.push_back(id); }
};

void tap(unsigned keysym) {
  testing::xKey(testing::xKeycode(keysym), true);
  testing::xKey(testing::xKeycode(keysym), false);
}

// A menu of the toolkit on screen.
bool menuShown() {
  // GTK 3 puts each menu in a popup toplevel of its own, and that toplevel can outlive the menu's
  // time on screen. Hence the test for being mapped: without it a menu already closed would still
  // count.
  bool shown = false;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l != nullptr; l = l->next) {
    auto* w = GTK_WIDGET(l->data);
    if (gtk_window_get_window_type(GTK_WINDOW(w)) != GTK_WINDOW_POPUP || !gtk_widget_get_mapped(w)) continue;
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
    if (child != nullptr && GTK_IS_MENU(child)) shown = true;
  }
  // Only the list is the caller's to free; the windows in it belong to GTK.
  g_list_free(tops);
  return shown;
}

// The result points into the given vector, which lets a caller work out the item's index from it;
// null when no item has the name.
const platform::MenuItem* named(const std::vector<platform::MenuItem>& items, const std::string& name) {
  for (const auto& m : items) {
    if (m.Name == name) return &m;
  }
  return nullptr;
}

// The wait runs the main loop until the clipboard's owner replies, so other events are handled
// during this call. No text at all reads as an empty string, the same as a cleared clipboard.
std::string clipboardText() {
  gchar* t = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  std::string s = t != nullptr ? t : "";
  g_free(t);
  return s;
}

TEST(Desktop, PageContextMenus) { runWebOnDisplay("PageContextMenus"); }
// The DISABLED_ prefix keeps gtest from running the scenario in an ordinary run; the test above
// asks for it by name.
TEST(DesktopScenario, DISABLED_PageContextMenus) {
  base::testutil::TempDir tmp("vexa-webcontext");
  testing::httpServer srv;
  ASSERT_TRUE(srv.start(tmp.path()));
  desk d;
  platform::WindowOptions o;
  o.Width = 400;
  o.Height = 300;
  o.UseContentSize = true;
  auto h = std::make_shared<menuRecorder>();
  auto got = d.b->NewWindow(o, h);
  ASSERT_TRUE(got.has_value());
  auto w = std::dynamic_pointer_cast<window>(*got);
  w->Show();
  // With no margins and 40px type, each paragraph is one line a little over 40px tall: y 25 falls
  // on the text and y 70 on the link.
  w->Page().LoadHTML(
      "<html><body style='margin:0'><p id=t style='margin:0;font-size:40px'>hello world</p>"
      "<p style='margin:0;font-size:40px'><a href='https://example.com/x'>a link</a></p></body></html>",
      srv.url("/m"));
  ASSERT_TRUE(settleWeb(d, [&] { return h->loads == 1; }));
  testing::xFocus(w->widget());
  // Key presses go to the focused window, so no key is sent before the focus has arrived.
  ASSERT_TRUE(d.settle([&] { return gtk_window_has_toplevel_focus(w->gtk()); }));
  auto selectText = [&] {
    evalNow(d, w->Page(),
            "var r = document.createRange(); r.selectNodeContents(document.getElementById('t'));"
            "getSelection().removeAllRanges(); getSelection().addRange(r); 1");
  };
  // Opens the menu, waits for the handler's question and, when shown, for the menu.
  auto open = [&](bool pointer, bool expectMenu) {
    // Counted before the input, so that an earlier request cannot pass for the new one. With
    // expectMenu false, true means only that the handler was asked; the caller still has to check
    // that no menu came up.
    size_t before = h->asked.size();
    platform::Rect c = w->ContentBounds();
    if (pointer) {
      testing::xMove(c.X + 60, c.Y + 25);
      testing::xButton(3, true);
      testing::xButton(3, false);
    } else {
      tap(XK_Menu);
    }
    bool ok = settleWeb(d, [&] { return h->asked.size() > before; });
    if (ok && expectMenu) ok = d.settle(menuShown);
    return ok;
  };
  // Nothing is selected in a newly opened menu, so one Down lands on the first item. The menu
  // closing does not prove that the action has run: callers wait for its effect separately.
  auto chooseFirst = [&] {
    tap(XK_Down);
    tap(XK_Return);
    return d.settle([] { return !menuShown(); });
  };
  // Polled, because WebKit copies asynchronously and the text may land after the menu is gone.
  auto copied = [&](const std::string& want) {
    return d.settle([&] { return clipboardText() == want; });
  };
  // Run before each copy, or text left by an earlier step would satisfy the check.
  auto clearClipboard = [] { gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), "", 0); };

  // A right click: the pointer is where it was; WebKit's items come reversed, with an
  // application item after them, so that its copy moves from the top.
  selectText();
  clearClipboard();
  h->answer = [](const platform::ContextMenu& m) {
    platform::ContextMenuResponse r;
    // The menu in the answer is read only when Default is false; otherwise WebKit's own menu stays
    // as it is.
    r.Default = false;
    platform::Menu menu;
    platform::MenuItem app;
    app.ID = 41;
    app.Label = "Mine first";
    menu.Items.push_back(app);
    for (auto it = m.Items.rbegin(); it != m.Items.rend(); ++it) menu.Items.push_back(*it);
    r.Menu = menu;
    return r;
  };
  ASSERT_TRUE(open(true, true));
  // A reference into the recorder's vector, which the next request may reallocate: use it only
  // before another menu is opened.
  const auto& first = h->asked.back();
  EXPECT_TRUE(first.Pointer);
  EXPECT_NEAR(first.X, 60, 1);
  EXPECT_NEAR(first.Y, 25, 1);
  // Over selected text WebKit cannot tell the selection: the page completes the target.
  EXPECT_FALSE(first.Complete);
  EXPECT_EQ(first.Target.LinkURL, "");
  EXPECT_FALSE(first.Target.Editable);
  ASSERT_NE(named(first.Items, "copy"), nullptr);
  EXPECT_EQ(named(first.Items, "copy")->Label, "Copy") << "labels are plain text";
  // Native numbers count from one in menu order: copy at index 0 has number 1, and the refill
  // looks up natives[number - 1].
  EXPECT_EQ(named(first.Items, "copy")->Native, 1 + (named(first.Items, "copy") - first.Items.data()));
  ASSERT_EQ(first.Items.front().Name, "copy") << "WebKit's copy comes first";
  tap(XK_Up);  // the last item: WebKit's copy
  tap(XK_Return);
  ASSERT_TRUE(d.settle([] { return !menuShown(); }));
  EXPECT_TRUE(copied("hello world")) << clipboardText();
  EXPECT_TRUE(h->clicked.empty());

  // From the keyboard: no pointer; an application item reports its ID.
  gtk_widget_grab_focus(w->page()->widget());
  h->answer = [](const platform::ContextMenu&) {
    platform::ContextMenuResponse r;
    r.Default = false;
    platform::MenuItem app;
    app.ID = 42;
    app.Label = "Mine";
    r.Menu = platform::Menu{{app}};
    return r;
  };
  ASSERT_TRUE(open(false, true));
  // A key event is not a button event, so no position is worked out and X and Y keep their zeros.
  EXPECT_FALSE(h->asked.back().Pointer);
  EXPECT_EQ(h->asked.back().X, 0);
  EXPECT_EQ(h->asked.back().Y, 0);
  ASSERT_TRUE(chooseFirst());
  ASSERT_TRUE(d.settle([&] { return h->clicked.size() == 1; }));
  EXPECT_EQ(h->clicked[0], 42);

  // An application item with the copy role, and WebKit's copy retitled, both copy.
  struct {
    const char* what;
    bool role;
  } copies[] = {{"role", true}, {"retitled", false}};
  for (const auto& c : copies) {
    selectText();
    clearClipboard();
    // Captured by value below, since the lambda is stored in the recorder and called later.
    bool role = c.role;
    h->answer = [role](const platform::ContextMenu& m) {
      platform::ContextMenuResponse r;
      r.Default = false;
      platform::MenuItem it;
      if (role) {
        it.ID = 7;
        it.Role = "copy";
      } else if (const auto* copy = named(m.Items, "copy")) {
        // The copied item keeps its Native number, so only the changed label sets it apart from
        // WebKit's own.
        it = *copy;
      }
      it.Label = "Take it";
      r.Menu = platform::Menu{{it}};
      return r;
    };
    ASSERT_TRUE(open(true, true)) << c.what;
    ASSERT_TRUE(chooseFirst()) << c.what;
    EXPECT_TRUE(copied("hello world")) << c.what << ": " << clipboardText();
  }
  // The one click is still that of item 42; ID 7 was never reported.
  EXPECT_EQ(h->clicked.size(), 1u) << "role items keep their own action";

  // An empty answer shows nothing.
  h->answer = [](const platform::ContextMenu&) {
    platform::ContextMenuResponse r;
    r.Default = false;
    r.Menu = platform::Menu{};
    return r;
  };
  ASSERT_TRUE(open(true, false));
  // Nothing signals that a menu will not appear, so the loop runs for a while to give a wrong one
  // time to show.
  d.idle(std::chrono::milliseconds(300));
  EXPECT_FALSE(menuShown());

  // Over a link with nothing selected, WebKit knows the whole target.
  evalNow(d, w->Page(), "getSelection().removeAllRanges(); 1");
  // Done by hand because open always clicks at 60, 25, which is on the text and not the link.
  size_t before = h->asked.size();
  platform::Rect c = w->ContentBounds();
  testing::xMove(c.X + 30, c.Y + 70);
  testing::xButton(3, true);
  testing::xButton(3, false);
  ASSERT_TRUE(settleWeb(d, [&] { return h->asked.size() > before; }));
  const auto& link = h->asked.back();
  EXPECT_TRUE(link.Complete);
  EXPECT_EQ(link.Target.LinkURL, "https://example.com/x");
  EXPECT_EQ(link.Target.LinkText, "a link");
  EXPECT_EQ(link.Target.ImageURL, "");
  EXPECT_FALSE(link.Target.Editable);
  w->Close();
}

}  // namespace
}  // namespace vexa::gtkb
