// The large text screen: numbered lines of a file too large for the editor, shown while its
// lines are still being counted, with find and go to line.

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/locales.h"
#include "cmd/dravo/look/controls.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/preview/preview.h"
#include "internal/dravo/preview/errors.h"
#include "internal/dravo/preview/format.h"
#include "vexa/ui/bases.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/span.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
namespace pv = dravo::preview;

// The link passes a stop of the parent on to src, while a stop of src leaves the parent running,
// so one search can be cancelled without ending the whole preview. The callback holds this, so the
// object has to stay at one address; bigFind builds it with make_shared.
subContext::subContext(const pv::Context& parent)
    : ctx{src.get_token(), parent.deadline}, link(parent.stop, std::function<void()>([this] { src.request_stop(); })) {}

namespace {

// The list counts rows in int, so a larger count is cut: 3000000000 lines become 2147483647 rows.
int rowsOf(int64_t n) { return static_cast<int>(std::min<int64_t>(n, INT_MAX)); }

// Scales the alpha the colour already has, rounded to the nearest step: 255 at 0.35 is 89.25 and
// gives 89. k has to lie between 0 and 1 for the result to fit its byte.
ui::Color withAlpha(ui::Color c, float k) {
  c.A = static_cast<uint8_t>(static_cast<float>(c.A) * k + 0.5f);
  return c;
}

}  // namespace

// Sets up l->big once. Later calls return at the first test, so an error stays in b.err and is not
// tried again for this preview. The file is opened on the calling thread and indexed in a task.
void startBig(App& a, const fileLookPtr& l) {
  if (!l || l->big) return;
  l->big = std::make_unique<lookBig>();
  lookBig& b = *l->big;
  // Its lines are not the file's lines of bytes.
  if (l->utf16) {
    b.err = loc::Shown().LookUTF16TooLarge();
    return;
  }
  // Regular files only: a FIFO would hold the UI thread here.
  auto tf = pv::OpenText(l->path);
  if (!tf) {
    b.err = lookErrText(tf.error());
    return;
  }
  b.tf = std::shared_ptr<pv::TextFile>(std::move(*tf));
  // The task holds its own reference to the text file. Both updates test live(), since the preview
  // may have closed before they run.
  a.go([&a, l, tf = b.tf, ctx = l->ctx] {
    (void)tf->Index(ctx, [&a, l] {
      a.update([&a, l] {
        if (l->live()) l->mark(a, "first lines");
      });
    });
    a.update([&a, l] {
      if (l->live()) l->mark(a, "indexed");
    });
  });
}

// Cuts a line into plain and highlighted spans in one pass, which needs the ranges in rising order
// and without overlap. In "foo bar foo" with ranges 0 to 3 and 8 to 11 the spans are "foo", " bar
// " and "foo", the outer two highlighted.
std::vector<ui::Span> bigSpans(std::string_view line, std::string_view q, bool fold, const palette& pal,
                               const std::string& mono) {
  std::vector<ui::Span> out;
  auto plain = [&](std::string_view t) { out.push_back(span(std::string(t), mono, 12.5f, pal.text)); };
  if (q.empty()) {
    plain(line);
    return out;
  }
  size_t at = 0;
  for (auto [from, to] : pv::matchRanges(line, q, fold)) {
    if (from > at) plain(line.substr(at, from - at));
    ui::Span s = span(std::string(line.substr(from, to - from)), mono, 12.5f, pal.text);
    s.Background = withAlpha(pal.attention, 0.35f);
    s.Radius = 2;
    out.push_back(std::move(s));
    at = to;
  }
  // Adds the tail after the last match. An empty line still gets one empty span, so the result is
  // never empty.
  if (at < line.size() || out.empty()) plain(line.substr(std::min(at, line.size())));
  return out;
}

// Starts a search from the current hit and cancels the one before it. The needle and the start are
// copied, so typing or a new hit does not disturb a running search.
void bigFind(App& a, const fileLookPtr& l, bool back) {
  lookBig* b = l->big.get();
  if (b == nullptr || !b->tf) return;
  if (b->cancel) b->cancel->cancel();
  auto scope = std::make_shared<subContext>(l->ctx);
  b->cancel = scope;
  b->searching = true;
  b->note.clear();
  const int64_t from = pv::bigStart(b->hit, back);
  a.go([&a, l, scope, tf = b->tf, needle = b->find, from, back] {
    auto got = tf->Find(scope->ctx, needle, from, back);
    a.update([l, scope, got = std::move(got), needle] {
      // The scope's address identifies the search. A late answer finds another scope in cancel and
      // is dropped; otherwise it would clear the searching mark of the newer search and move its
      // hit.
      if (scope->ctx.Done() || !l->live() || !l->big || l->big->cancel != scope) return;
      lookBig& bb = *l->big;
      bb.searching = false;
      bb.cancel.reset();
      if (!got) {
        // With nothing found, hit stays where it was, so the next search starts from the same
        // line.
        bb.note = got.error().Is(pv::ErrNotFound()) ? loc::Shown().LookNoMoreMatches(needle) : lookErrText(got.error());
        return;
      }
      bb.hit = *got;
      bb.list.ScrollTo(rowsOf(*got), ui::Align::Center);
    });
  });
}

// Opens the prompt for finding, filled with the last search. prompt is 0 when closed, and 2 makes
// bigPrompt ask for a line number.
void lookFind(App&, const fileLookPtr& l) {
  if (!l || l->current() != pv::LookView::Source || !l->big) return;
  l->big->prompt = 1;
  l->big->query = l->big->find;
  l->big->focusInput = true;
}

