// The preview frame and its screens on a headless window: opening, views, re-checks, the bar
// and hints, and what each screen shows once its reader has run.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/png/png.h"
#include "base/process.h"
#include "base/testutil/need.h"
#include "base/testutil/testutil.h"
#include "cmd/dravo/locales/locales.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/preview/decodehook.h"
#include "cmd/dravo/preview/preview.h"
#include "cmd/dravo/testing/scene_test.h"
#include "internal/dravo/preview/data.h"
#include "internal/dravo/preview/errors.h"
#include "internal/dravo/preview/format.h"
#include "internal/dravo/preview/media.h"
#include "internal/dravo/preview/pack.h"
#include "vexa/ui/canvas_test.h"
#include "vexa/ui/components.h"
#include "vexa/ui/fieldwin_test.h"

namespace dravo::app::testing {
namespace {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
namespace pv = dravo::preview;
using namespace std::chrono_literals;

// A window that draws the bar, the body and the hints of the held preview.
struct lookWin {
  // The frame callback captures this and calls build, so the fixture stays where it was made: a
  // copied or moved one would go on drawing the first.
  explicit lookWin(float w = 400, float h = 600) : win([this](ui::Context& c) { build(c); }, w, h) {}

  void build(ui::Context& c) {
    App& a = *s.a;
    const palette pal = lookFor(c)->pal;
    ui::Column(c).Fill().AlignItems(ui::Align::Stretch).Children([&] {
      if (fv->look) lookCard(a, c, pal, fv->look, c.Size().first);
    });
    // Drained only after the tree is built. The queue is moved out first because a closure may
    // append to a.later, which would invalidate the loop's iterators; what it appends waits for
    // the next frame. The clear gives the moved-from vector a known empty state.
    auto run = std::move(a.later);
    a.later.clear();
    for (auto& fn : run) fn();
  }
  void frame() {
    // The window's time moves here by hand, 16 ms a frame, so tests that depend on time need not
    // sleep.
    win.clock.Advance(16ms);
    win.frame();
  }
  std::string file(const std::string& name, std::string_view data) {
    const std::string p = s.tmp.path() + "/" + name;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function returns
    // the path.
    EXPECT_TRUE(base::WriteFile(p, data).has_value());
    return p;
  }
  void open(const std::string& path) {
    fv->look = openLook(*s.a, path);
    // busy falls when the first look at the file has come back, whether or not it was found, so
    // callers still check detected. A failed ASSERT leaves only this function; the test itself
    // goes on.
    ASSERT_TRUE(s.until([&] { return !fv->look->busy; }));
  }
  // Frames until ok holds, running posted work between them.
  bool framesUntil(const std::function<bool()>& ok) {
    // Up to 100 rounds of drawing and then waiting. Drawing comes first because a screen may ask
    // for its data only when it is shown; until then runs the work posted back. If ok becomes true
    // during the wait, one more frame draws the new state before a test counts its texts; if it
    // holds right after a frame, none is added.
    for (int i = 0; i < 100; i++) {
      frame();
      if (ok()) return true;
      s.until([&] { return ok(); });
      if (ok()) {
        frame();
        return true;
      }
    }
    return false;
  }
  int shows(const std::string& text, ui::node* n = nullptr) {
    // Counts the text nodes under n, the whole tree by default, whose text equals the given one
    // exactly. A text that merely contains it does not count, so summaries have to be compared in
    // full, separators included.
    if (n == nullptr) n = win.rt->c.root;
    int k = n->ls.kind == ui::kindText && n->ls.text == text ? 1 : 0;
    for (ui::node* c = n->first; c; c = c->next) k += shows(text, c);
    return k;
  }

