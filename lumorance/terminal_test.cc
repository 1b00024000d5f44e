#include "lumorance/terminal.h"

#include <gtest/gtest.h>

#include "lumorance/host.h"
#include "lumorance/emulator_test.h"

namespace lumorance {
namespace {

TEST(VisualTest, SgrTextAndCache) {
  Color red{255, 0, 0};
  struct Case {
    std::string symbol;
    VisualParams params;
    std::string sgr, formatted;
  } cases[] = {
      {"a", {}, "", "a"},
      {"b", {false, false, false, {{}, false, {16, 32, 48}, true}}, "\x1b[48;2;16;32;48m",
       "\x1b[48;2;16;32;48mb\x1b[0m"},
      {"c", {true, true, true, Fg({0, 5, 255})}, "\x1b[1m\x1b[3m\x1b[4m\x1b[38;2;0;5;255m",
       "\x1b[1m\x1b[3m\x1b[4m\x1b[38;2;0;5;255mc\x1b[0m"},
      {"", {false, false, false, Fg(red)}, "\x1b[38;2;255;0;0m", "\x1b[38;2;255;0;0m\x1b[0m"},
      {"d", {true, false, false, {red, true, red, true}}, "\x1b[1m\x1b[38;2;255;0;0m\x1b[48;2;255;0;0m",
       "\x1b[1m\x1b[38;2;255;0;0m\x1b[48;2;255;0;0md\x1b[0m"},
  };
  for (const auto& c : cases) {
    CharacterVisual v(c.symbol, c.params);
    EXPECT_EQ(v.sgr(), c.sgr) << c.symbol;
    EXPECT_EQ(v.Formatted(), c.formatted) << c.symbol;
  }
  VisualCache cache;
  VisualParams bold{true, false, false, {}};
  EXPECT_EQ(cache.get("x", bold), cache.get("x", bold));
  EXPECT_NE(cache.get("x", bold), cache.get("x", VisualParams{}));
  // A colour whose flag is off still counts in the key.
  VisualParams offA, offB;
  offB.Colors.Fg = red;
  const CharacterVisual* a = cache.get("y", offA);
  const CharacterVisual* b = cache.get("y", offB);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->Formatted(), b->Formatted());
}

// Visuals past a block of room stay where they were made, each found again as itself and
// drawing its own style.
TEST(VisualTest, ManyVisualsStayPut) {
  VisualCache cache;
  std::vector<const CharacterVisual*> made;
  for (int i = 0; i < 700; i++) {
    made.push_back(cache.get(i % 2 ? "a" : "a long symbol", {false, false, false, Fg({uint8_t(i), uint8_t(i / 256), 7})}));
  }
  EXPECT_EQ(cache.size(), 700u);
  for (int i = 0; i < 700; i++) {
    const CharacterVisual* v = cache.get(i % 2 ? "a" : "a long symbol", {false, false, false, Fg({uint8_t(i), uint8_t(i / 256), 7})});
    ASSERT_EQ(v, made[size_t(i)]) << i;
    EXPECT_EQ(v->sgr(), "\x1b[38;2;" + std::to_string(i % 256) + ";" + std::to_string(i / 256) + ";7m") << i;
    EXPECT_EQ(v->Symbol, i % 2 ? "a" : "a long symbol");
  }
}

// A 4 x 2 terminal with no text; tests place added characters themselves.
std::unique_ptr<Engine> blank(int w, int h) { return NewHostEngine("", {.Width = w, .Height = h}, 1, 0.05); }

TEST(TerminalTest, PaintingAndFrameText) {
  auto e = blank(4, 2);
  Terminal& t = e->terminal;
  EXPECT_EQ(t.Frame(), "    \n    ");

  auto show = [&](const char* s, Coord at, int layer) {
    Character* c = t.AddCharacter(s, at);
    c->Layer = layer;
    t.SetCharacterVisibility(*c, true);
    return c;
  };
  Character* low = show("L", {1, 2}, 1);
  show("H", {1, 2}, 0);  // later ID but lower layer
  show("x", {0, 2}, 5);  // outside: not drawn
  show("y", {5, 1}, 5);
  show("z", {2, 3}, 5);
  EXPECT_EQ(t.Frame(), "L   \n    ");
  show("M", {1, 2}, 1);  // equal layer, higher ID wins
  EXPECT_EQ(t.Frame(), "M   \n    ");
  t.SetCharacterVisibility(*low, false);
  t.SetCharacterVisibility(*low, false);  // no change the second time
  EXPECT_EQ(t.visible.size(), 5u);

  auto e2 = blank(4, 1);
  Terminal& t2 = e2->terminal;
  ColorPair red = Fg({255, 0, 0});
  Character* a = t2.AddCharacter("A", {1, 1});
  Character* b = t2.AddCharacter("B", {2, 1});
  Character* c = t2.AddCharacter("C", {4, 1});
  for (Character* ch : {a, b, c}) t2.SetCharacterVisibility(*ch, true);
  a->animation.SetAppearance("A", red, false);
  b->animation.SetAppearance("B", red, false);
  a->animation.currentVisual = t2.visuals.get("A", {true, false, false, red});
  b->animation.currentVisual = t2.visuals.get("B", {true, false, false, red});
  EXPECT_EQ(t2.Frame(), "\x1b[1m\x1b[38;2;255;0;0mAB\x1b[0m C");
  Character* d = t2.AddCharacter("D", {3, 1});
  t2.SetCharacterVisibility(*d, true);
  EXPECT_EQ(t2.Frame(), "\x1b[1m\x1b[38;2;255;0;0mAB\x1b[0mDC");

  const auto& rows = t2.FrameRows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][2]->Symbol, "D");
}

