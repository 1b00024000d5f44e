/*
 * Draws two views of a previewed file: its bytes as rows of hex, and a table of facts about it.
 * The hex view attaches its state to the shared preview on first draw, then builds rows on demand.
 * A row whose bytes are not yet loaded starts a block read through the app, and an update follows
 * once the read ends. The facts table is computed afresh from the preview on each draw and keeps
 * no state.
 */
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cmd/dravo/core/app.h"
#include "cmd/dravo/locales/locales.h"
#include "cmd/dravo/look/looks.h"
#include "cmd/dravo/preview/preview.h"
#include "internal/dravo/preview/format.h"
#include "vexa/ui/components.h"
#include "vexa/ui/span.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;
namespace pv = dravo::preview;

// --- Hex -----------------------------------------------------------------------------------

void startHex(App&, const fileLookPtr& l) {
  // State that already exists is kept, so a failed open is not retried while that state stays
  // attached.
  if (!l || l->hex) return;
  auto h = std::make_unique<lookHex>();
  h->path = l->path;
  h->size = l->size;
  auto f = std::make_shared<pv::HexFile>(l->path, l->size);
  if (f->Open()) h->f = std::move(f);
  // Attached even when the open failed: a null file inside the state is what makes the view show
  // the unreadable message.
  l->hex = std::move(h);
}

// Returns what the file can give now. When the file asks for a block, the row comes back as it is
// and the read is queued.
pv::HexFile::Row hexRow(App& a, lookHex& h, int64_t i) {
  if (!h.f) return {};
  std::optional<int64_t> want;
  pv::HexFile::Row r = h.f->row(i, h.per > 0 ? h.per : 16, &want);
  if (want) {
    // The read may end after the application is gone: it holds only a weak hold on it.
    a.go([weak = std::weak_ptr<App>(a.weak_from_this()), f = h.f, off = *want] {
      // The task shares ownership of the file, so closing the preview during the read does not
      // destroy it.
      f->ReadBlock(off);
      if (auto self = weak.lock()) self->update([] {});
    });
  }
  return r;
}

// Needs a non-null preview, since the state is dereferenced right after the start call.
void hexView(App& a, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  if (!l->hex) startHex(a, l);
  lookHex& h = *l->hex;
  if (!h.f) {
    lookFailed(c, pal, loc::Shown().LookUnreadable());
    return;
  }
  const std::string mono = monoFamily(a);
  c.Key("hex");
  ui::Element col = ui::Column(c).Grow(1).MinHeight(0).AlignItems(ui::Align::Stretch);
  const float width = col.Bounds().W;
  // With no width yet, the earlier bytes-per-row count stays in use.
  if (width > 0) {
    const int per = pv::hexPer(width);
    if (per != h.per && h.per != 0) {
      // Must run before the new count is stored, because finding the row to keep at the top needs
      // both the old and new counts.
      const auto first = h.list.Visible().first;
      h.list.ScrollTo(static_cast<int>(pv::hexKeepRow(first, h.per, per)), ui::Align::Start);
    }
    h.per = per;
  }
  // Covers a first draw without a width, and keeps the division below from dividing by zero.
  if (h.per == 0) h.per = 16;
  // Rounds up so a partial last row counts: 33 bytes at 16 per row give 48 / 16 = 3 rows, and an
  // empty file gives none.
  const int64_t rows = (h.size + h.per - 1) / h.per;
  col.Children([&] {
    c.Key("rows");
    // Rows may be built after this function returns: the builder holds its own copies, and
    // only a weak hold on the preview, whose list keeps the builder.
    ui::List(c, &h.list, static_cast<int>(rows), [&a, &c, wl = std::weak_ptr<fileLook>(l), pal, mono](int i) {
      const fileLookPtr l = wl.lock();
      if (!l || !l->hex) return;
      lookHex& h = *l->hex;
      const pv::HexFile::Row r = hexRow(a, h, i);
      // The index is widened before multiplying, so offsets beyond 2 GiB do not overflow an int.
      const pv::HexText t = pv::hexRowText(int64_t{i} * h.per, r.bytes, h.per, r.loaded);
      std::vector<ui::Span> spans(3);
      spans[0] = span(t.offset, mono, 12.5f, pal.textFaint);
      spans[1] = span(t.bytes, mono, 12.5f, pal.text);
      spans[2] = span(t.chars, mono, 12.5f, pal.textMuted);
      c.RichText(spans).SingleLine().PaddingY(1);
    })
        .Grow(1)
        .MinHeight(0)
        .PaddingY(8)
        .PaddingX(16);
    h.shown = h.list.Visible();
  });
}

