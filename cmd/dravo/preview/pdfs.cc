// The PDF screen: every page in one column that scrolls both ways, only the pages near the
// view drawn, each at the width the display needs; page steps, a page field, zoom and fit.

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/locales.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/preview/preview.h"
#include "internal/dravo/preview/errors.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/motion.h"
#include "vexa/ui/painter.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
namespace pv = dravo::preview;

namespace {

// A copy of the scroll and zoom state for the layout functions to change without touching the
// screen; jump writes the result back.
pv::pdfView movable(const lookPDF& p) {
  pv::pdfView v;
  v.viewW = p.viewW;
  v.viewH = p.viewH;
  v.zoomK = p.zoomK;
  v.fitPage = p.fitPage;
  v.x = p.scroll.X;
  v.y = p.scroll.Y;
  v.page = p.page;
  return v;
}

// Offsets set at once: any glide under way would carry them elsewhere.
void jump(lookPDF& p, const pv::pdfView& v) {
  p.zoomK = v.zoomK;
  p.fitPage = v.fitPage;
  p.scroll.glide.reset();
  p.scroll.X = static_cast<float>(v.x);
  p.scroll.Y = static_cast<float>(v.y);
}

// Looks through the whole chain of causes, as the missing tool may be wrapped in other errors. The
// pointer leads into err and holds no longer than err does.
const pv::NoTool* noTool(const base::Error& err) {
  for (const base::Error* e = &err; e != nullptr; e = e->Cause()) {
    if (const auto* t = e->As<pv::NoTool>(); t != nullptr) return t;
  }
  return nullptr;
}

}  // namespace

// A missing tool gets a message with its name; other errors get the general text.
std::string pdfMessage(const base::Error& err) {
  if (const pv::NoTool* t = noTool(err)) return loc::Shown().LookNoPoppler(t->Name());
  return lookErrText(err);
}

void startPDF(App& a, const fileLookPtr& l) {
  // Does nothing once the document is open, being opened, or has failed, so a failure is not
  // retried. A record with none of these, such as one made early to hold the page to return to,
  // still gets opened.
  if (l->pdf && (l->pdf->doc || !l->pdf->err.empty() || l->pdf->opening)) return;
  if (!l->pdf) l->pdf = std::make_unique<lookPDF>();
  lookPDF& p = *l->pdf;
  // Zero means no zoom was set yet; a zoom already in the record is kept.
  if (p.zoomK == 0) p.zoomK = 1;
  p.opening = true;
  a.go([&a, l, ctx = l->ctx, path = l->path] {
    auto got = pv::OpenPDF(ctx, path);
    std::shared_ptr<pv::Doc> doc;
    pv::pdfLayout lay;
    if (got) {
      doc = std::shared_ptr<pv::Doc>(std::move(*got));
      // The background task owns the document until the update hands it to the record, so each
      // early way out closes it.
      if (ctx.Done()) {
        doc->Close();
        return;
      }
      // Past the sizes read, pages repeat the last one: a forged count costs nothing.
      const int n = doc->Pages();
      std::vector<pv::PageSize2> sizes;
      // Sizes are read for at most pdfSizesMax pages, while the full count n still goes to the
      // layout. The max below keeps a negative count from becoming a huge reserve.
      const int read = std::min(n, pv::pdfSizesMax);
      sizes.reserve(static_cast<size_t>(std::max(read, 0)));
      for (int i = 0; i < read; i++) sizes.push_back(doc->PageSize(i));
      lay = pv::pdfLayout(n, std::move(sizes));
    }
    if (ctx.Done()) {
      if (doc) doc->Close();
      return;
    }
    std::string err = got ? std::string() : pdfMessage(got.error());
    a.update([&a, l, doc = std::move(doc), lay = std::move(lay), err = std::move(err)]() mutable {
      // The preview may have closed while this call was waiting; nobody else would close the
      // document then.
      if (!l->live() || !l->pdf) {
        if (doc) doc->Close();
        return;
      }
      lookPDF& pp = *l->pdf;
      pp.opening = false;
      if (!doc) {
        pp.err = err;
        return;
      }
      pp.doc = std::move(doc);
      pp.lay = std::move(lay);
      pp.pages = pp.lay.pages();
      // Pictures and requests are keyed by page index, so any left from before would be taken for
      // pages of this document.
      pp.pics.clear();
      pp.asks.clear();
      l->mark(a, "opened " + std::to_string(pp.pages) + " pages");
      // The page to return to is gone to once the pages area has its size (pdfView).

    });
  });
}

// The buttons pass page - 1 and page + 1 unchecked, so the page may lie outside the document; the
// page that pdfGoY returns with the offset is the one used.
void pdfGo(App&, const fileLookPtr& l, int page) {
  if (!l || !l->pdf || !l->pdf->doc) return;
  lookPDF& p = *l->pdf;
  const auto [to, y] = pv::pdfGoY(p.lay, page, p.scale());
  p.page = to;
  // Glides down the column and keeps the sideways offset.
  p.scroll.ScrollTo(p.scroll.X, static_cast<float>(std::max(0.0, y)), ui::Smooth);
}

