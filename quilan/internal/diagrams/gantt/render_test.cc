/*
 * Checks the gantt drawing from source text to SVG and geometry, mostly through draw, which parses
 * and renders with a fixed time and zone and always asks for geometry. Tests compare exact markup
 * pieces with numbers derived from the default sizes, and read rows, ticks and excluded spans from
 * the geometry. The last test renders a plan file in several zones and rasterises it, after
 * resolveVars has replaced the CSS variables.
 */
#include "quilan/internal/diagrams/gantt/render.h"

#include <gtest/gtest.h>

#include "quilan/internal/diagrams/gantt/gantttest.h"

#include <cmath>
#include <regex>

#include "base/file.h"
#include "quilan/internal/svg/svgtest.h"

#include "quilan/internal/diagrams/gantt/parser.h"
#include "quilan/internal/types/errors.h"

namespace quilan::diagrams::gantt {
namespace {

// Ten units per byte at any size, so label widths are easy to reason about.
class FixedMeasurer : public text::TextMeasurer {
 public:
  double Width(std::string_view text, double, int) const override { return 10.0 * static_cast<double>(text.size()); }
};

// g() dereferences both optionals unchecked, so it may be used only on results rendered with
// geometry requested, as draw does.
struct Drawn {
  types::Rendered r;
  const types::GeoGantt& g() const { return *r.Geometry->Gantt; }
};

// Every render pins the clock and the zone.
Drawn draw(std::string_view src, types::ConfigMap config = {}, const char* zone = "UTC",
           double nowMs = 1704067200000 /* 2024-01-01T00:00Z */, std::optional<double> maxWidth = {}) {
  types::RenderOptions o;
  o.Location = zoneOf(zone);
  o.Now = std::chrono::system_clock::time_point(std::chrono::milliseconds(static_cast<int64_t>(nowMs)));
  // An empty Geometry is enough: the renderer only looks at whether the option is set.
  o.Geometry = types::Geometry{};
  o.MaxWidth = maxWidth;
  std::any model = Parse(src, config, std::nullopt);
  return {Render(model, config, o)};
}

bool has(const Drawn& d, std::string_view piece) { return d.r.SVG.find(piece) != std::string::npos; }

// Nests the settings under "gantt", the one config key the renderer reads them from.
types::ConfigMap ganttConfig(js::Value::Map m) {
  types::ConfigMap c;
  c["gantt"] = js::Value{std::move(m)};
  return c;
}

TEST(GanttRenderTest, DefaultSizes) {
  // The start is read and printed in the same zone, so the label is 2024-01-01 everywhere, and no
  // clock change falls in these three days.
  for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata"}) {
    SCOPED_TRACE(zone);
    Drawn d = draw("gantt\ndateFormat YYYY-MM-DD\nA :a, 2024-01-01, 3d", {}, zone);
    EXPECT_TRUE(has(d, "<rect x=\"")) << d.r.SVG;
    // The row starts at the padding of 8 and is 30 high, so the centre is 23 and the top of the
    // 24-high bar is 11.
    EXPECT_TRUE(has(d, "\" y=\"11\" width=\""));
    EXPECT_TRUE(has(d, "height=\"24\""));
    // The area ends at 38; adding half the tick height (10.5), 2 and 0.35 * 12 gives 54.7.
    EXPECT_TRUE(has(d, "y=\"54.7\" text-anchor=\"middle\">2024-01-01</text>"));
    // 38 for the area's end, 21 for the tick labels and 8 for padding.
    EXPECT_EQ(d.r.Height, 67);
    EXPECT_EQ(d.r.Width, 800);
    ASSERT_EQ(d.g().Tasks.size(), 1u);
    EXPECT_EQ(d.g().Tasks[0].End - d.g().Tasks[0].Start, 3 * 86400000.0);
    // The only section is unnamed, so no band is drawn.
    EXPECT_FALSE(has(d, "orvy-sections"));
  }
}

TEST(GanttRenderTest, EmptyAndDegenerate) {
  Drawn none = draw("gantt\ntitle T\nA :a, after ghost ghost2, until ghost");
  // Two tasks that wait for each other never get a time, which leads to the chart without a
  // window.
  Drawn only = draw("gantt\nA :a, after b, 1d\nB :b, after a, 1d");
  EXPECT_FALSE(only.r.Geometry->Gantt->Tasks.size());
  // Twice the padding of 8 plus the minimum content of 1.
  EXPECT_EQ(only.r.Width, 17);
  EXPECT_EQ(only.r.Height, 17);
  EXPECT_FALSE(std::isnan(none.r.Width));
  // One instant: every x is the middle, the bar 2 wide, one tick.
  Drawn same = draw("gantt\ndateFormat YYYY-MM-DD\nA :a, 2024-01-01, 0d", ganttConfig({{"leftPadding", js::Value{0.0}}}));
  EXPECT_EQ(same.g().Ticks.size(), 1u);
  EXPECT_TRUE(has(same, "width=\"2\" height=\"24\""));
}

TEST(GanttRenderTest, LabelsInsideAndBeside) {
  // Fixed paddings take label widths out of the sum: 800 - 8 - 16 - 8 leaves an area of exactly
  // 768.
  types::ConfigMap c = ganttConfig({{"leftPadding", js::Value{0.0}}, {"rightPadding", js::Value{16.0}}});
  types::RenderOptions o;
  o.Location = zoneOf("UTC");
  o.Now = std::chrono::system_clock::time_point{std::chrono::milliseconds(1)};
  o.Measurer = std::make_shared<FixedMeasurer>();
  o.Geometry = types::Geometry{};
  // The window is 0 to 768 ms over 768 units: one unit per millisecond from x 8.
  std::any model = Parse("gantt\ndateFormat x\nwide :w, 0, 768\nabcd :b, 100, 156\nabcd :c, 100, 155\nm :milestone, m, 300, 400", c,
                         std::nullopt);
  types::Rendered r = Render(model, c, o);
  // Millisecond 100 lands on x 108, and 156 - 100 gives the width. Row 1 has its centre at 53 and
  // so its top at 41.
  EXPECT_NE(r.SVG.find("<rect x=\"108\" y=\"41\" width=\"56\""), std::string::npos);
  EXPECT_NE(r.SVG.find("fill=\"var(--_bg)\" x=\"136\" y=\"57.55\""), std::string::npos);  // inside: centred on the bar
  EXPECT_NE(r.SVG.find("class=\"orvy-label\" x=\"191\" y=\"87.55\""), std::string::npos);  // 55 wide: beside, 163 + 8 + 20
  // The middle of 300 and 400 is 350, drawn at x 358; the points lie 12, half the bar height,
  // around the centre 358,113.
  EXPECT_NE(r.SVG.find("<path d=\"M358,101L370,113L358,125L346,113Z\""), std::string::npos);
}

TEST(GanttRenderTest, CompactRowsAndSections) {
  const char* src =
      "gantt\ndateFormat YYYY-MM-DD\nsection S\nA :a, 2024-01-01, 2024-01-03\nB :b, 2024-01-03, 2024-01-05\n"
      "C :c, 2024-01-02, 2024-01-04\nU :u, after ghost2 zz, until nobody\nsection T\nD :d, 2024-01-01, 1d\n"
      "section V\nE :e, 2024-01-01, 1d";
  // Two styles for three sections make the third wrap around to style 0, so no class ending in 2
  // may appear.
  Drawn d = draw(src, ganttConfig({{"displayMode", js::Value{std::string("compact")}},
                                   {"numberSectionStyles", js::Value{2.0}}}));
  std::vector<int> rows;
  // B starts exactly when A ends and therefore reuses row 0, while C overlaps A and needs row 1.
  for (const auto& t : d.g().Tasks) rows.push_back(t.Row);
  // U runs from today to today (no task found), so it shares C's row; each section packs its own rows.
  EXPECT_EQ(rows, (std::vector<int>{0, 0, 1, 1, 2, 3}));
  EXPECT_TRUE(has(d, "orvy-section orvy-section-0\" x=\"0\" y=\"8\""));
  EXPECT_TRUE(has(d, "orvy-section orvy-section-1"));
  EXPECT_EQ(d.r.SVG.find("orvy-section-2"), std::string::npos);
}

TEST(GanttRenderTest, TicksMarkersAndWidth) {
  // Both markers stand on the same day with long names, which forces their labels into separate
  // lanes.
  Drawn d = draw("gantt\ndateFormat YYYY-MM-DD\naxisFormat %Y\nA :a, 2024-01-01, 90d\nLong marker name :vert, v1, 2024-02-01, 0d\n"
                 "Other long marker :vert, v2, 2024-02-01, 0d");
  size_t labels = 0;
  for (size_t p = 0; (p = d.r.SVG.find(">2024</text>", p)) != std::string::npos; p++) labels++;
  // Every tick in these 90 days formats to the same year, so only the first is written although
  // several ticks exist.
  EXPECT_EQ(labels, 1u);
  EXPECT_GT(d.g().Ticks.size(), 1u);
  ASSERT_EQ(d.g().Verts.size(), 2u);
  // The plain chart's 67, a gap of 4, and two marker lanes of 20 each, since 1.5 * 13 rounds up to
  // 20.
  EXPECT_EQ(d.r.Height, 67 + 4 + 2 * 20);
  Drawn narrow = draw("gantt\ndateFormat YYYY-MM-DD\nA :a, 2024-01-01, 9d", ganttConfig({{"useWidth", js::Value{100.0}}}));
  // The smallest plot area is 240, so a useWidth of 100 cannot be met.
  EXPECT_GE(narrow.r.Width, 240);
  Drawn capped = draw("gantt\ndateFormat YYYY-MM-DD\nA :a, 2024-01-01, 9d", {}, "UTC", 0, 500);
  EXPECT_LE(capped.r.Width, 501);  // the ceiling of 500 plus rounding
  EXPECT_GE(capped.r.Width, 500);
}

TEST(GanttRenderTest, TodayAndExcluded) {
  const char* base = "gantt\ndateFormat YYYY-MM-DD\nexcludes weekends\nA :a, 2024-01-01, 2024-01-15\n";
  double now = 1704844800000;  // 2024-01-10
  Drawn plain = draw(base, {}, "UTC", now);
  EXPECT_TRUE(has(plain, "<g class=\"orvy-today\">"));
  // The closing Z with this fill belongs to the default line's triangle, followed directly by the
  // end of the group.
  EXPECT_TRUE(has(plain, "Z\" fill=\"var(--_c)\"/></g>"));
  // Two weekends fall in the window, and each is merged into one span instead of two single days.
  ASSERT_EQ(plain.g().Excluded.size(), 2u);
  EXPECT_EQ(plain.g().Excluded[0].first, 1704499200000);  // Saturday 6 January
  // The last millisecond of Sunday 7 January, as a run ends at 23:59:59.999.
  EXPECT_EQ(plain.g().Excluded[0].second, 1704671999999);
  Drawn styled = draw(std::string(base) + "todayMarker stroke-width:5px,stroke:#0f0\n", {}, "UTC", now);
  EXPECT_TRUE(has(styled, "stroke-width:5px")) << styled.r.SVG;
  // A custom style replaces the default look, triangle included.
  EXPECT_FALSE(has(styled, "Z\" fill=\"var(--_c)\"/></g>"));
  EXPECT_FALSE(has(draw(std::string(base) + "todayMarker off\n", {}, "UTC", now), "orvy-today"));
  // The clock stands at 1970, before the window, which the geometry reports as NaN.
  EXPECT_TRUE(std::isnan(draw(base, {}, "UTC", 0).g().Today));
  // Exactly six years long. The limit is strict, so this is the shortest span that gets no
  // shading.
  Drawn longSpan = draw("gantt\ndateFormat YYYY-MM-DD\nexcludes weekends\nA :a, 2024-01-01, 2030-01-01\n");
  EXPECT_TRUE(longSpan.g().Excluded.empty());
}

TEST(GanttRenderTest, EscapingAndLinks) {
  // Puts markup characters in the section, the name, the id and the axis format, so each path into
  // the SVG has to escape them.
  Drawn d = draw("gantt\ndateFormat YYYY-MM-DD\naxisFormat %Y & co\nsection <S>\nA&B :a<1, 2024-01-01, 1d\n"
                 "click a<1 href \"https://example.com/\"\nC :c, 2024-01-01, 1d\nclick c href \"javascript:alert(1)\"");
  EXPECT_TRUE(has(d, "data-id=\"a&lt;1\""));
  EXPECT_TRUE(has(d, "2024 &amp; co</text>"));
  EXPECT_TRUE(has(d, "data-id=\"&lt;S&gt;\""));
  // Only the https target is recorded; the script one must leave no trace in the links or the
  // markup.
  ASSERT_EQ(d.r.Links.size(), 1u);
  EXPECT_EQ(d.r.Links[0].Href, "https://example.com/");
  EXPECT_EQ(d.r.SVG.find("javascript"), std::string::npos);
}

TEST(GanttRenderTest, EntryPoints) {
  types::RenderOptions o;
  o.Location = zoneOf("UTC");
  o.Now = std::chrono::system_clock::time_point{};
  auto titled = std::any_cast<std::shared_ptr<GanttDb>>(Parse("gantt\nA :a, 1d", {}, std::string("Given")));
  EXPECT_EQ(titled->title, "Given");
  // The source is parsed after the given title is stored, so its own title line wins.
  auto replaced = std::any_cast<std::shared_ptr<GanttDb>>(Parse("gantt\ntitle Own\nA :a, 1d", {}, std::string("Given")));
  EXPECT_EQ(replaced->title, "Own");
  auto compact = std::any_cast<std::shared_ptr<GanttDb>>(
      Parse("gantt\nA :a, 1d", ganttConfig({{"displayMode", js::Value{std::string("compact")}}}), std::nullopt));
  EXPECT_EQ(compact->displayMode, "compact");
  // This error already comes from parsing; no render is needed.
  auto err = types::Guard([&] { Parse("gantt\nTask :done", {}, std::nullopt); });
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().As<types::OrvyError>()->Code_, "semantic");
  // The guard spans both calls, because dates are resolved when the model is scheduled for
  // drawing.
  auto bad = types::Guard([&] {
    std::any m = Parse("gantt\nA :a, nonsense, 1d", {}, std::nullopt);
    return Render(m, {}, o);
  });
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().As<types::OrvyError>()->Message_, "Invalid date:nonsense");
}

