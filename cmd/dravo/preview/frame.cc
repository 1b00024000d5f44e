/*
 * Opens a file preview, follows it through its life and draws the card around it. openLook reads
 * the file's details and first bytes in a task, and its update settles the kind and calls
 * startLook, which starts the reading for the current view. lookBody then picks the screen by the
 * same view and kind, so a new kind needs a case in both switches. checkLook compares the file
 * with what was read and swaps in a fresh preview when it has changed. Tasks hand their results
 * back through a.update, where the state is tested before it is used.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/log.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/start.h"
#include "cmd/dravo/locales/locales.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/look/frame.h"
#include "cmd/dravo/preview/preview.h"
#include "internal/dravo/preview/errors.h"
#include "internal/dravo/preview/format.h"
#include "internal/memtrim/memtrim.h"
#include "internal/session/preview.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
namespace pv = dravo::preview;
using namespace std::chrono_literals;

namespace {

// For texts whose key is worked out at run time, by the pv functions that map errors, kinds and
// views to keys.
std::string catalogText(std::string_view key) { return loc::Catalog()->Format(loc::Shown().locale, key); }

// Read once at program start, so a later change of the variable has no effect. Set but empty
// counts as off.
const bool tracing = [] {
  const char* v = std::getenv("DRAVO_LOOK_TRACE");
  return v != nullptr && *v != '\0';
}();

}  // namespace

bool lookTracing() { return tracing; }

// --- Texts ---------------------------------------------------------------------------------

std::string lookErrText(const base::Error& err) {
  // The text for a missing tool needs the tool's name, which may sit deeper in the chain of
  // causes. If no cause carries one, the plain text for the key is used.
  const std::string_view key = pv::lookErrKey(err);
  if (key == "lookNoTool") {
    for (const base::Error* e = &err; e != nullptr; e = e->Cause()) {
      if (const auto* t = e->As<pv::NoTool>(); t != nullptr) return loc::Shown().LookNoTool(t->Name());
    }
  }
  return catalogText(key);
}

std::string kindName(pv::Kind k) { return catalogText(pv::kindNameKey(k)); }

std::string viewName(pv::Kind k, pv::LookView v) { return catalogText(pv::viewNameKey(k, v)); }

// Joins the words with single spaces and trims both ends, so "a \n\tb " becomes "a b". Text
// without a line break or tab comes back untouched, which means that "a  b" keeps its two spaces.
std::string oneLineText(std::string_view s) {
  if (s.find_first_of("\n\r\t") == std::string_view::npos) return std::string(s);
  std::string out;
  size_t i = 0;
  auto space = [](char ch) { return ch == ' ' || ch == '\n' || ch == '\r' || ch == '\t' || ch == '\f' || ch == '\v'; };
  while (i < s.size()) {
    while (i < s.size() && space(s[i])) i++;
    size_t j = i;
    while (j < s.size() && !space(s[j])) j++;
    if (j > i) {
      if (!out.empty()) out += ' ';
      out.append(s.substr(i, j - i));
    }
    i = j;
  }
  return out;
}

// Prefers the font from the settings, then the Nerd Font if the app's fonts are loaded, then the
// system's monospace.
std::string monoFamily(App& a) {
  std::string f = usableFamily(a.set.FontFamily);
  if (!f.empty()) return f;
  return fontsLoaded() ? "JetBrainsMono Nerd Font Mono" : "monospace";
}

// --- Reading -------------------------------------------------------------------------------

std::string readHead(const std::string& path, size_t n) {
  // A failure gives an empty string, the same as an empty file; openLook then detects the kind
  // with no bytes to go by.
  auto got = pv::readRegularHead(path, static_cast<int64_t>(n));
  if (!got) return {};
  return std::move(got->first);
}

// The limit is applied twice. The size from Stat spares reading a file that is clearly too large,
// and the limit on the read itself holds if the file grows in between. Both cases give the same
// message.
base::Result<std::string> readCapped(const std::string& path, int64_t limit) {
  auto st = base::Stat(path);
  if (!st) return base::Err(st.error());
  if (st->size > limit) return base::Err(pv::lookError(std::string(pv::lookTooLargeText)));
  auto got = pv::readRegular(path, limit);
  if (!got) {
    if (got.error().Is(pv::ErrTooLarge())) return base::Err(pv::lookError(std::string(pv::lookTooLargeText)));
    return base::Err(got.error());
  }
  return std::move(*got);
}

// --- The preview's life --------------------------------------------------------------------

bool fileLook::wantsText() const { return detected && current() == pv::LookView::Source && size <= pv::editorMax; }

// Logs how long after opening a stage was reached, and each stage only once per preview, as marked
// keeps the names already seen. 12345 microseconds is written as 12.3 ms.
void fileLook::mark(App& a, std::string_view what) {
  if (!tracing) return;
  if (!marked.emplace(what).second) return;
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(a.clock().Now() - since).count();
  base::Logf("look %s %s %.1f ms", name, std::string(what), static_cast<double>(us) / 1000.0);
}

// May be called more than once; just the first call does anything. The stop is requested before
// the files are closed, so that running tasks can see it before their file goes away.
void fileLook::close() {
  if (closed) return;
  closed = true;
  stop.request_stop();
  if (hex && hex->f) hex->f->Close();
  if (big && big->tf) big->tf->Close();
  if (pdf) {
    // Each page request has its own cancel, and all are cancelled and dropped before the document
    // is closed.
    for (auto& [i, ask] : pdf->asks) {
      if (ask.cancel) ask.cancel->cancel();
    }
    pdf->asks.clear();
    if (pdf->doc) pdf->doc->Close();
  }
  if (img && img->player) img->player->Close();
  // Comes last, after the open files and the player have been closed.
  kelvo::memtrim::Request();
}

namespace {

// Why a file could not be looked up, in the preview's words: a link that leads round in a
// loop is not a file that is gone, and any other failure (a folder on the way that cannot be
// searched, a name too long) is said as the system says it.
std::string lookupFailed(const base::Error& e) {
  const int n = base::ErrnoOf(e);
  if (n == ELOOP) return loc::Shown().FilesLinkLoop();
  // An error that carries no errno is also told as a file that is gone.
  if (n == 0 || n == ENOENT || n == ENOTDIR) return loc::Shown().FilesGone();
  return e.Message();
}

// Trailing slashes are dropped first, so "/a/b/" gives "b" and not an empty name.
std::string baseName(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

// Returns at once with an empty preview marked busy; size, kind and error are filled in by the
// update. Until detected is set, lookBody draws the waiting screen or the error.
fileLookPtr openLook(App& a, const std::string& path) {
  auto l = std::make_shared<fileLook>();
  l->path = path;
  l->name = baseName(path);
  l->ctx.stop = l->stop.get_token();
  // Ties the preview to the app's own stop, so quitting ends its tasks as close() does. The
  // callback holds a plain pointer to stop: it is stored inside the preview, and a shared pointer
  // there would keep the preview alive for good.
  l->untilQuit.emplace(a.taskStop(), std::function<void()>([s = &l->stop] { s->request_stop(); }));
  l->busy = true;
  l->since = a.clock().Now();
  a.go([&a, l, path, ctx = l->ctx] {
    auto st = base::Stat(path);
    std::string head;
    // A folder has no bytes to read, so its head stays empty.
    if (st && !st->IsDir()) head = readHead(path, pv::headSize);
    if (ctx.Done()) return;
    a.update([&a, l, st = std::move(st), head = std::move(head)] {
      if (!l->live()) return;
      l->busy = false;
      if (!st) {
        l->err = lookupFailed(st.error());
        return;
      }
      l->size = st->size;
      l->mod = st->mtime;
      l->mode = st->mode;
      l->kind = pv::Detect(l->name, head);
      l->utf16 = l->kind == pv::Kind::Text && pv::IsUTF16(head);
      // Text in a legacy encoding (no NUL, not UTF-8) stays text: the editor keeps its bytes.
      if (l->kind == pv::Kind::Binary && head.substr(0, 8000).find('\0') == std::string::npos) l->kind = pv::Kind::Text;
      // Text too large for the editor starts on the first view, even when keepPlace has carried
      // over another one.
      if (l->kind == pv::Kind::Text && l->size > pv::editorMax) l->view = 0;
      // Has to be set before startLook, which returns at once without it.
      l->detected = true;
      l->mark(a, "detected " + std::string(pv::String(l->kind)));
      startLook(a, l);
    });
  });
  return l;
}

// Runs after detection and again at each change of view, so a loader is called anew when the user
// comes back to its view. startBig, startFilm and startAudio return early when their work is
// already done.
void startLook(App& a, const fileLookPtr& l) {
  if (!l || !l->detected || l->closed) return;
  using enum pv::LookView;
  switch (l->current()) {
    case Source:  // the side viewer's editor shows texts; larger ones have their own screen
      if (l->size > pv::editorMax) startBig(a, l);
      return;
    case Details:
      return;
    case Hex:
      startHex(a, l);
      return;
    // Only this view depends on the kind; the others have returned above.
    case Preview:
      break;
  }
  switch (l->kind) {
    case pv::Kind::Image:
    case pv::Kind::Animation:
      startImage(a, l);
      break;
    case pv::Kind::SVG:
      startSVG(a, l);
      break;
    case pv::Kind::Table:
      startTable(a, l);
      break;
    case pv::Kind::JSON:
      startJSON(a, l);
      break;
    case pv::Kind::Archive:
      startArchive(a, l);
      break;
    case pv::Kind::Font:
      startFont(a, l);
      break;
    case pv::Kind::Markdown:
    case pv::Kind::HTML:
      startMD(a, l);
      break;
    case pv::Kind::PDF:
      startPDF(a, l);
      break;
    case pv::Kind::Video:
      startFilm(a, l);
      break;
    case pv::Kind::Audio:
      startAudio(a, l);
      break;
    default:
      break;
  }
}

// The index goes through wrapView before it is stored, against the same list of views that lookBar
// draws. Choosing the view already shown does nothing, so no loader runs again.
void setView(App& a, const fileLookPtr& l, int i) {
  if (!l) return;
  const int n = static_cast<int>(pv::views(l->kind, l->size).size());
  const int to = pv::wrapView(i, n);
  if (to == l->view) return;
  l->view = to;
  startLook(a, l);
}

// Called on a preview that openLook has just returned, before its details are in. It sets up just
// the place, and the loaders add the rest later: the film gets a reader without facts, the
// document a page without a file.
void keepPlace(const fileLook& old, fileLook& next) {
  next.view = old.view;
  if (old.film) {
    next.film = std::make_unique<lookFilm>();
    next.film->rd = old.film->rd.carried();
  }
  if (old.pdf) {
    next.pdf = std::make_unique<lookPDF>();
    // keep counts pages from 1 and page from 0, so index 4 is kept as 5. If the old document never
    // opened, the page it was itself given is passed on, so that two changes in a row do not lose
    // the place.
    next.pdf->keep = old.pdf->doc ? old.pdf->page + 1 : old.pdf->keep;
    next.pdf->zoomK = old.pdf->zoomK;
    next.pdf->fitPage = old.pdf->fitPage;
  }
}

// Looks whether the file has changed since it was read, one check at a time. The holder is held
// weakly, so a check under way does not keep a viewer that has gone.
void checkLook(App& a, const std::shared_ptr<lookHolder>& fv) {
  if (!fv || !fv->look) return;
  fileLookPtr l = fv->look;
  if (!l->detected || l->checking) return;
  l->checking = true;
  std::weak_ptr<lookHolder> weak = fv;
  a.go([&a, l, weak, path = l->path] {
    auto st = base::Stat(path);
    a.update([&a, l, weak, st = std::move(st)] {
      // Cleared before any of the returns below; otherwise no later check could start for this
      // preview.
      l->checking = false;
      auto holder = weak.lock();
      // By now the viewer may be gone, show another file or have closed this one, and then the
      // answer has no place to go.
      if (!holder || holder->look != l || l->closed) return;
      if (!st) {
        l->err = lookupFailed(st.error());
        return;
      }
      if (st->mtime == l->mod && st->size == l->size) return;
      // The new preview takes over the place before the old one is closed, and the holder is
      // switched last.
      fileLookPtr next = openLook(a, l->path);
      keepPlace(*l, *next);
      l->close();
      holder->look = next;
    });
  });
}

void lookWrote(const std::shared_ptr<lookHolder>& fv, int64_t size) {
  if (!fv || !fv->look || !fv->look->detected || fv->look->closed) return;
  // Only the size: the time it keeps still differs from the file's, so a check finds it new.
  fv->look->size = size;
}

// --- Drawing -------------------------------------------------------------------------------

void lookWaiting(App& a, ui::Context& c, const palette& pal, const fileLook& l) {
  const base::Duration waited = a.clock().Now() - l.since;
  if (waited < 150ms) {
    ui::Box(c).Grow(1);
    c.After(150ms - waited);
    return;
  }
  ui::Column(c).Grow(1).Center().Gap(10).Children([&] {
    ui::Spinner(c);
    ui::Text(c, loc::Shown().LookReading(l.name)).FontSize(12).TextColor(pal.textFaint).SingleLine();
  });
}

void lookFailed(ui::Context& c, const palette& pal, std::string_view msg) {
  ui::Column(c).Grow(1).Center().Gap(6).Padding(24).Children([&] {
    ui::Text(c, msg)
        .FontSize(13)
        .FontWeight(500)
        .TextColor(pal.textMuted)
        .TextAlign(ui::Align::Center)
        .MaxWidth(360)
        .LineHeight(1.4f);
  });
}

void lookBody(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  if (!l) return;
  using enum pv::LookView;
  const pv::LookView v = l->current();
  // Before detection an error is all there is to show. Afterwards it covers the Preview view
  // alone, and the source, hex and details views stay open to the user.
  if (!l->err.empty() && (!l->detected || v == Preview)) {
    emptyBlock(c, pal, nullptr, l->err, "", false, nullptr);
    return;
  }
  if (!l->detected) {
    lookWaiting(a, c, pal, *l);
    return;
  }
  switch (v) {
    case Source:
      if (l->size > pv::editorMax) {
        bigView(a, c, pal, l);
      } else {
        lookFailed(c, pal, loc::Shown().LookTooLarge());
      }
      return;
    case Hex:
      hexView(a, c, pal, l);
      return;
    case Details:
      detailsView(a, c, pal, l);
      return;
    case Preview:
      break;
  }
  switch (l->kind) {
    case pv::Kind::Image:
    case pv::Kind::Animation:
    case pv::Kind::SVG:
      imageView(a, c, pal, l);
      break;
    case pv::Kind::Table:
      tableView(a, c, pal, l);
      break;
    case pv::Kind::JSON:
      jsonView(a, c, pal, l);
      break;
    case pv::Kind::Archive:
      archiveView(a, c, pal, l);
      break;
    case pv::Kind::Font:
      fontView(a, c, pal, l);
      break;
    case pv::Kind::Markdown:
    case pv::Kind::HTML:
      mdView(a, c, pal, l);
      break;
    case pv::Kind::PDF:
      pdfView(a, c, pal, l);
      break;
    case pv::Kind::Video:
      filmView(a, c, pal, l);
      break;
    case pv::Kind::Audio:
      audioView(a, c, pal, l);
      break;
    default:
      // Screens this build does not have yet: what the file is, rather than a blank card.
      detailsView(a, c, pal, l);
      break;
  }
}

// Collects the parts that are known so far and joins them with dots, so the line grows as the
// loaders finish. The size comes last and is there in every view.
std::string lookMeta(const fileLook& l) {
  if (!l.detected) return {};
  std::vector<std::string> parts;
  const loc::Messages m = loc::Shown();
  const pv::LookView v = l.current();
  if (v == pv::LookView::Preview) {
    if (l.pdf && l.pdf->doc) {
      parts.push_back(m.LookPageOf(std::to_string(l.pdf->page + 1), std::to_string(l.pdf->pages)));
      // Rounded to a whole percent: a zoom of 0.667 gives 67%.
      parts.push_back(std::to_string(static_cast<int>(l.pdf->shownZoom * 100 + 0.5f)) + "%");
    } else if (l.img && l.img->z.w > 0) {
      // The width is above 0 once the picture's size is known. The frame count is added for more
      // than one frame, and the zoom once one has been set.
      parts.push_back(std::to_string(l.img->z.w) + " × " + std::to_string(l.img->z.h));
      if (l.img->frames > 1) parts.push_back(m.LookFrames(l.img->frames));
      if (l.img->shown > 0) parts.push_back(std::to_string(static_cast<int>(l.img->shown * 100 + 0.5f)) + "%");
    } else if (l.film && l.film->facts) {
      parts.push_back(pv::filmClock(std::max<int64_t>(l.film->rd.want(), 0)) + " / " +
                      pv::filmClock(l.film->facts->DurationMs));
    } else if (l.table && l.table->data) {
      parts.push_back(m.LookRows(static_cast<int64_t>(l.table->data->RowCount())));
      parts.push_back(m.LookColumns(static_cast<int64_t>(l.table->data->Header.size())));
    } else if (l.arc && l.arc->tree) {
      parts.push_back(m.LookEntries(static_cast<int64_t>(l.arc->tree->listed)));
    }
  } else if (v == pv::LookView::Source && l.big && l.big->tf) {
    const auto n = l.big->tf->Count();
    // The number of lines is given when it is final; until then the text just says that counting
    // goes on.
    parts.push_back(n.done ? m.LookLines(n.lines) : m.LookCountingLines());
  }
  parts.push_back(pv::sizeText(l.size));
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += " · ";
    out += p;
  }
  return out;
}

void lookBar(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  if (!l || !l->detected) return;
  const std::vector<pv::LookView> vs = pv::views(l->kind, l->size);
  // The stored view may lie outside the list, so the value used for the highlight is clamped to
  // it.
  const int cur = std::min(std::max(l->view, 0), static_cast<int>(vs.size()) - 1);
  c.Key("look-bar");
  ui::Row(c).Height(32).Shrink(0).PaddingX(12).Gap(2).AlignItems(ui::Align::Center).Children([&] {
    for (size_t i = 0; i < vs.size(); i++) {
      const std::string name = viewName(l->kind, vs[i]);
      c.Key("view-" + name);
      ui::Element b = ui::Row(c).Height(24).PaddingX(8).Radius(6).Center().Shrink(0);
      const bool on = static_cast<int>(i) == cur;
      ui::Color fg = pal.textMuted;
      if (on) {
        b.Background(pal.rowSelected);
        chosen(b, pal);
        fg = pal.text;
      } else if (b.Hovered()) {
        b.Background(pal.rowHover);
        fg = pal.text;
      }
      b.Children([&] { ui::Text(c, name).FontSize(12).FontWeight(500).TextColor(fg).SingleLine(); });
      pointerTooltip(c, b, "view-tip-" + name, loc::Shown().LookViewTip(name));
      // Deferred because lookCard builds the bar before the body: a change made right here would
      // give a bar for the old view and a body for the new one.
      if (b.Clicked()) a.defer_([&a, l, i] { setView(a, l, static_cast<int>(i)); });
    }
    ui::Box(c).Grow(1).MinWidth(8);
    const std::string meta = lookMeta(*l);
    if (!meta.empty()) {
      c.Key("look-meta");
      ui::Element t = ui::Text(c, meta)
                          .FontSize(12)
                          .FontFeatures("tnum")
                          .TextColor(pal.textFaint)
                          .SingleLine()
                          .Ellipsis("…")
                          .MinWidth(0)
                          .Shrink(1);
      // The line is cut with an ellipsis when space is short, and the tooltip holds all of it.
      pointerTooltip(c, t, "look-meta-tip", meta);
    }
  });
}

// Names what the J and K keys step through: pages of a document, moments of a film, frames of a
// moving picture, and half a screen elsewhere.
std::string lookStepUnit(const fileLook& l) {
  const loc::Messages m = loc::Shown();
  if (l.current() == pv::LookView::Preview) {
    if (l.kind == pv::Kind::PDF) return m.LookHintPage();
    if (l.kind == pv::Kind::Video) return m.LookHintFilm();
    // Depends on the frames that were loaded, so the hint can change once the picture has been
    // read.
    if (l.img && l.img->frames > 1) return m.LookHintFrame();
  }
  return m.LookHintHalf();
}

void lookHints(App&, ui::Context& c, const palette& pal, const fileLook& l) {
  if (!l.detected) return;
  const loc::Messages m = loc::Shown();
  const std::string unit = lookStepUnit(l);
  auto hint = [&](std::string_view key, const std::string& what) {
    ui::Row(c).Gap(6).AlignItems(ui::Align::Center).Shrink(0).Children([&] {
      ui::Row(c)
          .PaddingY(1)
          .PaddingX(5)
          .Radius(4)
          .Background(pal.kbd)
          .Border(1, pal.kbdBorder)
          .Children([&] { ui::Text(c, key).FontSize(11).FontWeight(500).TextColor(pal.textMuted).SingleLine(); });
      ui::Text(c, what).FontSize(12).TextColor(pal.textFaint).SingleLine();
    });
  };
  c.Key("look-hints");
  ui::Row(c).Height(32).Shrink(0).PaddingX(16).Gap(16).AlignItems(ui::Align::Center).Children([&] {
    hint("Esc", m.LookHintClose());
    hint("J K", unit);
    hint("v", m.LookHintView());
    hint("f", m.LookHintBeside());
  });
}

void lookCard(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l, float width) {
  if (!l) return;
  // Twice the card's width, held between 1024 and 2560: a width of 400 gives 1024, 900 gives 1800
  // and 1500 gives 2560. It is set before the body is built, so work started from there finds the
  // current value.
  l->viewPx = static_cast<int>(std::clamp(2 * width, 1024.0f, 2560.0f));
  c.Key("look-card");
  ui::Column(c).Grow(1).MinHeight(0).MinWidth(0).AlignItems(ui::Align::Stretch).Children([&] {
    lookBar(a, c, pal, l);
    c.Key("look-body");
    ui::Column(c).Grow(1).MinHeight(0).AlignItems(ui::Align::Stretch).Children([&] { lookBody(a, c, pal, l); });
    lookHints(a, c, pal, *l);
  });
}

void factsTable(ui::Context& c, const palette& pal, const std::vector<std::pair<std::string, std::string>>& rows,
                float width) {
  c.Key("facts");
  ui::Column(c).AlignSelf(ui::Align::Stretch).MaxWidth(width).Gap(0).Children([&] {
    for (size_t i = 0; i < rows.size(); i++) {
      // Keyed by position, as two rows may carry the same label.
      c.Key(static_cast<int>(i));
      ui::Row(c).Height(28).Gap(12).AlignItems(ui::Align::Center).Children([&] {
        ui::Text(c, rows[i].first).FontSize(12).TextColor(pal.textFaint).Width(110).Shrink(0).SingleLine();
        // The value takes the width left beside the fixed label and is cut when too long; its
        // tooltip shows the full text.
        ui::Element v = ui::Text(c, rows[i].second)
                            .FontSize(12)
                            .TextColor(pal.text)
                            .SingleLine()
                            .Ellipsis("…")
                            .MinWidth(0)
                            .Shrink(1)
                            .Grow(1);
        pointerTooltip(c, v, "fact-tip-" + std::to_string(i), rows[i].second);
      });
    }
  });
}

}  // namespace dravo::app
