// The emulator handle against the built library: sizes, rows, links, replies through the
// effects, the clipboard paths, selection and the screen's text and dump.

#include <gtest/gtest.h>

#include "base/base64.h"
#include "vexa/plugins/terminal/internal/vt/loaded_test.h"

namespace vexa::terminal::vt {
namespace {

using Handle = WithLibrary;

TEST_F(Handle, SizesAreClampedToTheLibrarysRange) {
  // Creation clamps instead of failing: 0 columns become 1, and 70000 rows become 65535, the
  // largest 16-bit value.
  auto t = make(0, 70000);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Size(), std::make_pair(1, 65535));
  auto u = make(2, 2);
  // Resize clamps the same way and still succeeds, even with a zero cell width and a negative cell
  // height.
  ASSERT_TRUE(u->Resize(100000, 0, 0, -3));
  EXPECT_EQ(u->Size(), std::make_pair(65535, 1));
}

TEST_F(Handle, RowTextSkipsSpacersAndFillsEmptyCells) {
  auto t = make(6, 2);
  t->Write("a\xe4\xb8\xad" "b");  // a, a wide CJK character, b
  auto [cps, cols] = t->RowText(0);
  EXPECT_EQ(cps, (std::vector<char32_t>{U'a', U'\u4e2d', U'b', U' ', U' '}));
  // The wide character starts in column 1 and also covers column 2, whose spacer yields no entry.
  // So b sits in column 3, and six columns give five entries.
  EXPECT_EQ(cols, (std::vector<int>{0, 1, 3, 4, 5}));
  // A combining mark travels with its base, both on the base's column.
  t->Write("\r\ne\xcc\x81x");
  auto [cps2, cols2] = t->RowText(1);
  EXPECT_EQ(cps2, (std::vector<char32_t>{U'e', U'\u0301', U'x', U' ', U' ', U' ', U' '}));
  // Seven codepoints come from six columns, because e and its mark both report column 0. An index
  // into the text is therefore not a column and has to go through this list.
  EXPECT_EQ(cols2, (std::vector<int>{0, 0, 1, 2, 3, 4, 5}));
}

TEST_F(Handle, LongLinksAreReadInFull) {
  auto t = make(20, 2);
  // The address is 620 bytes long, so a reader that stopped at a short fixed buffer would fail the
  // comparison below.
  std::string url = "https://example.com/" + std::string(600, 'p');
  t->Write("\x1b]8;;" + url + "\x1b\\link\x1b]8;;\x1b\\ plain");
  auto ref = t->CellAt(1, 0);
  ASSERT_TRUE(ref);
  EXPECT_EQ(t->Hyperlink(*ref), url);
  // The linked word fills columns 0 to 3 and a space column 4, so column 6 lies in text written
  // after the link was closed. Such a cell gives an empty string, not an error.
  auto plain = t->CellAt(6, 0);
  ASSERT_TRUE(plain);
  EXPECT_EQ(t->Hyperlink(*plain), "");
}

TEST_F(Handle, RepliesGoBackThroughTheEffects) {
  int bells = 0, titles = 0;
  std::vector<std::pair<std::string, std::string>> notes;
  Effects e;
  e.Bell = [&] { ++bells; };
  e.TitleChanged = [&] { ++titles; };
  e.Notify = [&](std::string_view a, std::string_view b) { notes.emplace_back(a, b); };
  e.Size = [] { return SizeReport{70000, 0, -1, 18}; };
  e.Dark = [] { return true; };
  auto t = make(80, 24, std::move(e));

  struct Case {
    const char* in;
    std::string reply;
  };
  const Case cases[] = {
      // The fixed attributes: level 62 with feature 22, then the secondary record.
      {"\x1b[c", "\x1b[?62;22c"},
      {"\x1b[>c", "\x1b[>1;10;0c"},
      // Text area in cells, from the size effect: rows clamped to 1, columns to 65535.
      {"\x1b[18t", "\x1b[8;1;65535t"},
      {"\x1b[?996n", "\x1b[?997;1n"},
  };
  for (const Case& c : cases) {
    // Replies pile up in this string, so it is emptied before each query; otherwise the second
    // case would also see the first reply.
    sent.clear();
    t->Write(c.in);
    EXPECT_EQ(sent, c.reply) << testing::PrintToString(std::string(c.in));
  }
  // Two bells are expected, not three: the BEL byte that ends the title sequence is its terminator
  // and does not ring.
  t->Write("\a\a\x1b]2;hello\x07\x1b]777;notify;Build;done\x1b\\");
  EXPECT_EQ(bells, 2);
  EXPECT_EQ(titles, 1);
  EXPECT_EQ(t->Title(), "hello");
  EXPECT_EQ(notes, (std::vector<std::pair<std::string, std::string>>{{"Build", "done"}}));

  t->Free();
  // A second Free has to be accepted, and the handle stays null.
  t->Free();
  EXPECT_EQ(t->handle(), nullptr);
}

TEST_F(Handle, ProgramsWriteTheClipboardThroughTheEffect) {
  std::vector<std::pair<std::string, bool>> writes;
  bool accept = true;
  Effects e;
  e.Clipboard = [&](std::string_view text, bool primary) {
    writes.emplace_back(text, primary);
    return accept;
  };
  auto t = make(80, 24, std::move(e));
  // The letter after 52 picks the target: c arrives as the ordinary clipboard and p as the primary
  // selection. The effect gets the decoded text, not the base64 payload.
  t->Write("\x1b]52;c;" + base::base64::Encode("copied") + "\a");
  t->Write("\x1b]52;p;" + base::base64::Encode("sel") + "\a");
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0], std::make_pair(std::string("copied"), false));
  EXPECT_EQ(writes[1], std::make_pair(std::string("sel"), true));
}

