/*
 * Converts a terminal state between plain grids of cells and a compact binary form, and single
 * cells to and from JSON. Pack runs the three grids through one RowPacker, so their blobs share a
 * single style table, which ends up in the state. The readers all go through walkRows, which
 * checks the counts and style numbers before a cell is handed on. A non-empty style table is what
 * marks a state as packed, so Pack, Unpack and CheckPacked use it to tell whether they have work
 * to do.
 */
#include "vt/snapshot/snapshot.h"

#include <unordered_map>

#include "base/format.h"

namespace kelvo::snapshot {
namespace {

std::vector<std::string> paletteWire(char prefix, int count) {
  std::vector<std::string> out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) out.push_back(std::string(1, prefix) + std::to_string(i));
  return out;
}

constexpr uint64_t kMaxRowWidth = 65536;
// Ten groups of seven bits make 70, enough for any 64-bit value; nine would give only 63.
constexpr size_t kMaxVarintLen = 10;

// Writes seven bits per byte, lowest first, with the high bit set on all bytes but the last: 300
// becomes 0xAC 0x02.
void putVarint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Must describe the same cell that walkPacked fills in. Otherwise the cells dropped from the end
// of a row would come back changed.
bool isBlank(const CellState& c) {
  return c.Content == " " && c.Width == 1 && c.Style == StyleState{};
}

// Equal styles hash alike, as the map requires; different styles with the same hash are told apart
// by ==.
struct StyleHash {
  size_t operator()(const StyleState& s) const {
    std::hash<std::string> h;
    size_t v = h(s.FgColor);
    v = v * 31 + h(s.BgColor);
    v = v * 31 + h(s.UlColor);
    v = v * 31 + s.Attrs;
    v = v * 31 + s.Underline;
    v = v * 31 + h(s.LinkURL);
    v = v * 31 + h(s.LinkParams);
    return v;
  }
};

// Numbers styles across all the grids it packs. Call take() only after the last pack(), since it
// moves the table out.
class RowPacker {
 public:
  RowPacker() {
    // The default style always gets number 0. The table is therefore never empty, even when there
    // are no grids, which is what Packed relies on, and the blank cells added on reading can refer
    // to style 0.
    table_.push_back(StyleState{});
    index_[StyleState{}] = 0;
  }

  std::optional<base::json::Bytes> pack(const std::optional<Grid>& grid) {
    // An absent grid stays absent, while an empty grid becomes a blob holding only the row count
    // 0.
    if (!grid) return std::nullopt;
    std::string out;
    out.reserve(kMaxVarintLen + grid->size() * 32 + 74);
    // Leaves a gap of ten bytes for the row count, whose length varies. The count is placed
    // against the end of the gap and the blob starts there: 300 rows need two bytes, so they go to
    // offset 8.
    out.resize(kMaxVarintLen);
    for (const Row& row : *grid) packRow(out, row);
    std::string count;
    putVarint(count, grid->size());
    size_t start = kMaxVarintLen - count.size();
    out.replace(start, count.size(), count);
    return base::json::Bytes{out.substr(start)};
  }

  std::vector<StyleState> take() { return std::move(table_); }

 private:
  uint64_t styleIndex(const StyleState& s) {
    auto it = index_.find(s);
    if (it != index_.end()) return it->second;
    // Read before the push, so the number equals the position the style is about to take.
    uint64_t idx = table_.size();
    table_.push_back(s);
    index_.emplace(s, idx);
    return idx;
  }

