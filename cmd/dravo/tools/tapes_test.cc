// Tapes: the listing of the tape folder, the steps the window performs with their bytes and
// counts, playing a tape to its end toast, stopping when its pane is gone or on Escape, and
// kelvo playing a tape itself for its own interface.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/testing/scene_test.h"
#include "cmd/dravo/testing/termconn_test.h"
#include "internal/dravo/cli/cli.h"

namespace dravo::app {
namespace {

namespace loc = dravo::locales;

// The stream is a temporary, so the file is closed and flushed by the end of the statement and can
// be read at once. An existing file is replaced.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
}

// One selected session, s1, with the focused pane p1, whose connection records what is typed. The
// data home points into the scene's temporary folder, so tapeDir stays out of the real one.
struct tapeScene {
  tapeScene() : env({"XDG_DATA_HOME"}) {
    env.Set("XDG_DATA_HOME", s.tmp.path() + "/share");
    proto::Session one;
    one.ID = "s1";
    proto::Pane p;
    p.ID = "p1";
    one.Panes = {p};
    one.Focus = "p1";
    s.a->st.Sessions = {one};
    s.a->selected = "s1";
    conn = testing::fakeEntry(s, "p1");
  }
  // One command stepped on a task of its own, as the player does.
  bool step(kelvo::tape::Command c) {
    // A fresh pin for each step, so a raised stop or a moved pane does not carry over to the next.
    tapePin pin{"s1", "p1", std::make_shared<tapeStop>()};
    std::atomic<int> got{-1};
    // tapeStep waits for the UI thread, and that is this thread, kept running by until. Called
    // directly, it would wait on itself. The value -1 means the step has not returned yet.
    std::thread t([&] { got = s.a->tapeStep(c, pin) ? 1 : 0; });
    EXPECT_TRUE(s.until([&] { return got.load() >= 0; }));
    t.join();
    return got == 1;
  }

  testing::emulator emu;
  testing::scene s;
  base::testutil::ScopedEnv env;
  std::shared_ptr<testing::recordingConn> conn;
};

kelvo::tape::Command cmd(std::string type, std::vector<std::string> args = {}) {
  kelvo::tape::Command c;
  c.Type = std::move(type);
  c.Args = std::move(args);
  return c;
}

APP_TEST(Tapes, TheFolderListsTapeFilesOnly) {
  tapeScene t;
  App& a = *t.s.a;
  // With no tapes this gives the toast, and through tapeDir it also creates the folder that the
  // writes below need.
  a.openTapes();
  EXPECT_EQ(a.pendingToast.last(), loc::KeysNoTapes(tapeDir()));
  EXPECT_EQ(tapeDir(), t.s.tmp.path() + "/share/kelvo");
  writeFile(tapeDir() + "/demo.tape", "Type \"hi\"\n");
  writeFile(tapeDir() + "/notes.txt", "x");
  // A folder with a tape's name, to show that the ending alone is not enough to be listed.
  std::filesystem::create_directories(tapeDir() + "/x.tape");
  a.pendingToast.clear();
  a.openTapes();
  ASSERT_TRUE(a.pal.open);
  ASSERT_TRUE(a.pal.custom);
  EXPECT_EQ(a.pal.customLabel, loc::KeysTapesLabel());
  ASSERT_EQ(a.pal.custom->size(), 1u);
  EXPECT_EQ((*a.pal.custom)[0].title, "demo");
  EXPECT_EQ((*a.pal.custom)[0].words, "tape");
  EXPECT_FALSE((*a.pal.custom)[0].detail.empty());
}

APP_TEST(Tapes, StepsAndTheirBytes) {
  tapeScene t;
  // Each row holds a command, whether it counts as done, and the bytes it adds. The Enter rows
  // cover a plain count, the cap of 1000, and the fallback to one for "-2" and "many".
  struct row {
    kelvo::tape::Command c;
    bool done;
    std::string bytes;
  } rows[] = {
      {cmd("Type", {"ls", "-l"}), true, "ls -l"},
      {cmd("Enter", {"3"}), true, "\r\r\r"},
      {cmd("Enter", {"5000"}), true, std::string(1000, '\r')},
      {cmd("Enter", {"-2"}), true, "\r"},
      {cmd("Enter", {"many"}), true, "\r"},
      {cmd("Left"), true, "\x1b[D"},
      {cmd("Backspace", {"2"}), true, "\x7f\x7f"},
      {cmd("KeyCombo", {"Ctrl+C"}), true, "\x03"},
      {cmd("KeyCombo", {"Ctrl+Alt+A"}), false, ""},
      {cmd("KeyCombo"), false, ""},
      {cmd("Comment", {"x"}), true, ""},
      {cmd("Sleep", {"1ms"}), true, ""},
      {cmd("DisableAnimations"), true, ""},
      {cmd("SetTheme", {"dark"}), false, ""},
  };
  // The connection keeps all it has received, so the expected text grows row by row. Bytes from a
  // row that should type nothing would spoil the comparison in the rows after it.
  std::string want;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.c.Type);
    EXPECT_EQ(t.step(r.c), r.done);
    want += r.bytes;
    EXPECT_TRUE(t.s.until([&] { return t.conn->got() == want; }));
  }
}

