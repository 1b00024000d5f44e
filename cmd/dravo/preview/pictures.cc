// The picture and drawing screen, and the font specimen.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/locales.h"
#include "cmd/dravo/preview/decodehook.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/preview/preview.h"
#include "internal/dravo/preview/format.h"
#include "internal/dravo/preview/pack.h"
#include "base/image/image.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/look/frame.h"
#include "internal/memtrim/memtrim.h"
#include "vexa/ui/components.h"
#include "vexa/ui/painter.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
namespace pv = dravo::preview;
using namespace std::chrono_literals;

namespace {

// Loads pictures, drawings and fonts for a look card and draws them, with zoom, GIF stepping and a
// font specimen. Each start function creates the card's state first, which also marks the load as
// begun, then reads and decodes on a task. Results come back through a.update, where l->live() and
// the state are checked again because the card may have closed meanwhile. The views build from
// whatever has arrived: waiting, error or content. Drawing feeds back into loading, since only a
// paint knows the device scale that decides whether a sharper picture or a new specimen is needed.
constexpr ui::Cursor cursorGrab = 10;
constexpr int64_t svgMax = int64_t{8} << 20;
// The largest side a drawing is taken to have, in pixels: exact as a float.
constexpr int64_t svgSideMax = int64_t{1} << 24;
// Both the size asked of the sharper decode and the bitmap width from which needSharper stops
// asking.
constexpr int sharpBudget = 4096;
// Limits frames times width times height before a GIF is played: at 1000 by 1000, 268 frames pass
// and 269 fall back to a still.
constexpr int64_t gifPixelsMax = 268435456;
constexpr auto holdAfter = std::chrono::seconds(20);

// A decode yields either pixels, which are wrapped as they are, or the file's own bytes, which are
// decoded here and can still fail.
base::Result<ui::Bitmap> bitmapOf(pv::Picture& pic) {
  if (pic.Img) return ui::Bitmap(pic.Img);
  std::vector<uint8_t> bytes(pic.Data.begin(), pic.Data.end());
  return ui::DecodeBitmap(std::move(bytes));
}

int budgetOf(const fileLook& l) { return l.viewPx > 0 ? l.viewPx : 2560; }

}  // namespace

std::function<base::Result<pv::Picture>(const kelvo::childproc::Context&, const std::string&, int64_t)>
    pictureDecodeForTests;

// True when the picture covers over a quarter more device pixels than the bitmap has. With a
// picture 8000 wide, a bitmap of 2560 and a device scale of 2, zoom 0.25 needs 4000 against a
// limit of 3200 and asks; zoom 0.125 needs 2000 and does not. A reduced first look does not count,
// as the decode at the budget is still to come, and a box width of 1 or less means the stage has
// no usable size yet.
bool lookImage::needSharper(float devScale) const {
  if (sharpAsked || reduced || !bm.image() || bmW <= 0) return false;
  if (bmW >= z.w || bmW >= sharpBudget || z.boxW <= 1) return false;
  return static_cast<float>(z.w) * z.effScale() * devScale > 1.25f * static_cast<float>(bmW);
}

namespace {

// A large decoded picture, encoded again in the background so that its bitmap can drop its
// pixels once they are drawn; nothing changes when the bitmap was replaced meanwhile.
void packLater(App& a, const fileLookPtr& l, std::shared_ptr<vexa::scene::Image> img, const ui::Bitmap& was) {
  // img is null when the bitmap was decoded from file bytes, so there are no pixels to pack.
  if (!img || std::max(img->W, img->H) <= pv::packSide) return;
  a.go([&a, l, img = std::move(img), was, ctx = l->ctx] {
    auto bytes = pv::packBytes(*img);
    if (!bytes || ctx.Done()) return;
    auto bm = ui::DecodeBitmap(std::vector<uint8_t>(bytes->begin(), bytes->end()));
    if (!bm) return;
    a.update([l, was, bm = std::move(*bm)] {
      if (!l->live() || !l->img || !(l->img->bm == was)) return;
      l->img->bm = bm;
      // Restarts the count in imageView, so the packed bitmap is drawn a few times before its own
      // pixels are released.
      l->img->shownFrames = 0;
      l->img->packed = true;
    });
  });
}

void wantSharper(App& a, const fileLookPtr& l, float devScale) {
  lookImage* im = l->img.get();
  if (im == nullptr || !im->needSharper(devScale)) return;
  // Set before the task starts, because every paint calls in here and would otherwise start
  // another decode. A failed decode leaves it set and keeps the present bitmap.
  im->sharpAsked = true;
  a.go([&a, l, ctx = l->ctx, path = l->path] {
    auto pic = pv::DecodeImage(ctx, path, sharpBudget);
    if (!pic || ctx.Done()) return;
    auto bm = bitmapOf(*pic);
    if (!bm) return;
    a.update([&a, l, bm = std::move(*bm), img = pic->Img] {
      if (!l->live() || !l->img) return;
      l->img->bm = bm;
      l->img->shownFrames = 0;
      // Only the bitmap's width changes; z.w and z.h stay, so the zoom and the centre hold while
      // the picture gets sharper.
      l->img->bmW = bm.Size().first;
      l->mark(a, "sharper");
      packLater(a, l, img, bm);
      kelvo::memtrim::Request();
    });
  });
}

}  // namespace

