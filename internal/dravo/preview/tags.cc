/*
 * Recognises a file by its first bytes and walks its tags, blocks or chunks to fill a Facts or to
 * pull out the cover. tagFactsOf and tagCoverBytes share id3Tags and flacTags; passing a string
 * for the picture is what makes those copy the image. readHead does the file access for both
 * path-based entry points, and the walkers see only a view of the head plus, for MP3, the size of
 * the whole file. Offsets are kept in 64 bits so that adding 32-bit lengths from the file cannot
 * wrap before they are compared with the view's size.
 */
#include "internal/dravo/preview/tags.h"

#include <algorithm>
#include <array>
#include <span>

#include "base/textutil.h"
#include "base/utf8.h"
#include "internal/dravo/preview/text.h"
#include "internal/session/preview.h"
#include "vexa/ui/bitmap.h"

namespace dravo::preview {

namespace {

// The cast matters where char is signed: 0xff would otherwise widen to 0xffffffff. Neither this
// nor the readers built on it check bounds; callers test the length first.
uint32_t u8at(std::string_view b, size_t i) { return static_cast<unsigned char>(b[i]); }
uint32_t be32(std::string_view b, size_t i) {
  return u8at(b, i) << 24 | u8at(b, i + 1) << 16 | u8at(b, i + 2) << 8 | u8at(b, i + 3);
}
uint32_t le16(std::string_view b, size_t i) { return u8at(b, i) | u8at(b, i + 1) << 8; }
uint32_t le32(std::string_view b, size_t i) { return le16(b, i) | le16(b, i + 2) << 16; }
// Each byte carries 7 bits: 00 00 01 48 is 1 * 128 + 72 = 200.
uint32_t syncSafe(std::string_view b, size_t i) {
  return (u8at(b, i) & 0x7f) << 21 | (u8at(b, i + 1) & 0x7f) << 14 | (u8at(b, i + 2) & 0x7f) << 7 |
         (u8at(b, i + 3) & 0x7f);
}

// The bytes from..from+n of b, clipped at its end.
std::string_view clip(std::string_view b, uint64_t from, uint64_t n) {
  // Testing from first keeps b.size() - from below from wrapping.
  if (from >= b.size()) return {};
  return b.substr(static_cast<size_t>(from), static_cast<size_t>(std::min<uint64_t>(n, b.size() - from)));
}

// Empty for frames that are not kept. Two ids lead to "date", so the later one in the tag wins.
std::string_view tagName(std::string_view id) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> names = {{
      {"TIT2", "title"},
      {"TPE1", "artist"},
      {"TALB", "album"},
      {"TYER", "date"},
      {"TDRC", "date"},
      {"TRCK", "track"},
      {"TCON", "genre"},
      {"TPE2", "album_artist"},
  }};
  for (auto [frame, tag] : names) {
    if (frame == id) return tag;
  }
  return {};
}

// In kbit/s, indexed by the top four bits of the header's third byte. A 0 here or in mp3Samples
// marks a header that mp3Duration passes over.
constexpr std::array<int, 16> mp3Rates = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr std::array<int, 4> mp3Samples = {44100, 48000, 32000, 0};

}  // namespace

// ok turns true only after both the open and the read succeeded; on failure the result is an empty
// head.
tagHead readHead(const std::string& path, int64_t limit) {
  tagHead h;
  kelvo::session::OpenResult o = kelvo::session::openRegularIn({}, path);
  if (!o.file) return h;
  auto data = kelvo::session::readAt(o.file->fd, 0, limit);
  if (!data) return h;
  h.data = std::move(*data);
  h.size = o.file->st.st_size;
  h.ok = true;
  return h;
}