// k multiplies the zoom, as in 1.25 to enlarge; the zoom reading passes 0 to fit again. px and py
// give the point zoomed at, and the buttons, having no pointer position, pass -1 for both.
void pdfZoom(App&, const fileLookPtr& l, float k, float px, float py) {
  if (!l || !l->pdf || !l->pdf->doc) return;
  lookPDF& p = *l->pdf;
  pv::pdfView v = movable(p);
  pv::pdfZoomAt(p.lay, v, k, px, py);
  jump(p, v);
}

void pdfFit(App&, const fileLookPtr& l) {
  if (!l || !l->pdf || !l->pdf->doc) return;
  lookPDF& p = *l->pdf;
  pv::pdfView v = movable(p);
  pv::pdfFitToggle(p.lay, v);
  jump(p, v);
}

// Just sets flags: the field opens and takes the focus when the bar is next drawn. Without an open
// document, or in another view, nothing happens.
void lookGoTo(App&, const fileLookPtr& l) {
  if (!l) return;
  const pv::LookView v = l->current();
  if (v == pv::LookView::Preview && l->pdf && l->pdf->doc) {
    l->pdf->goTo = true;
    l->pdf->focusField = true;
  } else if (v == pv::LookView::Source && l->big) {
    l->big->prompt = 2;
    l->big->query.clear();
    l->big->focusInput = true;
  }
}

void pdfRender(App& a, const fileLookPtr& l, int i, int px) {
  lookPDF& p = *l->pdf;
  // A context under the preview's own: closing the preview stops every page, while pdfWant can
  // stop this page alone.
  auto scope = std::make_shared<subContext>(l->ctx);
  p.asks[i] = pageAsk{px, scope};
  // The task holds a share of the document, so it stays in memory while the page is being drawn.
  a.go([&a, l, scope, doc = p.doc, i, px] {
    auto img = doc->Render(scope->ctx, i, px);
    std::optional<ui::Bitmap> bm;
    if (img && *img) bm = ui::Bitmap(*img);
    a.update([&a, l, scope, i, px, bm = std::move(bm)] {
      if (!l->pdf) return;
      lookPDF& pp = *l->pdf;
      // The page may have been asked for again meanwhile. If a request at 800 was replaced by one
      // at 1200, the late end of the first finds another scope here and leaves the newer request
      // in place.
      if (auto it = pp.asks.find(i); it != pp.asks.end() && it->second.cancel == scope) pp.asks.erase(it);
      if (scope->ctx.Done() || !l->live() || !bm) return;
      pp.pics[i] = pagePic{*bm, px};
      l->mark(a, "page " + std::to_string(i + 1) + " drawn at " + std::to_string(px));
    });
  });
}

// Compares the pages near the view with the pictures held and the requests under way, then
// cancels, drops and draws by the plan. It runs in each frame, so the running requests are passed
// in to keep them from being made twice.
void pdfWant(App& a, const fileLookPtr& l, int first, int last, float s) {
  lookPDF& p = *l->pdf;
  if (p.viewW <= 0) return;
  std::map<int, int> pics, asks;
  for (const auto& [i, pic] : p.pics) pics[i] = pic.px;
  for (const auto& [i, ask] : p.asks) asks[i] = ask.px;
  const pv::pdfPlan plan = pv::pdfWantPlan(p.lay, first, last, p.page, s, p.devScale, pics, asks);
  // Cancelling comes before drawing: for a page in both lists the old request must go first, or
  // the erase would remove the new one.
  for (int i : plan.cancel) {
    if (auto it = p.asks.find(i); it != p.asks.end()) {
      if (it->second.cancel) it->second.cancel->cancel();
      p.asks.erase(it);
    }
  }
  for (int i : plan.drop) p.pics.erase(i);
  for (auto [i, px] : plan.draw) pdfRender(a, l, i, px);
}

