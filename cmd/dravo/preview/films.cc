// The film and sound screens: a still of the film at a chosen moment with its seek bar,
// filmstrip and facts line; a sound file's cover, title and facts. Neither plays.

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/locales.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/preview/preview.h"
#include "internal/dravo/preview/errors.h"
#include "internal/dravo/preview/format.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/painter.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
namespace pv = dravo::preview;
using namespace std::chrono_literals;

namespace {

constexpr ui::Cursor cursorHand = 1;

// Searches the error and its chain of causes, as the missing tool may be wrapped in other errors.
// The pointer leads into err and is good only as long as err lives.
const pv::NoTool* noTool(const base::Error& err) {
  for (const base::Error* e = &err; e != nullptr; e = e->Cause()) {
    if (const auto* t = e->As<pv::NoTool>(); t != nullptr) return t;
  }
  return nullptr;
}

// A read can fail with an error or succeed with a null image; both become an empty optional, so
// callers have one case to test.
std::optional<ui::Bitmap> bitmapOf(const base::Result<std::shared_ptr<pv::Image>>& img) {
  if (!img || !*img) return std::nullopt;
  return ui::Bitmap(*img);
}

ui::Color black(uint8_t a) {
  ui::Color c;
  c.A = a;
  return c;
}

ui::Color white(uint8_t a) {
  ui::Color c;
  c.R = c.G = c.B = 255;
  c.A = a;
  return c;
}

}  // namespace

// A missing tool is looked for first, since its message names the tool; other errors get the
// general preview texts.
std::string mediaMessage(const base::Error& err) {
  if (const pv::NoTool* t = noTool(err)) return loc::Shown().LookNoFfmpeg(t->Name());
  return lookErrText(err);
}

// Gathers the words in the shown language for the pv functions that write the facts. The codec is
// not known yet, so the marker {codec} is passed in its place and stays in the sound text.
pv::mediaWords mediaTexts() {
  const loc::Messages m = loc::Shown();
  pv::mediaWords w;
  w.sound = m.LookSound("{codec}");
  w.noSound = m.LookNoSound();
  w.length = m.LookFactLength();
  w.codec = m.LookFactCodec();
  w.sampleRate = m.LookFactSampleRate();
  w.channels = m.LookFactChannels();
  w.bitRate = m.LookFactBitRate();
  w.date = m.LookFactDate();
  w.track = m.LookFactTrack();
  w.genre = m.LookFactGenre();
  w.albumArtist = m.LookFactAlbumArtist();
  w.mono = m.LookMono();
  w.stereo = m.LookStereo();
  return w;
}

// --- Film ----------------------------------------------------------------------------------

void startFilm(App& a, const fileLookPtr& l) {
  // A film without facts or error goes on to the read: keepPlace leaves one like that, holding
  // just a carried reader, and it is kept rather than replaced.
  if (l->film && (l->film->facts || !l->film->err.empty())) return;
  if (!l->film) l->film = std::make_unique<lookFilm>();
  a.go([&a, l, ctx = l->ctx, path = l->path] {
    auto got = pv::MediaFacts(ctx, path);
    // A preview closed during the read has no use for the answer, so nothing is posted.
    if (ctx.Done()) return;
    a.update([&a, l, got = std::move(got)]() mutable {
      if (!l->live() || !l->film) return;
      lookFilm& f = *l->film;
      if (!got) {
        f.err = mediaMessage(got.error());
        return;
      }
      f.facts = std::make_shared<const pv::Facts>(std::move(*got));
      l->mark(a, "facts");
      // The reader must know the length before filmRead asks it whether a frame is due.
      f.rd.start(f.facts->DurationMs);
      filmRead(a, l);
    });
  });
}

namespace {

// The read filmReader marked as running, at its latest wish.
void frameRead(App& a, const fileLookPtr& l) {
  // The moment is fixed here for the whole read, while want() can move on with further seeks.
  // Callers come here after next(), seek() or done() has returned true, which keeps the decision
  // to read in the reader.
  const int64_t at = l->film->rd.want();
  a.go([&a, l, ctx = l->ctx, path = l->path, at] {
    auto got = pv::Frame(ctx, path, at, pv::filmFramePx);
    std::optional<ui::Bitmap> bm = bitmapOf(got);
    std::string failed;
    // A missing tool is named; every other failure, a null image included, gets the plain text
    // that there is no frame.
    if (!bm) failed = !got && noTool(got.error()) != nullptr ? mediaMessage(got.error()) : loc::Shown().LookNoFrame();
    a.update([&a, l, at, bm = std::move(bm), failed = std::move(failed)] {
      if (!l->film) return;
      lookFilm& f = *l->film;
      // The reader is told of the end before the live() test, and for a closed preview it is told
      // that no frame was shown. Its answer says whether the wish has moved in the meantime.
      const bool again = f.rd.done(at, bm.has_value() && l->live());
      if (!l->live()) return;
      if (!bm) {
        // The last good frame is left in place, and filmView shows this text only when there is no
        // frame.
        f.failed = failed;
      } else {
        f.failed.clear();
        f.frame = *bm;
        l->mark(a, "frame");
      }
      // The user moved while this one was read.
      if (again) frameRead(a, l);
    });
  });
}

}  // namespace