// Encoding 0 maps each byte to the code point of the same value, 1 and 2 are UTF-16, and anything
// higher is taken as UTF-8.
std::string id3Text(uint8_t enc, std::string_view b) {
  std::string out;
  if (enc == 0) {
    for (char c : b) base::utf8::Append(out, static_cast<unsigned char>(c));
  } else if (enc > 2) {
    out.assign(b);
  } else {
    bool big = enc == 2;
    // A byte order mark overrides the encoding byte and is removed. Without one, 2 reads as
    // big-endian and 1 as little-endian.
    if (b.size() >= 2 && u8at(b, 0) == 0xfe && u8at(b, 1) == 0xff) {
      big = true;
      b.remove_prefix(2);
    } else if (b.size() >= 2 && u8at(b, 0) == 0xff && u8at(b, 1) == 0xfe) {
      big = false;
      b.remove_prefix(2);
    }
    auto unit = [&](size_t i) { return big ? u8at(b, i) << 8 | u8at(b, i + 1) : le16(b, i); };
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
      uint32_t u = unit(i);
      if (u >= 0xd800 && u < 0xdc00 && i + 3 < b.size()) {
        uint32_t lo = unit(i + 2);
        if (lo >= 0xdc00 && lo < 0xe000) {
          // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra i += 2 steps over
          // the second half.
          base::utf8::Append(out, static_cast<char32_t>(0x10000 + ((u - 0xd800) << 10) + (lo - 0xdc00)));
          i += 2;
          continue;
        }
      }
      if (u >= 0xd800 && u < 0xe000) continue;  // a lone half of a pair
      base::utf8::Append(out, static_cast<char32_t>(u));
    }
  }
  // Trimming comes last, since spaces may stand before trailing NULs or beside dropped bytes.
  out = kelvo::session::previewDropInvalidUTF8(out);
  while (!out.empty() && out.back() == '\0') out.pop_back();
  return std::string(base::text::TrimSpace(out));
}

// Returns what follows the terminator, or nothing if there is none. UTF-16 is searched in steps of
// two: in "e\0\0\0" the zeros at bytes 1 and 2 belong to different characters.
std::string_view skipID3String(uint8_t enc, std::string_view b) {
  if (enc == 1 || enc == 2) {
    for (size_t i = 0; i + 1 < b.size(); i += 2) {
      if (b[i] == 0 && b[i + 1] == 0) return b.substr(i + 2);
    }
    return {};
  }
  size_t z = b.find('\0');
  if (z == std::string_view::npos) return {};
  return b.substr(z + 1);
}

size_t id3Tags(std::string_view b, Facts& f, std::string* pic) {
  if (b.size() < 10) return b.size();
  uint32_t major = u8at(b, 3);
  // The declared size leaves out the 10-byte header. A tag longer than b ends at b.size(), which
  // leaves tagFactsOf no audio to search.
  size_t end = static_cast<size_t>(std::min<uint64_t>(b.size(), uint64_t{syncSafe(b, 6)} + 10));
  uint64_t off = 10;
  while (off + 10 <= end) {
    if (b[off] == 0) break;  // padding
    std::string_view id = b.substr(static_cast<size_t>(off), 4);
    // Version 2.4 made frame sizes sync-safe; before it they are plain big-endian numbers.
    uint64_t size = major < 4 ? be32(b, static_cast<size_t>(off) + 4) : syncSafe(b, static_cast<size_t>(off) + 4);
    uint64_t start = off + 10, next = start + size;
    // The loop condition gives start <= end, so this length cannot go negative, and a frame
    // claiming too much is cut at the tag's end.
    std::string_view body = b.substr(static_cast<size_t>(start), static_cast<size_t>(std::min<uint64_t>(end, next) - start));
    if (std::string_view tag = tagName(id); !tag.empty() && body.size() >= 2) {
      std::string text = id3Text(static_cast<uint8_t>(body[0]), body.substr(1));
      // An empty text does not overwrite a value already found.
      if (!text.empty()) f.Tags[std::string(tag)] = std::move(text);
    } else if (id == "APIC" && pic != nullptr && pic->empty() && body.size() > 4) {
      auto enc = static_cast<uint8_t>(body[0]);
      // The body is encoding, MIME type with its NUL, picture type, description, image. z + 2
      // steps over that NUL and the type byte; the encoding applies to the description only.
      size_t z = body.find('\0', 1);
      if (z != std::string_view::npos && z + 2 <= body.size()) {
        std::string_view data = skipID3String(enc, body.substr(z + 2));
        if (!data.empty()) {
          pic->assign(data);
          f.Cover = true;
        }
      }
    }
    // next is at least off + 10, so even a frame of size 0 moves the walk on.
    off = next;
  }
  return end;
}

