// The held edit in the card: its body fetched and checked against the daemon's digest, laid
// out as review rows at the box's width in cells, the rows counted as seen only while
// wholly on screen, and the kept bodies of edits whose hold ended.

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "base/textutil.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "vexa/ui/components.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
namespace er = dravo::editreview;

namespace {

// The part of the "get-approval" reply read here.
struct approvalDetail {
  // Optional, so that a reply without an edit can be told from an empty one. ckFetchEdit refuses
  // it like a mismatch.
  std::optional<kelvo::integration::EditBody> Edit;
  std::string EditSHA;
};
BASE_JSON_FIELDS(approvalDetail, (Edit, "edit", omitempty), (EditSHA, "edit_sha", omitempty))

constexpr float rowH = 18;

// Draws one laid-out row at the fixed height rowH, on a single line, since ckEditBlock turns
// pixels into row numbers. The column of 14 for the continuation mark is kept even when empty, so
// texts line up; it and the padding of 24 are what ckEditCells takes off the box width.
void editRow(ui::Context& c, const palette& pal, const std::string& family, const er::Line& l) {
  ui::Color fg = pal.text;
  std::optional<ui::Color> bg;
  if (l.kind == er::KindHead) fg = pal.textMuted;
  else if (l.kind == er::KindNote) fg = pal.textFaint;
  else bg = (l.kind == er::KindOld ? pal.danger : pal.done).Alpha(0.12f);
  ui::Element row = ui::Row(c).Height(rowH).Padding(0, 12, 0, 12).AlignItems(ui::Center).Shrink(0);
  if (bg) row.Background(*bg);
  row.Children([&] {
    ui::Row(c).Width(14).Shrink(0).Children([&] {
      if (l.Cont) ui::Text(c, "↳").FontSize(11).TextColor(pal.textFaint);
    });
    ui::Element t = ui::Text(c, l.Text).FontSize(12).TextColor(fg).SingleLine();
    if (l.kind == er::KindHead) t.FontWeight(600);
    else t.Font(family);
  });
}

}  // namespace

void ckCodeFade(ui::Context& c, const palette& pal, std::string_view key) {
  c.Key(key);
  ui::LinearGradient g;
  g.From = ckCodeBg(pal).Alpha(0);
  g.To = ckCodeBg(pal);
  g.Angle = 180;
  // PassThrough lets the pointer reach the rows under the fade.
  ui::Box(c).Absolute().Left(0).Right(0).Bottom(0).Height(24).PassThrough().LinearGradient(g);
}

// Returns one of three states: loading, an error, or rows with the progress of their review. It
// fetches on the first call for a request and lays out again when the width differs, so calling it
// with another width than the drawn one throws the review away.
CkEditView App::ckEditView(const client::AttentionItem& it, int width) {
  CkEditView v;
  if (!ckIsEdit(it)) {
    v.Err = "This is not a held edit.";
    return v;
  }
  // ckFetchEdit sets ck.edit before it returns, even with no client, so there is an edit to
  // dereference below. A failed fetch is not repeated while ck.edit still holds the same request.
  if (!ck.edit || ck.edit->requestID != it.RequestID) ckFetchEdit(it);
  ckEdit& e = *ck.edit;
  if (e.loading) {
    v.Loading = true;
    return v;
  }
  if (!e.err.empty()) {
    v.Err = e.err;
    return v;
  }
  // Rows wrap differently at another width, so old row numbers mean nothing there and the review
  // starts again from zero.
  if (!e.review || er::Width(e.review.get()) != width) {
    e.lines = e.body ? er::Lines(*e.body, width) : std::vector<er::Line>{};
    e.review = er::New(static_cast<int>(e.lines.size()), width);
  }
  if (e.lines.empty()) {
    v.Err = "The card is too narrow to show the edit. Open the pane to answer it.";
    return v;
  }
  v.Lines = e.lines;
  v.SHA = e.sha;
  v.Complete = er::Complete(e.review.get());
  v.Left = er::Left(e.review.get());
  return v;
}