  // The order of these members matters: they are destroyed in reverse, so the window, whose
  // callback reads both fv and s, goes first and the scene with its App goes last.
  scene s;
  std::shared_ptr<lookHolder> fv = std::make_shared<lookHolder>();
  ui::testing::fieldWindow win;
};

APP_TEST(LookFrame, ABinaryFileOpensInHexWithItsBarAndHints) {
  lookWin w(300);
  // The length 20 is given because the data starts with a NUL byte; built from the literal alone,
  // the string would be empty.
  w.open(w.file("blob.bin", std::string("\x00\x01\x02PK\x7f xyz\xff\xfe\x10\x11\x12\x13\x14\x15\x16\x17", 20)));
  fileLook& l = *w.fv->look;
  ASSERT_TRUE(l.detected);
  EXPECT_EQ(l.kind, pv::Kind::Binary);
  EXPECT_EQ(l.current(), pv::LookView::Hex);
  w.frame();
  w.frame();
  ASSERT_TRUE(l.hex);
  EXPECT_EQ(l.hex->per, 8) << "a narrow screen shows 8 bytes a row";
  EXPECT_EQ(w.shows(loc::LookViewHex()), 1);
  EXPECT_EQ(w.shows(loc::LookViewDetails()), 1);
  EXPECT_EQ(w.shows("20 B"), 1);
  EXPECT_EQ(w.shows(loc::LookHintClose()), 1);
  EXPECT_EQ(w.shows(loc::LookHintHalf()), 1);
  // The condition does the asking too: hexRow requests the block of a row that is not loaded. At 8
  // bytes a row, row 2 starts at offset 16 and holds the remaining 4 of the 20 bytes, and row 3
  // lies past the end.
  ASSERT_TRUE(w.framesUntil([&] { return hexRow(*w.s.a, *l.hex, 2).loaded; }));
  EXPECT_EQ(hexRow(*w.s.a, *l.hex, 2).bytes, "\x14\x15\x16\x17") << "the last row holds four bytes";
  EXPECT_TRUE(hexRow(*w.s.a, *l.hex, 3).bytes.empty());

  // A wider screen takes 16 a row; the details view lists the facts.
  w.win.h.sz = {700, 600, 1};
  w.frame();
  w.frame();
  EXPECT_EQ(l.hex->per, 16);
  // From the hex view, index -1 leads to Details, the other of the two views a binary file has in
  // its bar.
  setView(*w.s.a, w.fv->look, -1);
  EXPECT_EQ(l.current(), pv::LookView::Details);
  w.frame();
  EXPECT_EQ(w.shows("blob.bin"), 1);
  EXPECT_EQ(w.shows(loc::LookSizeBytes("20 B", "20")), 1);
  EXPECT_EQ(w.shows(loc::LookKindBinary()), 1);
  // The address of the record is compared: a reopened file would have a new lookHex and lose its
  // list position and loaded blocks.
  const auto before = l.hex.get();
  setView(*w.s.a, w.fv->look, 0);
  EXPECT_EQ(l.hex.get(), before) << "going back does not open the file again";
}

APP_TEST(LookFrame, TextInALegacyEncodingIsTextForTheEditor) {
  lookWin w;
  // The bytes E9, EF and FF do not form valid UTF-8 here. The literal is split after \xFF because
  // a hex escape takes in every hex digit that follows, and c and d are hex digits.
  w.open(w.file("legacy.txt", "caf\xE9 na\xEFve\r\nab\xFF" "cd\n"));
  EXPECT_EQ(w.fv->look->kind, pv::Kind::Text);
  EXPECT_TRUE(w.fv->look->wantsText());
  // Six bytes with the NUL as the fifth. Without the explicit length the string would end before
  // it and the file would pass as text.
  w.open(w.file("nul.dat", std::string("caf\xE9\0x", 6)));
  EXPECT_EQ(w.fv->look->kind, pv::Kind::Binary) << "a NUL byte keeps it binary";
}

APP_TEST(LookFrame, AMissingFileShowsItIsGoneWithoutBar) {
  lookWin w;
  // The .png ending alone must not give the preview a kind: with no file to look at, detected
  // stays false, and with it the bar, the view names and the hints stay away.
  w.open(w.s.tmp.path() + "/nothing.png");
  EXPECT_FALSE(w.fv->look->detected);
  w.frame();
  EXPECT_EQ(w.shows(loc::FilesGone()), 1);
  EXPECT_EQ(w.shows(loc::LookHintClose()), 0);
  EXPECT_EQ(w.shows(loc::LookViewPreview()), 0);
}

APP_TEST(LookFrame, ClosedDuringItsStatItNeverBecomesDetected) {
  lookWin w;
  const std::string p = w.file("a.csv", "a,b\n1,2\n");
  fileLookPtr l = openLook(*w.s.a, p);
  // Closed before any posted work has run on this thread, so the result of the first look finds
  // live() false when it arrives.
  l->close();
  // Another preview opened after it detects; the first one's result was dropped by then.
  fileLookPtr other = openLook(*w.s.a, p);
  ASSERT_TRUE(w.s.until([&] { return other->detected; }));
  EXPECT_FALSE(l->detected);
  // busy still being true shows that the whole result was dropped, not just the part that sets the
  // kind.
  EXPECT_TRUE(l->busy);
  other->close();
}

APP_TEST(LookFrame, ARecheckReopensOnAChangeKeepingTheView) {
  lookWin w;
  const std::string p = w.file("t.csv", "a,b\n1,2\n");
  w.open(p);
  fileLookPtr first = w.fv->look;
  setView(*w.s.a, first, 2);
  ASSERT_EQ(first->current(), pv::LookView::Details);

  // Unchanged: the same preview stays.
  checkLook(*w.s.a, w.fv);
  // checking falls when the re-check has come back; comparing the previews earlier would prove
  // nothing, as the holder could still be about to change.
  ASSERT_TRUE(w.s.until([&] { return !first->checking; }));
  EXPECT_EQ(w.fv->look, first);

  // The same modification time with another size is a change.
  auto st = base::Stat(p);
  ASSERT_TRUE(st.has_value());
  ASSERT_TRUE(base::WriteFile(p, "a,b\n1,2\n3,4\n").has_value());
  // Cut to whole seconds, so that the time written to the file and the one stored in the preview
  // can be made exactly equal.
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(st->mtime.time_since_epoch()).count();
  struct timespec ts[2] = {{secs, 0}, {secs, 0}};
  // The two entries are the access and the modification time. Rewriting the file moved the latter,
  // and this sets it back.
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), ts, 0), 0);
  // The preview had noted the time with its fraction of a second. With both sides now equal, the
  // size, 8 bytes before and 12 after, is the one difference left for the re-check to notice.
  first->mod = std::chrono::system_clock::time_point(std::chrono::seconds(secs));
  checkLook(*w.s.a, w.fv);
  // A change puts a new preview in the holder and closes the old one. Waiting for detected as well
  // makes sure the size and the carried-over view belong to a finished look.
  ASSERT_TRUE(w.s.until([&] { return w.fv->look != first && w.fv->look->detected; }));
  EXPECT_TRUE(first->closed);
  EXPECT_EQ(w.fv->look->view, 2);
  EXPECT_EQ(w.fv->look->size, 12);

  // Gone on a re-check: the preview keeps its data and says so in the preview view only.
  fileLookPtr second = w.fv->look;
  ASSERT_EQ(::unlink(p.c_str()), 0);
  checkLook(*w.s.a, w.fv);
  // Unlike a change, a vanished file keeps the same preview object and only sets its err, so what
  // was already read can still be shown.
  ASSERT_TRUE(w.s.until([&] { return !second->err.empty(); }));
  EXPECT_EQ(w.fv->look, second);
  EXPECT_EQ(second->err, loc::FilesGone());
  w.frame();
  EXPECT_EQ(w.shows(loc::FilesGone()), 0) << "the details view goes on";
  setView(*w.s.a, second, 0);
  w.frame();
  EXPECT_EQ(w.shows(loc::FilesGone()), 1);
  // The preview view started a read of the gone file; its worker holds the App by reference,
  // so the scene ends only after the read came back.
  ASSERT_TRUE(w.s.until([&] { return second->table && !second->table->err.empty(); }));
}

APP_TEST(LookScreens, ATableShowsItsRowsAndTheBarCountsThem) {
  lookWin w(500);
  // Five lines of text but three rows of data: the first line is the header, and the quoted cell
  // runs over a line break.
  w.open(w.file("people.csv", "name,age\nada,36\n\"grace\nhopper\",85\nlin,7\n"));
  fileLook& l = *w.fv->look;
  ASSERT_EQ(l.kind, pv::Kind::Table);
  ASSERT_TRUE(w.framesUntil([&] { return l.table && l.table->data; }));
  EXPECT_EQ(w.shows(loc::LookRows(3) + " · " + loc::LookColumns(2) + " · " + pv::sizeText(l.size)), 1);
  EXPECT_EQ(w.shows("grace hopper"), 1) << "a cell's line break reads as a space";
  EXPECT_EQ(w.shows("85"), 1);
  // Two columns of data plus a leading one for the row numbers, so index 2 is the age column.
  ASSERT_EQ(l.table->cols.size(), 3U);
  EXPECT_EQ(l.table->cols[2].Align, ui::Align::End) << "numbers line up at the end";
  const auto rows = detailsRows(l);
  // The first six rows of the details are common to every kind tested here; index 6 is the first
  // that depends on the kind.
  EXPECT_EQ(rows[6], std::make_pair(loc::LookFactRows(), std::string("3")));
}

