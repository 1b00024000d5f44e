// Kitty graphics over APC G. Only direct transmission is accepted: the other media name
// files and shared memory of the local machine, which a program on a remote host (or any
// program) must not make the terminal read.

#include "standin/vt/kitty.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <charconv>

#include "standin/vt/codec.h"
#include "standin/vt/terminal.h"

namespace standin::vt {
namespace {

// Shared by the whole process and atomic, so it can be set while another thread decodes. While it
// is null, finish() refuses PNG data.
std::atomic<GhosttyDecodePngFn> g_png{nullptr};

// Applied before sizes are multiplied: at the limit an RGBA image takes 10000 * 10000 * 4 =
// 400,000,000 bytes.
constexpr uint32_t kMaxSide = 10000;

// Bounded inflate: more than `limit` bytes of output fails.
bool inflateBounded(std::string_view in, size_t limit, std::string& out) {
  // Works through a 16 KB buffer and checks the limit before each append, so out never grows
  // beyond it. Every path after inflateInit leads through inflateEnd.
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) return false;
  out.clear();
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  zs.avail_in = uInt(in.size());
  char buf[16384];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    size_t got = sizeof buf - zs.avail_out;
    if (out.size() + got > limit) {
      // Replaces a code that may say success, so that the final comparison fails.
      rc = Z_MEM_ERROR;
      break;
    }
    out.append(buf, got);
  } while (rc == Z_OK && (zs.avail_in > 0 || zs.avail_out == 0));
  inflateEnd(&zs);
  // Only a stream that reached its end counts. Truncated input leaves the loop with Z_OK and is
  // refused.
  return rc == Z_STREAM_END;
}

// Placement sizes are worked out in 64 bits and saturate: a program's keys go up to 2^32 - 1.
uint32_t saturate(uint64_t v) { return uint32_t(std::min<uint64_t>(v, UINT32_MAX)); }

// The caller must make sure that four bytes exist at the offset. The casts through uint8_t keep
// bytes above 0x7F from being sign-extended where char is signed.
uint32_t be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint8_t(s[at + 3]);
}

}  // namespace

GhosttyDecodePngFn pngDecoder() { return g_png.load(); }
void setPngDecoder(GhosttyDecodePngFn fn) { g_png.store(fn); }

// The keys of one command. Each default is what holds when the key is absent, and 0 in id, number
// or placement means that it was not given.
struct KittyImages::Pending {
  char action = 't';
  char medium = 'd';
  char del = 'a';
  int format = 32;
  bool more = false;
  bool zlib = false;
  bool is_virtual = false;
  bool no_move = false;
  int quiet = 0;
  uint32_t id = 0, number = 0, placement = 0;
  uint32_t width = 0, height = 0;
  uint32_t x = 0, y = 0, w = 0, h = 0, X = 0, Y = 0, c = 0, r = 0;
  int32_t z = 0;
  bool bel = false;
  std::string data;  // base64 payload
};

namespace {

// Declared ahead because command() needs it, and after Pending because it fills one.
void parseControl(std::string_view ctl, KittyImages::Pending& p);

}  // namespace

// Also drops a half-received transfer. The id and generation counters keep running, so an image
// stored later does not repeat an earlier generation.
void KittyImages::clear() {
  images_.clear();
  placements_.clear();
  bytes_ = 0;
  chunked_ = Chunked{};
}

// A limit of 0 turns the feature off, as command() then returns at once. Any other value takes
// effect immediately by evicting down to it.
void KittyImages::setLimit(uint64_t bytes) {
  limit_ = bytes;
  if (limit_ == 0) {
    clear();
    return;
  }
  evict(0);
}

KittyImage* KittyImages::find(uint32_t id) {
  auto it = images_.find(id);
  return it == images_.end() ? nullptr : &it->second;
}

// Unlike find, this also gives null for an entry without pixels, so callers can go straight to the
// data.
const KittyImage* KittyImages::image(uint32_t id) const {
  auto it = images_.find(id);
  return it == images_.end() || it->second.pixels.empty() ? nullptr : &it->second;
}