void startImage(App& a, const fileLookPtr& l) {
  if (l->img) return;
  l->img = std::make_unique<lookImage>();
  a.go([&a, l, ctx = l->ctx, path = l->path, budget = budgetOf(*l)] {
    // A large picture is first shown from a cheap reduced decode at about the card's size;
    // the decode at the budget replaces it.
    if (auto quick = pv::DecodeQuick(ctx, path, budget / 2, budget); quick && quick->Img && !ctx.Done()) {
      a.update([&a, l, bm = ui::Bitmap(quick->Img), w = quick->W, h = quick->H, format = quick->Format] {
        // The first look only fills an empty place and must not cover a bitmap that is already
        // there.
        if (!l->live() || !l->img || l->img->bm.image()) return;
        lookImage& im = *l->img;
        im.bm = bm;
        // Two widths are kept: bmW is that of the bitmap itself, z.w that of the picture as the
        // decoder reports it. Layout uses z.w, so swapping in a larger bitmap does not move the
        // picture.
        im.bmW = bm.Size().first;
        im.reduced = true;
        im.z.w = w;
        im.z.h = h;
        im.format = format;
        l->mark(a, "first look");
      });
    }
    auto pic = pictureDecodeForTests ? pictureDecodeForTests(ctx, path, budget) : pv::DecodeImage(ctx, path, budget);
    if (ctx.Done()) return;
    // A failure after the first look is said all the same: the reduced picture is not the file.
    if (!pic) {
      a.update([l, text = lookErrText(pic.error())] {
        if (!l->live() || !l->img) return;
        // imageView tests err before the bitmap, so the message takes the place of the first look.
        l->img->reduced = false;
        l->img->err = text;
      });
      return;
    }
    // An animated GIF given back as its bytes plays; one too large to hold is a still.
    std::shared_ptr<ui::VideoPlayer> player;
    std::shared_ptr<const std::string> data;
    int frames = 1;
    if (pic->Format == "gif" && !pic->Data.empty()) {
      const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(pic->Data.data()), pic->Data.size());
      auto g = base::image::ReadGIF(bytes, false);
      const int64_t n = g ? static_cast<int64_t>(g->Frames.size()) : 0;
      // A GIF that cannot be parsed counts as zero frames and, like one with a single frame, goes
      // on to the still path below.
      if (g && n >= 2 && n * g->Width * g->Height <= gifPixelsMax) {
        auto dec = ui::NewGIFDecoder(bytes);
        // A decoder error is carried into made, so either failure leaves player null and the file
        // is shown as a still.
        auto made = dec ? ui::NewVideoPlayer(std::move(*dec)) : base::Result<std::unique_ptr<ui::VideoPlayer>>(
                                                                     base::Err(dec.error()));
        if (made) {
          player = std::shared_ptr<ui::VideoPlayer>(std::move(*made));
          player->SetLoop(true);
          // The bytes are kept beside the player because gifStepTo runs a decoder of its own over
          // them.
          data = std::make_shared<const std::string>(pic->Data);
          frames = static_cast<int>(n);
        }
      }
    }
    if (player) {
      a.update([&a, l, player, data, frames, w = pic->W, h = pic->H] {
        // The card went away during the decode, so no lookImage will take the player and it is
        // closed here.
        if (!l->live() || !l->img) {
          player->Close();
          return;
        }
        lookImage& im = *l->img;
        im.player = player;
        im.data = data;
        im.frames = frames;
        im.z.w = w;
        im.z.h = h;
        im.format = "gif";
        l->mark(a, "decoded");
      });
      return;
    }
    auto bm = bitmapOf(*pic);
    if (!bm) {
      a.update([l] {
        if (!l->live() || !l->img) return;
        l->img->reduced = false;
        l->img->err = loc::Shown().LookPictureUnreadable();
      });
      return;
    }
    a.update([&a, l, bm = std::move(*bm), w = pic->W, h = pic->H, format = pic->Format, img = pic->Img] {
      if (!l->live() || !l->img) return;
      lookImage& im = *l->img;
      im.bm = bm;
      im.shownFrames = 0;
      im.reduced = false;
      im.bmW = bm.Size().first;
      im.z.w = w;
      im.z.h = h;
      im.format = format;
      l->mark(a, "decoded");
      packLater(a, l, img, bm);
      kelvo::memtrim::Request();
    });
  });
}

