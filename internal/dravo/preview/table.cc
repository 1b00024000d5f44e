/*
 * Turns comma- or tab-separated text into a table that keeps each body cell as an end offset into
 * the text rather than as a string of its own. csvReader walks the bytes and gives each record as
 * field ranges with the quoting still in them. parseTable stores the ranges of the body rows, then
 * scans the first of them to settle column widths and which columns are numeric. Quoting is undone
 * when a cell is asked for, so ranges, stored ends and csvText have to agree on where a field
 * starts and stops.
 */
#include <charconv>
#include <fcntl.h>

#include "base/textutil.h"
#include "base/utf8.h"
#include "internal/dravo/preview/data.h"
#include "internal/dravo/preview/errors.h"
#include "internal/dravo/preview/kind.h"
#include "internal/session/preview.h"

namespace dravo::preview {

namespace {

constexpr std::string_view ellipsis = "\xe2\x80\xa6";

// Whether a trimmed cell reads as a number once its "," are gone: 1,234.5 is 1234.5.
bool isNumber(std::string_view cell) {
  std::string s;
  s.reserve(cell.size());
  for (char c : cell) {
    if (c != ',') s.push_back(c);
  }
  std::string_view v = s;
  // from_chars takes a leading '-' but no '+', so one '+' is removed by hand. Without the second
  // test "+-1" would then pass as -1.
  if (v.starts_with('+')) {
    v.remove_prefix(1);
    if (v.starts_with('-')) return false;
  }
  if (v.empty()) return false;
  double d = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
  // The whole cell has to be used up: "0x10" stops after the 0 and is text. "inf" and "1e3" are
  // numbers to from_chars and pass.
  return ec == std::errc() && end == v.data() + v.size();
}

}  // namespace

// Limits a cell to cellCharsMax characters plus the ellipsis. A string never has more characters
// than bytes, so the byte count settles short cells without decoding.
std::string cutCell(std::string s) {
  if (s.size() <= cellCharsMax) return s;
  size_t chars = 0, i = 0;
  while (i < s.size() && chars < cellCharsMax) {
    // Advancing by at least 1 keeps the loop moving even if a decode reports size 0.
    i += std::max<size_t>(1, base::utf8::Decode(std::string_view(s).substr(i)).size);
    ++chars;
  }
  // Many bytes can still be few characters: 2000 four-byte emoji are 8000 bytes yet come back
  // whole, with no ellipsis.
  if (i >= s.size()) return s;
  s.resize(i);
  s.append(ellipsis);
  return s;
}

// Gives the next record as ranges into s_, quotes included; false means the input is used up. A
// record that is returned has at least one field, which parseTable relies on when it calls front()
// and back().
bool csvReader::NextFields(std::vector<csvField>& record) {
  record.clear();
  // Empty lines hold no record.
  while (pos_ < s_.size() && (s_[pos_] == '\n' || (s_[pos_] == '\r' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n'))) {
    pos_ += s_[pos_] == '\r' ? 2 : 1;
  }
  if (pos_ >= s_.size()) return false;
  auto push = [&](size_t start, size_t end) {
    // Fields past the limit are still walked, only not stored, so pos_ ends at the next record and
    // not in the middle of this one.
    if (record.size() < recordFieldsMax) record.push_back({start, end});
  };
  for (;;) {
    const size_t start = pos_;
    if (pos_ < s_.size() && s_[pos_] == '"') {
      // A quoted field: "" is a quote; a quote followed by anything but the separator or the
      // line's end is kept as text.
      ++pos_;
      for (;;) {
        size_t q = s_.find('"', pos_);
        // With no closing quote the field takes the rest of the input, line breaks included.
        if (q == std::string_view::npos) {
          pos_ = s_.size();
          push(start, pos_);
          return true;
        }
        pos_ = q + 1;
        if (pos_ < s_.size() && s_[pos_] == '"') {
          ++pos_;
          continue;
        }
        if (pos_ >= s_.size()) {
          push(start, pos_);
          return true;
        }
        char c = s_[pos_];
        if (c == sep_) {
          push(start, pos_);
          ++pos_;
          break;
        }
        if (c == '\n' || (c == '\r' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n')) {
          push(start, pos_);
          pos_ += c == '\r' ? 2 : 1;
          return true;
        }
      }
      // Reached after a separator, so another field must follow, even an empty one: "a,," gives
      // three fields.
      continue;
    }
    // An unquoted field runs to the separator or the line's end.
    size_t end = pos_;
    while (end < s_.size() && s_[end] != sep_ && s_[end] != '\n') ++end;
    bool lineEnd = end >= s_.size() || s_[end] == '\n';
    size_t fieldEnd = end;
    // The \r of a \r\n ending is no part of the last field; one before a separator stays in its
    // cell.
    if (lineEnd && fieldEnd > start && s_[fieldEnd - 1] == '\r') --fieldEnd;
    push(start, fieldEnd);
    pos_ = end + 1;
    if (lineEnd) {
      // When the input ends without a newline, end + 1 lies one past the size, so pos_ is pulled
      // back.
      if (pos_ > s_.size()) pos_ = s_.size();
      return true;
    }
  }
}

// Undoes the quoting of a range from NextFields: the outer quotes go, "" becomes one quote, and
// stray quotes stay. So "a "b" c" with its outer quotes reads as a "b" c.
std::string csvText(std::string_view raw) {
  if (!raw.starts_with('"')) return std::string(raw);
  std::string out;
  out.reserve(raw.size());
  size_t i = 1;
  for (;;) {
    size_t q = raw.find('"', i);
    if (q == std::string_view::npos) {
      out.append(raw.substr(i));
      return out;
    }
    out.append(raw.substr(i, q - i));
    i = q + 1;
    if (i < raw.size() && raw[i] == '"') {
      out.push_back('"');
      ++i;
      continue;
    }
    if (i >= raw.size()) return out;
    // Inside the field a quote that closes nothing was kept as text.
    out.push_back('"');
  }
}

bool csvReader::Next(std::vector<std::string>& record) {
  std::vector<csvField> fields;
  record.clear();
  if (!NextFields(fields)) return false;
  for (const csvField& f : fields) record.push_back(csvText(s_.substr(f.start, f.end - f.start)));
  return true;
}

// Ends count from the row's start, and one separator byte lies between cells, so a cell starts one
// past the previous end. For 1,22,333 the ends are 1, 4 and 8, and cell 1 is bytes 2 to 4. Nothing
// is checked here; row and col must exist.
std::string_view TableData::raw(size_t row, size_t col) const {
  const rowAt& r = rows_[row];
  auto end = [&](size_t k) -> size_t { return r.wide ? wideEnds_[r.first + k] : ends_[r.first + k]; };
  const size_t from = col == 0 ? 0 : end(col - 1) + 1;
  return std::string_view(text_).substr(r.start + from, end(col) - from);
}

// Rows differ in length and are not padded, so a column past the row's end reads as empty.
std::string TableData::Cell(size_t row, size_t col) const {
  if (row >= rows_.size() || col >= rows_[row].count) return {};
  return cutCell(csvText(raw(row, col)));
}

base::Result<TableData> parseTable(const Context& ctx, std::string_view name, std::string data, int64_t fileSize) {
  char sep = ',';
  if (IsTSV(name)) {
    sep = '\t';
  } else {
    // The name decides first; otherwise the more frequent of the two in the first 4096 bytes wins,
    // and a tie keeps the comma.
    std::string_view probe = std::string_view(data).substr(0, 4096);
    auto tabs = std::count(probe.begin(), probe.end(), '\t');
    auto commas = std::count(probe.begin(), probe.end(), ',');
    if (tabs > commas) sep = '\t';
  }
  TableData t;
  t.Comma = static_cast<unsigned char>(sep);
  // The text moves into the table before any view of it is taken, since the reader and the ranges
  // refer to this copy.
  t.text_ = std::move(data);
  const std::string_view text = t.text_;
  {
    // Room for every cell at once: growing the list would hold it twice on the way.
    const auto lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    const auto seps = static_cast<size_t>(std::count(text.begin(), text.end(), sep));
    t.rows_.reserve(std::min(lines + 1, tableRowsMax));
    t.ends_.reserve(lines + seps + 1);
  }
  csvReader r(text, sep);
  std::vector<csvField> rec;
  bool first = true;
  for (;;) {
    // Checked once before the first record too, so a cancelled call stops before parsing.
    if (t.rows_.size() % 4096 == 0) {
      if (auto e = ctx.Err()) return base::Err(*e);
    }
    if (!r.NextFields(rec)) break;
    if (first) {
      for (const csvField& f : rec) t.Header.push_back(cutCell(csvText(text.substr(f.start, f.end - f.start))));
      first = false;
      continue;
    }
    // Tested only after one more record was read, so a file with exactly tableRowsMax rows is not
    // marked as capped.
    if (t.rows_.size() >= tableRowsMax) {
      t.Capped = true;
      break;
    }
    TableData::rowAt row;
    row.start = static_cast<uint32_t>(rec.front().start);
    row.count = static_cast<uint32_t>(rec.size());
    // The last end is the row's largest. If it fits 16 bits the whole row uses the small list; a
    // row holding a 70000-byte cell goes to the 32-bit one.
    row.wide = rec.back().end - rec.front().start > UINT16_MAX;
    row.first = static_cast<uint32_t>(row.wide ? t.wideEnds_.size() : t.ends_.size());
    for (const csvField& f : rec) {
      const size_t end = f.end - rec.front().start;
      if (row.wide) {
        t.wideEnds_.push_back(static_cast<uint32_t>(end));
      } else {
        t.ends_.push_back(static_cast<uint16_t>(end));
      }
    }
    t.rows_.push_back(row);
  }
  // No record at all is an error; a header without rows is a valid table.
  if (first) return base::Err(ErrEmpty());
  if (fileSize > readMax) t.Capped = true;
  // Separators inside quotes, wide rows and the row cap can leave much of the reserved room
  // unused.
  if (t.ends_.size() < t.ends_.capacity() / 2) t.ends_.shrink_to_fit();
  // Only these early rows and the header set the column count; a wider row further down does not
  // raise it.
  const size_t scan = std::min(t.rows_.size(), tableScanRows);
  size_t cols = t.Header.size();
  for (size_t i = 0; i < scan; ++i) cols = std::max(cols, t.CellCount(i));
  if (cols > tableColumnsMax) return base::Err(ErrTooLarge());
  std::vector<size_t> width(cols, 0);
  std::vector<bool> seen(cols, false), numeric(cols, true);
  for (size_t c = 0; c < t.Header.size(); ++c) width[c] = base::utf8::RuneCount(t.Header[c]);
  std::string cell;
  for (size_t i = 0; i < scan; ++i) {
    for (size_t c = 0; c < t.CellCount(i); ++c) {
      // A plain short cell is its bytes: no copy of it.
      std::string_view v = t.raw(i, c);
      if (v.starts_with('"') || v.size() > cellCharsMax) {
        // cell owns the bytes v then points to, so it is declared outside the loops.
        cell = t.Cell(i, c);
        v = cell;
      }
      width[c] = std::max(width[c], base::utf8::RuneCount(v));
      std::string_view trimmed = base::text::TrimSpace(v);
      // Blank cells do not speak against a numeric column, but a column of nothing else is not
      // numeric, hence seen.
      if (trimmed.empty()) continue;
      seen[c] = true;
      if (numeric[c] && !isNumber(trimmed)) numeric[c] = false;
    }
  }
  t.Numeric.assign(cols, false);
  t.Width.assign(cols, 0);
  for (size_t c = 0; c < cols; ++c) {
    t.Numeric[c] = seen[c] && numeric[c];
    t.Width[c] = static_cast<int>(width[c]);
  }
  return t;
}

// Also returns the size from the stat, by which the caller can tell that the file goes on past
// limit.
base::Result<std::pair<std::string, int64_t>> readRegularHead(const std::string& path, int64_t limit) {
  kelvo::session::OpenResult o = kelvo::session::openRegularIn({}, path);
  if (o.err) return base::Err(*o.err);
  auto data = TRY(kelvo::session::readAt(o.file->fd, 0, limit));
  return std::pair{std::move(data), static_cast<int64_t>(o.file->st.st_size)};
}

// All or nothing, unlike readRegularHead: a file over limit is an error, not a shortened string.
base::Result<std::string> readRegular(const std::string& path, int64_t limit) {
  kelvo::session::OpenResult o = kelvo::session::openRegularIn({}, path);
  if (o.err) return base::Err(*o.err);
  if (o.file->st.st_size > limit) return base::Err(ErrTooLarge());
  // The one byte past limit is what shows that the file is now too long.
  auto data = TRY(kelvo::session::readAt(o.file->fd, 0, limit + 1));
  // It grew after the stat.
  if (static_cast<int64_t>(data.size()) > limit) return base::Err(ErrTooLarge());
  return data;
}

base::Result<TableData> ReadTable(const Context& ctx, const std::string& path) {
  auto [data, size] = TRY(readRegularHead(path, readMax));
  return parseTable(ctx, path, std::move(data), size);
}

}  // namespace dravo::preview