// Starts the read that is due without a new wish, as after the facts have come in.
void filmRead(App& a, const fileLookPtr& l) {
  if (!l->film || !l->film->facts) return;
  if (l->film->rd.next()) frameRead(a, l);
}

// The buttons, the track, the strip and the scroll wheel all seek through here. When seek()
// returns false no task is started; a wish that moves during a read is taken up when that read
// ends.
void filmSeek(App& a, const fileLookPtr& l, int64_t ms) {
  if (!l || !l->film || !l->film->facts) return;
  if (l->film->rd.seek(ms)) frameRead(a, l);
}

// Reads the strip once per preview: stripReading keeps a second task from starting beside the
// first, and stripRead keeps a finished strip from being read again. The pictures are read one
// after another and posted singly, so the strip fills from the left.
void readStrip(App& a, const fileLookPtr& l) {
  if (!l || !l->film || !l->film->facts) return;
  lookFilm& f = *l->film;
  if (f.stripReading || f.stripRead) return;
  f.stripReading = true;
  a.go([&a, l, ctx = l->ctx, path = l->path, length = f.facts->DurationMs] {
    for (int i = 0; i < pv::filmStripPics; i++) {
      if (ctx.Done()) return;
      auto got = pv::Frame(ctx, path, pv::stripAt(length, i), pv::filmStripPx);
      // Tested again after the read, so that a picture finished after the stop is not posted.
      if (ctx.Done()) return;
      // A picture that cannot be read leaves its place dark, and the strip still counts as read at
      // the end.
      if (auto bm = bitmapOf(got)) {
        a.update([l, i, bm = std::move(*bm)] {
          if (l->live() && l->film) l->film->stripPics[static_cast<size_t>(i)] = bm;
        });
      }
    }
    a.update([l] {
      if (!l->film) return;
      l->film->stripReading = false;
      l->film->stripRead = true;
    });
  });
}

// Needs the facts to be there, which filmView has checked before it calls this.
void filmStrip(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  lookFilm& f = *l->film;
  const int64_t length = f.facts->DurationMs;
  c.Key("strip");
  ui::Row(c).Height(72).Shrink(0).Padding(8, 10, 0, 10).Gap(6).Children([&] {
    for (int i = 0; i < pv::filmStripPics; i++) {
      const int64_t at = pv::stripAt(length, i);
      const std::string when = pv::filmClock(at);
      c.Key(i);
      // Growing from a basis of 0 gives the pictures equal widths, whatever the width of the row.
      ui::Element b = ui::Box(c)
                          .Grow(1)
                          .Basis(0)
                          .MinWidth(0)
                          .Radius(6)
                          .Clip()
                          .Background(black(217))
                          .Cursor(cursorHand)
                          .Label(loc::Shown().LookGoToTime(when));
      // The border follows the frame that is shown, not the one wished for, and is absent until a
      // first frame has come.
      if (f.rd.shown() && pv::stripMarked(length, f.rd.at(), i)) b.Border(2, pal.accent);
      // The draw closure takes its own copy, so it does not depend on the preview's state when it
      // runs.
      const ui::Bitmap bm = f.stripPics[static_cast<size_t>(i)];
      if (bm.image()) {
        b.Draw([bm](ui::Painter& p, ui::Rect r) { p.Clip(r, 6, [&] { p.Image(bm, r, ui::Cover); }); });
      }
      ui::Tooltip(b, when);
      if (b.Clicked()) filmSeek(a, l, at);
    }
  });
}