// Posted work held until the test runs it, one closure at a time, so that the order in which
// a screen's results arrive and are drawn is the test's.
class heldPosts final : public uiQueue {
 public:
  void post(std::function<void()> fn) override {
    // Results are posted from worker threads while the test thread waits in runUntil, so the queue
    // and its wake-up are guarded by the one mutex.
    std::lock_guard lock(mu_);
    q_.push_back(std::move(fn));
    cv_.notify_all();
  }
  // Runs posted closures as they come until ok holds; false when none comes for 30 s.
  bool runUntil(const std::function<bool()>& ok) {
    // ok is checked before each closure, so the loop stops right after the one that made it true
    // and leaves later results queued. That lets a test draw a state that the next result would
    // replace at once.
    while (!ok()) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mu_);
        // The 30 seconds apply to each wait for a closure, not to the whole call. The predicate
        // covers spurious wake-ups and closures that were posted before the wait began.
        if (!cv_.wait_for(lock, std::chrono::seconds(30), [&] { return !q_.empty(); })) return false;
        fn = std::move(q_.front());
        q_.pop_front();
      }
      // Run with the lock released: a closure may post again, and locking the same mutex twice on
      // one thread would deadlock.
      fn();
    }
    return true;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> q_;
};

// An opaque w × h picture with detail, as JPEG bytes.
std::string jpegOf(int w, int h) {
  vexa::scene::Image img(w, h);
  for (size_t i = 0; i < img.Pix.size(); i += 4) {
    // Red follows the column and green the row, both wrapping at 256, so column 300 gives 44. At a
    // width of 3000, byte offset 12004 is pixel 3001: column 1, row 1.
    img.Pix[i] = static_cast<uint8_t>(i / 4 % static_cast<size_t>(w));
    img.Pix[i + 1] = static_cast<uint8_t>(i / 4 / static_cast<size_t>(w));
    img.Pix[i + 2] = 90;
    img.Pix[i + 3] = 255;
  }
  auto b = pv::encodeJPEG(img, 90);
  EXPECT_TRUE(b.has_value());
  return b ? *b : std::string();
}

APP_TEST(LookScreens, ALargeJPEGIsFirstDrawnReducedAndTheSharpDecodeReplacesIt) {
  lookWin w(432, 500);  // a budget of 1024 pixels, a card of about 512
  auto held = std::make_shared<heldPosts>();
  // Set before the preview is opened, so that the result of the first look at the file also passes
  // through the held queue.
  w.s.a->setQueue(held);
  fileLookPtr l = openLook(*w.s.a, w.file("photo.jpg", jpegOf(3000, 2000)));
  w.fv->look = l;
  w.frame();
  ASSERT_TRUE(held->runUntil([&] { return l->img && l->img->bm.image(); }));
  lookImage& im = *l->img;
  EXPECT_TRUE(im.reduced);
  // The reduced decode works in eighths of the full width: 3000 × 2/8 is 750, while 1/8 would be
  // 375 and fall short of a card of about 512.
  EXPECT_EQ(im.bmW, 750) << "two eighths cover the card";
  EXPECT_EQ(im.z.w, 3000);
  EXPECT_FALSE(im.needSharper(2)) << "no sharper decode is asked while the decode at the budget runs";
  // A copy of the handle, kept to tell when the record holds another bitmap; im.bm itself is
  // replaced in place.
  const ui::Bitmap first = im.bm;
  w.frame();
  EXPECT_EQ(im.shownFrames, 1) << "the reduced picture is drawn";
  ASSERT_TRUE(held->runUntil([&] { return !(im.bm == first); }));
  EXPECT_FALSE(im.reduced);
  EXPECT_EQ(im.bmW, 1024);
  // The count belongs to the bitmap, not to the preview: it starts again at 0 with the new one,
  // and the next frame makes it 1.
  EXPECT_EQ(im.shownFrames, 0);
  w.frame();
  EXPECT_EQ(im.shownFrames, 1) << "the sharp picture replaces it on screen";
  l->close();
}

// When the decode that follows the first look fails, the screen says so instead of keeping
// the reduced picture as if it were the file.
APP_TEST(LookScreens, AFailedDecodeAfterTheFirstLookIsSaid) {
  lookWin w(432, 500);
  auto held = std::make_shared<heldPosts>();
  w.s.a->setQueue(held);
  // The hook stands in for the decode at the budget only. The quick first look does not go through
  // it, which is why a reduced picture still arrives before the failure.
  pictureDecodeForTests = [](const kelvo::childproc::Context&, const std::string&, int64_t) -> base::Result<pv::Picture> {
    return base::Err(pv::ErrUnreadable());
  };
  // Resets the global hook in a destructor, because a failed ASSERT returns early and the hook
  // would otherwise stay on for the tests that follow.
  struct unhook {
    ~unhook() { pictureDecodeForTests = nullptr; }
  } unhooked;
  fileLookPtr l = openLook(*w.s.a, w.file("photo.jpg", jpegOf(3000, 2000)));
  w.fv->look = l;
  w.frame();
  ASSERT_TRUE(held->runUntil([&] { return l->img && l->img->bm.image(); }));
  EXPECT_TRUE(l->img->reduced) << "the first look comes before the decode at the budget";
  // reduced falls on failure too, so it means that the second step has ended, not that it went
  // well; err tells the two apart.
  ASSERT_TRUE(held->runUntil([&] { return !l->img->reduced; }));
  EXPECT_EQ(l->img->err, lookErrText(pv::ErrUnreadable()));
  w.frame();
  EXPECT_EQ(w.shows(lookErrText(pv::ErrUnreadable())), 1);
  l->close();
}