void lookFindNext(App& a, const fileLookPtr& l, bool back) {
  if (!l || l->current() != pv::LookView::Source || !l->big || l->big->find.empty()) return;
  bigFind(a, l, back);
}

void bigPrompt(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  lookBig& b = *l->big;
  const loc::Messages m = loc::Shown();
  const bool goTo = b.prompt == 2;
  const std::string label = goTo ? m.LookGoToLine() : m.LookFind();
  const std::string hint = goTo ? m.LookGoToLineHint() : m.LookFindHint();
  auto close = [&a, l] {
    // The prompt's row is still being built at this point, so its state is changed through defer_.
    // By then big is looked up again.
    a.defer_([&a, l] {
      if (l->big) l->big->prompt = 0;
      a.focusViewer();
    });
  };
  c.Key("prompt");
  ui::Row(c).Height(40).Shrink(0).PaddingY(0).PaddingX(12).Gap(8).AlignItems(ui::Align::Center).Children([&] {
    ui::Text(c, label).FontSize(12).FontWeight(500).TextColor(pal.textMuted).SingleLine().Shrink(0);
    c.Key("q");
    ui::Element in = c.TextInput(&b.query).Grow(1).Height(26).FontSize(13).Placeholder(hint).Label(label);
    capPaste(in, lineKind::search, a.toaster());
    if (b.focusInput) {
      // Focus is taken once per opening; left set, the flag would pull it back at every build.
      b.focusInput = false;
      in.Focus();
    }
    if (b.searching) ui::Spinner(c).Size(14, 14);
    if (in.Submitted()) {
      if (goTo) {
        // Text that gives no line number leaves the place alone, and the prompt closes all the
        // same. The number is a row index, counted from 0.
        if (auto n = pv::bigGoTo(b.query)) {
          b.hit = *n;
          b.list.ScrollTo(rowsOf(*n), ui::Align::Center);
        }
      } else {
        b.find = b.query;
        // A new search begins at what is on the screen, not at the old hit. With row 120 at the
        // top hit becomes 119, with row 0 it becomes -1.
        b.hit = static_cast<int64_t>(b.shown.first) - 1;
        bigFind(a, l, false);
      }
      close();
    } else if (in.Shortcut(0, ui::KeyEscape)) {
      close();
    }
  });
}

void bigView(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  if (!l->big) startBig(a, l);
  lookBig& b = *l->big;
  if (!b.err.empty() || !b.tf) {
    lookFailed(c, pal, b.err.empty() ? loc::Shown().LookUnreadable() : b.err);
    return;
  }
  // The count is read afresh at every build, so the list grows while the index is still running.
  const pv::TextFile::Counted counted = b.tf->Count();
  const int64_t n = counted.lines;
  const bool done = counted.done;
  if (!done && n == 0) {
    lookWaiting(a, c, pal, *l);
    return;
  }
  const std::string mono = monoFamily(a);
  const float gutter = pv::bigGutter(n);
  const bool fold = pv::bigFold(b.find);
  c.Key("big");
  ui::Column(c).Grow(1).MinHeight(0).AlignItems(ui::Align::Stretch).Children([&] {
    if (b.prompt != 0) bigPrompt(a, c, pal, l);
    // The gap above the lines stays out of the list: a row scrolled into it would still count
    // as shown, and a line step from it would not move.
    ui::Box(c).Height(8).Shrink(0);
    c.Key("lines");
    // Rows may be built after this function returns: the builder holds its own copies, and
    // only a weak hold on the preview, whose list keeps the builder.
    ui::List(c, &b.list, rowsOf(n), [&a, &c, wl = std::weak_ptr<fileLook>(l), pal, mono, gutter, fold](int i) {
      const fileLookPtr l = wl.lock();
      if (!l || !l->big || !l->big->tf) return;
      lookBig& b = *l->big;
      const auto got = b.tf->Line(i, [&a] { a.update([] {}); });
      const std::string& text = got.first;
      const bool ok = got.second;
      const bool hit = i == b.hit;
      ui::Row(c).AlignItems(ui::Align::Start).Children([&] {
        ui::Text(c, std::to_string(int64_t{i} + 1))
            .Font(mono)
            .FontSize(12)
            .TextColor(hit ? pal.accent : pal.textFaint)
            .Width(gutter)
            .Shrink(0)
            .TextAlign(ui::Align::End)
            .Padding(0, 12, 0, 0)
            .SingleLine();
        if (!ok) return;
        ui::Element t = c.RichText(bigSpans(text, b.find, fold, pal, mono)).MinWidth(0).Grow(1);
        // The hit row may wrap even with wrapping off, so that a match far along a long line can
        // be seen.
        if (!b.wrap && !hit) t.SingleLine();
      });
    })
        .Grow(1)
        .MinHeight(0)
        .Padding(0, 12, 8, 0);
    // Kept for bigPrompt, which starts a new search from the first shown row.
    b.shown = b.list.Visible();
    // While lines are being counted, the running count takes the place of a search note.
    if (!done || !b.note.empty()) {
      const std::string status = done ? b.note : loc::Shown().LookCountingSoFar(pv::groupDigits(n));
      c.Key("big-status");
      ui::Row(c).Height(26).Shrink(0).PaddingY(0).PaddingX(14).AlignItems(ui::Align::Center).Children([&] {
        ui::Text(c, status).FontSize(12).TextColor(pal.textFaint).SingleLine().Ellipsis("…").MinWidth(0);
      });
    }
  });
}

}  // namespace dravo::app