void filmBar(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  lookFilm& f = *l->film;
  const loc::Messages m = loc::Shown();
  // At least 1, because the track positions below are divided by it and a film may report a length
  // of 0.
  const int64_t length = std::max<int64_t>(f.facts->DurationMs, 1);
  c.Key("film-bar");
  ui::Row(c).Height(40).Shrink(0).PaddingX(10).Gap(10).AlignItems(ui::Align::Center).Children([&] {
    // Both buttons step from the wished moment, not from the shown frame, so quick presses add up
    // while a frame is being read. With a step of 5000 ms, two presses forward from 10000 ask for
    // 20000.
    iconButton(c, "film-back", chevronLeftIcon(), m.LookBack5(), pal, [&a, l] {
      if (l->film && l->film->facts) filmSeek(a, l, l->film->rd.want() - pv::filmStep(l->film->facts->DurationMs));
    });
    iconButton(c, "film-on", chevronIcon(), m.LookOn5(), pal, [&a, l] {
      if (l->film && l->film->facts) filmSeek(a, l, l->film->rd.want() + pv::filmStep(l->film->facts->DurationMs));
    });
    ui::Text(c, pv::filmClock(std::max<int64_t>(f.rd.want(), 0)))
        .FontSize(12)
        .FontFeatures("tnum")
        .TextColor(pal.text)
        .SingleLine()
        .Shrink(0);
    c.Key("track");
    ui::Element track = ui::Box(c).Grow(1).Height(24).Cursor(cursorHand).Label(m.LookFactLength());
    const ui::Rect tr = track.Bounds();
    auto [pt, over] = track.PointerPosition();
    // Pressed() is tested as well as Clicked(), so dragging along the track keeps seeking while
    // the button is down. A position that gives no moment is ignored.
    if (track.Pressed() || track.Clicked()) {
      if (auto ms = pv::filmTrackMs(f.facts->DurationMs, pt.X, tr.W)) filmSeek(a, l, *ms);
    }
    if (over && tr.W > 0) {
      if (auto ms = pv::filmTrackMs(f.facts->DurationMs, pt.X, tr.W)) ui::Tooltip(track, pv::filmClock(*ms));
    }
    // The filled part shows where the visible frame is and the knob where the user wants to be. In
    // a film of 120000 ms, a frame at 30000 and a wish of 60000 fill a quarter and put the knob at
    // the middle.
    const float atK = f.rd.shown() ? static_cast<float>(std::max<int64_t>(f.rd.at(), 0)) / static_cast<float>(length) : 0;
    const float wantK = static_cast<float>(std::max<int64_t>(f.rd.want(), 0)) / static_cast<float>(length);
    const float hover = over ? pt.X : -1;
    track.Draw([pal, atK, wantK, hover](ui::Painter& p, ui::Rect r) {
      const float mid = r.Y + r.H / 2;
      p.Fill(ui::Rect{r.X, mid - 2, r.W, 4}, pal.chip, 2);
      p.Fill(ui::Rect{r.X, mid - 2, r.W * std::clamp(atK, 0.0f, 1.0f), 4}, pal.textMuted, 2);
      if (hover >= 0) p.Fill(ui::Rect{r.X + hover - 0.5f, mid - 6, 1, 12}, pal.textFaint);
      // The knob is centred on the wish, so at either end half of its 12 pixels lies outside the
      // track.
      const float kx = r.X + r.W * std::clamp(wantK, 0.0f, 1.0f);
      p.Fill(ui::Rect{kx - 6, mid - 6, 12, 12}, pal.text, 6);
    });
    ui::Text(c, pv::filmClock(f.facts->DurationMs))
        .FontSize(12)
        .FontFeatures("tnum")
        .TextColor(pal.textMuted)
        .SingleLine()
        .Shrink(0);
    iconButton(c, "film-strip", stripIcon(), f.strip ? m.LookHideStrip() : m.LookShowStrip(), pal, [&a, l] {
      if (!l->film) return;
      l->film->strip = !l->film->strip;
      // Showing the strip asks for its pictures; readStrip ignores the request if they are read or
      // on their way.
      if (l->film->strip) readStrip(a, l);
    });
  });
}

// Passes through waiting, failed and shown in that order. Everything below the error test may rely
// on the facts, though the handlers, which run later, test them again.
void filmView(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  if (!l->film) startFilm(a, l);
  lookFilm* fp = l->film.get();
  if (fp == nullptr || (!fp->facts && fp->err.empty())) {
    lookWaiting(a, c, pal, *l);
    return;
  }
  if (!fp->err.empty()) {
    lookFailed(c, pal, fp->err);
    return;
  }
  lookFilm& f = *fp;
  c.Key("film");
  ui::Column(c).Grow(1).MinHeight(0).AlignItems(ui::Align::Stretch).Children([&] {
    c.Key("frame");
    ui::Element area = ui::Box(c).Grow(1).MinHeight(0).Clip().Background(black(235));
    // Scrolling over the picture moves through the film, again from the wished moment. Other input
    // returns false and is left unhandled here.
    area.HandleInput([&a, l](const ui::InputEvent& e) {
      if (e.Kind != ui::InputScroll || !l->film || !l->film->facts) return false;
      filmSeek(a, l, pv::filmScrollMs(l->film->rd.want(), l->film->facts->DurationMs, e.DY, e.Precise));
      return true;
    });
    const ui::Bitmap bm = f.frame;
    // Once there is a frame it stays up during later reads; the spinner and the failure text
    // belong to the time before the first one.
    if (bm.image()) {
      area.Draw([bm](ui::Painter& p, ui::Rect r) { p.Image(bm, r, ui::Contain); });
    } else {
      area.Children([&] {
        if (!f.failed.empty()) {
          ui::Column(c).Absolute().Left(0).Right(0).Top(0).Bottom(0).Center().Padding(16).Children([&] {
            ui::Text(c, f.failed).FontSize(13).TextColor(white(179)).TextAlign(ui::Align::Center);
          });
        }
        if (f.rd.reading()) {
          ui::Column(c).Absolute().Left(0).Right(0).Top(0).Bottom(0).Center().Children([&] { ui::Spinner(c); });
        }
      });
    }
    if (f.strip) filmStrip(a, c, pal, l);
    filmBar(a, c, pal, l);
    c.Key("film-facts");
    ui::Row(c).Height(28).Shrink(0).PaddingX(14).AlignItems(ui::Align::Center).Children([&] {
      ui::Text(c, pv::filmFactsLine(*f.facts, mediaTexts()))
          .FontSize(12)
          .TextColor(pal.textFaint)
          .SingleLine()
          .Ellipsis("…")
          .MinWidth(0);
    });
  });
}

