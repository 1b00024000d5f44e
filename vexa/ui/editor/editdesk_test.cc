// Editing in a code editor on a real X server: keys typed with xdotool reach the editor through
// the desktop backend and GTK's input method, the find bar takes a query, and copy and paste
// meet xclip on the clipboard. Each test starts its own Xvfb and runs its scenario
// (DesktopScenario.DISABLED_*) in a fresh process on it. The window shows the editor element
// with the editing side attached to it here: its input handler, input-method client and bars.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/process.h"
#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/ui/api.h"
#include "vexa/ui/components.h"
#include "vexa/ui/deskhost_test.h"
#include "vexa/ui/editor/languages.h"
#include "vexa/ui/editor/state.h"
#include "vexa/ui/window_host.h"

// X11 last: its macros would clash with the names above.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

namespace vexa::editor {
namespace {

using gtkb::testing::desk;
using gtkb::testing::runOnDisplay;

struct editorOnDesk {
  desk d;
  std::shared_ptr<gtkb::window> w;
  std::shared_ptr<ui::testing::hostedWindow> h;
  std::shared_ptr<ui::windowHost> host;
  State st;
  ui::Handle el;

  explicit editorOnDesk(std::string_view text = "", std::string_view base = {}) {
    st.Buffer = NewBuffer(text);
    if (base.data()) st.DiffBase = NewBuffer(base);
    st.Buffer->SetLanguage(LanguageNamed("Go"));
    st.TabSize = 4;
    st.Indent = IndentSpaces;
    ui::testing::hostedSurface hs = ui::testing::openHosted(d, "editor", 40, 40, 700, 400);
    w = hs.w;
    h = hs.h;
    platform::Surface* s = w->Surface();
    host = ui::windowHost::attach(
        [this](ui::Context& c) {
          ui::Box(c).Fill().Children([&] {
            View(c, st).Fill().Bind(&el);
          });
        },
        h->conn);
    w->Show();
    s->RequestFrame();
    EXPECT_TRUE(d.settle([&] { return w->onScreen(); })) << "the window did not show";
    GdkWindow* gw = gtk_widget_get_window(gtk_widget_get_toplevel(w->widget()));
    XSetInputFocus(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw), RevertToParent, CurrentTime);
    XSync(GDK_WINDOW_XDISPLAY(gw), False);
    d.idle(std::chrono::milliseconds(200));
    EXPECT_TRUE(d.settle([&] { return w->IsFocused(); })) << "the window did not get the keyboard";
    el.Focus();
    s->RequestFrame();
    EXPECT_TRUE(d.settle([&] { return st.ed.focused; })) << "the editor did not take focus";
  }
  ~editorOnDesk() {
    if (h->conn && h->conn->Detach) h->conn->Detach();
  }
  bool holds(const std::string& want) {
    return d.settle([&] { return st.Buffer->String() == want; });
  }
  std::string clipboard() {
    std::atomic<bool> done = false;
    std::string got;
    std::thread reader([&] {
      base::ProcessSpec spec;
      spec.argv = {"xclip", "-selection", "clipboard", "-o"};
      spec.deadline = base::TimeAfter(base::SystemClock().Now(), std::chrono::seconds(10));
      auto r = base::RunProcess(spec);
      if (r) got = r->stdout_data;
      done = true;
    });
    d.settle([&] { return done.load(); }, std::chrono::seconds(12));
    reader.join();
    return got;
  }
};

TEST(EditorDesktop, TypingIndentsAndCloses) { runOnDisplay("EditorTyping"); }
TEST(DesktopScenario, DISABLED_EditorTyping) {
  editorOnDesk e;
  ASSERT_TRUE(desk::xdotool({"type", "func f() {"}));
  ASSERT_TRUE(e.holds("func f() {}")) << "the editor holds \"" << e.st.Buffer->String() << "\"";
  ASSERT_TRUE(desk::xdotool({"key", "Return"}));
  ASSERT_TRUE(e.holds("func f() {\n    \n}")) << "the editor holds \"" << e.st.Buffer->String() << "\"";
  ASSERT_TRUE(desk::xdotool({"type", "return 1"}));
  EXPECT_TRUE(e.holds("func f() {\n    return 1\n}")) << "the editor holds \"" << e.st.Buffer->String() << "\"";
}

TEST(EditorDesktop, FindSelectsAMatch) { runOnDisplay("EditorFind"); }
TEST(DesktopScenario, DISABLED_EditorFind) {
  editorOnDesk e("alpha beta gamma beta");
  ASSERT_TRUE(desk::xdotool({"key", "super+f"}));
  ASSERT_TRUE(e.d.settle([&] { return e.st.ed.find.open; }));
  e.d.idle(std::chrono::milliseconds(200));
  ASSERT_TRUE(desk::xdotool({"type", "beta"}));
  // Typing the query selects the first match after the caret.
  ASSERT_TRUE(e.d.settle([&] { return e.st.Selection() == Selection{6, 10}; }))
      << e.st.ed.find.query << " " << e.st.Buffer->String() << " " << e.st.Selection().Anchor << " "
      << e.st.Selection().Head;
  // The command key's G steps to the next match while the bar is open.
  ASSERT_TRUE(desk::xdotool({"key", "super+g"}));
  EXPECT_TRUE(e.d.settle([&] { return e.st.Selection() == Selection{17, 21}; }))
      << e.st.Selection().Anchor << " " << e.st.Selection().Head << " query " << e.st.ed.find.query << " text "
      << e.st.Buffer->String() << " open " << e.st.ed.find.open << " focused " << e.st.ed.focused;
  // Return in the query steps on, wrapping to the first match; Shift and Return steps back.
  ASSERT_TRUE(desk::xdotool({"key", "Return"}));
  EXPECT_TRUE(e.d.settle([&] { return e.st.Selection() == Selection{6, 10}; }))
      << e.st.Selection().Anchor << " " << e.st.Selection().Head;
  ASSERT_TRUE(desk::xdotool({"key", "shift+Return"}));
  EXPECT_TRUE(e.d.settle([&] { return e.st.Selection() == Selection{17, 21}; }))
      << e.st.Selection().Anchor << " " << e.st.Selection().Head;
  EXPECT_TRUE(e.st.ed.find.open) << "and the bar stays";
  EXPECT_EQ(e.st.ed.find.query, "beta");
}

TEST(EditorDesktop, ClipboardAndUndo) { runOnDisplay("EditorClipboard"); }
TEST(DesktopScenario, DISABLED_EditorClipboard) {
  editorOnDesk e("hello");
  e.st.Select(0, 5);
  ASSERT_TRUE(desk::xdotool({"key", "super+c"}));
  e.d.idle(std::chrono::milliseconds(200));
  EXPECT_EQ(e.clipboard(), "hello");
  ASSERT_TRUE(desk::run({"sh", "-c", "printf ' world' | xclip -selection clipboard -i >/dev/null 2>&1 &"}));
  e.d.idle(std::chrono::milliseconds(300));
  ASSERT_TRUE(desk::xdotool({"key", "End", "super+v"}));
  EXPECT_TRUE(e.holds("hello world")) << "the editor holds \"" << e.st.Buffer->String() << "\"";
  ASSERT_TRUE(desk::xdotool({"key", "super+z"}));
  EXPECT_TRUE(e.holds("hello")) << "the editor holds \"" << e.st.Buffer->String() << "\"";
}

TEST(EditorDesktop, CodePointEntryAtTwoCarets) { runOnDisplay("EditorCompose"); }
TEST(DesktopScenario, DISABLED_EditorCompose) {
  editorOnDesk e("a\nb");
  e.st.SetSelections({{1, 1}, {3, 3}});
  ASSERT_TRUE(desk::xdotool({"key", "ctrl+shift+u"}));
  ASSERT_TRUE(desk::xdotool({"type", "e9"}));
  ASSERT_TRUE(desk::xdotool({"key", "space"}));
  EXPECT_TRUE(e.holds("a\u00e9\nb\u00e9")) << "the editor holds \"" << e.st.Buffer->String() << "\"";
}

TEST(EditorDesktop, RevertedChangeUndoesWithItsCaret) { runOnDisplay("EditorRevertUndo"); }
TEST(DesktopScenario, DISABLED_EditorRevertUndo) {
  editorOnDesk e("a\nB\nc\nD\ne", "a\nb\nc\nd\ne");
  // The caret goes to the start of the first changed line, and the change is reverted there.
  ASSERT_TRUE(desk::xdotool({"key", "Down"}));
  ASSERT_TRUE(e.d.settle([&] { return e.st.Selection() == Selection{2, 2}; })) << e.st.Selection().Head;
  ASSERT_TRUE(desk::xdotool({"key", "alt+super+z"}));
  ASSERT_TRUE(e.holds("a\nb\nc\nD\ne")) << "the editor holds \"" << e.st.Buffer->String() << "\"";
  // Undoing the revert brings the change back and the caret to where it stood.
  ASSERT_TRUE(desk::xdotool({"key", "super+z"}));
  ASSERT_TRUE(e.holds("a\nB\nc\nD\ne")) << "the editor holds \"" << e.st.Buffer->String() << "\"";
  EXPECT_TRUE(e.d.settle([&] { return e.st.Selections() == std::vector<Selection>{{2, 2}}; }))
      << "the caret is at " << e.st.Selection().Head;
}

TEST(EditorDesktop, BracketJumpFromALineStartCloser) { runOnDisplay("EditorBracketJump"); }
TEST(DesktopScenario, DISABLED_EditorBracketJump) {
  editorOnDesk e("call(\n)");
  // From just after the closer at the start of the last line, the jump lands on its opener.
  ASSERT_TRUE(desk::xdotool({"key", "super+Down"}));
  ASSERT_TRUE(e.d.settle([&] { return e.st.Cursor() == 7; })) << e.st.Cursor();
  ASSERT_TRUE(desk::xdotool({"key", "ctrl+m"}));
  EXPECT_TRUE(e.d.settle([&] { return e.st.Cursor() == 4; })) << "the caret is at " << e.st.Cursor();
}

}  // namespace
}  // namespace vexa::editor
