// The preview in a session's viewer card on an X server of the test's own, with the stand-in
// daemon: a picture with its bar, hints and zoom, an animation playing and held, a table and
// an archive; and a picture path printed in a pane peeks at it when the pointer rests on it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cmd/dravo/testing/paths_test.h"
#include "base/file.h"
#include "base/png/png.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/preview/preview.h"
#include "cmd/dravo/side/side.h"
#include "internal/dravo/preview/format.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/pdf_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "standin/kelvo/testdaemon_test.h"
#include "vexa/internal/linux/xserver_test.h"
#include "vexa/ui/components.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace loc = dravo::locales;
namespace sk = standin::kelvo::testing;
using nlohmann::json;

// A preview per shown file, drawn by lookCard in the viewer card's place.
struct lookHold : foothold {
  std::map<std::string, std::shared_ptr<lookHolder>> cards;
  // A frame showed lines of a large text while its lines were still being counted.
  bool linesBeforeCounted = false;
};

struct lookRoad : roadRun {
  int play(std::function<void(App&)> body) {
    appDeps d;
    d.method = sent.through();
    return runWith(
        [body = std::move(body)](App& a) {
          vexa::onMainValue<bool>([&a] {
            a.viewerForTests = [&a](vexa::ui::Context& c, const palette& pal, const proto::Session& s, float width) {
              auto it = a.side.views.find(s.ID);
              const std::string path = it != a.side.views.end() && it->second.file ? it->second.file->path : std::string();
              auto& fv = static_cast<lookHold&>(a.seam()).cards[path];
              if (!fv) fv = std::make_shared<lookHolder>();
              if (!fv->look) fv->look = openLook(a, path);
              // As the viewer card: it takes the keyboard and hands the preview its keys.
              vexa::ui::Element card = vexa::ui::Column(c)
                                           .Grow(1)
                                           .MinWidth(0)
                                           .AlignItems(vexa::ui::Stretch)
                                           .Background(pal.card)
                                           .Focusable()
                                           .Bind(&a.ref("side-card"));
              if (a.side.focusNext) {
                a.side.focusNext = false;
                card.Focus();
              }
              a.side.focused = card.FocusWithin();
              card.Children([&] { lookCard(a, c, pal, fv->look, width); });
              const std::string id = s.ID;
              lookKeys(a, card, [&a, id] { a.side.views[id].full = !a.side.views[id].full; }, fv->look);
              if (const auto& b = fv->look->big; b && b->tf && !b->tf->Count().done && b->shown.second >= 0) {
                static_cast<lookHold&>(a.seam()).linesBeforeCounted = true;
              }
            };
            return true;
          });
          struct ending {
            ~ending() {
              vexa::postMain([] { vexa::App().Quit(); });
            }
          } end;
          body(a);
        },
        std::make_unique<lookHold>(), std::move(d));
  }
};

std::string pngOf(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 255);
  for (size_t i = 0; i < px.size(); i += 4) px[i + 1] = static_cast<uint8_t>(i / 4 % 251);
  auto png = base::png::EncodePremultiplied(w, h, px.data(), static_cast<size_t>(w) * 4);
  return png ? *png : std::string();
}

void showFile(App& a, const std::string& session, const std::string& path) {
  ask<bool>([&] {
    auto f = std::make_shared<fileView>();
    f->path = path;
    a.side.views[session] = {.kind = "files", .file = std::move(f), .full = false};
    // Changed from outside the app's own work: the window is asked for its frame, as the
    // app's posted work asks it.
    if (a.win) a.win->contentChanged();
    return true;
  });
}