// --- Sound ---------------------------------------------------------------------------------

void startAudio(App& a, const fileLookPtr& l) {
  // One task reads the facts and then the cover. The facts are posted first, so the title and
  // table do not wait for the picture.
  if (l->audio) return;
  l->audio = std::make_unique<lookAudio>();
  a.go([&a, l, ctx = l->ctx, path = l->path] {
    auto got = pv::MediaFacts(ctx, path);
    if (ctx.Done()) return;
    const bool cover = got && got->Cover;
    std::optional<pv::Facts> facts;
    std::string err;
    if (got) {
      facts = *got;
    } else {
      err = mediaMessage(got.error());
    }
    a.update([&a, l, facts = std::move(facts), err = std::move(err)]() mutable {
      if (!l->live() || !l->audio) return;
      if (!facts) {
        l->audio->err = err;
        return;
      }
      l->audio->facts = std::make_shared<const pv::Facts>(std::move(*facts));
      l->mark(a, "facts");
    });
    if (!cover) return;
    // The cover is an extra, so its read is limited to ten seconds. If it fails or runs out of
    // time no message is shown and the note icon stays.
    const pv::Context limited = kelvo::childproc::WithTimeout(ctx, 10s);
    auto pic = pv::Frame(limited, path, 0, pv::coverPx);
    if (auto bm = bitmapOf(pic)) {
      a.update([l, bm = std::move(*bm)] {
        if (l->audio) l->audio->cover = bm;
      });
    }
  });
}

void audioView(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  if (!l->audio) startAudio(a, l);
  lookAudio* au = l->audio.get();
  if (au == nullptr || (!au->facts && au->err.empty())) {
    lookWaiting(a, c, pal, *l);
    return;
  }
  if (!au->err.empty()) {
    lookFailed(c, pal, au->err);
    return;
  }
  const pv::Facts& f = *au->facts;
  // The pair is kept in a local because title and under refer into it. The file's name goes in
  // along with the facts, and the second line may be empty.
  const std::pair<std::string, std::string> titled = pv::audioTitle(f, l->name);
  const std::string& title = titled.first;
  const std::string& under = titled.second;
  c.Key("audio");
  ui::Scroll(c).Grow(1).MinHeight(0).Children([&] {
    ui::Column(c).Padding(28, 24, 28, 24).Gap(16).AlignItems(ui::Align::Center).Children([&] {
      c.Key("cover");
      ui::Element box = raised(ui::Box(c).Size(220, 220).Radius(12).Clip().Background(pal.chip).Center(), pal);
      // Empty until the cover arrives, which may be well after the facts, or never.
      const ui::Bitmap bm = au->cover;
      if (bm.image()) {
        box.Draw([bm](ui::Painter& p, ui::Rect r) { p.Clip(r, 12, [&] { p.Image(bm, r, ui::Cover); }); });
      } else {
        box.Children([&] { ui::Icon(c, noteIcon()).Size(64, 64).TextColor(pal.textFaint); });
      }
      ui::Column(c).Gap(4).AlignItems(ui::Align::Center).MaxWidth(420).Children([&] {
        ui::Text(c, title)
            .FontSize(15)
            .FontWeight(600)
            .TextColor(pal.text)
            .TextAlign(ui::Align::Center)
            .MaxLines(2)
            .Ellipsis("…");
        if (!under.empty()) {
          ui::Text(c, under)
              .FontSize(13)
              .TextColor(pal.textMuted)
              .TextAlign(ui::Align::Center)
              .MaxLines(2)
              .Ellipsis("…");
        }
      });
      ui::Column(c).AlignSelf(ui::Align::Stretch).AlignItems(ui::Align::Center).Children([&] {
        factsTable(c, pal, pv::audioRows(f, mediaTexts()), 420);
      });
    });
  });
}

}  // namespace dravo::app