// rsvg-convert knows no CSS variables: each becomes the fallback colour the document gives it.
std::string resolveVars(std::string doc) {
  // Works in two passes. The first collects definitions of the form --_x:var(--name,fallback) and
  // puts the fallback wherever var(--_x) is used; the second reduces the remaining
  // var(--name,fallback) to its fallback.
  std::map<std::string, std::string> vars;
  std::regex def("--_([a-z]+):var\\(--[a-z-]+,([^)]+)\\)");
  for (std::sregex_iterator it(doc.begin(), doc.end(), def), end; it != end; ++it) vars[(*it)[1]] = (*it)[2];
  for (const auto& [name, value] : vars) {
    std::string key = "var(--_" + name + ")";
    // Searching from the start again terminates because a collected value cannot contain a closing
    // bracket, and so never contains the key.
    for (size_t p; (p = doc.find(key)) != std::string::npos;) doc.replace(p, key.size(), value);
  }
  std::regex rest("var\\(--[a-z-]+,([^)]+)\\)");
  return std::regex_replace(doc, rest, "$1");
}

// The team's fixture through the registry's record: well-formed, its geometry agrees with the
// markup, and rsvg-convert draws it.
TEST(GanttRenderTest, Fixture) {
  auto src = base::ReadFile(std::string(GANTT_TESTDATA) + "/plan.txt");
  ASSERT_TRUE(src) << src.error().Message();
  for (const char* zone : {"UTC", "America/New_York", "Asia/Kolkata", "Africa/Monrovia"}) {
    SCOPED_TRACE(zone);
    Drawn d = draw(*src, {}, zone, 1704844800000);
    EXPECT_EQ(svgtest::XmlProblems(d.r.SVG), "");
    size_t groups = 0;
    // The prefix also matches the enclosing "orvy-tasks" group, hence the extra one in the
    // expected count.
    for (size_t p = 0; (p = d.r.SVG.find("<g class=\"orvy-task", p)) != std::string::npos; p++) groups++;
    EXPECT_EQ(groups, 1 + d.g().Tasks.size());  // and the group of all tasks
    EXPECT_EQ(d.g().Rows, (std::vector<std::string>{"Build", "Build", "Build", "Test & check", "Test & check"}));
    for (const auto& t : d.g().Tasks) EXPECT_TRUE(t.Scheduled) << t.Label;
    ASSERT_EQ(d.g().Verts.size(), 1u);
    EXPECT_EQ(d.g().Verts[0].Label, "Freeze        ");  // the name as written, blanks and all
    size_t from = d.r.SVG.find("<g class=\"orvy-axis\"");
    // The axis group has no nested groups, so the first closing tag after its start is its own.
    std::string axis = d.r.SVG.substr(from, d.r.SVG.find("</g>", from) - from);
    std::regex drawn("text-anchor=\"middle\">([^<]*)</text>");
    int labels = 0;
    for (std::sregex_iterator it(axis.begin(), axis.end(), drawn), end; it != end; ++it, ++labels) {
      bool known = false;
      // Drawn labels are a subset of the geometry's ticks, since overlapping or repeated texts are
      // skipped.
      for (const auto& tick : d.g().Ticks) known = known || tick.Label == (*it)[1].str();
      EXPECT_TRUE(known) << (*it)[1];
    }
    EXPECT_GT(labels, 1);
    EXPECT_LE(static_cast<size_t>(labels), d.g().Ticks.size());
    EXPECT_FALSE(d.g().Excluded.empty());
    EXPECT_FALSE(std::isnan(d.g().Today));
    ASSERT_EQ(d.r.Links.size(), 1u);
    auto pic = svgtest::Render(resolveVars(d.r.SVG));
    ASSERT_TRUE(pic) << pic.error().Message();
    // Width and height are rounded up to whole units by the renderer, so the casts lose nothing.
    EXPECT_EQ(pic->w, static_cast<int>(d.r.Width));
    EXPECT_EQ(pic->h, static_cast<int>(d.r.Height));
    // Samples every fourth pixel in both directions; a picture that came out blank would count
    // close to none.
    int inked = 0;
    for (int y = 0; y < pic->h; y += 4)
      for (int x = 0; x < pic->w; x += 4) inked += pic->alpha(x, y) > 0;
    EXPECT_GT(inked, 100);
  }
}

}  // namespace
}  // namespace quilan::diagrams::gantt
