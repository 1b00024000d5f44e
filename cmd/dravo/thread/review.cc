// The changes tab: an agent's uncommitted changes file by file, the review notes the person
// writes under them and sends as one review, and the diff page the checkpoints tab shares.
// The page lays out only the rows near the view: every row of a kind has one height, so
// where any line stands follows from the heights measured in the last frame.

#include <algorithm>
#include <cmath>

#include "base/textutil.h"
#include "base/utf8.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/preview/preview.h"
#include "cmd/dravo/side/fileicon.h"
#include "cmd/dravo/thread/review.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

namespace {

const ui::Cursor handCursor{1};

// The JSON shape of a "review-diff" reply. readDiffReply decodes into it, applies the bounds, and
// moves the parts into a ckDiffReply.
struct diffReplyJ {
  std::string base;
  std::vector<ckFile> files;
  std::vector<ckNote> notes;
};
BASE_JSON_FIELDS(diffReplyJ, (base, "base"), (files, "files"), (notes, "notes"))

struct checkpointsJ {
  std::vector<ckCheckpoint> checkpoints;
};
BASE_JSON_FIELDS(checkpointsJ, (checkpoints, "checkpoints"))

// A measured height that differs from the one kept asks for one more frame.
void seen(ui::Context& c, float& kept, float h) {
  // A height of zero or less counts as not measured yet and leaves the kept value alone. The
  // quarter-unit tolerance keeps tiny rounding differences from asking for frame after frame.
  if (h <= 0 || std::abs(kept - h) < 0.25f) return;
  kept = h;
  c.Invalidate();
}

// "a/b.cc" gives "b.cc"; a path without a slash comes back whole, and one ending in a slash gives
// an empty string.
std::string lastPart(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void counts(ui::Context& c, const std::string& mono, const diffTrio& dc, int64_t added, int64_t removed) {
  ui::Text(c, "+" + std::to_string(added)).Font(mono).FontSize(12).TextColor(dc.added).Shrink(0);
  ui::Text(c, "−" + std::to_string(removed)).Font(mono).FontSize(12).TextColor(dc.removed).Shrink(0);
}

}  // namespace

// Converts a file's hunks into the form diffView draws, once: the result stays in f.diff, so later
// changes to f.Hunks would not show. A new fetch replaces the files and with them these cached
// diffs. The reference is valid as long as f.diff holds the same object.
const transcript::Diff& asDiff(ckFile& f) {
  if (f.diff) return *f.diff;
  auto d = std::make_shared<transcript::Diff>();
  d->File = f.Path;
  d->Added = f.Added;
  d->Removed = f.Removed;
  d->Hunks.reserve(f.Hunks.size());
  for (const ckHunk& h : f.Hunks) {
    transcript::Hunk th;
    th.OldStart = h.OldStart;
    th.NewStart = h.NewStart;
    th.Lines.reserve(h.Lines.size());
    for (const ckHunkLine& l : h.Lines) {
      transcript::DiffLine tl;
      // Both spellings of an operation become one sign, and anything unrecognised is treated as an
      // unchanged line.
      if (l.Op == "+" || l.Op == "add") tl.Op = "+";
      else if (l.Op == "-" || l.Op == "del" || l.Op == "delete") tl.Op = "-";
      else tl.Op = " ";
      tl.Text = l.Text;
      th.Lines.push_back(std::move(tl));
    }
    d->Hunks.push_back(std::move(th));
  }
  f.diff = std::move(d);
  return *f.diff;
}

base::Result<ckDiffReply> readDiffReply(std::string_view json) {
  // The size is checked before parsing, so an oversized reply is refused whole, with an error. Too
  // many files, too many notes or an overlong line are cut without one, so the page's file count
  // and totals cover the files kept.
  if (json.size() > ckMaxDiffReply) return base::Err(base::Errorf("the diff is larger than %d bytes", ckMaxDiffReply));
  diffReplyJ r;
  TRY(base::json::Unmarshal(json, r));
  if (r.files.size() > ckMaxFiles) r.files.resize(ckMaxFiles);
  if (r.notes.size() > ckMaxNotes) r.notes.resize(ckMaxNotes);
  for (ckFile& f : r.files) {
    for (ckHunk& h : f.Hunks) {
      for (ckHunkLine& l : h.Lines) {
        if (l.Text.size() > ckMaxLineText) l.Text = std::string(base::utf8::TruncateBytes(l.Text, ckMaxLineText));
      }
    }
  }
  return ckDiffReply{std::move(r.base), std::move(r.files), std::move(r.notes)};
}

base::Result<std::vector<ckCheckpoint>> readCheckpoints(std::string_view json) {
  if (json.size() > ckMaxDiffReply) return base::Err(base::Errorf("the list is larger than %d bytes", ckMaxDiffReply));
  checkpointsJ r;
  TRY(base::json::Unmarshal(json, r));
  // The daemon's newest come last; keep the newest when there are too many.
  if (r.checkpoints.size() > ckMaxCheckpoints) {
    // Drops the oldest from the front: three over the limit removes the first three. This must
    // come before the reverse, which puts the newest first; afterwards the same erase would remove
    // the newest.
    r.checkpoints.erase(r.checkpoints.begin(), r.checkpoints.end() - static_cast<ptrdiff_t>(ckMaxCheckpoints));
  }
  std::reverse(r.checkpoints.begin(), r.checkpoints.end());
  return std::move(r.checkpoints);
}

ckLineSpan ckLinesIn(const transcript::Diff& d, const ckRowSizes& z, double top, double bottom) {
  ckLineSpan out;
  out.line = z.line;
  out.sep = z.sep;
  double y = 0;
  int flat = 0;
  bool started = false;
  for (size_t hi = 0; hi < d.Hunks.size(); hi++) {
    if (hi > 0) y += z.sep;
    const int n = static_cast<int>(d.Hunks[hi].Lines.size());
    const double end = y + n * static_cast<double>(z.line);
    if (!started && end > top) {
      // top - y is negative when the reach begins above this hunk, in a separator or before the
      // body; the range then starts at the hunk's first line.
      out.from = flat + std::max(0, static_cast<int>(std::floor((top - y) / z.line)));
      started = true;
    }
    if (y >= bottom) break;
    // Rounded up, so a line that is partly within reach is included.
    out.to = flat + std::min(n, static_cast<int>(std::ceil((bottom - y) / z.line)));
    flat += n;
    y = end;
  }
  // The whole body ends above top: an empty range after the last line.
  if (!started) out.from = out.to = flat;
  if (out.to < out.from) out.to = out.from;
  return out;
}

double ckBodyHeight(const transcript::Diff& d, const ckRowSizes& z) {
  double h = z.foot;
  for (size_t hi = 0; hi < d.Hunks.size(); hi++) {
    if (hi > 0) h += z.sep;
    h += static_cast<double>(d.Hunks[hi].Lines.size()) * z.line;
  }
  return h;
}

ckTabs& App::tabsState() {
  if (!ck.tabs) ck.tabs = std::make_shared<ckTabs>();
  return *ck.tabs;
}

void App::ckTabOpened() {
  const client::Agent* ag = ckSelectedAgent();
  if (ck.tab == "changes" && ag != nullptr) {
    fetchAgentChanges(*ag);
  } else if (ck.tab == "checkpoints" && ag != nullptr) {
    fetchCheckpoints(*ag);
  } else if (ck.tab == "mail") {
    fetchMail();
  }
}

// Sends a verb through go() and hands the result, success or error, to done inside update().
// Without a client done is not called at all, and if the App has gone meanwhile the result is
// dropped, so done must not be relied on for clean-up.
void App::ckNoVerb(const std::string& verb, base::json::Object args, bool human,
                   std::function<void(base::Result<base::json::Raw>)> done) {
  std::shared_ptr<client::Client> cl = ckClient();
  if (!cl) return;
  std::weak_ptr<App> weak = weak_from_this();
  go([weak, cl, verb, human, args = std::move(args), done = std::move(done)]() mutable {
    auto got = cl->Verb(verb, std::move(args), human);
    if (auto self = weak.lock()) {
      self->update([got = std::move(got), done = std::move(done)]() mutable { done(std::move(got)); });
    }
  });
}

void App::fetchAgentChanges(const client::Agent& ag) {
  ckTabs& tb = tabsState();
  const std::string key = ag.Key();
  // A new agent arriving at a full map empties it, along with the others' scroll positions and
  // unfinished notes. Fetches under way hold their entry weakly, so a reply for a dropped one is
  // discarded.
  if (!tb.changes.contains(key) && tb.changes.size() >= ckMapCap) tb.changes.clear();
  std::shared_ptr<ckDiff>& slot = tb.changes[key];
  if (!slot) slot = std::make_shared<ckDiff>();
  std::shared_ptr<ckDiff> d = slot;
  // The entry exists by now even without a client, so changesView finds it and does not ask again
  // on each frame.
  if (!ckClient()) return;
  // One fetch runs at a time; one asked for meanwhile runs when it returns, so that a note
  // just added never hides behind an older reply.
  if (d->loading) {
    d->again = true;
    return;
  }
  d->loading = true;
  changeFetches++;
  std::weak_ptr<ckDiff> weakD = d;
  std::shared_ptr<client::Client> cl = ckClient();
  std::weak_ptr<App> weak = weak_from_this();
  base::json::Object args{{"session", ag.Session}, {"window", ag.Window}};
  go([weak, weakD, cl, ag, args = std::move(args)]() mutable {
    auto raw = cl->Verb("review-diff", std::move(args), false);
    // The reply is decoded here, before update(), so that parsing a large diff does not happen
    // inside it.
    base::Result<ckDiffReply> got = raw ? readDiffReply(raw->text) : base::Result<ckDiffReply>(base::Err(raw.error()));
    auto self = weak.lock();
    if (!self) return;
    self->update([weak, weakD, ag, got = std::move(got)]() mutable {
      auto a = weak.lock();
      auto dp = weakD.lock();
      if (!a || !dp) return;
      // Cleared before the repeat below, which would otherwise see a fetch still running and just
      // set again.
      dp->loading = false;
      if (!got) {
        dp->err = got.error().Message();
      } else {
        dp->err.clear();
        // Only the content is replaced; measured sizes, scroll position and a half-written note
        // live on in the same ckDiff.
        dp->base = std::move(got->base);
        dp->files = std::move(got->files);
        dp->notes = std::move(got->notes);
      }
      // However many requests came in during the fetch, one more covers them all.
      if (dp->again) {
        dp->again = false;
        a->fetchAgentChanges(ag);
      }
    });
  });
}

void App::changesView(ui::Context& c, const palette& pal, const client::Agent& ag) {
  ckTabs& tb = tabsState();
  auto f = tb.changes.find(ag.Key());
  if (f == tb.changes.end()) {
    fetchAgentChanges(ag);
    f = tb.changes.find(ag.Key());
  }
  // This copy of the pointer keeps the ckDiff alive while diffPage draws from the raw one.
  std::shared_ptr<ckDiff> d = f != tb.changes.end() ? f->second : nullptr;
  c.Key("changes");
  diffPage(c, pal, ag, d.get(), true, [&] {
    if (kindButtonEl(c, "send-review", loc::CockpitSendNotes(), "", kindPrimary, 26, 7, pal, false, nullptr)) {
      sendReview(ag);
    }
  });
}

void App::diffPage(ui::Context& c, const palette& pal, const client::Agent& ag, ckDiff* d, bool notes,
                   const std::function<void()>& actions) {
  auto centred = [&](const std::function<void()>& body) {
    ui::Column(c).Grow(1).MinHeight(0).Justify(ui::Center).AlignItems(ui::Center).Children(body);
  };
  // The spinner is for a page with nothing to show yet. During a later fetch the old files stay on
  // screen until the reply arrives.
  if (d == nullptr || (d->loading && d->files.empty())) {
    c.Key("diff-loading");
    centred([&] { ui::Spinner(c); });
    return;
  }
  // An error takes precedence over files kept from an earlier fetch.
  if (!d->err.empty() || d->files.empty()) {
    c.Key("diff-empty");
    centred([&] { emptyBlock(c, pal, nullptr, loc::CockpitNoChanges(), d->err, false, nullptr); });
    return;
  }
  const std::string mono = monoFamily();
  const diffTrio dc = diffColors(*this, pal);
  ckRowSizes& z = d->sizes;
  c.Key("diff");
  ui::Element sc = ui::Scroll(c);
  seen(c, d->viewH, sc.Bounds().H);
  d->scroll.track(c, sc).Grow(1).MinHeight(0).Padding(14, 24, 18, 24).Selectable();
  // What the column shows, in its own coordinates, with a screen to spare on either side.
  const double viewH = d->viewH > 0 ? d->viewH : 1200;
  // The 14 is the scroll area's top padding. With a view 800 high scrolled to 2000, the view
  // covers 1986 to 2786 and the reach runs from 1186 to 3586. Until the view has been measured,
  // 1200 stands in for its height.
  const double top = d->scroll.Y - 14 - viewH;
  const double bottom = d->scroll.Y - 14 + 2 * viewH;
  sc.Children([&] {
    ui::Column(c).Gap(12).AlignItems(ui::Stretch).Children([&] {
      int64_t added = 0, removed = 0;
      for (const ckFile& f : d->files) {
        added += f.Added;
        removed += f.Removed;
      }
      c.Key("head");
      ui::Element head = ui::Row(c).Gap(10).AlignItems(ui::Center);
      seen(c, z.head, head.Bounds().H);
      head.Children([&] {
        ui::Text(c, loc::CockpitFilesChanged(static_cast<int64_t>(d->files.size()))).FontSize(13).FontWeight(600)
            .TextColor(pal.text);
        counts(c, mono, dc, added, removed);
        if (!d->base.empty()) {
          ui::Text(c, loc::CockpitAgainst(printable(d->base))).FontSize(12).TextColor(pal.textFaint);
        }
        ui::Spacer(c);
        if (actions) actions();
      });
      // y follows the column's layout by hand: the 12 here and after each file is the column's Gap
      // and must change with it.
      double y = z.head + 12;
      for (ckFile& f : d->files) {
        // Needed even for files out of reach, since their height places everything below them.
        const transcript::Diff& td = asDiff(f);
        const double body = ckBodyHeight(td, z);
        double notesH = 0;
        if (notes) {
          auto nf = z.notes.find(f.Path);
          notesH = nf != z.notes.end() ? nf->second : z.notesNone;
        }
        const double h = z.file + body + notesH;
        c.Key(f.Path);
        // The placeholder takes the same h as the drawn file, so scrolling does not shift the
        // content once heights are measured.
        if (y + h <= top || y >= bottom) {
          // Out of reach: a space as high as the file.
          ui::Box(c).Height(static_cast<float>(h)).Shrink(0);
          y += h + 12;
          continue;
        }
        const double bodyTop = y + z.file;
        ui::Column(c).Radius(8).Background(ckCodeBg(pal)).Clip().AlignItems(ui::Stretch).Children([&] {
          c.Key("file");
          ui::Element fh = ui::Row(c).Gap(8).AlignItems(ui::Center).Padding(8, 12, 8, 12);
          seen(c, z.file, fh.Bounds().H);
          fh.Children([&] {
            app::fileIconImage(c, pal, lastPart(f.Path), false, false);
            ui::Text(c, printable(f.Path)).Font(mono).FontSize(13).TextColor(pal.text).SingleLine().Ellipsis("…")
                .MinWidth(0).Grow(1).Shrink(1);
            counts(c, mono, dc, f.Added, f.Removed);
          });
          // The reach is moved into the body's coordinates: with the body at 500, a top of 1186
          // becomes 686.
          ckLineSpan span = ckLinesIn(td, z, top - bodyTop, bottom - bodyTop);
          diffView(c, pal, td, true, mono, &span);
          // diffView reports through span the heights it drew, so these are read after it. A
          // change corrects the layout in the next frame.
          seen(c, z.line, span.seenLine);
          seen(c, z.sep, span.seenSep);
          if (notes) {
            c.Key("notes");
            ui::Element nb = ui::Column(c);
            // nh > 0 is tested first because z.notes[...] inserts a zero for a missing path, and
            // that zero would replace the notesNone estimate of a file not measured yet.
            if (const float nh = nb.Bounds().H; nh > 0 && std::abs(z.notes[f.Path] - nh) >= 0.25f) {
              z.notes[f.Path] = nh;
              c.Invalidate();
            }
            nb.Children([&] { fileNotes(c, pal, ag, *d, f); });
          }
        });
        y += h + 12;
      }
    });
  });
}

void App::fileNotes(ui::Context& c, const palette& pal, const client::Agent& ag, ckDiff& d, const ckFile& f) {
  ui::Column(c).Gap(6).Padding(4, 12, 10, 12).AlignItems(ui::Stretch).Children([&] {
    for (const ckNote& n : d.notes) {
      if (n.Path != f.Path) continue;
      c.Key("n" + n.ID);
      ui::Row(c).Gap(8).AlignItems(ui::Center).Padding(6, 10, 6, 10).Radius(6).Background(pal.accent.Alpha(0.10f))
          .Children([&] {
            ui::Text(c, loc::CockpitNoteOn(n.Line)).FontSize(12).FontWeight(600).TextColor(pal.accent).Shrink(0);
            ui::Element t = ui::Text(c, n.Text).FontSize(13).TextColor(n.Done ? pal.textMuted : pal.text).Grow(1)
                                .Shrink(1).MinWidth(0);
            if (n.Done) t.Strikethrough();
            if (kindButtonEl(c, "rm", loc::CockpitRemove(), "", kindPlain, 22, 5, pal, false, nullptr)) {
              reviewNote(ag, base::json::Object{{"action", "remove"}, {"id", n.ID}});
            }
          });
    }
    // d.note holds the path of the file whose note field is open, so one diff has at most one open
    // field.
    if (d.note == f.Path) {
      // True in the first frame the field appears. Focusing in every frame would pull the focus
      // back whenever the person moved it elsewhere.
      const bool opened = d.noteShown != f.Path;
      d.noteShown = f.Path;
      ui::Element in = textField(c, "note", &d.noteText, loc::CockpitNotePlaceholder(), pal, 0);
      if (opened) in.Focus();
      if (in.Shortcut(0, ui::KeyEnter) || in.Submitted()) {
        // Blank text sends nothing and leaves the field open.
        if (!base::text::TrimSpace(d.noteText).empty()) {
          base::json::Object p{{"action", "add"}, {"path", f.Path}, {"text", d.noteText}};
          // The note names the file's first hunk; a file without hunks sends the path alone.
          if (!f.Hunks.empty()) p["hunk"] = f.Hunks.front().Header;
          // p already holds its own copy of the text, so the draft can be emptied before the
          // request goes out.
          d.note.clear();
          d.noteText.clear();
          d.noteShown.clear();
          reviewNote(ag, std::move(p));
        }
      } else if (in.Shortcut(0, ui::KeyEscape)) {
        // noteText may keep its text here; opening a field empties it.
        d.note.clear();
        d.noteShown.clear();
      }
      return;
    }
    c.Key("add");
    ui::Element add = ui::Row(c).Cursor(handCursor).Children([&] {
      ui::Text(c, loc::CockpitAddNote()).FontSize(12).TextColor(pal.accent);
    });
    // Opening a field here closes one open under another file and drops its text. Clearing
    // noteShown makes the next frame focus the field, even when the same file was open before.
    if (add.Clicked()) {
      c.Invalidate();
      d.note = f.Path;
      d.noteText.clear();
      d.noteShown.clear();
    }
  });
}

void App::reviewNote(const client::Agent& ag, base::json::Object p) {
  p["session"] = ag.Session;
  p["window"] = ag.Window;
  ckNoVerb("review-note", std::move(p), false, [this, ag](base::Result<base::json::Raw> got) {
    // The list is read again after a failure too, so that it shows what the daemon holds.
    if (!got) toast(got.error().Message());
    fetchAgentChanges(ag);
  });
}

void App::sendReview(const client::Agent& ag) {
  ckNoVerb("send-review", base::json::Object{{"session", ag.Session}, {"window", ag.Window}}, true,
           [this, ag](base::Result<base::json::Raw> got) {
             // After a failure nothing is read again and the page stays as it was. Unlike
             // reviewNote, this verb is sent with human set.
             if (!got) {
               toast(got.error().Message());
               return;
             }
             toast(loc::CockpitNotesSent(ag.Name));
             fetchAgentChanges(ag);
           });
}

}  // namespace dravo::app