void KittyImages::answer(const Pending& p, std::string_view msg) {
  bool ok = msg == "OK";
  // Quiet level 1 silences successes, and level 2 silences errors as well.
  if ((ok && p.quiet >= 1) || (!ok && p.quiet >= 2)) return;
  if (p.id == 0 && p.number == 0) return;  // nothing to answer to
  std::string keys = p.id ? fmt::format("i={}", p.id) : "";
  if (p.number) keys += fmt::format("{}I={}", keys.empty() ? "" : ",", p.number);
  // The leading comma is right because at least one of id and number is nonzero here. Id 5 with
  // placement 2 is answered with "i=5,p=2;OK".
  if (p.placement) keys += fmt::format(",p={}", p.placement);
  t_.reply(fmt::format("\x1b_G{};{}\x1b\\", keys, msg));
}

// Splits the body at the first semicolon into keys and payload. While a chunked transfer is open,
// whatever arrives is taken as its next chunk, whatever action it names.
void KittyImages::command(std::string_view body, bool bel) {
  if (limit_ == 0) return;  // no image storage
  size_t semi = body.find(';');
  std::string_view ctl = body.substr(0, semi);
  std::string_view payload = semi == std::string_view::npos ? std::string_view{} : body.substr(semi + 1);
  if (chunked_.active) {
    // Continuation chunks carry only m (and q); the first chunk's keys hold.
    Pending more;
    parseControl(ctl, more);
    // Base64 turns 3 bytes into 4 characters, so a limit of 300 bytes allows 404 characters. A
    // transfer that grows past this is dropped without an answer.
    if (chunked_.data.size() + payload.size() > limit_ / 3 * 4 + 4) {
      chunked_ = Chunked{};
      return;
    }
    chunked_.data.append(payload);
    if (more.more) return;
    Pending p;
    // The first chunk's keys are parsed again here. They still say that more follows, but
    // transmit() does not look at that.
    parseControl(chunked_.control, p);
    p.bel = bel;
    p.data = std::move(chunked_.data);
    // Reset before transmit() so that the next command starts fresh, whether or not this image is
    // accepted.
    chunked_ = Chunked{};
    transmit(p);
    return;
  }
  Pending p;
  parseControl(ctl, p);
  p.bel = bel;
  switch (p.action) {
    case 't': case 'T': case 'q':
      if (p.more) {
        if (payload.size() > limit_ / 3 * 4 + 4) return;
        chunked_.active = true;
        // Both views point into the caller's body, so they are copied to last until the final
        // chunk.
        chunked_.control = std::string(ctl);
        chunked_.data = std::string(payload);
        return;
      }
      p.data = std::string(payload);
      transmit(p);
      return;
    case 'p': {
      KittyImage* img = p.id ? find(p.id) : nullptr;
      // An image number is consulted only if the id is absent or unknown. The loop does not stop
      // at a match, so with duplicates the last one in map order is used.
      if (!img && p.number) {
        for (auto& [id, im] : images_) {
          if (im.number == p.number) img = &im;
        }
      }
      if (!img) {
        answer(p, "ENOENT:image not found");
        return;
      }
      // Lets the answer name the id even when the program addressed the image by its number.
      if (!p.id) p.id = img->id;
      place(p, img->id);
      answer(p, "OK");
      return;
    }
    case 'd':
      remove(p);
      return;
    default:
      return;
  }
}

// Checks medium and format before spending work on the payload, then decodes the base64 and passes
// the bytes to finish(). Queries take the same path.
void KittyImages::transmit(Pending& p) {
  if (p.medium != 'd') {
    answer(p, "EINVAL:only direct transmission is accepted");
    return;
  }
  if (p.format != 24 && p.format != 32 && p.format != 100) {
    answer(p, "EINVAL:unknown format");
    return;
  }
  std::string raw;
  if (!base64Decode(p.data, raw, limit_)) {
    answer(p, "EINVAL:bad payload");
    return;
  }
  p.data.clear();
  finish(p, std::move(raw));
}

