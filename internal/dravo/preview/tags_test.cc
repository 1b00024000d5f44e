/*
 * Builds small ID3, MP3, FLAC and WAVE inputs byte by byte and checks what the tag readers make of
 * them. The helpers at the top write numbers in each format's byte order, and frame, id3,
 * flacBlock and chunk wrap bodies with them, so a test puts a file together by concatenation. Most
 * cases go to the readers as strings in memory; those about paths, the head limit or special files
 * go through a temporary directory.
 */
#include "internal/dravo/preview/tags.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "base/png/png.h"
#include "base/testutil/testutil.h"

namespace dravo::preview {
namespace {

// Built from a list of chars, so zero bytes stay in the string; a plain literal would end at the
// first one.
std::string be32s(uint32_t n) {
  return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}
std::string le32s(uint32_t n) {
  return {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16), static_cast<char>(n >> 24)};
}
std::string le16s(uint32_t n) { return {static_cast<char>(n), static_cast<char>(n >> 8)}; }
// The inverse of syncSafe: 200 becomes 00 00 01 48.
std::string safe(uint32_t n) {
  return {static_cast<char>(n >> 21 & 0x7f), static_cast<char>(n >> 14 & 0x7f), static_cast<char>(n >> 7 & 0x7f),
          static_cast<char>(n & 0x7f)};
}

// The size field counts the body alone, not the 10 header bytes; the two zero bytes after it are
// the flags.
std::string frame(int major, std::string_view id, std::string_view body) {
  auto n = static_cast<uint32_t>(body.size());
  return std::string(id) + (major < 4 ? be32s(n) : safe(n)) + std::string(2, '\0') + std::string(body);
}

// The declared size covers frames and padding but not the 10-byte header, which id3Tags adds back.
std::string id3(int major, const std::string& frames, size_t padding = 0) {
  std::string body = frames + std::string(padding, '\0');
  return "ID3" + std::string{static_cast<char>(major), 0, 0} + safe(static_cast<uint32_t>(body.size())) + body;
}

// A 128 kbit/s, 44.1 kHz MPEG-1 Layer III header; mono when asked.
std::string mpegHeader(bool mono = false) { return {'\xff', '\xfb', '\x90', mono ? '\xc4' : '\x44'}; }

// A 4 by 4 image of opaque white; 16 is the bytes per row.
std::string pngBytes() {
  std::vector<uint8_t> px(4 * 4 * 4, 255);
  auto png = base::png::EncodePremultiplied(4, 4, px.data(), 16);
  EXPECT_TRUE(png);
  return png ? *png : std::string();
}

void writeFile(const std::string& path, std::string_view data) {
  std::ofstream f(path, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

TEST(Tags, ID3FrameSizesByVersion) {
  // 200 bytes: 00 00 00 C8 as a plain number for 2.3, 00 00 01 48 sync-safe for 2.4.
  std::string title = std::string(1, '\0') + std::string(199, 't');
  // The size bytes are spelled out instead of coming from frame. Read as sync-safe, C8 would lose
  // its top bit and give 72, so the title would come out 71 letters long.
  std::string v3 = id3(3, "TIT2" + std::string("\0\0\0\xc8", 4) + std::string(2, '\0') + title);
  Facts f;
  id3Tags(v3, f, nullptr);
  EXPECT_EQ(f.Tags["title"], std::string(199, 't'));
  std::string v4 = id3(4, "TIT2" + std::string("\0\0\x01\x48", 4) + std::string(2, '\0') + title);
  Facts g;
  id3Tags(v4, g, nullptr);
  EXPECT_EQ(g.Tags["title"], std::string(199, 't'));
}

TEST(Tags, ID3Texts) {
  struct Case {
    uint8_t enc;
    std::string bytes, want;
  } cases[] = {
      {0, "caf\xe9", "café"},
      {3, std::string("caf\xc3\xa9\0\0", 7), "café"},
      {1, std::string("\xff\xfe" "a\0\xe9\0", 6), "aé"},
      {1, std::string("\xfe\xff\0a\0\xe9", 6), "aé"},
      {2, std::string("\0a\0b", 4), "ab"},
      {1, std::string("a\0b\0c", 5), "ab"},  // odd final byte dropped
      {1, std::string("\x3d\xd8\x00\xde", 4), "\xf0\x9f\x98\x80"},  // a surrogate pair
      {3, "  spaced \xff ", "spaced"},
  };
  // The cases carry explicit lengths because their texts hold NULs. The unmarked ones with
  // encoding 1 pin down the little-endian fallback, and the FE FF one shows the mark winning over
  // it.
  for (const Case& c : cases) EXPECT_EQ(id3Text(c.enc, c.bytes), c.want) << c.want;
  // The zero bytes at 3 and 4 lie in two different characters; a bytewise search would stop there
  // and return one byte too many.
  EXPECT_EQ(skipID3String(1, std::string("d\0e\0\0\0rest", 10)), "rest");
  EXPECT_EQ(skipID3String(0, std::string("desc\0rest", 9)), "rest");
  EXPECT_EQ(skipID3String(0, "nothing"), "");
}

TEST(Tags, MP3FactsAndCover) {
  base::testutil::TempDir tmp;
  std::string png = pngBytes();
  // The title is UTF-16 with a mark, the others Latin-1. TXXX has no entry in tagName, so it must
  // not turn up in Tags.
  std::string frames = frame(3, "TIT2", std::string("\x01\xff\xfe" "S\0o\0n\0g\0", 11)) +
                       frame(3, "TRCK", std::string("\x00" "3/12", 5)) + frame(3, "TPE1", std::string("\x00" "Band", 5)) +
                       frame(3, "TXXX", std::string("\x00" "x\0y", 4)) +
                       frame(3, "APIC", std::string("\x00image/png\0\x03" "cover\0", 18) + png);
  // The 64 bytes of padding make the frame walk stop at a zero id before the tag's end.
  std::string tag = id3(3, frames, 64);
  std::string audio = mpegHeader() + std::string(1000000 - 4, '\0');
  writeFile(tmp.path() + "/a.mp3", tag + audio);
  auto f = tagFacts(tmp.path() + "/a.mp3");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Engine, "tags");
  EXPECT_EQ(f->Tags, (std::map<std::string, std::string>{{"title", "Song"}, {"track", "3/12"}, {"artist", "Band"}}));
  // tagFacts passes no picture string, and id3Tags sets Cover only when it copies one.
  EXPECT_FALSE(f->Cover);
  EXPECT_EQ(f->AudioCodec, "mp3");
  EXPECT_EQ(f->BitRate, 128000);
  EXPECT_EQ(f->SampleRate, 44100);
  EXPECT_EQ(f->Channels, 2);
  // 1000000 * 8000 / 128000; the tag's bytes are not part of it.
  EXPECT_EQ(f->DurationMs, 62500);
  // The tag alone is enough, as the cover does not depend on the audio after it.
  EXPECT_EQ(tagCoverBytes(tag), png);
  auto cover = tagCover(tmp.path() + "/a.mp3", 2);
  ASSERT_TRUE(cover);
  // The 4-pixel cover is scaled down to the asked 2.
  EXPECT_EQ(cover->W, 2);
}

TEST(Tags, BareStreams) {
  struct Case {
    std::string data;
    int64_t duration;
    int channels;
    std::string codec;
  } cases[] = {
      {std::string("\xff\xfb", 2), 0, 0, ""},
      {mpegHeader(true) + std::string(15996, '\0'), 1000, 1, "mp3"},
      // A header with the free bit rate is passed over for the next one.
      {std::string("\xff\xfb\x00\x44", 4) + mpegHeader() + std::string(15992, '\0'), 999, 2, "mp3"},
  };
  for (const Case& c : cases) {
    auto f = tagFactsOf(c.data, static_cast<int64_t>(c.data.size()));
    ASSERT_TRUE(f);
    // 16000 bytes at 128 kbit/s are 1000 ms. In the last case the usable header stands at byte 4,
    // so 15996 bytes give 999.75, cut to 999. The two-byte stream is recognised but too short for
    // a header, hence all zeros.
    EXPECT_EQ(f->DurationMs, c.duration);
    EXPECT_EQ(f->Channels, c.channels);
    EXPECT_EQ(f->AudioCodec, c.codec);
    EXPECT_EQ(f->Engine, "tags");
  }
  // Ogg, MP4 and a single byte match none of the signatures, so there is no result at all rather
  // than an empty one.
  for (std::string refused : {std::string("OggS\0\x02", 6), std::string("\0\0\0\x20" "ftypM4A ", 12), std::string("x")}) {
    EXPECT_FALSE(tagFactsOf(refused, static_cast<int64_t>(refused.size())));
  }
}

// The top bit of the first byte marks the last block, the low seven hold the type, and a 24-bit
// big-endian length follows.
std::string flacBlock(int type, bool last, std::string_view body) {
  auto n = static_cast<uint32_t>(body.size());
  return std::string{static_cast<char>(type | (last ? 0x80 : 0)), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                     static_cast<char>(n)} +
         std::string(body);
}

// Type, MIME type and description, then width, height, depth and colour count. The image length
// lands at 28 + 9 + 4 = 41, where flacTags looks for it.
std::string flacPicture(std::string_view data) {
  return be32s(3) + be32s(9) + "image/png" + be32s(4) + "desc" + be32s(4) + be32s(4) + be32s(32) + be32s(0) +
         be32s(static_cast<uint32_t>(data.size())) + std::string(data);
}

TEST(Tags, FLAC) {
  // 44100 Hz, 2 channels, 441000 samples.
  std::string info(18, '\0');
  uint32_t rate = 44100;
  // 44100 is 0xAC44, spread as 0A, C4 and the high half of the next byte. The 1 << 1 there is the
  // channel count minus one.
  info[10] = static_cast<char>(rate >> 12);
  info[11] = static_cast<char>(rate >> 4);
  info[12] = static_cast<char>((rate & 0xf) << 4 | 1 << 1);
  std::string total = be32s(441000);
  // The low 32 bits of the sample count; its top four, in byte 13, stay zero.
  info.replace(14, 4, total);
  // Four entries: the one without '=' is skipped, and the second title replaces the first because
  // names are lowered.
  std::string comments = le32s(3) + "lib" + le32s(4) + le32s(11) + "TITLE=Song1" + le32s(13) + "TRACKNUMBER=7" +
                         le32s(6) + "noeq!!" + le32s(11) + "title=Song2";
  std::string png = pngBytes();
  std::string file = "fLaC" + flacBlock(0, false, info) + flacBlock(4, false, comments) +
                     flacBlock(6, false, flacPicture(png)) + flacBlock(6, true, flacPicture("second"));
  auto f = tagFactsOf(file, static_cast<int64_t>(file.size()));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->AudioCodec, "flac");
  EXPECT_EQ(f->SampleRate, 44100);
  EXPECT_EQ(f->Channels, 2);
  // 441000 samples at 44100 a second are 10 seconds.
  EXPECT_EQ(f->DurationMs, 10000);
  // flacTags sets no bit rate, so the default shows.
  EXPECT_EQ(f->BitRate, 0);
  EXPECT_TRUE(f->Cover);
  EXPECT_EQ(f->Tags, (std::map<std::string, std::string>{{"title", "Song2"}, {"track", "7"}}));
  // The first picture block wins; "second" must not replace it.
  EXPECT_EQ(tagCoverBytes(file), png);
  // Lengths that claim more than is there: clipped, nothing read past the end.
  std::string cut = "fLaC" + flacBlock(4, false, le32s(3) + "lib" + le32s(9) + le32s(1000) + "a=b");
  auto g = tagFactsOf(cut, static_cast<int64_t>(cut.size()));
  ASSERT_TRUE(g);
  EXPECT_TRUE(g->Tags.empty());
}

// declared puts a false size in the header, which lets a few bytes stand for seconds of sound; 0
// means the body's own size. An odd body gets a pad byte that the size leaves out.
std::string chunk(std::string_view id, std::string_view body, uint32_t declared = 0) {
  return std::string(id) + le32s(declared != 0 ? declared : static_cast<uint32_t>(body.size())) + std::string(body) +
         (body.size() % 2 == 1 ? std::string(1, '\0') : "");
}

// PCM, 2 channels, 44100 Hz, 4 bytes a frame, 16 bits. The matching byte rate is 44100 * 4 =
// 176400.
std::string fmtBody(uint32_t byteRate) {
  return le16s(1) + le16s(2) + le32s(44100) + le32s(byteRate) + le16s(4) + le16s(16);
}

TEST(Tags, WAVE) {
  struct Case {
    std::string chunks;
    int64_t duration;
    int64_t bitRate;
  } cases[] = {
      {chunk("fmt ", fmtBody(176400)) + chunk("data", std::string(16, '\0'), 352800), 2000, 1411200},
      {chunk("LIST", "odd") + chunk("fmt ", fmtBody(176400)) + chunk("data", "", 176400), 1000, 1411200},
      {chunk("data", std::string(8, '\0')) + chunk("fmt ", fmtBody(176400)), 0, 0},
      {chunk("fmt ", fmtBody(0)) + chunk("data", std::string(8, '\0')), 0, 0},
  };
  for (const Case& c : cases) {
    // The RIFF size stays 0 because wavFacts does not look at it.
    std::string file = "RIFF" + le32s(0) + "WAVE" + c.chunks;
    auto f = tagFactsOf(file, static_cast<int64_t>(file.size()));
    ASSERT_TRUE(f);
    // 352800 / 176400 is 2 seconds. The LIST case finds its later chunks only if the pad byte is
    // skipped, and with the data before "fmt " there is neither duration nor bit rate.
    EXPECT_EQ(f->DurationMs, c.duration);
    EXPECT_EQ(f->BitRate, c.bitRate);
  }
}

TEST(Tags, TagLargerThanTheHead) {
  base::testutil::TempDir tmp;
  // A tag of 17 MiB: its first frame is read; the audio after it is not.
  std::string frames = frame(4, "TALB", std::string("\x03" "Album", 6)) + frame(4, "PRIV", std::string(17 << 20, 'p'));
  writeFile(tmp.path() + "/big.mp3", id3(4, frames) + mpegHeader() + std::string(4096, '\0'));
  auto f = tagFacts(tmp.path() + "/big.mp3");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Tags["album"], "Album");
  // The tag fills the whole head, so id3Tags returns its size and mp3Duration gets an empty view.
  EXPECT_EQ(f->AudioCodec, "");
  EXPECT_EQ(f->DurationMs, 0);
  EXPECT_FALSE(tagFacts(tmp.path() + "/missing.mp3"));
}

TEST(Tags, OnlyARegularFileIsRead) {
  base::testutil::TempDir tmp;
  // Nobody writes into the pipe: opening it to read would wait for ever.
  const std::string pipe = tmp.path() + "/song.mp3";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // The call has to return at all, not only return nothing.
  EXPECT_FALSE(tagFacts(pipe));
  // Both readers open the file through readHead, so the cover path refuses the pipe as well.
  EXPECT_EQ(tagCover(pipe, 100), nullptr);
  EXPECT_FALSE(tagFacts(tmp.path()));
}

}  // namespace
}  // namespace dravo::preview
