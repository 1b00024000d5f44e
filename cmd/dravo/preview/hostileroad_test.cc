// Files made to take the machine's memory, opened from the Files tab on an X server of the
// test's own with the stand-in daemon: an archive of one name hundreds of kilobytes long,
// pages of deeply nested tags, a table of millions of empty cells, a log with a line of
// megabytes; and markdown of 200,000 nested quote marks. Each shows in the preview while the
// app's peak resident memory stays within a few times the file, the markdown within seconds.
// Markdown of hundreds of thousands of links, table columns, brackets or emphasis marks, or of
// a million list items, table rows, paragraphs, headings, quotes or code lines, shows with the
// app under 1,000 MB, and closing its card gives the memory back.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/preview/preview.h"
#include "cmd/dravo/side/side.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"
#include "internal/dravo/preview/format.h"
#include "internal/dravo/preview/text.h"
#include "vexa/internal/linux/xserver_test.h"

namespace dravo::app {
namespace {

using namespace desk;
using namespace road;
namespace loc = dravo::locales;

std::string repeat(std::string_view unit, size_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (size_t i = 0; i < n; i++) out += unit;
  return out;
}

// A .tar.xz of one entry whose name is 300,000 folders deep.
bool deepTarXz(const std::string& path) {
  std::string name = repeat("a/", 300000) + "leaf.txt";
  struct archive* a = archive_write_new();
  bool ok = archive_write_add_filter_xz(a) == ARCHIVE_OK && archive_write_set_format_pax_restricted(a) == ARCHIVE_OK &&
            archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
  struct archive_entry* e = archive_entry_new();
  archive_entry_set_pathname(e, name.c_str());
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_perm(e, 0644);
  archive_entry_set_size(e, 0);
  ok = ok && archive_write_header(a, e) == ARCHIVE_OK && archive_write_close(a) == ARCHIVE_OK;
  archive_entry_free(e);
  archive_write_free(a);
  return ok;
}

// The smallest shown node whose label holds the text.
vexa::platform::RectF holding(const std::string& text) {
  auto* v = automated.load();
  if (v == nullptr) return {};
  return vexa::onMainValue<vexa::platform::RectF>([&] {
    vexa::platform::RectF best;
    for (const auto& n : v->AutomationTree().first.Nodes) {
      if (n.Label.find(text) != std::string::npos && n.Bounds.W > 0 && n.Bounds.H > 0 &&
          (best.W == 0 || n.Bounds.W * n.Bounds.H < best.W * best.H)) {
        best = n.Bounds;
      }
    }
    return best;
  });
}

// A new session whose pane stands in the folder, with the Files tab open beside it.
void filesTab(roadRun& r, App& a, const std::string& window, const std::string& dir) {
  const std::string session = newSession(a, r, window);
  ASSERT_FALSE(session.empty());
  ASSERT_TRUE(typeLine(window, "cd " + std::filesystem::path(dir).filename().string()));
  ASSERT_TRUE(waitFor([&] {
    return ask<bool>([&] {
      const proto::Session* s = a.sessionByID(session);
      return s != nullptr && !s->Panes.empty() && (s->Panes[0].ProcessDir == dir || s->Panes[0].Dir == dir);
    });
  })) << "the pane stands in the folder";
  ASSERT_TRUE(press(window, "super+alt+e"));
  ASSERT_TRUE(waitFor([&] { return ask<std::string>([&] { return a.pr.Side; }) == "files"; }));
}

struct hostileFile {
  std::string name, data;
  // What the preview shows once the file is read.
  std::function<bool()> shown;
  // The most showing it may take, on a busy machine with the sanitizers; 0: no bound.
  std::chrono::seconds within{0};
  // A key pressed once the card is open, to come to what it shows.
  std::string key{};
};

// Opens each file from the Files tab as a person walks the tree, in the tree's order: each
// shows within its bound of memory (and of time, where it has one). The files are written
// into a folder of the run's home.
void openEach(roadRun& r, std::vector<hostileFile> files) {
  const std::string dir = r.f.tmp.path() + "/home/proj";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  for (const hostileFile& f : files) ASSERT_TRUE(base::WriteFile(dir + "/" + f.name, f.data)) << f.name;
  // In the tree's order, so the walk goes down from one to the next.
  std::sort(files.begin(), files.end(), [](const hostileFile& x, const hostileFile& y) { return x.name < y.name; });
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a, 1400, 800);
    filesTab(r, a, window, dir);
    if (::testing::Test::HasFatalFailure()) return;
    auto cursor = [&] { return ask<std::string>([&] { return a.side.files.cursor; }); };
    for (const hostileFile& f : files) {
      // As a person walks the tree: a click into it below its rows gives it the keyboard, the
      // arrows walk to the file and Return opens it.
      const std::string path = dir + "/" + f.name;
      // A click read off a panel still settling can miss the tree: then the arrows move
      // nothing, and the road clicks again.
      for (int click = 0; click < 3 && cursor() != path; click++) {
        vexa::platform::RectF list;
        ASSERT_TRUE(waitFor([&] { return (list = holding(f.name)).W > 0; })) << "the tree listing " << f.name;
        ASSERT_TRUE(clickAt(window, list.X + list.W / 2, list.Y + list.H - 20));
        for (int i = 0; i < 8 && cursor() != path; i++) {
          const std::string was = cursor();
          ASSERT_TRUE(press(window, "Down"));
          if (!base::testutil::Eventually([&] { return cursor() != was; }, 5s)) break;
        }
      }
      ASSERT_EQ(cursor(), path);
      base::testutil::ResetPeakResident();
      const int64_t before = base::testutil::StatusBytes("VmRSS");
      const auto opened = std::chrono::steady_clock::now();
      ASSERT_TRUE(press(window, "Return"));
      // The key goes to the card: a click into the document below its title gives it the
      // keyboard first.
      auto keyed = [&] {
        if (f.shown()) return true;
        const RectF title = boundsOf(f.name);
        if (title.W <= 0) return false;
        (void)clickAt(window, title.X + title.W / 2, title.Y + 120);
        (void)press(window, f.key);
        return base::testutil::Eventually(f.shown, 3s);
      };
      EXPECT_TRUE(f.key.empty() ? waitFor(f.shown) : waitFor(keyed)) << f.name << " is not shown";
      const auto took = std::chrono::steady_clock::now() - opened;
      if (f.within.count() > 0) {
        EXPECT_LT(took, f.within) << f.name << " took "
                                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms to show";
      }
      const int64_t grew = base::testutil::StatusBytes("VmHWM") - before;
      // A few times the file, or some room for what opening any file takes; the sanitizer's
      // allocator keeps what was freed for a while.
      const int64_t bound = std::max<int64_t>(8 * static_cast<int64_t>(f.data.size()), int64_t{128} << 20) +
                            (base::testutil::AddressSanitized() ? int64_t{384} << 20 : 0);
      EXPECT_LT(grew, bound) << f.name << " took " << (grew >> 20) << " MiB at its peak";
    }
  });
  EXPECT_EQ(rc, 0);
}

