// A large PNG decoded straight to its fitted size. Every row has to be inflated and
// unfiltered (each row's filter reads the one above), but none is kept: each is averaged into
// the smaller picture at once, so the full-size pixels are never held, and the unfiltering
// works a pixel at a time in vector registers. Kinds this reader leaves alone (interlaced,
// 16-bit, fewer than 8 bits, transparency keys, a gamma other than sRGB's) get an error, and
// the caller falls back on the general decoder.

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "internal/dravo/preview/picture.h"

namespace dravo::preview {

namespace {

// PNG integers are big-endian. Each byte is widened to uint32_t before shifting, so a top byte of
// 0x80 or more never shifts into an int's sign bit. Bytes 00 00 B1 8F give 45455.
uint32_t be32at(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

base::Error leftAlone() { return base::Error("png: left to the general decoder"); }

// a is the byte to the left, b the one above, c the one above left. The guess is a + b - c, and
// the differences are its distances to each, with the guess cancelled out. With a=10, b=20, c=12
// the distances are 8, 2 and 6, so b wins. Ties must go to a, then b, or the bytes stop matching
// the encoder's.
int paethOf(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

#if defined(__SSE2__)
// Paeth for 3- or 4-byte pixels, one pixel per step in 16-bit lanes. The pixel size is a
// constant so that its copies are plain moves.
template <size_t bpp>
void paethVector(uint8_t* cur, const uint8_t* prev, size_t n) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero, c = zero;
  auto load = [](const uint8_t* p) {
    uint32_t v = 0;
    // Copies exactly bpp bytes, so the last 3-byte pixel doesn't read past the row; the unused
    // lane stays zero throughout.
    std::memcpy(&v, p, bpp);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), _mm_setzero_si128());
  };
  auto absv = [&](__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(zero, x)); };
  for (size_t i = 0; i + bpp <= n; i += bpp) {
    const __m128i b = load(prev + i);
    __m128i d = load(cur + i);
    // Differences of bytes reach at most 255 either way and their sum 510, so signed 16-bit lanes
    // hold them.
    const __m128i pa0 = _mm_sub_epi16(b, c), pb0 = _mm_sub_epi16(a, c);
    const __m128i pc = absv(_mm_add_epi16(pa0, pb0)), pa = absv(pa0), pb = absv(pb0);
    const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
    // Comparing with the smallest distance yields masks. isA is applied last, over the choice
    // between b and c, which keeps paethOf's tie order.
    const __m128i isA = _mm_cmpeq_epi16(smallest, pa), isB = _mm_cmpeq_epi16(smallest, pb);
    const __m128i bc = _mm_or_si128(_mm_and_si128(isB, b), _mm_andnot_si128(isB, c));
    const __m128i nearest = _mm_or_si128(_mm_and_si128(isA, a), _mm_andnot_si128(isA, bc));
    // Filter sums wrap modulo 256, but the pack below saturates. Without the mask, 200 + 100 would
    // come out as 255 instead of 44.
    d = _mm_and_si128(_mm_add_epi16(d, nearest), _mm_set1_epi16(0xff));
    const uint32_t out = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(d, d)));
    std::memcpy(cur + i, &out, bpp);
    // The pixel above becomes the one above left, and the restored pixel becomes the left one.
    // This dependency is why only one pixel is done per step.
    c = b;
    a = d;
  }
}
#endif