TEST(LookRoad, PicturesTablesAndArchivesInTheViewerCard) { vexa::gtkb::testing::runOnDisplay("LookRoadCard", true); }
TEST(DesktopScenario, DISABLED_LookRoadCard) {
  lookRoad r;
  const std::string dir = r.f.tmp.path() + "/files";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  const std::string png = dir + "/wide.png", gif = dir + "/anim.gif", csv = dir + "/people.csv",
                    zip = dir + "/pack.zip";
  ASSERT_TRUE(base::WriteFile(png, pngOf(1600, 400)));
  ASSERT_TRUE(base::WriteFile(csv, "name,age\nada,36\nlin,7\n"));
  ASSERT_EQ(std::system(("convert -size 20x15 xc:red xc:blue xc:green -loop 0 " + gif).c_str()), 0);
  ASSERT_EQ(std::system(("cd " + dir + " && bsdtar -a -cf pack.zip people.csv wide.png").c_str()), 0);
  int rc = r.play([&](App& a) {
    const std::string window = r.sized(a);
    const std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());

    showFile(a, session, png);
    ASSERT_TRUE(waitFor([] { return shows(loc::LookViewPreview()) && shows(loc::LookHintClose()); }));
    std::string meta;
    const std::string size = preview::sizeText(static_cast<int64_t>(pngOf(1600, 400).size()));
    ASSERT_TRUE(waitFor([&] {
      meta = ask<std::string>([&] {
        const auto* rec = dynamic_cast<lookHold*>(&a.seam());
        auto it = rec->cards.find(png);
        return it == rec->cards.end() || !it->second->look ? std::string() : lookMeta(*it->second->look);
      });
      // A wide picture is fitted smaller once the stage is laid out.
      return meta.starts_with("1600 × 400 · ") && meta != "1600 × 400 · 100% · " + size && shows(meta);
    })) << meta;
    // A double click in the middle of the stage shows actual pixels.
    const auto bar = boundsOf(loc::LookViewPreview());
    ASSERT_GT(bar.W, 0);
    const double cx = bar.X + 150, cy = bar.Y + 200;
    ASSERT_TRUE(xdo(window, {"mousemove", "--window", window, std::to_string(int(cx)), std::to_string(int(cy)),
                             "click", "--repeat", "2", "--delay", "60", "1"}));
    EXPECT_TRUE(waitFor([&] { return shows("1600 × 400 · 100% · " + size); }));

    showFile(a, session, gif);
    EXPECT_TRUE(waitFor([] { return shows(loc::LookFrames(3)) && shows(loc::LookHintFrame()); }));
    const auto hold = boundsOf(loc::LookHold());
    ASSERT_GT(hold.W, 0);
    ASSERT_TRUE(clickAt(window, hold.X + hold.W / 2, hold.Y + hold.H / 2));
    EXPECT_TRUE(waitFor([] { return shows(loc::LookFrameOf("1", "3")); }));

    showFile(a, session, csv);
    EXPECT_TRUE(waitFor([] { return shows(loc::LookViewTable()) && shows("ada") && shows("36"); }));

    showFile(a, session, zip);
    EXPECT_TRUE(waitFor([] { return shows(loc::LookViewContents()) && shows("people.csv") && shows("wide.png"); }));
  });
  EXPECT_EQ(rc, 0);
}

// Whether the main window's keyboard is in a node labelled label; else what has it.
std::string focusOn(const std::string& label) {
  auto* v = automated.load();
  if (v == nullptr) return "no view";
  return vexa::onMainValue<std::string>([&] {
    const auto tree = v->AutomationTree().first;
    for (const auto& n : tree.Nodes) {
      if (n.ID == tree.Focus) return n.Label == label ? std::string() : "focus on [" + n.Label + "]";
    }
    return std::string("focus on nothing");
  });
}

// The preview held for a shown file, on the UI thread.
fileLookPtr lookOf(App& a, const std::string& path) {
  return ask<fileLookPtr>([&] {
    const auto* rec = dynamic_cast<lookHold*>(&a.seam());
    auto it = rec->cards.find(path);
    return it == rec->cards.end() ? nullptr : it->second->look;
  });
}

