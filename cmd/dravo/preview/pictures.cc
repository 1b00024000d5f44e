// The picture and drawing screen, and the font specimen.

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/locales.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/preview/preview.h"
#include "internal/dravo/preview/format.h"
#include "internal/memtrim/memtrim.h"
#include "vexa/ui/components.h"
#include "vexa/ui/painter.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
namespace pv = dravo::preview;
using namespace std::chrono_literals;

namespace {

constexpr ui::Cursor cursorGrab = 10;
constexpr int64_t svgMax = int64_t{8} << 20;
constexpr int sharpBudget = 4096;

base::Result<ui::Bitmap> bitmapOf(pv::Picture& pic) {
  if (pic.Img) return ui::Bitmap(pic.Img);
  std::vector<uint8_t> bytes(pic.Data.begin(), pic.Data.end());
  return ui::DecodeBitmap(std::move(bytes));
}

int budgetOf(const fileLook& l) { return l.viewPx > 0 ? l.viewPx : 2560; }

}  // namespace

bool lookImage::needSharper(float devScale) const {
  if (sharpAsked || !bm.image() || bmW <= 0) return false;
  if (bmW >= z.w || bmW >= sharpBudget || z.boxW <= 1) return false;
  return static_cast<float>(z.w) * z.effScale() * devScale > 1.25f * static_cast<float>(bmW);
}

namespace {

void wantSharper(App& a, const fileLookPtr& l, float devScale) {
  lookImage* im = l->img.get();
  if (im == nullptr || !im->needSharper(devScale)) return;
  im->sharpAsked = true;
  a.go([&a, l, ctx = l->ctx, path = l->path] {
    auto pic = pv::DecodeImage(ctx, path, sharpBudget);
    if (!pic || ctx.Done()) return;
    auto bm = bitmapOf(*pic);
    if (!bm) return;
    a.update([&a, l, bm = std::move(*bm)] {
      if (!l->live() || !l->img) return;
      l->img->bm = bm;
      l->img->shownFrames = 0;
      l->img->bmW = bm.Size().first;
      l->mark(a, "sharper");
      kelvo::memtrim::Request();
    });
  });
}

}  // namespace