TEST(HostileRoad, OutsideFilesOpenWithinTheirMemory) { vexa::gtkb::testing::runOnDisplay("HostileRoadFiles", true); }
TEST(DesktopScenario, DISABLED_HostileRoadFiles) {
  roadRun r;
  const std::string tar = r.f.tmp.path() + "/deep.tar.xz";
  ASSERT_TRUE(deepTarXz(tar));
  const std::string csvRow = std::string(127, ',') + "\n";
  const std::string hello = std::string(size_t{5} << 20, 'x') + "\nhello\n";
  openEach(r, {
                  {"deep.tar.xz", *base::ReadFile(tar),
                   [] { return shows(loc::LookArchiveSummary(loc::LookEntries(1), preview::sizeText(0))); }},
                  {"emphasis.html", "<p>emphasis start</p>" + repeat("<b><i>", 10000) + "x",
                   [] { return shows("emphasis start"); }},
                  {"blocks.html", "<p>blocks start</p>" + repeat("<div>", 30000) + "x",
                   [] { return shows("blocks start"); }},
                  {"lists.html", "<p>lists start</p>" + repeat("<ul><li>item", 100000),
                   [] { return shows("lists start"); }},
                  {"commas.csv", repeat(csvRow, 500001), [] { return shows(loc::LookRows(500000)); }},
                  // Larger than the editor takes, so the large text screen reads it.
                  {"long.log", hello + repeat("filler line\n", size_t{1} << 20),
                   [] { return shows("hello") && shows(std::string(64, 'x') + std::string(preview::textCutMark)); }},
              });
}

