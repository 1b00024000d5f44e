// SVG parsing and drawing next to librsvg: an icon set (100 icons at 24 px) and one large
// picture at 2048 px. librsvg runs as whole rsvg-convert processes in the same run. The
// counters give its time, the start-up of as many processes drawing an empty 24 px document,
// for the picture the time libpng takes to write our result (rsvg-convert writes a PNG), and
// the ratios of our time to librsvg's, with and without those parts. As the time libpng
// takes is only an estimate of rsvg-convert's own writing, the picture is also drawn with
// an opaque rectangle over everything: both sides still draw every shape, but the PNG of a
// flat image costs next to nothing, so that ratio compares drawing alone.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <png.h>

#include "base/process.h"
#include "vexa/internal/svg/svg.h"
#include "bench/report.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string num(double v) {
  char b[32];
  snprintf(b, sizeof b, "%.2f", v);
  return b;
}

// Line icons of the common 24 x 24 kind: strokes with round caps and joins in the current
// colour, some filled parts, arcs and curves.
std::string icon(std::mt19937& rng) {
  std::uniform_real_distribution<double> c(2, 22), r(1.5, 6);
  std::string s =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\" fill=\"none\" "
      "stroke=\"currentColor\" stroke-width=\"2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">\n";
  int parts = 2 + static_cast<int>(rng() % 4);
  for (int i = 0; i < parts; ++i) {
    switch (rng() % 6) {
      case 0:
        s += "<circle cx=\"" + num(c(rng)) + "\" cy=\"" + num(c(rng)) + "\" r=\"" + num(r(rng)) + "\"/>\n";
        break;
      case 1:
        s += "<rect x=\"3\" y=\"" + num(c(rng) / 2) + "\" width=\"18\" height=\"" + num(c(rng) / 2) + "\" rx=\"2\"/>\n";
        break;
      case 2:
        s += "<polyline points=\"" + num(c(rng)) + " " + num(c(rng)) + " " + num(c(rng)) + " " + num(c(rng)) + " " +
             num(c(rng)) + " " + num(c(rng)) + "\"/>\n";
        break;
      case 3:
        s += "<path d=\"M" + num(c(rng)) + " " + num(c(rng)) + "a" + num(r(rng)) + " " + num(r(rng)) + " 0 1 1 " +
             num(c(rng) / 3) + " " + num(c(rng) / 3) + "l-3 4h-4z\"/>\n";
        break;
      case 4:
        s += "<path d=\"M" + num(c(rng)) + " " + num(c(rng)) + "C" + num(c(rng)) + " " + num(c(rng)) + " " +
             num(c(rng)) + " " + num(c(rng)) + " " + num(c(rng)) + " " + num(c(rng)) + "s4 2 6-1\"/>\n";
        break;
      default:
        s += "<path fill=\"currentColor\" stroke=\"none\" d=\"M" + num(c(rng)) + " " + num(c(rng)) + "l3 5h-6z\"/>\n";
        break;
    }
  }
  return s + "</svg>\n";
}

