/*
 * Turns gantt source text into a GanttDb, and a GanttDb into an SVG string with optional geometry.
 * Parse wraps the model in a std::any that Render unwraps and passes to renderGantt. That function
 * runs in a fixed order: read settings, schedule tasks, assign rows, find the time window, fix the
 * horizontal scale, place bars, ticks and marker labels, and only then settle the width and
 * height. Markup comes last because the section bands span the final width, which labels placed
 * earlier can enlarge.
 */
#include "quilan/internal/diagrams/gantt/render.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "quilan/internal/diagrams/gantt/axis.h"
#include "quilan/internal/diagrams/gantt/parser.h"
#include "quilan/internal/lazyre/lazyre.h"
#include "quilan/internal/svg/style.h"
#include "quilan/internal/svg/titles.h"
#include "quilan/internal/svg/writer.h"
#include "quilan/internal/text/entities.h"
#include "quilan/internal/util/urls.h"

namespace quilan::diagrams::gantt {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Matches <br>, <BR/> and <br /> alike. The class spells out the blanks that JavaScript's \s
// covers, including the non-ASCII ones.
const lazyre::Regexp RE_BREAK(
    "(?i)<br[\\t\\n\\v\\f\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{"
    "feff}]*/?>");

using svg::Num;

// Yields null both when "gantt" is absent and when its value is not a map. The pointer refers into
// config, so it lives no longer than config does.
const js::Value::Map* ganttMap(const types::ConfigMap& config) {
  auto it = config.find("gantt");
  if (it == config.end()) return nullptr;
  return std::get_if<js::Value::Map>(&it->second.v);
}

const js::Value* entry(const types::ConfigMap& config, std::string_view key) {
  const auto* m = ganttMap(config);
  if (!m) return nullptr;
  auto it = m->find(key);
  return it == m->end() ? nullptr : &it->second;
}

// Accepts integers and doubles; a bool, a string or a missing key gives nullopt, which callers can
// tell apart from an explicit 0. Out-of-range numbers are pulled to the nearest limit: a barHeight
// of 1000 with limits 4 and 400 becomes 400.
std::optional<double> setting(const types::ConfigMap& config, std::string_view key, double least, double greatest) {
  const js::Value* v = entry(config, key);
  if (!v) return std::nullopt;
  double n;
  if (const auto* i = std::get_if<int64_t>(&v->v))
    n = static_cast<double>(*i);
  else if (const auto* d = std::get_if<double>(&v->v))
    n = *d;
  else
    return std::nullopt;
  // Must come before the clamp: NaN compares false with both limits and would pass through it, and
  // infinity would turn into the upper limit.
  if (!std::isfinite(n)) return std::nullopt;
  return std::clamp(n, least, greatest);
}

// The default is not clamped, only a configured value is. A font size of 100 gives a default label
// size of 81, though a configured one stops at 72.
double settingOr(const types::ConfigMap& config, std::string_view key, double least, double greatest, double def) {
  return setting(config, key, least, greatest).value_or(def);
}

// An empty string counts as set, so a caller's value_or does not replace it.
std::optional<std::string> stringEntry(const types::ConfigMap& config, std::string_view key) {
  const js::Value* v = entry(config, key);
  if (!v) return std::nullopt;
  if (const auto* s = std::get_if<std::string>(&v->v)) return *s;
  return std::nullopt;
}

// Guards the dereferences of startTime and endTime in the drawing code; the finiteness test also
// keeps NaN out of the window's minimum and maximum.
bool scheduled(const GanttTask& t) {
  return t.startTime && t.endTime && std::isfinite(t.startTime->T) && std::isfinite(t.endTime->T);
}

// Makes a label that fits in one row: written breaks become spaces, and if the layout still yields
// several lines, only the first survives.
text::Label oneLine(std::string_view raw, const text::TextMeasurer& m, double size) {
  std::string flat = RE_BREAK.ReplaceAllLiteralString(raw, " ");
  text::Label l = text::LayoutLabel(flat, false, m, size, 4000, 0);
  if (l.Lines.size() > 1) {
    // Lines, widths and overall size have to shrink together, since bar and marker placement
    // relies on Width describing the line that is kept.
    l.Lines.resize(1);
    l.Widths.resize(1);
    l.Width = l.Widths[0];
    l.Height = l.LineHeight;
    l.Heights.reset();
  }
  return l;
}

// Packs one section's tasks into as few rows as a first-fit pass finds, writing chart-wide row
// numbers from first upward into rowOf, and returns how many rows were used. With tasks on days
// 1-3, 2-4 and 3-5, the first takes row 0, the second row 1, and the third row 0 again, because a
// row ending on day 3 is free for a start on day 3.
int packRows(const std::vector<const GanttTask*>& list, int first, std::map<const GanttTask*, int>& rowOf) {
  std::vector<const GanttTask*> sorted;
  for (const GanttTask* t : list)
    if (scheduled(*t)) sorted.push_back(t);
  // First fit compares a start only with the last end in a row, so tasks must arrive in start
  // order. Ties go by order, which keeps the result deterministic.
  std::stable_sort(sorted.begin(), sorted.end(), [](const GanttTask* a, const GanttTask* b) {
    if (a->startTime->T != b->startTime->T) return a->startTime->T < b->startTime->T;
    return a->order < b->order;
  });
  std::vector<double> ends;
  for (const GanttTask* t : sorted) {
    size_t r = 0;
    while (r < ends.size() && ends[r] > t->startTime->T) r++;
    // The zero is only a placeholder; the next statement overwrites it with this task's end.
    if (r == ends.size()) ends.push_back(0);
    ends[r] = t->endTime->T;
    rowOf[t] = first + static_cast<int>(r);
  }
  int used = static_cast<int>(ends.size());
  // Tasks without a usable time have nothing to compare, so they take a row of their own below the
  // packed ones.
  for (const GanttTask* t : list)
    if (!rowOf.contains(t)) rowOf[t] = first + used++;
  return std::max(1, used);
}

// One task's placement, computed before any markup is written. x0 and x1 stay NaN for an
// unscheduled task, which has a label but no shape; labelX is the label's centre, not its left
// edge.
struct Bar {
  const GanttTask* task;
  text::Label label;
  int row = 0;
  double x0 = kNaN, x1 = kNaN, labelX = 0;
  bool inside = false;
};

// A vertical marker: vx is where its line stands and cx the centre of its label. The two differ
// when the label would otherwise run past the left padding.
struct Vert {
  const GanttTask* task;
  text::Label label;
  double vx = 0, cx = 0;
  int lane = 0;
};

}  // namespace