APP_TEST(LookScreens, AClosedPictureShowsNoResult) {
  lookWin w(432, 500);
  auto held = std::make_shared<heldPosts>();
  w.s.a->setQueue(held);
  const std::string p = w.file("photo.jpg", jpegOf(3000, 2000));
  fileLookPtr l = openLook(*w.s.a, p);
  w.fv->look = l;
  w.frame();
  // Waits just until the image record exists, then closes, so the decodes are cut off after the
  // screen was set up and before a bitmap has been stored.
  ASSERT_TRUE(held->runUntil([&] { return l->img != nullptr; }));
  l->close();
  // Another preview of the file decodes both steps; the closed one's posts were dropped by then.
  fileLookPtr other = openLook(*w.s.a, p);
  w.fv->look = other;
  w.frame();
  // Both steps of the second preview have to finish, as a late result of either step could
  // otherwise still reach the closed one after the checks.
  ASSERT_TRUE(held->runUntil([&] { return other->img && other->img->bm.image() && !other->img->reduced; }));
  EXPECT_FALSE(l->img->bm.image());
  EXPECT_TRUE(l->img->err.empty());
  other->close();
}

// A w × h picture of one colour as PNG bytes.
std::string pngOf(int w, int h) {
  // The sides are widened before they are multiplied, so the byte count is not computed in int.
  std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = 200;
    px[i + 1] = 40;
    px[i + 2] = 90;
    px[i + 3] = 255;
  }
  // The encoder takes premultiplied colours. With an alpha of 255 these equal the plain ones, so
  // the values above go in unchanged.
  auto png = base::png::EncodePremultiplied(w, h, px.data(), static_cast<size_t>(w) * 4);
  EXPECT_TRUE(png.has_value());
  return png ? *png : std::string();
}

APP_TEST(LookScreens, APictureFitsZoomsAndSaysItsSize) {
  lookWin w(432, 500);
  w.open(w.file("wide.png", pngOf(800, 200)));
  fileLook& l = *w.fv->look;
  ASSERT_EQ(l.kind, pv::Kind::Image);
  ASSERT_TRUE(w.framesUntil([&] { return l.img && l.img->bm.image(); }));
  w.frame();
  w.frame();
  lookImage& im = *l.img;
  // 432 less 16 on both sides leaves 400. The 800 pixel width then fits at 0.5, and the height of
  // 100 at that zoom is well inside the card.
  EXPECT_FLOAT_EQ(im.z.boxW, 400) << "16 kept free on each side";
  EXPECT_FLOAT_EQ(im.shown, 0.5f);
  EXPECT_EQ(w.shows("800 × 200 · 50% · " + pv::sizeText(l.size)), 1);
  const auto rows = detailsRows(l);
  EXPECT_EQ(rows[6], std::make_pair(loc::LookFactDimensions(), loc::LookPixels("800 × 200")));
  // This changes the zoom record alone; shown and the summary follow when the picture is drawn
  // again.
  im.z.doubleClick(100, 40);
  w.frame();
  w.frame();
  EXPECT_FLOAT_EQ(im.shown, 1) << "a double click shows actual pixels";
  EXPECT_EQ(w.shows("800 × 200 · 100% · " + pv::sizeText(l.size)), 1);
}

APP_TEST(LookScreens, ALargeDecodedPictureIsRepacked) {
  lookWin w(432, 500);
  w.open(w.file("long.png", pngOf(3000, 400)));
  fileLook& l = *w.fv->look;
  ASSERT_TRUE(w.framesUntil([&] { return l.img && l.img->bm.image(); }));
  EXPECT_LE(l.img->bmW, 2560) << "decoded within the card's budget";
  // The zoom keeps the size of the file's picture, not that of the smaller bitmap, so percentages
  // go on referring to the real pixels.
  EXPECT_EQ(l.img->z.w, 3000);
  // packed comes in a later step than the bitmap, so it gets a wait of its own.
  ASSERT_TRUE(w.framesUntil([&] { return l.img->packed; }));
}

APP_TEST(LookScreens, AFontCollectionShowsItsNamesAndASpecimen) {
  const std::string ttc = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
  NEED_PACKAGES(base::testutil::Missing(ttc, "fonts-wqy-microhei"));
  lookWin w(500, 600);
  w.open(ttc);
  fileLook& l = *w.fv->look;
  ASSERT_EQ(l.kind, pv::Kind::Font);
  ASSERT_TRUE(w.framesUntil([&] { return l.font && l.font->ff; }));
  const pv::FontInfo& fi = l.font->ff->Info;
  EXPECT_EQ(w.shows(fi.Family), 1);
  const auto rows = detailsRows(l);
  EXPECT_EQ(rows.back(), std::make_pair(loc::LookFactFaces(), std::to_string(fi.Faces)))
      << "a collection says how many fonts it holds";
  EXPECT_GT(fi.Faces, 1);
  // A specimen for the screen's width, and again only for another width or look.
  fontWant(*w.s.a, w.fv->look, ownLook(false)->pal, 400, 1);
  ASSERT_TRUE(w.s.until([&] { return l.font->bm.image() != nullptr; }));
  EXPECT_EQ(l.font->bm.Size().first, 400);
  // Holds on to the light specimen, so that the comparison at the end is made against a bitmap
  // that still exists.
  const auto drawn = l.font->bm;
  // Same width, scale and look as the specimen at hand: the call returns without starting a task,
  // so drawing is still false.
  fontWant(*w.s.a, w.fv->look, ownLook(false)->pal, 400, 1);
  EXPECT_FALSE(l.font->drawing);
  fontWant(*w.s.a, w.fv->look, ownLook(true)->pal, 400, 1);
  EXPECT_TRUE(l.font->drawing) << "a dark look draws the specimen again";
  ASSERT_TRUE(w.s.until([&] { return !l.font->drawing; }));
  EXPECT_FALSE(l.font->bm == drawn);
}

