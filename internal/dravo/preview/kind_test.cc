/*
 * Runs the kind detection and its text helpers over small hand-built inputs. The main table hands
 * a file name and the first bytes of its content to Detect and compares the kind that comes back,
 * so name rules, content signatures and the meeting of the two are covered in one place. The later
 * tests pin the UTF-16 decoder, the name and extension helpers, and how much of a broken tail
 * still passes as text. Nothing is read from disk.
 */
#include "internal/dravo/preview/kind.h"

#include <gtest/gtest.h>

#include <string>

namespace dravo::preview {
namespace {

// Lengthens s to n bytes with 0x01 and leaves a longer string as it is. The five font bytes padded
// to 12 gain seven fillers, which is enough length for the font rows; the five byte OTTO row goes
// without and stays Binary.
std::string pad(std::string s, size_t n) {
  s.resize(std::max(s.size(), n), '\x01');
  return s;
}

// Takes ints so that values above 0x7f and zeros can stand in a list. A plain literal turned into
// a string would stop at its first zero byte.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

TEST(Kind, DetectTable) {
  std::string png = bytes({0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a});
  std::string gif = "GIF89a" + std::string(10, '\0');
  // Two letters and 12 zeros put the value 40 at offset 14, where a bitmap keeps the size of its
  // DIB header. The row with 200 at the same place must fall to Binary.
  std::string bmp = "BM" + std::string(12, '\0') + bytes({40});
  // The tar mark lies at offset 257, so the head has to be longer than that before an archive can
  // be recognised.
  std::string tarHead = std::string(257, '\0') + "ustar" + std::string(3, '\0');
  // 8190 letters and two bytes make a head of 8192 bytes that ends in the middle of a three byte
  // character. It must still count as text.
  std::string utf8Cut = std::string(8190, 'a') + "\xe2\x82";  // "€" cut after two bytes
  // The brand starts at offset 8, after a four byte box size and "ftyp". The brand decides the
  // kind: isom is a video, heic an image, M4A audio.
  std::string ftyp = [](std::string brand) { return bytes({0, 0, 0, 0x18}) + "ftyp" + brand; }("isom");
  struct Case {
    std::string name;
    std::string head;
    Kind want;
  };
  // The name "x" has no extension, so those rows test content alone. Literals with zeros inside
  // carry their length, as 12 for the RIFF rows. A literal split after \xfe keeps the following
  // "a" from being read as another hex digit. In the mixed rows neither side always wins:
  // still.gif with PNG bytes stays an Animation, while song.mp3 with the same bytes becomes an
  // Image.
  const Case cases[] = {
      {"a.pdf", "%PDF-1.7", Kind::PDF},
      {"x", png, Kind::Image},
      {"x", bytes({0xff, 0xd8, 0xff}), Kind::Image},
      {"x", bmp, Kind::Image},
      {"x", "BM" + std::string(12, '\0') + bytes({200}), Kind::Binary},  // no DIB header size
      {"x", bytes({'I', 'I', 0x2a, 0}), Kind::Image},
      {"x", bytes({'M', 'M', 0, 0x2a}), Kind::Image},
      {"x", bytes({0, 0, 1, 0}), Kind::Image},
      {"x", gif, Kind::Animation},
      {"x", std::string("RIFF\0\0\0\0WEBP", 12), Kind::Image},
      {"x", std::string("RIFF\0\0\0\0WAVE", 12), Kind::Audio},
      {"x", std::string("RIFF\0\0\0\0AVI ", 12), Kind::Video},
      {"x", bytes({0, 0, 0, 0x18}) + "ftypheic", Kind::Image},
      {"x", bytes({0, 0, 0, 0x18}) + "ftypM4A ", Kind::Audio},
      {"x", ftyp, Kind::Video},
      {"x", bytes({0x1a, 0x45, 0xdf, 0xa3}), Kind::Video},
      {"x", "ID3", Kind::Audio},
      {"x", "fLaC", Kind::Audio},
      {"x", "OggS", Kind::Audio},
      {"x", std::string("FORM\0\0\0\0AIFF", 12), Kind::Audio},
      {"x", bytes({0xff, 0xfb}), Kind::Audio},
      {"x", bytes({0xff, 0xe0, 0, 0}), Kind::Binary},  // layer bits 0: not a frame header
      {"x", "PK\x03\x04", Kind::Archive},
      {"x", bytes({0x1f, 0x8b}), Kind::Archive},
      {"x", bytes({0x37, 0x7a, 0xbc, 0xaf, 0x27, 0x1c}), Kind::Archive},
      {"x", bytes({0xfd, '7', 'z', 'X', 'Z', 0}), Kind::Archive},
      {"x", "BZh9", Kind::Archive},
      {"x", bytes({0x28, 0xb5, 0x2f, 0xfd}), Kind::Archive},
      {"x", tarHead, Kind::Archive},
      {"x", pad(bytes({0, 1, 0, 0, 0}), 12), Kind::Font},
      {"x", pad(std::string("ttcf\0", 5), 12), Kind::Font},
      {"x", std::string("OTTO\0", 5), Kind::Binary},  // too short for a font
      {"x", "<?xml version=\"1.0\"?>\n<svg></svg>", Kind::SVG},
      {"x", "<?xml version=\"1.0\"?>" + std::string(1100, ' ') + "<svg>", Kind::Text},
      {"feed.xml", "<?xml version=\"1.0\"?><rss/>", Kind::Text},
      {"x", "<svg xmlns='http://www.w3.org/2000/svg'/>", Kind::SVG},
      // by name
      {"dir/B.TAR.GZ", "", Kind::Archive},
      {"README.MD", "# hi", Kind::Markdown},
      {"some.dir/Makefile", "all:", Kind::Text},
      {"empty", "", Kind::Text},
      {"empty.png", "", Kind::Image},
      {"a.TSV", "a\tb", Kind::Table},
      // name against content
      {"anim.jpg", gif, Kind::Image},
      {"still.gif", png, Kind::Animation},
      {"song.mp3", png, Kind::Image},
      {"song.m4a", ftyp, Kind::Audio},
      {"film.mp4", ftyp, Kind::Video},
      // text and binary
      {"x", utf8Cut, Kind::Text},
      {"x", std::string("abc\0def", 7), Kind::Binary},
      {"x.csv", std::string("abc\0def", 7), Kind::Table},
      {"x", "\xc0\xc1\xf5\xf6\xf7\xf8", Kind::Binary},
      // UTF-16 with its mark is text, though FF FE also begins an MPEG audio frame
      {"notes.txt", std::string("\xff\xfeh\0i\0\n\0", 8), Kind::Text},
      {"x", std::string("\xff\xfeh\0i\0\n\0", 8), Kind::Text},
      {"x.md", std::string("\xfe\xff\0#\0 \0h", 8), Kind::Text},
      {"data.csv", std::string("\xff\xfe" "a\0,\0b\0", 8), Kind::Text},  // the table reader takes UTF-8 only
      {"x", std::string("\xff\xfeh\0\x3d\xd8", 6), Kind::Text},  // a pair cut by the head's end
      {"x", std::string("\xff\xfe\0\xdc" "ab", 6), Kind::Audio},       // a lone low surrogate is no text
  };
  for (const Case& c : cases) {
    // Only the first 16 bytes are printed, escaped, since some heads hold thousands of bytes or
    // unprintable ones.
    EXPECT_EQ(Detect(c.name, c.head), c.want) << c.name << " " << testing::PrintToString(c.head.substr(0, 16));
  }
}

// In the first row the mark ff fe says low byte first; 3d d8 00 de is then the pair D83D DE00,
// which becomes the four UTF-8 bytes f0 9f 98 80. The mark itself is not in the result.
TEST(Kind, UTF16TextWithItsMark) {
  struct Case {
    std::string in;
    std::optional<std::string> want;
  } cases[] = {
      {std::string("\xff\xfe" "h\0\xe9\0\x3d\xd8\x00\xde\n\0", 12), "h\xc3\xa9\xf0\x9f\x98\x80\n"},
      {std::string("\xfe\xff\0h\0i", 6), "hi"},
      {std::string("\xff\xfe", 2), ""},
      {std::string("\xff\xfeh\0i", 5), std::nullopt},          // an odd byte at the end
      {std::string("\xff\xfeh\0\0\0", 6), std::nullopt},       // U+0000
      {std::string("\xff\xfeh\0\x3d\xd8", 6), std::nullopt},   // a high surrogate alone
      {std::string("h\0i\0", 4), std::nullopt},                 // no mark
      {"\xef\xbb\xbfhi", std::nullopt},                        // UTF-8's mark
  };
  // A mark with nothing after it gives an empty string, which does not equal nullopt, so empty
  // text and refused input stay apart.
  for (const Case& c : cases) EXPECT_EQ(FromUTF16(c.in), c.want) << testing::PrintToString(c.in);
}

TEST(Kind, Names) {
  EXPECT_EQ(String(Kind::HTML), "HTML page");
  EXPECT_EQ(String(Kind::Binary), "Binary");
  // Values outside the named kinds must give a usable word and not read past a table.
  EXPECT_EQ(String(static_cast<Kind>(15)), "File");
  EXPECT_EQ(String(static_cast<Kind>(-1)), "File");
  // A dot in a folder name is no extension, and of several extensions only the last counts, in
  // lower case.
  EXPECT_EQ(extOf("a.b/c"), "");
  EXPECT_EQ(extOf("a/c.Tar.gz"), ".gz");
  EXPECT_TRUE(IsTSV("X.TsV"));
  EXPECT_FALSE(IsTSV("tsv"));
  EXPECT_TRUE(inProcessRead(".TIFF"));
  EXPECT_FALSE(inProcessRead(".heic"));
  // directFormat takes the bare format name, inProcessRead the extension with its dot.
  EXPECT_TRUE(directFormat("jpeg"));
  EXPECT_FALSE(directFormat("tiff"));
}

// The tolerance exists for a head cut inside a character. Four bad bytes at the end are let go, a
// fifth makes the content binary.
TEST(Kind, IsTextCutsOnlyAFewBytes) {
  EXPECT_TRUE(IsText(""));
  EXPECT_TRUE(IsText("\xf0\x9f\x98"));  // all of a cut emoji dropped leaves nothing
  EXPECT_FALSE(IsText("ab\xff\xff\xff\xff\xff"));
  EXPECT_TRUE(IsText("ab\xff\xff\xff\xff"));
}

}  // namespace
}  // namespace dravo::preview
