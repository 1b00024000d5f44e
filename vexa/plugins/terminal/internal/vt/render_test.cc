// The render state read back: decoded cells of every content kind, styles and their SGR
// form, selection, dirt and row identity.

#include <gtest/gtest.h>

#include "vexa/plugins/terminal/internal/vt/loaded_test.h"

namespace vexa::terminal::vt {
namespace {

// Writes escape sequences to small terminals and checks what the render state gives back for them.
// The fixture makes a fresh render state for each of its tests, and rows() runs a whole update and
// collects the cells. Tests that need row flags, styles or graphemes walk the rows themselves,
// since those reads depend on the iterator's position. The SGR test works on plain Style values
// and needs no library.
class Render : public WithLibrary {
 protected:
  void SetUp() override {
    WithLibrary::SetUp();
    auto r = NewRenderState();
    ASSERT_TRUE(r) << r.error().Message();
    rs = std::move(*r);
  }

  // The cells of every viewport row after an update.
  std::vector<std::vector<Cell>> rows(Terminal& t) {
    EXPECT_TRUE(rs->Update(t));
    std::vector<std::vector<Cell>> out;
    // RowCells returns the same buffer for every row, so the loop stores copies; kept references
    // would all show the last row read.
    rs->Rows();
    while (rs->NextRow()) out.push_back(rs->RowCells());
    return out;
  }

  std::unique_ptr<RenderState> rs;
};

TEST_F(Render, BackgroundOnlyCellsCarryTheirColour) {
  auto t = make(4, 2);
  // Erasing a line fills it with the current background and no text, which yields background-only
  // cells: palette entry 4 in the first row, direct 1,2,3 in the second.
  t->Write("\x1b[44m\x1b[2K\r\n\x1b[48;2;1;2;3m\x1b[2K");
  auto r = rows(*t);
  ASSERT_EQ(r.size(), 2u);
  ASSERT_EQ(r[0].size(), 4u);
  for (const Cell& c : r[0]) {
    EXPECT_EQ(c.Codepoint, 0);
    EXPECT_TRUE(c.HasBackground);
    EXPECT_TRUE(c.Palette);
    EXPECT_EQ(c.Background, (RGB{4, 0, 0}));
  }
  for (const Cell& c : r[1]) {
    EXPECT_TRUE(c.HasBackground);
    EXPECT_FALSE(c.Palette);
    EXPECT_EQ(c.Background, (RGB{1, 2, 3}));
  }
}

TEST_F(Render, GraphemesAndWideCellsDecode) {
  auto t = make(5, 3);
  // e with an acute accent; then a wide character that no longer fits in column 4.
  t->Write("e\xcc\x81" "abc\xe4\xb8\xad");
  auto r = rows(*t);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0][0].Codepoint, U'e');
  EXPECT_TRUE(r[0][0].Grapheme);
  EXPECT_FALSE(r[0][1].Grapheme);
  // The accented e, a, b and c take columns 0 to 3. Only column 4 is left, so the two-column
  // character moves to the next row and a spacer fills the gap.
  EXPECT_EQ(r[0][4].Wide, 3) << "spacer head at the end of the row";
  EXPECT_EQ(r[0][4].Codepoint, 0);
  EXPECT_EQ(r[1][0].Codepoint, 0x4e2d);
  EXPECT_EQ(r[1][0].Wide, 1);
  EXPECT_EQ(r[1][1].Wide, 2);

  // rows() has walked past the last row, so a new walk is needed to stand on row 0 again.
  ASSERT_TRUE(rs->Update(*t));
  rs->Rows();
  ASSERT_TRUE(rs->NextRow());
  EXPECT_TRUE(rs->RowWrapped());
  // The list is not used; the call is there to point the cell handle at this row before
  // CellGraphemes.
  rs->RowCells();
  std::vector<char32_t> g;
  rs->CellGraphemes(0, g);
  EXPECT_EQ(g, (std::vector<char32_t>{U'e', U'\u0301'}));
  // CellGraphemes appends, so leftovers from column 0 would spoil the check.
  g.clear();
  rs->CellGraphemes(1, g);
  EXPECT_TRUE(g.empty());
  ASSERT_TRUE(rs->NextRow());
  EXPECT_FALSE(rs->RowWrapped());
}

TEST_F(Render, StylesOfCellsAndTheirSequences) {
  auto t = make(10, 1);
  // Three styles in a row: p is plain, X is bold red on palette 4, and Y, after a reset, has a
  // curly underline in palette 1.
  t->Write("p\x1b[1;38;2;255;0;0;48;5;4mX\x1b[0;4:3;58:5:1mY\x1b[0m");
  ASSERT_TRUE(rs->Update(*t));
  rs->Rows();
  ASSERT_TRUE(rs->NextRow());
  const auto& cells = rs->RowCells();
  EXPECT_EQ(cells[0].Style, 0);
  EXPECT_NE(cells[1].Style, 0);
  EXPECT_NE(cells[2].Style, cells[1].Style);
  EXPECT_EQ(rs->CellStyle(0), Style{});
  // The colours were written with semicolons but come back in the colon form, behind the reset
  // that SGR puts first.
  EXPECT_EQ(rs->CellStyle(1).SGR(), "\x1b[0;1;38:2::255:0:0;48:5:4m");
  EXPECT_EQ(rs->CellStyle(2).SGR(), "\x1b[0;4:3;58:5:1m");
}

