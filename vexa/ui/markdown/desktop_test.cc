// The markdown view in a real window on an X server of the test's own: the code block's copy
// button puts the code on the clipboard and shows "Copied", and a selection dragged across a
// paragraph copies as plain text, HTML and markdown, read back with xclip.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/process.h"
#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/ui/api.h"
#include "vexa/ui/components.h"
#include "vexa/ui/deskhost_test.h"
#include "vexa/ui/engine.h"
#include "vexa/ui/markdown/view.h"
#include "vexa/ui/textlink.h"
#include "vexa/ui/window_host.h"

// X11 last: its macros would clash with the names above.
#include <gdk/gdkx.h>
#include <X11/Xlib.h>

// The leak sanitizer looks this function up by name; leaks with a frame in libfontconfig.so are
// left out of its report.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace vexa::ui::markdown {
namespace {

using gtkb::testing::desk;
using gtkb::testing::runOnDisplay;

// Added to layout positions to get the screen positions that xdotool needs.
constexpr int winX = 40, winY = 40;

// The build callback captures this and writes to vs, so an object must stay where it was made. The
// desk is declared first and so outlives the window and host.
struct viewOnDesk {
  desk d;
  std::shared_ptr<gtkb::window> w;
  std::shared_ptr<ui::testing::hostedWindow> h;
  std::shared_ptr<ui::windowHost> host;
  std::string src;
  Options o;
  viewState* vs = nullptr;

  explicit viewOnDesk(std::string text) : src(std::move(text)) {
    ui::testing::hostedSurface hs = ui::testing::openHosted(d, "markdown", winX, winY, 700, 500);
    w = hs.w;
    h = hs.h;
    ui::installSystemText();
    host = ui::windowHost::attach(
        [this](ui::Context& c) {
          ui::Scroll(c).Fill().Padding(16).Children([&] { vs = stateOf(View(c, src, &o)); });
        },
        h->conn);
    w->Show();
    w->Surface()->RequestFrame();
    // After this wait vs may be dereferenced: it stays null until the callback has built the view
    // once.
    EXPECT_TRUE(d.settle([&] { return w->onScreen() && vs != nullptr && !vs->elems.empty(); }))
        << "the view did not show";
    GdkWindow* gw = gtk_widget_get_window(gtk_widget_get_toplevel(w->widget()));
    // The later super+c goes to whichever window has the focus. X refuses to focus a window that
    // is not viewable, hence the wait above; XSync returns once the server has handled the
    // request.
    XSetInputFocus(GDK_WINDOW_XDISPLAY(gw), GDK_WINDOW_XID(gw), RevertToParent, CurrentTime);
    XSync(GDK_WINDOW_XDISPLAY(gw), False);
    d.idle(std::chrono::milliseconds(200));
  }
  ~viewOnDesk() {
    if (h->conn && h->conn->Detach) h->conn->Detach();
  }
  // Depth first with a stack of its own. Children are pushed first to last and popped from the
  // end, so among several matches the later sibling wins. A null root gives nullptr.
  ui::node* find(const std::function<bool(ui::node*)>& pred) {
    std::vector<ui::node*> todo{host->runtime().c.root};
    while (!todo.empty()) {
      ui::node* n = todo.back();
      todo.pop_back();
      if (n == nullptr) continue;
      if (pred(n)) return n;
      for (ui::node* c = n->first; c; c = c->next) todo.push_back(c);
    }
    return nullptr;
  }
  // xclip has to run beside this thread: the window in this process owns the clipboard and can
  // answer only while settle runs its events. The 12 seconds outlast xclip's 10, and got is read
  // only after the join. A failed run gives an empty string.
  std::string clipboard(const std::string& target) {
    std::atomic<bool> done = false;
    std::string got;
    std::thread reader([&] {
      base::ProcessSpec spec;
      spec.argv = {"xclip", "-selection", "clipboard", "-t", target, "-o"};
      spec.deadline = base::TimeAfter(base::SystemClock().Now(), std::chrono::seconds(10));
      auto r = base::RunProcess(spec);
      if (r) got = r->stdout_data;
      done = true;
    });
    d.settle([&] { return done.load(); }, std::chrono::seconds(12));
    reader.join();
    return got;
  }
  static std::string at(float v) { return std::to_string(static_cast<int>(v)); }
};

TEST(MarkdownDesktop, CopyButtonAndSelection) { runOnDisplay("MarkdownCopy"); }
// gtest passes over DISABLED_ tests unless told otherwise, so a plain run enters through the test
// above.
TEST(DesktopScenario, DISABLED_MarkdownCopy) {
  viewOnDesk v("Some **bold text** here.\n\n```go\nfunc main() {}\n```\n");
  ui::node* button = v.find([](ui::node* n) { return n->label == "Copy code"; });
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->st, nullptr);
  // The centre of the button: with x 600 and width 24 the click lands at 40 + 600 + 12 = 652.
  float bx = winX + button->st->x + button->st->w / 2, by = winY + button->st->y + button->st->h / 2;
  ASSERT_TRUE(desk::xdotool({"mousemove", viewOnDesk::at(bx), viewOnDesk::at(by), "click", "1"}));
  EXPECT_TRUE(v.d.settle([&] { return v.find([](ui::node* n) { return n->ls.text == "Copied"; }) != nullptr; }))
      << "the button did not turn to Copied";
  EXPECT_EQ(v.clipboard("UTF8_STRING"), "func main() {}\n");

  // Drag across the whole first paragraph, then copy.
  uint64_t para = 0;
  // Id 0 means that no element was found; if several belong to the block, the last is taken.
  for (const auto& e : v.vs->elems) {
    if (e.block == 1) para = e.id;
  }
  ASSERT_NE(para, 0u);
  ui::state* ps = v.host->runtime().stateOf(para);
  ASSERT_NE(ps, nullptr);
  float y = winY + ps->y + ps->h / 2;
  // The press lands one pixel inside the left edge and the release 40 past the right one, so the
  // first and last letters are both covered. The stop halfway gives the view a motion event while
  // the button is down.
  ASSERT_TRUE(desk::xdotool({"mousemove", viewOnDesk::at(winX + ps->x + 1), viewOnDesk::at(y), "mousedown", "1"}));
  v.d.idle(std::chrono::milliseconds(100));
  ASSERT_TRUE(desk::xdotool({"mousemove", viewOnDesk::at(winX + ps->x + ps->w / 2), viewOnDesk::at(y)}));
  v.d.idle(std::chrono::milliseconds(100));
  ASSERT_TRUE(desk::xdotool({"mousemove", viewOnDesk::at(winX + ps->x + ps->w + 40), viewOnDesk::at(y), "mouseup", "1"}));
  v.d.idle(std::chrono::milliseconds(200));
  ASSERT_TRUE(desk::xdotool({"key", "super+c"}));
  v.d.idle(std::chrono::milliseconds(200));
  // One copy serves all three targets: plain text loses the asterisks, markdown keeps them.
  EXPECT_EQ(v.clipboard("UTF8_STRING"), "Some bold text here.");
  EXPECT_EQ(v.clipboard("text/markdown"), "Some **bold text** here.");
  std::string html = v.clipboard("text/html");
  EXPECT_NE(html.find("<p>Some <strong>bold text</strong> here.</p>"), std::string::npos) << html;
}

}  // namespace
}  // namespace vexa::ui::markdown
