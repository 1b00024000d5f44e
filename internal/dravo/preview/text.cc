/*
 * Reads a text file through one shared handle, fetching pieces by offset into fixed-size buffers.
 * Index makes a single pass that fills marks_, the byte offset where each block of 256 lines
 * starts, and sets done_; Line, lineOffset and Find begin from those marks, and Find refuses until
 * done_ is set. A Line call that misses starts a thread, which runs readBlock and stores display
 * lines in blocks_. mu_ guards marks, counts, cache and handle, but disk reads and callbacks run
 * with it released.
 */
#include "internal/dravo/preview/text.h"

#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/textutil.h"
#include "base/utf8.h"
#include "internal/dravo/preview/errors.h"

namespace dravo::preview {

namespace session = kelvo::session;

namespace {

// Reads up to n bytes at off into buf, stopping early only at the end or on an error.
int64_t readInto(int fd, int64_t off, int64_t n, char* buf) {
  int64_t got = 0;
  while (got < n) {
    // pread takes its own offset, so the indexer, the block readers and a search can share one
    // descriptor without moving a common position. It may return fewer bytes than asked, hence the
    // loop.
    ssize_t r = ::pread(fd, buf + got, static_cast<size_t>(n - got), off + got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += r;
  }
  return got;
}

int64_t countLF(std::string_view s) { return std::count(s.begin(), s.end(), '\n'); }

}  // namespace

std::string displayLine(std::string_view raw, bool longer) {
  if (!longer && raw.ends_with('\r')) raw.remove_suffix(1);
  const bool cut = longer || raw.size() > textLineShown;
  if (cut) {
    // At a character's start, so that the cut makes no replacement character of its own.
    size_t at = std::min(raw.size(), textLineShown);
    // A UTF-8 character has at most three continuation bytes. With a two-byte character at 4095
    // and 4096, raw[4096] is a continuation byte and the cut moves to 4095. This looks at the byte
    // after the cut, which readBlock supplies by keeping 4,097.
    for (int k = 0; k < 3 && at > 0 && at < raw.size() && (static_cast<unsigned char>(raw[at]) & 0xC0) == 0x80; ++k) --at;
    raw = raw.substr(0, at);
  }
  std::string out;
  out.reserve(raw.size() + (cut ? textCutMark.size() : 0));
  bool bad = false;
  for (size_t i = 0; i < raw.size();) {
    auto c = static_cast<unsigned char>(raw[i]);
    if (c < 0x80) {
      if (c == '\t') {
        out.append("    ");
      } else {
        out.push_back(static_cast<char>(c));
      }
      bad = false;
      ++i;
      continue;
    }
    base::utf8::Decoded d = base::utf8::Decode(raw.substr(i));
    if (d.valid) {
      out.append(raw.substr(i, d.size));
      bad = false;
    } else if (!bad) {
      base::utf8::Append(out, base::utf8::kReplacement);
      bad = true;
    }
    i += d.size;
  }
  if (cut) out.append(textCutMark);
  return out;
}

std::string lowerText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
      ++i;
      continue;
    }
    base::utf8::Decoded d = base::utf8::Decode(s.substr(i));
    if (d.valid) {
      base::utf8::Append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(d.rune))));
    } else {
      out.push_back(s[i]);
    }
    i += d.size;
  }
  return out;
}

bool hasUpper(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    base::utf8::Decoded d = base::utf8::Decode(s.substr(i));
    if (d.valid && u_isUUppercase(static_cast<UChar32>(d.rune))) return true;
    i += std::max<size_t>(d.size, 1);
  }
  return false;
}