void pdfBar(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  lookPDF& p = *l->pdf;
  const loc::Messages m = loc::Shown();
  c.Key("pdf-bar");
  ui::Row(c).Height(36).Shrink(0).PaddingX(10).Gap(4).AlignItems(ui::Align::Center).Children([&] {
    iconButton(c, "pdf-prev", chevronUpIcon(), m.LookPrevPage(), pal, [&a, l] {
      if (l->pdf) pdfGo(a, l, l->pdf->page - 1);
    });
    iconButton(c, "pdf-next", chevronDownIcon(), m.LookNextPage(), pal, [&a, l] {
      if (l->pdf) pdfGo(a, l, l->pdf->page + 1);
    });
    const std::string pages = std::to_string(p.pages);
    // The page reading and the input field share one place in the bar; goTo decides which is
    // built.
    if (!p.goTo) {
      c.Key("pdf-page");
      ui::Element b = ui::Row(c).Height(24).PaddingX(6).Radius(6).Center().Label(m.LookGoToPage());
      if (b.Hovered()) b.Background(pal.rowHover);
      b.Children([&] {
        ui::Text(c, m.LookPageOf(std::to_string(p.page + 1), pages))
            .FontSize(12)
            .FontFeatures("tnum")
            .TextColor(pal.textMuted)
            .SingleLine();
      });
      ui::Tooltip(b, m.LookGoToPage());
      if (b.Clicked()) {
        p.goTo = true;
        p.focusField = true;
      }
    } else {
      c.Key("pdf-goto");
      ui::Element in = c.TextInput(&p.goToText)
                           .Size(64, 24)
                           .FontSize(12)
                           .Placeholder(std::to_string(p.page + 1))
                           .Label(m.LookGoToPage());
      capPaste(in, lineKind::search, a.toaster());
      // Cleared at once, so the field takes the focus in one frame and the person can move it
      // elsewhere afterwards.
      if (p.focusField) {
        p.focusField = false;
        in.Focus();
      }
      ui::Text(c, m.LookOfPages(pages)).FontSize(12).FontFeatures("tnum").TextColor(pal.textMuted).SingleLine();
      const bool submit = in.Submitted();
      if (submit || in.Shortcut(0, ui::KeyEscape)) {
        // Escape gives no page, and neither does an entry pdfPageField can't use; the field then
        // closes and the view stays where it was.
        const std::optional<int> to = submit ? pv::pdfPageField(p.lay, p.goToText) : std::nullopt;
        // Put off until the build is over, since the input built in this frame still works on
        // goToText.
        a.defer_([&a, l, to] {
          if (!l->pdf) return;
          if (to) pdfGo(a, l, *to);
          l->pdf->goTo = false;
          l->pdf->goToText.clear();
          a.focusViewer();
        });
      }
    }
    ui::Box(c).Grow(1);
    // 0.8 and 1.25 are inverses, so one step out and one step in lead back to the same zoom.
    iconButton(c, "pdf-out", minusIcon(), m.LookZoomOut(), pal, [&a, l] { pdfZoom(a, l, 0.8f, -1, -1); });
    c.Key("pdf-zoom");
    ui::Element z = ui::Row(c).Height(24).Width(52).Radius(6).Center().Label(m.LookZoomFit());
    if (z.Hovered()) z.Background(pal.rowHover);
    z.Children([&] {
      ui::Text(c, pv::pdfZoomText(p.shownZoom)).FontSize(12).FontFeatures("tnum").TextColor(pal.textMuted).SingleLine();
    });
    ui::Tooltip(z, m.LookZoomFit());
    if (z.Clicked()) pdfZoom(a, l, 0, -1, -1);
    iconButton(c, "pdf-in", plusIcon(), m.LookZoomIn(), pal, [&a, l] { pdfZoom(a, l, 1.25f, -1, -1); });
    // Icon and label name what a click will do, not the present state.
    iconButton(c, "pdf-fit", p.fitPage ? collapseIcon() : expandIcon(), p.fitPage ? m.LookFitWidth() : m.LookFitPage(),
               pal, [&a, l] { pdfFit(a, l); });
  });
}