// Each branch fills img with exactly width * height * bytes-per-pixel bytes. The common end then
// answers a query or stores the image, and each failure is answered and returns before the storage
// is changed.
void KittyImages::finish(Pending& p, std::string raw) {
  KittyImage img;
  if (p.format == 100) {
    std::string png;
    if (p.zlib) {
      if (!inflateBounded(raw, limit_, png)) return answer(p, "EINVAL:bad compression");
    } else {
      png = std::move(raw);
    }
    // The size comes from the header before anything is decoded.
    static const char kSig[] = "\x89PNG\r\n\x1a\n";
    // 24 bytes cover the signature (8), the chunk length (4), "IHDR" (4), and width and height (4
    // each), which is what the two be32 reads below need.
    if (png.size() < 24 || png.compare(0, 8, kSig, 8) != 0 || png.compare(12, 4, "IHDR") != 0)
      return answer(p, "EINVAL:not a PNG");
    uint32_t w = be32(png, 16), h = be32(png, 20);
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) return answer(p, "EINVAL:image too large");
    if (uint64_t(w) * h * 4 > limit_) return answer(p, "ENOSPC:image over the storage limit");
    GhosttyDecodePngFn dec = pngDecoder();
    if (!dec) return answer(p, "ENOTSUP:no PNG decoder");
    GhosttySysImage out{};
    if (!dec(nullptr, reinterpret_cast<const uint8_t*>(png.data()), png.size(), &out) || !out.data) {
      return answer(p, "EBADPNG:cannot decode");
    }
    // The verdict and the copy are taken before the decoder's buffer is freed, and the return
    // comes after, so the buffer is released whether or not the size matches.
    bool fits = out.width == w && out.height == h && out.data_len >= size_t(w) * h * 4;
    if (fits) img.pixels.assign(reinterpret_cast<const char*>(out.data), size_t(w) * h * 4);
    ghostty_free(nullptr, out.data, out.data_len);
    if (!fits) return answer(p, "EBADPNG:decoder gave a different size");
    img.width = w, img.height = h;
    img.format = GHOSTTY_KITTY_IMAGE_FORMAT_RGBA;
  } else {
    uint32_t bpp = p.format == 24 ? 3 : 4;
    if (p.width == 0 || p.height == 0 || p.width > kMaxSide || p.height > kMaxSide)
      return answer(p, "EINVAL:bad size");
    // For example, 100 by 50 pixels at 24 bits need 15000 bytes.
    uint64_t want = uint64_t(p.width) * p.height * bpp;
    if (want > limit_) return answer(p, "ENOSPC:image over the storage limit");
    std::string px;
    if (p.zlib) {
      // The bound is the exact image size and not the storage limit, so a compressed stream that
      // yields more than the image needs fails. Uncompressed surplus is cut off by the resize
      // below.
      if (!inflateBounded(raw, size_t(want), px)) return answer(p, "EINVAL:bad compression");
    } else {
      px = std::move(raw);
    }
    if (px.size() < want) return answer(p, "ENODATA:insufficient image data");
    px.resize(size_t(want));
    img.pixels = std::move(px);
    img.width = p.width, img.height = p.height;
    img.format = bpp == 3 ? GHOSTTY_KITTY_IMAGE_FORMAT_RGB : GHOSTTY_KITTY_IMAGE_FORMAT_RGBA;
  }
  // A query has passed the same checks as a real transmission by now, but leaves nothing behind.
  if (p.action == 'q') {
    answer(p, "OK");
    return;
  }
  if (p.id == 0) {
    // A number without an id gets a fresh id of ours.
    do {
      ++next_id_;
      // After a wrap the counter restarts here, because 0 means that no id was given.
      if (next_id_ == 0) next_id_ = 0x7F000001;
    } while (images_.count(next_id_));
    p.id = next_id_;
  }
  // An older image under the same id still counts during eviction and may itself be evicted, which
  // is why it is looked up only afterwards and its bytes are subtracted only if it is still there.
  evict(img.pixels.size());
  if (bytes_ + img.pixels.size() > limit_) return answer(p, "ENOSPC:storage full");
  img.id = p.id;
  img.number = p.number;
  img.generation = ++generations_;
  // Placing an image renews this stamp too. evict() picks the lowest one.
  img.used = ++clock_;
  if (KittyImage* old = find(p.id)) bytes_ -= old->pixels.size();
  bytes_ += img.pixels.size();
  images_[p.id] = std::move(img);
  if (p.action == 'T') place(p, p.id);
  answer(p, "OK");
}