// Runs the daemon call through go and applies the reply inside update. The weak pointer keeps a
// pending call from holding the App alive, and a reply that comes after the App is gone is
// dropped.
void App::ckFetchEdit(const client::AttentionItem& it) {
  auto e = std::make_shared<ckEdit>();
  e->requestID = it.RequestID;
  e->loading = true;
  ck.edit = e;
  ck.editScroll.Y = 0;
  std::shared_ptr<client::Client> cl = ckClient();
  if (!cl) {
    e->loading = false;
    e->err = "Not connected to the daemon.";
    return;
  }
  std::weak_ptr<App> weak = weak_from_this();
  base::json::Object args{{"request_id", it.RequestID}, {"session", it.Session}};
  const std::string rid = it.RequestID;
  go([weak, cl, e, rid, args = std::move(args)]() mutable {
    approvalDetail d;
    base::Status st = cl->VerbInto("get-approval", std::move(args), false, &d);
    auto self = weak.lock();
    if (!self) return;
    self->update([self, e, rid, st = std::move(st), d = std::move(d)]() mutable {
      // Compares the objects, not the request ids, so a late reply is also dropped when the same
      // request has been fetched again.
      if (self->ck.edit != e) return;
      e->loading = false;
      if (!st) {
        base::Logf("Warning: get-approval %s: %s", rid.c_str(), st.error().Message().c_str());
        e->err = "Could not read the edit. Open the pane to answer it.";
      } else if (d.Edit && !d.EditSHA.empty() && d.Edit->Digest() == d.EditSHA && d.Edit->Showable()) {
        e->body = std::make_shared<const kelvo::integration::EditBody>(std::move(*d.Edit));
        e->sha = d.EditSHA;
      } else {
        // A mismatch never allows.
        e->err = "The edit changed. Open the pane to answer it.";
      }
      self->refreshCockpit();
    });
  });
}

// Rows count only for the same request and digest as the edit now held. The range is half open:
// from 0 to 14 marks the 14 rows 0 to 13.
void App::ckEditShown(const client::AttentionItem& it, const std::string& sha, int width, int from, int to) {
  if (!ck.edit || !ck.edit->body || ck.edit->requestID != it.RequestID || ck.edit->sha != sha) return;
  er::Shown(ck.edit->review.get(), width, from, to);
}

// Gives the digest only once every row has been seen at the current width; no value means that the
// edit may not be allowed yet.
std::optional<std::string> App::ckEditAllowSHA(const client::AttentionItem& it) {
  if (!ck.edit || ck.edit->requestID != it.RequestID || !ck.edit->body || !er::Complete(ck.edit->review.get())) {
    return std::nullopt;
  }
  return ck.edit->sha;
}

// Answers null while the hold lasts, since the live edit is shown then, and for prompts that were
// not held. The pointer goes into ck.keptEdits, which ckEditBlock may clear, so it should not be
// stored.
const kelvo::integration::EditBody* App::ckKeptEdit(const client::AttentionItem& it) {
  if ((it.Kind == "approval" || it.Kind == "plan") && !it.RequestID.empty()) return nullptr;
  const std::string key = ckPromptKey(it);
  if (!ck.wasHeld.contains(key)) return nullptr;
  auto f = ck.keptEdits.find(key);
  return f == ck.keptEdits.end() ? nullptr : &f->second;
}

ckEditTitleParts App::ckEditTitle(const client::AttentionItem& it, const std::string& tool, const std::string& path,
                                  const std::string& cwd) {
  const kelvo::integration::EditBody* body = nullptr;
  // The live body wins over the kept one. The check for an empty id keeps two missing ids from
  // counting as a match.
  if (ck.edit && ck.edit->requestID == it.RequestID && ck.edit->body && !it.RequestID.empty()) body = ck.edit->body.get();
  else body = ckKeptEdit(it);
  return ckEditTitleOf(body, tool, path, cwd);
}

int App::ckEditCells(float boxW) {
  const float cell = ck.cellW;
  if (boxW <= 0 || cell <= 0) return 0;
  // Takes off the row's padding of 24 and the mark column of 14, both from editRow. A box of 458
  // with cells of 7 gives 420 / 7 = 60 cells.
  return static_cast<int>((boxW - 24 - 14) / cell);
}