void startImage(App& a, const fileLookPtr& l) {
  if (l->img) return;
  l->img = std::make_unique<lookImage>();
  a.go([&a, l, ctx = l->ctx, path = l->path, budget = budgetOf(*l)] {
    auto pic = pv::DecodeImage(ctx, path, budget);
    if (ctx.Done()) return;
    if (!pic) {
      a.update([l, text = lookErrText(pic.error())] {
        if (l->live() && l->img) l->img->err = text;
      });
      return;
    }
    auto bm = bitmapOf(*pic);
    if (!bm) {
      a.update([l] {
        if (l->live() && l->img) l->img->err = loc::Shown().LookPictureUnreadable();
      });
      return;
    }
    a.update([&a, l, bm = std::move(*bm), w = pic->W, h = pic->H, format = pic->Format] {
      if (!l->live() || !l->img) return;
      lookImage& im = *l->img;
      im.bm = bm;
      im.bmW = bm.Size().first;
      im.z.w = w;
      im.z.h = h;
      im.format = format;
      l->mark(a, "decoded");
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
    if (ctx.Done()) return;
    a.update([&a, l, svg = std::move(svg)] {
      if (!l->live() || !l->img) return;
      lookImage& im = *l->img;
      if (!svg) {
        im.err = loc::Shown().LookSVGUnsupported();
        return;
      }
      im.svg = *svg;
      const auto [w, h] = svg->Size();
      im.z.w = std::max(1, static_cast<int>(w + 0.5f));
      im.z.h = std::max(1, static_cast<int>(h + 0.5f));
      im.format = "svg";
      l->mark(a, "parsed");
    });
  });
}

void imageView(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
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
  if (!im->bm.image() && !im->svg) {
    lookWaiting(a, c, pal, *l);
    return;
  }
  c.Key("pic-view");
  ui::Column(c).Grow(1).MinHeight(0).AlignItems(ui::Align::Stretch).Children([&] {
    c.Key("stage");
    ui::Element stage = ui::Box(c).Grow(1).MinHeight(0).Clip();
    ui::Color ground = pal.sidebar;
    ground.A = static_cast<uint8_t>(static_cast<float>(ground.A) * 0.35f + 0.5f);
    stage.Background(ground);
    pv::imageZoom& z = im->z;
    if (z.scale > 0) stage.Cursor(cursorGrab);
    const ui::Rect r = stage.Bounds();
    const float bw = std::max(1.0f, r.W - 32), bh = std::max(1.0f, r.H - 32);
    if (r.W > 0 && (bw != z.boxW || bh != z.boxH)) {
      z.boxW = bw;
      z.boxH = bh;
      z.clamp();
      c.Invalidate();
    }
    stage.HandleInput([l](const ui::InputEvent& e) {
      if (!l->img) return false;
      pv::imageZoom& zz = l->img->z;
      if (e.Kind == ui::InputZoom) {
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
      if (auto [d, ok] = stage.Dragged(); ok) z.pan(-d.X, -d.Y);
    }
    if (stage.DoubleClicked()) {
      auto [p, over] = stage.PointerPosition();
      z.doubleClick(p.X - 16, p.Y - 16);
    }
    const float s = z.effScale();
    im->shown = s;
    const float u = z.scale > 0 ? z.cx : static_cast<float>(z.w) / 2;
    const float v = z.scale > 0 ? z.cy : static_cast<float>(z.h) / 2;
    const float pw = s * static_cast<float>(z.w), ph = s * static_cast<float>(z.h);
    const ui::Bitmap bm = im->bm;
    const ui::SVG svg = im->svg;
    stage.Draw([&a, l, bm, svg, s, u, v, pw, ph](ui::Painter& p, ui::Rect box) {
      const ui::Rect dst{box.X + box.W / 2 - s * u, box.Y + box.H / 2 - s * v, pw, ph};
      if (svg) {
        p.Image(svg, dst, ui::FillBox);
        return;
      }
      p.ImageRegion(bm, ui::Rect{}, dst);
      if (l->img && l->img->needSharper(p.Scale())) {
        a.defer_([&a, l, scale = p.Scale()] { wantSharper(a, l, scale); });
      }
    });
    if (!svg && bm.image()) {
      im->shownFrames++;
      if (im->shownFrames == 3) a.defer_([keep = bm]() mutable { keep.ReleasePixels(); });
      if (im->shownFrames < 3) c.After(16ms);
    }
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

void fontWant(App& a, const fileLookPtr& l, const palette& pal, int w, float scale) {
  lookFont* f = l->font.get();
  if (f == nullptr || !f->ff || w <= 0 || f->drawing) return;
  if (f->bm.image() && f->bmW == w && f->bmScale == scale && f->bmDark == pal.dark) return;
  f->drawing = true;
  const float k = f->size > 0 ? f->size : 1;
  const pv::Colour fg{pal.text.R, pal.text.G, pal.text.B, pal.text.A};
  a.defer_([&a, l, ff = f->ff, w, scale, k, fg, dark = pal.dark] {
    a.go([&a, l, ff, w, scale, k, fg, dark] {
      auto img = ff->Specimen(w, static_cast<double>(scale * k), fg);
      std::optional<ui::Bitmap> bm;
      if (img && img->W > 0 && img->H > 0) {
        std::shared_ptr<vexa::scene::Image> si = vexa::scene::NewImage(std::move(img->Pix), img->W, img->H);
        if (si) bm = ui::Bitmap(std::move(si));
      }
      a.update([l, bm = std::move(bm), w, scale, dark] {
        if (!l->font) return;
        l->font->drawing = false;
        if (!l->live() || !bm) return;
        l->font->bm = *bm;
        l->font->bmW = w;
        l->font->bmScale = scale;
        l->font->bmDark = dark;
      });
    });
  });
}

void fontView(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  lookFont* f = l->font.get();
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
        box.Size(static_cast<float>(bw) / f->bmScale, static_cast<float>(bh) / f->bmScale);
      } else {
        box.Height(200).Width(std::max(1.0f, f->widthIn));
      }
      const ui::Bitmap bm = f->bm;
      const float widthIn = f->widthIn;
      box.Draw([&a, l, pal, bm, widthIn](ui::Painter& p, ui::Rect rr) {
        if (bm.image()) p.ImageRegion(bm, ui::Rect{}, rr);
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