// Ties the image to the cursor's cell on the current screen and, unless told otherwise, moves the
// cursor past it.
void KittyImages::place(const Pending& p, uint32_t image_id) {
  KittyImage* img = find(image_id);
  if (!img) return;
  img->used = ++clock_;
  Screen& s = t_.screen();
  KittyPlacement pl;
  pl.image_id = image_id;
  pl.id = p.placement;
  pl.is_virtual = p.is_virtual;
  Row* row = s.active[s.cursor.y];
  pl.row = row;
  // The row pointer alone is not enough: a row can be reused for other content, and a generation
  // that no longer matches shows that the placement has lost its place.
  pl.row_gen = row->gen;
  pl.col = s.cursor.x;
  pl.x_offset = p.X, pl.y_offset = p.Y;
  pl.src_x = p.x, pl.src_y = p.y, pl.src_w = p.w, pl.src_h = p.h;
  pl.cols = p.c, pl.rows = p.r;
  pl.z = p.z;
  // A placement id replaces the placement of the same image with that id.
  if (pl.id) {
    // Placements without an id are never replaced, so one image can be shown many times.
    std::erase_if(placements_, [&](const KittyPlacement& q) { return q.image_id == image_id && q.id == pl.id; });
  }
  // Caps the list by dropping the oldest entry, as new ones are added at the end.
  if (placements_.size() >= 4096) placements_.erase(placements_.begin());
  placements_.push_back(pl);
  if (!p.is_virtual && !p.no_move) {
    GhosttyKittyGraphicsPlacementRenderInfo info{};
    if (renderInfo(pl, *img, info)) {
      // The cursor goes below and past the image; line feeds past a grid's largest row
      // count would only push blank rows.
      uint32_t lines = std::min<uint32_t>(info.grid_rows, 0xFFFF);
      // Goes through the normal output path so that the screen scrolls as usual. Counting starts
      // at 1: an image of 3 rows takes two line feeds.
      for (uint32_t i = 1; i < lines; ++i) t_.write(reinterpret_cast<const uint8_t*>("\n"), 1);
      // Added in 64 bits and held at the last column: from column 70 of 80, an image 20 columns
      // wide leaves the cursor at 79.
      s.cursor.x = uint16_t(std::min<uint64_t>(uint64_t(s.cursor.x) + info.grid_cols, t_.cols() - 1));
      // A wrap left over from earlier text would otherwise move the next character to a new line.
      s.cursor.pending_wrap = false;
    }
  }
  t_.touch(row);
}

// The letter selects which placements go, and its upper-case form also frees the pixels of the
// images concerned once nothing shows them.
void KittyImages::remove(const Pending& p) {
  char d = p.del;
  bool free_data = d >= 'A' && d <= 'Z';
  char k = char(tolower(d));
  Screen& s = t_.screen();
  // Gives the row relative to the top of the active screen: index 103 with 100 history rows is 3.
  // Rows in history come out negative, and so does a lost placement.
  auto rowIndex = [&](const KittyPlacement& q) -> int64_t {
    if (!q.row || q.row->gen != q.row_gen) return -1;
    int64_t idx = t_.indexOf(q.row);
    return idx < 0 ? -1 : idx - int64_t(s.history.size());
  };
  auto covers = [&](const KittyPlacement& q, int col, int row) {
    const KittyImage* img = image(q.image_id);
    GhosttyKittyGraphicsPlacementRenderInfo info{};
    if (!img || !renderInfo(q, *img, info)) return false;
    int64_t y = rowIndex(q);
    // An image that starts above the screen still counts: first row -2 with 5 rows covers screen
    // rows 0 to 2.
    return col >= q.col && col < q.col + int(info.grid_cols) && row >= y && row < y + int64_t(info.grid_rows);
  };
  std::vector<uint32_t> touched;
  auto drop = [&](auto pred) {
    std::erase_if(placements_, [&](const KittyPlacement& q) {
      if (!pred(q)) return false;
      touched.push_back(q.image_id);
      return true;
    });
  };
  switch (k) {
    // Placements that begin in the history are kept, even if their lower part reaches onto the
    // screen.
    case 'a': drop([&](const KittyPlacement& q) { return rowIndex(q) >= 0 || q.is_virtual; }); break;
    case 'i':
      drop([&](const KittyPlacement& q) { return q.image_id == p.id && (!p.placement || q.id == p.placement); });
      // Added even if no placement matched, so that an image which was never placed can be freed
      // by its id.
      if (free_data) touched.push_back(p.id);
      break;
    case 'n': {
      uint32_t id = 0;
      for (auto& [iid, im] : images_) {
        if (im.number == p.number) id = iid;
      }
      drop([&](const KittyPlacement& q) { return q.image_id == id && (!p.placement || q.id == p.placement); });
      if (free_data && id) touched.push_back(id);
      break;
    }
    case 'c': drop([&](const KittyPlacement& q) { return covers(q, s.cursor.x, s.cursor.y); }); break;
    // The keys count from 1 and the grid from 0. An absent x leaves 0, which becomes column -1 and
    // matches nothing.
    case 'p': drop([&](const KittyPlacement& q) { return covers(q, int(p.x) - 1, int(p.y) - 1); }); break;
    case 'q':
      drop([&](const KittyPlacement& q) { return q.z == p.z && covers(q, int(p.x) - 1, int(p.y) - 1); });
      break;
    case 'x':
      drop([&](const KittyPlacement& q) {
        // A column has no single cell to test, so each screen row is tried until one hits.
        for (int y = 0; y < t_.rows(); ++y) {
          if (covers(q, int(p.x) - 1, y)) return true;
        }
        return false;
      });
      break;
    case 'y':
      drop([&](const KittyPlacement& q) {
        for (int x = 0; x < t_.cols(); ++x) {
          if (covers(q, x, int(p.y) - 1)) return true;
        }
        return false;
      });
      break;
    case 'z': drop([&](const KittyPlacement& q) { return q.z == p.z; }); break;
    default: break;
  }
  if (free_data) {
    for (uint32_t id : touched) {
      bool placed = std::any_of(placements_.begin(), placements_.end(),
                                [&](const KittyPlacement& q) { return q.image_id == id; });
      auto it = images_.find(id);
      // Pixels stay while any other placement uses them. An id listed twice does no harm, as the
      // second lookup finds nothing.
      if (!placed && it != images_.end()) {
        bytes_ -= it->second.pixels.size();
        images_.erase(it);
      }
    }
  }
  // A removed image may have covered any part of the screen, so every row is marked.
  for (Row* r : s.active) t_.touch(r);
}