APP_TEST(Tapes, APlayedTapeCountsWhatItLeftOut) {
  tapeScene t;
  App& a = *t.s.a;
  const std::string path = t.s.tmp.path() + "/demo.tape";
  // Type and Enter are performed and SetTheme is not, which gives the count of "1" in the end
  // toast.
  writeFile(path, "Type \"echo hi\"\nEnter\nSetTheme \"dark\"\n");
  a.playTape(path);
  EXPECT_EQ(a.pendingToast.last(), loc::KeysTapePlaying("demo.tape"));
  ASSERT_TRUE(t.s.until([&] { return a.pendingToast.last() != loc::KeysTapePlaying("demo.tape"); }));
  EXPECT_EQ(a.pendingToast.last(), loc::KeysTapeSkipped("demo.tape", "1"));
  // The terminal's writer passes the typed bytes on after the tape has ended.
  EXPECT_TRUE(t.s.until([&] { return t.conn->got() == "echo hi\r"; })) << t.conn->got();
  // Needs no wait: the entry is removed in the same UI task that shows the end toast.
  EXPECT_TRUE(a.playing.empty());

  // A tape with a mistake plays nothing.
  writeFile(path, "Type\n");
  // Loading happens within the call, so the error toast is there on return, both here and for the
  // missing file.
  a.playTape(path);
  EXPECT_NE(a.pendingToast.last().find("line"), std::string::npos) << a.pendingToast.last();
  a.playTape(t.s.tmp.path() + "/missing.tape");
  EXPECT_NE(a.pendingToast.last().find("missing.tape"), std::string::npos) << a.pendingToast.last();
}

APP_TEST(Tapes, PlaybackStopsOnEscapeOrWhenItsPaneIsGone) {
  tapeScene t;
  App& a = *t.s.a;
  const std::string path = t.s.tmp.path() + "/slow.tape";
  // The sleeps leave time to act after "a" has arrived and before "b" is due.
  writeFile(path, "Type \"a\"\nSleep 200ms\nType \"b\"\nSleep 200ms\nType \"c\"\n");
  // Escape in the pane stops it, and is not typed.
  a.playTape(path);
  ASSERT_TRUE(t.s.until([&] { return t.conn->got() == "a"; }));
  vexa::ui::InputEvent esc;
  esc.Kind = vexa::ui::InputKeyDown;
  esc.Key = vexa::ui::KeyEscape;
  EXPECT_TRUE(a.ownKey("p1", esc));
  // The first Escape was used up by stopping the tape. With nothing playing the key is no longer
  // taken, so it can reach the pane.
  EXPECT_FALSE(a.ownKey("p1", esc)) << "nothing plays any more";
  ASSERT_TRUE(t.s.until([&] { return a.playing.empty(); }));
  EXPECT_EQ(t.conn->got(), "a");

  // The pane where it began goes: the rest is not typed anywhere else.
  a.pendingToast.clear();
  a.playTape(path);
  // The recording still holds the "a" of the first run, so "aa" means the second run has typed its
  // first letter.
  ASSERT_TRUE(t.s.until([&] { return t.conn->got() == "aa"; }));
  auto other = testing::fakeEntry(t.s, "p2");
  proto::Pane p2;
  p2.ID = "p2";
  // Replacing the pane list makes p1 unknown. The next Type finds its pinned pane gone and stops
  // the tape, though p2 now has the focus and could have taken the text.
  a.st.Sessions[0].Panes = {p2};
  a.st.Sessions[0].Focus = "p2";
  ASSERT_TRUE(t.s.until([&] { return a.playing.empty(); }));
  EXPECT_EQ(t.conn->got(), "aa");
  EXPECT_EQ(other->got(), "");
  EXPECT_EQ(a.pendingToast.last(), loc::KeysTapePlaying("slow.tape")) << "a stopped tape says nothing more";
}