// Markdown made of elements by the hundred thousand (links, table columns, brackets and
// emphasis marks), each clicked in the Files tab: the app stays alive and under 1,000 MB while
// it shows the file (its resident memory, read from /proc; under the sanitizers, which pad
// every block and keep what was freed for a while, 1,000 MB above what it held before), and
// once the card is closed it holds no more than 64 MB over what it held before the file was
// opened (the app asks for a trim when a card closes, at most one every 30 seconds: the road
// trims itself so that each file is judged alone).
struct heavyFile {
  std::string name, data;
  std::function<bool()> shown;
  // The texts of its first and last elements: the road goes to the end with the End key and
  // back with Home. None: it does not go there.
  std::string first{}, last{};
};

// Files named in besides are written empty beside them, and not opened.
void openAndClose(roadRun& r, std::vector<heavyFile> files, const std::vector<std::string>& besides = {}) {
  const std::string dir = r.f.tmp.path() + "/home/proj";
  ASSERT_TRUE(base::MkdirAll(dir, 0755));
  for (const heavyFile& f : files) ASSERT_TRUE(base::WriteFile(dir + "/" + f.name, f.data)) << f.name;
  for (const std::string& name : besides) ASSERT_TRUE(base::WriteFile(dir + "/" + name, "")) << name;
  int rc = r.go([&](App& a) {
    const std::string window = r.sized(a);
    filesTab(r, a, window, dir);
    if (::testing::Test::HasFatalFailure()) return;
    const bool asan = base::testutil::AddressSanitized();
    auto resident = [] {
      malloc_trim(0);
      return base::testutil::StatusBytes("VmRSS");
    };
    std::vector<std::string> names = besides;
    for (const heavyFile& f : files) names.push_back(f.name);
    for (const heavyFile& f : files) {
      const int64_t before = resident();
      base::testutil::ResetPeakResident();
      // A click read off a panel still settling can miss the row: then the card does not open
      // (its title is the file's name), and the road clicks again.
      for (int click = 0; click < 3 && boundsOf(f.name).W <= 0; click++) {
        RectF row;
        ASSERT_TRUE(waitFor([&] { return (row = fileRow(f.name, names)).W > 0; })) << "the tree listing " << f.name;
        ASSERT_TRUE(clickAt(window, row.X + row.W / 2, row.Y + row.H / 2));
        base::testutil::Eventually([&] { return boundsOf(f.name).W > 0; }, 10s);
      }
      EXPECT_TRUE(base::testutil::Eventually(f.shown, 90s)) << f.name << " is not shown";
      if (!f.last.empty()) {
        // The keys go to the card: a click into the document below its title gives it the
        // keyboard, and again when a busy machine lost the click or the key (the text it left
        // still shows). Once the view has left that text, what it goes to shows with no more
        // input: a view left blank until the next event is a fault, not a lost key. It may
        // leave it again while it follows an end that grew, and shows it once settled.
        auto go = [&](const char* key, const std::string& to, const std::string& from) {
          bool reached = true;
          return base::testutil::Eventually(
              [&] {
                if (shows(to)) return true;
                const RectF title = boundsOf(f.name);
                if (title.W <= 0) return false;
                (void)clickAt(window, title.X + title.W / 2, title.Y + 160);
                (void)press(window, key);
                if (!base::testutil::Eventually([&] { return !shows(from); }, 10s)) return false;
                reached = base::testutil::Eventually([&] { return shows(to); }, 30s);
                EXPECT_TRUE(reached) << f.name << " left " << from << " but shows no " << to << " until the next input";
                return true;
              },
              90s) &&
                 reached && base::testutil::Eventually([&] { return shows(to); }, 30s);
        };
        EXPECT_TRUE(go("End", f.last, f.first)) << "the end of " << f.name << " is not shown";
        EXPECT_TRUE(go("Home", f.first, f.last)) << "the start of " << f.name << " is not shown again";
      }
      const int64_t peak = base::testutil::StatusBytes("VmHWM");
      if (asan) {
        EXPECT_LT(peak - before, int64_t{1000} << 20) << f.name << " took " << ((peak - before) >> 20) << " MiB";
      } else {
        EXPECT_LT(peak, int64_t{1000} << 20) << f.name << " took the app to " << (peak >> 20) << " MiB";
      }
      // The card's close button gives the memory back. A click on a busy machine can come
      // while the card still settles: then the road clicks again.
      auto closed = [&] { return !f.shown() && boundsOf(f.name).W <= 0; };
      for (int click = 0; click < 3 && !closed(); click++) {
        // In the card's title row, right of its title.
        const RectF title = boundsOf(f.name);
        RectF close;
        for (const RectF& b : allBounds(loc::SideClose())) {
          const bool inRow = title.W <= 0 || (std::abs(b.Y + b.H / 2 - title.Y - title.H / 2) < 20 && b.X > title.X);
          if (inRow && (close.W <= 0 || b.X < close.X)) close = b;
        }
        ASSERT_GT(close.W, 0) << "no close button beside " << f.name;
        ASSERT_TRUE(clickAt(window, close.X + close.W / 2, close.Y + close.H / 2));
        base::testutil::Eventually(closed, 20s);
      }
      ASSERT_TRUE(closed()) << f.name << " is still shown";
      const int64_t room = (int64_t{64} << 20) + (asan ? int64_t{384} << 20 : 0);
      int64_t after = 0;
      EXPECT_TRUE(base::testutil::Eventually([&] { return (after = resident()) - before < room; }, 60s))
          << f.name << ": " << ((after - before) >> 20) << " MiB stay after the card closed";
    }
  });
  EXPECT_EQ(rc, 0);
}

