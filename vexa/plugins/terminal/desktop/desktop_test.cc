// A framework window with the terminal view attached to a pane of the stand-in daemon, on
// the desktop backend and an X server of the test's own. The window's pixels, read from the
// X server and from the content's capture, show each row of the emulator's screen in its row
// with the cursor beside its prompt, and the pane's grid is the one the view or the far side
// decided (`stty size` in the pane agrees).

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>

#include "base/format.h"
#include "base/process.h"
#include "base/textutil.h"
#include "base/testutil/testutil.h"
#include "internal/dravo/client/stream.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/xinput_test.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/plugins/terminal/picture_test.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"
#include "vexa/plugins/terminal/window_paint.h"
#include "vexa/ui/window_host.h"
#include "vexa/window.h"

// fontconfig keeps a little of the machine's configuration it parses (the text engine loads
// it once for the process); that is fontconfig's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace vexa::terminal {
namespace {

namespace sk = standin::kelvo::testing;
namespace dc = dravo::client;

// The pane stream as the terminal's connection; the far side decides the grid.
class paneConn final : public Conn, public PixelResizer {
 public:
  explicit paneConn(std::shared_ptr<dc::Stream> s) : s_(std::move(s)) {}
  base::Result<size_t> Read(char* dst, size_t n) override {
    auto got = s_->Read(dst, n);
    if (got && *got == 0) return base::Err(base::Error("end of the pane"));
    return got;
  }
  base::Status Write(std::string_view p) override { return s_->Write(p).err; }
  base::Status Close() override { return s_->Close(); }
  base::Status ResizePixels(int cols, int rows, int cellW, int cellH) override {
    return s_->ResizePixels(cols, rows, cellW, cellH);
  }