std::vector<std::pair<size_t, size_t>> matchRanges(std::string_view line, std::string_view q, bool fold) {
  std::vector<std::pair<size_t, size_t>> out;
  // An empty q would match where it stands, and the loops below would never move on.
  if (q.empty()) return out;
  if (!fold) {
    for (size_t at = line.find(q); at != std::string_view::npos; at = line.find(q, at + q.size())) {
      out.emplace_back(at, at + q.size());
    }
    return out;
  }
  // Lower-casing may change a character's length: remember where each one came from.
  std::string low;
  std::vector<size_t> from;  // per byte of low, the start of its character in line
  std::vector<size_t> upto;  // per byte of low, the end of its character in line
  // For "x", the Kelvin sign (three bytes) and "y", low is "xky", from is 0, 1, 4 and upto is 1,
  // 4, 5. The query "ky", found at 1, gives from[1] = 1 and upto[2] = 5. q has to be in lower case
  // already.
  for (size_t i = 0; i < line.size();) {
    base::utf8::Decoded d = base::utf8::Decode(line.substr(i));
    size_t n = std::max<size_t>(d.size, 1);
    if (d.valid) {
      low += lowerText(line.substr(i, n));
    } else {
      low.push_back(line[i]);
    }
    from.resize(low.size(), i);
    upto.resize(low.size(), i + n);
    i += n;
  }
  std::string_view lv(low);
  for (size_t at = lv.find(q); at != std::string_view::npos; at = lv.find(q, at + q.size())) {
    out.emplace_back(from[at], upto[at + q.size() - 1]);
  }
  return out;
}

// size_ is declared ahead of f_, so it is read before f is moved from. Reads are bounded by it, so
// bytes appended after opening are not seen.
TextFile::TextFile(std::string path, session::OpenedFile f)
    : path_(std::move(path)), size_(f.st.st_size), f_(std::make_shared<session::OpenedFile>(std::move(f))) {}

TextFile::~TextFile() { waitReads(); }

base::Result<std::unique_ptr<TextFile>> TextFile::Open(const std::string& path) {
  session::OpenResult o = session::openRegularIn({}, path);
  if (o.err) return base::Err(*o.err);
  if (!o.file) return base::Err(ErrUnreadable());
  return std::unique_ptr<TextFile>(new TextFile(path, std::move(*o.file)));
}

base::Result<std::unique_ptr<TextFile>> OpenText(const std::string& path) { return TextFile::Open(path); }

void TextFile::Close() {
  std::lock_guard lock(mu_);
  f_.reset();
}

// Hands out a counted copy: a read that holds it keeps the handle alive even when Close runs
// meanwhile.
std::shared_ptr<session::OpenedFile> TextFile::file() const {
  std::lock_guard lock(mu_);
  return f_;
}

TextFile::Counted TextFile::Count() const {
  std::lock_guard lock(mu_);
  return {lines_, done_};
}

std::optional<base::Error> TextFile::Index(const kelvo::childproc::Context& ctx,
                                           const std::function<void()>& progress) {
  auto f = file();
  std::vector<char> buf(static_cast<size_t>(textIndexRead));
  int64_t off = 0, count = 0;
  std::vector<int64_t> batch;
  auto last = std::chrono::steady_clock::now();
  // batch and count belong to the indexing thread; publish moves them into the shared fields under
  // the lock, so marks_ and lines_ change together. progress runs after the lock is released
  // because it may call Count, which takes the same non-recursive mutex.
  auto publish = [&](bool end) {
    {
      std::lock_guard lock(mu_);
      marks_.insert(marks_.end(), batch.begin(), batch.end());
      lines_ = count;
      if (end) done_ = true;
    }
    batch.clear();
    if (progress) progress();
  };
  while (f != nullptr) {
    // Cancelling returns before the final publish, so done_ stays false.
    if (auto e = ctx.Err()) return e;
    int64_t n = off < size_ ? readInto(f->fd, off, std::min(textIndexRead, size_ - off), buf.data()) : 0;
    if (n <= 0) break;
    // memchr is libc's vector search: one call per line stays fast for any line length.
    const char* end = buf.data() + n;
    for (const char* q = buf.data(); (q = static_cast<const char*>(std::memchr(q, '\n', static_cast<size_t>(end - q)))) != nullptr;) {
      ++q;
      // q now points past the line feed, so every 256th one marks the start of the next block.
      // With off 1048576 and that line feed at index 99 of buf, the mark is 1048676. A file of
      // exactly 256 full lines gets a second mark equal to size_, whose block is empty.
      if (++count % textBlockLines == 0) batch.push_back(off + (q - buf.data()));
    }
    if (std::chrono::steady_clock::now() - last > std::chrono::milliseconds(60)) {
      publish(false);
      last = std::chrono::steady_clock::now();
    }
    off += n;
  }
  if (f != nullptr && size_ > 0) {
    char tail = 0;
    if (readInto(f->fd, size_ - 1, 1, &tail) == 1 && tail != '\n') ++count;
  }
  publish(true);
  return std::nullopt;
}