  // Writes the full width, the number of kept cells and then runs of equal style. Only blanks at
  // the end of the row are dropped; blanks between other cells are stored.
  void packRow(std::string& out, const Row& row) {
    size_t kept = row.size();
    while (kept > 0 && isBlank(row[kept - 1])) --kept;
    putVarint(out, row.size());
    putVarint(out, kept);
    size_t i = 0;
    while (i < kept) {
      size_t j = i + 1;
      while (j < kept && row[j].Style == row[i].Style) ++j;
      putVarint(out, styleIndex(row[i].Style));
      putVarint(out, j - i);
      for (size_t k = i; k < j; ++k) {
        const CellState& c = row[k];
        uint64_t width = c.Width < 0 ? 0 : static_cast<uint64_t>(c.Width);
        // The low two bits of the header hold a width of 0 to 2, and 3 announces that the width
        // follows as a number of its own. Two bytes of content with width 1 give 2 * 4 + 1 = 9. A
        // negative width is stored as 0.
        uint64_t w = width <= 2 ? width : 3;
        putVarint(out, static_cast<uint64_t>(c.Content.size()) * 4 + w);
        if (w == 3) putVarint(out, width);
        out.append(c.Content);
      }
      i = j;
    }
  }

  std::vector<StyleState> table_;
  std::unordered_map<StyleState, uint64_t, StyleHash> index_;
};

// Reads blobs; every error names the byte where it was found.
class Reader {
 public:
  explicit Reader(std::string_view b) : b_(b) {}

  // Advances only on success, so the truncation error names the byte where the number began.
  base::Result<uint64_t> varint() {
    uint64_t x = 0;
    unsigned shift = 0;
    for (size_t i = 0; pos_ + i < b_.size(); ++i) {
      if (i == kMaxVarintLen) return overflow(i + 1);
      auto byte = static_cast<uint8_t>(b_[pos_ + i]);
      if (byte < 0x80) {
        // Nine bytes supply 63 bits, so the tenth may add only the last one: 0 or 1.
        if (i == kMaxVarintLen - 1 && byte > 1) return overflow(i + 1);
        pos_ += i + 1;
        return x | static_cast<uint64_t>(byte) << shift;
      }
      x |= static_cast<uint64_t>(byte & 0x7f) << shift;
      shift += 7;
    }
    return base::Err(base::Sprintf("packed snapshot: truncated at byte %d", pos_));
  }

  base::Result<std::string_view> bytes(uint64_t n) {
    // Compares with what is left instead of adding n to the position, because a huge n would wrap
    // the sum around.
    if (n > b_.size() - pos_) {
      return base::Err(base::Sprintf("packed snapshot: %d bytes wanted at byte %d of %d", n, pos_,
                                     b_.size()));
    }
    // The view points into the blob, so it is valid only as long as the blob is neither changed
    // nor destroyed.
    std::string_view v = b_.substr(pos_, static_cast<size_t>(n));
    pos_ += static_cast<size_t>(n);
    return v;
  }

 private:
  base::unexpected<base::Error> overflow(size_t n) {
    return base::Err(base::Sprintf("packed snapshot: varint overflow at byte %d", pos_ + n));
  }