APP_TEST(LookScreens, AGIFPlaysHoldsAndSteps) {
  // The real one: a stand-in convert may come first on PATH.
  NEED_PACKAGES(base::testutil::Missing("/usr/bin/convert", "imagemagick"));
  lookWin w(500, 500);
  const std::string gif = w.s.tmp.path() + "/anim.gif";
  // Three frames of one colour each, so the frame count and the wrap at both ends are known.
  ASSERT_EQ(std::system(("convert -size 20x15 xc:red xc:blue xc:green -loop 0 " + gif).c_str()), 0);
  w.open(gif);
  fileLook& l = *w.fv->look;
  ASSERT_EQ(l.kind, pv::Kind::Animation);
  ASSERT_TRUE(w.framesUntil([&] { return l.img && l.img->player; }));
  lookImage& im = *l.img;
  EXPECT_EQ(im.frames, 3);
  w.frame();
  EXPECT_EQ(w.shows(loc::LookFrames(3)), 1);
  EXPECT_EQ(w.shows(loc::LookHintFrame()), 1);
  EXPECT_TRUE(im.player->Playing());

  gifPlay(*w.s.a, w.fv->look, false);
  EXPECT_FALSE(im.player->Playing());
  // stepAt is -1 while the animation plays; holding it moves to frame 0, and the label counts from
  // 1.
  EXPECT_EQ(im.stepAt, 0) << "holding shows the first frame";
  ASSERT_TRUE(w.framesUntil([&] { return im.stepBm.image() != nullptr; }));
  EXPECT_EQ(w.shows(loc::LookFrameOf("1", "3")), 1);
  // Steps wrap around the three frames: 0 - 1 gives 2, and 2 + 1 gives 0 again.
  gifStep(*w.s.a, w.fv->look, -1);
  EXPECT_EQ(im.stepAt, 2) << "back from the first frame is the last";
  w.frame();
  EXPECT_EQ(w.shows(loc::LookFrameOf("3", "3")), 1);
  gifStep(*w.s.a, w.fv->look, 1);
  EXPECT_EQ(im.stepAt, 0);

  // Playing again, the animation holds by itself after 20 seconds.
  gifPlay(*w.s.a, w.fv->look, true);
  w.frame();
  EXPECT_TRUE(im.player->Playing());
  // Moves the window's clock past the 20 second limit without waiting; the hold then takes effect
  // in the next frame.
  w.win.clock.Advance(21s);
  w.frame();
  EXPECT_FALSE(im.player->Playing());
  // The frame steps' decoders hold the App by reference: the scene ends after them.
  EXPECT_TRUE(w.s.a->waitTasks(30s));
}

APP_TEST(LookScreens, ADrawingOver8MiBCannotBeDrawn) {
  lookWin w;
  std::string big = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><!--";
  // 9 MiB of filler inside a comment keeps the drawing well formed, so its size is the reason for
  // the refusal.
  big.append(9 << 20, 'x');
  big += "--></svg>";
  w.open(w.file("huge.svg", big));
  fileLook& l = *w.fv->look;
  ASSERT_EQ(l.kind, pv::Kind::SVG);
  ASSERT_TRUE(w.framesUntil([&] { return l.img && !l.img->err.empty(); }));
  EXPECT_EQ(l.img->err, loc::LookSVGUnsupported());
  // Past the editor's limit the card has no Source view, and the refusal points to none.
  w.fv->look = nullptr;
  std::string head = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><!--";
  // Padded to the size of the head that is read to tell the kind, so the file is known as SVG from
  // that part alone.
  head.resize(pv::headSize, ' ');
  const std::string vast = w.file("vaster.svg", head);
  // Extends the file to one byte past the editor's limit without writing the data; the added part
  // reads as zero bytes.
  ASSERT_EQ(::truncate(vast.c_str(), pv::editorMax + 1), 0);
  w.open(vast);
  fileLook& o = *w.fv->look;
  ASSERT_EQ(o.kind, pv::Kind::SVG);
  ASSERT_TRUE(w.framesUntil([&] { return o.img && !o.img->err.empty(); }));
  EXPECT_EQ(o.img->err, loc::LookSVGTooLarge());
  // Lets go of the preview that o refers into, so o is not to be used below this line.
  w.fv->look = nullptr;
  w.open(w.file("small.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='30.4' height='12'/>"));
  fileLook& s = *w.fv->look;
  ASSERT_TRUE(w.framesUntil([&] { return s.img && s.img->svg; }));
  // The fractional width 30.4 becomes 30 whole pixels.
  EXPECT_EQ(s.img->z.w, 30);
  EXPECT_EQ(s.img->z.h, 12);
  // A drawing's size is what the file says: past any screen it is held, not cast past an int.
  w.fv->look = nullptr;
  w.open(w.file("vast.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='1e30' height='0.0001'/>"));
  fileLook& v = *w.fv->look;
  ASSERT_TRUE(w.framesUntil([&] { return v.img && v.img->svg; }));
  // The width is held at 2^24, which is 16777216, and the height of 0.0001 is raised to 1, so
  // neither side ends up at zero or beyond an int.
  EXPECT_EQ(v.img->z.w, 1 << 24);
  EXPECT_EQ(v.img->z.h, 1);
  w.frame();
  w.frame();
  EXPECT_TRUE(lookMeta(v).starts_with("16777216 × 1 · ")) << lookMeta(v);
  EXPECT_EQ(w.shows(lookMeta(v)), 1);
}

APP_TEST(LookPeek, APicturePathPeeksAndOthersDoNot) {
  lookWin w;
  App& a = *w.s.a;
  const std::string png = w.file("diagram.png", pngOf(40, 30));
  w.file("notes.txt", "hi");
  const ui::Rect at{10, 20, 80, 16}, term{100, 200, 600, 400};
  a.imagePeek("p1", w.s.tmp.path() + "/notes.txt", at, term);
  EXPECT_FALSE(a.peekShown());
  // The :12:3 after the name, a line and a column as tools print them, is cut off before the file
  // is looked up, hence the plain name below.
  a.imagePeek("p1", png + ":12:3", at, term);
  ASSERT_TRUE(a.peek);
  EXPECT_EQ(a.peek->name, "diagram.png");
  EXPECT_TRUE(a.peekShown());
  EXPECT_FALSE(a.peekShown()) << "the mark is cleared by reading it";
  // The peek exists at once with its name; its picture is decoded on a task and arrives later.
  ASSERT_TRUE(w.s.until([&] { return a.peek && a.peek->bm.image() != nullptr; }));
  EXPECT_EQ(a.peek->bm.Size(), std::make_pair(40, 30));
  a.closePeek();
  EXPECT_FALSE(a.peek);
}

