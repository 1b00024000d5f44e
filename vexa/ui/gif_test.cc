/*
 * Compares the GIF decoder with ImageMagick's own rendering of the same animation, and checks an
 * empty screen and damaged input. The animation is built at run time: raw pictures are written as
 * PAM files, ImageMagick turns each into a GIF, and gifsicle joins them with positions, delays and
 * disposal methods. Tests that need these tools are skipped where they are missing, while the one
 * for damaged files runs everywhere. Files go to a temporary directory that each test makes for
 * itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "vexa/ui/decode.h"
#include "vexa/ui/tools_test.h"
#include "vexa/ui/video.h"

namespace vexa::ui {
namespace {

using testing::haveMagick;
using testing::haveTool;
using testing::magick;
using testing::readPAM;
using testing::runTool;

// A w × h frame of one colour, with a transparent hole of (hw × hh) at its top-left when asked.
std::string framePAM(int w, int h, uint8_t r, uint8_t g, uint8_t b, int hw = 0, int hh = 0) {
  // PAM is a short text header followed by raw samples, here four bytes for each pixel.
  std::string s = "P7\nWIDTH " + std::to_string(w) + "\nHEIGHT " + std::to_string(h) +
                  "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  for (int y = 0; y < h; y++) {
    for (int x = 0; x < w; x++) {
      // The hole keeps the frame's colour and only its alpha is 0, so a decoder that ignored
      // transparency would show up as a coloured corner.
      bool hole = x < hw && y < hh;
      s += static_cast<char>(r), s += static_cast<char>(g), s += static_cast<char>(b);
      s += static_cast<char>(hole ? 0 : 255);
    }
  }
  return s;
}

// The animation: a red screen 20 × 15, a blue frame restored to the background, a green one
// with a transparent corner restored to the previous picture, a yellow one; delays 0, 1, 5, 7.
base::Result<std::vector<uint8_t>> animation(const std::string& dir) {
  // The frames overlap so that a wrong disposal changes pixels. Blue covers x 2 to 9 and y 3 to 8;
  // the hole of green covers x 6 to 8 and y 8 to 10. Row 8 of the hole thus shows the cleared
  // background, and the rows below it show red.
  struct frame {
    int w, h, x, y;
    uint8_t r, g, b;
    int hole;
    std::string delay, disposal;
  } frames[] = {
      {20, 15, 0, 0, 220, 0, 0, 0, "0", "none"},
      {8, 6, 2, 3, 0, 0, 220, 0, "1", "background"},
      {10, 5, 6, 8, 0, 200, 0, 3, "5", "previous"},
      {6, 6, 12, 2, 230, 230, 0, 0, "7", "none"},
  };
  // The screen size is set explicitly, so it does not depend on what gifsicle would derive from
  // the frames.
  std::vector<std::string> argv = {"gifsicle", "--logical-screen", "20x15"};
  for (size_t i = 0; i < std::size(frames); i++) {
    const frame& f = frames[i];
    std::string pam = dir + "/f" + std::to_string(i) + ".pam", gif = dir + "/f" + std::to_string(i) + ".gif";
    auto w = base::WriteFile(pam, framePAM(f.w, f.h, f.r, f.g, f.b, f.hole, f.hole));
    if (!w) return base::Err(w.error());
    auto c = runTool({magick(), pam, gif});
    if (!c) return base::Err(c.error());
    // gifsicle applies these options to the input that follows them, so each group has to come
    // before its own file.
    argv.insert(argv.end(), {"--delay", f.delay, "--disposal", f.disposal, "--position",
                             std::to_string(f.x) + "," + std::to_string(f.y), gif});
  }
  std::string out = dir + "/anim.gif";
  argv.insert(argv.end(), {"-o", out});
  auto g = runTool(argv);
  if (!g) return base::Err(g.error());
  auto bytes = base::ReadFile(out);
  if (!bytes) return base::Err(bytes.error());
  return std::vector<uint8_t>(bytes->begin(), bytes->end());
}

TEST(UIGIF, FramesAgainstImageMagickCoalesce) {
  if (!haveMagick() || !haveTool("gifsicle", "gifsicle")) GTEST_SKIP() << "ImageMagick or gifsicle missing";
  base::testutil::TempDir dir;
  auto data = animation(dir.path());
  ASSERT_TRUE(data) << data.error().Message();
  // -coalesce draws every frame out to the full canvas with disposal applied, and +adjoin writes
  // one file for each, c-0 to c-3. These are the pictures Next should return.
  ASSERT_TRUE(runTool({magick(), dir.path() + "/anim.gif", "-coalesce", "+adjoin", "-depth", "8", dir.path() + "/c-%d.pam"}));
  auto dec = NewGIFDecoder(*data);
  ASSERT_TRUE(dec) << dec.error().Message();
  // From the delays 0, 1, 5 and 7: the first two are below 2 and get 100 ms, the others are ten
  // times their value.
  const int wantMs[] = {100, 100, 50, 70};
  for (int i = 0; i < 4; i++) {
    auto f = (*dec)->Next();
    ASSERT_TRUE(f) << i;
    EXPECT_EQ(f->Duration, std::chrono::milliseconds(wantMs[i])) << "frame " << i;
    auto ref = base::ReadFile(dir.path() + "/c-" + std::to_string(i) + ".pam");
    ASSERT_TRUE(ref) << i;
    auto want = readPAM(*ref);
    ASSERT_TRUE(want) << i;
    ASSERT_EQ(f->Image.W, want->w);
    ASSERT_EQ(f->Image.H, want->h);
    int differing = 0;
    for (int y = 0; y < want->h; y++) {
      for (int x = 0; x < want->w; x++) {
        // Rows are found through Stride, which counts bytes.
        const uint8_t* a = f->Image.Data + y * f->Image.Stride + x * 4;
        const uint8_t* b = &want->pix[(static_cast<size_t>(y) * want->w + x) * 4];
        // Alpha has to match everywhere, but colour only where the reference is visible: under
        // alpha 0 the two programs may keep different values.
        bool same = a[3] == b[3] && (b[3] == 0 || (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]));
        if (!same) differing++;
      }
    }
    EXPECT_EQ(differing, 0) << "frame " << i;
  }
  // A fifth call reports the end of the stream as an error, and Rewind has to work from that
  // state.
  auto end = (*dec)->Next();
  ASSERT_FALSE(end);
  EXPECT_TRUE(end.error().Is(EndOfStream()));
  ASSERT_TRUE((*dec)->Rewind());
  auto again = (*dec)->Next();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->Image.Data[3], 255) << "the first frame again, over a cleared canvas";
}

TEST(UIGIF, AnEmptyScreenTakesTheFramesExtent) {
  if (!haveMagick() || !haveTool("gifsicle", "gifsicle")) GTEST_SKIP() << "ImageMagick or gifsicle missing";
  base::testutil::TempDir dir;
  auto a = base::WriteFile(dir.path() + "/a.pam", framePAM(10, 10, 255, 0, 0));
  auto b = base::WriteFile(dir.path() + "/b.pam", framePAM(15, 10, 0, 255, 0));
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(runTool({magick(), dir.path() + "/a.pam", dir.path() + "/a.gif"}));
  ASSERT_TRUE(runTool({magick(), dir.path() + "/b.pam", dir.path() + "/b.gif"}));
  ASSERT_TRUE(runTool({"gifsicle", dir.path() + "/a.gif", "--position", "5,5", dir.path() + "/b.gif", "-o",
                       dir.path() + "/ab.gif"}));
  auto bytes = base::ReadFile(dir.path() + "/ab.gif");
  ASSERT_TRUE(bytes);
  std::vector<uint8_t> data(bytes->begin(), bytes->end());
  // Bytes 6 to 9 of a GIF hold the screen's width and height, two bytes each. Clearing them in the
  // finished file forces gifCanvas to measure the frames.
  data[6] = data[7] = data[8] = data[9] = 0;  // a screen of 0 × 0
  auto g = readGIF(data, false);
  ASSERT_TRUE(g) << g.error().Message();
  // The second frame is 15 × 10 at 5,5, so it reaches 20 and 15.
  EXPECT_EQ(gifCanvas(*g), (std::pair{20, 15}));
  auto first = decodeImage(data);
  ASSERT_TRUE(first);
  // The same bytes give a width of 10 here, since the second frame does not count towards the
  // canvas.
  EXPECT_EQ((*first)->W, 10) << "a still picture reads only its first frame";
}

TEST(UIGIF, DamagedFilesAreErrors) {
  // A signature with nothing after it.
  EXPECT_FALSE(NewGIFDecoder(std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'}));
  std::vector<uint8_t> noFrames = {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x3B};
  auto r = NewGIFDecoder(noFrames);
  ASSERT_FALSE(r);
  // The message is compared as well, to tell a file without frames from one refused for another
  // reason.
  EXPECT_EQ(r.error().Message(), "gif: no frames");
}

}  // namespace
}  // namespace vexa::ui