  std::string_view b_;
  size_t pos_ = 0;
};

// The core walk: for each row, its width and the kept cells. Blank cells past the kept ones
// are left to the caller so that checking a wide empty row costs nothing.
using RowFn = std::function<base::Status(size_t row, uint64_t width, std::vector<PackedCell>& kept)>;

base::Status walkRows(const std::optional<base::json::Bytes>& blob, size_t nstyles,
                      const RowFn& fn) {
  if (!blob) return base::Ok();
  const std::string& b = blob->data;
  Reader r(b);
  uint64_t rows = TRY(r.varint());
  // Each row takes at least two bytes, its width and its kept count, so more rows than bytes
  // cannot be right. This stops an absurd count before the loop.
  if (rows > b.size()) {
    return base::Err(base::Sprintf("packed snapshot: %d rows in %d bytes", rows, b.size()));
  }
  std::vector<PackedCell> cells;
  for (uint64_t row = 0; row < rows; ++row) {
    uint64_t width = TRY(r.varint());
    // Bounds the width before the callback sees it; walkPacked resizes its cells to that number.
    if (width > kMaxRowWidth) {
      return base::Err(base::Sprintf("packed snapshot: row of %d cells", width));
    }
    uint64_t kept = TRY(r.varint());
    if (kept > width) {
      return base::Err(base::Sprintf("packed snapshot: row keeps %d cells of %d", kept, width));
    }
    // One vector serves all rows, so a callback must copy what it wants to keep.
    cells.clear();
    uint64_t cell = 0;
    while (cell < kept) {
      uint64_t style = TRY(r.varint());
      if (style >= nstyles) {
        return base::Err(base::Sprintf("packed snapshot: style %d of %d", style, nstyles));
      }
      uint64_t run = TRY(r.varint());
      // A run of 0 would never advance the loop, and one longer than the rest would store more
      // cells than the row keeps. Since cell < kept here, the subtraction cannot wrap.
      if (run == 0 || run > kept - cell) {
        return base::Err(
            base::Sprintf("packed snapshot: run of %d at cell %d of %d", run, cell, kept));
      }
      for (uint64_t k = 0; k < run; ++k) {
        uint64_t header = TRY(r.varint());
        uint64_t w = header & 3;
        if (w == 3) w = TRY(r.varint());
        std::string_view content = TRY(r.bytes(header >> 2));
        int width_int = w > static_cast<uint64_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(w);
        cells.push_back(PackedCell{content, width_int, style});
      }
      cell += run;
    }
    TRY(fn(static_cast<size_t>(row), width, cells));
  }
  return base::Ok();
}

const char kCapError[] = "packed snapshot: more than %d cells";

// Walks the three blobs in order. With capOnly, a malformed blob only ends the count (the
// unpacking that follows reports it at its place); the cell cap is always enforced.
base::Status checkCells(const State& s, bool capOnly) {
  uint64_t total = 0;
  bool capped = false;
  auto count = [&](size_t, uint64_t width, std::vector<PackedCell>&) -> base::Status {
    // Counts full widths rather than kept cells, because unpacking restores the dropped blanks: a
    // few bytes can stand for a row of 65536 cells.
    total += width;
    if (total > kMaxPackedCells) {
      capped = true;
      return base::Err(base::Sprintf(kCapError, kMaxPackedCells));
    }
    return base::Ok();
  };
  // One total covers all three blobs. Their order matches the targets in Unpack, so when the count
  // ends early at a malformed blob, Unpack fails at that blob before it gets to the later ones.
  for (const auto* blob : {&s.PackedScreen, &s.PackedScrollback, &s.PackedMain}) {
    auto st = walkRows(*blob, s.Styles.size(), count);
    if (!st && (capped || !capOnly)) return st;
    if (!st) break;
  }
  return base::Ok();
}

}  // namespace

const std::vector<std::string>& basicColorWire() {
  // Built on the first call and never destroyed, so the reference stays valid until the process
  // ends.
  static const auto* t = new std::vector<std::string>(paletteWire('a', 16));
  return *t;
}

const std::vector<std::string>& indexedColorWire() {
  static const auto* t = new std::vector<std::string>(paletteWire('i', 256));
  return *t;
}

base::Result<base::json::Value> ToJSON(const CellState& c) {
  base::json::Value v;
  v.Set("c", c.Content);
  v.Set("w", c.Width);
  const StyleState& s = c.Style;
  // Default style values are left out; FromJSON starts from a default cell, so missing keys read
  // back as the same values.
  if (!s.FgColor.empty()) v.Set("fg", s.FgColor);
  if (!s.BgColor.empty()) v.Set("bg", s.BgColor);
  if (!s.UlColor.empty()) v.Set("uc", s.UlColor);
  if (s.Attrs != 0) v.Set("a", s.Attrs);
  if (s.Underline != 0) v.Set("u", s.Underline);
  if (!s.LinkURL.empty()) v.Set("l", s.LinkURL);
  if (!s.LinkParams.empty()) v.Set("lp", s.LinkParams);
  return v;
}

base::Status FromJSON(const base::json::Value& j, CellState& c) {
  if (!j.IsObject()) return base::Err("snapshot: a cell must be an object");
  c = CellState{};
  // The style keys lie in the same object as "c" and "w", so the whole object is read into the
  // style. The cell was reset just before, so a failure does not leave its old value.
  TRY(base::json::Unmarshal(TRY(base::json::Marshal(j)), c.Style));
  if (const auto* v = j.Find("c")) c.Content = TRY(v->AsString());
  if (const auto* v = j.Find("w")) c.Width = static_cast<int>(TRY(v->AsInt64()));
  return base::Ok();
}