// Estimates the duration from the first usable header, as if the bit rate held to the end. size
// counts from the start of b; f stays untouched if the first 64 KiB hold no such header.
void mp3Duration(std::string_view b, int64_t size, Facts& f) {
  for (size_t i = 0; i < 65536 && i + 4 <= b.size(); ++i) {
    // Matches the sync bits of MPEG-1 Layer III; the mask ignores the lowest bit, which tells
    // whether a checksum follows.
    if (u8at(b, i) != 0xff || (u8at(b, i + 1) & 0xfe) != 0xfa) continue;
    int rate = mp3Rates[u8at(b, i + 2) >> 4];
    int sample = mp3Samples[(u8at(b, i + 2) >> 2) & 3];
    if (rate == 0 || sample == 0) continue;
    f.AudioCodec = "mp3";
    f.BitRate = int64_t{rate} * 1000;
    f.SampleRate = sample;
    f.Channels = u8at(b, i + 3) >= 192 ? 1 : 2;
    // Bytes * 8 * 1000 / bit rate is milliseconds: 1000000 bytes at 128000 bit/s give 62500.
    f.DurationMs = std::max<int64_t>(size - static_cast<int64_t>(i), 0) * 8000 / f.BitRate;
    return;
  }
}

// Expects a vendor string, a count, then length-prefixed NAME=value entries, all little-endian. An
// entry that overruns b ends the walk, and those before it are kept.
void vorbisComments(std::string_view b, Facts& f) {
  if (b.size() < 8) return;
  uint64_t pos = 4 + uint64_t{le32(b, 0)};
  if (pos + 4 > b.size()) return;
  uint32_t count = le32(b, static_cast<size_t>(pos));
  pos += 4;
  // A huge count does no harm: each turn uses up at least 4 bytes or returns.
  for (uint32_t i = 0; i < count; ++i) {
    if (pos + 4 > b.size()) return;
    uint64_t len = le32(b, static_cast<size_t>(pos));
    pos += 4;
    if (pos + len > b.size()) return;
    std::string_view c = b.substr(static_cast<size_t>(pos), static_cast<size_t>(len));
    pos += len;
    size_t eq = c.find('=');
    if (eq == std::string_view::npos) continue;
    std::string name = lowerText(c.substr(0, eq));
    // Gives the track the same key as the ID3 frame TRCK.
    if (name == "tracknumber") name = "track";
    f.Tags[name] = kelvo::session::previewDropInvalidUTF8(c.substr(eq + 1));
  }
}

void flacTags(std::string_view b, Facts& f, std::string* pic) {
  f.AudioCodec = "flac";
  uint64_t off = 4;
  while (off + 4 <= b.size()) {
    uint32_t head = u8at(b, static_cast<size_t>(off));
    bool last = (head & 0x80) != 0;
    uint32_t type = head & 0x7f;
    uint64_t len = u8at(b, static_cast<size_t>(off) + 1) << 16 | u8at(b, static_cast<size_t>(off) + 2) << 8 |
                   u8at(b, static_cast<size_t>(off) + 3);
    // The body is clipped to the bytes at hand, but off advances by the declared length, so an
    // overlong block ends the loop.
    std::string_view body = clip(b, off + 4, len);
    if (type == 0 && body.size() >= 18) {
      // The rate is 20 bits: bytes 0A C4 and the high half of 42 make 0xAC44, 44100. The next
      // three bits of 42 hold channels minus one, here 1 for stereo.
      f.SampleRate = static_cast<int>(u8at(body, 10) << 12 | u8at(body, 11) << 4 | u8at(body, 12) >> 4);
      f.Channels = static_cast<int>((u8at(body, 12) >> 1 & 7) + 1);
      uint64_t total = uint64_t{u8at(body, 13) & 0xf} << 32 | be32(body, 14);
      if (f.SampleRate != 0) f.DurationMs = static_cast<int64_t>(total * 1000 / static_cast<uint64_t>(f.SampleRate));
    } else if (type == 4) {
      vorbisComments(body, f);
    } else if (type == 6 && !body.empty()) {
      // Set by the block's presence alone, so callers that pass no pic still learn of a cover.
      f.Cover = true;
      if (pic != nullptr && pic->empty() && body.size() > 32) {
        uint64_t mime = be32(body, 4);
        if (body.size() >= mime + 12) {
          uint64_t desc = be32(body, static_cast<size_t>(8 + mime));
          if (body.size() >= mime + desc + 32) {
            // 28 is the fixed part before the image length: type, two string lengths and four
            // picture numbers, seven 32-bit values.
            uint64_t at = mime + desc + 28;
            pic->assign(clip(body, at + 4, be32(body, static_cast<size_t>(at))));
          }
        }
      }
    }
    if (last) break;
    off += 4 + len;
  }
}