TEST(LookRoad, ALogAPDFAndAFilmAnswerTheirKeys) { vexa::gtkb::testing::runOnDisplay("LookRoadKeys", true); }
TEST(DesktopScenario, DISABLED_LookRoadKeys) {
  lookRoad r;
  const std::string dir = r.f.tmp.path() + "/files";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  const std::string log = dir + "/server.log", pdf = dir + "/letters.pdf", film = dir + "/clip.mp4";
  // Two gigabytes of log (LOOKROAD_LOG bytes when set) whose lines 1200 and 5200 say NEEDLE.
  // After the first 10,000 lines a block of lines stands every 64 MiB with holes between: the
  // count reads every byte, yet the file is written in a moment and takes little disk.
  const std::string maker = dir + "/makelog.py";
  ASSERT_TRUE(base::WriteFile(maker,
                              "import sys\n"
                              "line = b'%09d all quiet on this line of the log\\n'\n"
                              "size = int(sys.argv[2])\n"
                              "out = open(sys.argv[1], 'wb')\n"
                              "out.write(b''.join(b'%09d NEEDLE here\\n' % i if i in (1200, 5200) else line % i\n"
                              "                   for i in range(1, 10001)))\n"
                              "block = b''.join(line % i for i in range(25000))\n"
                              "for at in range(64 << 20, size, 64 << 20):\n"
                              "    out.seek(at)\n"
                              "    out.write(block[:size - at])\n"
                              "out.truncate(size)\n"));
  const char* size = std::getenv("LOOKROAD_LOG");
  ASSERT_EQ(std::system(("python3 " + maker + " " + log + " " + (size != nullptr ? size : "2000000000")).c_str()), 0);
  ASSERT_TRUE(base::WriteFile(pdf, letterPDF(3)));
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc=duration=20:size=640x360:rate=25 -c:v libx264 "
                         "-pix_fmt yuv420p " + film)
                            .c_str()),
            0);
  int rc = r.play([&](App& a) {
    const std::string window = r.sized(a);
    const std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    // The card takes the keyboard as when a file is opened from the tree.
    auto focusCard = [&] {
      ask<bool>([&] {
        a.focusViewer();
        return true;
      });
      ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return !a.side.focusNext; }); }));
    };
    auto keys = [&](const std::string& k) { ASSERT_TRUE(xdo(window, {"key", "--delay", "80", k})); };

    // The log: its first lines show while the rest is counted; / finds, n finds the next.
    showFile(a, session, log);
    ASSERT_TRUE(waitFor([&] {
      auto l = lookOf(a, log);
      return l && ask<bool>([&] { return l->big && l->big->tf && l->big->tf->Count().done; });
    }));
    EXPECT_TRUE(ask<bool>([&] { return dynamic_cast<lookHold*>(&a.seam())->linesBeforeCounted; }));
    fileLookPtr l = lookOf(a, log);
    focusCard();
    keys("slash");
    ASSERT_TRUE(waitFor([] { return shows(loc::LookFind()); }));
    ASSERT_TRUE(waitFor([] { return focusOn(loc::LookFind()).empty(); })) << focusOn(loc::LookFind());
    ASSERT_TRUE(xdo(window, {"type", "--delay", "40", "NEEDLE"}));
    ASSERT_TRUE(xdo(window, {"key", "Return"}));
    EXPECT_TRUE(waitFor([&] { return ask<int64_t>([&] { return l->big->hit; }) == 1199; })) << ask<std::string>([&] {
      return std::to_string(l->big->prompt) + " [" + l->big->query + "] [" + l->big->find + "] " + l->big->note + " " +
             std::to_string(l->big->hit);
    });
    keys("n");
    EXPECT_TRUE(waitFor([&] { return ask<int64_t>([&] { return l->big->hit; }) == 5199; }));
    EXPECT_TRUE(waitFor([] { return shows("NEEDLE here"); })) << "the hit line is on screen";
    // The open preview keeps its bytes; the name goes now, so a failure later leaves no log.
    ASSERT_TRUE(std::filesystem::remove(log));

    // The PDF: J to the next page, z fits the page, ":" and a number go to it.
    showFile(a, session, pdf);
    ASSERT_TRUE(waitFor([] { return shows(loc::LookPageOf("1", "3")); }));
    fileLookPtr p = lookOf(a, pdf);
    focusCard();
    EXPECT_TRUE(waitFor([&] { return ask<bool>([&] { return p->pdf && p->pdf->pics.contains(0); }); }))
        << "the first page is drawn";
    keys("shift+j");
    EXPECT_TRUE(waitFor([] { return shows(loc::LookPageOf("2", "3")); }));
    keys("z");
    EXPECT_TRUE(waitFor([&] { return ask<bool>([&] { return p->pdf->fitPage; }); }));
    keys("shift+semicolon");
    ASSERT_TRUE(waitFor([&] { return ask<bool>([&] { return p->pdf->goTo; }); }));
    ASSERT_TRUE(waitFor([] { return focusOn(loc::LookGoToPage()).empty(); })) << focusOn(loc::LookGoToPage());
    ASSERT_TRUE(xdo(window, {"type", "--delay", "40", "3"}));
    ASSERT_TRUE(xdo(window, {"key", "Return"}));
    EXPECT_TRUE(waitFor([] { return shows(loc::LookPageOf("3", "3")); }));

    // The film: a still at 5 %, J moves 5 % on, t shows the strip, a click on the track goes
    // there.
    showFile(a, session, film);
    fileLookPtr f;
    ASSERT_TRUE(waitFor([&] {
      f = lookOf(a, film);
      return f && ask<bool>([&] { return f->film && f->film->frame.image() != nullptr; });
    }));
    EXPECT_EQ(ask<int64_t>([&] { return f->film->rd.at(); }), 1000);
    focusCard();
    EXPECT_TRUE(waitFor([] { return shows("640 × 360 · H.264 · 25 fps · " + loc::LookNoSound()); }));
    keys("shift+j");
    EXPECT_TRUE(waitFor([&] { return ask<int64_t>([&] { return f->film->rd.at(); }) == 2000; }));
    keys("t");
    EXPECT_TRUE(waitFor([&] { return ask<bool>([&] { return f->film->stripRead; }); }));
    EXPECT_TRUE(waitFor([] { return shows(loc::LookGoToTime("0:01")); }));
    const RectF track = boundsOf(loc::LookFactLength());
    ASSERT_GT(track.W, 0);
    ASSERT_TRUE(clickAt(window, track.X + track.W * 0.75, track.Y + track.H / 2));
    EXPECT_TRUE(waitFor([&] {
      const int64_t at = ask<int64_t>([&] { return f->film->rd.at(); });
      return at > 14000 && at < 16000;
    }));
    EXPECT_GT(boundsOf(loc::LookBack5()).W, 0);
  });
  EXPECT_EQ(rc, 0);
}