// Call with mu_ held. order_ lists the keys of blocks_ from least to most recently used, so the
// front is the next to be dropped.
void TextFile::touch(int64_t k) {
  auto it = std::find(order_.begin(), order_.end(), k);
  if (it != order_.end()) order_.erase(it);
  order_.push_back(k);
}

std::pair<std::string, bool> TextFile::Line(int64_t i, std::function<void()> ready) {
  if (i < 0) return {"", false};
  std::unique_lock lock(mu_);
  int64_t k = i / textBlockLines;
  if (auto it = blocks_.find(k); it != blocks_.end()) {
    touch(k);
    auto j = static_cast<size_t>(i - k * textBlockLines);
    if (j < it->second.size()) return {it->second[j], true};
    return {"", true};
  }
  if (k < static_cast<int64_t>(marks_.size()) && !asked_.contains(k) && f_ != nullptr) {
    asked_.insert(k);
    int64_t from = marks_[static_cast<size_t>(k)];
    // Without a following mark the range runs to size_. While counting goes on that may be far
    // past the block's end, but readBlock stops after 256 lines.
    int64_t to = k + 1 < static_cast<int64_t>(marks_.size()) ? marks_[static_cast<size_t>(k + 1)] : size_;
    ++reads_;
    // Finished readers are joined here, so a long session keeps no dead threads.
    std::erase_if(readers_, [](reader& r) { return r.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    readers_.push_back({std::jthread([this, k, from, to, done, ready = std::move(ready)] {
      std::vector<std::string> lines = readBlock(from, to);
      {
        std::lock_guard l(mu_);
        // Storing the block and clearing asked_ under one lock leaves no moment in which Line sees
        // neither and reads it again.
        blocks_[k] = std::move(lines);
        asked_.erase(k);
        touch(k);
        while (blocks_.size() > textBlocksKept) {
          blocks_.erase(order_.front());
          order_.pop_front();
        }
      }
      if (ready) ready();
      // Set last, when the thread needs mu_ no more: Line joins finished readers while holding
      // mu_, and a flag set before the block was stored could make that join wait forever.
      done->store(true);
    }), done});
  }
  return {"", false};
}

size_t TextFile::cached() const {
  std::lock_guard lock(mu_);
  return blocks_.size();
}

std::vector<int64_t> TextFile::cacheOrder() const {
  std::lock_guard lock(mu_);
  return {order_.begin(), order_.end()};
}

int TextFile::readsStarted() const {
  std::lock_guard lock(mu_);
  return reads_;
}

// The list is swapped out first and joined with mu_ free, because a reader needs mu_ to store its
// block and joining under it would deadlock. Reads started after the swap are not waited for.
void TextFile::waitReads() {
  std::vector<reader> running;
  {
    std::lock_guard lock(mu_);
    running.swap(readers_);
  }
  running.clear();  // joins
}

std::vector<std::string> TextFile::readBlock(int64_t from, int64_t to) const {
  std::vector<std::string> out;
  auto f = file();
  if (f == nullptr || from >= size_) return out;
  to = std::min(to, size_);
  // Read in pieces: of a line longer than is shown only its start is kept and the rest is
  // passed over, so a block of long lines takes little memory and the lines after a long one
  // still read.
  std::string buf(static_cast<size_t>(textSkipRead), '\0');
  std::string line;
  bool longer = false;  // the line goes on past what is kept
  auto finish = [&] {
    out.push_back(displayLine(line, longer));
    line.clear();
    longer = false;
  };
  for (int64_t off = from; off < to && out.size() < static_cast<size_t>(textBlockLines);) {
    const int64_t n = readInto(f->fd, off, std::min(textSkipRead, to - off), buf.data());
    if (n <= 0) break;
    std::string_view piece(buf.data(), static_cast<size_t>(n));
    while (!piece.empty() && out.size() < static_cast<size_t>(textBlockLines)) {
      const size_t lf = piece.find('\n');
      std::string_view part = piece.substr(0, lf);
      // One byte past what is shown tells a carriage return at the end from a longer line.
      const size_t room = textLineShown + 1 - std::min(line.size(), textLineShown + 1);
      // line never grows past 4,097 bytes. Of 10,000 bytes in one piece room is 4097, so longer is
      // set and the rest is dropped, while the line feed is still looked for so that the next line
      // starts in the right place.
      if (part.size() > room) longer = true;
      line.append(part.substr(0, room));
      if (lf == std::string_view::npos) break;
      finish();
      piece.remove_prefix(lf + 1);
    }
    off += n;
  }
  if ((!line.empty() || longer) && out.size() < static_cast<size_t>(textBlockLines)) finish();
  return out;
}

std::pair<int64_t, bool> TextFile::lineOffset(int64_t i) const {
  int64_t off = 0;
  int64_t k = i / textBlockLines;
  {
    std::lock_guard lock(mu_);
    // Division rounds towards zero, so -1 lands in block 0 and needs its own check.
    if (i < 0 || k >= static_cast<int64_t>(marks_.size())) return {0, false};
    off = marks_[static_cast<size_t>(k)];
  }
  auto f = file();
  if (f == nullptr) return {off, true};
  int64_t left = i - k * textBlockLines;
  std::vector<char> buf(static_cast<size_t>(textSkipRead));
  while (left > 0) {
    int64_t n = off < size_ ? readInto(f->fd, off, std::min(textSkipRead, size_ - off), buf.data()) : 0;
    if (n <= 0) break;
    const char* s = buf.data();
    const char* q = s;
    while (left > 0) {
      const char* lf = static_cast<const char*>(std::memchr(q, '\n', static_cast<size_t>(s + n - q)));
      if (lf == nullptr) break;
      q = lf + 1;
      --left;
    }
    // Once the last line feed wanted is found, off stops just past it; otherwise the whole piece
    // is skipped. A line past the end, in a marked block, therefore gets size_.
    off += left == 0 ? q - s : n;
  }
  return {off, true};
}

base::Result<int64_t> TextFile::Find(const kelvo::childproc::Context& ctx, std::string_view needle, int64_t from,
                                     bool back) {
  if (needle.empty()) return base::Err(ErrNotFound());
  // Until counting is done, a missing mark could mean either not reached yet or past the end.
  if (!Count().done) return base::Err(ErrCounting());
  bool fold = !hasUpper(needle);
  if (back) return findBack(ctx, needle, from, fold);
  auto [off, ok] = lineOffset(std::max<int64_t>(from, 0));
  if (!ok) return base::Err(ErrNotFound());
  auto f = file();
  if (f == nullptr) return base::Err(ErrNotFound());
  int64_t line = std::max<int64_t>(from, 0);
  // A line longer than a chunk is searched in overlapping pieces, so a hit across the cut is
  // seen. Lower-casing may shorten a character to a third of its bytes.
  auto overlap = static_cast<int64_t>(needle.size() * (fold ? 3 : 1)) - 1;
  std::string buf(static_cast<size_t>(textChunk), '\0');
  std::string low;
  while (off < size_) {
    if (auto e = ctx.Err()) return base::Err(*e);
    int64_t n = readInto(f->fd, off, std::min(textChunk, size_ - off), buf.data());
    if (n <= 0) break;
    std::string_view chunk(buf.data(), static_cast<size_t>(n));
    int64_t advance = n;
    // Where a chunk before the last holds a line feed, it is cut after the last one, so the next
    // begins on a line start. Without one it advances by less than its length: for a folded
    // six-byte needle overlap is 6 * 3 - 1 = 17, so 4194304 bytes advance by 4194287.
    if (off + n < size_) {
      size_t lf = chunk.rfind('\n');
      if (lf != std::string_view::npos) {
        chunk = chunk.substr(0, lf + 1);
        advance = static_cast<int64_t>(lf) + 1;
      } else {
        // A needle of megabytes would otherwise crawl a byte at a time.
        advance = std::max<int64_t>(n - overlap, std::max<int64_t>(n / 2, 1));
      }
    }
    std::string_view text = chunk;
    if (fold) {
      // text now views low, so the position of a hit is not a file offset. Line feeds survive
      // lower-casing, so counting them still gives the line.
      low = lowerText(chunk);
      text = low;
    }
    const void* hit = ::memmem(text.data(), text.size(), needle.data(), needle.size());
    if (hit != nullptr) {
      return line + countLF(text.substr(0, static_cast<size_t>(static_cast<const char*>(hit) - text.data())));
    }
    line += countLF(text);
    off += advance;
  }
  return base::Err(ErrNotFound());
}

// Goes through the blocks from last to first and matches display lines, not raw bytes: a tab is
// four spaces here, and nothing past 4,096 bytes of a line is seen. It calls readBlock directly,
// so a search leaves the cache as it is.
base::Result<int64_t> TextFile::findBack(const kelvo::childproc::Context& ctx, std::string_view needle, int64_t from,
                                         bool fold) {
  int64_t k = std::max<int64_t>(from, 0) / textBlockLines;
  {
    std::lock_guard lock(mu_);
    k = std::min(k, static_cast<int64_t>(marks_.size()) - 1);
  }
  for (; k >= 0; --k) {
    if (auto e = ctx.Err()) return base::Err(*e);
    int64_t lo = 0, hi = 0;
    {
      std::lock_guard lock(mu_);
      lo = marks_[static_cast<size_t>(k)];
      hi = k + 1 < static_cast<int64_t>(marks_.size()) ? marks_[static_cast<size_t>(k + 1)] : size_;
    }
    std::vector<std::string> lines = readBlock(lo, hi);
    for (auto j = static_cast<int64_t>(lines.size()) - 1; j >= 0; --j) {
      int64_t at = k * textBlockLines + j;
      // Only the first block visited can hold lines at or after from.
      if (at >= from) continue;
      const std::string& l = lines[static_cast<size_t>(j)];
      bool hit = fold ? lowerText(l).find(needle) != std::string::npos : l.find(needle) != std::string::npos;
      if (hit) return at;
    }
  }
  return base::Err(ErrNotFound());
}

float bigGutter(int64_t n) {
  int digits = 1;
  for (int64_t v = n; v >= 10; v /= 10) ++digits;
  return 7.6f * static_cast<float>(digits) + 18;
}

bool bigFold(std::string_view find) { return lowerText(find) == find; }

// Find includes its starting line forwards and excludes it backwards, so only the forward search
// steps past the hit.
int64_t bigStart(int64_t hit, bool back) {
  if (back) return hit < 0 ? 0 : hit;
  return hit + 1;
}

std::optional<int64_t> bigGoTo(std::string_view query) {
  query = base::text::TrimSpace(query);
  int64_t n = 0;
  auto [p, ec] = std::from_chars(query.data(), query.data() + query.size(), n);
  // from_chars stops at the first character that is no digit, so "12a" leaves p short of the end.
  // A number too large sets ec, "-3" parses but fails n <= 0, and a leading plus is not accepted.
  if (query.empty() || ec != std::errc() || p != query.data() + query.size() || n <= 0) return std::nullopt;
  return n - 1;
}

}  // namespace dravo::preview