void Pack(State* s) {
  // Packing a second time would replace the blobs with the results of grids that are already gone.
  if (s == nullptr || Packed(*s)) return;
  RowPacker p;
  s->PackedScreen = p.pack(s->Screen);
  s->PackedScrollback = p.pack(s->Scrollback);
  s->PackedMain = p.pack(s->MainScreen);
  s->Styles = p.take();
  s->Screen.reset();
  s->Scrollback.reset();
  s->MainScreen.reset();
}

bool Packed(const State& s) { return !s.Styles.empty(); }

base::Status walkPacked(
    const std::optional<base::json::Bytes>& blob, size_t nstyles,
    const std::function<base::Status(size_t, const std::vector<PackedCell>&)>& visit) {
  return walkRows(blob, nstyles,
                  [&](size_t row, uint64_t width, std::vector<PackedCell>& cells) {
                    // Brings back the blanks that packRow dropped, with style 0. A row of width 80
                    // that keeps 3 cells gets 77 of them.
                    cells.resize(static_cast<size_t>(width), PackedCell{" ", 1, 0});
                    return visit(row, cells);
                  });
}

// Reads only the leading number and does not compare it with the rows that follow. A malformed
// number counts as 0.
uint64_t packedRowCount(const std::optional<base::json::Bytes>& blob) {
  if (!blob) return 0;
  Reader r(blob->data);
  auto n = r.varint();
  return n ? *n : 0;
}

base::Result<Grid> unpackRows(const std::optional<base::json::Bytes>& blob,
                              const std::vector<StyleState>& styles) {
  Grid rows;
  uint64_t n = packedRowCount(blob);
  // The count is not yet checked at this point, so memory is reserved only if it is plausible for
  // the size of the blob.
  if (blob && n <= blob->data.size()) rows.reserve(static_cast<size_t>(n));
  TRY(walkPacked(blob, styles.size(), [&](size_t, const std::vector<PackedCell>& cells) {
    Row row;
    row.reserve(cells.size());
    for (const auto& c : cells) {
      // walkRows has checked the stored style numbers against the table size, but the filled
      // blanks use style 0, so a row with dropped cells needs a non-empty table. The content is
      // copied because the view ends with the blob.
      row.push_back(CellState{std::string(c.Content), c.Width, styles[c.Style]});
    }
    rows.push_back(std::move(row));
    return base::Ok();
  }));
  return rows;
}

base::Status Unpack(State* s) {
  if (s == nullptr || !Packed(*s)) return base::Ok();
  // Enforces the limit on cells before any grid is built.
  TRY(checkCells(*s, true));
  struct Target {
    const std::optional<base::json::Bytes>* blob;
    std::optional<Grid>* grid;
  };
  const Target targets[] = {{&s->PackedScreen, &s->Screen},
                            {&s->PackedScrollback, &s->Scrollback},
                            {&s->PackedMain, &s->MainScreen}};
  for (const auto& t : targets) {
    if (!*t.blob) {
      t.grid->reset();
      continue;
    }
    auto rows = unpackRows(*t.blob, s->Styles);
    // On failure the blobs and styles are still in place, so the state still counts as packed;
    // grids unpacked before this one stay filled.
    if (!rows) {
      t.grid->reset();
      return base::Err(rows.error());
    }
    *t.grid = std::move(*rows);
  }
  s->PackedScreen.reset();
  s->PackedScrollback.reset();
  s->PackedMain.reset();
  // Clearing the styles is what makes the state count as unpacked, so it happens only after all
  // three grids are built.
  s->Styles.clear();
  return base::Ok();
}

base::Status CheckPacked(const State& s) {
  if (!Packed(s)) return base::Ok();
  // Unlike the check in Unpack, this one returns the error of a malformed blob. It builds no grid.
  return checkCells(s, false);
}

}  // namespace kelvo::snapshot
