#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/testutil/heap.h"
#include "base/testutil/testutil.h"
#include "internal/dravo/preview/data.h"
#include "internal/dravo/preview/errors.h"

namespace dravo::preview {
namespace {

// One node as "key kind value count end depth".
std::string show(const JSONNode& n) {
  return std::string(n.Key) + " " + static_cast<char>(n.Kind) + " " + std::string(n.Value) + " " + std::to_string(n.Count) + " " +
         std::to_string(n.End) + " " + std::to_string(n.Depth);
}

std::vector<std::string> nodes(std::string_view data, bool wantCapped = false) {
  auto t = parseJSON({}, data);
  EXPECT_TRUE(t) << data << ": " << (t ? "" : t.error().Message());
  if (!t) return {};
  EXPECT_EQ(t->Capped, wantCapped) << data;
  std::vector<std::string> out;
  for (const JSONNode& n : t->Nodes) out.push_back(show(n));
  return out;
}

TEST(JSON, SixNodes) {
  auto t = parseJSON({}, R"({"a": [1, true, null], "b": {}})");
  ASSERT_TRUE(t);
  std::vector<std::string> got;
  for (const JSONNode& n : t->Nodes) got.push_back(show(n));
  EXPECT_EQ(got, (std::vector<std::string>{" o  2 6 0", "a a  3 5 1", "[0] n 1 0 3 2", "[1] b true 0 4 2",
                                           "[2] z null 0 5 2", "b o  0 6 1"}));
  EXPECT_EQ(t->Children(0), (std::vector<int32_t>{1, 5}));
  EXPECT_EQ(t->Children(1), (std::vector<int32_t>{2, 3, 4}));
  EXPECT_TRUE(t->Children(5).empty());
  EXPECT_TRUE(t->Children(2).empty());
  EXPECT_TRUE(t->Children(99).empty());
}

TEST(JSON, Documents) {
  // Numbers keep their text; strings are decoded.
  EXPECT_EQ(nodes(R"([1.50, -0, 1E+3, 12345678901234567890123])"),
            (std::vector<std::string>{" a  4 5 0", "[0] n 1.50 0 2 1", "[1] n -0 0 3 1", "[2] n 1E+3 0 4 1",
                                      "[3] n 12345678901234567890123 0 5 1"}));
  EXPECT_EQ(nodes(R"("a\u00e9\ud83d\ude00\n")"), (std::vector<std::string>{
                                                    " s a\xc3\xa9\xf0\x9f\x98\x80\n 0 1 0"}));
  EXPECT_EQ(nodes("\"\\udc00\""), (std::vector<std::string>{" s \xef\xbf\xbd 0 1 0"}));
  // JSON lines: each top-level container is a top-level node.
  EXPECT_EQ(nodes("{\"x\":1}\n{\"y\":2}\n[]\n"),
            (std::vector<std::string>{" o  1 2 0", "x n 1 0 2 1", " o  1 4 0", "y n 2 0 4 1", " a  0 5 0"}));
  // A top-level scalar ends the reading.
  EXPECT_EQ(nodes("7 8"), (std::vector<std::string>{" n 7 0 1 0"}));
  // Cut inside an object: open containers end at the node count.
  EXPECT_EQ(nodes(R"({"a": {"b": [1, 2)", true),
            (std::vector<std::string>{" o  1 5 0", "a o  1 5 1", "b a  2 5 2", "[0] n 1 0 4 3", "[1] n 2 0 5 3"}));
  EXPECT_EQ(nodes("{ garbage", true), (std::vector<std::string>{" o  0 1 0"}));
  EXPECT_EQ(nodes(R"({"a":1,})", true), (std::vector<std::string>{" o  1 2 0", "a n 1 0 2 1"}));
  EXPECT_EQ(nodes("[1 2]", true), (std::vector<std::string>{" a  1 2 0", "[0] n 1 0 2 1"}));
}

TEST(JSON, Refusals) {
  for (std::string_view bad : {"plain prose", "]", "}", "01", "tru", "\"open", "-", "1.", "nulls"}) {
    auto t = parseJSON({}, bad);
    ASSERT_FALSE(t) << bad;
    EXPECT_TRUE(t.error().Is(ErrNotJSON())) << bad;
  }
  for (std::string_view empty : {"", "  \n\t "}) {
    auto t = parseJSON({}, empty);
    ASSERT_FALSE(t);
    EXPECT_TRUE(t.error().Is(ErrEmpty()));
  }
}

TEST(JSON, Limits) {
  std::string longStr(5000, 'x');
  auto t = parseJSON({}, "[\"" + longStr + "\"]");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Nodes[1].Value, std::string(4096, 'x') + "\xe2\x80\xa6");
  // The node cap keeps the start and marks it.
  auto capped = parseJSON({}, "[1,2,3,4,5]", 3);
  ASSERT_TRUE(capped);
  EXPECT_TRUE(capped->Capped);
  ASSERT_EQ(capped->Nodes.size(), 3u);
  EXPECT_EQ(capped->Nodes[0].End, 3);
  // Depth saturates instead of wrapping.
  std::string deep(40000, '[');
  auto d = parseJSON({}, deep);
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->Capped);
  EXPECT_EQ(d->Nodes.back().Depth, jsonDepthMax);
  std::stop_source stop;
  stop.request_stop();
  auto c = parseJSON({stop.get_token(), std::nullopt}, "[1]");
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().HasCode("canceled"));
}

// Two million nodes from four megabytes: a node holds a few words and its short texts, not two
// strings of its own.
TEST(JSON, MillionsOfNumbersHoldAFewWordsEach) {
  std::string doc = "[";
  // One node short of the most, which would mark the tree cut.
  for (int i = 0; i + 2 < static_cast<int>(jsonNodesMax); i++) {
    if (i > 0) doc += ',';
    doc += static_cast<char>('0' + i % 10);
  }
  doc += ']';
  const int64_t before = base::testutil::HeapInUse();
  auto t = parseJSON({}, doc);
  const int64_t held = base::testutil::HeapInUse() - before;
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->Capped);
  ASSERT_EQ(t->Nodes.size(), jsonNodesMax - 1);
  EXPECT_EQ(t->Nodes[0].Count, static_cast<int32_t>(jsonNodesMax - 2));
  EXPECT_EQ(show(t->Nodes.back()), "[1999997] n 7 0 1999999 1");
  EXPECT_EQ(show(t->Nodes[11]), "[10] n 0 0 12 1");
  const auto bytes = static_cast<int64_t>(doc.size());
  EXPECT_LT(held, 32 * bytes) << held / bytes << " bytes held per byte of the document";
  // Moved, the tree's views still read its texts.
  JSONTree moved = std::move(*t);
  EXPECT_EQ(moved.Nodes[5].Key, "[4]");
}

TEST(JSON, Files) {
  base::testutil::TempDir tmp;
  std::string path = tmp.path() + "/a.json";
  std::ofstream(path) << R"({"k": "v"})";
  auto t = ReadJSON({}, path);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->Nodes.size(), 2u);
  // Too large is refused before reading.
  std::string big = tmp.path() + "/big.json";
  { std::ofstream(big) << "1"; }
  std::filesystem::resize_file(big, readMax + 1);
  auto b = ReadJSON({}, big);
  ASSERT_FALSE(b);
  EXPECT_TRUE(b.error().Is(ErrTooLarge()));
  EXPECT_FALSE(ReadJSON({}, tmp.path()));
}

}  // namespace
}  // namespace dravo::preview