// Undoes one row's filter in place; prev is the row above (zeros for the first).
bool unfilter(int type, uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp) {
  switch (type) {
    case 0:
      return true;
    case 1:
      // Must run left to right: cur[i - bpp] has to be restored already. The first pixel has no
      // left neighbour and stays as it is.
      for (size_t i = bpp; i < n; i++) cur[i] = static_cast<uint8_t>(cur[i] + cur[i - bpp]);
      return true;
    case 2:
      for (size_t i = 0; i < n; i++) cur[i] = static_cast<uint8_t>(cur[i] + prev[i]);
      return true;
    case 3:
      for (size_t i = 0; i < bpp; i++) cur[i] = static_cast<uint8_t>(cur[i] + (prev[i] >> 1));
      // The sum is made in int, so its ninth bit survives until the halving.
      for (size_t i = bpp; i < n; i++) cur[i] = static_cast<uint8_t>(cur[i] + ((cur[i - bpp] + prev[i]) >> 1));
      return true;
    case 4:
#if defined(__SSE2__)
      if (bpp == 3) {
        paethVector<3>(cur, prev, n);
        return true;
      }
      if (bpp == 4) {
        paethVector<4>(cur, prev, n);
        return true;
      }
#endif
      // With nothing to the left, the predictor comes down to the byte above.
      for (size_t i = 0; i < bpp; i++) cur[i] = static_cast<uint8_t>(cur[i] + paethOf(0, prev[i], 0));
      for (size_t i = bpp; i < n; i++) {
        cur[i] = static_cast<uint8_t>(cur[i] + paethOf(cur[i - bpp], prev[i], prev[i - bpp]));
      }
      return true;
    default:
      return false;
  }
}

// Scales a colour by its alpha, rounding to nearest: 200 at alpha 128 gives 25727 / 255 = 100.
// Alpha 255 returns v unchanged.
uint8_t premul(unsigned v, unsigned a) { return static_cast<uint8_t>((v * a + 127) / 255); }

}  // namespace