TEST_F(Handle, ClipboardReadsAreAnsweredNowLaterOrRefused) {
  // The effect captures this by reference, so assigning it between writes changes the outcome of
  // the next read on the same emulator.
  ClipboardAnswer answer = AnswerNow;
  auto deferred = std::make_shared<DeferredClipboardRead>();
  std::vector<ClipboardRead> asked;
  Effects e;
  e.ClipboardRead = [&](const ClipboardRead& r) {
    asked.push_back(r);
    ClipboardReply reply;
    reply.Contents["text/plain"] = "pasted";
    // The same contents and record are returned whatever the answer is; the answer code alone
    // decides which of them is used.
    reply.Deferred = deferred;
    return std::make_pair(reply, answer);
  };
  auto t = make(80, 24, std::move(e));

  const std::string osc52 = "\x1b]52;c;?\x1b\\";
  t->Write(osc52);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Mimes, std::vector<std::string>{"text/plain"});
  EXPECT_FALSE(asked[0].Primary);
  // The reply repeats the target and the terminator of the request and puts the base64 contents
  // between them.
  EXPECT_EQ(sent, "\x1b]52;c;" + base::base64::Encode("pasted") + "\x1b\\");

  // Later: the library's refusal is kept by the deferred record, not sent.
  sent.clear();
  answer = AnswerLater;
  t->Write(osc52);
  EXPECT_EQ(sent, "");
  EXPECT_FALSE(deferred->kitty);
  EXPECT_EQ(deferred->prefix, "\x1b]52;c;");
  EXPECT_EQ(deferred->terminator, "\x1b\\");
  // An OSC 52 refusal carries an empty payload, so prefix and terminator together make up all of
  // it. The gap between them is where contents belong when the read is granted.
  EXPECT_EQ(deferred->refusal, deferred->prefix + deferred->terminator);
  EXPECT_EQ(deferred->mimes, std::vector<std::string>{"text/plain"});

  // Refused: the kitty refusal is dropped; the OSC 52 one still goes out.
  t->SetMode(5522, true);
  sent.clear();
  answer = AnswerRefuse;
  t->Write("\x1b]5522;type=read:id=r1;" + base::base64::Encode("text/plain") + "\x1b\\");
  EXPECT_EQ(sent, "");
  t->Write(osc52);
  EXPECT_EQ(sent, "\x1b]52;c;\x1b\\");
}

