#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "vexa/internal/scene/differ.h"
#include "vexa/plugins/terminal/picture_test.h"
#include "vexa/plugins/terminal/view_test.h"

namespace vexa::terminal {
namespace {

using namespace std::chrono_literals;
using Painting = ViewTest;

ui::Color fgOf(view& v) { return rgb(v.colors.Foreground.R, v.colors.Foreground.G, v.colors.Foreground.B); }

// Fills of exactly this colour.
std::vector<ui::Rect> fillsOf(const recordingCanvas& p, ui::Color c) {
  std::vector<ui::Rect> out;
  for (const drawn& d : p.of(drawn::fill)) {
    if (d.c == c) out.push_back(d.r);
  }
  return out;
}

bool near(ui::Rect a, ui::Rect b) {
  return std::abs(a.X - b.X) < 1e-3 && std::abs(a.Y - b.Y) < 1e-3 && std::abs(a.W - b.W) < 1e-3 &&
         std::abs(a.H - b.H) < 1e-3;
}

TEST_F(Painting, TheCursorInEveryStyleAndFocus) {
  open();
  ui::Rect r = fit(10, 3);
  t->Feed("ab");
  v->focused = true;
  recordingCanvas p = paint(r);
  float cw = static_cast<float>(v->cellW), ch = static_cast<float>(v->cellH);
  float gx = static_cast<float>(v->ox), gy = static_cast<float>(v->oy);
  ui::Rect cell{gx + 2 * cw, gy, cw, ch};
  ui::Color fg = fgOf(*v);
  // A block: filled under the text, then the glyph under it drawn again in the text colour.
  std::vector<ui::Rect> blocks = fillsOf(p, fg);
  ASSERT_FALSE(blocks.empty());
  EXPECT_TRUE(near(blocks[0], cell));
  EXPECT_TRUE(std::any_of(p.ops.begin(), p.ops.end(), [&](const drawn& d) { return d.kind == drawn::clipStart && near(d.r, cell); }));

  // Unfocused it becomes an outline.
  v->focused = false;
  p = paint(r);
  auto strokes = p.of(drawn::stroke);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_TRUE(near(strokes[0].r, cell));
  EXPECT_TRUE(fillsOf(p, fg).empty());

  // On the tail of a wide character it covers the whole character.
  t->Feed("\r\n\xe4\xb8\xad\x1b[2G");
  v->focused = false;
  p = paint(r);
  strokes = p.of(drawn::stroke);
  ASSERT_EQ(strokes.size(), 1u);
  EXPECT_TRUE(near(strokes[0].r, {gx, gy + ch, 2 * cw, ch}));
  // While a composition shows, no cursor at all.
  v->preedit = "x";
  p = paint(r);
  EXPECT_TRUE(p.of(drawn::stroke).empty());
}

TEST_F(Painting, BarAndUnderlineKeepTheirShapeUnfocused) {
  for (CursorStyle style : {CursorBar, CursorUnderline}) {
    Options o;
    o.Cursor = style;
    open(o);
    ui::Rect r = fit(10, 3, 2);
    v->focused = false;
    recordingCanvas p = paint(r, 2);
    float e = 3.0f / 2;  // round(1.5 × 2) device pixels
    float cw = static_cast<float>(v->cellW) / 2, ch = static_cast<float>(v->cellH) / 2;
    float gx = static_cast<float>(v->ox) / 2, gy = static_cast<float>(v->oy) / 2;
    std::vector<ui::Rect> f = fillsOf(p, fgOf(*v));
    ASSERT_EQ(f.size(), 1u) << style;
    if (style == CursorBar) {
      EXPECT_TRUE(near(f[0], {gx, gy, e, ch}));
    } else {
      EXPECT_TRUE(near(f[0], {gx, gy + ch - e, cw, e}));
    }
    TearDown();
  }
}

TEST_F(Painting, ABlinkingCursorShowsThenHidesUntilTheTimeOut) {
  open();
  ui::Rect r = fit(10, 3);
  base::MonoTime start = clock.Now();
  v->focused = true;
  v->blinkStart = start;
  v->blinkFor = 2s;
  paint(r);
  ASSERT_TRUE(v->cursor.Blinking);
  struct phase {
    std::chrono::milliseconds at;
    bool focused, shown;
  };
  phase phases[] = {{0ms, true, true},     {300ms, true, true},   {599ms, true, true},  {600ms, true, false},
                    {1199ms, true, false}, {1200ms, true, true},  {1900ms, true, false}, {2700ms, true, true},
                    {900ms, false, true}};
  for (const phase& ph : phases) {
    v->focused = ph.focused;
    cursorShape c = v->cursorRect(start + ph.at, 0, 0, 6, 12);
    EXPECT_EQ(c.r.W > 0, ph.shown) << ph.at.count() << " ms";
  }
  v->blinkFor = -1s;  // blinks for ever
  v->focused = true;
  EXPECT_EQ(v->cursorRect(start + 60s + 700ms, 0, 0, 6, 12).r.W, 0);
}

TEST_F(Painting, BlinkWakeUpsFollowTheTimeOut) {
  open();
  paint(fit(10, 3));
  base::MonoTime start = clock.Now();
  view::frameInput in;
  in.focused = true;
  in.now = start;
  in.prefs.CaretBlinkTimeout = 10s;
  v->sync(in);  // takes the focus, restarting the cycle at start
  in.now = start + 250ms;
  EXPECT_EQ(v->sync(in).after, std::optional<std::chrono::nanoseconds>(350ms));
  in.now = start + 9100ms;  // hidden, shown again at 9.6 s
  EXPECT_EQ(v->sync(in).after, std::optional<std::chrono::nanoseconds>(500ms));
  in.now = start + 9700ms;  // shown, and the next boundary is past the time-out
  EXPECT_FALSE(v->sync(in).after);
  in.prefs.CaretBlinkTimeout = 10500ms;
  in.now = start + 10300ms;  // hidden when the time-out passes: shown once more at 10.8 s
  EXPECT_EQ(v->sync(in).after, std::optional<std::chrono::nanoseconds>(500ms));
  in.now = start + 10600ms;
  EXPECT_FALSE(v->sync(in).after);
  in.prefs.CaretBlinkTimeout = 10s;
  in.now = start + 10500ms;
  EXPECT_FALSE(v->sync(in).after);
  in.prefs.CaretBlinkTimeout = 0s;
  in.now = start + 100ms;
  EXPECT_FALSE(v->sync(in).after);
  in.prefs.CaretBlinkTimeout = -1s;
  in.now = start + 100s + 100ms;
  EXPECT_EQ(v->sync(in).after, std::optional<std::chrono::nanoseconds>(100ms));
  in.focused = false;
  EXPECT_FALSE(v->sync(in).after);
}

TEST_F(Painting, EdgeColoursStretchIntoThePadding) {
  for (PaddingColor mode : {PaddingColorFilled, PaddingColorAll}) {
    Options o;
    o.PaddingColor = mode;
    open(o);
    ui::Rect r = fit(10, 4);
    // Row 0 every cell blue; row 1 blue but for a default last cell; row 2 a lone inverse cell.
    t->Feed("\x1b[44m\x1b[2K\r\n\x1b[44m         \x1b[0m \r\n\x1b[7m \x1b[0m");
    recordingCanvas p = paint(r);
    ui::Color blue = rgb(v->colors.Palette[4].R, v->colors.Palette[4].G, v->colors.Palette[4].B);
    float cw = static_cast<float>(v->cellW), ch = static_cast<float>(v->cellH);
    float gx = static_cast<float>(v->ox), gy = static_cast<float>(v->oy), gx1 = gx + 10 * cw;
    // The strips end at the box's right edge on whole pixels.
    const float w = snapToPixels(r, 1).W;
    std::vector<ui::Rect> f = fillsOf(p, blue);
    auto has = [&](ui::Rect want) { return std::any_of(f.begin(), f.end(), [&](ui::Rect x) { return near(x, want); }); };
    EXPECT_TRUE(has({0, gy, gx, ch})) << mode;
    EXPECT_TRUE(has({gx1, gy, w - gx1, ch})) << mode;
    EXPECT_TRUE(has({0, 0, w, gy})) << mode;  // the top band, the whole width
    EXPECT_EQ(has({0, gy + ch, gx, ch}), mode == PaddingColorAll) << mode;
    EXPECT_FALSE(has({gx1, gy + ch, w - gx1, ch})) << mode;
    // The inverse cell's span is never stretched.
    for (ui::Rect x : fillsOf(p, fgOf(*v))) EXPECT_FALSE(x.X == 0 && std::abs(x.Y - (gy + 2 * ch)) < 1e-3) << mode;
    TearDown();
  }
}

// Wherever the layout puts the element, the grid is drawn on whole device pixels, and the
// pointer over a cell as drawn is over that cell.
TEST_F(Painting, AtAFractionalPlaceTheGridSitsOnWholePixels) {
  struct place {
    float scale, x, y;
  };
  for (place at : {place{1, 10.4f, 20.5f}, place{2, 7.3f, 3.8f}, place{1.5f, 5.5f, 0.45f}}) {
    Options o;
    o.PaddingColor = PaddingColorAll;
    open(o);
    const float s = at.scale;
    ui::Rect fitted = fit(10, 4, s);
    ui::Rect r{at.x, at.y, fitted.W + 0.37f, fitted.H + 0.29f};
    t->Feed("\x1b[44m\x1b[2K\x1b[41mred\x1b[0m \x1b[4mplain\x1b[0m\r\n\x1b[42mgreen\x1b[?1000h\x1b[?1006h");
    view::frameInput in;
    in.now = clock.Now();
    in.focused = true;
    v->sync(in);
    recordingCanvas p = paint(r, s);
    EXPECT_EQ(v->cols, 10) << s;
    EXPECT_EQ(v->rows, 4) << s;
    auto whole = [&](float x) { return std::abs(x * s - std::round(x * s)) < 1e-3f; };
    int fills = 0, runs = 0;
    for (const drawn& d : p.ops) {
      if (d.kind == drawn::fill) {
        ++fills;
        EXPECT_TRUE(whole(d.r.X) && whole(d.r.Y) && whole(d.r.X + d.r.W) && whole(d.r.Y + d.r.H))
            << s << ": " << d.r.X << "," << d.r.Y << " " << d.r.W << "x" << d.r.H;
      } else if (d.kind == drawn::glyphs) {
        ++runs;
        EXPECT_TRUE(whole(d.x) && whole(d.y)) << s << ": " << d.x << "," << d.y;
        for (const text::Glyph& g : d.g) EXPECT_TRUE(whole(d.x + g.X)) << s << ": " << g.X;
      }
    }
    EXPECT_GE(fills, 8) << s;  // the background, padding bands and strips, cells, underline, cursor
    EXPECT_GE(runs, 3) << s;

    // The grid's corner as drawn: the red cells' fill (the others stretch it into the padding).
    const float cw = static_cast<float>(v->cellW) / s, ch = static_cast<float>(v->cellH) / s;
    ui::Color red = rgb(v->colors.Palette[1].R, v->colors.Palette[1].G, v->colors.Palette[1].B);
    std::vector<ui::Rect> reds = fillsOf(p, red);
    auto cells = std::find_if(reds.begin(), reds.end(),
                              [&](ui::Rect x) { return near({0, 0, x.W, x.H}, {0, 0, 3 * cw, ch}); });
    ASSERT_NE(cells, reds.end()) << s;
    const float gx = cells->X, gy = cells->Y;
    EXPECT_GT(gx, r.X);
    EXPECT_GT(gy, r.Y);
    // The caret the input method is shown at is the cursor as drawn.
    ui::Rect caret = v->caretRect();
    EXPECT_TRUE(near({caret.X + r.X, caret.Y + r.Y, caret.W, caret.H}, {gx + 5 * cw, gy + ch, cw, ch}))
        << s << ": " << caret.X + r.X << "," << caret.Y + r.Y;

    // A quarter pixel inside a cell's corner, as drawn, is that cell; a quarter pixel before
    // it, the cell before.
    struct press {
      int col, row;
      float d;
      std::string want;
    };
    const float q = 0.25f / s;
    const press presses[] = {
        {0, 0, q, "1;1"}, {4, 1, q, "5;2"}, {9, 3, q, "10;4"}, {4, 1, -q, "4;1"}, {9, 3, -q, "9;3"},
    };
    for (const press& e : presses) {
      const float x = gx + static_cast<float>(e.col) * cw + e.d - r.X;
      const float y = gy + static_cast<float>(e.row) * ch + e.d - r.Y;
      v->input(pointerAt(ui::InputPointerDown, x, y));
      v->input(pointerAt(ui::InputPointerUp, x, y));
      EXPECT_EQ(flush(), "\x1b[<0;" + e.want + "M\x1b[<0;" + e.want + "m") << s << " " << e.col << "," << e.row;
    }
    TearDown();
  }
}

TEST_F(Painting, SynchronizedOutputIsHeldForOneSecondAtMost) {
  open();
  ui::Rect r = fit(10, 3);
  paint(r);
  t->Feed("\x1b[?2026hXYZ");
  paint(r);
  EXPECT_TRUE(v->lines[0].runs.empty());
  clock.Advance(900ms);
  paint(r);
  EXPECT_TRUE(v->lines[0].runs.empty());
  clock.Advance(200ms);
  paint(r);
  ASSERT_FALSE(v->lines[0].runs.empty());
  EXPECT_EQ(v->lines[0].runs[0].glyphs.size(), 3u);
  EXPECT_FALSE(access::held(*t));
  auto lock = access::lock(*t);
  EXPECT_FALSE(access::emulator(*t)->Mode(2026));
}

// The reader feeds the emulator under the terminal lock and takes the render lock when output
// is held; painting takes them in the same order, so the two never wait on each other.
TEST_F(Painting, PaintsWhileTheProgramHoldsAndReleasesOutput) {
  Options o;
  o.PaddingColor = PaddingColorAll;
  o.Transparent = true;
  open(o);
  ui::Rect r = fit(20, 5);
  std::atomic<bool> stop = false;
  std::thread program([&] {
    for (int i = 0; !stop && i < 2000; ++i) {
      if (base::WriteAllFd(peer, "\x1b[?2026h\x1b[44mline " + std::to_string(i) + "\r\n\x1b[?2026l") != 0) break;
    }
  });
  auto painted = std::async(std::launch::async, [&] {
    for (int i = 0; i < 300; ++i) paint(r);
    return true;
  });
  bool done = painted.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  stop = true;
  program.join();
  if (!done) {
    ADD_FAILURE() << "painting stalled against the reader";
    std::fflush(nullptr);
    std::_Exit(1);
  }
  EXPECT_TRUE(painted.get());
}

TEST_F(Painting, BackgroundsTransparencyAndAClosedTerminal) {
  Options o;
  o.Transparent = true;
  open(o);
  ui::Rect r = fit(10, 3);
  // The background covers the box on whole pixels.
  const ui::Rect box = snapToPixels(r, 1);
  recordingCanvas p = paint(r);
  EXPECT_TRUE(std::none_of(p.ops.begin(), p.ops.end(), [&](const drawn& d) { return d.kind == drawn::fill && near(d.r, box); }));
  // The program sets its own background: drawn from then on.
  t->Feed("\x1b]11;rgb:10/20/30\x1b\\");
  p = paint(r);
  ASSERT_FALSE(p.ops.empty());
  EXPECT_TRUE(near(p.ops[0].r, box));
  EXPECT_EQ(p.ops[0].c, rgb(0x10, 0x20, 0x30));
  TearDown();

  open();
  r = fit(10, 3);
  p = paint(r);
  EXPECT_TRUE(near(p.ops[0].r, box));
  ASSERT_TRUE(t->Close());
  p = paint(r);
  ASSERT_EQ(p.ops.size(), 1u);
  EXPECT_EQ(p.ops[0].c, builtinTheme(true)->Background);
}

// Text is drawn in the row the emulator holds it in, beside the cursor that follows it, with
// lines wrapped at the grid's width; whichever shaping path a run's text takes.
TEST_F(Painting, RowsAndTheCursorStandWhereTheEmulatorHasThem) {
  struct screen {
    const char* name;
    std::string out;
  };
  const screen screens[] = {
      {"a first prompt", "$ "},
      {"a typed key", "$ e"},
      {"a command and its output", "$ echo hi\r\nhi\r\n$ "},
      {"a link", "$ echo https://example.com/page\r\nhttps://example.com/page\r\n$ "},
      {"a wrapped line", "$ " + std::string(36, '0') + "\r\n$ "},
  };
  Options o;
  o.NoBlink = true;
  open(o);
  ui::Rect r = fit(30, 4);
  v->focused = true;
  for (const screen& sc : screens) {
    SCOPED_TRACE(sc.name);
    t->Feed("\x1b" "c" + sc.out);
    auto img = render(r);
    std::vector<uint8_t> px = img->RGBA();
    EXPECT_EQ(drawnPicture(px.data(), img->W, img->H, *v), wantedPicture(screenOf(*t), *v));
  }
}

TEST_F(Painting, OnlyDirtyRowsAreBuiltAgain) {
  open();
  ui::Rect r = fit(10, 4);
  int built = v->rowsBuilt;
  EXPECT_EQ(built, 4);
  paint(r);
  EXPECT_EQ(v->rowsBuilt, built);
  t->Feed("\x1b[3;1Hx");
  paint(r);
  EXPECT_EQ(v->rowsBuilt, built + 1);
  t->Feed("\x1b]10;rgb:ff/00/00\x1b\\");  // a new default colour: everything
  paint(r);
  EXPECT_EQ(v->rowsBuilt, built + 5);
}

// Each row's backgrounds and text are groups of the scene, so one row rewritten with other
// runs of colour is redrawn in its own band, and the frame equals one drawn whole.
TEST_F(Painting, OneRowWithOtherRunsRedrawsOnlyItsBand) {
  open({}, 40, 10);
  ui::Rect r = fit(40, 10);
  std::string screen;
  for (int y = 0; y < 10; ++y) {
    screen += "\x1b[" + std::to_string(y + 1) + ";1H";
    for (int k = 0; k < 5; ++k) screen += "\x1b[4" + std::to_string((y + k) % 8) + "mword" + std::to_string(k) + " ";
  }
  t->Feed(screen + "\x1b[0m\x1b[10;40H");
  scene::Scene s;
  raster::Renderer renderer;
  auto frame = [&] {
    s.Reset(static_cast<int>(std::ceil(r.W)), static_cast<int>(std::ceil(r.H)), {});
    text::System& sys = fixtureText();
    sys.BeginFrame();
    useAtlases(s, sys);
    sceneCanvas p(s, sys, 1, clock.Now());
    v->paint(p, r);
    sys.EndFrame();
    std::vector<scene::IntRect> d;
    for (const scene::IntRect& x : renderer.Render(s)) d.push_back(x);
    return d;
  };
  frame();
  EXPECT_EQ(s.Groups.size(), 20u) << "backgrounds and text of every row";
  int top = v->oy + 4 * v->cellH, bottom = top + v->cellH;
  // Other runs; the same runs with other letters; one run.
  for (const char* row : {"\x1b[5;1H\x1b[41mone\x1b[42m two\x1b[0m three\x1b[K", "\x1b[5;1H\x1b[41mtwo\x1b[42m six\x1b[0m seven\x1b[K",
                          "\x1b[5;1H\x1b[43mone run only\x1b[K"}) {
    SCOPED_TRACE(row);
    t->Feed(std::string(row) + "\x1b[0m\x1b[10;40H");
    auto damage = frame();
    ASSERT_FALSE(damage.empty());
    for (const scene::IntRect& x : damage) {
      EXPECT_GE(x.Min.Y, top - 2);
      EXPECT_LE(x.Max.Y, bottom + 2);
    }
    auto whole = raster::NewImage(s.Width, s.Height);
    raster::Render(*whole, s);
    ASSERT_EQ(renderer.Image.Pix.size(), whole->Pix.size());
    EXPECT_TRUE(std::equal(whole->Pix.begin(), whole->Pix.end(), renderer.Image.Pix.begin()));
  }
}

// Rows left as they were keep their groups' stamps and are taken as they were without their
// ops being compared; whatever changes, the damage holds it: the frame drawn from the damage
// equals the frame drawn whole, and a change to some rows damages only their bands.
TEST_F(Painting, EachChangeDamagesWhatItMustAndEqualsAWholeFrame) {
  open({}, 40, 10);
  ui::Rect r = fit(40, 10);
  const std::string screen = [] {
    std::string out;
    for (int y = 0; y < 10; ++y) {
      out += "\x1b[" + std::to_string(y + 1) + ";1H";
      for (int k = 0; k < 5; ++k) out += "\x1b[4" + std::to_string((y + k) % 8) + "mword" + std::to_string(k) + " ";
    }
    // Box drawing by masks: the first frame draws them into transient cells, later ones into
    // lasting ones.
    return out + "\x1b[0m\x1b[9;1H\xe2\x95\xad\xe2\x95\xae\xe2\x95\xb0\xe2\x95\xaf\x1b[10;40H";
  }();
  text::System& sys = fixtureText();
  scene::Scene s;
  raster::Renderer renderer;
  scene::Differ counted;  // beside the renderer's, for its counts
  counted.Reach = 1;
  ui::Rect box = r;
  auto frame = [&] {
    for (int attempt = 0; attempt < 4; ++attempt) {
      s.Reset(static_cast<int>(std::ceil(r.W)), static_cast<int>(std::ceil(r.H)), {});
      sys.BeginFrame();
      useAtlases(s, sys);
      sceneCanvas p(s, sys, 1, clock.Now());
      v->paint(p, box);
      sys.EndFrame();
      if (!sys.Full()) break;
      sys.MakeRoom();
    }
    std::vector<scene::IntRect> d;
    for (const scene::IntRect& x : renderer.Render(s)) d.push_back(x);
    counted.Diff(s);
    counted.Remember(s);
    return d;
  };
  auto band = [&](int row) {
    int top = v->oy + row * v->cellH;
    return scene::IntRect{{-2, top - 2}, {s.Width + 2, top + v->cellH + 2}};
  };
  auto th = std::make_shared<Theme>(DarkTheme());
  th->Foreground = ui::Hex("#c0ffee");
  scene::Atlas* mask = s.MaskAtlas;
  struct change {
    const char* name;
    std::function<void()> make;
    std::vector<int> rows;  // the bands the damage must stay in; empty: anywhere
    int compared = -1;      // groups restamped whose ops are the same (-1: not counted)
  };
  const std::vector<change> table{
      // Its backgrounds are the same ops under a new stamp: compared, and found equal.
      {"one row's text", [&] { t->Feed("\x1b[5;1H\x1b[44mother\x1b[0m\x1b[10;40H"); }, {4}, 1},
      {"one row's colour, the same text", [&] { t->Feed("\x1b[5;1H\x1b[45mword0\x1b[0m\x1b[10;40H"); }, {4}, 1},
      {"the cursor moves to another row", [&] { t->Feed("\x1b[3;7H"); }, {2, 9}},
      {"a selection over a row",
       [&] {
         EXPECT_TRUE(v->input(cellEvent(ui::InputPointerDown, 2, 6)));
         EXPECT_TRUE(v->input(cellEvent(ui::InputPointerMove, 20, 6)));
         EXPECT_TRUE(v->input(cellEvent(ui::InputPointerUp, 20, 6)));
       },
       {6}},
      {"a search match",
       [&] {
         t->Search("word3");
         v->sync({});
       },
       {}},
      {"the glyph atlas grows", [&] { ASSERT_TRUE(mask != nullptr && mask->Grow()); }, {}},
      {"the element is resized", [&] { box.W -= 3 * static_cast<float>(v->cellW); }, {}},
      {"the theme changes",
       [&] {
         t->UseTheme(th);
         v->theme = th;
       },
       {}},
      {"a line scrolls in", [&] { t->Feed("\x1b[10;1H\nnew line\x1b[10;40H"); }, {}},
  };
  for (const change& c : table) {
    SCOPED_TRACE(c.name);
    box = r;
    t->Feed("\x1b[2J" + screen);
    frame();
    frame();
    mask = s.MaskAtlas;
    // A settled frame: nothing to draw, and every group taken by its stamp.
    EXPECT_TRUE(frame().empty());
    EXPECT_EQ(counted.Groups().Stamped, static_cast<int>(s.Groups.size()));
    EXPECT_EQ(counted.Groups().Compared, 0);
    size_t groups = s.Groups.size();
    c.make();
    std::vector<scene::IntRect> damage = frame();
    ASSERT_FALSE(damage.empty());
    auto whole = raster::NewImage(s.Width, s.Height);
    raster::Render(*whole, s);
    ASSERT_EQ(renderer.Image.Pix.size(), whole->Pix.size());
    EXPECT_TRUE(std::equal(whole->Pix.begin(), whole->Pix.end(), renderer.Image.Pix.begin()));
    if (c.rows.empty()) continue;
    for (const scene::IntRect& x : damage) {
      EXPECT_TRUE(std::any_of(c.rows.begin(), c.rows.end(), [&](int row) { return x.In(band(row)); }))
          << x.Min.Y << ".." << x.Max.Y;
    }
    // Rows rebuilt have new stamps; the others are taken by theirs.
    EXPECT_GE(counted.Groups().Stamped, static_cast<int>(groups - 2 * c.rows.size()));
    if (c.compared >= 0) {
      EXPECT_EQ(counted.Groups().Stamped, static_cast<int>(groups) - 2);
      EXPECT_EQ(counted.Groups().Compared, c.compared);
    }
  }
}

TEST_F(Painting, MatchesAndSelectionDrawTextInStrips) {
  auto th = std::make_shared<Theme>(DarkTheme());
  th->SelectionText = rgb(1, 2, 3);
  Options o;
  o.Theme = th;
  o.DarkTheme = th;
  open(o);
  v->theme = th;
  ui::Rect r = fit(12, 3);
  t->Feed("hello world");
  {
    auto lock = access::lock(*t);
    auto* term = access::emulator(*t);
    auto sel = term->SelectAll();
    ASSERT_TRUE(sel);
    term->SetSelection(&*sel);
  }
  recordingCanvas p = paint(r);
  // Selected: before, over (in the selection text colour), after.
  auto clips = p.of(drawn::clipStart);
  EXPECT_GE(clips.size(), 3u);
  EXPECT_TRUE(std::any_of(p.ops.begin(), p.ops.end(), [](const drawn& d) { return d.kind == drawn::glyphs && d.c == rgb(1, 2, 3); }));
  // A match on the row wins over the selection's text colour; the first match is selected.
  t->Search("o");
  v->sync({});
  p = paint(r);
  ASSERT_EQ(v->matches.size(), 2u);
  EXPECT_NE(v->matches[0].selected, v->matches[1].selected);
  EXPECT_EQ(v->matches[0].x0 + v->matches[1].x0, 4 + 7);
  EXPECT_GT(t->SearchStatus().Selected, 0);
  view::searchPalette sp = v->searchColors();
  EXPECT_EQ(sp.match, ui::Hex("#ffe082"));
  bool matchText = false, selText = false, selection = false;
  for (const drawn& d : p.ops) {
    if (d.kind == drawn::glyphs && d.c == rgb(1, 2, 3) && !d.g.empty()) selection = true;
    if (d.kind == drawn::glyphs && d.c == sp.matchText) matchText = true;
    if (d.kind == drawn::fill && d.c == sp.sel) selText = true;
  }
  EXPECT_TRUE(matchText);
  EXPECT_TRUE(selText);
  EXPECT_FALSE(selection);
}

TEST_F(Painting, DecorationsAndTheHoveredLink) {
  open();
  ui::Rect r = fit(20, 3, 2);
  t->Feed("\x1b[4mab\x1b[0m \x1b[4:2mcd\x1b[0m \x1b[4:4mef\x1b[0m \x1b[4:3mgh\x1b[0m \x1b[9mij\x1b[0m \x1b[53mkl");
  recordingCanvas p = paint(r, 2);
  const float s = 2, cw = static_cast<float>(v->cellW) / s;
  float T = std::max(std::round(10 * s / 14), 1.0f) / s, u = std::max(std::round(10 * s / 10), 1.0f);
  float gy = static_cast<float>(v->oy) / s, gx = static_cast<float>(v->ox) / s;
  float base = static_cast<float>(v->baseline) / s, y = gy + base + u / s;
  ui::Color fg = fgOf(*v);
  std::vector<ui::Rect> f = fillsOf(p, fg);
  auto has = [&](ui::Rect want) { return std::any_of(f.begin(), f.end(), [&](ui::Rect x) { return near(x, want); }); };
  EXPECT_TRUE(has({gx, y, 2 * cw, T}));                       // single
  EXPECT_TRUE(has({gx + 3 * cw, y - T, 2 * cw, T}));          // double, upper
  EXPECT_TRUE(has({gx + 3 * cw, y + T, 2 * cw, T}));          // double, lower
  EXPECT_TRUE(has({gx + 6 * cw, y, T, T}));                   // the first dot
  EXPECT_TRUE(has({gx + 6 * cw + 2 * T, y, T, T}));           // the second
  EXPECT_TRUE(has({gx + 12 * cw, gy + base - 0.3f * 10, 2 * cw, T}));  // strikethrough
  EXPECT_TRUE(has({gx + 15 * cw, gy, 2 * cw, T}));            // overline
  EXPECT_EQ(p.of(drawn::strokePath).size(), 1u);               // curly
  // A hovered link gets a single underline in its text's colour.
  v->hover = {0, 15, 17};
  p = paint(r, 2);
  f = fillsOf(p, fg);
  EXPECT_TRUE(has({gx + 15 * cw, y, 2 * cw, T}));
}

TEST_F(Painting, TheRowAboveShowsInThePullGap) {
  open();
  ui::Rect r = fit(10, 3);
  for (int i = 0; i < 6; ++i) t->Feed("line" + std::to_string(i) + "\r\n");
  paint(r);
  v->pull = 5;
  v->pullBottom = true;
  paint(r);
  EXPECT_TRUE(v->aboveOK);
  // The viewport shows line4, line5 and the empty last row; line3 is above it.
  ASSERT_FALSE(v->above.runs.empty());
  EXPECT_EQ(v->above.runs[0].glyphs.size(), 5u);
  {
    auto lock = access::lock(*t);
    EXPECT_TRUE(access::emulator(*t)->AtBottom());
  }
  v->pull = 0;
  paint(r);
  EXPECT_FALSE(v->aboveOK);
}

TEST_F(Painting, TheScrollbarShowsWhileThePointerIsOver) {
  open();
  ui::Rect r = fit(10, 3);
  for (int i = 0; i < 6; ++i) t->Feed("x\r\n");
  EXPECT_TRUE(paint(r).of(drawn::scrollbar).empty());
  v->inView = true;
  auto bars = paint(r).of(drawn::scrollbar);
  ASSERT_EQ(bars.size(), 1u);
  EXPECT_EQ(bars[0].x, 3);   // the view
  EXPECT_EQ(bars[0].y, 4);   // the offset
}

}  // namespace
}  // namespace vexa::terminal