// An illustration: gradients, hundreds of overlapping shapes, strokes with dashes, group
// opacity, a clip path and a mask.
std::string picture() {
  std::mt19937 rng(2048);
  std::uniform_real_distribution<double> p(0, 1000), r(5, 60), o(0.3, 1);
  const char* colors[] = {"#e63946", "#f1faee", "#a8dadc", "#457b9d", "#1d3557", "orange", "seagreen", "gold"};
  std::string s =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1000 1000\">\n<defs>\n"
      "<linearGradient id=\"sky\" x2=\"0\" y2=\"1\"><stop offset=\"0\" stop-color=\"#1d3557\"/>"
      "<stop offset=\"1\" stop-color=\"#a8dadc\"/></linearGradient>\n"
      "<radialGradient id=\"glow\" fx=\"0.3\" fy=\"0.3\"><stop offset=\"0\" stop-color=\"white\"/>"
      "<stop offset=\"1\" stop-color=\"#e63946\" stop-opacity=\"0.6\"/></radialGradient>\n"
      "<clipPath id=\"window\"><circle cx=\"500\" cy=\"500\" r=\"420\"/></clipPath>\n"
      "<mask id=\"fade\"><rect width=\"1000\" height=\"1000\" fill=\"white\"/>"
      "<circle cx=\"500\" cy=\"800\" r=\"200\" fill=\"#404040\"/></mask>\n</defs>\n"
      "<rect width=\"1000\" height=\"1000\" fill=\"url(#sky)\"/>\n<g clip-path=\"url(#window)\">\n";
  for (int i = 0; i < 500; ++i) {
    s += "<circle cx=\"" + num(p(rng)) + "\" cy=\"" + num(p(rng)) + "\" r=\"" + num(r(rng)) + "\" fill=\"" +
         (i % 4 == 0 ? std::string("url(#glow)") : colors[rng() % 8]) + "\" fill-opacity=\"" + num(o(rng)) + "\"/>\n";
  }
  s += "</g>\n<g mask=\"url(#fade)\" opacity=\"0.85\">\n";
  for (int i = 0; i < 400; ++i) {
    s += "<path d=\"M" + num(p(rng)) + " " + num(p(rng)) + "Q" + num(p(rng)) + " " + num(p(rng)) + " " + num(p(rng)) +
         " " + num(p(rng)) + "T" + num(p(rng)) + " " + num(p(rng)) + "\" fill=\"none\" stroke=\"" + colors[rng() % 8] +
         "\" stroke-width=\"" + num(r(rng) / 6) + "\"" + (i % 3 == 0 ? " stroke-dasharray=\"12 6\"" : "") + "/>\n";
  }
  s += "</g>\n";
  for (int i = 0; i < 200; ++i) {
    s += "<rect x=\"" + num(p(rng)) + "\" y=\"" + num(p(rng)) + "\" width=\"" + num(r(rng)) + "\" height=\"" +
         num(r(rng)) + "\" rx=\"4\" fill=\"" + colors[rng() % 8] + "\" transform=\"rotate(" + num(p(rng) / 3) + " 500 500)\" stroke=\"#1d3557\"/>\n";
  }
  return s + "</svg>\n";
}

struct Files {
  std::filesystem::path dir;
  std::vector<std::string> icons, iconPaths;
  std::string pic, picPath, covered, coveredPath, blank, blankPath;
};

const Files& files() {
  static Files f = [] {
    Files f;
    std::string tmpl = (std::filesystem::temp_directory_path() / "svg-bench.XXXXXX").string();
    f.dir = mkdtemp(tmpl.data());
    auto save = [&](const std::string& name, const std::string& data) {
      std::string path = (f.dir / name).string();
      std::ofstream(path, std::ios::binary) << data;
      return path;
    };
    std::mt19937 rng(24);
    for (int i = 0; i < 100; ++i) {
      f.icons.push_back(icon(rng));
      f.iconPaths.push_back(save("icon" + std::to_string(i) + ".svg", f.icons.back()));
    }
    f.pic = picture();
    f.picPath = save("picture.svg", f.pic);
    f.covered = f.pic.substr(0, f.pic.rfind("</svg>")) + "<rect width=\"1000\" height=\"1000\" fill=\"#808080\"/>\n</svg>\n";
    f.coveredPath = save("covered.svg", f.covered);
    f.blank = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\"/>";
    f.blankPath = save("blank.svg", f.blank);
    return f;
  }();
  return f;
}

double rsvg(const std::string& path, int size) {
  base::ProcessSpec spec;
  spec.argv = {"rsvg-convert", "-w", std::to_string(size), "-h", std::to_string(size), path};
  spec.stdout_mode = base::ProcessOutput::kDiscard;
  auto t0 = Clock::now();
  auto r = base::RunProcess(spec);
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  if (!r || !r->Success()) return -1;
  return s;
}

