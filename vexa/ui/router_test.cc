/*
 * Checks the router's history and the resolution of targets without a window, then the views that
 * build pages inside a test window. Resolution is compared with tables, with published examples
 * and with the output of a Python process. Most view tests share a fixture that records which
 * pages each frame built. A move on the router changes the pages only when the next frame is
 * built, so the tests move, run a frame and then read the records. Transitions are timed by
 * advancing the window's clock between frames.
 */
#include "vexa/ui/router.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <string>
#include <vector>

#include "base/testutil/testutil.h"
#include "base/http/resolve_examples_test.h"
#include "base/process.h"
#include "vexa/ui/anim_test.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/harness_test.h"

namespace vexa::ui {
namespace {

using namespace std::chrono_literals;
using testing::Box;
using testing::window;

TEST(UIRouter, HistoryMoves) {
  Router r;
  // Asking this does not create the root entry, and the answer is the same with or without one.
  EXPECT_FALSE(r.CanGoBack());
  EXPECT_EQ(r.Location(), "/") << "the first use makes the root entry";
  r.Push("/a");
  r.Push("/a");
  EXPECT_EQ(r.history().size(), 2u) << "the same location twice makes one entry";
  // A relative target replaces the last segment of "/a".
  r.Push("b");
  EXPECT_EQ(r.Location(), "/b");
  r.Back();
  r.Back();
  EXPECT_EQ(r.Location(), "/");
  r.Go(-5);
  EXPECT_EQ(r.at(), 0);
  // The history is "/", "/a" and "/b", so index 2 is the newest. The second call starts from 2,
  // where adding the largest int would overflow in 32 bits.
  r.Go(std::numeric_limits<int>::max());
  r.Go(std::numeric_limits<int>::max());
  EXPECT_EQ(r.at(), 2) << "clamped at the newest entry, without overflow";
  r.Go(std::numeric_limits<int>::min());
  EXPECT_EQ(r.at(), 0);
  r.Go(1);
  EXPECT_EQ(r.Location(), "/a");
  EXPECT_TRUE(r.CanGoForward());
  // Pushed from "/a", so "/b" is dropped and "/", "/a" and "/c" remain.
  r.Push("/c");
  EXPECT_FALSE(r.CanGoForward()) << "a push drops the entries after the current one";
  EXPECT_EQ(r.history().size(), 3u);
  r.Push("http://[bad");
  EXPECT_EQ(r.Location(), "/c") << "an unparsable target does nothing";

  Router many;
  // With the root entry this makes 102 locations, two more than the history holds.
  for (int i = 0; i < 101; i++) many.Push("/p" + std::to_string(i));
  EXPECT_EQ(many.history().size(), 100u);
  EXPECT_EQ(many.at(), 99);
  EXPECT_EQ(many.base(), 2) << "the root entry and /p0 were dropped";
  EXPECT_EQ(many.history().front()->loc, "/p1");
}

TEST(UIRouter, ReplaceKeepsTheTitleOnlyForTheSamePath) {
  Router r;
  r.Replace("/x?a=1");
  ASSERT_EQ(r.history().size(), 1u) << "on an empty history the target is the only entry";
  // Set by hand, since no page is built here that could set it.
  r.current()->title = "X";
  r.Replace("?a=2");
  EXPECT_EQ(r.Title(), "X");
  EXPECT_EQ(r.Query("a"), "2");
  r.Replace("/y");
  EXPECT_EQ(r.Title(), "");
  EXPECT_EQ(r.history().size(), 1u);
}

// An empty from stands for "/". loc is the escaped location with its query, path the cleaned path
// without escapes.
struct resolveCase {
  const char* from;
  const char* target;
  const char* loc;
  const char* path;
};

TEST(UIRouter, TargetsResolveAndAreCleaned) {
  const resolveCase cases[] = {
      {"/a/b", "c", "/a/c", "/a/c"},
      {"/a/b", "../x", "/x", "/x"},
      {"/a/b", "?q=1", "/a/b?q=1", "/a/b"},
      {"/a/b", "/docs/", "/docs", "/docs"},
      {"/a/b", "//other.host/p?z#frag", "/p?z", "/p"},
      {"/a/b", "https://example.com/x/./y", "/x/y", "/x/y"},
      {"/a/b", "../../../up", "/up", "/up"},
      {"/a/b", "/a//b///", "/a/b", "/a/b"},
      {"/a/b", "/a%20b/c%2Fd", "/a%20b/c/d", "/a b/c/d"},
      {"/a/b", "#only", "/a/b", "/a/b"},
      {"/a/b", "?", "/a/b", "/a/b"},
      {"", "x", "/x", "/x"},
  };
  for (const auto& tc : cases) {
    auto got = resolveLocation(tc.from, tc.target);
    ASSERT_TRUE(got) << tc.target;
    EXPECT_EQ(got->first, tc.loc) << tc.from << " + " << tc.target;
    EXPECT_EQ(got->second, tc.path) << tc.from << " + " << tc.target;
  }
  EXPECT_TRUE(isPath("/a?b"));
  EXPECT_TRUE(isPath("../c"));
  EXPECT_FALSE(isPath("https://x/y"));
  EXPECT_FALSE(isPath("//host/y"));
  EXPECT_FALSE(isPath("mailto:a@b"));
  EXPECT_EQ(pathParts("//a/b//"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(pathParts("/").empty());
  // The bad escape makes the whole location unparsable, so even its valid first part is not
  // returned.
  EXPECT_EQ(segmentsOf("/a%2Fb/%zz"), (std::vector<std::string>{}));
  EXPECT_EQ(segmentsOf("/a%2Fb/c"), (std::vector<std::string>{"a/b", "c"}));
  // The first of the two values is returned, and "+" is read as a space. Names are matched by
  // case, as the next check shows.
  EXPECT_EQ(queryOf("/p?x=1&tab=a+b&tab=2", "tab"), "a b");
  EXPECT_EQ(queryOf("/p?Tab=1", "tab"), "");
}

// The standard's examples of reference resolution (RFC 3986, 5.4), against the base's path and
// query alone, as the router resolves against its locations: the same paths and queries, with
// no scheme or host.
TEST(UIRouter, ReferenceResolutionFollowsTheStandardsExamples) {
  // Cuts scheme and host off the base, leaving the form in which the router keeps its locations.
  // The expected results are cut the same way below.
  std::string_view from = base::http::testing::resolveExampleBase;
  from.remove_prefix(std::string_view("http://a").size());
  int compared = 0;
  for (const auto& [ref, want] : base::http::testing::resolveExamples) {
    std::string_view w = want;
    if (!w.starts_with("http://a/")) continue;  // a reference with its own scheme or host
    w.remove_prefix(std::string_view("http://a").size());
    auto got = resolveReference(from, ref);
    ASSERT_TRUE(got) << ref;
    EXPECT_EQ(got->String(), w) << ref;
    compared++;
  }
  // Guards the filter above: if it skipped too much, the loop would otherwise pass without
  // comparing anything.
  EXPECT_EQ(compared, 39);
}

// Targets built from pieces, resolved against a few locations, compared with Python's urljoin.
// Python is given the locations under a host: without one its urljoin loses the leading "/"
// when ".." climbs past the root.
TEST(UIRouter, GeneratedTargetsResolveAsPythonsUrljoin) {
  // Without Python the test is skipped on a developer's machine but fails in CI, where the
  // comparison must not vanish unnoticed.
  auto python = base::LookPath("python3");
  if (!python) {
    if (base::testutil::InCI()) FAIL() << "python3 is needed for this comparison";
    GTEST_SKIP() << "python3 not found";
  }
  // Five locations times eight heads, eight bodies and four tails give 1280 pairs. Some joins make
  // ordinary names out of dots, such as ".." and "c" giving "..c", which must not be taken for a
  // step up.
  const char* froms[] = {"/a/b", "/a/b/", "/", "/a/b?x=1", "/deep/er/still/here"};
  const char* heads[] = {"", ".", "..", "./", "../", "../../", "/", "/x/../"};
  const char* bodies[] = {"", "c", "c/", "c/./d", "c/../d", "..", "g.", "%41b"};
  const char* tails[] = {"", "?q=1", "#f", "?q=a/../b#g"};
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const char* f : froms) {
    for (const char* h : heads) {
      for (const char* b : bodies) {
        for (const char* t : tails) pairs.emplace_back(f, std::string(h) + b + t);
      }
    }
  }
  std::string input;
  // One pair per line, separated by a tab, so a single process answers them all. None of the
  // pieces contains a tab or a newline, which would break this format.
  for (const auto& [f, t] : pairs) input += f + std::string("\t") + t + "\n";
  base::ProcessSpec spec;
  spec.argv = {*python, "-c",
               "import sys\nfrom urllib.parse import urljoin\n"
               "for line in sys.stdin.read().split('\\n')[:-1]:\n"
               "    b, t = line.split('\\t')\n"
               "    print(urljoin('http://h' + b, t).removeprefix('http://h'))\n"};
  spec.stdin_data = input;
  auto run = base::RunProcess(spec);
  ASSERT_TRUE(run);
  ASSERT_TRUE(run->Success()) << run->stderr_data;
  std::vector<std::string> want;
  size_t i = 0;
  const std::string& out = run->stdout_data;
  // Each answer ends in a newline, so the search finds one every time, and an empty answer still
  // counts as a line. That keeps the answers aligned with the pairs.
  while (i < out.size()) {
    size_t j = out.find('\n', i);
    want.push_back(out.substr(i, j - i));
    i = j + 1;
  }
  ASSERT_EQ(want.size(), pairs.size());
  for (size_t k = 0; k < pairs.size(); k++) {
    // resolveReference and not resolveLocation, because the latter drops fragments and trailing
    // slashes that urljoin keeps.
    auto got = resolveReference(pairs[k].first, pairs[k].second);
    ASSERT_TRUE(got) << pairs[k].second;
    EXPECT_EQ(got->String(), want[k]) << pairs[k].first << " + " << pairs[k].second;
  }
}

// A router view whose pages match the patterns in order and record what they built.
struct routerWindow {
  // Declared before the window and therefore destroyed after it, as the window's view calls into
  // the router.
  Router r;
  // Tried in order for each page; the first that matches builds it.
  std::vector<std::string> patterns;
  std::vector<std::string> matched;  // pattern per page built in the last frame
  std::vector<std::vector<std::pair<std::string, std::string>>> params;
  std::vector<uint64_t> pageIDs;
  std::vector<uint64_t> focusables;  // one focusable box per page
  std::function<void(Context&, Route&)> inner;
  // The view captures this, so a routerWindow must stay where it was created and not be copied or
  // moved.
  window win{[this](Context& ctx) {
    r.View(ctx, [this, &ctx](Route& route) {
      for (const auto& p : patterns) {
        if (!route.Match(p)) continue;
        matched.push_back(p);
        pageIDs.push_back(route.Page().ID());
        focusables.push_back(Box(ctx).Focusable().Size(10, 10).ID());
        route.Title("Title of " + route.Path());
        if (inner) inner(ctx, route);
        return;
      }
      // A page that no pattern matched is recorded as an empty string, so the size of matched is
      // still the number of pages built.
      matched.push_back("");
    });
  }};

  // Clears the records first, so they describe one frame only. During a slide they hold two pages,
  // the leaving one first.
  void frame() {
    matched.clear();
    pageIDs.clear();
    focusables.clear();
    win.frame();
  }
};

// name and value are checked only where matches is true.
struct matchCase {
  const char* pattern;
  const char* loc;
  bool matches;
  const char* name;
  const char* value;
};

TEST(UIRouter, PatternsMatchSegmentsAndTheRest) {
  const matchCase cases[] = {
      {"/files/{path...}", "/files", true, "path", ""},
      {"/files/{path...}", "/files/a/b%20c", true, "path", "a/b c"},
      {"/users/{id}", "/users/7/edit", false, "", ""},
      {"/users/{id}", "/users", false, "", ""},
      {"/users/{id}/edit", "/users/7/edit", true, "id", "7"},
      {"/Users/{id}", "/users/7", false, "", ""},
      {"/", "/", true, "", ""},
      {"{}", "/x", true, "", "x"},
      {"/{...}", "/x", true, "", "x"},  // a rest parameter with no name
  };
  for (const auto& tc : cases) {
    routerWindow w;
    w.patterns = {tc.pattern};
    // For "/" this push does nothing, as the history already stands at its root entry.
    w.r.Push(tc.loc);
    std::string got;
    bool ok = false;
    // Replaces the recording view, since this test needs the bare result of Match and the
    // parameter. Both are copied out because the route is only at hand inside the callback.
    w.win.view = [&](Context& ctx) {
      w.r.View(ctx, [&](Route& route) {
        ok = route.Match(tc.pattern);
        got = route.Param(tc.name);
      });
    };
    w.frame();
    EXPECT_EQ(ok, tc.matches) << tc.pattern << " on " << tc.loc;
    if (tc.matches) {
      EXPECT_EQ(got, tc.value) << tc.pattern << " on " << tc.loc;
    }
  }
}

TEST(UIRouterDeathTest, MisusedPatternsStopTheProgram) {
  routerWindow w;
  // The location ends in "x" as the pattern does, but the pattern is rejected before any segment
  // is compared.
  w.r.Push("/files/a/x");
  w.patterns = {"/files/{path...}/x"};
  EXPECT_DEATH(w.frame(), "ui: \\{path\\.\\.\\.\\} does not end the pattern /files/\\{path\\.\\.\\.\\}/x");
  routerWindow v;
  // The root location matches this pattern, which has no rest parameter and so leaves nothing for
  // the nested view.
  v.patterns = {"/"};
  v.inner = [&](Context& ctx, Route& route) { route.View(ctx, [](Route&) {}); };
  EXPECT_DEATH(v.frame(), "ui: Route.View with no \\{name\\.\\.\\.\\} in the pattern matched");
}

TEST(UIRouter, AQueryOnlyPushKeepsEveryPage) {
  routerWindow w;
  w.patterns = {"/users/{id}"};
  w.r.Push("/users/7");
  w.frame();
  ASSERT_EQ(w.pageIDs.size(), 1u);
  uint64_t page = w.pageIDs[0];
  // Transition is left at its default, so the missing transition comes from the unchanged path and
  // not from a setting.
  w.r.Push("?tab=2");
  EXPECT_EQ(w.r.Location(), "/users/7?tab=2");
  w.frame();
  EXPECT_EQ(w.pageIDs, (std::vector<uint64_t>{page}));
  EXPECT_EQ(w.r.topView().leaving, nullptr) << "nothing transitions";
  EXPECT_EQ(w.r.Query("tab"), "2");
  // Index 0 is the root, 1 the location without the query and 2 the one with it.
  EXPECT_EQ(w.r.history()[1]->pages, w.r.history()[2]->pages);
  node* pg = testing::findNode(w.win.rt.c.root, [&](node* n) { return n->id == page; });
  ASSERT_NE(pg, nullptr);
  EXPECT_EQ(pg->label, "Title of /users/7") << "the title set while building names the page";
  EXPECT_EQ(w.r.Title(), "Title of /users/7");
}

struct transitionCase {
  const char* name;
  const char* from;
  const char* to;
  uint8_t mode;
  bool reduced;
  int dir;      // 2: no transition
  int lastMs;   // the transition still runs at this time and has ended 1 ms later
};

TEST(UIRouter, PagesSlideOrFade) {
  const transitionCase cases[] = {
      {"deeper", "/a", "/a/b", TransitionAuto, false, 1, 250},
      {"shallower", "/a/b", "/a", TransitionAuto, false, -1, 250},
      {"aside", "/a/b", "/c", TransitionAuto, false, 0, 150},
      {"reduced motion", "/a", "/a/b", TransitionAuto, true, 0, 150},
      {"fade", "/a", "/a/b", TransitionFade, false, 0, 150},
      {"none", "/a", "/a/b", TransitionNone, false, 2, 0},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    routerWindow w;
    w.patterns = {"/{x...}"};
    w.r.Transition = tc.mode;
    testing::setReduceMotion(w.win, tc.reduced);
    w.r.Push(tc.from);
    // Shows the first page, so that the next push has a page to leave.
    w.frame();
    w.r.Push(tc.to);
    w.frame();
    routeView& v = w.r.topView();
    // 2 is a value of this table only; routeView::dir holds -1, 0 or 1.
    if (tc.dir == 2) {
      EXPECT_EQ(v.leaving, nullptr);
      EXPECT_EQ(w.matched.size(), 1u);
      continue;
    }
    ASSERT_NE(v.leaving, nullptr);
    EXPECT_EQ(v.dir, tc.dir);
    EXPECT_EQ(w.matched.size(), tc.dir == 0 ? 1u : 2u) << "a slide builds both pages";
    // Halfway through: 125 of 250 ms for a slide, 75 of 150 ms for a fade.
    w.win.clock.Advance(std::chrono::milliseconds(tc.lastMs / 2));
    w.frame();
    EXPECT_NEAR(v.progress.value, EaseOut(0.5), 0.01);
    if (tc.dir == 1) {
      // Going deeper the new page slides in over the old one, which drifts 30 % toward the start.
      ASSERT_EQ(w.pageIDs.size(), 2u);
      // The leaving page is built first, so index 0 is the old page and 1 the new one. At a
      // progress of 0.5 the new page would be at 200 and the old one at -60.
      float f = static_cast<float>(v.progress.value);
      EXPECT_NEAR(w.win.st(w.pageIDs[1])->x, 400 * (1 - f), 0.5);
      EXPECT_NEAR(w.win.st(w.pageIDs[0])->x, -0.3f * 400 * f, 0.5);
    }
    // Stops one millisecond short of lastMs, at 249 or 149 ms. The two milliseconds that follow
    // lead to one past it, where the old page must be gone.
    w.win.clock.Advance(std::chrono::milliseconds(tc.lastMs - tc.lastMs / 2 - 1));
    w.frame();
    EXPECT_NE(v.leaving, nullptr);
    w.win.clock.Advance(2ms);
    w.frame();
    EXPECT_EQ(v.leaving, nullptr);
    EXPECT_EQ(w.matched.size(), 1u);
  }
}

// While the old page slides away, assistive technology sees only the new one.
TEST(UIRouter, ALeavingPageIsOutOfTheAccessibilityTree) {
  routerWindow w;
  w.patterns = {"/{x...}"};
  // Labelled by path, so that a button of the leaving page would be recognised in the tree. The
  // fixture's own box has no label and stays out of the list.
  w.inner = [](Context& ctx, Route& route) { Box(ctx).Size(10, 10).Focusable().Label("button on " + route.Path()); };
  w.r.Push("/a");
  w.frame();
  w.r.Push("/a/b");
  w.frame();
  // Well inside the 250 ms of a slide.
  w.win.clock.Advance(100ms);
  w.frame();
  ASSERT_NE(w.r.topView().leaving, nullptr) << "still sliding";
  ASSERT_EQ(w.matched.size(), 2u) << "both pages are built";
  std::vector<std::string> labels;
  for (const platform::AccessNode& n : w.win.rt.accessTree().Nodes) {
    if (!n.Label.empty()) labels.push_back(n.Label);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Title of /a/b", "button on /a/b"}));
}

TEST(UIRouter, KeptPagesGetTheirFocusBackAndFarOnesAreForgotten) {
  routerWindow w;
  w.patterns = {"/{n}"};
  // Without transitions each frame builds one page, so index 0 is the current one.
  w.r.Transition = TransitionNone;
  w.r.Push("/p0");
  w.frame();
  uint64_t firstPage = w.pageIDs[0];
  uint64_t field = w.focusables[0];
  // Focus sits on a box inside the page, not on the page itself, so its return can be told apart
  // from a page simply taking the focus.
  w.win.rt.setFocused(field, false);
  w.r.Push("/p1");
  w.frame();
  EXPECT_EQ(w.win.rt.focused, w.pageIDs[0]) << "the new page takes the focus";
  EXPECT_EQ(w.win.rt.announcements.size(), 0u);
  w.r.Back();
  w.frame();
  EXPECT_EQ(w.win.rt.focused, field) << "the kept page's field has the focus again";

  // Starts from "/p0" again, as the step back left it there. The eleven pushes drop the earlier
  // "/p1" and end eleven entries further on.
  for (int i = 1; i <= 11; i++) {
    w.r.Push("/p" + std::to_string(i));
    w.frame();
    w.frame();
  }
  EXPECT_EQ(w.win.rt.stateOf(firstPage), nullptr) << "eleven entries away: not kept";

  // With the focus outside the router the new page is announced and the focus stays.
  routerWindow side;
  side.patterns = {"/{n}"};
  side.r.Transition = TransitionNone;
  uint64_t sidebar = 0;
  // The sidebar is built before the router's view and outside it, so focus there does not belong
  // to any page.
  side.win.view = [&](Context& ctx) {
    sidebar = Box(ctx).Focusable().Size(10, 10).ID();
    side.r.View(ctx, [&](Route& route) { route.Title("Page " + route.Path()); });
  };
  side.frame();
  side.win.rt.setFocused(sidebar, false);
  side.r.Push("/q");
  side.frame();
  EXPECT_EQ(side.win.rt.focused, sidebar);
  EXPECT_EQ(side.win.rt.announcements, (std::vector<std::string>{"Page /q"}));
}

TEST(UIRouter, NestedViewsKeepTheOuterPage) {
  routerWindow w;
  w.r.Transition = TransitionNone;
  w.patterns = {"/files/{path...}"};
  std::vector<std::string> innerPaths;
  std::vector<std::string> outerParams;
  w.inner = [&](Context& ctx, Route& route) {
    route.View(ctx, [&](Route& in) {
      innerPaths.push_back(in.Path());
      // "path" was matched by the outer route and "name" by the inner one. Both are "b" for the
      // second location, as the inner route sees only the segments the outer pattern left over.
      if (in.Match("{name}")) outerParams.push_back(in.Param("path") + "|" + in.Param("name"));
    });
  };
  w.r.Push("/files/a");
  w.frame();
  uint64_t outer = w.pageIDs[0];
  // Only the paths are cleared; outerParams keeps the entry of the first frame, so its last
  // element is the one to check.
  innerPaths.clear();
  w.r.Push("/files/b");
  w.frame();
  EXPECT_EQ(w.pageIDs, (std::vector<uint64_t>{outer})) << "the outer page stays";
  EXPECT_EQ(innerPaths, (std::vector<std::string>{"/b"}));
  EXPECT_EQ(outerParams.back(), "b|b") << "the inner parameter, then the outer one";
  // One segment, "files", comes before the nested view. It is the same in both locations, so the
  // outer page id is shared while the inner level gets a new one.
  EXPECT_EQ(w.r.history()[2]->layouts, (std::vector<int64_t>{1}));
  EXPECT_EQ(w.r.history()[2]->pages[0], w.r.history()[1]->pages[0]);
  EXPECT_NE(w.r.history()[2]->pages[1], w.r.history()[1]->pages[1]);
}

TEST(UIRouter, TheContextKnowsTheRouterOfTheCurrentPageOnly) {
  Router r;
  std::vector<Router*> seen;
  // Starts as the router, so the null checked later must have been written by the view after the
  // pages were built.
  Router* outside = &r;
  window win([&](Context& ctx) {
    r.View(ctx, [&](Route&) { seen.push_back(CurrentRouter(ctx)); });
    outside = CurrentRouter(ctx);
  });
  r.Push("/a");
  win.frame();
  EXPECT_EQ(seen, std::vector<Router*>{&r});
  EXPECT_EQ(outside, nullptr);
  seen.clear();
  // One level deeper with the default transition, so the next frame builds the leaving page as
  // well as the new one.
  r.Push("/a/b");
  win.frame();
  EXPECT_EQ(seen, (std::vector<Router*>{nullptr, &r})) << "the leaving page is built first, without it";
}

TEST(UIRouter, BackAndForwardKeys) {
  routerWindow w;
  w.patterns = {"/{x...}"};
  w.r.Transition = TransitionNone;
  w.r.Push("/a");
  w.frame();
  w.win.key(KeyBack);
  w.frame();
  EXPECT_EQ(w.r.Location(), "/");
  w.win.key(KeyForward);
  w.frame();
  EXPECT_EQ(w.r.Location(), "/a");
  // Command with the left bracket goes back just as the Back key does.
  w.win.key(KeyBracketLeft, ModCmd);
  w.frame();
  EXPECT_EQ(w.r.Location(), "/");
}

}  // namespace
}  // namespace vexa::ui