void pdfView(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  if (!l->pdf) startPDF(a, l);
  lookPDF* pp = l->pdf.get();
  if (pp == nullptr) {
    lookWaiting(a, c, pal, *l);
    return;
  }
  if (!pp->err.empty()) {
    lookFailed(c, pal, pp->err);
    return;
  }
  if (!pp->doc) {
    lookWaiting(a, c, pal, *l);
    return;
  }
  lookPDF& p = *pp;
  c.Key("pdf-view");
  ui::Column(c).Grow(1).MinHeight(0).AlignItems(ui::Align::Stretch).Children([&] {
    ui::Color ground = pal.sidebar;
    // Keeps 35 percent of the alpha; adding 0.5 rounds to the nearest step, so 255 becomes 89.
    ground.A = static_cast<uint8_t>(static_cast<float>(ground.A) * 0.35f + 0.5f);
    c.Key("pages");
    ui::Element area = ui::ScrollBoth(c).TrackScroll(&p.scroll).Grow(1).MinHeight(0).Background(ground);
    const ui::Rect r = area.Bounds();
    if (r.W > 0 && (r.W != p.viewW || r.H != p.viewH)) {
      // Copied while p still has the old size, so pdfResize can compare old and new. The new size
      // is stored after that, and the frame asked for below is laid out with it.
      pv::pdfView v = movable(p);
      if (pv::pdfResize(p.lay, v, r.W, r.H)) {
        p.scroll.glide.reset();
        p.scroll.Y = static_cast<float>(v.y);
      }
      p.viewW = r.W;
      p.viewH = r.H;
      c.Invalidate();
    }
    // keep counts from 1 and 0 means nothing to return to, so keep 5 leads to index 4. This must
    // follow the size update above, because the offset depends on the scale.
    if (p.keep > 0 && p.viewW > 0) {
      // A preview opened again returns to its page, placed at the scale the area gives.
      const auto [to, y] = pv::pdfGoY(p.lay, p.keep - 1, p.scale());
      p.keep = 0;
      p.page = to;
      p.scroll.glide.reset();
      p.scroll.Y = static_cast<float>(std::max(0.0, y));
    }
    // Until the area has a width nothing can be placed, so another frame is asked for, up to 30
    // times so that a hidden area doesn't redraw without end.
    if (p.viewW <= 0 && p.layoutTries < 30) {
      p.layoutTries++;
      c.Invalidate();
    }
    area.HandleInput([&a, l](const ui::InputEvent& e) {
      if (!l->pdf) return false;
      if (e.Kind == ui::InputZoom) {
        pdfZoom(a, l, e.Scale, e.X, e.Y);
        return true;
      }
      // Plain scrolling falls through and returns false, which leaves it to the scroll area.
      if (e.Kind == ui::InputScroll && (e.Mods & (ui::ModCtrl | ui::ModCmd)) != 0) {
        // A precise device zooms by distance: DY 30 gives 0.9. A wheel goes in fixed steps, and
        // 0.8695652 is 1 / 1.15, so a step down and a step up cancel out.
        const float k = e.Precise ? 1 - e.DY / 300 : e.DY > 0 ? 0.8695652f : 1.15f;
        pdfZoom(a, l, k, e.X, e.Y);
        return true;
      }
      return false;
    });
    const float s = p.scale();
    p.shownZoom = s;
    // Pages from one view height above the view to one below it are built. At offset 1000 with a
    // height of 600 that covers 400 to 2200.
    const int first = p.pageAt(std::max(0.0f, p.scroll.Y - p.viewH), s);
    const int last = p.pageAt(p.scroll.Y + 2 * p.viewH, s);
    // The current page is the one a third of the way down the view, not the one at its top edge,
    // so a sliver of the page before doesn't count.
    if (p.viewH > 0) p.page = p.pageAt(p.scroll.Y + p.viewH / 3, s);
    area.Children([&] {
      c.Key("content");
      // The box has the size of the whole document, so the scroll range is right although few
      // pages are built inside it.
      ui::Box(c)
          .Size(static_cast<float>(p.lay.contentW(s, p.viewW)), static_cast<float>(p.lay.contentH(s)))
          .Shrink(0)
          .Children([&] {
            for (int i = first; i <= last; i++) {
              const auto [w, h] = p.lay.size(i);
              const float pw = static_cast<float>(w * s), ph = static_cast<float>(h * s);
              c.Key(i);
              ui::Bitmap bm;
              if (auto it = p.pics.find(i); it != p.pics.end()) bm = it->second.bm;
              ui::Element page = ui::Box(c)
                                     .Absolute()
                                     .Left(static_cast<float>(p.lay.pageLeft(i, s, p.viewW)))
                                     .Top(static_cast<float>(p.lay.pageTop(i, s)))
                                     .Size(pw, ph)
                                     .Radius(2)
                                     .Background(ui::Color{255, 255, 255, 255})
                                     .Border(1, pal.divider)
                                     .Label(loc::Shown().LookPageOf(std::to_string(i + 1), std::to_string(p.pages)));
              page.Draw([&a, l, bm](ui::Painter& pt, ui::Rect box) {
                // The display's scale is known at painting time. When it changes, the empty update
                // prompts another frame, in which pdfWant can ask for pages at the new width.
                if (l->pdf && l->pdf->devScale != pt.Scale()) {
                  l->pdf->devScale = pt.Scale();
                  a.update([] {});
                }
                if (bm.image()) pt.ImageRegion(bm, ui::Rect{}, box);
              });
              // Until its picture arrives a page is a white sheet with its number in the middle.
              if (!bm.image()) {
                page.Children([&] {
                  ui::Text(c, std::to_string(i + 1))
                      .Absolute()
                      .Left(0)
                      .Right(0)
                      .Top(ph / 2 - 9)
                      .FontSize(13)
                      .TextColor(ui::Color{0, 0, 0, 77})
                      .TextAlign(ui::Align::Center)
                      .SingleLine();
                });
              }
            }
          });
    });
    // Comes after the scale, the page range and the current page are settled for this frame, as
    // the plan uses all three.
    pdfWant(a, l, first, last, s);
    pdfBar(a, c, pal, l);
  });
}

}  // namespace dravo::app