void startSVG(App& a, const fileLookPtr& l) {
  if (l->img) return;
  l->img = std::make_unique<lookImage>();
  a.go([&a, l, ctx = l->ctx, path = l->path] {
    auto data = readCapped(path, svgMax);
    base::Result<ui::SVG> svg = data ? ui::ParseSVG(*data) : base::Result<ui::SVG>(base::Err(data.error()));
    // Checked before the result is posted, so a cancelled load reports neither a drawing nor an
    // error.
    if (ctx.Done()) return;
    a.update([&a, l, svg = std::move(svg)] {
      if (!l->live() || !l->img) return;
      lookImage& im = *l->img;
      if (!svg) {
        // The refusal points to the source only where the card has that view.
        const std::vector<pv::LookView> vs = pv::views(l->kind, l->size);
        const bool source = std::find(vs.begin(), vs.end(), pv::LookView::Source) != vs.end();
        im.err = source ? loc::Shown().LookSVGUnsupported() : loc::Shown().LookSVGTooLarge();
        return;
      }
      im.svg = *svg;
      const auto [w, h] = svg->Size();
      // A drawing's size is the file's word: any float, 1e30 and NaN included.
      im.z.w = static_cast<int>(pv::wholeWithin(std::round(w), 1, svgSideMax));
      im.z.h = static_cast<int>(pv::wholeWithin(std::round(h), 1, svgSideMax));
      im.format = "svg";
      l->mark(a, "parsed");
    });
  });
}