void App::ckMeasureCell(ui::Context& c) {
  ui::Span sp;
  sp.Text = "0000000000";
  sp.Font = monoFamily();
  sp.Size = 12;
  // The mean of ten digits evens out rounding. Font and size must match those in editRow, or rows
  // are wrapped at the wrong width.
  ck.cellW = c.MeasureText({sp}, 0).first / 10;
}

void App::ckEditBlock(ui::Context& c, const palette& pal, const client::AttentionItem& it) {
  const std::string family = monoFamily();
  ckMeasureCell(c);
  int width = ckEditCells(ck.editBoxW);
  CkEditView view = ckEditView(it, width);
  const bool mine = ck.edit && ck.edit->requestID == it.RequestID && ck.edit->body;
  if (mine) {
    // Drops everything once more than 32 bodies are kept; the current one goes straight back in on
    // the next line.
    if (ck.keptEdits.size() > 32) ck.keptEdits.clear();
    ck.keptEdits[ckPromptKey(it)] = *ck.edit->body;
  }
  // For the Write tool the leading head rows are drawn as plain text above the box. They keep
  // their numbers in the review, which is why lead is added back when rows are reported.
  auto leadOf = [&] {
    int n = 0;
    if (mine && ck.edit->body->Tool == "Write") {
      while (n < static_cast<int>(view.Lines.size()) && view.Lines[static_cast<size_t>(n)].kind == er::KindHead) n++;
    }
    return n;
  };
  int lead = leadOf();
  if (lead > 0) {
    std::string text;
    for (int i = 0; i < lead; i++) {
      if (!text.empty()) text += ' ';
      text += base::text::TrimSpace(view.Lines[static_cast<size_t>(i)].Text);
    }
    ui::Text(c, text).FontSize(13).TextColor(pal.textMuted);
  }
  c.Key("edit-box");
  ui::Element box = ui::Column(c).Radius(8).Background(ckCodeBg(pal)).Clip().AlignItems(ui::Stretch);
  const float bw = box.Bounds().W;
  // The box got another width, so the rows are laid out again before they are drawn and before any
  // are reported as seen. Wrapping may change the number of head rows too.
  if (bw != ck.editBoxW) {
    ck.editBoxW = bw;
    width = ckEditCells(bw);
    view = ckEditView(it, width);
    lead = leadOf();
  }
  box.Children([&] {
    // Nothing is measured on the first frame, so one empty row holds the place and another frame
    // is asked for.
    if (bw <= 0) {
      c.Invalidate();
      ui::Box(c).Height(rowH);
      return;
    }
    if (view.Loading) {
      ui::Text(c, loc::CockpitEditReading()).FontSize(12).TextColor(pal.textMuted).Padding(8, 12, 8, 12);
      return;
    }
    if (!view.Err.empty()) {
      ui::Text(c, view.Err).FontSize(12).TextColor(pal.textMuted).Padding(8, 12, 8, 12).MaxLines(3);
      return;
    }
    const int n = static_cast<int>(view.Lines.size()) - lead;
    int rows = 14;
    if (ck.cardView.H > 0) {
      // The height the card could have if the tab shrank to its minimum. With a card view of 212,
      // a tab of 120, no gap and a minimum of 32 that is 300; less 150 for the rest of the card,
      // 150 / 18 gives 8 rows.
      const float room = ck.cardView.H + ck.tabH + ck.gapH - ck.tabMin;
      const float lastH = ck.editLast[0].H;
      // The rest of the card is its last height without the edit box, or 150 until both are
      // measured.
      const float chrome = ck.cardH > 0 && lastH > 0 && lastH < ck.cardH ? ck.cardH - lastH : 150;
      rows = std::clamp(static_cast<int>((room - chrome) / rowH), 4, 14);
    }
    c.Key("edit-body");
    ui::Element sc = ui::Scroll(c).Height(static_cast<float>(std::min(rows, n)) * rowH).Shrink(0).AlignItems(ui::Stretch)
                         .TrackScroll(&ck.editScroll);
    const ui::Rect b = sc.Bounds();
    const float y = ck.editScroll.Y, m = ck.editScroll.MaxY;
    float top = b.Y, bottom = b.Y + b.H;
    if (ck.cardView.H > 0) {
      top = std::max(b.Y, ck.cardView.Y);
      bottom = std::min(b.Y + b.H, ck.cardView.Y + ck.cardView.H);
    }
    // The row height as laid out, from the whole scrolled content: 30 rows in a box of 252 with
    // 288 left to scroll give 540 / 30 = 18.
    const float step = b.H > 0 && n > 0 && m + b.H > 0 ? (m + b.H) / static_cast<float>(n) : rowH;
    // Bounds lag a frame behind, so a changed box or card asks for one more frame until both hold
    // still.
    if (b.H <= 0 || !(b == ck.editLast[0]) || !(ck.cardView == ck.editLast[1])) {
      ck.editLast = {b, ck.cardView};
      c.Invalidate();
    }
    // Seen only while nothing covers the card and the window shows.
    if (b.H > 0 && top < bottom && !ckCovered()) {
      // Rounds up at the top and down at the bottom, so rows cut by an edge do not count. In a box
      // of 252 scrolled by 9, from is 1 and to is 14: rows 1 to 13. The small offsets absorb
      // rounding at exact row edges.
      const int from = static_cast<int>(std::ceil((top - b.Y + y) / step - 0.01f));
      const int to = static_cast<int>((bottom - b.Y + y + 0.5f) / step);
      // At the top, from stays 0 so that the head rows drawn above the box count as seen with the
      // first rows; further down it is shifted by lead.
      ckEditShown(it, view.SHA, width, from > 0 ? from + lead : from, std::min(to, n) + lead);
    }
    sc.Children([&] {
      for (size_t i = static_cast<size_t>(lead); i < view.Lines.size(); i++) editRow(c, pal, family, view.Lines[i]);
    });
    if (rows < n && y < m - 0.5f) ckCodeFade(c, pal, "edit-fade");
  });
  // Read again because ckEditShown may just have marked rows, so the count left is that of this
  // frame.
  const CkEditView after = ckEditView(it, width);
  if (!after.Loading && after.Err.empty() && !after.Complete && after.Left > 0) {
    ui::Text(c, loc::CockpitEditLeft(after.Left)).FontSize(12).TextColor(pal.textMuted);
  }
}