void report(benchmark::State& state, double ours, double theirs, double startup, double png = 0) {
  state.counters["ours_ms"] = ours * 1e3;
  state.counters["rsvg_ms"] = theirs * 1e3;
  state.counters["rsvg_startup_ms"] = startup * 1e3;
  bench::ReportRatio(state, ours, theirs);
  bench::SetRatio(state, "ratio_less_startup", ours, theirs - startup);
  if (png > 0) {
    state.counters["png_ms"] = png * 1e3;
    bench::SetRatio(state, "ratio_less_startup_png", ours, theirs - startup - png);
  }
}

// Seconds libpng takes to write the pixels to memory with its default settings.
double pngTime(const vexa::svg::Pixmap& px) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = px.W, img.height = px.H, img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> out(static_cast<size_t>(px.W) * px.H * 5);
  png_alloc_size_t size = out.size();
  auto t0 = Clock::now();
  png_image_write_to_memory(&img, out.data(), &size, 0, px.Pix.data(), 0, nullptr);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_IconSet(benchmark::State& state) {
  const Files& f = files();
  vexa::svg::Pixmap px(24, 24);
  double ours = 0, theirs = 0, startup = 0;
  int n = 0;
  for (auto _ : state) {
    const int rounds = 20;
    auto t0 = Clock::now();
    for (int k = 0; k < rounds; ++k) {
      for (const std::string& s : f.icons) {
        auto doc = vexa::svg::Parse(s);
        std::fill(px.Pix.begin(), px.Pix.end(), 0);
        doc->Draw(px.View(), {0, 0, 0, 255}, false);
        benchmark::DoNotOptimize(px.Pix.data());
      }
    }
    double mine = std::chrono::duration<double>(Clock::now() - t0).count() / rounds;
    state.SetIterationTime(mine);
    ours += mine;
    for (const std::string& p : f.iconPaths) theirs += rsvg(p, 24);
    for (int i = 0; i < 100; ++i) startup += rsvg(f.blankPath, 24);
    ++n;
  }
  report(state, ours / n, theirs / n, startup / n);
}
BENCHMARK(BM_IconSet)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Parses and draws src at 2048 px; returns the seconds taken.
double drawPicture(const std::string& src, vexa::svg::Pixmap& px) {
  auto t0 = Clock::now();
  auto doc = vexa::svg::Parse(src);
  std::fill(px.Pix.begin(), px.Pix.end(), 0);
  doc->Draw(px.View(), {0, 0, 0, 255}, false);
  benchmark::DoNotOptimize(px.Pix.data());
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void runPicture(benchmark::State& state, const std::string& src, const std::string& path, bool withPNG) {
  const Files& f = files();
  vexa::svg::Pixmap px(2048, 2048);
  double ours = 0, theirs = 0, startup = 0, png = 0;
  int n = 0;
  for (auto _ : state) {
    double mine = drawPicture(src, px);
    state.SetIterationTime(mine);
    ours += mine;
    if (withPNG) png += pngTime(px);
    theirs += rsvg(path, 2048);
    startup += rsvg(f.blankPath, 24);
    ++n;
  }
  report(state, ours / n, theirs / n, startup / n, png / n);
}

void BM_Picture2048(benchmark::State& state) { runPicture(state, files().pic, files().picPath, true); }
BENCHMARK(BM_Picture2048)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_PictureCovered2048(benchmark::State& state) { runPicture(state, files().covered, files().coveredPath, false); }
BENCHMARK(BM_PictureCovered2048)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// Our side alone, split into parsing and drawing.
void BM_PictureParse(benchmark::State& state) {
  const Files& f = files();
  for (auto _ : state) benchmark::DoNotOptimize(vexa::svg::Parse(f.pic));
}
BENCHMARK(BM_PictureParse)->Unit(benchmark::kMillisecond);

void BM_PictureDraw(benchmark::State& state) {
  auto doc = vexa::svg::Parse(files().pic);
  vexa::svg::Pixmap px(2048, 2048);
  for (auto _ : state) {
    std::fill(px.Pix.begin(), px.Pix.end(), 0);
    doc->Draw(px.View(), {0, 0, 0, 255}, false);
    benchmark::DoNotOptimize(px.Pix.data());
  }
}
BENCHMARK(BM_PictureDraw)->Unit(benchmark::kMillisecond);

}  // namespace