// maxPx bounds the longer side, and smaller pictures keep their size. The result holds four bytes
// per pixel, with colours premultiplied by alpha.
base::Result<std::unique_ptr<Image>> decodePNGFit(std::string_view b, int64_t maxPx) {
  const auto* d = reinterpret_cast<const unsigned char*>(b.data());
  // 33 bytes are the signature plus a whole IHDR chunk, so the fixed offsets read below are in
  // range. The size test has to come first.
  if (b.size() < 33 || std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) != 0 || std::memcmp(d + 12, "IHDR", 4) != 0) {
    return base::Err(leftAlone());
  }
  const int64_t w = be32at(d + 16), h = be32at(d + 20);
  const int depth = d[24], type = d[25], interlace = d[28];
  if (w <= 0 || h <= 0 || w > (int64_t{1} << 20) || h > (int64_t{1} << 20) || depth != 8 || interlace != 0) {
    return base::Err(leftAlone());
  }
  size_t bpp;
  switch (type) {
    case 0: bpp = 1; break;
    case 2: bpp = 3; break;
    case 3: bpp = 1; break;
    case 4: bpp = 2; break;
    case 6: bpp = 4; break;
    default: return base::Err(leftAlone());
  }
  if (maxPx < 1) maxPx = 1;
  int64_t tw = w, th = h;
  // The longer side becomes maxPx and the other follows in proportion: 4000x3000 at 1000 gives
  // 1000x750. A very thin picture would round to 0, hence the floor of 1. Neither side ever grows,
  // which the row and column mapping relies on.
  if (w > maxPx || h > maxPx) {
    if (w >= h) {
      tw = maxPx;
      th = std::max<int64_t>(1, h * maxPx / w);
    } else {
      th = maxPx;
      tw = std::max<int64_t>(1, w * maxPx / h);
    }
  }
  // Sums of one output pixel stay within 32 bits.
  if (((w + tw - 1) / tw) * ((h + th - 1) / th) > (int64_t{1} << 24)) return base::Err(leftAlone());

  // The chunks before the pixels: the palette, transparency and gamma.
  uint8_t palette[256 * 4] = {};
  bool hasPalette = false;
  std::vector<std::string_view> idat;
  size_t at = 8;
  while (at + 12 <= b.size()) {
    const size_t n = be32at(d + at);
    // The loop condition keeps this subtraction from going below zero, and comparing this way
    // avoids adding an untested length to the offset.
    if (n > b.size() - at - 12) return base::Err(leftAlone());
    const unsigned char* tag = d + at + 4;
    const unsigned char* body = d + at + 8;
    if (std::memcmp(tag, "IDAT", 4) == 0) {
      // The views point into b without copying. Together the IDAT bodies form a single zlib
      // stream, so their order matters.
      idat.emplace_back(reinterpret_cast<const char*>(body), n);
    } else if (std::memcmp(tag, "PLTE", 4) == 0) {
      for (size_t i = 0; i < std::min<size_t>(n / 3, 256); i++) {
        palette[i * 4] = body[i * 3];
        palette[i * 4 + 1] = body[i * 3 + 1];
        palette[i * 4 + 2] = body[i * 3 + 2];
        palette[i * 4 + 3] = 255;
      }
      hasPalette = true;
    } else if (std::memcmp(tag, "tRNS", 4) == 0) {
      if (type != 3) return base::Err(leftAlone());
      // The list may be shorter than the palette; later entries keep the alpha they had.
      for (size_t i = 0; i < std::min<size_t>(n, 256); i++) palette[i * 4 + 3] = body[i];
    } else if (std::memcmp(tag, "gAMA", 4) == 0) {
      // The general decoder turns other gammas into sRGB's.
      if (n != 4 || std::abs(static_cast<int64_t>(be32at(body)) - 45455) > 2000) return base::Err(leftAlone());
    } else if (std::memcmp(tag, "IEND", 4) == 0) {
      break;
    }
    at += 12 + n;
  }
  if (idat.empty() || (type == 3 && !hasPalette)) return base::Err(base::Error("png: no pixels"));
  if (type == 3) {
    // Premultiplying the palette once spares doing it per pixel. It has 256 entries, so any index
    // byte is in range.
    for (size_t i = 0; i < 256; i++) {
      uint8_t* p = palette + i * 4;
      if (p[3] != 255) p[0] = premul(p[0], p[3]), p[1] = premul(p[1], p[3]), p[2] = premul(p[2], p[3]);
    }
  }

  const size_t W = static_cast<size_t>(w), TW = static_cast<size_t>(tw), rowBytes = W * bpp;
  // Two rows, each with a leading byte for the filter type. The zero fill serves as the row above
  // the first.
  std::vector<uint8_t> rows(2 * (rowBytes + 1), 0);
  uint8_t* cur = rows.data();
  uint8_t* prev = rows.data() + rowBytes + 1;
  std::vector<uint32_t> xmap(W), acc(TW * 4, 0), colN(TW, 0);
  for (size_t x = 0; x < W; x++) {
    // Holds the offset of each source column's sums, and colN counts the columns sharing them. For
    // W=10 and TW=4 the columns map to 0,0,0,1,1,2,2,2,3,3, so the counts are 3,2,3,2.
    xmap[x] = static_cast<uint32_t>(x * TW / W) * 4;
    colN[x * TW / W]++;
  }
  auto img = std::make_unique<Image>(static_cast<int>(tw), static_cast<int>(th));

  z_stream z{};
  if (inflateInit(&z) != Z_OK) return base::Err(base::Error("png: no inflater"));
  size_t chunk = 0;
  // Once inflateInit has succeeded, error returns go through here so that zlib's state is
  // released.
  auto fail = [&](const char* what) {
    inflateEnd(&z);
    return base::Err(base::Error(what));
  };
  int64_t outRow = 0, rowsIn = 0;
  // Writes the averages for outRow, rounded to nearest, and clears the sums for the next one. It
  // must run before outRow moves on.
  auto flush = [&] {
    uint8_t* o = img->Pix.data() + static_cast<size_t>(outRow) * TW * 4;
    for (size_t x = 0; x < TW; x++) {
      const uint32_t n = colN[x] * static_cast<uint32_t>(rowsIn);
      for (size_t k = 0; k < 4; k++) {
        o[x * 4 + k] = n ? static_cast<uint8_t>((acc[x * 4 + k] + n / 2) / n) : 0;
        acc[x * 4 + k] = 0;
      }
    }
    rowsIn = 0;
  };
  for (int64_t y = 0; y < h; y++) {
    z.next_out = cur;
    z.avail_out = static_cast<uInt>(rowBytes + 1);
    // Fills exactly one filtered row, which may span several IDAT chunks; empty chunks are passed
    // over.
    while (z.avail_out > 0) {
      if (z.avail_in == 0) {
        if (chunk == idat.size()) return fail("png: the pixels are cut short");
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(idat[chunk].data()));
        z.avail_in = static_cast<uInt>(idat[chunk].size());
        chunk++;
        continue;
      }
      const int rc = inflate(&z, Z_NO_FLUSH);
      if (rc == Z_STREAM_END && z.avail_out > 0) return fail("png: the pixels are cut short");
      // Z_BUF_ERROR with no input left only means that the next chunk is needed. A stream end is
      // fine here if it filled the row.
      if (rc != Z_OK && rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && z.avail_in == 0)) {
        return fail("png: the pixels are damaged");
      }
    }
    if (!unfilter(cur[0], cur + 1, prev + 1, rowBytes, bpp)) return fail("png: unknown filter");
    // As th is at most h, dy rises by 0 or 1 per row and skips no output row. With h=3 and th=2 it
    // runs 0, 0, 1.
    const int64_t dy = y * th / h;
    if (dy != outRow) {
      flush();
      outRow = dy;
    }
    rowsIn++;
    const uint8_t* s = cur + 1;
    uint32_t* A = acc.data();
    switch (type) {
      case 6:
        for (size_t x = 0; x < W; x++, s += 4) {
          uint32_t* q = A + xmap[x];
          const unsigned al = s[3];
          // Sums are of premultiplied colours, so hidden colour doesn't bleed: opaque red beside
          // fully transparent green averages to 128,0,0,128. The opaque branch is just a shortcut
          // to the same values.
          if (al == 255) {
            q[0] += s[0], q[1] += s[1], q[2] += s[2], q[3] += 255;
          } else {
            q[0] += premul(s[0], al), q[1] += premul(s[1], al), q[2] += premul(s[2], al), q[3] += al;
          }
        }
        break;
      case 2:
        for (size_t x = 0; x < W; x++, s += 3) {
          uint32_t* q = A + xmap[x];
          q[0] += s[0], q[1] += s[1], q[2] += s[2], q[3] += 255;
        }
        break;
      case 0:
        for (size_t x = 0; x < W; x++, s++) {
          uint32_t* q = A + xmap[x];
          q[0] += s[0], q[1] += s[0], q[2] += s[0], q[3] += 255;
        }
        break;
      case 4:
        for (size_t x = 0; x < W; x++, s += 2) {
          uint32_t* q = A + xmap[x];
          const uint8_t v = premul(s[0], s[1]);
          q[0] += v, q[1] += v, q[2] += v, q[3] += s[1];
        }
        break;
      case 3:
        for (size_t x = 0; x < W; x++, s++) {
          uint32_t* q = A + xmap[x];
          const uint8_t* p = palette + size_t{*s} * 4;
          q[0] += p[0], q[1] += p[1], q[2] += p[2], q[3] += p[3];
        }
        break;
      default:
        break;
    }
    // The restored row becomes the one above for the next pass, and the older buffer is
    // overwritten.
    std::swap(cur, prev);
  }
  // Rows are written when dy changes, so the last one is still pending here.
  flush();
  // The rest of the stream, for its checksum: damaged data fails as the general decoder would.
  uint8_t spare[256];
  for (;;) {
    if (z.avail_in == 0) {
      if (chunk == idat.size()) break;
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(idat[chunk].data()));
      z.avail_in = static_cast<uInt>(idat[chunk].size());
      chunk++;
      continue;
    }
    // Output space is renewed each turn so that inflate can go on; whatever lands in it is
    // dropped. A checksum mismatch comes back as an error code and fails below.
    z.next_out = spare;
    z.avail_out = sizeof spare;
    const int rc = inflate(&z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc != Z_OK) return fail("png: the pixels are damaged");
  }
  inflateEnd(&z);
  return img;
}

}  // namespace dravo::preview