void imageView(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  // The state is read again after the start, and it may still be null, in which case the card
  // shows as waiting.
  if (!l->img) startLook(a, l);
  lookImage* im = l->img.get();
  if (im == nullptr) {
    lookWaiting(a, c, pal, *l);
    return;
  }
  if (!im->err.empty()) {
    lookFailed(c, pal, im->err);
    return;
  }
  if (!im->bm.image() && !im->svg && !im->player) {
    lookWaiting(a, c, pal, *l);
    return;
  }
  c.Key("pic-view");
  ui::Column(c).Grow(1).MinHeight(0).AlignItems(ui::Align::Stretch).Children([&] {
    c.Key("stage");
    ui::Element stage = ui::Box(c).Grow(1).MinHeight(0).Clip();
    ui::Color ground = pal.sidebar;
    // Takes 35 percent of the sidebar's alpha; the added half makes the cast round to nearest, so
    // 255 gives 89.
    ground.A = static_cast<uint8_t>(static_cast<float>(ground.A) * 0.35f + 0.5f);
    stage.Background(ground);
    pv::imageZoom& z = im->z;
    if (z.scale > 0) stage.Cursor(cursorGrab);
    const ui::Rect r = stage.Bounds();
    // Leaves 16 on each side, so a stage 632 wide gives a box of 600. The floor of 1 keeps a tiny
    // stage from giving zero or negative sizes.
    const float bw = std::max(1.0f, r.W - 32), bh = std::max(1.0f, r.H - 32);
    // Bounds with no width are ignored. A changed box is clamped and another build is asked for,
    // so that what depends on the scale follows the new size.
    if (r.W > 0 && (bw != z.boxW || bh != z.boxH)) {
      z.boxW = bw;
      z.boxH = bh;
      z.clamp();
      c.Invalidate();
    }
    // The handler holds l and looks up l->img on each event, since it can outlive this build.
    // Returning false leaves an event unhandled, as for a plain scroll while the picture is
    // fitted.
    stage.HandleInput([l](const ui::InputEvent& e) {
      if (!l->img) return false;
      pv::imageZoom& zz = l->img->z;
      if (e.Kind == ui::InputZoom) {
        // Events are measured from the stage's corner and the zoom from the inner box, hence the
        // 16 taken off.
        zz.zoom(e.Scale, e.X - 16, e.Y - 16);
        return true;
      }
      if (e.Kind != ui::InputScroll) return false;
      if ((e.Mods & (ui::ModCtrl | ui::ModCmd)) != 0) {
        zz.zoom(pv::scrollZoom(e.DY, e.Precise), e.X - 16, e.Y - 16);
        return true;
      }
      if (zz.scale <= 0) return false;
      zz.pan(e.DX, e.DY);
      return true;
    });
    if (z.scale > 0) {
      // The sign is opposite to scrolling, so that the picture follows the pointer.
      if (auto [d, ok] = stage.Dragged(); ok) z.pan(-d.X, -d.Y);
    }
    if (stage.DoubleClicked()) {
      auto [p, over] = stage.PointerPosition();
      z.doubleClick(p.X - 16, p.Y - 16);
    }
    // The player draws only at the fitted scale and while no frame is picked out. Zooming or
    // stepping goes on to the bitmap drawing below.
    if (im->player && im->stepAt < 0 && z.scale <= 0) {
      if (z.fit() != im->shown) c.Invalidate();
      im->shown = z.fit();
      stage.Children([&] {
        c.Key("gif");
        ui::Video(c, im->player.get()).Absolute().Left(16).Top(16).Right(16).Bottom(16).Fit(ui::ScaleDown);
      });
      if (im->player) gifBar(a, c, pal, l);
      return;
    }
    const float s = z.effScale();
    // The bar above was drawn with the last scale: one more frame shows the new one.
    if (s != im->shown) c.Invalidate();
    im->shown = s;
    // u and v are the picture point placed at the centre of the stage: the middle when fitted, the
    // panned centre when zoomed. For a picture 1200 wide at scale 0.5 in a stage 632 wide, the
    // left edge is 316 - 0.5 * 600 = 16.
    const float u = z.scale > 0 ? z.cx : static_cast<float>(z.w) / 2;
    const float v = z.scale > 0 ? z.cy : static_cast<float>(z.h) / 2;
    const float pw = s * static_cast<float>(z.w), ph = s * static_cast<float>(z.h);
    // Until the first stepped frame has been decoded, the ordinary bitmap stands in.
    const ui::Bitmap bm = im->stepAt >= 0 && im->stepBm.image() ? im->stepBm : im->bm;
    const ui::SVG svg = im->svg;
    stage.Draw([&a, l, bm, svg, s, u, v, pw, ph](ui::Painter& p, ui::Rect box) {
      const ui::Rect dst{box.X + box.W / 2 - s * u, box.Y + box.H / 2 - s * v, pw, ph};
      if (svg) {
        p.Image(svg, dst, ui::FillBox);
        return;
      }
      if (!bm.image()) return;
      p.ImageRegion(bm, ui::Rect{}, dst);
      if (l->img && l->img->needSharper(p.Scale())) {
        wantSharper(a, l, p.Scale());
      }
    });
    if (!svg && bm.image() && !im->player) {
      // Builds one and two each ask for another 16 ms later, and the third releases the pixels,
      // deferred past this build. Later builds do neither until a new bitmap sets the count back
      // to 0.
      im->shownFrames++;
      if (im->shownFrames == 3) a.defer_([keep = bm]() mutable { keep.ReleasePixels(); });
      if (im->shownFrames < 3) c.After(16ms);
    }
    if (im->player) gifBar(a, c, pal, l);
  });
}

// --- Animation -----------------------------------------------------------------------------

void gifPlay(App& a, const fileLookPtr& l, bool play) {
  lookImage* im = l->img.get();
  if (im == nullptr || !im->player) return;
  if (play) {
    im->stepAt = -1;
    // An empty start time makes gifBar begin the hold period anew at its next build.
    im->playFrom = {};
    im->player->Play();
    return;
  }
  im->player->Pause();
  // Holding a playing GIF goes to frame 0, while a GIF already stopped on a frame stays there.
  if (im->stepAt < 0) gifStepTo(a, l, 0);
}

void gifStep(App& a, const fileLookPtr& l, int dir) {
  lookImage* im = l->img.get();
  if (im == nullptr || !im->player || im->frames <= 1) return;
  im->player->Pause();
  gifStepTo(a, l, pv::gifStepTarget(im->stepAt, dir, im->frames));
}

