// A framework window with the terminal view attached to a pane of the stand-in daemon, on
// the desktop backend and an X server of the test's own: `echo hi` typed with xdotool shows
// "hi" in the window's pixels, read back through the content's capture.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/process.h"
#include "base/testutil/testutil.h"
#include "internal/dravo/client/stream.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/app.h"
#include "vexa/backend.h"
#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/xserver_test.h"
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

// Which cells of a grid row hold ink: pixels unlike the row's last cell (RGBA rows).
std::vector<bool> inked(const vexa::surface::Capture& c, const view& v, int row) {
  auto px = [&](int x, int y) { return &c.Pixels[(static_cast<size_t>(y) * static_cast<size_t>(c.Width) + static_cast<size_t>(x)) * 4]; };
  int y0 = v.oy + row * v.cellH;
  const uint8_t* bg = px(v.ox + v.cols * v.cellW - 1, y0);
  std::vector<bool> out(static_cast<size_t>(v.cols));
  for (int col = 0; col < v.cols; ++col) {
    for (int y = y0; y < y0 + v.cellH; ++y) {
      for (int x = v.ox + col * v.cellW; x < v.ox + (col + 1) * v.cellW; ++x) {
        const uint8_t* p = px(x, y);
        if (p[0] != bg[0] || p[1] != bg[1] || p[2] != bg[2]) out[static_cast<size_t>(col)] = true;
      }
    }
  }
  return out;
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

// A shell in a pane of the stand-in daemon, shown by a terminal in a framework window of
// the desktop backend; body runs once the shell's prompt shows, with the window's X id.
void withPane(Options o, const std::function<void(Terminal&, view&, ui::windowHost&, const std::string&)>& body) {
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
  {
    dc::stateKeeper& st = (*c)->state();
    std::lock_guard lock(st.mu);
    st.sessionName[reply["session_id"].string_value()] = "echo";
    st.paneSession[pane] = reply["session_id"].string_value();
  }
  auto stream = dc::AttachVia(dc::Local(true), pane);
  ASSERT_TRUE(stream) << stream.error().Message();

  o.Conn = std::make_shared<paneConn>(*stream);
  o.ResizeByConn = true;
  auto term = Terminal::New(std::move(o));
  ASSERT_TRUE(term) << term.error().Message();
  std::shared_ptr<Terminal> t = *term;
  (*stream)->OnResized = [weak = std::weak_ptr<Terminal>(t)](int cols, int rows) {
    if (auto self = weak.lock()) self->Resize(cols, rows);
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
    ASSERT_TRUE(pump([&] { return view::of(*t) != nullptr && view::of(*t)->paints > 0 && view::of(*t)->focused; }));
    ASSERT_TRUE(pump([&] { return t->Text().find('$') != std::string::npos; })) << "no prompt: " << t->Text();
    std::string id = run({"xdotool", "search", "--sync", "--name", "^terminal$"});
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    if (size_t nl = id.find('\n'); nl != std::string::npos) id.resize(nl);
    body(*t, *view::of(*t), host, id);
  });
  auto st = App().Run();
  EXPECT_TRUE(st) << st.error().Message();
  (void)t->Close();
  (void)(*c)->Close();
}

// The middle of a cell in window points, as xdotool's coordinates.
std::vector<std::string> at(const view& v, int col, int row) {
  float x = (static_cast<float>(v.ox) + (static_cast<float>(col) + 0.5f) * static_cast<float>(v.cellW)) / v.scale;
  float y = (static_cast<float>(v.oy) + (static_cast<float>(row) + 0.5f) * static_cast<float>(v.cellH)) / v.scale;
  return {std::to_string(static_cast<int>(x)), std::to_string(static_cast<int>(y))};
}

TEST(TerminalDesktop, TypedCommandEchoesInTheWindow) { gtkb::testing::runOnDisplay("TerminalEcho"); }
TEST(TerminalDesktop, AProgramsClipboardWriteReachesOtherClients) { gtkb::testing::runOnDisplay("ClipboardWrite"); }
TEST(TerminalDesktop, AClipboardReadIsAllowedByClickingThePrompt) { gtkb::testing::runOnDisplay("ClipboardPrompt"); }
TEST(TerminalDesktop, AClickReachesAProgramTrackingTheMouse) { gtkb::testing::runOnDisplay("MouseReport"); }
TEST(TerminalDesktop, SuperClickOpensALinkThroughTheOwner) { gtkb::testing::runOnDisplay("LinkOpen"); }