// Holds Super over the pane's row that starts with text, until the peek's flyout shows; then
// moves away and lets Super go. Whether the flyout showed and then closed.
bool hoverPeek(App& a, const std::string& window, const std::string& pane, const std::string& text, bool remote) {
  auto t = termOf(a, pane);
  if (!t) return false;
  const vt::screenRows screen = vt::screenOf(*t);
  size_t row = 0;
  while (row < screen.rows.size() && !rowText(screen, row).starts_with(text)) row++;
  const RectF term = terminalOf(a, pane);
  if (row == screen.rows.size() || term.W <= 0) return false;
  const auto size = t->Size();
  const double cw = term.W / size.first, ch = term.H / size.second;
  const int x = static_cast<int>(term.X + cw * 4), y = static_cast<int>(term.Y + ch * (static_cast<double>(row) + 0.5));
  // Links answer the pointer while Super is held.
  if (!xdo(window, {"keydown", "super", "mousemove", "--window", window, std::to_string(x), std::to_string(y)})) return false;
  const bool peeked = waitFor([&] {
    (void)xdo(window, {"mousemove", "--window", window, std::to_string(x + 1), std::to_string(y)});
    return ask<bool>([&] { return a.peek && a.peek->bm.image() && a.peek->win; });
  });
  EXPECT_TRUE(peeked);
  EXPECT_EQ(ask<std::string>([&] { return a.peek ? a.peek->name : std::string(); }), "diagram.png");
  // A remote peek is known by its machine, folder and link; a local one by its path.
  EXPECT_EQ(ask<bool>([&] { return a.peek && a.peek->path.find('\0') != std::string::npos; }), remote);
  // Away from the link, the flyout closes.
  (void)xdo(window, {"mousemove", "--window", window, std::to_string(x), std::to_string(int(term.Y + term.H - 4))});
  const bool closed = waitFor([&] { return ask<bool>([&] { return !a.peek || !a.peek->win; }); });
  EXPECT_TRUE(closed);
  (void)xdo(window, {"keyup", "super"});
  return peeked && closed;
}