// Symbols too long to go with their escapes in one copy, and a visual from another cache that
// draws longer than any of the terminal's own, are written as they are.
TEST(TerminalTest, LongSymbolsAndForeignVisualsInTheFrameText) {
  auto e = blank(4, 1);
  Terminal& t = e->terminal;
  Color r{255, 0, 0};
  ColorPair red = Fg(r), both{r, true, r, true};
  VisualCache other;
  const CharacterVisual* shown[] = {
      t.visuals.get("a long symbol", {false, false, false, red}),
      t.visuals.get("a long symbol", {false, false, false, red}),
      other.get("B", {true, true, true, both}),
      t.visuals.get("C", {}),
  };
  for (int i = 0; i < 4; i++) {
    Character* c = t.AddCharacter("?", {i + 1, 1});
    t.SetCharacterVisibility(*c, true);
    c->animation.currentVisual = shown[i];
  }
  EXPECT_EQ(t.Frame(),
            "\x1b[38;2;255;0;0ma long symbola long symbol\x1b[0m"
            "\x1b[1m\x1b[3m\x1b[4m\x1b[38;2;255;0;0m\x1b[48;2;255;0;0mB\x1b[0mC");
  // Once the terminal's own cache has made one as long, the frame is written in one pass.
  t.visuals.get("D", {true, true, true, both});
  EXPECT_EQ(t.Frame(),
            "\x1b[38;2;255;0;0ma long symbola long symbol\x1b[0m"
            "\x1b[1m\x1b[3m\x1b[4m\x1b[38;2;255;0;0m\x1b[48;2;255;0;0mB\x1b[0mC");
}

// Empty stretches of every length around the writer's steps, at either end of a row or the whole
// of it, drawn by characters that sit among many hidden ones in the flags.
TEST(TerminalTest, EmptyStretchesAmongManyHiddenCharacters) {
  std::vector<std::string> rows = {
      "a b  c   d    e     f      g       h    ",
      "i                j                 k    ",
      "                                       l",
      "mnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz",
      "                                        ",
      "                                 n      ",
  };
  const int width = 40, height = int(rows.size());
  auto e = blank(width, height);
  Terminal& t = e->terminal;
  for (int i = 0; i < 100; i++) t.AddCharacter("?", {1, 1});
  std::vector<Character*> shown;
  for (int r = 0; r < height; r++) {
    ASSERT_EQ(rows[size_t(r)].size(), size_t(width));
    for (int c = 0; c < width; c++) {
      if (rows[size_t(r)][size_t(c)] == ' ') continue;
      t.AddCharacter("?", {c + 1, height - r});
      shown.push_back(t.AddCharacter(std::string(1, rows[size_t(r)][size_t(c)]), {c + 1, height - r}));
      t.SetCharacterVisibility(*shown.back(), true);
    }
  }
  auto expected = [&] {
    std::string s;
    for (const std::string& row : rows) s += (s.empty() ? "" : "\n") + row;
    return s;
  };
  EXPECT_EQ(t.Frame(), expected());
  // Once more from the same cells, then with one character hidden in a row and one shown in an
  // empty one.
  EXPECT_EQ(t.Frame(), expected());
  t.SetCharacterVisibility(*shown[2], false);
  rows[0][5] = ' ';
  Character* o = t.AddCharacter("o", {7, 2});
  t.SetCharacterVisibility(*o, true);
  rows[4][6] = 'o';
  EXPECT_EQ(t.Frame(), expected());
}

