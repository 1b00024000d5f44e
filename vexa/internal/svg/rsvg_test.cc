// Pixels against librsvg's rsvg-convert, on small documents written for these tests inside
// the subset that is drawn, at several sizes.
#include <png.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <algorithm>
#include <filesystem>

#include "base/testutil/testutil.h"
#include "base/process.h"
#include "vexa/internal/svg/svg.h"
#include "vexa/ui/nodejs_test.h"

namespace vexa::svg {
namespace {

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> pix;  // premultiplied RGBA
};

// rsvg-convert's PNG of the file at w x h, premultiplied again.
base::Result<Picture> reference(const std::string& file, int w, int h) {
  base::ProcessSpec spec;
  spec.argv = {"rsvg-convert", "-w", std::to_string(w), "-h", std::to_string(h), file};
  spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto run = TRY(base::RunProcess(spec));
  if (!run.Success()) return base::Err("rsvg-convert failed: " + run.stderr_data);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, run.stdout_data.data(), run.stdout_data.size())) {
    return base::Err("cannot read rsvg-convert's PNG");
  }
  img.format = PNG_FORMAT_RGBA;
  Picture p{static_cast<int>(img.width), static_cast<int>(img.height), {}};
  p.pix.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, p.pix.data(), 0, nullptr)) return base::Err("cannot decode PNG");
  for (size_t i = 0; i < p.pix.size(); i += 4) {
    int a = p.pix[i + 3];
    for (int c = 0; c < 3; ++c) p.pix[i + c] = static_cast<uint8_t>((p.pix[i + c] * a + 127) / 255);
  }
  return p;
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

bool haveRsvg() {
  if (base::LookPath("rsvg-convert")) return true;
  if (base::testutil::InCI()) ADD_FAILURE() << "rsvg-convert is missing (librsvg2-bin; ./dev setup)";
  return false;
}

struct Stats {
  int flatWorst = 0, edgeWorst = 0;
  double meanDiff = 0;
  int worstX = 0, worstY = 0;
  int edges = 0, roughEdges = 0;  // edge pixels, and those more than kEdgeLevels off
  int near = 0;                    // pixels within 2 levels
};

// Edges may differ by rasteriser details (sampling, the coverage of overlapping stroke
// pieces); at most this many levels for all but kRoughShare of the edge pixels.
constexpr int kEdgeLevels = 32;
constexpr double kRoughShare = 0.02;
// The mean difference over a whole picture, in levels of the channel that differs most.
constexpr double kMeanLevels = 1.5;

// A flat pixel is one whose 3 x 3 neighbourhood in the reference holds one colour.
Stats compare(const Picture& ref, const Pixmap& ours) {
  Stats s;
  double sum = 0;
  auto at = [&](int x, int y) { return ref.pix.data() + (static_cast<size_t>(y) * ref.w + x) * 4; };
  for (int y = 0; y < ref.h; ++y) {
    for (int x = 0; x < ref.w; ++x) {
      bool flat = true;
      for (int dy = -1; dy <= 1 && flat; ++dy) {
        for (int dx = -1; dx <= 1 && flat; ++dx) {
          int nx = std::clamp(x + dx, 0, ref.w - 1), ny = std::clamp(y + dy, 0, ref.h - 1);
          flat = std::equal(at(nx, ny), at(nx, ny) + 4, at(x, y));
        }
      }
      const uint8_t* r = at(x, y);
      const uint8_t* o = ours.At(x, y);
      int d = 0;
      for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(r[c] - o[c]));
      sum += d;
      if (d <= 2) ++s.near;
      if (d > std::max(s.flatWorst, s.edgeWorst)) s.worstX = x, s.worstY = y;
      (flat ? s.flatWorst : s.edgeWorst) = std::max(flat ? s.flatWorst : s.edgeWorst, d);
      if (!flat) {
        ++s.edges;
        if (d > kEdgeLevels) ++s.roughEdges;
      }
    }
  }
  s.meanDiff = sum / (ref.w * ref.h);
  return s;
}

