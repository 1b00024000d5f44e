// The markdown and HTML page screen: the file read as a document in a centred reading column,
// with alert quotes, HTML blocks as their pictures and text, and links and pictures resolved
// against the document's folder.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/utf8.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/open.h"
#include "cmd/dravo/core/start.h"
#include "cmd/dravo/locales/locales.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/preview/preview.h"
#include "internal/dravo/preview/errors.h"
#include "internal/dravo/preview/format.h"
#include "internal/dravo/preview/htmlmd.h"
#include "internal/dravo/preview/mdparts.h"
#include "internal/dravo/preview/pack.h"
#include "internal/dravo/preview/picture.h"
#include "vexa/ui/image.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/motion.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace mdv = vexa::ui::markdown;
namespace loc = dravo::locales;
namespace pv = dravo::preview;

namespace {

// Caps both the page text read in startMD and the SVG pictures read in docImages; 4 << 20 is
// 4,194,304 bytes.
constexpr int64_t mdMax = int64_t{4} << 20;
constexpr int pictureBudget = 2048;
// mdPicture compares the count before it adds a document, so the store can hold nine and the tenth
// empties it first.
constexpr size_t picDocsMax = 8;

// startMD increments before use, so ids begin at 1. A new document gets a new id and so can't pick
// up pictures stored for an earlier one.
std::atomic<uint64_t> mdIDs{0};

// One picture of an HTML block; written only on the UI thread.
struct mdPic {
  // Null while the load runs and also after it failed, so mdPicture shows the label in both cases.
  std::shared_ptr<const ui::ImageSource> img;
  std::string err;
  bool done = false;
};

// The pictures of HTML blocks by document record id, then by source.
std::map<uint64_t, std::map<std::string, std::shared_ptr<mdPic>>>& mdPicsOf() {
  static std::map<uint64_t, std::map<std::string, std::shared_ptr<mdPic>>> m;
  return m;
}

// c × (1 − t) + o × t per channel, rounded.
ui::Color mixed(ui::Color c, ui::Color o, float t) {
  // With a = 100, b = 200 and t = 0.25 a channel becomes 75 + 50 = 125. Alpha is mixed like the
  // colours, and t has to stay within 0 to 1 for the result to fit a byte.
  auto ch = [t](uint8_t a, uint8_t b) {
    return static_cast<uint8_t>(std::lround(static_cast<float>(a) * (1 - t) + static_cast<float>(b) * t));
  };
  return ui::Color{ch(c.R, o.R), ch(c.G, o.G), ch(c.B, o.B), ch(c.A, o.A)};
}

// A bare name such as "a.md" has no parent path and gives "." so that links and pictures still
// have a folder to resolve against; "docs/a.md" gives "docs".
std::string folderOf(const std::string& path) {
  std::filesystem::path p(path);
  std::string f = p.parent_path().string();
  return f.empty() ? std::string(".") : f;
}

// The name shown for a picture without alt text: "img/logo.png?v=2" loses its query, then its
// folders, and gives "logo.png". Trailing slashes go first, so "img/" gives "img" and not an empty
// name.
std::string lastElement(const std::string& src) {
  std::string s = src.substr(0, src.find_first_of("?#"));
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  const size_t slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

// The file's picture as the view's image source: re-packed when decoded to pixels, so that
// the bitmap can drop them once drawn.
base::Result<std::shared_ptr<const ui::ImageSource>> pictureSource(pv::Picture& pic) {
  // A picture arrives either as pixels in Img or as encoded bytes in Data. If packing the pixels
  // or decoding the packed bytes fails, the pixels themselves are used, so this branch can't
  // return an error; the branch for Data can.
  if (pic.Img) {
    auto bytes = pv::packBytes(*pic.Img);
    if (bytes) {
      auto bm = ui::DecodeBitmap(std::vector<uint8_t>(bytes->begin(), bytes->end()));
      if (bm) return std::shared_ptr<const ui::ImageSource>(std::make_shared<ui::Bitmap>(std::move(*bm)));
    }
    return std::shared_ptr<const ui::ImageSource>(std::make_shared<ui::Bitmap>(pic.Img));
  }
  auto bm = ui::DecodeBitmap(std::vector<uint8_t>(pic.Data.begin(), pic.Data.end()));
  if (!bm) return base::Err(bm.error());
  return std::shared_ptr<const ui::ImageSource>(std::make_shared<ui::Bitmap>(std::move(*bm)));
}

bool endsWithSVG(const std::string& p) {
  // Without this check size() - 4 would wrap round for a short path and substr would throw.
  if (p.size() < 4) return false;
  std::string e = p.substr(p.size() - 4);
  // The parameter is unsigned because tolower is undefined for negative values, which bytes of
  // UTF-8 names can be as plain char.
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return e == ".svg";
}

}  // namespace

void startMD(App& a, const fileLookPtr& l) {
  // The record is made before the read begins, so a second call while the file is loading, or
  // after it failed, starts nothing.
  if (l->md) return;
  l->md = std::make_unique<lookMD>();
  l->md->id = ++mdIDs;
  const bool html = l->kind == pv::Kind::HTML;
  // Reading and converting run in the background with copies of the context and path; the record
  // itself is written in the update below, where mdView also reads it.
  a.go([&a, l, ctx = l->ctx, path = l->path, html] {
    auto data = readCapped(path, mdMax);
    if (ctx.Done()) return;
    std::string src, err;
    if (!data) {
      err = lookErrText(data.error());
    } else if (html) {
      // Bytes that are not valid UTF-8 are dealt with before the page is converted, and likewise
      // before fences are detabbed below.
      auto md = pv::PageMarkdown(base::utf8::Sanitize(*data));
      if (md) {
        src = std::move(*md);
      } else {
        err = lookErrText(md.error());
      }
    } else {
      src = pv::detabFences(base::utf8::Sanitize(*data));
    }
    a.update([&a, l, src = std::move(src), err = std::move(err)]() mutable {
      // The preview may have closed between the end of the read and this call, in which case the
      // result is dropped.
      if (!l->live() || !l->md) return;
      l->md->src = std::move(src);
      l->md->err = std::move(err);
      // Set after a failure too. mdView needs it to tell a page that converted to no text from one
      // still being read, as src is empty in both.
      l->md->read = true;
      l->mark(a, "read");
    });
  });
}

// Starts from the window's own theme, or the stock dark or light one if there is none, and lays
// the palette over it. The result depends on the palette, so mdView builds it again when dark mode
// changes.
mdv::Theme mdTheme(App& a, ui::Context& c, const palette& pal) {
  const ui::Theme* ut = c.Theme();
  ui::Theme base = ut != nullptr ? *ut : (pal.dark ? ui::DarkTheme() : ui::LightTheme());
  mdv::Theme t = mdv::DefaultTheme(base);
  t.FontSize = 14;
  t.LineHeight = 1.6f;
  t.CodeFont = monoFamily(a);
  t.Text = pal.text;
  t.Strong = pal.text;
  t.Code = pal.text;
  t.Muted = pal.textMuted;
  t.Link = pal.accent;
  t.CodeBackground = pal.chip;
  t.CodeSize = 0.86f;
  t.BlockSpacing = 0.9f;
  t.QuoteBar = mixed(pal.divider, pal.textFaint, 0.5f);
  t.QuoteText = pal.textMuted;
  t.Rule = pal.divider;
  t.CodeBlockBackground = ckCodeBg(pal);
  // Fully transparent yet not all zero: an all-zero colour would count as unset.
  t.CodeBlockBorder = ui::Color{1, 1, 1, 0};
  t.CodeBlockRadius = 8;
  codeTheme(a, c, pal);
  t.CodeColors = a.side.theme;
  t.TableBorder = mixed(pal.divider, pal.textFaint, 0.25f);
  t.TableHeader = pal.chip;
  t.Checkbox = pal.accent;
  const float sizes[6] = {2, 1.5f, 1.25f, 1.05f, 0.95f, 0.9f};
  for (size_t i = 0; i < 6; i++) {
    mdv::HeadingStyle& h = t.Headings[i];
    h.Size = sizes[i];
    h.Weight = 600;
    h.Top = 1.5f;
    h.Bottom = 0.6f;
    // Headings of levels 1 and 2 get a rule beneath; level 6, at index 5, takes the muted colour
    // below.
    h.Rule = i < 2;
    if (i == 5) h.Color = pal.textMuted;
  }
  return t;
}

// Kinds are matched in capitals exactly. An unknown kind falls through to the note, as it does in
// alertColor and alertIcon, so title, colour and icon still agree.
std::string alertTitle(std::string_view kind) {
  const loc::Messages m = loc::Shown();
  if (kind == "TIP") return m.LookAlertTip();
  if (kind == "IMPORTANT") return m.LookAlertImportant();
  if (kind == "WARNING") return m.LookAlertWarning();
  if (kind == "CAUTION") return m.LookAlertCaution();
  return m.LookAlertNote();
}

ui::Color alertColor(const palette& pal, std::string_view kind) {
  // 15 percent of the palette's colour and 85 percent of the fixed green, which keeps a tip green
  // while leaning a little to the look in use.
  if (kind == "TIP") return mixed(pal.done, ui::Hex("#2da44e"), 0.85f);
  if (kind == "IMPORTANT") return mixed(pal.accent, ui::Hex("#8250df"), 0.8f);
  if (kind == "WARNING") return pal.attention;
  if (kind == "CAUTION") return pal.danger;
  return pal.accent;
}

namespace {

const ui::SVG& alertIcon(std::string_view kind) {
  if (kind == "TIP") return mdv::icon("tip.svg");
  if (kind == "IMPORTANT") return mdv::icon("important.svg");
  if (kind == "WARNING") return mdv::icon("warning.svg");
  if (kind == "CAUTION") return mdv::icon("caution.svg");
  return mdv::icon("note.svg");
}

}  // namespace

// Draws block i as an alert and returns true, or returns false before adding anything to the view,
// so the caller can draw an ordinary quote instead.
bool mdAlert(App&, ui::Context& c, const palette& pal, lookMD& r, mdv::parser::Document& d, int i) {
  const mdv::parser::Block& b = d.Block(i);
  if (b.Kind != mdv::parser::Quote) return false;
  const std::string& s = d.Source();
  const auto from = static_cast<size_t>(std::clamp(b.Start, 0, static_cast<int>(s.size())));
  // The lower bound is the start just clamped, so the length can't go negative: in a source of 10
  // bytes, a start of 12 and an end of 5 both become 10 and the quote is empty.
  const auto to = static_cast<size_t>(std::clamp(b.End, static_cast<int>(from), static_cast<int>(s.size())));
  auto alert = pv::alertOf(std::string_view(s).substr(from, to - from));
  if (!alert) return false;
  const ui::Color col = alertColor(pal, alert->kind);
  c.Key("alert");
  ui::Row(c).AlignItems(ui::Stretch).MarginY(4).FillWidth().Children([&] {
    ui::Box(c).Width(3).Shrink(0).Radius(1.5f).Background(col);
    ui::Column(c).Grow(1).MinWidth(0).Padding(2, 0, 2, 14).Gap(4).Children([&] {
      ui::Row(c).Gap(6).AlignItems(ui::Center).Children([&] {
        ui::Icon(c, alertIcon(alert->kind)).Size(15, 15).TextColor(col).Shrink(0);
        ui::Text(c, alertTitle(alert->kind)).FontSize(14).FontWeight(600).TextColor(col).SingleLine();
      });
      c.Key("body");
      // The body is built with the inner options, which carry no Block or HTML hook. An alert
      // nested in an alert is therefore not drawn as one, and mdAlert doesn't recurse.
      mdv::build(c, alert->body, &r.inner, false);
    });
  });
  return true;
}

// Called in every frame that builds the picture. The first call for a source starts its load;
// later ones find the stored entry and draw what it holds by then. A width of 0 means the HTML
// gave none.
void mdPicture(App& a, ui::Context& c, const palette& pal, lookMD& r, const std::string& src, const std::string& alt,
               int width) {
  auto& all = mdPicsOf();
  auto it = all.find(r.id);
  if (it == all.end()) {
    // Emptying the store also drops pictures of other open documents; they load again the next
    // time they are drawn.
    if (all.size() > picDocsMax) all.clear();
    it = all.emplace(r.id, std::map<std::string, std::shared_ptr<mdPic>>{}).first;
  }
  auto& pics = it->second;
  // One entry per source, so a picture used twice in a document is loaded once, and a failed one
  // is not tried again while its entry stays.
  auto [at, made] = pics.try_emplace(src);
  if (made) {
    at->second = std::make_shared<mdPic>();
    // The load must not keep the entry alive: if the store was emptied meanwhile, lock() gives
    // null and the late result is dropped.
    std::weak_ptr<mdPic> weak = at->second;
    a.go([&a, weak, load = r.opts.LoadImage, src] {
      base::Result<std::shared_ptr<const ui::ImageSource>> got =
          load ? load(src) : base::Result<std::shared_ptr<const ui::ImageSource>>(base::Err(pv::ErrUnreadable()));
      a.update([weak, got = std::move(got)] {
        auto p = weak.lock();
        if (!p) return;
        if (got) p->img = *got;
        else p->err = got.error().Message();
        p->done = true;
      });
    });
  }
  const mdPic& p = *at->second;
  if (p.img) {
    ui::Element im = ui::Image(c, *p.img);
    auto [w, h] = p.img->imageSize();
    // A given width wins over the picture's own, so a picture 30 wide with width 20 is drawn 20
    // wide. Both are held to the column's width below.
    if (w > 0 && h > 0) im.Width(width != 0 ? static_cast<float>(width) : w);
    im.MaxWidthPercent(100).Label(alt);
    return;
  }
  // Alt text "logo" gives "[logo]"; without it the source "img/gone.png" gives "[gone.png]".
  const std::string shown = "[" + (alt.empty() ? lastElement(src) : alt) + "]";
  ui::Row(c).PaddingY(2).PaddingX(6).Radius(4).Background(pal.chip).Children([&] {
    ui::Text(c, shown).FontSize(12).TextColor(pal.textFaint).SingleLine();
  });
}

// Pictures come first in one wrapping row and the text follows as one paragraph, wherever they
// stood in the block.
void mdHTML(App& a, ui::Context& c, const palette& pal, lookMD& r, const std::string& html) {
  const pv::htmlBlock b = pv::parseHTMLBlock(html);
  const ui::Align side = b.centred ? ui::Center : ui::Start;
  c.Key("html");
  ui::Column(c).Gap(8).AlignItems(side).FillWidth().Children([&] {
    if (!b.pictures.empty()) {
      c.Key("imgs");
      ui::Row(c).Gap(6).Wrap().Justify(side).FillWidth().Children([&] {
        for (size_t k = 0; k < b.pictures.size(); k++) {
          // Keyed by position, since the same source may occur twice in one block.
          c.Key(static_cast<int>(k));
          const pv::htmlPicture& pic = b.pictures[k];
          mdPicture(a, c, pal, r, pic.src, pic.alt, pic.width);
        }
      });
    }
    if (!b.text.empty()) {
      ui::Text(c, b.text).FontSize(14).TextColor(pal.text).LineHeight(1.6f).TextAlign(side);
    }
  });
}

// The root is worked out once. The loader keeps its own copies of both folders and touches no app
// state, so it can run in the background after the caller has returned.
mdv::ImageLoader docImages(const std::string& folder) {
  const std::string root = pv::docRoot(folder);
  return [folder, root](const std::string& src) -> base::Result<std::shared_ptr<const ui::ImageSource>> {
    // Every source passes through here before a file is read; one that may not load ends as an
    // error.
    auto path = pv::docImagePath(folder, root, src);
    if (!path) return base::Err(path.error());
    if (endsWithSVG(*path)) {
      auto data = readCapped(*path, mdMax);
      if (!data) return base::Err(data.error());
      auto svg = ui::ParseSVG(*data);
      if (!svg) return base::Err(svg.error());
      return std::shared_ptr<const ui::ImageSource>(std::make_shared<ui::SVG>(std::move(*svg)));
    }
    // The decode gets a context of its own, so closing the preview does not reach it.
    auto pic = pv::DecodeImage(pv::Context{}, *path, pictureBudget);
    if (!pic) return base::Err(pic.error());
    return pictureSource(*pic);
  };
}

void mdLink(App& a, const fileLookPtr& l, const std::string& url) {
  if (!l || !l->md) return;
  const std::string folder = folderOf(l->path);
  const pv::linkTarget t = pv::linkTargetOf(folder, url);
  switch (t.kind) {
    case pv::linkKind::anchor:
      l->md->opts.Anchor = t.target;
      // A second click on the same anchor leaves the target string unchanged; the higher version
      // is what marks it as a new request.
      l->md->opts.AnchorVersion++;
      break;
    case pv::linkKind::web:
      openExternal(a, t.target);
      break;
    case pv::linkKind::local:
      openPath(a, t.target, openFrom::pane);
      break;
    case pv::linkKind::none:
      break;
  }
}

// The order of the checks matters: a failed read leaves src empty as well, so the error has to be
// looked at before the empty text.
void mdView(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  lookMD* r = l->md.get();
  if (r == nullptr) {
    lookWaiting(a, c, pal, *l);
    return;
  }
  if (!r->err.empty()) {
    lookFailed(c, pal, r->err);
    return;
  }
  if (r->src.empty()) {
    if (!l->busy && l->size == 0) {
      lookFailed(c, pal, loc::Shown().LookEmpty());
    } else if (r->read) {
      ui::Box(c).Grow(1);  // a page whose text converts to nothing: no endless spinner
    } else {
      lookWaiting(a, c, pal, *l);
    }
    return;
  }
  // The options are built on the first draw and again when dark mode flips, not in each frame.
  if (r->opts.Theme == nullptr || pal.dark != r->dark) {
    r->dark = pal.dark;
    r->theme = mdTheme(a, c, pal);
    auto loader = docImages(folderOf(l->path));
    // The callback is stored inside the look's own options, so a strong pointer here would form a
    // cycle and the look would never be freed.
    std::weak_ptr<fileLook> weak = l;
    auto onLink = [&a, weak](const std::string& url) {
      // Deferred because mdLink may change the options that the builder is using at this moment.
      // The strong pointer keeps the look alive until it runs.
      if (auto lk = weak.lock()) a.defer_([&a, lk, url] { mdLink(a, lk, url); });
    };
    r->opts = mdv::Options{};
    r->opts.Theme = &r->theme;
    r->opts.LoadImage = loader;
    r->opts.OnLink = onLink;
    r->inner = mdv::Options{};
    r->inner.Theme = &r->theme;
    r->inner.LoadImage = loader;
    r->inner.OnLink = onLink;
    // A table cut to its first columns says so as the table preview says its cut.
    auto cut = [](int shown) { return loc::Shown().LookColumnsCapped(pv::groupDigits(shown)); };
    r->opts.ColumnsCut = cut;
    r->inner.ColumnsCut = cut;
    // The hooks run while this screen builds the view, so the frame's palette is at hand.
    r->opts.Block = [&a, r](ui::Context& cc, mdv::parser::Document& d, int i) {
      return r->pal != nullptr && mdAlert(a, cc, *r->pal, *r, d, i);
    };
    r->opts.HTML = [&a, r](ui::Context& cc, const std::string& html) {
      if (r->pal != nullptr) mdHTML(a, cc, *r->pal, *r, html);
    };
  }
  // Points at the caller's palette and holds for this call alone, hence the reset at the end; the
  // hooks check for null.
  r->pal = &pal;
  c.Key("md");
  ui::Element sc = ui::Scroll(c).TrackScroll(&r->scroll).Grow(1).MinHeight(0);
  const ui::Rect bounds = sc.Bounds();
  // Bounds without a height are skipped, so the last known height stays.
  if (bounds.H > 0) r->viewH = bounds.H;
  if (r->endAim >= 0 && !r->scroll.Scrolling()) {
    // Arrived where it aimed: aim again while the end moved on; a scroll of the person's
    // own in between ends the chase.
    const bool arrived = std::abs(r->scroll.Y - r->endAim) < 1;
    // Aimed at 1000 and stopped at 999.6, with the end now at 1200, the view glides on to 1200.
    // Had the end moved just to 1000.3, the chase would stop.
    if (arrived && r->scroll.MaxY > r->endAim + 0.5f) {
      r->endAim = r->scroll.MaxY;
      r->scroll.ScrollTo(0, r->endAim, ui::Smooth);
    } else {
      r->endAim = -1;
    }
  }
  // The frame after the glide's last one checks the end again.
  if (r->endAim >= 0) c.Invalidate();
  if (bounds.W > 0) {
    // 816 is the column's 760 plus 28 of padding on either side; the 56 below takes the padding
    // off again. Change them together.
    const float w = std::min(bounds.W, 816.0f);
    // Halving before the floor and doubling after gives an even number: a width of 500 yields 444
    // / 14 / 2.2 / 2 = 7.2, so 14. The full 816 yields 24, which is also the upper limit.
    float cols = 2 * std::floor((w - 56) / 14 / 2.2f / 2);
    cols = std::clamp(cols, 8.0f, 24.0f);
    if (cols != r->theme.TableMaxColumn) r->theme.TableMaxColumn = cols;
  }
  sc.Children([&] {
    ui::Column(c).Padding(24, 28, 40, 28).AlignItems(ui::Center).FillWidth().Children([&] {
      ui::Column(c).MaxWidth(760).AlignSelf(ui::Stretch).AlignItems(ui::Stretch).Children([&] {
        c.Key("doc");
        mdv::build(c, r->src, &r->opts, false);
      });
    });
  });
  r->pal = nullptr;
}

}  // namespace dravo::app