TEST(Tapes, PausesAreCapped) {
  using namespace std::chrono_literals;
  // Sets the delay by hand, so a row can pair any command with any delay, even a negative one.
  auto delayed = [](kelvo::tape::Command c, base::Duration d) {
    c.Delay = d;
    return c;
  };
  // A Sleep with a 2s argument and a 2s delay must give 2s, not 4s. Both 100h and 3h come down to
  // the ten-minute cap, and -1s becomes no pause.
  struct row {
    const char* what;
    kelvo::tape::Command c;
    base::Duration pause;
  } rows[] = {
      {"a sleep", delayed(cmd("Sleep", {"250ms"}), 250ms), 250ms},
      {"a sleep pauses once, not for its delay too", delayed(cmd("Sleep", {"2s"}), 2s), 2s},
      {"a sleep of hours", delayed(cmd("Sleep", {"100h"}), 100h), tapePauseMax},
      {"a sleep whose duration does not parse", cmd("Sleep", {"soon"}), 0ms},
      {"a step's delay", delayed(cmd("Type", {"x"}), 50ms), 50ms},
      {"a step's delay of hours", delayed(cmd("Enter"), 3h), tapePauseMax},
      {"a negative delay", delayed(cmd("Enter"), -1s), 0ms},
      {"no delay", cmd("Enter"), 0ms},
  };
  EXPECT_EQ(tapePauseMax, 10min);
  for (const auto& r : rows) EXPECT_EQ(tapePause(r.c), r.pause) << r.what;
}

APP_TEST(Tapes, EscapeWakesAPausedTape) {
  tapeScene t;
  App& a = *t.s.a;
  const std::string path = t.s.tmp.path() + "/long.tape";
  // Without the wake the player would sleep for the capped ten minutes, far past the wait.
  writeFile(path, "Type \"a\"\nSleep 9m\nType \"b\"\n");
  a.playTape(path);
  ASSERT_TRUE(t.s.until([&] { return t.conn->got() == "a"; }));
  ASSERT_EQ(a.playing.size(), 1u);
  // Kept from before the Escape, because stopping empties playing and the flag is still looked at
  // afterwards.
  const std::shared_ptr<tapeStop> stop = a.playing.front();
  // Waits until the player is really in its pause; an earlier Escape would test the check between
  // steps and not the wake.
  ASSERT_TRUE(t.s.until([&] { return stop->pausing(); })) << "in the Sleep";
  vexa::ui::InputEvent esc;
  esc.Kind = vexa::ui::InputKeyDown;
  esc.Key = vexa::ui::KeyEscape;
  EXPECT_TRUE(a.ownKey("p1", esc));
  ASSERT_TRUE(t.s.until([&] { return a.playing.empty(); })) << "the pause ended at the stop";
  EXPECT_TRUE(stop->isSet());
  EXPECT_EQ(t.conn->got(), "a");

  // A pause by itself: woken by a stop from another thread, and over at once once stopped.
  tapeStop own;
  // Either order passes: a stop set first makes the pause return at once, and one set later wakes
  // it. True means the pause was ended by a stop.
  std::thread waker([&] { own.set(); });
  EXPECT_TRUE(own.pause(tapePauseMax));
  waker.join();
  // The stop stays set, so another ten-minute pause returns straight away.
  EXPECT_TRUE(own.pause(tapePauseMax));
}

APP_TEST(Tapes, KelvoPlaysTapesOfItsOwnInterface) {
  tapeScene t;
  App& a = *t.s.a;
  const std::string bin = t.s.tmp.path() + "/kelvo";
  const std::string seen = t.s.tmp.path() + "/args";
  writeFile(bin, "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + seen + "\n[ \"$5\" = /t/bad.tape ] && { echo '  no such tape  '; exit 1; }\nexit 0\n");
  std::filesystem::permissions(bin, std::filesystem::perms::owner_all);
  // cli::Kelvo() gives a reference to a value the whole program shares, so it is put back at the
  // end for the tests that follow.
  const std::string before = cli::Kelvo();
  cli::Kelvo() = bin;
  a.st.Sessions[0].TUI = true;
  a.playTape("/t/demo.tape");
  ASSERT_TRUE(t.s.until([&] { return a.pendingToast.last() == loc::KeysTapePlayed("demo.tape"); }));
  std::ifstream in(seen);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all, "tape\nexec\n--session\ns1\n/t/demo.tape\n");
  EXPECT_EQ(t.conn->got(), "") << "the window types nothing";
  a.playTape("/t/bad.tape");
  // The padding and line end of the script's output are trimmed before it is shown.
  ASSERT_TRUE(t.s.until([&] { return a.pendingToast.last() == "no such tape"; }));
  cli::Kelvo() = before;
}

}  // namespace
}  // namespace dravo::app