 private:
  std::shared_ptr<dc::Stream> s_;
};

bool pump(const std::function<bool()>& ok, std::chrono::seconds limit = std::chrono::seconds(15)) {
  for (auto until = std::chrono::steady_clock::now() + limit; !ok();) {
    if (std::chrono::steady_clock::now() > until) return false;
    backend().Step();
  }
  return true;
}

bool xdotool(std::vector<std::string> args) {
  base::ProcessSpec spec;
  spec.argv = std::move(args);
  spec.argv.insert(spec.argv.begin(), "xdotool");
  spec.deadline = base::TimeAfter(base::SystemClock().Now(), std::chrono::seconds(20));
  auto r = base::RunProcess(spec);
  EXPECT_TRUE(r && r->Success()) << (r ? r->stderr_data : r.error().Message());
  return r && r->Success();
}

// Runs a program and returns what it printed; must: its failure fails the test.
std::string run(std::vector<std::string> argv, std::optional<std::string> in = std::nullopt, bool must = true) {
  base::ProcessSpec spec;
  spec.argv = std::move(argv);
  spec.stdin_data = std::move(in);
  spec.deadline = base::TimeAfter(base::SystemClock().Now(), std::chrono::seconds(20));
  auto r = base::RunProcess(spec);
  if (must) {
    EXPECT_TRUE(r && r->Success()) << (r ? r->stderr_data : r.error().Message());
  }
  return r && r->Success() ? r->stdout_data : std::string();
}

// Whether the pane's text holds the text.
bool shows(Terminal& t, const std::string& text) {
  return pump([&] { return t.Text().find(text) != std::string::npos; });
}

// Who decides the pane's grid: the daemon, from the leases of the streams shown (the app's
// way: the view asks, and the owner follows the daemon's reports), or the view.
enum class grid { farSide, view };

// Eight-aligned, so that its atomic is lock-free without libatomic under clang.
struct alignas(8) cells {
  int cols = 0, rows = 0;
  bool operator==(const cells&) const = default;
};
void PrintTo(const cells& c, std::ostream* os) { *os << c.cols << "x" << c.rows; }

// A scenario's window: the terminal, its view and window, the X window and drawing area, and
// the pane's id.
struct paneWindow {
  Terminal& t;
  view& v;
  ui::windowHost& host;
  std::string win;
  GtkWidget* area = nullptr;
  std::string pane;
  // The last grid the daemon reported for the pane.
  std::shared_ptr<std::atomic<cells>> reported;
};

// A shell in a pane of the stand-in daemon, shown by a terminal in a framework window of
// the desktop backend; body runs once the shell's prompt shows and the window has the focus.
void withPane(Options o, grid by, const std::function<void(paneWindow&)>& body) {
  base::testutil::TempDir tmp("vexa-terminal-desktop");
  base::testutil::ScopedEnv env({"XDG_RUNTIME_DIR", "KELVO_SOCKET", "KELVO_SERVER", "HOME", "VEXA_GHOSTTY_VT"});
  env.Set("XDG_RUNTIME_DIR", tmp.path() + "/run");
  env.Set("HOME", tmp.path() + "/home");
  env.Unset("KELVO_SOCKET");
  env.Unset("KELVO_SERVER");
  env.Set("VEXA_GHOSTTY_VT", GHOSTTY_VT_LIB);
  sk::DaemonProcess daemon(sk::BaseEnv(tmp.path()), tmp.path() + "/run/kelvo/kelvo.sock");
  ASSERT_TRUE(daemon.Start()) << "the stand-in daemon did not start";
  auto c = dc::Connect(true);
  ASSERT_TRUE(c) << c.error().Message();
  dc::setCurrent(*c);
  auto made = (*c)->verb("new-session", base::json::Object{{"name", "echo"}, {"command", base::json::Array{"sh"}}});
  ASSERT_TRUE(made) << made.error().Message();
  base::json::Value reply;
  ASSERT_TRUE(base::json::Unmarshal(made->text, reply));
  std::string pane = reply["window"].string_value();
  std::string sid = reply["session_id"].string_value();
  {
    dc::stateKeeper& st = (*c)->state();
    std::lock_guard lock(st.mu);
    st.sessionName[sid] = "echo";
    st.paneSession[pane] = sid;
  }
  // The window shows the session, as the app tells its client: the daemon sizes a pane by
  // the leases of the streams on screen.
  dc::setView(**c, sid);
  auto stream = dc::AttachVia(dc::Local(true), pane);
  ASSERT_TRUE(stream) << stream.error().Message();

  o.Conn = std::make_shared<paneConn>(*stream);
  o.ResizeByConn = by == grid::farSide;
  auto term = Terminal::New(std::move(o));
  ASSERT_TRUE(term) << term.error().Message();
  std::shared_ptr<Terminal> t = *term;
  auto reported = std::make_shared<std::atomic<cells>>(cells{});
  (*stream)->OnResized = [weak = std::weak_ptr<Terminal>(t), reported, by](int cols, int rows) {
    reported->store({cols, rows});
    if (auto self = weak.lock(); self && by == grid::farSide) self->Resize(cols, rows);
  };

  SetBackendFactory(gtkb::NewBackend);
  App().WhenReady([&] {
    auto content = ui::View([&](ui::Context& ctx) { View(ctx, t).AutoFocus().Fill(); });
    auto w = NewWindow({.Title = "terminal", .Width = 480, .Height = 200, .UseContentSize = true, .X = 40, .Y = 40,
                        .Content = content});
    // However the body ends, the window closes and the application stops.
    struct ending {
      std::function<void()> fn;
      ~ending() { fn(); }
    } end{[&] {
      w->Close();
      App().Quit();
    }};
    ASSERT_EQ(content->hosts().size(), 1u);
    ui::windowHost& host = *content->hosts()[0];
    // A window without the toolkit's painter draws its terminals itself.
    useWindowPaint(host.runtime(), text::shared());
    host.invalidate();
    auto* gw = reinterpret_cast<GtkWidget*>(w->NativeHandle());
    ASSERT_NE(gw, nullptr);
    GtkWidget* area = gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(gw))));
    ASSERT_TRUE(pump([&] { return view::of(*t) != nullptr && view::of(*t)->paints > 0 && gtk_widget_get_mapped(area); }));
    ASSERT_TRUE(pump([&] { return t->Text().find('$') != std::string::npos; })) << "no prompt: " << t->Text();
    std::string id = run({"xdotool", "search", "--sync", "--name", "^terminal$"});
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    if (size_t nl = id.find('\n'); nl != std::string::npos) id.resize(nl);
    // Typed keys reach the window, and its cursor is a block.
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", id}));
    ASSERT_TRUE(pump([&] { return view::of(*t)->focused; }));
    paneWindow pw{*t, *view::of(*t), host, id, area, pane, reported};
    body(pw);
  });
  auto st = App().Run();
  EXPECT_TRUE(st) << st.error().Message();
  (void)t->Close();
  (void)(*c)->Close();
}