void wavFacts(std::string_view b, Facts& f) {
  uint64_t off = 12;
  int64_t byteRate = 0;
  while (off + 8 <= b.size()) {
    std::string_view id = b.substr(static_cast<size_t>(off), 4);
    // The declared size, not clipped: the duration comes out right even when most of the data
    // chunk lies past the head.
    uint64_t size = le32(b, static_cast<size_t>(off) + 4);
    std::string_view body = clip(b, off + 8, size);
    if (id == "fmt " && body.size() >= 16) {
      f.AudioCodec = "pcm";
      f.Channels = static_cast<int>(le16(body, 2));
      f.SampleRate = static_cast<int>(le32(body, 4));
      byteRate = le32(body, 8);
      f.BitRate = byteRate * 8;
    } else if (id == "data") {
      // A byte rate of 0 says nothing: no duration rather than a division by zero.
      if (byteRate > 0) f.DurationMs = static_cast<int64_t>(size * 1000 / static_cast<uint64_t>(byteRate));
      // The walk ends at the data, so a "fmt " chunk after it is not seen.
      return;
    }
    // Chunks start at even offsets; an odd size is followed by a pad byte that it does not count.
    off += 8 + size + (size & 1);
  }
}

std::optional<Facts> tagFactsOf(std::string_view data, int64_t size) {
  Facts f;
  f.Engine = "tags";
  if (data.size() >= 3 && data.starts_with("ID3")) {
    size_t end = id3Tags(data, f, nullptr);
    // The tag's length is taken off the file size, or a large cover would count as playing time.
    mp3Duration(data.substr(std::min(data.size(), end)), size - static_cast<int64_t>(end), f);
  } else if (data.size() >= 4 && data.starts_with("fLaC")) {
    flacTags(data, f, nullptr);
  } else if (data.size() >= 12 && data.starts_with("RIFF") && data.substr(8, 4) == "WAVE") {
    wavFacts(data, f);
  } else if (data.size() >= 2 && u8at(data, 0) == 0xff && u8at(data, 1) >= 0xe0) {
    // The test above is looser than mp3Duration's, so a recognised stream may still come back with
    // no codec and no duration.
    mp3Duration(data, size, f);
  } else {
    return std::nullopt;
  }
  return f;
}

std::optional<Facts> tagFacts(const std::string& path) {
  tagHead h = readHead(path, tagHeadMax);
  if (!h.ok) return std::nullopt;
  return tagFactsOf(h.data, h.size);
}

std::string tagCoverBytes(std::string_view data) {
  std::string pic;
  Facts scratch;
  if (data.size() >= 3 && data.starts_with("ID3")) {
    id3Tags(data, scratch, &pic);
  } else if (data.size() >= 4 && data.starts_with("fLaC")) {
    flacTags(data, scratch, &pic);
  }
  return pic;
}

// Null when the file cannot be read, has no cover, or the cover does not decode.
std::shared_ptr<Image> tagCover(const std::string& path, int64_t maxPx) {
  tagHead h = readHead(path, tagHeadMax);
  if (!h.ok) return nullptr;
  std::string pic = tagCoverBytes(h.data);
  if (pic.empty()) return nullptr;
  auto img = vexa::ui::decodeImage(std::span(reinterpret_cast<const uint8_t*>(pic.data()), pic.size()));
  if (!img) return nullptr;
  return Fit(std::shared_ptr<Image>(std::move(*img)), maxPx);
}

}  // namespace dravo::preview
