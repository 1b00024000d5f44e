// The file preview's first pixels next to the bare programs in the same run: the first page
// of a PDF drawn 1280 pixels wide (OpenPDF and Render next to one pdftoppm run; goal 1.3),
// a film's frame at 5 s (Frame next to one ffmpeg run; goal 1.2; the facts read before it are
// reported beside), and the line index of a generated log (Index next to `wc -l`; goal 1.5),
// with the time to the first lines read while it counts and the memory the process grew by. NUVI_BENCH_LOG_MB sets the log's size (2048 by default).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/process.h"
#include "bench/report.h"
#include "internal/dravo/preview/media.h"
#include "internal/dravo/preview/pdf.h"
#include "internal/dravo/preview/text.h"
#include "internal/dravo/preview/tool.h"

namespace {

namespace preview = dravo::preview;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string tempDir(const char* name) {
  std::string d = (std::filesystem::temp_directory_path() /
                   (std::string("nuvi-preview-bench-") + name + "-" + std::to_string(::getpid())))
                      .string();
  std::filesystem::create_directories(d);
  return d;
}

bool runOK(const std::vector<std::string>& argv) {
  base::ProcessSpec spec;
  spec.argv = argv;
  auto r = base::RunProcess(spec);
  return r && r->Success();
}

// Ten pages of text and shapes, written out by hand.
std::string pdfText() {
  std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>"};
  std::string kids;
  for (int i = 0; i < 10; ++i) kids += fmt::format("{} 0 R ", 5 + i);
  objs.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count 10 >>", kids));
  std::string content;
  for (int i = 0; i < 60; ++i) {
    content += fmt::format("BT /F1 11 Tf 56 {} Td (Line {} of a page of sample text, set in Helvetica.) Tj ET\n",
                           760 - 12 * i, i);
  }
  content += "0.2 0.4 0.8 rg 300 300 200 150 re f 0 0 0 RG 4 w 100 100 m 500 600 l S";
  objs.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
  objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int i = 0; i < 10; ++i) {
    objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R "
                   "/Resources << /Font << /F1 4 0 R >> >> >>");
  }
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objs[i]);
  }
  size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objs.size() + 1);
  for (size_t o : offsets) out += fmt::format("{:010} 00000 n \n", o);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objs.size() + 1, xref);
  return out;
}

void BM_PDFFirstPage1280(benchmark::State& state) {
  if (preview::Tool("pdftoppm").empty() || preview::Tool("pdfinfo").empty()) {
    state.SkipWithError("poppler-utils is not installed");
    return;
  }
  std::string dir = tempDir("pdf");
  std::string path = dir + "/doc.pdf";
  std::ofstream(path, std::ios::binary) << pdfText();
  double ours = 0, peer = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    auto doc = preview::OpenPDF({}, path);
    if (!doc) {
      state.SkipWithError(doc.error().Message().c_str());
      break;
    }
    auto img = (*doc)->Render({}, 0, 1280);
    auto t1 = Clock::now();
    bool bare = runOK({preview::Tool("pdftoppm"), "-f", "1", "-l", "1", "-scale-to-x", "1280", "-scale-to-y", "-1",
                       "-singlefile", path, dir + "/bare"});
    auto t2 = Clock::now();
    if (!img || !bare) {
      state.SkipWithError("the page could not be drawn");
      break;
    }
    ours += seconds(t1 - t0);
    peer += seconds(t2 - t1);
    state.SetIterationTime(seconds(t1 - t0));
  }
  state.counters["pdftoppm_ms"] = peer / static_cast<double>(std::max<int64_t>(state.iterations(), 1)) * 1e3;
  bench::ReportRatio(state, ours, peer, 1.3);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PDFFirstPage1280)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FilmFrameAt5s(benchmark::State& state) {
  if (preview::Tool("ffmpeg").empty() || preview::Tool("ffprobe").empty()) {
    state.SkipWithError("ffmpeg is not installed");
    return;
  }
  std::string dir = tempDir("film");
  std::string path = dir + "/film.mp4";
  if (!runOK({preview::Tool("ffmpeg"), "-v", "error", "-f", "lavfi", "-i",
              "testsrc=size=1920x1080:rate=30000/1001:duration=20", "-c:v", "libx264", "-preset", "veryfast", "-g",
              "120", "-pix_fmt", "yuv420p", path})) {
    state.SkipWithError("the film could not be made");
    return;
  }
  double ours = 0, peer = 0, facts = 0;
  for (auto _ : state) {
    // The screen reads the facts first (for the length), then the frame.
    auto t0 = Clock::now();
    auto f = preview::MediaFacts({}, path);
    auto t1 = Clock::now();
    auto img = preview::Frame({}, path, 5000, 1600);
    auto t2 = Clock::now();
    bool bare = runOK({preview::Tool("ffmpeg"), "-v", "error", "-nostdin", "-ss", "5.000", "-i", path, "-frames:v",
                       "1", "-f", "image2pipe", "-vcodec", "mjpeg", "-y", dir + "/bare.jpg"});
    auto t3 = Clock::now();
    if (!f || !img || !bare) {
      state.SkipWithError("no frame");
      break;
    }
    facts += seconds(t1 - t0);
    ours += seconds(t2 - t1);
    peer += seconds(t3 - t2);
    state.SetIterationTime(seconds(t2 - t1));
  }
  double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["ffmpeg_ms"] = peer / n * 1e3;
  state.counters["facts_ms"] = facts / n * 1e3;
  // The whole wait of a freshly opened film, facts included, for reading only.
  bench::SetRatio(state, "with_facts_ratio", ours + facts, peer);
  bench::ReportRatio(state, ours, peer, 1.2);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FilmFrameAt5s)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Kilobytes of a /proc/self/status field ("VmRSS", "VmHWM").
