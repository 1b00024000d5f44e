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
  if (v.starts_with('+')) {
    v.remove_prefix(1);
    if (v.starts_with('-')) return false;
  }
  if (v.empty()) return false;
  double d = 0;
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), d);
  return ec == std::errc() && end == v.data() + v.size();
}

}  // namespace

std::string cutCell(std::string s) {
  if (s.size() <= cellCharsMax) return s;
  size_t chars = 0, i = 0;
  while (i < s.size() && chars < cellCharsMax) {
    i += std::max<size_t>(1, base::utf8::Decode(std::string_view(s).substr(i)).size);
    ++chars;
  }
  if (i >= s.size()) return s;
  s.resize(i);
  s.append(ellipsis);
  return s;
}

bool csvReader::Next(std::vector<std::string>& record) {
  record.clear();
  // Empty lines hold no record.
  while (pos_ < s_.size() && (s_[pos_] == '\n' || (s_[pos_] == '\r' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n'))) {
    pos_ += s_[pos_] == '\r' ? 2 : 1;
  }
  if (pos_ >= s_.size()) return false;
  std::string field;
  auto push = [&] {
    if (record.size() < recordFieldsMax) record.push_back(std::move(field));
    field.clear();
  };
  for (;;) {
    if (pos_ < s_.size() && s_[pos_] == '"') {
      // A quoted field: "" is a quote; a quote followed by anything but the separator or the
      // line's end is kept as text.
      ++pos_;
      for (;;) {
        size_t q = s_.find('"', pos_);
        if (q == std::string_view::npos) {
          field.append(s_.substr(pos_));
          pos_ = s_.size();
          push();
          return true;
        }
        field.append(s_.substr(pos_, q - pos_));
        pos_ = q + 1;
        if (pos_ < s_.size() && s_[pos_] == '"') {
          field.push_back('"');
          ++pos_;
          continue;
        }
        if (pos_ >= s_.size()) {
          push();
          return true;
        }
        char c = s_[pos_];
        if (c == sep_) {
          ++pos_;
          push();
          break;
        }
        if (c == '\n' || (c == '\r' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n')) {
          pos_ += c == '\r' ? 2 : 1;
          push();
          return true;
        }
        field.push_back('"');
      }
      continue;
    }
    // An unquoted field runs to the separator or the line's end.
    size_t end = pos_;
    while (end < s_.size() && s_[end] != sep_ && s_[end] != '\n') ++end;
    std::string_view f = s_.substr(pos_, end - pos_);
    bool lineEnd = end >= s_.size() || s_[end] == '\n';
    if (lineEnd && f.ends_with('\r')) f.remove_suffix(1);
    field.append(f);
    pos_ = end + 1;
    push();
    if (lineEnd) {
      if (pos_ > s_.size()) pos_ = s_.size();
      return true;
    }
  }
}

base::Result<TableData> parseTable(const Context& ctx, std::string_view name, std::string_view data,
                                   int64_t fileSize) {
  char sep = ',';
  if (IsTSV(name)) {
    sep = '\t';
  } else {
    std::string_view probe = data.substr(0, 4096);
    auto tabs = std::count(probe.begin(), probe.end(), '\t');
    auto commas = std::count(probe.begin(), probe.end(), ',');
    if (tabs > commas) sep = '\t';
  }
  TableData t;
  t.Comma = static_cast<unsigned char>(sep);
  csvReader r(data, sep);
  std::vector<std::string> rec;
  bool first = true;
  for (;;) {
    if (t.Rows.size() % 4096 == 0) {
      if (auto e = ctx.Err()) return base::Err(*e);
    }
    if (!r.Next(rec)) break;
    for (std::string& f : rec) f = cutCell(std::move(f));
    if (first) {
      t.Header = std::move(rec);
      rec = {};
      first = false;
      continue;
    }
    if (t.Rows.size() >= tableRowsMax) {
      t.Capped = true;
      break;
    }
    t.Rows.push_back(std::move(rec));
    rec = {};
  }
  if (first) return base::Err(ErrEmpty());
  if (fileSize > readMax) t.Capped = true;
  size_t scan = std::min(t.Rows.size(), tableScanRows);
  size_t cols = t.Header.size();
  for (size_t i = 0; i < scan; ++i) cols = std::max(cols, t.Rows[i].size());
  t.Numeric.assign(cols, false);
  t.Width.assign(cols, 0);
  for (size_t c = 0; c < cols; ++c) {
    size_t w = c < t.Header.size() ? base::utf8::RuneCount(t.Header[c]) : 0;
    bool seen = false, numeric = true;
    for (size_t i = 0; i < scan; ++i) {
      if (c >= t.Rows[i].size()) continue;
      const std::string& cell = t.Rows[i][c];
      w = std::max(w, base::utf8::RuneCount(cell));
      std::string_view trimmed = base::text::TrimSpace(cell);
      if (trimmed.empty()) continue;
      seen = true;
      if (numeric && !isNumber(trimmed)) numeric = false;
    }
    t.Numeric[c] = seen && numeric;
    t.Width[c] = static_cast<int>(w);
  }
  return t;
}

base::Result<std::pair<std::string, int64_t>> readRegularHead(const std::string& path, int64_t limit) {
  kelvo::session::OpenResult o = kelvo::session::openRegularIn({}, path);
  if (o.err) return base::Err(*o.err);
  auto data = TRY(kelvo::session::readAt(o.file->fd, 0, limit));
  return std::pair{std::move(data), static_cast<int64_t>(o.file->st.st_size)};
}

base::Result<std::string> readRegular(const std::string& path, int64_t limit) {
  kelvo::session::OpenResult o = kelvo::session::openRegularIn({}, path);
  if (o.err) return base::Err(*o.err);
  if (o.file->st.st_size > limit) return base::Err(ErrTooLarge());
  auto data = TRY(kelvo::session::readAt(o.file->fd, 0, limit + 1));
  // It grew after the stat.
  if (static_cast<int64_t>(data.size()) > limit) return base::Err(ErrTooLarge());
  return data;
}

base::Result<TableData> ReadTable(const Context& ctx, const std::string& path) {
  auto [data, size] = TRY(readRegularHead(path, readMax));
  return parseTable(ctx, path, data, size);
}

}  // namespace dravo::preview