std::string table(size_t columns) { return "|" + repeat("a|", columns) + "\n|" + repeat("-|", columns) + "\n"; }

// Each road is its own app, so that it ends within a test's time under the sanitizers.
TEST(HostileRoad, MarkdownLinksStayWithinMemory) { vexa::gtkb::testing::runOnDisplay("HostileRoadMarkdownLinks", true); }
TEST(DesktopScenario, DISABLED_HostileRoadMarkdownLinks) {
  roadRun r;
  auto aLink = [] { return boundsOf("a").W > 0; };
  openAndClose(r, {{"links.md", repeat("[a](b) ", 100000), aLink}, {"links580k.md", repeat("[a](b) ", 580000), aLink}});
}

TEST(HostileRoad, MarkdownColumnsStayWithinMemory) {
  vexa::gtkb::testing::runOnDisplay("HostileRoadMarkdownColumns", true);
}
TEST(DesktopScenario, DISABLED_HostileRoadMarkdownColumns) {
  roadRun r;
  const std::string note = loc::LookColumnsCapped(preview::groupDigits(100));
  auto noted = [&] { return shows(note); };
  openAndClose(r, {{"cols.md", table(200000), noted}, {"cols1m.md", table(1000000), noted}});
}

TEST(HostileRoad, MarkdownMarksStayWithinMemory) { vexa::gtkb::testing::runOnDisplay("HostileRoadMarkdownMarks", true); }
TEST(DesktopScenario, DISABLED_HostileRoadMarkdownMarks) {
  roadRun r;
  openAndClose(r, {
                      {"brackets.md", std::string(1900000, '['), [] { return shows("[[[[[[[[[[[[[[[["); }},
                      {"emphasis.md", repeat("*a **b ", 3300000 / 7), [] { return shows("*a **b *a **b"); }},
                  });
}