TEST(LookScreens, TableColumnWidths) {
  auto rows = [](int n) {
    std::string text = "x,abc\n";
    for (int i = 0; i < n; i++) text += "1,\n";
    auto d = pv::parseTable({}, "t.csv", text, 0);
    EXPECT_TRUE(d);
    // The measured widths and the number flags are set by hand, so the results rest on the limits
    // in tableColumns and not on what the parser measured.
    d->Width = {200, 0};
    d->Numeric = {false, false};
    return *d;
  };
  auto cols = tableColumns(rows(12345));
  ASSERT_EQ(cols.size(), 3U);
  // The first column holds the row numbers and follows the digits of the row count: 12345 rows
  // give 56, and 9 rows give 36.
  EXPECT_FLOAT_EQ(cols[0].Width, 56) << "five digits";
  EXPECT_FLOAT_EQ(cols[1].Width, 360) << "long cells stop at 360";
  EXPECT_FLOAT_EQ(cols[2].Width, 56) << "a short header is at least 56";
  EXPECT_FLOAT_EQ(tableColumns(rows(9))[0].Width, 36);
}

APP_TEST(LookScreens, JSONOpensTheRootAndItsSmallMembers) {
  lookWin w(500);
  std::string big = "[";
  // One entry more than 50, to land just on the side where a list starts closed.
  for (int i = 0; i < 51; i++) big += (i ? "," : "") + std::to_string(i);
  big += "]";
  w.open(w.file("doc.json", "{\"name\": \"a\\tb\", \"n\": 1.50, \"ok\": true, \"small\": [1, 2], \"big\": " + big +
                                 "}\n{\"second\": 1}\n"));
  fileLook& l = *w.fv->look;
  ASSERT_EQ(l.kind, pv::Kind::JSON);
  ASSERT_TRUE(w.framesUntil([&] { return l.tree && l.tree->tree; }));
  lookJSON& j = *l.tree;
  // Node 0 is the object on the first line, with its five members in file order: name, n, ok,
  // small and big. The second object in the file is not among them.
  const auto& top = j.children(0);
  ASSERT_EQ(top.size(), 5U);
  EXPECT_TRUE(j.state.Open.Has(0));
  EXPECT_TRUE(j.state.Open.Has(top[3])) << "two entries";
  EXPECT_FALSE(j.state.Open.Has(top[4])) << "51 entries start closed";
  EXPECT_FALSE(j.state.Open.Has(top[0])) << "a leaf stays out of the open set";
  w.frame();
  EXPECT_EQ(w.shows(loc::LookViewTree()), 1);
}

// The paths of a node's children, and the node of a path.
std::vector<std::string> kidPaths(const archiveTree& t, int32_t i) {
  std::vector<std::string> out;
  for (int32_t k : t.nodes[static_cast<size_t>(i)].kids) out.push_back(t.path(k));
  return out;
}
int32_t nodeOf(const archiveTree& t, const std::string& path) {
  // Builds the path of node after node, which is fine for the small trees here. Callers use the
  // result as an index, so the path has to be in the tree; -1 would be out of range.
  for (size_t i = 0; i < t.nodes.size(); i++) {
    if (t.path(static_cast<int32_t>(i)) == path) return static_cast<int32_t>(i);
  }
  return -1;
}

TEST(LookScreens, ArchiveTreeMakesFoldersAndMergesNames) {
  const std::vector<pv::ArchiveEntry> entries = {
      {"sub/dir/x.txt", 5, false}, {"./a", 3, false}, {"a", 4, false}, {"B/", 0, true}, {"c.txt", 1, false}, {".", 0, true}};
  const archiveTree t = buildArchiveTree(entries);
  // sub was never listed by itself; it comes from the path of x.txt. Folders go first, and
  // ignoring case puts B before sub.
  EXPECT_EQ(kidPaths(t, 0), (std::vector<std::string>{"B", "sub", "a", "c.txt"}));
  EXPECT_EQ(kidPaths(t, nodeOf(t, "sub")), (std::vector<std::string>{"sub/dir"}));
  EXPECT_EQ(kidPaths(t, nodeOf(t, "sub/dir")), (std::vector<std::string>{"sub/dir/x.txt"}));
  // 5 + 3 + 4 + 1. The entries ./a and a share one node, which keeps the size of the later one, 4,
  // while both sizes go into the total.
  EXPECT_EQ(t.unpacked, 13) << "a file listed twice is counted twice";
  EXPECT_EQ(t.nodes[static_cast<size_t>(nodeOf(t, "a"))].size, 4);
  EXPECT_TRUE(t.nodes[static_cast<size_t>(nodeOf(t, "sub/dir"))].dir);
  EXPECT_EQ(t.listed, 5U) << "\".\" names nothing";
  // Slashes at the start and doubled keep the paths they make.
  const archiveTree odd = buildArchiveTree({{"/etc/passwd", 1, false}, {"a//b", 2, false}});
  EXPECT_EQ(kidPaths(odd, 0), (std::vector<std::string>{"/etc", "a"}));
  // The empty name between the two slashes becomes a node of its own with an empty part, so
  // joining the parts again gives back a//b exactly.
  EXPECT_EQ(kidPaths(odd, nodeOf(odd, "a")), (std::vector<std::string>{"a/"}));
  EXPECT_EQ(kidPaths(odd, nodeOf(odd, "a/")), (std::vector<std::string>{"a//b"}));
}

// A deep name costs its length, not the sum of its prefixes; past the node limit the tree
// stops and says so.
TEST(LookScreens, ArchiveTreeOfDeepNamesStaysSmall) {
  std::vector<pv::ArchiveEntry> entries;
  std::string deep;
  // 2048 one-letter folder names joined by slashes, 4095 characters in all.
  for (int i = 0; i < 2048; i++) deep += (i ? "/" : "") + std::string(1, static_cast<char>('a' + i % 26));
  // The number in front gives each entry its own branch, so nothing is shared. That makes 60 ×
  // 2049 nodes and the root, 122941, still below the limit of 200000.
  for (int i = 0; i < 60; i++) entries.push_back({std::to_string(i) + "/" + deep, 1, false});
  const archiveTree t = buildArchiveTree(entries);
  size_t bytes = 0, names = 0;
  // The parts add up to about 123 thousand bytes and the names to about 246 thousand; storing the
  // full path in every node would take some 250 million.
  for (const archiveNode& n : t.nodes) bytes += n.part.size();
  for (const pv::ArchiveEntry& e : entries) names += e.Name.size();
  EXPECT_LE(bytes, names) << "each part stored once";
  EXPECT_FALSE(t.capped);
  EXPECT_EQ(t.listed, 60U);
  EXPECT_TRUE(t.path(static_cast<int32_t>(t.nodes.size() - 1)) == "59/" + deep) << "the last path made again";

  std::vector<pv::ArchiveEntry> wide;
  for (size_t i = 0; i < archiveNodesMax; i++) wide.push_back({"f" + std::to_string(i), 1, false});
  const archiveTree full = buildArchiveTree(wide);
  // The root takes one of the 200000 places, so the last of the 200000 files finds none. It is
  // left out of both listed and unpacked, and each file taken in adds 1 byte.
  EXPECT_TRUE(full.capped);
  EXPECT_EQ(full.nodes.size(), archiveNodesMax);
  EXPECT_EQ(full.listed, archiveNodesMax - 1);
  EXPECT_EQ(full.unpacked, static_cast<int64_t>(archiveNodesMax - 1));
}