void KittyImages::evict(uint64_t need) {
  // Must come first, or images held only by lost placements would count as placed and outlive
  // others.
  prune();
  while (!images_.empty() && bytes_ + need > limit_) {
    // Images without placements go first, then the least recently used.
    auto placed = [&](uint32_t id) {
      return std::any_of(placements_.begin(), placements_.end(), [&](const KittyPlacement& q) { return q.image_id == id; });
    };
    auto victim = images_.end();
    // The second pass runs only if the first found no image without placements, and then considers
    // them all. As the map is not empty, a victim is always found.
    for (int pass = 0; pass < 2 && victim == images_.end(); ++pass) {
      for (auto it = images_.begin(); it != images_.end(); ++it) {
        if (pass == 0 && placed(it->first)) continue;
        if (victim == images_.end() || it->second.used < victim->second.used) victim = it;
      }
    }
    // Copied out because the iterator is invalid after the erase, and the placements of this image
    // still have to go.
    uint32_t id = victim->first;
    bytes_ -= victim->second.pixels.size();
    images_.erase(victim);
    std::erase_if(placements_, [&](const KittyPlacement& q) { return q.image_id == id; });
  }
}

void KittyImages::prune() {
  // Virtual placements are not bound to a row and stay until they are deleted or their image is
  // evicted.
  std::erase_if(placements_, [&](const KittyPlacement& q) {
    return !q.is_virtual && (!q.row || q.row->gen != q.row_gen || q.row->where == Where::kFree);
  });
}