TEST(DesktopScenario, DISABLED_ClipboardWrite) {
  withPane({}, [](Terminal& t, view&, ui::windowHost&, const std::string&) {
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
  withPane(std::move(o), [](Terminal& t, view& v, ui::windowHost& host, const std::string& win) {
    (void)run({"sh", "-c", "printf 'shared text' | xclip -selection clipboard -i >/dev/null 2>&1"});
    // The program asks, then shows the reply it reads from the terminal.
    t.Send("stty -icanon -echo; printf '\\033]52;c;?\\033\\\\'; head -c 24 | cat -v; stty sane\n");
    ASSERT_TRUE(pump([&] { return v.prompt != nullptr; })) << t.Text();
    host.invalidate();
    view::promptBox b = v.promptLayout();
    std::string x = std::to_string(static_cast<int>(b.allow.X + b.allow.W / 2));
    std::string y = std::to_string(static_cast<int>(b.allow.Y + b.allow.H / 2));
    std::thread clicker([&] { xdotool({"mousemove", "--window", win, x, y, "click", "1"}); });
    bool answered = pump([&] { return v.prompt == nullptr; });
    clicker.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(shows(t, "]52;c;" + base::base64::Encode("shared text"))) << t.Text();
  });
}

TEST(DesktopScenario, DISABLED_MouseReport) {
  withPane({}, [](Terminal& t, view& v, ui::windowHost&, const std::string& win) {
    t.Send("printf '\\033[?1000h\\033[?1006h'; stty -icanon -echo; head -c 18 | cat -v; stty sane\n");
    // The program asked for reports once the view sees the tracking pointer.
    ASSERT_TRUE(pump([&] { return v.tracking; })) << t.Text();
    auto pos = at(v, 4, 3);
    std::thread clicker([&] { xdotool({"mousemove", "--window", win, pos[0], pos[1], "click", "1"}); });
    bool ok = shows(t, "^[[<0;5;4M^[[<0;5;4m");
    clicker.join();
    EXPECT_TRUE(ok) << t.Text();
  });
}

TEST(DesktopScenario, DISABLED_LinkOpen) {
  Options o;
  auto opened = std::make_shared<std::vector<std::string>>();
  o.OpenLink = [opened](const std::string& url) {
    opened->push_back(url);
    return true;
  };
  withPane(std::move(o), [&](Terminal& t, view& v, ui::windowHost&, const std::string& win) {
    t.Send("echo https://example.com/page\n");
    int row = -1;
    ASSERT_TRUE(pump([&] {
      std::string text = t.Text();
      int line = 0;
      for (size_t from = 0, nl; from < text.size(); from = nl + 1, ++line) {
        nl = text.find('\n', from);
        if (nl == std::string::npos) nl = text.size();
        if (text.compare(from, nl - from, "https://example.com/page") == 0) {
          row = line;
          return true;
        }
      }
      return false;
    })) << t.Text();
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
  withPane({}, [](Terminal& t, view& v, ui::windowHost& host, const std::string& win) {
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", win}));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "echo hi"}));
    ASSERT_TRUE(xdotool({"key", "Return"}));
    int row = -1;
    ASSERT_TRUE(pump([&] {
      std::string text = t.Text();
      size_t at = 0;
      int line = 0;
      for (size_t nl; (nl = text.find('\n', at)) != std::string::npos || at < text.size(); ++line) {
        std::string l = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (l == "hi") {
          row = line;
          return true;
        }
        if (nl == std::string::npos) break;
        at = nl + 1;
      }
      return false;
    })) << t.Text();

    // The frame with the echo: "hi" in the row's first two cells, nothing else on it.
    std::vector<bool> ink;
    EXPECT_TRUE(pump([&] {
      host.invalidate();
      backend().Step();
      vexa::surface::Capture cap = host.capture();
      if (cap.Width <= 0 || row >= v.rows) return false;
      ink = inked(cap, v, row);
      return ink.size() > 2 && ink[0] && ink[1] && std::count(ink.begin(), ink.end(), true) == 2;
    })) << "row " << row;
  });
}

}  // namespace
}  // namespace vexa::terminal