void gifStepTo(App& a, const fileLookPtr& l, int n) {
  lookImage* im = l->img.get();
  if (im == nullptr || !im->data) return;
  // Set before the decode, so the bar shows the new number at once and quick presses count on from
  // it.
  im->stepAt = n;
  if (!im->step) im->step = std::make_shared<gifStepper>();
  a.go([&a, l, n, data = im->data, st = im->step, ctx = l->ctx] {
    std::shared_ptr<vexa::scene::Image> frame;
    {
      // The stepping tasks share one decoder, and the lock keeps one task's rewind from upsetting
      // another's run through the frames.
      std::lock_guard lock(st->mu);
      const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data->data()), data->size());
      if (!st->dec) {
        auto dec = ui::NewGIFDecoder(bytes);
        if (!dec) return;
        st->dec = std::move(*dec);
      }
      if (!st->dec->Rewind()) return;
      // GIF frames can build on earlier ones, so frame n is reached by decoding from the start: n
      // = 5 takes six Next calls. If the decoder stops early, the last frame it gave is used.
      for (int i = 0; i <= n && !ctx.Done(); i++) {
        auto f = st->dec->Next();
        if (!f) break;
        auto copy = vexa::scene::NewImage(f->Image);
        if (copy) frame = std::move(copy);
      }
    }
    if (!frame || ctx.Done()) return;
    a.update([l, n, frame] {
      // A press made during the decode has changed stepAt, and this frame is then dropped in
      // favour of the later one.
      if (!l->live() || !l->img || l->img->stepAt != n) return;
      l->img->stepBm = ui::Bitmap(frame);
    });
  });
}

void gifBar(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  lookImage& im = *l->img;
  ui::VideoPlayer& p = *im.player;
  const bool playing = im.stepAt < 0 && p.Playing();
  if (playing) {
    const base::MonoTime now = c.Now();
    if (im.playFrom == base::MonoTime{}) im.playFrom = now;
    if (now - im.playFrom > holdAfter) {
      p.Pause();
    } else {
      // Wakes the bar when the hold is due even if nothing else redraws it: after 5 seconds of
      // play, in 15 seconds. The extra millisecond gets past the strict comparison above.
      c.After(std::chrono::duration_cast<base::Duration>(holdAfter - (now - im.playFrom)) + 1ms);
    }
  }
  const loc::Messages m = loc::Shown();
  c.Key("gif-bar");
  ui::Row(c).Height(36).Shrink(0).PaddingX(12).Gap(8).AlignItems(ui::Align::Center).Children([&] {
    // Asked again because the hold above may just have paused the player.
    const bool shownPlaying = im.stepAt < 0 && p.Playing();
    iconButton(c, "gif-play", shownPlaying ? pauseIcon() : playIcon(), shownPlaying ? m.LookHold() : m.LookPlay(), pal,
               [&a, l, shownPlaying] { gifPlay(a, l, !shownPlaying); });
    iconButton(c, "gif-prev", chevronLeftIcon(), m.LookPrevFrame(), pal, [&a, l] { gifStep(a, l, -1); });
    iconButton(c, "gif-next", chevronIcon(), m.LookNextFrame(), pal, [&a, l] { gifStep(a, l, 1); });
    // stepAt counts from 0 and is -1 while no frame is picked, so frame 0 reads as 1.
    const std::string text = im.stepAt < 0
                                 ? m.LookFrames(im.frames)
                                 : m.LookFrameOf(std::to_string(im.stepAt + 1), std::to_string(im.frames));
    ui::Text(c, text).FontSize(12).FontFeatures("tnum").TextColor(pal.textMuted).SingleLine();
  });
}

// --- Font ----------------------------------------------------------------------------------

void startFont(App& a, const fileLookPtr& l) {
  if (l->font) return;
  l->font = std::make_unique<lookFont>();
  a.go([&a, l, ctx = l->ctx, path = l->path] {
    auto got = pv::OpenFont(path);
    if (ctx.Done()) return;
    a.update([&a, l, got = std::move(got)] {
      if (!l->live() || !l->font) return;
      if (!got) {
        l->font->err = lookErrText(got.error());
        return;
      }
      l->font->ff = *got;
      l->mark(a, "read");
    });
  });
}

