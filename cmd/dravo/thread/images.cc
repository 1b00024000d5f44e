// Pictures in a transcript: fetched from the daemon once per entry, decoded on a task, shown
// as thumbnails in the thread and, after a click on one, large over the cockpit card.

#include <algorithm>

#include "base/base64.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/thread/review.h"
#include "cmd/dravo/thread/thread.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

namespace {

// Loads a transcript picture once, draws it as a thumbnail row and, after a click, large over the
// card. threadImage returns a shared ckThreadImage at once, and a task fills it through
// App::update; imageItem asks for it on each draw and shows a spinner, the entry's text or the
// picture by its state. A click puts the same shared object into the tabs' lightbox slot, which
// lightbox draws until that slot is cleared.
const ui::Cursor handCursor{1};

struct imageReply {
  std::string data;
};
BASE_JSON_FIELDS(imageReply, (data, "data"))

}  // namespace

// One factor scales both sides to fit 240 by 160 and never enlarges. The floor of 24 keeps a very
// thin picture large enough to click, at the cost of its proportions.
std::pair<float, float> ckThumbSize(int w, int h) {
  if (w < 1 || h < 1) return {240, 160};
  const float scale = std::min({240.0f / static_cast<float>(w), 160.0f / static_cast<float>(h), 1.0f});
  return {std::max(24.0f, static_cast<float>(w) * scale), std::max(24.0f, static_cast<float>(h) * scale)};
}

// The image is stored before anything can fail, so failures are kept too: a picture that failed is
// not asked for again while the thread holds its entry.
std::shared_ptr<ckThreadImage> threadImage(App& a, ckThread& t, const transcript::Entry& e) {
  if (auto f = t.images.find(e.ID); f != t.images.end()) return f->second;
  auto im = std::make_shared<ckThreadImage>();
  im->loading = true;
  t.images[e.ID] = im;
  std::shared_ptr<client::Client> cl = a.ckClient();
  // No task will run in this case, so the state is settled here; otherwise the spinner would stay.
  if (!cl || e.ID.empty()) {
    im->loading = false;
    im->failed = true;
    return im;
  }
  base::json::Object args{{"session", t.agent.Session}, {"window", t.agent.Window}, {"image", e.ID}};
  std::weak_ptr<App> weak = a.weak_from_this();
  std::weak_ptr<ckThreadImage> weakIm = im;
  a.go([weak, weakIm, cl, args = std::move(args)]() mutable {
    // The verb, the JSON, the Base64 and the decoder can each fail. In each case this pointer
    // stays null, and that alone sets failed below.
    std::shared_ptr<const ui::Bitmap> bm;
    auto got = cl->Verb("agent-transcript", std::move(args), true);
    imageReply r;
    if (got && base::json::Unmarshal(got->text, r)) {
      // The bytes come as Base64 in the reply.
      if (auto bytes = base::base64::Decode(r.data)) {
        auto decoded = ui::DecodeBitmap(std::vector<uint8_t>(bytes->begin(), bytes->end()));
        if (decoded) bm = std::make_shared<const ui::Bitmap>(std::move(*decoded));
      }
    }
    auto self = weak.lock();
    if (!self) return;
    // The image is changed only inside update, because the drawing code reads the same object.
    self->update([weakIm, bm] {
      auto p = weakIm.lock();
      if (!p) return;
      p->loading = false;
      p->bm = bm;
      if (bm) {
        p->w = bm->Size().first;
        p->h = bm->Size().second;
      }
      p->failed = !bm;
    });
  });
  return im;
}

