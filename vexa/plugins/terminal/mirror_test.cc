/*
 * Feeds a terminal, takes frames from its mirror and checks them by their exact escape sequences,
 * by their order, or by writing them to a second emulator whose text must then equal the source's.
 * One test takes libvterm as the receiver, so that the bytes are also read by an independent
 * emulator. Frames are differences, so a receiver needs the first one and then the later ones in
 * order. The source's own emulator is read with the terminal's lock held, in a scope that ends
 * before the next frame is taken.
 */
#include <gtest/gtest.h>
#include <vterm.h>

#include "vexa/plugins/terminal/mirror.h"
#include "vexa/plugins/terminal/view_test.h"

namespace vexa::terminal {
namespace {

class Mirroring : public ViewTest {
 protected:
  std::string frame(Mirror& m) {
    auto [bytes, due] = m.Frame();
    EXPECT_FALSE(due);
    return bytes.value_or("<none>");
  }
  // A second emulator of the same size fed the mirror's bytes.
  std::unique_ptr<vt::Terminal> receiver(int cols, int rows) {
    auto r = vt::NewTerminal(cols, rows, {});
    EXPECT_TRUE(r.has_value());
    return r ? std::move(*r) : nullptr;
  }
  std::string text(vt::Terminal& term) { return term.Text(); }
};

TEST_F(Mirroring, TheFirstFrameRestartsThenOnlyChangesFollow) {
  open({}, 20, 4);
  t->Feed("\x1b]2;title\x1b\\one\r\ntwo\r\nthree\r\nfour\r\nfive");
  auto m = t->NewMirror();
  ASSERT_TRUE(m.has_value());
  std::string first = frame(**m);
  // The restart visits both screens, because kitty images belong to the screen they were placed
  // on: they are deleted on the alternate screen, then on the main one. Only then are the main
  // screen and its scrollback erased.
  const std::string head = "\x1b[?1049h\x1b_Ga=d,d=A,q=2\x1b\\\x1b[?1049l\x1b_Ga=d,d=A,q=2\x1b\\\x1b[0m\x1b[H\x1b[2J\x1b[3J";
  ASSERT_TRUE(first.starts_with(head)) << first;
  std::string rest = first.substr(head.size());
  EXPECT_TRUE(rest.starts_with("\x1b[H\x1b[0m\x1b[2Kone\x1b[0m\x1b[K\r\n")) << rest;
  // The state follows the rows: modes, colours, title, and the cursor last, as writing rows moves
  // it. The cursor is searched from the end because the rows hold the same reset-and-escape bytes.
  size_t modes = rest.find("\x1b[?1l"), title = rest.find("\x1b]2;title\x1b\\"), cursor = rest.rfind("\x1b[0m\x1b[");
  EXPECT_LT(rest.find("five"), modes);
  EXPECT_LT(modes, rest.find("\x1b]110"));
  EXPECT_LT(rest.find("\x1b]110"), title);
  EXPECT_LT(title, cursor);
  EXPECT_EQ(frame(**m), "");
  // One changed row: a move to it and the row again.
  t->Feed("\x1b[2;1Hxy");
  // Row 2 held "three"; two letters over its start give "xyree". The row is sent whole, and its
  // neighbour "four" must not appear.
  std::string one = frame(**m);
  EXPECT_TRUE(one.starts_with("\x1b[2H\x1b[0m\x1b[2Kxyree\x1b[0m\x1b[K")) << one;
  EXPECT_EQ(one.find("four"), std::string::npos);
}

TEST_F(Mirroring, ScrolledRowsGoToTheReceiversScrollback) {
  open({}, 20, 4);
  t->Feed("a\r\nb\r\nc\r\nd");
  auto m = t->NewMirror();
  ASSERT_TRUE(m.has_value());
  auto rx = receiver(20, 4);
  rx->Write(frame(**m));
  // The cursor stands on the last of 4 rows, so three line breaks push a, b and c off the top.
  t->Feed("\r\ne\r\nf\r\ng");
  std::string three = frame(**m);
  // Rows are written again from the top with line breaks between them, so that the receiver's own
  // scrolling moves a, b and c into its scrollback.
  EXPECT_TRUE(three.starts_with("\x1b[H\x1b[0m\x1b[2Ka\x1b[0m\x1b[K\r\n")) << three;
  rx->Write(three);
  EXPECT_EQ(rx->ScrollbackRows(), 3);
  auto lock = access::lock(*t);
  EXPECT_EQ(text(*rx), text(*access::emulator(*t)));
}

TEST_F(Mirroring, TheAlternateScreenInAndOut) {
  open({}, 20, 4);
  t->Feed("main1\r\nmain2");
  auto m = t->NewMirror();
  ASSERT_TRUE(m.has_value());
  auto rx = receiver(20, 4);
  rx->Write(frame(**m));
  t->Feed("\x1b[?1049h\x1b[Hfull");
  std::string in = frame(**m);
  // The switch comes before the rows, so that they land on the alternate screen and the receiver's
  // main screen stays as it was.
  EXPECT_TRUE(in.starts_with("\x1b[?1049h\x1b[1H")) << in;
  rx->Write(in);
  EXPECT_TRUE(rx->AltScreen());
  t->Feed("\x1b[?1049l");
  std::string out = frame(**m);
  // Coming back relies on the receiver having kept its main screen meanwhile, so the switch alone
  // restores the rows.
  EXPECT_TRUE(out.starts_with("\x1b[?1049l")) << out;
  EXPECT_EQ(out.find("main1"), std::string::npos);  // unchanged rows are not sent again
  rx->Write(out);
  auto lock = access::lock(*t);
  EXPECT_EQ(text(*rx), text(*access::emulator(*t)));
}

TEST_F(Mirroring, TheMouseModeInForceComesLast) {
  open({}, 20, 4);
  // 1000 and 1003 choose which mouse events are reported, 1006 how they are written. Setting one
  // event mode replaces another, so the order in which a receiver gets them decides which one is
  // in force.
  t->Feed("\x1b[?1000h\x1b[?1003h\x1b[?1006h");
  auto m = t->NewMirror();
  ASSERT_TRUE(m.has_value());
  std::string f = frame(**m);
  size_t m1000 = f.find("\x1b[?1000h"), m1003 = f.find("\x1b[?1003h"), m1006 = f.find("\x1b[?1006h");
  ASSERT_NE(m1003, std::string::npos);
  ASSERT_NE(m1006, std::string::npos);
  // The mode in force goes last among the event modes, the format in force after the others.
  if (m1000 != std::string::npos) {
    EXPECT_LT(m1000, m1003);
  }
  EXPECT_LT(m1003, m1006);
  auto rx = receiver(20, 4);
  rx->Write(f);
  EXPECT_TRUE(rx->Mode(1003));
  EXPECT_TRUE(rx->Mode(1006));
  // The probe's verdicts directly.
  auto lock = access::lock(*t);
  // 1005 is listed last though it was not set by the program; 1006 must still end up last, as it
  // is the format in force. The place before it may hold either 1003 or 1005.
  auto [order, off] = mouseLast(*access::emulator(*t), {1000, 1003, 1006, 1005});
  EXPECT_EQ(order.back(), 1006);
  EXPECT_EQ(order[order.size() - 2] == 1003 || order[order.size() - 2] == 1005, true);
}

TEST_F(Mirroring, AReplayEqualsTheSourceAndARebuildRestarts) {
  open({}, 30, 5);
  auto m = t->NewMirror();
  ASSERT_TRUE(m.has_value());
  auto rx = receiver(30, 5);
  std::string seed;
  for (int i = 0; i < 12; ++i) seed += "\x1b[3" + std::to_string(i % 8) + "mline " + std::to_string(i) + "\x1b[0m\r\n";
  // The receiver is built from one restart and three differences while the rows scroll.
  for (int step = 0; step < 4; ++step) {
    t->Feed(seed.substr(static_cast<size_t>(step) * seed.size() / 4, seed.size() / 4));
    rx->Write(frame(**m));
  }
  {
    auto lock = access::lock(*t);
    EXPECT_EQ(text(*rx), text(*access::emulator(*t)));
  }
  // Prepending swaps in a new emulator and marks the mirror as not started, so the next frame is a
  // full restart. A fresh receiver given that frame alone must therefore match the source.
  ASSERT_TRUE(t->PrependHistory("older\r\n").has_value());
  std::string again = frame(**m);
  EXPECT_NE(again.find("\x1b[2J\x1b[3J"), std::string::npos);
  auto rx2 = receiver(30, 5);
  rx2->Write(again);
  auto lock = access::lock(*t);
  EXPECT_EQ(text(*rx2), text(*access::emulator(*t)));
}

// libvterm as a receiver: its screen's rows as text, trailing blanks trimmed.
class vtermScreen {
 public:
  vtermScreen(int cols, int rows) : cols_(cols), rows_(rows) {
    // libvterm takes the rows before the columns, the reverse of this constructor.
    vt_ = vterm_new(rows, cols);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    // The screen layer has to be reset before its first use; vterm_free later releases it together
    // with the terminal.
    vterm_screen_reset(screen_, 1);
  }
  ~vtermScreen() { vterm_free(vt_); }
  void write(const std::string& s) { vterm_input_write(vt_, s.data(), s.size()); }
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    for (int r = 0; r < rows_; ++r) {
      std::string line;
      for (int c = 0; c < cols_; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
        // An empty cell holds 0 and reads as a blank. The cast keeps one byte, enough for the
        // ASCII this test writes.
        line += cell.chars[0] == 0 ? ' ' : static_cast<char>(cell.chars[0]);
      }
      while (!line.empty() && line.back() == ' ') line.pop_back();
      out.push_back(line);
    }
    return out;
  }

 private:
  int cols_, rows_;
  VTerm* vt_;
  VTermScreen* screen_;
};

TEST_F(Mirroring, LibvtermShowsTheSameScreen) {
  open({}, 30, 5);
  auto m = t->NewMirror();
  ASSERT_TRUE(m.has_value());
  vtermScreen rx(30, 5);
  for (int i = 0; i < 9; ++i) {
    t->Feed("line " + std::to_string(i) + (i % 3 == 0 ? " " + std::string(30, 'w') : "") + "\r\n");
    rx.write(frame(**m));
  }
  t->Feed("\x1b[2;3Hmid");
  rx.write(frame(**m));
  std::vector<std::string> want;
  {
    auto lock = access::lock(*t);
    auto* term = access::emulator(*t);
    // The screen is the five rows that follow the scrollback. No styles were fed, so l.vt is plain
    // text and can be compared with the receiver's rows.
    int sb = term->ScrollbackRows();
    for (const line& l : readLines(*term, sb, sb + 5)) want.push_back(l.vt);
  }
  EXPECT_EQ(rx.rows(), want);
}

}  // namespace
}  // namespace vexa::terminal