TEST(LookRoad, APicturePathInAPanePeeksUnderThePointer) { vexa::gtkb::testing::runOnDisplay("LookRoadPeek", true); }
TEST(DesktopScenario, DISABLED_LookRoadPeek) {
  lookRoad r;
  const std::string png = r.f.tmp.path() + "/diagram.png";
  ASSERT_TRUE(base::WriteFile(png, pngOf(400, 300)));
  int rc = r.play([&](App& a) {
    const std::string window = r.sized(a);
    const std::string session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    const std::string pane = panesShown(a).at(0);
    ASSERT_TRUE(typeLine(window, "clear; echo " + png + ":12:3"));
    ASSERT_TRUE(waitFor([&] { return rowStarting(a, pane, png) == png + ":12:3"; }));
    EXPECT_TRUE(hoverPeek(a, window, pane, png, false));
  });
  EXPECT_EQ(rc, 0);
}

// Another machine: a stand-in daemon of its own with one session, named in the hosts file.
struct otherMachine {
  explicit otherMachine(const std::string& hostsFile) : file(hostsFile) {
    auto env = sk::BaseEnv(tmp.path());
    env["SHELL"] = "/bin/sh";
    daemon = std::make_unique<sk::DaemonProcess>(env, sk::SocketIn(tmp.path()));
    ok = daemon->Start();
    if (!ok) return;
    sk::Client cl(daemon->socket());
    ok = cl.Hello().contains("result") &&
         cl.Call("new-session", {{"name", "far-work"}, {"window", true}}).contains("result");
    report = {{"host", "devbox"}, {"addr", "me@devbox"}, {"status", "up"}, {"socket", daemon->socket()}};
    ok = ok && write(json::array());
  }
  bool write(const json& hosts) { return base::ReplaceFile(file, json({{"hosts", hosts}}).dump()).has_value(); }

  base::testutil::TempDir tmp{"dravo-devbox"};
  std::string file;
  std::unique_ptr<sk::DaemonProcess> daemon;
  json report;
  bool ok = false;
};

TEST(LookRoad, APicturePathInAPaneOfAnotherMachinePeeks) {
  vexa::gtkb::testing::runOnDisplay("LookRoadRemotePeek", true);
}
TEST(DesktopScenario, DISABLED_LookRoadRemotePeek) {
  lookRoad r;
  otherMachine devbox(r.f.tmp.path() + "/hosts.json");
  ASSERT_TRUE(devbox.ok);
  base::testutil::ScopedEnv hostsEnv({"KELVO_STANDIN_HOSTS"});
  hostsEnv.Set("KELVO_STANDIN_HOSTS", devbox.file);
  const std::string png = devbox.tmp.path() + "/diagram.png";
  ASSERT_TRUE(base::WriteFile(png, pngOf(64, 48)));
  int rc = r.play([&](App& a) {
    const std::string window = r.sized(a);
    ASSERT_FALSE(newSession(a, r, window).empty());
    ASSERT_TRUE(devbox.write(json::array({devbox.report})));
    ASSERT_TRUE(waitFor([] { return boundsOf("far-work").W > 0; }));
    const RectF row = boundsOf("far-work");
    ASSERT_TRUE(clickAt(window, row.X + row.W / 2, row.Y + row.H / 2));
    std::string pane;
    ASSERT_TRUE(waitFor([&] {
      auto ps = panesShown(a);
      if (ps.size() != 1) return false;
      auto t = termOf(a, ps[0]);
      if (!t || !prompts(t->Text())) return false;
      pane = ps[0];
      return ask<bool>([&] { return a.hostOf(a.selected) != a.local(); });
    }));
    ASSERT_TRUE(focusByClick(a, window, pane));
    ASSERT_TRUE(typeLine(window, "clear; echo " + png));
    ASSERT_TRUE(waitFor([&] { return rowStarting(a, pane, png) == png; }));
    EXPECT_TRUE(hoverPeek(a, window, pane, png, true));
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace dravo::app