TEST(SGR, ParametersComeInTheirFixedOrder) {
  struct Case {
    Style s;
    std::string want;
  };
  Style all;
  all.Bold = all.Faint = all.Italic = all.Blink = all.Inverse = all.Invisible = all.Strikethrough = all.Overline =
      true;
  all.Underline = 2;
  all.FG = {1, 7, {}};
  all.BG = {2, 0, {30, 30, 46}};
  // Black as a direct colour must still be written: Kind decides whether a colour appears, not its
  // value.
  all.UnderlineColor = {2, 0, {0, 0, 0}};
  Style under;
  under.Underline = 1;
  under.Overline = true;
  Style dashed;
  dashed.Underline = 5;
  dashed.FG = {1, 208, {}};
  const Case cases[] = {
      {Style{}, "\x1b[0m"},
      {under, "\x1b[0;4;53m"},
      {dashed, "\x1b[0;4:5;38:5:208m"},
      {all, "\x1b[0;1;2;3;4:2;5;7;8;9;53;38:5:7;48:2::30:30:46;58:2::0:0:0m"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.s.SGR(), c.want);
}

TEST_F(Render, SelectionDirtAndRowIdentity) {
  auto t = make(10, 3);
  t->SetScrollback(1 << 20);
  t->Write("aaaaaaaaaa\r\nbbbbbbbbbb\r\ncccccccccc");
  // CellAt takes the column first, so this selects columns 3 to 7 of the middle row.
  auto from = t->CellAt(3, 1), to = t->CellAt(7, 1);
  ASSERT_TRUE(from && to);
  Selection sel{};
  sel.size = sizeof sel;
  sel.start = *from;
  sel.end = *to;
  t->SetSelection(&sel);

  ASSERT_TRUE(rs->Update(*t));
  EXPECT_EQ(rs->Dirty(), kDirtyFull);
  EXPECT_EQ(rs->Size(), std::make_pair(10, 3));
  std::vector<RowID> ids;
  std::vector<std::pair<int, int>> selected;
  rs->Rows();
  while (rs->NextRow()) {
    ids.push_back(rs->RowID());
    int a = -1, b = -1;
    // Only rows that report a selection are kept, so the single pair expected below also proves
    // that the other two rows report none.
    if (rs->RowSelection(a, b)) selected.emplace_back(a, b);
  }
  EXPECT_EQ(selected, (std::vector<std::pair<int, int>>{{3, 7}}));
  // Forgets the changes seen so far, so the dirt read after the next update comes from what
  // follows here.
  rs->Clean();
  t->SetSelection(nullptr);

  // One more line: every row moves up one and keeps its identity.
  t->Write("\r\nd");
  ASSERT_TRUE(rs->Update(*t));
  std::vector<RowID> after;
  std::vector<bool> dirty;
  rs->Rows();
  while (rs->NextRow()) {
    after.push_back(rs->RowID());
    dirty.push_back(rs->RowDirty());
  }
  ASSERT_EQ(after.size(), 3u);
  // The old rows 1 and 2 now stand at 0 and 1 with their ids. The new last row must not carry the
  // id of the row that scrolled out.
  EXPECT_EQ(after[0], ids[1]);
  EXPECT_EQ(after[1], ids[2]);
  EXPECT_NE(after[2], ids[0]);
  EXPECT_TRUE(dirty[2]);
}

TEST_F(Render, CursorAndColours) {
  auto t = make(10, 3);
  t->SetDefaultCursor(0, false);
  RGB cursor{5, 6, 7};
  std::array<RGB, 256> pal{};
  // Setting the last entry shows that the palette is carried over to its very end.
  pal[255] = {1, 1, 1};
  t->SetColors({200, 200, 200}, {10, 10, 10}, &cursor, &pal);
  t->Write("ab\r\nc");
  ASSERT_TRUE(rs->Update(*t));
  Cursor c = rs->Cursor();
  EXPECT_TRUE(c.InView);
  // After "ab", a new line and "c", the cursor waits at column 1 of row 1.
  EXPECT_EQ(c.X, 1);
  EXPECT_EQ(c.Y, 1);
  EXPECT_TRUE(c.Visible);
  EXPECT_FALSE(c.Blinking);
  EXPECT_EQ(c.Style, 0);
  Colors k = rs->Colors();
  EXPECT_EQ(k.Foreground, (RGB{200, 200, 200}));
  EXPECT_EQ(k.Background, (RGB{10, 10, 10}));
  EXPECT_TRUE(k.HasCursor);
  EXPECT_EQ(k.Cursor, cursor);
  EXPECT_EQ(k.Palette[255], (RGB{1, 1, 1}));
  rs->Free();
  // The second call finds null handles and does nothing, as does the destructor later.
  rs->Free();
}

TEST_F(Render, UpdateSplitsAcrossTheEmulatorsLifetime) {
  auto t = make(4, 1);
  t->Write("hi");
  ASSERT_TRUE(rs->BeginUpdate(*t));
  t.reset();  // what the frame reads was copied at the begin step
  // EndUpdate works on the render state alone, which is why it can follow the terminal's
  // destruction.
  rs->EndUpdate();
  rs->Rows();
  ASSERT_TRUE(rs->NextRow());
  EXPECT_EQ(rs->RowCells()[1].Codepoint, U'i');
}

}  // namespace
}  // namespace vexa::terminal::vt