TEST(AgainstRsvg, TestDocuments) {
  if (!haveRsvg()) GTEST_SKIP() << "rsvg-convert not installed";
  const char* files[] = {"shapes", "paths", "strokes", "gradients", "opacity", "transforms",
                         "css", "use", "clip", "mask", "icon", "colors", "aspect"};
  for (const char* name : files) {
    std::string path = std::string("testdata/") + name + ".svg";
    auto doc = Parse(readFile(path));
    ASSERT_TRUE(doc) << path << ": " << doc.error().Message();
    auto [dw, dh] = doc->Size();
    for (int w : {24, 64, 150}) {
      int h = static_cast<int>(std::lround(w * dh / dw));
      auto ref = reference(path, w, h);
      ASSERT_TRUE(ref) << ref.error().Message();
      ASSERT_EQ(ref->w, w);
      ASSERT_EQ(ref->h, h);
      Pixmap ours(w, h);
      // rsvg-convert stretches the intrinsic size onto the asked size.
      doc->Draw(ours.View(), {0, 0, 0, 255}, true);
      if (const char* dir = std::getenv("SVG_TEST_DUMP")) {
        auto save = [&](const std::vector<uint8_t>& pix, const std::string& tag) {
          png_image img{};
          img.version = PNG_IMAGE_VERSION;
          img.width = w, img.height = h, img.format = PNG_FORMAT_RGBA;
          std::vector<uint8_t> straight = pix;
          for (size_t i = 0; i < straight.size(); i += 4) {
            int a = straight[i + 3];
            for (int c = 0; c < 3 && a > 0; ++c) straight[i + c] = static_cast<uint8_t>(std::min(255, (straight[i + c] * 255 + a / 2) / a));
          }
          std::string out = std::string(dir) + "/" + name + "-" + std::to_string(w) + "-" + tag + ".png";
          png_image_write_to_file(&img, out.c_str(), 0, straight.data(), 0, nullptr);
        };
        save(ref->pix, "rsvg");
        save(ours.Pix, "ours");
      }
      Stats s = compare(*ref, ours);
      EXPECT_EQ(s.flatWorst, 0) << name << " at " << w << ": flat areas are exact";
      EXPECT_LE(s.roughEdges, kRoughShare * s.edges) << name << " at " << w << ", worst at " << s.worstX << ","
                                                     << s.worstY;
      EXPECT_LE(s.meanDiff, kMeanLevels) << name << " at " << w;
      if (std::getenv("SVG_TEST_DUMP")) printf("%-10s %4dx%-4d flat %3d edge %3d rough %d/%d mean %.3f at %d,%d\n", name, w, h, s.flatWorst, s.edgeWorst,
             s.roughEdges, s.edges, s.meanDiff, s.worstX, s.worstY);
    }
  }
}

// Public icon sets from npm, each icon drawn at 24 px by both: about sample icons spread over
// each set (sorted by name), or all of them with sample 0. The worst difference and the shares
// of icons and of pixels within 2 levels are printed.
struct iconSet {
  const char* package;
  const char* version;
  const char* folder;  // of the icons, inside the package
};
constexpr iconSet kIconSets[] = {
    {"feather-icons", "4.29.2", "dist/icons"},
    {"@tabler/icons", "3.57.0", "icons/outline"},
    {"simple-icons", "16.38.0", "icons"},
};

struct corpusStats {
  int icons = 0, within2 = 0, worst = 0;
  int roughEdges = 0, edges = 0, flatWorst = 0;
  int64_t pixels = 0, near = 0;
  double meanDiff = 0;
  std::string worstIcon;
};

corpusStats compareSet(const std::filesystem::path& dir, size_t sample) {
  corpusStats c;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() == ".svg") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  size_t stride = sample > 0 ? std::max<size_t>(files.size() / sample, 1) : 1;
  for (size_t i = 0; i < files.size(); i += stride) {
    std::string path = files[i].string();
    auto doc = Parse(readFile(path));
    if (!doc) {
      ADD_FAILURE() << path << ": " << doc.error().Message();
      continue;
    }
    auto ref = reference(path, 24, 24);
    if (!ref) {
      ADD_FAILURE() << path << ": " << ref.error().Message();
      continue;
    }
    Pixmap ours(24, 24);
    doc->Draw(ours.View(), {0, 0, 0, 255}, true);
    Stats s = compare(*ref, ours);
    int worst = std::max(s.flatWorst, s.edgeWorst);
    ++c.icons;
    if (worst <= 2) ++c.within2;
    if (worst > c.worst) c.worst = worst, c.worstIcon = files[i].filename().string();
    c.flatWorst = std::max(c.flatWorst, s.flatWorst);
    c.roughEdges += s.roughEdges;
    c.pixels += 24 * 24;
    c.near += s.near;
    c.edges += s.edges;
    c.meanDiff += s.meanDiff;
  }
  if (c.icons > 0) c.meanDiff /= c.icons;
  return c;
}

// A sample of each set; ICON_CORPUS_ALL=1 takes every icon.
TEST(AgainstRsvg, PublicIconSets) {
  if (!haveRsvg()) GTEST_SKIP() << "rsvg-convert not installed";
  size_t sample = std::getenv("ICON_CORPUS_ALL") ? 0 : 30;
  for (const iconSet& set : kIconSets) {
    ui::testing::nodeReference ref;
    NEED_NODE_REFERENCE(ref, set.package, set.version);
    auto dir = std::filesystem::path(VEXA_UI_NODE_DIR) / set.package / "node_modules" / set.package / set.folder;
    corpusStats c = compareSet(dir, sample);
    ASSERT_GT(c.icons, 0) << set.package;
    printf("%-14s %4d icons: %4d within 2 levels (%.1f%%; pixels %.2f%%), worst %d (%s), flat worst %d, "
           "rough edges %d/%d, mean %.2f\n",
           set.package, c.icons, c.within2, 100.0 * c.within2 / c.icons, 100.0 * static_cast<double>(c.near) / static_cast<double>(c.pixels),
           c.worst, c.worstIcon.c_str(), c.flatWorst, c.roughEdges, c.edges, c.meanDiff);
    // What holds today: edges near the reference but for a few, and the icons near it on the
    // whole. Within 2 levels at every pixel is out of reach while single edges differ: there
    // the reference samples and this renderer takes the exact area.
    EXPECT_LE(c.roughEdges, kRoughShare * c.edges) << set.package;
    EXPECT_LE(c.meanDiff, kMeanLevels) << set.package;
  }
}

}  // namespace
}  // namespace vexa::svg