// Markdown of a million list items, table rows, paragraphs, headings, quotes or code lines:
// each shows, goes to its end and back to its start, under 1,000 MB, and gives its memory back
// when its card closes.
struct manyShape {
  const char* name;
  std::string head, unit;  // the text before the repeated one, which shows first
  size_t count;
  std::string tail, first, last;  // the text after them; what the first and last read
};

const manyShape manyShapes[] = {
    {"items.md", "- list start\n", "- a\n", 1000000, "- list end\n", "list start", "list end"},
    {"ordered.md", "1. ordered start\n", "1. a\n", 800000, "1. ordered end\n", "ordered start", "ordered end"},
    {"nested.md", "- nested start\n", "- a\n  - a\n    - a\n", 200000, "- a\n  - nested end\n", "nested start",
     "nested end"},
    {"paragraphs.md", "paragraphs start\n\n", "a\n\n", 1000000, "paragraphs end\n", "paragraphs start",
     "paragraphs end"},
    {"headings.md", "# headings start\n", "# a\n", 1000000, "# headings end\n", "headings start", "headings end"},
    {"quotes.md", "> quotes start\n\n", "> a\n\n", 800000, "> quotes end\n", "quotes start", "quotes end"},
    {"rows.md", "|rows start|\n|-|\n", "|a|\n", 1000000, "|rows end|\n", "rows start", "rows end"},
    {"code.md", "```\ncode start\n", "a\n", 1000000, "code end\n```\n", "code start", "code end"},
};

// The road of one shape, by its file's name.
void openMany(std::string_view name) {
  roadRun r;
  for (const manyShape& m : manyShapes) {
    if (m.name != name) continue;
    heavyFile f{m.name, m.head + repeat(m.unit, m.count) + m.tail, [t = m.first] { return shows(t); }, m.first,
                m.last};
    ASSERT_LT(f.data.size(), size_t{4} << 20) << m.name << " is under the preview's limit";
    // A tree of one file is read as its folder's row: another beside it makes it a list.
    openAndClose(r, {f}, {"zz.txt"});
    return;
  }
  FAIL() << "no shape " << name;
}

// Each shape in an app of its own, so that each road ends within a test's time.
#define MANY_ROAD(Name, file)                                                                                \
  TEST(HostileRoad, Markdown##Name##StayWithinMemory) {                                                       \
    vexa::gtkb::testing::runOnDisplay("HostileRoadMarkdown" #Name, true);                                    \
  }                                                                                                          \
  TEST(DesktopScenario, DISABLED_HostileRoadMarkdown##Name) { openMany(file); }
MANY_ROAD(Items, "items.md")
MANY_ROAD(OrderedItems, "ordered.md")
MANY_ROAD(NestedLists, "nested.md")
MANY_ROAD(Paragraphs, "paragraphs.md")
MANY_ROAD(Headings, "headings.md")
MANY_ROAD(Quotes, "quotes.md")
MANY_ROAD(Rows, "rows.md")
MANY_ROAD(CodeLines, "code.md")
#undef MANY_ROAD

// Markdown nested deeper than the preview lays out leaves one long paragraph of quote marks
// or list markers; its end, gone to with the End key, shows within seconds while the window
// goes on answering (its first frame took seconds per 100 KB, growing with the square of the
// size).
TEST(HostileRoad, DeepMarkdownShowsInTime) { vexa::gtkb::testing::runOnDisplay("HostileRoadMarkdown", true); }
TEST(DesktopScenario, DISABLED_HostileRoadMarkdown) {
  roadRun r;
  openEach(r, {
                  {"quotes.md", std::string(200000, '>') + " deep end\n", [] { return shows("> deep end"); }, 20s, "End"},
                  {"mixed.md", repeat("> - ", 50000) + "mixed end\n", [] { return shows("- mixed end"); }, 20s, "End"},
              });
}

}  // namespace
}  // namespace dravo::app