TEST(LookTexts, OneLineAndErrors) {
  const std::vector<std::pair<std::string, std::string>> lines = {
      {"plain  text", "plain  text"}, {"a\tb", "a b"}, {"  x \n\n y\r\n", "x y"}, {"", ""}};
  for (const auto& [in, out] : lines) EXPECT_EQ(oneLineText(in), out) << in;
  // Puts the error under another one with a different message, as a reader would on its way up, so
  // lookErrText has to find the cause and cannot go by the outer text.
  auto wrap = [](const base::Error& e) { return base::Error("reading: " + e.Message(), "", e); };
  const base::Error tool = wrap(pv::ErrNoTool("bsdtar"));
  EXPECT_EQ(lookErrText(tool), loc::LookNoTool("bsdtar"));
  EXPECT_EQ(lookErrText(wrap(pv::ErrNotJSON())), loc::LookNotJSON());
  EXPECT_EQ(lookErrText(pv::ErrUnreadable()), loc::LookUnreadable());
  EXPECT_EQ(kindName(pv::Kind::Video), loc::LookKindVideo());
  EXPECT_EQ(viewName(pv::Kind::Archive, pv::LookView::Preview), loc::LookViewContents());
}

// A document that only counts its pages.
struct countedDoc : pv::Doc {
  void Close() override {}
  std::string Engine() const override { return "test"; }
  // A4 in points: 595.28 / 72 × 25.4 is 210 mm and 841.89 gives 297 mm, the page size expected in
  // the details.
  pv::PageSize2 PageSize(int) const override { return {595.28, 841.89}; }
  int Pages() const override { return 9; }
  base::Result<std::shared_ptr<pv::Image>> Render(const kelvo::childproc::Context&, int, int) override {
    return base::Err(pv::ErrPageFailed());
  }
  base::Result<std::string> Words(const kelvo::childproc::Context&, int) override { return std::string(); }
};

APP_TEST(LookFrame, TheSummaryAndTheStepSayWhereThePreviewStands) {
  scene s;
  const std::string big = s.tmp.path() + "/big.log";
  ASSERT_TRUE(base::WriteFile(big, "one\ntwo\nthree\n").has_value());
  // A preview holds its stop at quit and cannot move: each is set up where it stands.
  auto look = [](fileLook& l, pv::Kind k, int64_t size) {
    l.kind = k;
    l.size = size;
    l.detected = true;
  };
  // A PDF shows its page, counted from 1, and the zoom it is drawn at.
  fileLook pdf;
  look(pdf, pv::Kind::PDF, 2048);
  pdf.pdf = std::make_unique<lookPDF>();
  pdf.pdf->doc = std::make_shared<countedDoc>();
  pdf.pdf->pages = 9;
  pdf.pdf->page = 4;
  pdf.pdf->shownZoom = 1.5f;
  // A film its place and its length.
  fileLook film;
  look(film, pv::Kind::Video, 3 << 20);
  film.film = std::make_unique<lookFilm>();
  auto facts = std::make_shared<pv::Facts>();
  facts->DurationMs = 65000;
  film.film->facts = facts;
  // Sets the length to 65 seconds and the starting place, which the summary shows as 0:03.
  film.film->rd.start(65000);
  // A large text its lines, or that they are being counted.
  fileLook text;
  // The size is set to 20 MB by hand so that the preview counts as a large text, while the indexed
  // file has 14 bytes and three lines.
  look(text, pv::Kind::Text, int64_t{20} << 20);
  text.big = std::make_unique<lookBig>();
  auto tf = pv::TextFile::Open(big);
  ASSERT_TRUE(tf.has_value());
  text.big->tf = std::shared_ptr<pv::TextFile>(std::move(*tf));
  // Taken before the index runs, while the number of lines is still unknown; the same preview
  // gives the count afterwards.
  const std::string counting = lookMeta(text);
  // Index returns a value when it fails, so an empty result means the lines were counted. It runs
  // on this thread, and the count is ready for the table of cases.
  ASSERT_FALSE(text.big->tf->Index(kelvo::childproc::Context{}, [] {}).has_value());
  fileLook pdfDetails;
  look(pdfDetails, pv::Kind::PDF, 2048);
  // View 2 of a PDF is Details, where the summary leaves out page and zoom although a document is
  // open, and a step is half a screen again.
  pdfDetails.view = 2;
  pdfDetails.pdf = std::make_unique<lookPDF>();
  pdfDetails.pdf->doc = std::make_shared<countedDoc>();
  fileLook table;
  look(table, pv::Kind::Table, 10);

  const std::vector<std::tuple<const fileLook*, std::string, std::string>> cases = {
      {&pdf, loc::LookPageOf("5", "9") + " · 150% · 2 KB", loc::LookHintPage()},
      {&film, "0:03 / 1:05 · 3 MB", loc::LookHintFilm()},
      {&text, loc::LookLines(3) + " · 20 MB", loc::LookHintHalf()},
      {&pdfDetails, "2 KB", loc::LookHintHalf()},
      {&table, "10 B", loc::LookHintHalf()},
  };
  for (const auto& [l, meta, unit] : cases) {
    EXPECT_EQ(lookMeta(*l), meta) << pv::String(l->kind);
    EXPECT_EQ(lookStepUnit(*l), unit) << pv::String(l->kind);
  }
  EXPECT_EQ(counting, loc::LookCountingLines() + " · 20 MB");
  text.big->tf->Close();
}