void imageItem(App& a, ui::Context& c, const palette& pal, ckThread& t, const ckItem& it) {
  const bool mine = it.e.Role == "user";
  std::shared_ptr<ckThreadImage> im = threadImage(a, t, it.e);
  ui::Column(c).Gap(4).AlignItems(mine ? ui::End : ui::Start).Children([&] {
    if (mine) {
      ui::Row(c).Gap(6).Children([&] {
        ui::Text(c, loc::CockpitYou()).FontSize(12).FontWeight(600).TextColor(pal.textMuted);
        ui::Text(c, app::clock(it.e.At)).FontSize(12).TextColor(pal.textFaint);
      });
    }
    if (!im->bm) {
      if (im->loading) {
        ui::Column(c).Size(240, 160).Radius(14).Background(pal.accent.Alpha(0.1f)).Justify(ui::Center)
            .AlignItems(ui::Center).Children([&] { ui::Spinner(c); });
      } else {
        ui::Text(c, it.e.Text).FontSize(14).TextColor(pal.textMuted).Padding(10, 14, 10, 14).Radius(14, 14, 4, 14)
            .Background(pal.accent.Alpha(0.16f));
      }
      return;
    }
    const auto [w, h] = ckThumbSize(im->w, im->h);
    // The draw callback gets a Bitmap of its own, so it does not depend on the image object when
    // it runs.
    const ui::Bitmap b = *im->bm;
    c.Key("img");
    ui::Element thumb = ui::ButtonBase(c).Size(w, h).Radius(14).Clip().Cursor(handCursor).Label(loc::CockpitImage())
                            .Shrink(0);
    thumb.Draw([b](ui::Painter& pt, ui::Rect r) { pt.Image(b, r, ui::Cover); });
    pointerTooltip(c, thumb, "img-tip", loc::CockpitImageOpen());
    if (thumb.Clicked()) {
      c.Invalidate();
      a.tabsState().lightbox = im;
      // Moves the focus to the cockpit's list, whose key handling closes the picture on Escape.
      a.ck.fleetFocus.Focus();
    }
  });
}

// Null both before the tabs' state exists and while no picture is open.
std::shared_ptr<ckThreadImage> ckLightbox(const App& a) { return a.ck.tabs ? a.ck.tabs->lightbox : nullptr; }

// Fits the picture into the area less 64, which leaves at least 32 on each side. Both sides of the
// area must be over 64, or the scale would be zero or negative; the picture then keeps its own
// size.
std::pair<float, float> ckLightboxSize(int w, int h, float areaW, float areaH) {
  float iw = static_cast<float>(w), ih = static_cast<float>(h);
  if (areaW > 64 && areaH > 64 && w > 0 && h > 0) {
    const float scale = std::min({(areaW - 64) / iw, (areaH - 64) / ih, 1.0f});
    iw *= scale;
    ih *= scale;
  }
  return {iw, ih};
}

void lightbox(App& a, ui::Context& c, const palette& pal) {
  // The open picture is held here too, so it stays while the thread that loaded it goes.
  std::shared_ptr<ckThreadImage> im = ckLightbox(a);
  if (!im || !im->bm) return;
  c.Key("lightbox");
  ui::Element box = ui::Column(c).Absolute().Left(0).Top(0).Right(0).Bottom(0).Radius(12)
                        .Background(pal.card.Alpha(0.94f)).Justify(ui::Center)
                        .AlignItems(ui::Center).Cursor(handCursor).Label(loc::CockpitImage());
  // Before its first layout the overlay is as large as the card it covers.
  ui::Rect area = box.Bounds();
  if (area.W <= 0 || area.H <= 0) area = a.ck.cardRect;
  const std::pair<float, float> size = ckLightboxSize(im->w, im->h, area.W, area.H);
  const ui::Bitmap b = *im->bm;
  box.Children([&] {
    c.Key("pic");
    ui::Box(c).Size(size.first, size.second).Radius(14).Clip().Shrink(0).Draw([b](ui::Painter& pt, ui::Rect r) {
      pt.Image(b, r, ui::Contain);
    });
  });
  // The picture's box handles no clicks, so a click on it closes the overlay too.
  if (box.Clicked()) {
    c.Invalidate();
    // The local pointer still holds the picture until this function returns.
    a.tabsState().lightbox.reset();
  }
}

}  // namespace dravo::app
