// The diagram SVG kit next to its peers in the same run:
// - a document of 5,000 labelled shapes, edges and casings written with SvgDocument, against
//   libxml2 parsing the same output; goal at most 0.5x.
// - ParseYaml on a 10,000-line document against libyaml loading it; goal at most 1.0x.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <malloc.h>
#include <yaml.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/report.h"
#include "quilan/internal/svg/edges.h"
#include "quilan/internal/svg/fills.h"
#include "quilan/internal/svg/shapes.h"
#include "quilan/internal/svg/writer.h"
#include "quilan/internal/text/label.h"
#include "quilan/internal/util/yaml.h"

namespace {

// Each side starts on a consolidated heap, so neither pays for the chunks the other freed: a
// mid-sized request merges them, and the heap keeps its pages (no trimming to the system).
const bool kHeapKept = mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1;

// 64 KiB is large enough that glibc merges its freed small chunks first, yet below the default 128
// KiB mmap threshold, so the request is served from the heap itself.
void settle() {
  void* p = malloc(64 << 10);
  // Keeps the compiler from dropping the malloc and free as a pair without effect.
  benchmark::DoNotOptimize(p);
  free(p);
}

// Settles the heap before reading the clock, so the merging is charged to neither side.
template <class F>
double seconds(F&& f) {
  settle();
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// At 50 shapes a row this gives 100 rows. The last shape sits at x = 9800, y = 11880, inside the
// 10000 by 12000 page that drawing() asks for.
constexpr int kShapes = 5000;

// One loop fills three strings because casings, edges and nodes are separate layers. SVG paints in
// document order, so the order of parts puts casings under edges and edges under nodes.
std::string drawing(const std::vector<quilan::text::Label>& labels) {
  namespace svg = quilan::svg;
  const auto& names = svg::ShapeNames();
  std::string nodes, casings, edges;
  // Rough sizes per shape, 2 MB for the nodes, so the timed loop rarely stops to regrow and copy a
  // string.
  nodes.reserve(kShapes * 400);
  edges.reserve(kShapes * 200);
  casings.reserve(kShapes * 250);
  std::vector<double> route(12);
  for (int i = 0; i < kShapes; ++i) {
    // Labels and shapes cycle with their own periods, so the pairings vary along the grid.
    const auto& l = labels[size_t(i) % labels.size()];
    const std::string& shape = names[size_t(i) % names.size()];
    svg::ShapeSize s = svg::ShapeSizeOf(shape, l.Width, l.Height);
    double x = 200.0 * (i % 50), y = 120.0 * (i / 50);
    nodes += "<g class=\"orvy-node\" transform=\"translate(";
    svg::AppendNum(nodes, x);
    nodes += ',';
    svg::AppendNum(nodes, y);
    nodes += ")\">";
    nodes += svg::DrawShape(shape, s.W, s.H, " fill=\"var(--_s)\" stroke=\"var(--_b)\"", " stroke=\"var(--_b)\"");
    nodes += svg::LabelSvg(l, 0, s.Dy, " class=\"orvy-label\"", nullptr);
    nodes += "</g>";
    // Four points of three numbers each, filling the twelve elements reserved above without a new
    // allocation. For i = 51, x = 200 and y = 120: the route drops from the shape's half height to
    // y = 180, runs right to x = 300 and ends at y = 220, 20 above the next row.
    route = {x, y + s.H / 2, 0, x, y + 60, 0, x + 100, y + 60, 0, x + 100, y + 120 - 20, 0};
    svg::EdgePath p = svg::RoutePath(route, "", 0, 7, 0, 13);
    edges += "<path d=\"";
    edges += p.D;
    edges += "\"/>";
    // The marker takes its end point and direction from the path just computed, so RoutePath has
    // to run first.
    svg::WriteMarker(edges, "arrow_point", p.Ex, p.Ey, p.Edx, p.Edy, "var(--_l)");
    casings += svg::EdgeCasing(p, "", "arrow_point", " style=\"stroke-width:2px;\"", false);
  }
  std::vector<std::string> parts;
  parts.push_back(svg::CasingsSvg(casings));
  parts.push_back("<g class=\"orvy-edges\" fill=\"none\" stroke=\"var(--_l)\">" + edges + "</g>");
  parts.push_back(std::move(nodes));
  return svg::SvgDocument("flowchart", 10000, 12000, 16, {}, {"Bench", ""}, parts);
}

void BM_SvgDocument(benchmark::State& state) {
  const char* texts[] = {"Start", "Check the <b>cache</b>", "Queue worker", "Retry later", "Payload & co",
                         "A longer label that wraps"};
  // Labels are laid out once, before any timing, so the measured time is drawing and writing, not
  // text layout.
  std::vector<quilan::text::Label> labels;
  for (const char* t : texts) {
    labels.push_back(quilan::text::LayoutLabel(t, true, *quilan::text::MetricsMeasurer(), 16, 200, 0));
  }
  double ours = 0, peer = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    std::string doc;
    ours += seconds([&] { doc = drawing(labels); });
    bytes = doc.size();
    // Parses the document written just before it, so both sides handle the same bytes in each
    // iteration.
    peer += seconds([&] {
      // XML_PARSE_HUGE lifts libxml2's built-in size limits, and XML_PARSE_NONET rules out network
      // access during the timing.
      xmlDocPtr d = xmlReadMemory(doc.data(), int(doc.size()), "bench.svg", nullptr, XML_PARSE_NONET | XML_PARSE_HUGE);
      benchmark::DoNotOptimize(d);
      xmlFreeDoc(d);
    });
  }
  state.counters["svg_mb"] = double(bytes) / 1e6;
  benchmark::DoNotOptimize(kHeapKept);
  state.counters["ours_ms"] = ours * 1000 / double(state.iterations());
  state.counters["libxml2_ms"] = peer * 1000 / double(state.iterations());
  // Both totals cover the same iterations, so their ratio needs no division by the count.
  bench::ReportRatio(state, ours, peer, 0.5);
}
BENCHMARK(BM_SvgDocument)->Unit(benchmark::kMillisecond);

// An entry is 11 lines, so the loop stops after 910 entries at 10,010 lines. The line count is
// kept by hand: change an entry and the 11 below must follow.
std::string yamlDocument() {
  std::string doc;
  int lines = 0, i = 0;
  while (lines < 10000) {
    doc += "node" + std::to_string(i) + ":\n";
    doc += "  label: \"Node " + std::to_string(i) + " \\u00e9\"\n";
    doc += "  shape: rounded\n";
    doc += "  size: " + std::to_string(i % 97) + ".5\n";
    doc += "  tags: [alpha, beta, 'gamma delta']\n";
    doc += "  links:\n    - https://example.com/" + std::to_string(i) + "\n    - {to: n" + std::to_string(i + 1) +
           ", weight: 2}\n";
    doc += "  note: |\n    first line\n    second line\n";
    lines += 11;
    ++i;
  }
  return doc;
}

void BM_ParseYaml(benchmark::State& state) {
  std::string doc = yamlDocument();
  double ours = 0, peer = 0;
  for (auto _ : state) {
    // The parsed value dies inside the lambda, so freeing it is timed, as yaml_document_delete is
    // on the other side.
    ours += seconds([&] {
      auto v = quilan::util::ParseYaml(doc);
      if (!v) state.SkipWithError(v.error().Message().c_str());
      benchmark::DoNotOptimize(v);
    });
    peer += seconds([&] {
      yaml_parser_t parser;
      yaml_parser_initialize(&parser);
      // libyaml reads these bytes in place, so doc must outlive the parser.
      yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(doc.data()), doc.size());
      yaml_document_t d;
      // Loading builds the whole node tree rather than a stream of events. The document is deleted
      // only when the load succeeded; the parser is deleted either way.
      if (yaml_parser_load(&parser, &d)) {
        benchmark::DoNotOptimize(yaml_document_get_root_node(&d));
        yaml_document_delete(&d);
      }
      yaml_parser_delete(&parser);
    });
  }
  state.counters["ours_ms"] = ours * 1000 / double(state.iterations());
  state.counters["libyaml_ms"] = peer * 1000 / double(state.iterations());
  bench::ReportRatio(state, ours, peer, 1.0);
}
BENCHMARK(BM_ParseYaml)->Unit(benchmark::kMillisecond);

}  // namespace