APP_TEST(LookFrame, TheDetailsAddWhatAPDFOrAFilmReaderLearned) {
  scene s;
  fileLook pdf;
  pdf.kind = pv::Kind::PDF;
  pdf.pdf = std::make_unique<lookPDF>();
  pdf.pdf->doc = std::make_shared<countedDoc>();
  fileLook film;
  film.kind = pv::Kind::Video;
  film.film = std::make_unique<lookFilm>();
  auto facts = std::make_shared<pv::Facts>();
  // 3723 seconds: one hour, two minutes and three seconds.
  facts->DurationMs = 3723000;
  facts->W = 1920;
  facts->H = 1080;
  facts->Engine = "ffprobe";
  film.film->facts = facts;
  fileLook sound;  // no frame size without a picture
  sound.kind = pv::Kind::Video;
  sound.film = std::make_unique<lookFilm>();
  // W and H stay 0, which drops the frame size row and leaves two rows instead of three.
  auto quiet = std::make_shared<pv::Facts>();
  quiet->DurationMs = 65000;
  quiet->Engine = "ffprobe";
  sound.film->facts = quiet;
  using rowList = std::vector<std::pair<std::string, std::string>>;
  const std::vector<std::pair<const fileLook*, rowList>> cases = {
      {&pdf, {{loc::LookFactPages(), "9"}, {loc::LookFactPageSize(), "210 × 297 mm"}, {loc::LookFactDrawnBy(), "test"}}},
      {&film,
       {{loc::LookFactLength(), "1:02:03"}, {loc::LookFactFrameSize(), "1920 × 1080"}, {loc::LookFactReadBy(), "ffprobe"}}},
      {&sound, {{loc::LookFactLength(), "1:05"}, {loc::LookFactReadBy(), "ffprobe"}}},
  };
  for (const auto& [l, want] : cases) {
    const rowList rows = detailsRows(*l);
    // Six common rows come first, then those the reader added, so the comparison starts at offset
    // 6.
    ASSERT_EQ(rows.size(), 6 + want.size()) << pv::String(l->kind);
    EXPECT_EQ(rowList(rows.begin() + 6, rows.end()), want) << pv::String(l->kind);
  }
}

APP_TEST(LookDiffs, BadgesCountsAndOneTheme) {
  lookWin w;
  App& a = *w.s.a;
  const palette light = ownLook(false)->pal;
  const diffTrio d = diffColors(a, light);
  EXPECT_NE(d.added, d.removed);
  const std::vector<std::tuple<std::string, std::string, ui::Color>> table = {
      {"added", "A", d.added},    {"deleted", "D", d.removed}, {"renamed", "R", d.modified},
      {"type", "T", d.modified},  {"modified", "M", d.modified}, {"copied", "M", d.modified}};
  for (const auto& [status, letter, col] : table) {
    EXPECT_EQ(statusLetter(d, status), std::make_pair(letter, col)) << status;
  }
  const vexa::editor::Theme* first = nullptr;
  const vexa::editor::Theme* second = nullptr;
  // codeTheme and the badges need a frame's context, so the view of the window is replaced and the
  // pointers are carried out of it.
  w.win.view = [&](ui::Context& c) {
    first = &codeTheme(a, c, light);
    second = &codeTheme(a, c, light);
    ui::Column(c).Children([&] {
      lineCounts(a, c, light, 0, 3, 12);
      statusBadge(a, c, light, "deleted");
    });
  };
  w.frame();
  // The addresses are compared: with the same look and colours both calls have to return the one
  // instance, not two equal themes.
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->Added, d.added);
  EXPECT_EQ(first->Background, light.card);
  // The removed count is written with the minus sign U+2212 and not a hyphen; a count of zero gets
  // no text at all.
  EXPECT_EQ(w.shows("\u22123"), 1);
  EXPECT_EQ(w.shows("+0"), 0);
  EXPECT_EQ(w.shows("D"), 1);
}

// The App's owner may let it go while a preview still reads: the reading task, which refers
// to the App and posts into it, keeps it until the read returns.
APP_TEST(LookScreens, AnAppLetGoWhileAFilmIsReadOutlivesTheRead) {
  struct gate {
    std::mutex mu;
    std::condition_variable cv;
    bool entered = false, released = false;
  };
  // Shared with the hook, so the mutex and the condition variable live for as long as a reading
  // task may touch them.
  auto g = std::make_shared<gate>();
  pv::nativeFacts = [g](const pv::Context&, const std::string&) -> base::Result<pv::Facts> {
    std::unique_lock lock(g->mu);
    g->entered = true;
    g->cv.notify_all();
    // Waiting gives up the mutex, which lets the test lock it and see entered. The hook pays no
    // heed to its context, so stopping the App does not end this read.
    g->cv.wait(lock, [&] { return g->released; });
    pv::Facts f;
    f.DurationMs = 1000;
    return f;
  };
  scene s;
  const std::string path = s.tmp.path() + "/clip.mp4";
  // A file of 4096 bytes that starts with an ftyp box, so it is taken for a film. The literal is
  // split after \x18 because the f that follows would be read as another hex digit.
  ASSERT_TRUE(base::WriteFile(path, std::string("\0\0\0\x18" "ftypisom", 12) + std::string(4084, '\0')).has_value());
  fileLookPtr l = openLook(*s.a, path);
  ASSERT_TRUE(s.until([&] {
    std::lock_guard lock(g->mu);
    return g->entered;
  })) << "the film's facts are being read";
  // A weak reference watches the App without keeping it alive, so what holds it after the reset
  // below is the reading task.
  std::weak_ptr<App> app = s.a;
  s.a->stop();
  s.a.reset();
  EXPECT_FALSE(app.expired()) << "the read holds the App";
  {
    std::lock_guard lock(g->mu);
    g->released = true;
  }
  g->cv.notify_all();
  // The last reference is dropped on the task's own thread at some moment after the release, so
  // this polls instead of checking once.
  EXPECT_TRUE(base::testutil::Eventually([&] { return app.expired(); }, 30s)) << "and lets it go when done";
  // The global hook is cleared after the App is gone, when its reading task has returned from it.
  pv::nativeFacts = nullptr;
}

}  // namespace
}  // namespace dravo::app::testing