// Needs no emulator, so it runs outside the library fixture: each record is built empty and fed
// bytes directly.
TEST(DeferredRead, TakesOnlyRefusals) {
  struct Case {
    std::string bytes;
    bool taken, kitty;
    std::string prefix, terminator, id;
    bool primary;
  };
  // Both terminators, BEL and ESC backslash, are covered. A kitty refusal without id or loc leaves
  // the id empty and primary false. A device attributes reply is rejected, and so is a kitty
  // packet that has neither status nor terminator.
  const Case cases[] = {
      {"\x1b]52;c;\a", true, false, "\x1b]52;c;", "\a", "", false},
      {"\x1b]5522;type=read:status=EPERM:id=ab-1:loc=primary\x1b\\", true, true, "", "\x1b\\", "ab-1", true},
      {"\x1b]5522;type=read:status=EPERM\a", true, true, "", "\a", "", false},
      {"\x1b[?62;22c", false, false, "", "", "", false},
      {"\x1b]5522;type=read", false, false, "", "", "", false},
  };
  for (const Case& c : cases) {
    DeferredClipboardRead d;
    EXPECT_EQ(d.setRefusal(c.bytes), c.taken) << testing::PrintToString(c.bytes);
    // For rejected bytes only the return value is checked; the record's fields are not promised to
    // hold anything then.
    if (!c.taken) continue;
    EXPECT_EQ(d.kitty, c.kitty);
    EXPECT_EQ(d.refusal, c.bytes);
    EXPECT_EQ(d.prefix, c.prefix);
    EXPECT_EQ(d.terminator, c.terminator);
    EXPECT_EQ(d.id, c.id);
    EXPECT_EQ(d.primary, c.primary);
  }
}

TEST_F(Handle, SelectionAndModes) {
  auto t = make(10, 2);
  t->Write("one\r\ntwo");
  auto ref = t->CellAt(1, 0);
  ASSERT_TRUE(ref);
  EXPECT_FALSE(t->ExtendSelection(*ref)) << "nothing to extend";
  // The empty fallback lets a missing text and an empty one both pass. Further down the fallback
  // is a question mark, so a missing text fails there.
  EXPECT_EQ(t->SelectionText().value_or(""), "");
  auto all = t->SelectAll();
  ASSERT_TRUE(all);
  t->SetSelection(&*all);
  EXPECT_EQ(t->SelectionText().value_or("?"), "one\ntwo");
  auto end = t->CellAt(2, 0);
  ASSERT_TRUE(end);
  // Extending keeps the start of the selection at the first cell and moves its end to column 2 of
  // row 0, which cuts the text from both rows to the first word.
  ASSERT_TRUE(t->ExtendSelection(*end));
  EXPECT_EQ(t->SelectionText().value_or("?"), "one");
  t->SetSelection(nullptr);
  EXPECT_EQ(t->SelectionText().value_or(""), "");

  EXPECT_FALSE(t->Mode(2004));
  t->Write("\x1b[?2004h");
  EXPECT_TRUE(t->Mode(2004));
  // The owner's call and the program's escape sequence act on one and the same mode state, so
  // either can undo the other.
  t->SetMode(2004, false);
  EXPECT_FALSE(t->Mode(2004));
  EXPECT_FALSE(t->AltScreen());
  t->Write("\x1b[?1049h");
  EXPECT_TRUE(t->AltScreen());
}