// --- Details -------------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> detailsRows(const fileLook& l) {
  const loc::Messages m = loc::Shown();
  std::vector<std::pair<std::string, std::string>> rows;
  rows.emplace_back(m.LookFactName(), l.name);
  rows.emplace_back(m.LookFactKind(), kindName(l.kind));
  rows.emplace_back(m.LookFactSize(), m.LookSizeBytes(pv::sizeText(l.size), pv::groupDigits(l.size)));
  rows.emplace_back(m.LookFactModified(), pv::modifiedText(std::chrono::system_clock::to_time_t(l.mod)));
  rows.emplace_back(m.LookFactPermissions(), pv::permText(l.mode));
  std::string dir = l.path;
  for (char& ch : dir) {
    if (ch == '\\') ch = '/';
  }
  const size_t slash = dir.rfind('/');
  // "/home/x/a.txt" gives "/home/x", "/a.txt" gives "/", and a bare "a.txt" gives an empty folder.
  dir = slash == std::string::npos ? std::string() : slash == 0 ? std::string("/") : dir.substr(0, slash);
  rows.emplace_back(m.LookFactFolder(), dir);
  // At most one branch of this chain adds its rows. An image whose width is still zero falls
  // through to the later checks.
  if (l.img && l.img->z.w > 0) {
    rows.emplace_back(m.LookFactDimensions(),
                      m.LookPixels(std::to_string(l.img->z.w) + " × " + std::to_string(l.img->z.h)));
    if (l.img->frames > 1) rows.emplace_back(m.LookFactFrames(), std::to_string(l.img->frames));
  } else if (l.pdf && l.pdf->doc) {
    rows.emplace_back(m.LookFactPages(), std::to_string(l.pdf->doc->Pages()));
    // Only the first page is measured. Its size is in points, 72 to the inch, so a width of 612
    // becomes 612 * 25.4 / 72 = 215.9 mm.
    const auto [w, h] = l.pdf->doc->PageSize(0);
    rows.emplace_back(m.LookFactPageSize(),
                      pv::trimFloat(w * 25.4 / 72) + " × " + pv::trimFloat(h * 25.4 / 72) + " mm");
    rows.emplace_back(m.LookFactDrawnBy(), l.pdf->doc->Engine());
  } else if (l.film && l.film->facts) {
    const pv::Facts& f = *l.film->facts;
    rows.emplace_back(m.LookFactLength(), pv::filmClock(f.DurationMs));
    if (f.W > 0) rows.emplace_back(m.LookFactFrameSize(), std::to_string(f.W) + " × " + std::to_string(f.H));
    rows.emplace_back(m.LookFactReadBy(), f.Engine);
  } else if (l.table && l.table->data) {
    rows.emplace_back(m.LookFactRows(), pv::groupDigits(static_cast<int64_t>(l.table->data->RowCount())));
    rows.emplace_back(m.LookFactColumns(), std::to_string(l.table->data->Header.size()));
  } else if (l.font && l.font->ff) {
    const pv::FontInfo& fi = l.font->ff->Info;
    rows.emplace_back(m.LookFactFamily(), fi.Family);
    rows.emplace_back(m.LookFactStyle(), fi.Style);
    rows.emplace_back(m.LookFactVersion(), fi.Version);
    rows.emplace_back(m.LookFactGlyphs(), pv::groupDigits(fi.Glyphs));
    if (fi.Faces > 1) rows.emplace_back(m.LookFactFaces(), std::to_string(fi.Faces));
  }
  return rows;
}

void detailsView(App&, ui::Context& c, const palette& pal, const fileLookPtr& l) {
  // The nested builders borrow these rows by reference, so they have to run before this function
  // returns.
  const auto rows = detailsRows(*l);
  c.Key("details");
  ui::Scroll(c).Grow(1).MinHeight(0).Children([&] {
    ui::Column(c).Padding(20).AlignItems(ui::Align::Stretch).Children([&] { factsTable(c, pal, rows, 520); });
  });
}

}  // namespace dravo::app