TEST(TerminalTest, SortsGroupsAndNeighbors) {
  // One row "abcde": the base order is reading order.
  auto e = NewHostEngine("abcde\nfg", {.Width = 10, .Height = 4}, 1, 0.05);
  Terminal& t = e->terminal;
  auto text = [&](const std::vector<Character*>& cs) {
    std::string s;
    for (Character* c : cs) s += c->InputSymbol;
    return s;
  };
  auto five = t.GetCharacters(e->rng, {.Input = true}, SortTopToBottomLeftToRight);
  five.resize(5);
  std::vector<Character*> keep = t.InputCharacters;
  t.InputCharacters.assign(five.begin(), five.end());
  EXPECT_EQ(text(t.GetCharacters(e->rng, {.Input = true}, SortOutsideRowToMiddle)), "aebdc");
  EXPECT_EQ(text(t.GetCharacters(e->rng, {.Input = true}, SortMiddleRowToOutside)), "cdbea");
  t.InputCharacters = keep;
  struct {
    CharacterSort order;
    std::string want;
  } sorts[] = {{SortTopToBottomLeftToRight, "abcdefg"}, {SortTopToBottomRightToLeft, "edcbagf"},
               {SortBottomToTopLeftToRight, "fgabcde"}, {SortBottomToTopRightToLeft, "gfedcba"}};
  for (const auto& s : sorts) EXPECT_EQ(text(t.GetCharacters(e->rng, {.Input = true}, s.order)), s.want);

  auto groups = [&](CharacterGroup g) {
    std::vector<std::string> out;
    for (const auto& grp : t.GetCharactersGrouped({.Input = true}, g)) out.push_back(text(grp));
    return out;
  };
  EXPECT_EQ(groups(GroupColumnLeftToRight), (std::vector<std::string>{"fa", "gb", "c", "d", "e"}));
  EXPECT_EQ(groups(GroupRowTopToBottom), (std::vector<std::string>{"abcde", "fg"}));
  EXPECT_EQ(groups(GroupRowBottomToTop), (std::vector<std::string>{"fg", "abcde"}));
  // Out-of-range keys drop out of the groups.
  t.InputCharacters[4]->InputCoord = {11, 4};
  t.InputCharacters[3]->InputCoord = {-1, 4};
  EXPECT_EQ(groups(GroupColumnLeftToRight), (std::vector<std::string>{"fa", "gb", "c"}));
  t.InputCharacters[4]->InputCoord = {5, 4};
  t.InputCharacters[3]->InputCoord = {4, 4};

  // Neighbours of the lower left corner "f": above, then right.
  Character* f = t.CharacterAtInputCoord({1, 3});
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(text(t.Neighbors(*f)), "ag");
}

// Lookups by input coordinate answer as the map does, inside the canvas, around it and with fill
// characters, and see an entry added to the map later.
TEST(TerminalTest, InputCoordLookupsMatchTheMap) {
  for (bool fill : {false, true}) {
    auto e = NewHostEngine("abc\nd\n\nef", {.Width = 6, .Height = 5, .MakeFillCharacters = fill}, 1, 0.05);
    Terminal& t = e->terminal;
    for (int row = -1; row <= 7; row++) {
      for (int col = -1; col <= 8; col++) {
        auto it = t.byInputCoord.find({col, row});
        EXPECT_EQ(t.CharacterAtInputCoord({col, row}), it == t.byInputCoord.end() ? nullptr : it->second)
            << fill << " " << col << "," << row;
      }
    }
    Coord free{6, 1};
    if (!t.byInputCoord.contains(free)) {
      Character* x = t.AddCharacter("x", free);
      t.byInputCoord[free] = x;
      EXPECT_EQ(t.CharacterAtInputCoord(free), x);
    }
  }
}

// Frames fed to our own emulator show the cells and colours FrameRows holds.
TEST(TerminalTest, FramesInTheEmulator) {
  std::string input = "Hi \x1b[1;38;2;10;200;30mgreen\x1b[0m\n\x1b]52;c;ZXZpbA==\x07line\ttab\xc2\x9b" "2Jx\xff";
  auto e = NewHostEngine(input, {.Width = 16, .Height = 3, .existingColorHandling = AlwaysExistingColors},
                         5, 0.05);
  Terminal& t = e->terminal;
  for (Character* c : t.InputCharacters) {
    t.SetCharacterVisibility(*c, true);
    c->animation.SetAppearance(c->InputSymbol, {}, true);
  }
  Character* blue = t.AddCharacter("*", {16, 1});
  blue->animation.SetAppearance("*", {{0, 0, 255}, true, {9, 9, 9}, true}, false);
  t.SetCharacterVisibility(*blue, true);

  std::string frame = t.Frame();
  EXPECT_EQ(frame.find("\x1b]"), std::string::npos);
  // A terminal's output processing turns each line feed into CR LF; the command does the same.
  const auto& rows = t.FrameRows();
  expectFrameInEmulator(frame, rows, 16, 3);
  // The input's colours and bold came through; the clipboard and CSI sequences did not.
  ASSERT_NE(rows[0][3], nullptr);
  EXPECT_TRUE(rows[0][3]->Bold);
  EXPECT_EQ(rows[0][3]->Colors.Fg, (Color{10, 200, 30}));
  std::string second;
  for (const auto* v : rows[1]) second += v ? v->Symbol : "_";
  EXPECT_EQ(second, "line    tabx?___");
}

TEST(HostTest, ParseInputFiltersAndCaps) {
  auto rows = ParseInput("a\x07" "b\x1b(Bc\xe4\xb8\xad" "e\xcc\x81\xff\n2\n3\n4", 4, 3, 5);
  ASSERT_EQ(rows.size(), 3u);
  std::string first;
  for (const auto& c : rows[0]) first += c.symbol + "|";
  EXPECT_EQ(first, "a|b|c|?|e\xcc\x81|");  // wide becomes "?", row capped at 5 cells
  EXPECT_EQ(rows[2][0].symbol, "3");
}

}  // namespace
}  // namespace lumorance
