#include "internal/dravo/client/history.h"

#include <gtest/gtest.h>

#include "base/utf8.h"
#include "vt/sixel.h"
#include "vt/tables.h"

namespace dravo::client {
namespace {

std::string apc(std::string_view body) { return "\x1b_" + std::string(body) + "\x1b\\"; }

// The snapshot's marker of one image cell.
std::string cell(int row, int col, int id = 0) {
  const auto& d = kelvo::vt::kittyDiacritics();
  std::string s(kelvo::vt::kSixelMarkerBytes);
  for (int v : {row, col, id / 297, id % 297}) s += base::utf8::Encode(d[static_cast<size_t>(v)]);
  return s;
}

TEST(History, IdFramesAndSnapshots) {
  history h;
  h.idFrame("1234567");  // too short
  EXPECT_FALSE(h.snapshot());
  EXPECT_FALSE(h.ok);
  h.idFrame(std::string("\0\0\0\0\0\0\x27\x10", 8));
  EXPECT_TRUE(h.snapshot());
  EXPECT_EQ(h.first, 10000);
  EXPECT_TRUE(h.ok);
  EXPECT_TRUE(h.unwritten);
  EXPECT_EQ(h.gen, 2u);
  h.written();
  EXPECT_FALSE(h.unwritten);
  EXPECT_FALSE(h.snapshot());  // no "H" frame since the last snapshot
  EXPECT_FALSE(h.ok);
}

TEST(KittyKeys, Parse) {
  auto k = kittyKeys("a=T,f=100,i=7,bad,x,i=9,=q");
  EXPECT_EQ(k['a'], "T");
  EXPECT_EQ(k['f'], "100");
  EXPECT_EQ(k['i'], "9");
  EXPECT_EQ(k.size(), 3u);
}

TEST(ImageKeep, CommandSplitOverChunks) {
  imageKeep k;
  std::string out = "hello" + apc("Ga=T,f=100,i=5,q=1;QUJD") + "tail";
  // ESC and backslash of the end in different chunks.
  size_t bs = out.find("\x1b\\");
  k.observe(out.substr(0, 9), 10);
  k.observe(out.substr(9, bs + 1 - 9), 10);
  k.observe(out.substr(bs + 1), 10);
  ASSERT_EQ(k.list.size(), 1u);
  EXPECT_EQ(k.list[0].data, apc("Ga=T,f=100,i=5,C=1,q=2;QUJD"));
  EXPECT_EQ(k.list[0].id, 5u);
  EXPECT_EQ(k.total, k.list[0].data.size());
  // Delete by id forgets it.
  k.observe(apc("Ga=d,d=i,i=5"), 10);
  EXPECT_TRUE(k.list.empty());
  EXPECT_EQ(k.total, 0u);
}

TEST(ImageKeep, CommandsNotKept) {
  struct Case {
    std::string out;
    size_t want;
  } cases[] = {
      {apc("Ga=T,C=1;AAAA"), 0},              // cursor stays
      {apc("Ga=T,U=1;AAAA"), 0},              // placeholder placement
      {apc("Ga=t,i=1;AAAA"), 0},              // transmit only
      {apc("Ga=T,t=f;L3RtcC94"), 0},          // a file named by output
      {apc("Ga=T,t=s;c2htbQ=="), 0},          // shared memory
      {apc("Xa=T;AAAA"), 0},                  // not graphics
      {"\x1b_Ga=T;AA\x1bxmore" + apc("Ga=T;BB"), 1},  // ESC x abandons the first
      {apc("Ga=T,s=25;AA"), 1},
  };
  for (const auto& c : cases) {
    imageKeep k;
    k.observe(c.out, 10);
    EXPECT_EQ(k.list.size(), c.want) << c.out;
  }
  imageKeep k;
  k.observe(apc("Ga=T,s=25;AA"), 10);
  EXPECT_EQ(k.list[0].cols, 3);
  k.observe(apc("Ga=T,s=25,r=2;AA"), 10);
  EXPECT_EQ(k.list[1].cols, 0);
  k.observe(apc("Ga=T,c=4,s=25;AA"), 10);
  EXPECT_EQ(k.list[2].cols, 4);
  k.observe(apc("Ga=d"), 10);
  EXPECT_TRUE(k.list.empty());
}

TEST(ImageKeep, ChunkedImage) {
  imageKeep k;
  k.observe(apc("Ga=T,i=3,m=1;AAAA") + apc("Gm=1;BBBB") + apc("Gm=0;CCCC"), 10);
  ASSERT_EQ(k.list.size(), 1u);
  EXPECT_EQ(k.list[0].data, apc("Ga=T,i=3,m=1,C=1,q=2;AAAA") + apc("Gm=1;BBBB") + apc("Gm=0;CCCC"));
  // A new action abandons a chunked image in progress.
  k.observe(apc("Ga=T,i=4,m=1;AAAA") + apc("Ga=T,i=5;DD"), 10);
  ASSERT_EQ(k.list.size(), 2u);
  EXPECT_EQ(k.list[1].id, 5u);
  EXPECT_FALSE(k.cur.has_value());
}

TEST(ImageKeep, SizeLimits) {
  imageKeep k;
  std::string payload(15u << 20, 'A');
  for (int i = 0; i < 4; ++i) k.command("Ga=T,i=" + std::to_string(i) + ";" + payload, 10);
  ASSERT_EQ(k.list.size(), 3u);
  EXPECT_EQ(k.list[0].id, 1u);
  EXPECT_LE(k.total, kMaxKeptBytes);
  k.command("Ga=T;" + std::string(17u << 20, 'A'), 10);
  EXPECT_EQ(k.list.size(), 3u);
  // A body over 16 MiB seen in output is never kept, and the keeper recovers after it.
  imageKeep o;
  o.observe("\x1b_Ga=T;" + std::string(17u << 20, 'A') + "\x1b\\" + apc("Ga=T;BB"), 10);
  ASSERT_EQ(o.list.size(), 1u);
  EXPECT_EQ(o.list[0].data, apc("Ga=T,C=1,q=2;BB"));
}

// A chunked image that never ends, or passes the limit, is not copied beyond it; the chunks
// after it are still recognised as its chunks, not taken for new images.
TEST(ImageKeep, ChunkedImageBounded) {
  imageKeep k;
  std::string chunk(4u << 20, 'A');
  k.command("Ga=T,i=1,m=1;" + chunk, 10);
  for (int i = 0; i < 8; ++i) k.command("Gm=1;" + chunk, 10);
  ASSERT_TRUE(k.cur.has_value());
  EXPECT_LE(k.cur->data.size(), kMaxImageBytes);
  k.command("Gm=0;" + chunk, 10);
  EXPECT_TRUE(k.list.empty());
  EXPECT_FALSE(k.cur.has_value());
  // The next image is kept as usual.
  k.command("Ga=T,i=2,m=1;AA", 10);
  k.command("Gm=0;BB", 10);
  ASSERT_EQ(k.list.size(), 1u);
  EXPECT_EQ(k.list[0].id, 2u);
  EXPECT_EQ(k.list[0].data, apc("Ga=T,i=2,m=1,C=1,q=2;AA") + apc("Gm=0;BB"));
  // A chunk that names a file or shared memory drops the image: replay never opens them.
  k.command("Ga=T,i=3,m=1;AA", 10);
  k.command("Gm=0,t=f;L2V0Yy9wYXNzd2Q=", 10);
  EXPECT_EQ(k.list.size(), 1u);
}

TEST(ImageKeep, Replay) {
  imageKeep k;
  k.command("Ga=T,i=1;OLD", 10);          // unknown width
  k.command("Ga=T,i=2,c=1;NEW", 10);      // one cell wide
  std::string body = "top\r\n" + cell(0, 0) + "\x1b[1m" + cell(0, 1) + "\r\n" + cell(1, 0) +
                     cell(1, 1) + "end";
  std::string out = k.replay(body);
  ASSERT_EQ(k.list.size(), 1u);
  EXPECT_EQ(k.list[0].id, 1u);
  EXPECT_EQ(out, "top\r\n" + apc("Ga=T,i=1,C=1,q=2;OLD") + " \x1b[1m \r\n  end");
  EXPECT_EQ(k.total, k.list[0].data.size());
  // A snapshot without markers forgets everything.
  EXPECT_EQ(k.replay("plain"), "plain");
  EXPECT_TRUE(k.list.empty());
  EXPECT_TRUE(adjacent(""));
  EXPECT_FALSE(adjacent("x"));
  EXPECT_FALSE(adjacent("\x1b[0m\n"));
  EXPECT_FALSE(adjacent("\x1b" + std::string(64, 'm')));
}

}  // namespace
}  // namespace dravo::client