// Every paint of the specimen calls this, so it returns at once while a drawing is under way or
// when the bitmap already matches the width, scale and theme.
void fontWant(App& a, const fileLookPtr& l, const palette& pal, int w, float scale) {
  lookFont* f = l->font.get();
  if (f == nullptr || !f->ff || w <= 0 || f->drawing) return;
  if (f->bm.image() && f->bmW == w && f->bmScale == scale && f->bmDark == pal.dark) return;
  f->drawing = true;
  const float k = f->size > 0 ? f->size : 1;
  const pv::Colour fg{pal.text.R, pal.text.G, pal.text.B, pal.text.A};
  // Asked from a paint: the drawing starts on a task at once, since no later build may come.
  {
    a.go([&a, l, ff = f->ff, w, scale, k, fg, dark = pal.dark] {
      auto img = ff->Specimen(w, static_cast<double>(scale * k), fg);
      std::optional<ui::Bitmap> bm;
      if (img && img->W > 0 && img->H > 0) {
        std::shared_ptr<vexa::scene::Image> si = vexa::scene::NewImage(std::move(img->Pix), img->W, img->H);
        if (si) bm = ui::Bitmap(std::move(si));
      }
      a.update([l, bm = std::move(bm), w, scale, dark] {
        if (!l->font) return;
        // Cleared before the other checks, so a failed drawing does not block later requests; the
        // old bitmap then stays.
        l->font->drawing = false;
        if (!l->live() || !bm) return;
        l->font->bm = *bm;
        l->font->bmW = w;
        l->font->bmScale = scale;
        l->font->bmDark = dark;
      });
    });
  }
}

void fontView(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  lookFont* f = l->font.get();
  // Neither a font nor an error means the read has not come back yet.
  if (f == nullptr || (!f->ff && f->err.empty())) {
    lookWaiting(a, c, pal, *l);
    return;
  }
  if (!f->err.empty()) {
    lookFailed(c, pal, f->err);
    return;
  }
  const pv::FontInfo& fi = f->ff->Info;
  const loc::Messages m = loc::Shown();
  c.Key("font");
  ui::Element sc = ui::Scroll(c).TrackScroll(&f->scroll).Grow(1).MinHeight(0);
  const ui::Rect r = sc.Bounds();
  if (r.W > 0 && (r.H != f->viewH || r.W - 48 != f->widthIn)) {
    f->viewH = r.H;
    // Takes off the column's padding of 24 on each side, so a view 648 wide leaves 600 for the
    // specimen.
    f->widthIn = r.W - 48;
    c.Invalidate();
  }
  sc.Children([&] {
    ui::Column(c).PaddingY(20).PaddingX(24).Gap(14).AlignItems(ui::Align::Stretch).Children([&] {
      ui::Column(c).Gap(2).Children([&] {
        ui::Text(c, fi.Family).FontSize(15).FontWeight(600).TextColor(pal.text).SingleLine().Ellipsis("…");
        std::string line;
        auto add = [&](const std::string& s) {
          if (s.empty()) return;
          if (!line.empty()) line += " · ";
          line += s;
        };
        add(fi.Style);
        if (!fi.Version.empty()) add(m.LookVersionOf(fi.Version));
        add(m.LookGlyphsCount(pv::groupDigits(fi.Glyphs)));
        ui::Text(c, line).FontSize(12).TextColor(pal.textFaint).SingleLine().Ellipsis("…");
      });
      c.Key("specimen");
      ui::Element box = ui::Box(c).AlignSelf(ui::Align::Start);
      if (f->bm.image() && f->bmScale > 0) {
        const auto [bw, bh] = f->bm.Size();
        // The bitmap is in device pixels and the layout is not: 1200 pixels at scale 2 take up
        // 600.
        box.Size(static_cast<float>(bw) / f->bmScale, static_cast<float>(bh) / f->bmScale);
      } else {
        // Holds a place before the first specimen exists, since it is this box's paint that asks
        // for one.
        box.Height(200).Width(std::max(1.0f, f->widthIn));
      }
      const ui::Bitmap bm = f->bm;
      const float widthIn = f->widthIn;
      box.Draw([&a, l, pal, bm, widthIn](ui::Painter& p, ui::Rect rr) {
        if (bm.image()) p.ImageRegion(bm, ui::Rect{}, rr);
        // Runs after the present bitmap is drawn, so an outdated specimen stays visible while its
        // replacement is made.
        fontWant(a, l, pal, static_cast<int>(widthIn * p.Scale()), p.Scale());
      });
      std::vector<std::pair<std::string, std::string>> rows;
      if (!fi.Designer.empty()) rows.emplace_back(m.LookFactDesigner(), fi.Designer);
      if (!fi.License.empty()) rows.emplace_back(m.LookFactLicense(), oneLineText(fi.License));
      if (!rows.empty()) factsTable(c, pal, rows, 520);
    });
  });
}

}  // namespace dravo::app