// Draws up to four rows of a kept body and a count of the rest. False means that nothing was
// drawn.
bool App::ckEndedEdit(ui::Context& c, const palette& pal, const client::AttentionItem& it) {
  const kelvo::integration::EditBody* body = ckKeptEdit(it);
  if (body == nullptr) return false;
  const std::string family = monoFamily();
  // Uses the width measured on an earlier frame, less the same 38 as in ckEditCells, with at least
  // 20 cells so that there is a usable width before anything is measured.
  const int width = ck.editBoxW > 0 && ck.cellW > 0 ? std::max(static_cast<int>((ck.editBoxW - 38) / ck.cellW), 20) : 20;
  std::vector<er::Line> rows;
  for (er::Line& l : er::Lines(*body, width)) {
    // Head rows are left out, so the four places go to the edit itself.
    if (l.kind != er::KindHead) rows.push_back(std::move(l));
  }
  if (rows.empty()) return false;
  c.Key("edit-box");
  ui::Element box = ui::Column(c).Radius(8).Background(ckCodeBg(pal)).Clip().AlignItems(ui::Stretch);
  ck.editBoxW = box.Bounds().W;
  box.Children([&] {
    for (size_t i = 0; i < rows.size() && i < 4; i++) editRow(c, pal, family, rows[i]);
  });
  if (rows.size() > 4) {
    ui::Text(c, loc::CockpitMore(static_cast<int64_t>(rows.size() - 4))).FontSize(12).TextColor(pal.textMuted);
  }
  return true;
}

}  // namespace dravo::app