TEST_F(Handle, ColoursSetAreReadBack) {
  auto t = make(10, 3);
  std::array<RGB, 256> pal{};
  pal[1] = {9, 8, 7};
  RGB cursor{1, 2, 3};
  t->SetColors({10, 20, 30}, {40, 50, 60}, &cursor, &pal);
  TermColors c = t->Colors(true);
  EXPECT_EQ(c.Foreground, (RGB{10, 20, 30}));
  EXPECT_EQ(c.Background, (RGB{40, 50, 60}));
  EXPECT_TRUE(c.HasCursor);
  EXPECT_EQ(c.Cursor, cursor);
  EXPECT_EQ(c.Palette[1], (RGB{9, 8, 7}));
  // The program's colour sits above the default: the effective foreground turns red, while the
  // default stays as SetColors left it.
  t->Write("\x1b]10;rgb:ff/00/00\x1b\\");
  EXPECT_EQ(t->Colors(false).Foreground, (RGB{255, 0, 0}));
  EXPECT_EQ(t->Colors(true).Foreground, (RGB{10, 20, 30}));
  // A null cursor colour removes the one set before instead of keeping it.
  t->SetColors({10, 20, 30}, {40, 50, 60}, nullptr, nullptr);
  EXPECT_FALSE(t->Colors(true).HasCursor);
}

TEST_F(Handle, DumpRebuildsTheScreenWithItsScrollback) {
  auto t = make(20, 5);
  t->SetScrollback(1 << 20);
  for (int i = 0; i < 12; ++i) t->Write("line " + std::to_string(i) + "\r\n");
  t->Write("\x1b[1;31mred\x1b[0m and\x1b[3D");
  // Twelve finished lines and the one being typed make 13 rows; 5 are on the screen, which leaves
  // 8 in the scrollback.
  EXPECT_EQ(t->ScrollbackRows(), 8);
  std::string dump = t->VT();
  ASSERT_FALSE(dump.empty());

  // The copy has the same size as the source and gets its scrollback before the dump is written,
  // so that rows wrap alike and the early lines are kept.
  auto u = make(20, 5);
  u->SetScrollback(1 << 20);
  u->Write(dump);
  EXPECT_EQ(u->Text(), t->Text());
  EXPECT_EQ(u->Scrollbar().Total, t->Scrollbar().Total);
  EXPECT_EQ(u->Cursor(), t->Cursor());
  EXPECT_EQ(u->ScrollbackRows(), 8);
  EXPECT_TRUE(t->Text().starts_with("line 0\nline 1\n")) << t->Text();
}

TEST_F(Handle, ModifyOtherKeysIsSeenInTheKeyboardState) {
  auto t = make(10, 3);
  EXPECT_FALSE(t->ModifyOtherKeys());
  // Level 2 of the xterm key modifier option switches the state on, and level 0 switches it off
  // again.
  t->Write("\x1b[>4;2m");
  EXPECT_TRUE(t->ModifyOtherKeys());
  t->Write("\x1b[>4;0m");
  EXPECT_FALSE(t->ModifyOtherKeys());
}

TEST_F(Handle, ViewportScrollsThroughHistory) {
  auto t = make(10, 3);
  t->SetScrollback(1 << 20);
  // Nine lines and the empty cursor row make 10 rows, so with 3 visible the history holds 7.
  for (int i = 0; i < 9; ++i) t->Write(std::to_string(i) + "\r\n");
  EXPECT_TRUE(t->AtBottom());
  t->ScrollToTop();
  EXPECT_FALSE(t->AtBottom());
  EXPECT_EQ(row(*t, 0).substr(0, 1), "0");
  t->ScrollBy(2);
  EXPECT_EQ(row(*t, 0).substr(0, 1), "2");
  // A negative row is clamped to the oldest one instead of being rejected.
  t->ScrollToRow(-5);
  EXPECT_EQ(row(*t, 0).substr(0, 1), "0");
  t->ScrollToBottom();
  EXPECT_TRUE(t->AtBottom());
}

}  // namespace
}  // namespace vexa::terminal::vt
