/*
 * Brings back the older scrollback and the images of a re-attached pane. On the history side,
 * idFrame holds an id until snapshot takes it, and FetchHistory pages only once written has
 * cleared the flag that snapshot set; this state is guarded by hist.mu, which is not held during
 * daemon calls. On the image side, observe cuts graphics commands out of the output bytes and
 * hands them to command, which keeps rewritten copies. replay then swaps a snapshot's marker cells
 * for those copies and forgets the images it did not place.
 */
#include "internal/dravo/client/history.h"

#include <cstdio>
#include <limits>

#include "base/json.h"
#include "base/utf8.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/client/stream.h"
#include "vt/sixel.h"

namespace dravo::client {

constexpr char kESC = '\x1b';

// The first eight bytes are a big-endian id: six zero bytes, then 0x27 0x10, give 10000. A shorter
// payload is ignored and leaves an earlier pending id in place.
void history::idFrame(std::string_view p) {
  if (p.size() < 8) return;
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  std::lock_guard lock(mu);
  next = static_cast<int64_t>(v);
  nextOK = true;
}

// Uses up the pending id, so a second snapshot without a new idFrame returns false and turns
// paging off. Raising gen tells a fetch already under way that its page is stale; busy is left
// alone because that fetch clears it itself.
bool history::snapshot() {
  std::lock_guard lock(mu);
  bool had = nextOK;
  first = next;
  ok = nextOK;
  nextOK = false;
  done = false;
  unwritten = true;
  ++gen;
  return had;
}

void history::written() {
  std::lock_guard lock(mu);
  unwritten = false;
}

namespace {

struct historyPage {
  std::string rows;
  int64_t first = 0;
  int64_t count = 0;
};
BASE_JSON_FIELDS(historyPage, (rows, "rows"), (first, "first"), (count, "count"))

}  // namespace

// Asks for the newest row alone and counts back from its id: newest 12499 with 2000 rows held
// gives 12499 - 2000 + 1 = 10500. On 0 the caller falls back to hist.first.
int64_t Stream::heldOldest(historyTerminal* t) {
  int64_t n = t->HistoryRows();
  if (n == 0) return 0;
  auto raw = client()->verb("pane-history",
                     base::json::Object{{"session", session},
                                        {"window", window},
                                        {"before", std::numeric_limits<int64_t>::max()},
                                        {"count", 1}});
  if (!raw) return 0;
  historyPage p;
  if (!base::json::Unmarshal(raw->text, p)) return 0;
  return p.first - n + 1;
}

void Stream::FetchHistory(historyTerminal* t) {
  int64_t before = 0;
  uint64_t gen = 0;
  {
    std::lock_guard lock(hist.mu);
    if (t == nullptr || !hist.ok || hist.busy || hist.unwritten) return;
    // Claimed under the lock, so a second call returns at once while this one waits on the daemon
    // unlocked. Each way out below has to clear it, or paging stops for good.
    hist.busy = true;
    before = hist.first;
    gen = hist.gen;
  }
  // Rows pushed out of the scrollback since the snapshot leave the terminal's oldest row newer
  // than hist.first. Asking from hist.first would then leave a gap above the rows still held.
  before = std::max(before, heldOldest(t));
  {
    std::lock_guard lock(hist.mu);
    if (hist.done && before <= hist.doneBefore) {
      hist.busy = false;
      return;
    }
  }
  auto raw = client()->verb("pane-history", base::json::Object{{"session", session},
                                                        {"window", window},
                                                        {"before", before},
                                                        {"count", 1000}});
  std::lock_guard lock(hist.mu);
  hist.busy = false;
  historyPage p;
  base::Status st = raw ? base::json::Unmarshal(raw->text, p) : base::Status(base::Err(raw.error()));
  if (!st) {
    if (debugStreams()) {
      std::fprintf(stderr, "dravo: pane-history %s: %s\n", window.c_str(),
                   st.error().Message().c_str());
    }
    hist.ok = false;
    return;
  }
  // A page asked for before a newer snapshot belongs to a screen that is gone.
  if (hist.gen != gen || hist.unwritten || !hist.ok) return;
  if (p.count == 0) {
    hist.done = true;
    hist.doneBefore = before;
    return;
  }
  // The lock is still held, so no snapshot can slip in between the gen check and this update. If
  // the terminal does not take the rows, first stays put and they can be asked for again.
  if (t->PrependHistory(p.rows)) hist.first = p.first;
}

// --- Kept images ---------------------------------------------------------------------------

std::map<char, std::string> kittyKeys(std::string_view ctrl) {
  std::map<char, std::string> out;
  size_t start = 0;
  // The inclusive bound gives an empty string or a trailing comma one last empty item, which the
  // length test drops.
  while (start <= ctrl.size()) {
    size_t end = ctrl.find(',', start);
    if (end == std::string_view::npos) end = ctrl.size();
    std::string_view item = ctrl.substr(start, end - start);
    if (item.size() >= 2 && item[1] == '=') out[item[0]] = std::string(item.substr(2));
    start = end + 1;
  }
  return out;
}

namespace {

std::optional<uint64_t> parseUint32(const std::string& s) {
  // Ten digits cannot overflow 64 bits, so 9999999999 is read whole and then refused by the range
  // check.
  if (s.empty() || s.size() > 10) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v > 0xffffffffu) return std::nullopt;
  return v;
}

std::optional<int64_t> parseWhole(const std::string& s) {
  // Eighteen digits fit in int64_t, whose largest value has nineteen, so the sum cannot overflow.
  if (s.empty() || s.size() > 18) return std::nullopt;
  int64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string wrapAPC(std::string_view body) {
  std::string out;
  out.reserve(body.size() + 4);
  out += "\x1b_";
  out += body;
  out += "\x1b\\";
  return out;
}

}  // namespace

void imageKeep::recount() {
  total = 0;
  for (const keptImage& k : list) total += k.data.size();
}

void imageKeep::store(keptImage img) {
  total += img.data.size();
  list.push_back(std::move(img));
  // Four images of 15 MiB make 60 MiB, so the oldest goes and 45 MiB stay. The size test keeps the
  // newest image whatever its length.
  while (total > kMaxKeptBytes && list.size() >= 2) {
    total -= list.front().data.size();
    list.erase(list.begin());
  }
}

// Forgets the half-read command and the unfinished image only; list and total stay, so finished
// images can still be replayed.
void imageKeep::reset() {
  apc.clear();
  inAPC = false;
  esc = false;
  skip = false;
  cur.reset();
  curDropped = false;
}

// The parser state outlives the call, so a command may be cut at any byte, even between the ESC
// and the backslash that end it.
void imageKeep::observe(std::string_view b, int cellW) {
  size_t i = 0;
  while (i < b.size()) {
    if (!inAPC) {
      if (esc) {
        esc = false;
        if (b[i] == '_') {
          inAPC = true;
          apc.clear();
          skip = false;
          ++i;
        }
        continue;  // any other byte is ordinary output
      }
      // The byte after a lone ESC was not consumed, so in ESC ESC _ the second ESC is found here
      // and still opens a command.
      size_t e = b.find(kESC, i);
      if (e == std::string_view::npos) return;
      esc = true;
      i = e + 1;
      continue;
    }
    if (!esc) {
      size_t e = b.find(kESC, i);
      std::string_view part = b.substr(i, e == std::string_view::npos ? std::string_view::npos : e - i);
      if (!skip) {
        // A skipped command is still scanned to its end; only the copying stops. The test for G
        // applies just to the first byte, while apc is empty.
        if ((apc.empty() && !part.empty() && part[0] != 'G') || apc.size() + part.size() > kMaxAPCBytes) {
          skip = true;
          apc.clear();
        } else {
          apc.append(part);
        }
      }
      if (e == std::string_view::npos) return;
      esc = true;
      i = e + 1;
      continue;
    }
    esc = false;
    if (b[i] == '\\') {
      ++i;
      inAPC = false;
      if (!skip) command(apc, cellW);
      apc.clear();
      continue;
    }
    // The command is abandoned; this byte follows an ESC outside any command.
    inAPC = false;
    apc.clear();
    // The current byte is looked at again as the one after an ESC, so an underscore here opens a
    // new command at once.
    esc = true;
  }
}

void imageKeep::command(std::string_view body, int cellW) {
  if (!body.starts_with('G')) return;
  size_t semi = body.find(';');
  std::string_view ctrl = body.substr(1, semi == std::string_view::npos ? std::string_view::npos : semi - 1);
  std::map<char, std::string> keys = kittyKeys(ctrl);
  auto key = [&](char k) -> const std::string* {
    auto it = keys.find(k);
    return it == keys.end() ? nullptr : &it->second;
  };
  bool more = key('m') && *key('m') == "1";
  if (cur) {
    if (!key('a')) {
      bool direct = !key('t') || *key('t') == "d";
      // The 4 counts the bytes wrapAPC adds, so the limit covers the stored form and not just the
      // body.
      if (!curDropped && (!direct || cur->data.size() + body.size() + 4 > kMaxImageBytes)) {
        curDropped = true;
        cur->data = std::string();
      }
      if (!curDropped) cur->data += wrapAPC(body);
      if (more) return;
      if (!curDropped) store(std::move(*cur));
      cur.reset();
      curDropped = false;
      return;
    }
    cur.reset();
    curDropped = false;
  }
  std::string action = key('a') ? *key('a') : "";
  if (action == "T") {
    if ((key('C') && *key('C') == "1") || (key('U') && *key('U') == "1")) return;
    // Only data carried in the output itself is replayed: a file, temporary file or shared
    // memory named by pane output is never opened again on re-attach.
    if (key('t') && *key('t') != "d") return;
    // Rebuilds the control part with its own C and q: a=T,i=5,q=1 becomes a=T,i=5,C=1,q=2. The
    // cursor then stays on the image's first cell, where replay writes a space, and the terminal
    // sends no reply.
    std::string kept = "G";
    size_t start = 0;
    while (start <= ctrl.size()) {
      size_t end = ctrl.find(',', start);
      if (end == std::string_view::npos) end = ctrl.size();
      std::string_view item = ctrl.substr(start, end - start);
      if (!item.starts_with("C=") && !item.starts_with("q=")) {
        kept += item;
        kept += ",";
      }
      start = end + 1;
    }
    kept += "C=1,q=2";
    if (semi != std::string_view::npos) {
      kept += ";";
      kept += body.substr(semi + 1);
    }
    keptImage img;
    img.data = wrapAPC(kept);
    if (key('i')) img.id = parseUint32(*key('i')).value_or(0);
    auto c = key('c') ? parseWhole(*key('c')) : std::nullopt;
    auto s = key('s') ? parseWhole(*key('s')) : std::nullopt;
    if (c && *c >= 1) {
      img.cols = static_cast<int>(std::min<int64_t>(*c, 1 << 30));
    } else if (s && *s > 0 && cellW > 0 && !key('r')) {
      // Rounds the pixel width up to whole cells: 25 pixels at 10 per cell give (25 + 9) / 10 = 3.
      // With r set the image is scaled, so cols stays 0, meaning unknown.
      img.cols = static_cast<int>((*s + cellW - 1) / cellW);
    }
    if (more) {
      cur = std::move(img);
      curDropped = false;
    } else if (img.data.size() <= kMaxImageBytes) {
      store(std::move(img));
    }
    return;
  }
  if (action == "d") {
    std::string d = key('d') ? *key('d') : "";
    if (d.empty() || d == "a" || d == "A") {
      list.clear();
      total = 0;
    } else if (d == "i" || d == "I") {
      auto id = key('i') ? parseUint32(*key('i')) : std::nullopt;
      // A delete by id without a readable id forgets nothing, and d values not handled here leave
      // the list as it is.
      if (!id) return;
      std::erase_if(list, [&](const keptImage& k) { return k.id == *id; });
      recount();
    }
  }
}

// A bold switch such as ESC [1m passes. The gap may have 64 bytes at most, and a line break means
// the next marker is on another row.
bool adjacent(std::string_view gap) {
  if (gap.empty()) return true;
  return gap[0] == kESC && gap.size() < 65 && gap.find_first_of("\r\n") == std::string_view::npos;
}

namespace {

struct marker {
  size_t at = 0, end = 0;
  int row = 0, col = 0;
};

struct block {
  size_t mark = 0;
  int width = 0;
};

}  // namespace

std::string imageKeep::replay(std::string_view body) {
  const std::string_view m = kelvo::vt::kSixelMarkerBytes;
  if (body.find(m) == std::string_view::npos) {
    list.clear();
    total = 0;
    return std::string(body);
  }
  std::vector<marker> marks;
  size_t pos = 0;
  while ((pos = body.find(m, pos)) != std::string_view::npos) {
    // The marker and up to four characters after it.
    size_t end = pos + m.size();
    for (int k = 0; k < 4 && end < body.size(); ++k) {
      base::utf8::Decoded d = base::utf8::Decode(body.substr(end));
      end += d.size;
    }
    kelvo::vt::SixelMarker sm = kelvo::vt::ParseSixelMarker(body.substr(pos, end - pos));
    if (sm.ok) {
      marks.push_back({pos, end, sm.row, sm.col});
      pos = end;
    } else {
      // A marker that does not parse is not recorded, so its bytes reach the output unchanged.
      pos += 4;
    }
  }
  std::vector<block> blocks;
  for (size_t i = 0; i < marks.size(); ++i) {
    // A block starts at a top-left cell and grows along row 0 while the next column equals the
    // width so far. Cells (0,0), (0,1), (1,0), (1,1) make one block of width 2.
    if (marks[i].row != 0 || marks[i].col != 0) continue;
    block b{i, 1};
    size_t j = i;
    while (j + 1 < marks.size() && marks[j + 1].row == 0 && marks[j + 1].col == b.width &&
           adjacent(body.substr(marks[j].end, marks[j + 1].at - marks[j].end))) {
      ++j;
      ++b.width;
    }
    blocks.push_back(b);
  }
  // Pair blocks with images from the newest backwards.
  std::map<size_t, size_t> imageOfMark;  // marker index -> image index
  std::vector<bool> used(list.size(), false);
  size_t img = list.size();
  for (size_t bi = blocks.size(); bi > 0 && img > 0; --bi) {
    const block& b = blocks[bi - 1];
    while (img > 0) {
      --img;
      const keptImage& k = list[img];
      // An image known to be narrower than the block cannot have drawn it and is passed over for
      // good, as img only goes down. For a block of width 2, a newer image with cols 1 is skipped
      // and an older one with cols 0 is taken.
      if (k.cols >= 1 && k.cols < b.width) continue;
      imageOfMark[b.mark] = img;
      used[img] = true;
      break;
    }
  }
  std::string out;
  out.reserve(body.size());
  size_t last = 0;
  for (size_t i = 0; i < marks.size(); ++i) {
    out.append(body.substr(last, marks[i].at - last));
    // The image goes in just before the space that replaces its top-left marker; the block's other
    // markers become plain spaces.
    if (auto it = imageOfMark.find(i); it != imageOfMark.end()) out += list[it->second].data;
    out.push_back(' ');
    last = marks[i].end;
  }
  out.append(body.substr(last));
  std::vector<keptImage> keep;
  for (size_t i = 0; i < list.size(); ++i) {
    // Moving the data out is possible only now, after out has copied it.
    if (used[i]) keep.push_back(std::move(list[i]));
  }
  list = std::move(keep);
  recount();
  return out;
}

}  // namespace dravo::client