// Works out source rectangle, pixel size, grid size and viewport position. It returns false if the
// placement's row is gone, in which case the sizes are filled in but the position is not.
bool KittyImages::renderInfo(const KittyPlacement& p, const KittyImage& img,
                             GhosttyKittyGraphicsPlacementRenderInfo& out) const {
  uint32_t cw = t_.cellWidth(), ch = t_.cellHeight();
  // Clamping the origin first keeps the subtractions below from wrapping. In an image 100 wide,
  // origin 80 and width 50 leave a width of 20.
  uint32_t sx = std::min(p.src_x, img.width), sy = std::min(p.src_y, img.height);
  uint32_t sw = p.src_w ? std::min(p.src_w, img.width - sx) : img.width - sx;
  uint32_t sh = p.src_h ? std::min(p.src_h, img.height - sy) : img.height - sy;
  uint32_t pw, ph;
  if (p.cols && p.rows) {
    pw = saturate(uint64_t(p.cols) * cw), ph = saturate(uint64_t(p.rows) * ch);
  } else if (p.cols) {
    pw = saturate(uint64_t(p.cols) * cw);
    // With only columns given, the height keeps the proportions: a 200 by 100 source over 10
    // columns of 8 pixels is 80 wide and 100 * 80 / 200 = 40 high.
    ph = sw ? saturate(uint64_t(sh) * pw / sw) : 0;
  } else if (p.rows) {
    ph = saturate(uint64_t(p.rows) * ch);
    pw = sh ? saturate(uint64_t(sw) * ph / sh) : 0;
  } else {
    pw = sw, ph = sh;
  }
  // Rounds up to whole cells, offset included: 3 + 80 pixels over cells of 8 take (83 + 7) / 8 =
  // 11 columns.
  uint32_t cols = p.cols ? p.cols : saturate((uint64_t(p.x_offset) + pw + cw - 1) / cw);
  uint32_t rows = p.rows ? p.rows : saturate((uint64_t(p.y_offset) + ph + ch - 1) / ch);
  out.size = sizeof(out);
  out.pixel_width = pw;
  out.pixel_height = ph;
  out.grid_cols = cols;
  out.grid_rows = rows;
  out.source_x = sx, out.source_y = sy, out.source_width = sw, out.source_height = sh;
  out.viewport_col = p.col;
  out.viewport_visible = false;
  out.viewport_row = 0;
  // A virtual placement has sizes but no position of its own, so it is reported as not visible.
  if (p.is_virtual) return true;
  if (!p.row || p.row->gen != p.row_gen) return false;
  int64_t idx = t_.indexOf(p.row);
  if (idx < 0) return false;
  int64_t vy = idx - int64_t(t_.viewportTop());
  out.viewport_row = int32_t(std::clamp<int64_t>(vy, INT32_MIN / 2, INT32_MAX / 2));
  // One row in view is enough: starting at -2 with 3 rows, the last row is still on screen.
  out.viewport_visible = vy + int64_t(rows) > 0 && vy < t_.rows() && pw > 0 && ph > 0;
  return true;
}

namespace {

// Reads comma-separated key=value pairs into p. Unknown keys and malformed pairs are skipped, a
// field that is not named keeps its default, and a repeated key takes its last usable value.
void parseControl(std::string_view ctl, KittyImages::Pending& p) {
  auto num = [](std::string_view v, auto& out) {
    long long x = 0;
    auto [q, ec] = std::from_chars(v.data(), v.data() + v.size(), x);
    // The whole value has to be a number: "12a" leaves the field as it was.
    if (ec == std::errc() && q == v.data() + v.size()) {
      using T = std::remove_reference_t<decltype(out)>;
      if (x < 0 && std::is_unsigned_v<T>) x = 0;
      if (x > 0xFFFFFFFFll) x = 0xFFFFFFFFll;
      out = T(x);
    }
  };
  while (!ctl.empty()) {
    size_t comma = ctl.find(',');
    std::string_view kv = ctl.substr(0, comma);
    // Three characters are the key, the equals sign and at least one character of value, so v[0]
    // below exists.
    if (kv.size() >= 3 && kv[1] == '=') {
      char k = kv[0];
      std::string_view v = kv.substr(2);
      switch (k) {
        case 'a': p.action = v[0]; break;
        case 't': p.medium = v[0]; break;
        case 'd': p.del = v[0]; break;
        case 'o': p.zlib = v == "z"; break;
        case 'f': num(v, p.format); break;
        case 'm': p.more = v == "1"; break;
        case 'q': num(v, p.quiet); break;
        case 'i': num(v, p.id); break;
        case 'I': num(v, p.number); break;
        case 'p': num(v, p.placement); break;
        case 's': num(v, p.width); break;
        case 'v': num(v, p.height); break;
        case 'x': num(v, p.x); break;
        case 'y': num(v, p.y); break;
        case 'w': num(v, p.w); break;
        case 'h': num(v, p.h); break;
        case 'X': num(v, p.X); break;
        case 'Y': num(v, p.Y); break;
        case 'c': num(v, p.c); break;
        case 'r': num(v, p.r); break;
        // Read into a wider type first so that a large value is clamped and does not wrap:
        // 3000000000 becomes 2147483647.
        case 'z': { long long z = 0; num(v, z); p.z = int32_t(std::clamp<long long>(z, INT32_MIN, INT32_MAX)); break; }
        case 'C': p.no_move = v == "1"; break;
        case 'U': p.is_virtual = v == "1"; break;
        default: break;
      }
    }
    if (comma == std::string_view::npos) break;
    ctl.remove_prefix(comma + 1);
  }
}

}  // namespace

}  // namespace standin::vt