// A cursor that does not blink, so that every settled frame shows it.
Options steady() {
  Options o;
  o.NoBlink = true;
  return o;
}

// A screen row as text, without its trailing blanks.
std::string rowText(const screenRows& s, int y) {
  if (y < 0 || static_cast<size_t>(y) >= s.rows.size()) return {};
  std::string out;
  for (char32_t cp : s.rows[static_cast<size_t>(y)]) out += cp == 0 || cp > 0x7e ? ' ' : static_cast<char>(cp);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The first screen row whose text is text, or -1.
int rowOf(const screenRows& s, const std::string& text) {
  for (int y = 0; static_cast<size_t>(y) < s.rows.size(); ++y) {
    if (rowText(s, y) == text) return y;
  }
  return -1;
}

// Whether the window's frame settles on the emulator's screen: the X server's pixels and the
// renderer's capture both show each row's text in its row and the cursor in its cell.
::testing::AssertionResult settles(paneWindow& w) {
  std::string want, x, cap;
  bool ok = pump([&] {
    want = wantedPicture(screenOf(w.t), w.v);
    int width = 0, height = 0;
    std::vector<uint8_t> px = gtkb::testing::xGrab(w.area, width, height);
    x = px.empty() ? std::string() : drawnPicture(px.data(), width, height, w.v);
    if (x != want) return false;
    vexa::surface::Capture c = w.host.capture();
    cap = c.Width > 0 ? drawnPicture(c.Pixels.data(), c.Width, c.Height, w.v) : std::string();
    return cap == want;
  });
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the emulator's screen:\n" << want << "the X server's pixels:\n" << x
                                       << "the capture:\n" << cap;
}

// Whether the shell waits for the next command: the cursor after a prompt below row y.
bool prompted(const screenRows& s, int y) { return s.cursorY > y && rowText(s, s.cursorY) == "$"; }

// The pane's size as `stty size` run in it prints it, once the shell prompts again (input
// sent before would be echoed ahead of the prompt). tag tells the runs apart.
cells sttySize(paneWindow& w, const std::string& tag) {
  w.t.Send("echo " + tag + " $(stty size)\n");
  cells got;
  EXPECT_TRUE(pump([&] {
    screenRows s = screenOf(w.t);
    for (int y = 0; static_cast<size_t>(y) < s.rows.size(); ++y) {
      std::string row = rowText(s, y);
      int rows = 0, cols = 0;
      if (row.starts_with(tag + " ") && std::sscanf(row.c_str() + tag.size(), "%d %d", &rows, &cols) == 2) {
        got = {cols, rows};
        return prompted(s, y);
      }
    }
    return false;
  })) << "no size from stty: " << w.t.Text();
  return got;
}

// The view's grid, and the terminal's.
cells gridOf(const view& v) { return {v.cols, v.rows}; }
cells sizeOf(Terminal& t) {
  auto [cols, rows] = t.Size();
  return {cols, rows};
}

// The middle of a cell in window points, as xdotool's coordinates.
std::vector<std::string> at(const view& v, int col, int row) {
  float x = (static_cast<float>(v.ox) + (static_cast<float>(col) + 0.5f) * static_cast<float>(v.cellW)) / v.scale;
  float y = (static_cast<float>(v.oy) + (static_cast<float>(row) + 0.5f) * static_cast<float>(v.cellH)) / v.scale;
  return {std::to_string(static_cast<int>(x)), std::to_string(static_cast<int>(y))};
}

TEST(TerminalDesktop, TypedCommandEchoesInTheWindow) { gtkb::testing::runOnDisplay("TerminalEcho"); }
TEST(TerminalDesktop, AProgramsClipboardWriteReachesOtherClients) { gtkb::testing::runOnDisplay("ClipboardWrite"); }
TEST(TerminalDesktop, AClipboardReadIsAllowedFromThePromptsKeys) { gtkb::testing::runOnDisplay("ClipboardPrompt"); }
TEST(TerminalDesktop, AProgramReadsBackTheClipboardItWrote) { gtkb::testing::runOnDisplay("ClipboardReadBack"); }
TEST(TerminalDesktop, AClickReachesAProgramTrackingTheMouse) { gtkb::testing::runOnDisplay("MouseReport"); }
TEST(TerminalDesktop, SuperClickOpensALinkThroughTheOwner) { gtkb::testing::runOnDisplay("LinkOpen"); }
TEST(TerminalDesktop, TheViewsGridReachesTheEmulatorAndThePane) { gtkb::testing::runOnDisplay("ViewGrid"); }
TEST(TerminalDesktop, TheFarSideDecidesTheGridTheViewAskedFor) { gtkb::testing::runOnDisplay("FarSideGrid"); }

TEST(DesktopScenario, DISABLED_ClipboardWrite) {
  withPane({}, grid::farSide, [](paneWindow& w) {
    Terminal& t = w.t;
    t.Send("printf '\\033]52;c;%s\\033\\\\' $(printf 'from the pane' | base64)\n");
    std::string got;
    EXPECT_TRUE(pump([&] {
      std::string out;
      std::thread reader([&] { out = run({"xclip", "-o", "-selection", "clipboard"}, std::nullopt, false); });
      // The window answers the selection request while the reader waits.
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (std::chrono::steady_clock::now() < until && out.empty()) backend().Step();
      reader.join();
      got = out;
      return got == "from the pane";
    }, std::chrono::seconds(20))) << got;
  });
}

TEST(DesktopScenario, DISABLED_ClipboardPrompt) {
  Options o;
  o.ClipboardRead = ClipboardAsk;
  withPane(std::move(o), grid::farSide, [](paneWindow& w) {
    Terminal& t = w.t;
    view& v = w.v;
    (void)run({"sh", "-c", "printf 'shared text' | xclip -selection clipboard -i >/dev/null 2>&1"});
    // The program asks, then shows the reply it reads from the terminal.
    t.Send("stty -icanon -echo; printf '\\033]52;c;?\\033\\\\'; head -c 24 | cat -v; stty sane\n");
    ASSERT_TRUE(pump([&] { return v.prompt != nullptr; })) << t.Text();
    w.host.invalidate();
    // Deny has the focus: Tab moves to Allow.
    std::thread clicker([&] { xdotool({"key", "--window", w.win, "Tab", "Return"}); });
    bool answered = pump([&] { return v.prompt == nullptr; });
    clicker.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(shows(t, "]52;c;" + base::base64::Encode("shared text"))) << t.Text();
  });
}

// A program that writes the clipboard and reads it back in one go reads its own text, not
// what the clipboard held before.
TEST(DesktopScenario, DISABLED_ClipboardReadBack) {
  Options o;
  o.ClipboardRead = ClipboardAllow;
  withPane(std::move(o), grid::farSide, [](paneWindow& w) {
    Terminal& t = w.t;
    (void)run({"sh", "-c", "printf 'shared text' | xclip -selection clipboard -i >/dev/null 2>&1"});
    const std::string fresh = base::base64::Encode("fresh");
    // The reply to the read is ESC ]52;c; the Base64 and ST: 17 bytes for "fresh".
    t.Send("stty -icanon -echo; printf '\\033]52;c;" + fresh +
           "\\033\\\\\\033]52;c;?\\033\\\\'; head -c 17 | cat -v; echo; stty sane\n");
    EXPECT_TRUE(shows(t, "]52;c;" + fresh + "^[\\")) << t.Text();
  });
}

TEST(DesktopScenario, DISABLED_MouseReport) {
  withPane({}, grid::farSide, [](paneWindow& w) {
    Terminal& t = w.t;
    view& v = w.v;
    t.Send("printf '\\033[?1000h\\033[?1006h'; stty -icanon -echo; head -c 18 | cat -v; stty sane\n");
    // The program asked for reports once the view sees the tracking pointer.
    ASSERT_TRUE(pump([&] { return v.tracking; })) << t.Text();
    auto pos = at(v, 4, 3);
    std::thread clicker([&] { xdotool({"mousemove", "--window", w.win, pos[0], pos[1], "click", "1"}); });
    bool ok = shows(t, "^[[<0;5;4M^[[<0;5;4m");
    clicker.join();
    EXPECT_TRUE(ok) << t.Text();
  });
}

TEST(DesktopScenario, DISABLED_LinkOpen) {
  Options o = steady();
  auto opened = std::make_shared<std::vector<std::string>>();
  o.OpenLink = [opened](const std::string& url) {
    opened->push_back(url);
    return true;
  };
  withPane(std::move(o), grid::farSide, [&](paneWindow& w) {
    ASSERT_TRUE(settles(w)) << "at the first prompt";
    w.t.Send("echo https://example.com/page\n");
    int row = -1;
    ASSERT_TRUE(pump([&] {
      screenRows s = screenOf(w.t);
      row = rowOf(s, "https://example.com/page");
      return row >= 0 && s.cursorY == row + 1 && rowText(s, s.cursorY) == "$";
    })) << w.t.Text();
    // The command, its output and the next prompt, each in its row.
    EXPECT_TRUE(settles(w)) << "after the output";
    view& v = w.v;
    std::string win = w.win;
    auto pos = at(v, 5, row);
    std::thread clicker([&] {
      xdotool({"mousemove", "--window", win, pos[0], pos[1]});
      xdotool({"keydown", "super", "mousemove", "--window", win, pos[0], pos[1], "click", "1", "keyup", "super"});
    });
    bool ok = pump([&] { return !opened->empty(); });
    clicker.join();
    ASSERT_TRUE(ok);
    EXPECT_EQ(opened->front(), "https://example.com/page");
  });
}

TEST(DesktopScenario, DISABLED_TerminalEcho) {
  withPane(steady(), grid::farSide, [](paneWindow& w) {
    ASSERT_TRUE(settles(w)) << "at the first prompt";
    // Key by key: the shell's echo of each, with the cursor after it.
    std::string typed;
    for (char c : std::string("echo hi")) {
      typed += c;
      ASSERT_TRUE(xdotool({"type", std::string(1, c)}));
      std::string line = "$ " + typed;
      while (line.back() == ' ') line.pop_back();  // as rows are compared
      ASSERT_TRUE(pump([&] {
        screenRows s = screenOf(w.t);
        return rowText(s, s.cursorY) == line && s.cursorX == static_cast<int>(typed.size()) + 2;
      })) << w.t.Text();
      EXPECT_TRUE(settles(w)) << "after typing \"" << typed << "\"";
    }
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(pump([&] {
      screenRows s = screenOf(w.t);
      int row = rowOf(s, "hi");
      return row >= 1 && rowText(s, row - 1) == "$ echo hi" && s.cursorY == row + 1 && rowText(s, s.cursorY) == "$";
    })) << w.t.Text();
    EXPECT_TRUE(settles(w)) << "after the output";
  });
}

// A line longer than the grid is wide: 70 digits.
constexpr int kLongLine = 70;

// Prints the long line and then tag in the pane, and waits until the X server's pixels show
// the digits wrapped at n columns in the two rows above the tag's.
::testing::AssertionResult wrapsAt(paneWindow& w, const std::string& tag, int n) {
  w.t.Send(base::Sprintf("printf '%%0%dd\\n' 0; echo %s\n", kLongLine, tag));
  auto row = [&](int inked) {
    return std::string(static_cast<size_t>(inked), 'x') + std::string(static_cast<size_t>(w.v.cols - inked), ' ');
  };
  std::string picture;
  bool ok = pump([&] {
    screenRows s = screenOf(w.t);
    int y = rowOf(s, tag);
    if (y < 2 || !prompted(s, y)) return false;
    int width = 0, height = 0;
    std::vector<uint8_t> px = gtkb::testing::xGrab(w.area, width, height);
    if (px.empty()) return false;
    picture = drawnPicture(px.data(), width, height, w.v);
    std::vector<std::string_view> rows = base::text::Split(picture, '\n');
    return static_cast<size_t>(y) < rows.size() && rows[static_cast<size_t>(y) - 2] == row(n) &&
           rows[static_cast<size_t>(y) - 1] == row(kLongLine - n);
  });
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the line is not wrapped at " << n << " columns:\n"
                                       << picture << w.t.Text();
}

TEST(DesktopScenario, DISABLED_ViewGrid) {
  withPane(steady(), grid::view, [](paneWindow& w) {
    // The view's grid reaches the emulator at once and the pane through the daemon.
    const cells want = gridOf(w.v);
    ASSERT_LT(want.cols, kLongLine);
    EXPECT_EQ(sizeOf(w.t), want);
    ASSERT_TRUE(pump([&] { return w.reported->load() == want; }));
    EXPECT_EQ(sttySize(w, "first"), want);
    EXPECT_TRUE(wrapsAt(w, "first-line", want.cols));
    EXPECT_TRUE(settles(w));
  });
}

TEST(DesktopScenario, DISABLED_FarSideGrid) {
  withPane(steady(), grid::farSide, [](paneWindow& w) {
    // The view asks for its grid; the daemon grants it and the terminal follows.
    const cells want = gridOf(w.v);
    ASSERT_LT(want.cols, kLongLine);
    ASSERT_TRUE(pump([&] { return sizeOf(w.t) == want; })) << ::testing::PrintToString(sizeOf(w.t));
    EXPECT_EQ(sttySize(w, "first"), want);
    EXPECT_TRUE(wrapsAt(w, "first-line", want.cols));
    EXPECT_TRUE(settles(w));

    // Another viewer of the pane asks later: the far side decides for it, and the view shows
    // the pane's grid inside its own.
    auto other = dc::AttachVia(dc::Local(true), w.pane);
    ASSERT_TRUE(other) << other.error().Message();
    const cells small{40, 8};
    ASSERT_TRUE((*other)->ResizePixels(small.cols, small.rows, w.v.cellW, w.v.cellH));
    ASSERT_TRUE(pump([&] { return sizeOf(w.t) == small; })) << ::testing::PrintToString(sizeOf(w.t));
    EXPECT_EQ(gridOf(w.v), want);
    EXPECT_EQ(sttySize(w, "second"), small);
    EXPECT_TRUE(wrapsAt(w, "second-line", small.cols));
    EXPECT_TRUE(settles(w));

    // The view's wish stayed with the far side: once the other viewer leaves, the pane takes
    // the view's grid again.
    ASSERT_TRUE((*other)->Close());
    ASSERT_TRUE(pump([&] { return sizeOf(w.t) == want; })) << ::testing::PrintToString(sizeOf(w.t));
    EXPECT_EQ(sttySize(w, "third"), want);
    EXPECT_TRUE(settles(w));
  });
}

}  // namespace
}  // namespace vexa::terminal