types::Rendered renderGantt(GanttDb& db, const types::ConfigMap& config, const types::RenderOptions& options) {
  double size = types::Or(options.FontSize, 16.0);
  // The const reference extends the lifetime of a temporary if the conditional yields one, so m
  // stays valid for the whole function.
  const std::shared_ptr<const text::TextMeasurer>& mp = options.Measurer ? options.Measurer : text::MetricsMeasurer();
  const text::TextMeasurer& m = *mp;
  double pad = types::Or(options.Padding, 8.0);
  double now = clock(options.Now.value_or(std::chrono::system_clock::time_point{}));
  const js::Zone* loc = options.Location ? options.Location : js::Zone::Local();

  // The sizes build on one another. At font size 16 the label is 13, the bar 24 and the gap 6, so
  // a row is 30 high; setting only fontSize rescales the bars too.
  double labelSize = settingOr(config, "fontSize", 4, 72, js::Round(size * 0.8125));
  double sectionSize = settingOr(config, "sectionFontSize", 4, 72, labelSize);
  double barHeight = settingOr(config, "barHeight", 4, 400, js::Round(labelSize * 1.85));
  double gap = settingOr(config, "barGap", 0, 400, js::Round(barHeight * 0.25));
  // The lower limit of 1 keeps the modulo in the band loop from dividing by zero.
  int sectionStyles = static_cast<int>(js::Round(settingOr(config, "numberSectionStyles", 1, 1000, 4)));
  auto leftPadding = setting(config, "leftPadding", 0, 2000);
  auto rightPaddingSet = setting(config, "rightPadding", 0, 2000);
  double useWidth = settingOr(config, "useWidth", 100, 20000, 800);
  auto topPadding = setting(config, "topPadding", 0, 2000);
  auto gridLinePad = setting(config, "gridLineStartPadding", 0, 2000);
  double tickSize = js::Round(size * 0.75);
  double tickHeight = js::Round(1.75 * tickSize);
  double vertLine = js::Round(labelSize * 1.5);
  double rowHeight = gap + barHeight;
  bool compact = db.displayMode == "compact";
  bool topAxis = db.topAxis;
  // The config can only switch the top axis on; a false here does not undo the model's own
  // setting.
  if (const js::Value* v = entry(config, "topAxis"))
    if (const bool* b = std::get_if<bool>(&v->v); b && *b) topAxis = true;

  // rowTasks, verts, rowOf and the bars hold pointers into this vector, so nothing may add, remove
  // or move its elements until the function returns.
  std::vector<GanttTask>& tasks = db.getTasks(now, loc);
  std::vector<const GanttTask*> rowTasks, verts;
  std::vector<std::string> keys;
  // Markers take no row and do not introduce a section. An unscheduled marker is dropped, while an
  // unscheduled task still gets a row.
  for (const GanttTask& t : tasks) {
    if (t.vert) {
      if (scheduled(t)) verts.push_back(&t);
      continue;
    }
    rowTasks.push_back(&t);
    if (std::find(keys.begin(), keys.end(), t.section) == keys.end()) keys.push_back(t.section);
  }
  // Gives a section's position in keys, in order of first appearance. The same index selects its
  // entry in sectionLabels, so both vectors must stay in step.
  auto styleOf = [&](const std::string& s) {
    return static_cast<int>(std::find(keys.begin(), keys.end(), s) - keys.begin());
  };

  // rows holds the section name of each row from top to bottom, and rowOf maps a task to its index
  // there. Outside compact mode each task simply gets the next row.
  std::map<const GanttTask*, int> rowOf;
  std::vector<std::string> rows;
  if (!compact) {
    for (const GanttTask* t : rowTasks) {
      rowOf[t] = static_cast<int>(rows.size());
      rows.push_back(t->section);
    }
  } else {
    for (const std::string& k : keys) {
      std::vector<const GanttTask*> group;
      for (const GanttTask* t : rowTasks)
        if (t->section == k) group.push_back(t);
      int n = packRows(group, static_cast<int>(rows.size()), rowOf);
      for (int i = 0; i < n; i++) rows.push_back(k);
    }
  }

  // Markers count towards the window too, so one lying beyond the last bar widens the chart. The
  // end is endTime even where a bar is drawn only to renderEndTime.
  double start = kInf, stop = -kInf;
  for (const GanttTask& t : tasks) {
    if (!scheduled(t)) continue;
    start = std::min(start, t.startTime->T);
    stop = std::max(stop, t.endTime->T);
  }

  text::Label title = text::LayoutLabel(db.title, false, m, size, 4000, text::Bold);
  svg::Accessible acc{db.accTitle, db.accDescr};
  types::Rendered out;
  auto titlePart = [&](double width) {
    return svg::LabelSvg(title, width * 0.5, pad + title.Height * 0.5,
                         " class=\"orvy-title\" font-weight=\"var(--_tw)\"", nullptr);
  };
  // Shared ending for the empty and the full chart. It moves gg into the result only if the caller
  // asked for geometry, and leaves out.Links as it is.
  auto finish = [&](double width, double height, const std::vector<std::string>& parts, types::GeoGantt gg) {
    out.SVG = svg::SvgDocument("gantt", width, height, size, options, acc, parts);
    out.Width = width;
    out.Height = height;
    if (options.Geometry) {
      types::Geometry g;
      g.Width = width;
      g.Height = height;
      gg.Title = title.Plain();
      g.Gantt = std::move(gg);
      out.Geometry = std::move(g);
    }
  };

  // With nothing scheduled, start is still +inf and stop -inf. The result is then just padding and
  // title: without a title, 2 * 8 + 1 gives 17 by 17.
  if (start > stop) {
    double width = std::ceil(2 * pad + std::max(title.Width, 1.0));
    double height = std::ceil(2 * pad + std::max(title.Height, 1.0));
    std::vector<std::string> parts;
    if (!db.title.empty()) parts.push_back(titlePart(width));
    types::GeoGantt gg;
    gg.Today = kNaN;
    finish(width, height, parts, std::move(gg));
    return out;
  }

  std::vector<text::Label> sectionLabels;
  double sectionWidth = 0;
  for (const std::string& k : keys) {
    sectionLabels.push_back(text::LayoutLabel(k, false, m, sectionSize, 180, 0));
    sectionWidth = std::max(sectionWidth, sectionLabels.back().Width);
  }
  // The model's own format wins. A dateFormat of "D" comes next and bypasses the config entry,
  // which is consulted only after both.
  std::string axisFormat = !db.axisFormat.empty()   ? db.axisFormat
                           : db.dateFormat == "D"   ? "%d"
                                                    : stringEntry(config, "axisFormat").value_or("%Y-%m-%d");
  auto fmt = [&](double t) { return timeFormat(axisFormat, js::Date(js::TimeClip(t), loc)); };
  // Only the labels of the window's two ends are measured. Half of the wider one is reserved at
  // the sides, because tick labels are centred and can overhang the area's edge.
  double sampleWidth = std::max(m.Width(fmt(start), tickSize, 0), m.Width(fmt(stop), tickSize, 0));
  // Section names start 8 units after the padding, so the extra 24 leaves 16 between the widest
  // name and the first bar.
  double leftDefault = sectionWidth > 0 ? std::max(sectionWidth + 24, sampleWidth * 0.5) : sampleWidth * 0.5;
  double left = leftPadding.value_or(leftDefault) + pad;
  double rightPadding = rightPaddingSet.value_or(std::max(16.0, sampleWidth * 0.5));
  double total = svg::CapWidth(options, useWidth, 280, 0);
  // The plot never falls below 240 units, even when the configured or capped width leaves less;
  // the document then grows past that width.
  double areaWidth = std::max(240.0, total - left - rightPadding - pad);
  double right = left + areaWidth;
  double rightLimit = right + rightPadding;
  // A window of one instant has no length to divide by. Scale 0 marks that case, and x then maps
  // every time to the middle of the area.
  double scale = start < stop ? areaWidth / (stop - start) : 0;
  auto x = [&](double t) { return scale != 0 ? (t - start) * scale + left : left + areaWidth * 0.5; };

  double headHeight = (title.Height > 0 ? title.Height + 16 : 0) + pad + (topAxis ? tickHeight : 0);
  double areaTop = std::max(headHeight, topPadding.value_or(0));
  // Lets grid lines start above the first row, but only when both settings are given, and never
  // into the title or top axis. With topPadding 50, gridLineStartPadding 35 and a head of 8, the
  // area starts at 50, the lead is min(15, 42) = 15 and the lines start at 35.
  double gridLead = topPadding && gridLinePad
                        ? std::max(0.0, std::min(*topPadding - *gridLinePad, areaTop - headHeight))
                        : 0;
  double gridStart = areaTop - gridLead;
  // A chart holding only markers has no rows; it is given the height of one so the marker lines
  // have some length.
  double areaHeight = static_cast<double>(std::max<size_t>(rows.size(), 1)) * rowHeight;
  double areaBottom = areaTop + areaHeight;
  auto cyOf = [&](int r) { return areaTop + r * rowHeight + rowHeight * 0.5; };

  // Tracks the rightmost point drawn so far. Labels beside bars, tick labels and marker labels may
  // push it out, and the document width follows.
  double extent = right + rightPadding;
  std::vector<Bar> bars;
  for (const GanttTask* t : rowTasks) {
    Bar b{t, oneLine(t->task, m, labelSize), rowOf[t]};
    double w = b.label.Width;
    if (scheduled(*t)) {
      if (t->milestone) {
        // A milestone sits halfway between its start and end as a diamond as wide as a bar is
        // high, whatever its duration.
        double mid = x(t->startTime->T) + (x(t->endTime->T) - x(t->startTime->T)) * 0.5;
        b.x0 = mid - barHeight * 0.5;
        b.x1 = mid + barHeight * 0.5;
      } else {
        b.x0 = x(t->startTime->T);
        double end = t->renderEndTime ? t->renderEndTime->T : t->endTime->T;
        // Keeps very short or zero-length tasks visible as a bar 2 units wide.
        b.x1 = std::max(x(end), b.x0 + 2);
      }
      // A label goes inside if 8 units remain on both sides: 40 wide fits a bar of 56 but not one
      // of 55. Otherwise it goes to the right if it ends within the right padding, then to the
      // left if it stays inside the area, and failing both to the right again, where it widens the
      // document.
      b.inside = !t->milestone && 16 + w <= b.x1 - b.x0;
      if (b.inside)
        b.labelX = (b.x0 + b.x1) * 0.5;
      else if (b.x1 + 8 + w <= rightLimit)
        b.labelX = b.x1 + 8 + w * 0.5;
      else if (b.x0 - 8 - w >= left)
        b.labelX = b.x0 - 8 - w * 0.5;
      else
        b.labelX = b.x1 + 8 + w * 0.5;
    } else {
      b.labelX = left + 8 + w * 0.5;
    }
    if (!b.inside) extent = std::max(extent, b.labelX + w * 0.5);
    bars.push_back(std::move(b));
  }

  std::string interval = !db.tickInterval.empty() ? db.tickInterval : stringEntry(config, "tickInterval").value_or("");
  std::string weekday = !db.weekday.empty() ? db.weekday : stringEntry(config, "weekday").value_or("sunday");
  std::vector<double> ticks;
  // If no ticks come from the interval, automatic ones are used, aiming at as many labels as fit
  // with 24 units between them, held to 2 to 10. An area of 768 with labels 100 wide gives
  // floor(768 / 124) = 6.
  if (!intervalTicks(interval, weekday, start, stop, static_cast<size_t>(std::ceil(areaWidth / 3)), loc, ticks)) {
    double count = std::clamp(std::floor(areaWidth / (24 + sampleWidth)), 2.0, 10.0);
    ticks = autoTicks(start, stop, count, loc);
  }
  std::string tickPath, bottomLabels, topLabels;
  double lastRight = -kInf;
  std::string lastText;
  bool anyDrawn = false;
  double bottomY = areaBottom + tickHeight * 0.5 + 2 + 0.35 * tickSize;
  double topY = gridStart - tickHeight * 0.5 - 2 + 0.35 * tickSize;
  for (double t : ticks) {
    double tx = x(t);
    tickPath += "M" + Num(tx) + "," + Num(gridStart) + "V" + Num(areaBottom);
    std::string label = fmt(t);
    double w = m.Width(label, tickSize, 0);
    // The grid line is drawn for every tick, the text only if it clears the last drawn label by 8
    // units and differs from it. With a %Y format, weekly ticks in one year thus show the year
    // once.
    if (tx - w * 0.5 >= lastRight + 8 && (!anyDrawn || label != lastText)) {
      lastRight = tx + w * 0.5;
      lastText = label;
      anyDrawn = true;
      extent = std::max(extent, lastRight);
      bottomLabels += "<text x=\"" + Num(tx) + "\" y=\"" + Num(bottomY) + "\" text-anchor=\"middle\">" +
                      svg::Esc(label) + "</text>";
      if (topAxis)
        topLabels += "<text x=\"" + Num(tx) + "\" y=\"" + Num(topY) + "\" text-anchor=\"middle\">" +
                     svg::Esc(label) + "</text>";
    }
  }

  std::vector<Vert> vs;
  for (const GanttTask* t : verts) vs.push_back(Vert{t, oneLine(t->task, m, labelSize)});
  std::stable_sort(vs.begin(), vs.end(),
                   [](const Vert& a, const Vert& b) { return a.task->startTime->T < b.task->startTime->T; });
  std::vector<double> lanes;
  for (Vert& v : vs) {
    double w = v.label.Width;
    v.vx = x(v.task->startTime->T);
    // Shifts the label right where centring it on its line would cross the left padding.
    v.cx = std::max(pad + w * 0.5, v.vx);
    size_t k = 0;
    while (k < lanes.size() && !(lanes[k] + 8 <= v.cx - w * 0.5)) k++;
    // No lane leaves 8 units before this label, so a new one opens below. Its zero is replaced at
    // once by the label's right edge.
    if (k == lanes.size()) lanes.push_back(0);
    lanes[k] = v.cx + w * 0.5;
    v.lane = static_cast<int>(k);
    extent = std::max(extent, lanes[k]);
  }

  // From here on the width is final: the bands and the centred title below depend on it, so
  // anything that moves extent has to run earlier.
  double width = std::ceil(pad + std::max(extent, pad + title.Width));
  double height = std::ceil(pad + areaBottom + tickHeight +
                            (lanes.empty() ? 0 : 4 + static_cast<double>(lanes.size()) * vertLine));

  // SVG paints in document order, so the order of these pushes is the stacking: bands and excluded
  // days lie beneath grid, markers and today line, and tasks and text come on top.
  std::vector<std::string> parts;
  if (!db.title.empty() && title.Height > 0) parts.push_back(titlePart(width));

  std::string bands, sectionSvg;
  // Handles one run of neighbouring rows with the same section at a time. Outside compact mode a
  // section that is reopened later forms a second run, with its own band and label but the same
  // style number.
  for (size_t k = 0; k < rows.size();) {
    size_t i = k;
    while (i < rows.size() && rows[i] == rows[k]) i++;
    int style = styleOf(rows[k]);
    int n = style % sectionStyles;
    double y = areaTop + static_cast<double>(k) * rowHeight, h = static_cast<double>(i - k) * rowHeight;
    // A chart whose only section is unnamed gets no band at all.
    if (keys.size() > 1 || !rows[k].empty())
      bands += "<rect class=\"orvy-section orvy-section-" + std::to_string(n) + "\" x=\"0\" y=\"" + Num(y) +
               "\" width=\"" + js::Num(width) + "\" height=\"" + Num(h) + "\" fill=\"" +
               (n % 2 == 0 ? "var(--_s)" : "none") + "\"/>";
    const text::Label& sl = sectionLabels[style];
    sectionSvg += svg::LabelSvg(sl, pad + 8 + sl.Width * 0.5, y + h * 0.5,
                                " class=\"orvy-section-label\" data-id=\"" + svg::EscText(rows[k]) + "\"",
                                options.Icons);
    k = i;
  }
  if (!bands.empty()) parts.push_back("<g class=\"orvy-sections\">" + bands + "</g>");

  std::vector<std::pair<double, double>> excluded;
  std::string excludedSvg;
  // Day-by-day shading is limited to windows shorter than six years, which bounds the loop below
  // to roughly 2200 steps.
  if ((!db.excludes.empty() || !db.includes.empty()) &&
      stop < add(js::Date(js::TimeClip(start), loc), 6, "y").T) {
    std::optional<js::Date> runFirst, runLast;
    // Ends the current run of excluded days and draws it as one rectangle; does nothing when no
    // run is open.
    auto close = [&] {
      if (!runFirst) return;
      js::Date ds = *runFirst, de = *runLast;
      // Widens the run to whole days in the chart's zone. The rectangle is then cut to the plot
      // area and the recorded pair to the window, so a run that begins before start does not stick
      // out.
      ds.SetHours(0, 0, 0, 0);
      de.SetHours(23, 59, 59, 999);
      double a = std::max(left, x(ds.T)), b = std::min(right, x(de.T));
      if (a < b) {
        excludedSvg += "<rect x=\"" + Num(a) + "\" y=\"" + Num(areaTop) + "\" width=\"" + Num(b - a) +
                       "\" height=\"" + Num(areaHeight) + "\"/>";
        excluded.emplace_back(std::max(start, ds.T), std::min(stop, de.T));
      }
      runFirst.reset();
      runLast.reset();
    };
    for (js::Date t(js::TimeClip(start), loc); t.Valid() && t.T <= stop; t = addDays(t, 1)) {
      if (db.isInvalidDate(t)) {
        if (!runFirst) runFirst = t;
        runLast = t;
      } else {
        close();
      }
    }
    // A run that reaches the end of the window meets no working day to close it.
    close();
  }
  if (!excludedSvg.empty()) parts.push_back("<g class=\"orvy-excluded\" fill=\"var(--_a)\">" + excludedSvg + "</g>");

  std::string axisPath = "M" + Num(left) + "," + Num(areaBottom) + "H" + Num(right);
  if (topAxis) axisPath += "M" + Num(left) + "," + Num(gridStart) + "H" + Num(right);
  parts.push_back("<g class=\"orvy-grid\" fill=\"none\"><path d=\"" + tickPath +
                  "\" stroke=\"var(--_b)\" stroke-dasharray=\"1 3\"/><path d=\"" + axisPath +
                  "\" stroke=\"var(--_b)\"/></g>");

  if (!vs.empty()) {
    std::string s =
        "<g class=\"orvy-verts\" fill=\"none\" stroke=\"var(--_l)\" stroke-width=\"1.5\" stroke-dasharray=\"4 3\">";
    for (const Vert& v : vs)
      s += "<path class=\"orvy-vert\" data-id=\"" + svg::EscText(v.task->id) + "\" d=\"M" + Num(v.vx) + "," +
           Num(gridStart) + "V" + Num(areaBottom) + "\"/>";
    parts.push_back(s + "</g>");
  }

  // A window of one instant gets no today line, as there is no scale to place now on.
  bool todayShown = db.todayMarker != "off" && start <= now && now <= stop && start < stop;
  if (todayShown) {
    double g = x(now);
    std::string style;
    if (!db.todayMarker.empty()) {
      std::vector<std::string> decls;
      for (std::string_view d : splitComma(db.todayMarker)) decls.emplace_back(d);
      style = svg::ResolveStyle(decls).Line;
    }
    std::string s = "<g class=\"orvy-today\"><path d=\"M" + Num(g) + "," + Num(gridStart) + "V" + Num(areaBottom) +
                    "\" fill=\"none\" stroke=\"var(--_c)\" stroke-width=\"2\"" + style + "/>";
    // The small triangle at the top of the line belongs to the default look; a todayMarker that
    // resolves to any style leaves it out.
    if (style.empty())
      s += "<path d=\"M" + Num(g - 4) + "," + Num(gridStart - 5) + "H" + Num(g + 4) + "L" + Num(g) + "," +
           Num(gridStart + 1) + "Z\" fill=\"var(--_c)\"/>";
    parts.push_back(s + "</g>");
  } else {
    parts.emplace_back();
  }

  std::string taskSvg;
  for (const Bar& b : bars) {
    const GanttTask& t = *b.task;
    bool sch = scheduled(t);
    std::string classes = "orvy-task";
    // Active takes precedence over done, in the class as in the fill below.
    if (t.active)
      classes += " orvy-active";
    else if (t.done)
      classes += " orvy-done";
    if (t.crit) classes += " orvy-crit";
    if (t.milestone) classes += " orvy-milestone";
    if (std::find(t.classes.begin(), t.classes.end(), "clickable") != t.classes.end()) classes += " orvy-clickable";
    if (!sch) classes += " orvy-unscheduled";
    double cy = cyOf(b.row);
    std::string body;
    if (sch) {
      std::string colour = t.crit ? "var(--orvy-critical,#e45756)" : "var(--_c)";
      // Done tasks get a flat fill, active ones a quarter-opaque colour, others the full colour.
      // Being critical changes the colour, and keeps it on the outline even when the task is done.
      std::string paint = t.done && !t.active ? "fill=\"var(--_a)\""
                          : t.active          ? "fill=\"" + colour + "\" fill-opacity=\"0.25\""
                                              : "fill=\"" + colour + "\"";
      std::string stroke = "stroke=\"" + (t.done && !t.crit ? std::string("var(--_b)") : colour) + "\"";
      double top = cy - barHeight * 0.5;
      if (t.milestone) {
        double cx = (b.x0 + b.x1) * 0.5, hb = barHeight * 0.5;
        body = "<path d=\"M" + Num(cx) + "," + Num(top) + "L" + Num(cx + hb) + "," + Num(cy) + "L" + Num(cx) + "," +
               Num(cy + hb) + "L" + Num(cx - hb) + "," + Num(cy) + "Z\" " + paint + " " + stroke +
               " stroke-linejoin=\"round\"/>";
      } else {
        body = "<rect x=\"" + Num(b.x0) + "\" y=\"" + Num(top) + "\" width=\"" + Num(b.x1 - b.x0) + "\" height=\"" +
               Num(barHeight) + "\" " + paint + " " + stroke + " style=\"rx:var(--_r)\"/>";
      }
    }
    // Text inside a fully coloured bar needs a contrasting fill. Inside active or done bars, whose
    // fill is lighter or different, the label keeps its inherited colour.
    std::string fill;
    if (!sch)
      fill = " fill=\"var(--_m)\"";
    else if (b.inside && !t.active && !t.done)
      fill = " fill=\"var(--_bg)\"";
    else if (!b.inside && t.done)
      fill = " fill=\"var(--_m)\"";
    body += svg::LabelSvg(b.label, b.labelX, cy, " class=\"orvy-label\"" + fill, nullptr);
    // Wraps shape and label together, inside the task's group, so the group keeps its class and
    // data-id. The call is also given out.Links to record the link.
    if (auto it = db.links.find(t.id); it != db.links.end())
      body = util::Linked(body, it->second, t.id, out.Links, options, "");
    taskSvg += "<g class=\"" + classes + "\" data-id=\"" + svg::EscText(t.id) + "\">" + body + "</g>";
  }
  parts.push_back("<g class=\"orvy-tasks\" font-size=\"" + Num(labelSize) + "\">" + taskSvg + "</g>");
  parts.push_back("<g class=\"orvy-section-labels\" font-size=\"" + Num(sectionSize) + "\">" + sectionSvg + "</g>");
  parts.push_back("<g class=\"orvy-axis\" font-size=\"" + js::Num(tickSize) + "\" fill=\"var(--_m)\">" + bottomLabels +
                  topLabels + "</g>");
  if (!vs.empty()) {
    std::string s = "<g class=\"orvy-vert-labels\" font-size=\"" + Num(labelSize) + "\">";
    for (const Vert& v : vs)
      s += svg::LabelSvg(v.label, v.cx, areaBottom + tickHeight + 4 + v.lane * vertLine + vertLine * 0.5,
                         " class=\"orvy-vert-label\" data-id=\"" + svg::EscText(v.task->id) + "\"", nullptr);
    parts.push_back(s + "</g>");
  }

  {
    // The geometry repeats the placement already computed instead of working it out again, so it
    // agrees with the markup.
    types::GeoGantt gg;
    gg.Start = start;
    gg.Stop = stop;
    for (const std::string& r : rows) gg.Rows.push_back(text::DecodeEntities(r));
    for (const Bar& b : bars) {
      const GanttTask& t = *b.task;
      types::GeoTask gt;
      std::string label;
      for (const std::string& l : b.label.Plain()) label += (label.empty() ? "" : " ") + l;
      gt.Label = label;
      gt.Row = b.row;
      gt.Scheduled = scheduled(t);
      if (gt.Scheduled) {
        gt.Start = t.startTime->T;
        // Matches the drawn bar, which stops at renderEndTime; a milestone ignores that time and
        // reports its real end.
        gt.End = t.renderEndTime && !t.milestone ? t.renderEndTime->T : t.endTime->T;
      }
      gt.Milestone = t.milestone;
      gt.Crit = t.crit;
      gt.Done = t.done;
      gt.Active = t.active;
      gg.Tasks.push_back(gt);
    }
    // Lists all ticks, including those whose text was left out of the drawing.
    for (double t : ticks) gg.Ticks.push_back({t, fmt(t)});
    // Uses the full task name with breaks turned to spaces, not the label that may have been cut
    // to its first line.
    for (const Vert& v : vs)
      gg.Verts.push_back({v.task->startTime->T, text::DecodeEntities(RE_BREAK.ReplaceAllLiteralString(v.task->task, " "))});
    gg.Today = todayShown ? now : kNaN;
    gg.Excluded = excluded;
    finish(width, height, parts, std::move(gg));
  }
  return out;
}

// The config's displayMode and the given title go in before parsing, so a title line in the source
// replaces the one passed in. The any holds a shared_ptr, so its copies share one model.
std::any Parse(std::string_view source, const types::ConfigMap& config, const std::optional<std::string>& title) {
  auto db = std::make_shared<GanttDb>();
  if (title && !title->empty()) db->setDiagramTitle(*title);
  if (auto mode = stringEntry(config, "displayMode")) db->displayMode = *mode;
  parseGantt(source, *db);
  return db;
}

// The pointer form of any_cast gives null on a foreign type instead of throwing; that case and a
// null model both yield an empty result.
types::Rendered Render(const std::any& model, const types::ConfigMap& config, const types::RenderOptions& options) {
  const auto* db = std::any_cast<std::shared_ptr<GanttDb>>(&model);
  if (!db || !*db) return {};
  return renderGantt(**db, config, options);
}

}  // namespace quilan::diagrams::gantt