int64_t statusKiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.starts_with(field + ":")) return std::atoll(line.c_str() + field.size() + 1);
  }
  return 0;
}

void BM_IndexLog(benchmark::State& state) {
  int64_t mb = 2048;
  if (const char* e = std::getenv("NUVI_BENCH_LOG_MB")) mb = std::max<int64_t>(1, std::atoll(e));
  std::string dir = tempDir("log");
  std::string path = dir + "/big.log";
  {
    std::ofstream f(path, std::ios::binary);
    std::string piece;
    int64_t written = 0, n = 0;
    while (written < (mb << 20)) {
      piece.clear();
      for (int i = 0; i < 8192; ++i, ++n) {
        piece += fmt::format("2026-12-29 06:{:02}:{:02} worker {} handled request {} in {} ms\n", n / 60 % 60, n % 60,
                             n % 97, n, n % 1000);
      }
      f << piece;
      written += static_cast<int64_t>(piece.size());
    }
  }
  double ours = 0, peer = 0, first = 0;
  int64_t lines = 0, peakKiB = 0;
  for (auto _ : state) {
    // The peak resident size starts again from here (writing 5 to clear_refs resets it).
    std::ofstream("/proc/self/clear_refs") << "5";
    const int64_t before = statusKiB("VmRSS");
    auto t0 = Clock::now();
    auto tf = preview::OpenText(path);
    if (!tf) {
      state.SkipWithError(tf.error().Message().c_str());
      break;
    }
    preview::TextFile& file = **tf;
    // As the screen: the count runs on a task while the first lines are read.
    std::jthread counting([&file] { file.Index({}, {}); });
    std::mutex mu;
    std::condition_variable cv;
    bool ready = false;
    if (!file.Line(0, [&] {
              std::lock_guard lock(mu);
              ready = true;
              cv.notify_all();
            }).second) {
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return ready; });
    }
    const bool shown = file.Line(0).second && !file.Line(40).first.empty();
    auto firstAt = Clock::now();
    counting.join();
    auto t1 = Clock::now();
    const int64_t peak = statusKiB("VmHWM") - before;
    bool bare = runOK({"/bin/sh", "-c", "wc -l < '" + path + "' > /dev/null"});
    auto t2 = Clock::now();
    if (!bare || !shown) {
      state.SkipWithError(!bare ? "wc failed" : "the first lines were not read");
      break;
    }
    lines = file.Count().lines;
    peakKiB = std::max(peakKiB, peak);
    ours += seconds(t1 - t0);
    peer += seconds(t2 - t1);
    first += seconds(firstAt - t0);
    state.SetIterationTime(seconds(t1 - t0));
  }
  double n = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  state.counters["wc_ms"] = peer / n * 1e3;
  state.counters["first_lines_ms"] = first / n * 1e3;
  state.counters["lines"] = static_cast<double>(lines);
  // The index keeps one offset per 256 lines and reads through a 1 MiB buffer; the peak is
  // what the process grew by while opening, reading the first lines and counting.
  state.counters["index_kib"] = static_cast<double>((lines / preview::textBlockLines + 1) * 8) / 1024;
  state.counters["peak_rss_kib"] = static_cast<double>(peakKiB);
  bench::ReportRatio(state, ours, peer, 1.5);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_IndexLog)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
