#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "base/testutil/testutil.h"
#include "internal/dravo/preview/data.h"
#include "internal/dravo/preview/errors.h"

namespace dravo::preview {
namespace {

using Rec = std::vector<std::string>;

std::vector<Rec> records(std::string_view data, char sep = ',') {
  csvReader r(data, sep);
  std::vector<Rec> out;
  Rec rec;
  while (r.Next(rec)) out.push_back(rec);
  return out;
}

struct LenientCase {
  std::string data;
  std::vector<Rec> want;
};
const LenientCase lenient[] = {
    {"a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
    {"a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}},
    {"\n\na\n\r\n\nb\n", {{"a"}, {"b"}}},
    {"a,,\n", {{"a", "", ""}}},
    {" x , y\n", {{" x ", " y"}}},
    {"\"q,1\",\"say \"\"hi\"\"\"\n", {{"q,1", "say \"hi\""}}},
    {"ab\"c\"d,e\n", {{"ab\"c\"d", "e"}}},            // quotes inside an unquoted field
    {"\"a \"b\" c\",d\n", {{"a \"b\" c", "d"}}},      // undoubled quotes inside a quoted one
    {"\"multi\nline\",x\n", {{"multi\nline", "x"}}},
    {"\"open to the end\nstill", {{"open to the end\nstill"}}},
    {"1,2\n3\n4,5,6\n", {{"1", "2"}, {"3"}, {"4", "5", "6"}}},
    {"#not,a comment\n", {{"#not", "a comment"}}},
};

TEST(CSV, LenientRecords) {
  for (const LenientCase& c : lenient) EXPECT_EQ(records(c.data), c.want) << c.data;
  EXPECT_EQ(records("a\tb,c\n", '\t'), (std::vector<Rec>{{"a", "b,c"}}));
}

TEST(CSV, FieldsPerRecordCapped) {
  std::string line(70000, ',');
  auto recs = records(line);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].size(), recordFieldsMax);
}

TableData table(std::string_view name, std::string_view data, int64_t size = 0) {
  auto t = parseTable({}, name, std::string(data), size);
  EXPECT_TRUE(t) << t.error().Message();
  return t ? *t : TableData{};
}

std::vector<Rec> rowsOf(const TableData& t) {
  std::vector<Rec> out(t.RowCount());
  for (size_t r = 0; r < t.RowCount(); ++r) {
    for (size_t c = 0; c < t.CellCount(r); ++c) out[r].push_back(t.Cell(r, c));
  }
  return out;
}

TEST(Table, SeparatorAndShape) {
  TableData t = table("x.csv", "a,b\n1,2\n");
  EXPECT_EQ(t.Header, (Rec{"a", "b"}));
  EXPECT_EQ(rowsOf(t), (std::vector<Rec>{{"1", "2"}}));
  EXPECT_EQ(t.Comma, U',');
  EXPECT_FALSE(t.Capped);
  // One tab, one comma: a tie reads with comma.
  EXPECT_EQ(table("x.txt", "a\tb,c\n").Comma, U',');
  EXPECT_EQ(table("x.txt", "a\tb\tc,d\n").Comma, U'\t');
  EXPECT_EQ(table("x.TsV", "a,b,c\td\n").Comma, U'\t');
  // Only a header: no rows, not empty.
  TableData h = table("x.csv", "only,header\n");
  EXPECT_EQ(h.Header.size(), 2u);
  EXPECT_EQ(h.RowCount(), 0u);
  auto empty = parseTable({}, "x.csv", "", 0);
  ASSERT_FALSE(empty);
  EXPECT_TRUE(empty.error().Is(ErrEmpty()));
  // The widest early row decides the column count; nothing is padded.
  TableData wide = table("x.csv", "a\n1,22,333\n4\n");
  EXPECT_EQ(wide.Width, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(wide.CellCount(1), 1u);
  // The file's tail past the read limit marks it capped.
  EXPECT_TRUE(table("x.csv", "a\n1\n", readMax + 1).Capped);
}

TEST(Table, NumericColumns) {
  TableData t = table("x.tsv",
                      "n\tempty\tmixed\twidth\n"
                      "1,234\t\t12\t\xc3\xa9\xc3\xa9\n"
                      " 5 \t\tn/a\tx\n"
                      "\t \t\t\n");
  EXPECT_EQ(t.Numeric, (std::vector<bool>{true, false, false, false}));
  // Characters, not bytes; cells untrimmed.
  EXPECT_EQ(t.Width, (std::vector<int>{5, 5, 5, 5}));
  EXPECT_EQ(table("x.csv", "a\n1e3\n-2.5\n+7\ninf\n").Numeric, std::vector<bool>{true});
  EXPECT_EQ(table("x.csv", "a\n0x10\n").Numeric, std::vector<bool>{false});
  EXPECT_EQ(table("x.csv", "a\n+-1\n").Numeric, std::vector<bool>{false});
}

TEST(Table, LongCells) {
  std::string ascii(5000, 'a');
  std::string wide;
  for (int i = 0; i < 2000; ++i) wide += "\xf0\x9f\x98\x80";
  TableData t = table("x.csv", "h\n" + ascii + "\n" + wide + "\n");
  ASSERT_EQ(t.RowCount(), 2u);
  EXPECT_EQ(t.Cell(0, 0), std::string(4096, 'a') + "\xe2\x80\xa6");
  EXPECT_EQ(t.Cell(1, 0), wide);
  EXPECT_EQ(t.Width[0], 4097);
}

TEST(Table, RowCap) {
  std::string data = "h\n";
  for (size_t i = 0; i < tableRowsMax + 1; ++i) data += std::to_string(i) + "\n";
  TableData t = table("x.csv", data, static_cast<int64_t>(data.size()));
  EXPECT_TRUE(t.Capped);
  ASSERT_EQ(t.RowCount(), tableRowsMax);
  EXPECT_EQ(t.Cell(tableRowsMax - 1, 0), std::to_string(tableRowsMax - 1));
}

// The table keeps each cell as a place in the file's bytes: read back, every record is what
// the reader makes of it, in rows short and long.
TEST(Table, CellsReadAsTheReaderReadsThem) {
  std::vector<std::string> inputs;
  for (const LenientCase& c : lenient) inputs.push_back("head\n" + c.data + "\n\"last\"\"\",x\r\n");
  const std::string longCell(70000, 'x');
  inputs.push_back("h\n" + longCell + ",\"q\"\"\",\n,\"" + longCell + "\",y\n");
  for (const std::string& in : inputs) {
    std::vector<Rec> want = records(in);
    TableData t = table("x.csv", in);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(t.Header, want[0]) << in;
    want.erase(want.begin());
    std::vector<Rec> got = rowsOf(t);
    for (Rec& r : want) {
      for (std::string& cell : r) cell = cutCell(cell);
    }
    EXPECT_EQ(got, want) << in.substr(0, 80);
  }
  EXPECT_EQ(table("x.csv", "h\n1,2\n").Cell(0, 5), "") << "past the row's end";
}

// A file of commas is millions of empty cells: each is a few bytes, not a string of its own.
TEST(Table, EmptyCellsTakeLittleMemory) {
  std::string line(127, ',');
  line += '\n';
  std::string data;
  while (data.size() < (size_t{16} << 20)) data += line;
  const size_t size = data.size();
  base::testutil::ResetPeakResident();
  const int64_t before = base::testutil::StatusBytes("VmRSS");
  auto t = parseTable({}, "x.csv", std::move(data), static_cast<int64_t>(size));
  const int64_t peak = base::testutil::StatusBytes("VmHWM") - before;
  ASSERT_TRUE(t);
  EXPECT_EQ(t->RowCount(), size / 128 - 1);
  EXPECT_EQ(t->CellCount(7), 128u);
  const int64_t slack = base::testutil::AddressSanitized() ? int64_t{256} << 20 : int64_t{16} << 20;
  EXPECT_LT(peak, static_cast<int64_t>(4 * size) + slack) << "peak " << (peak >> 20) << " MiB for " << (size >> 20) << " MiB";
}

// Every shown row builds a cell for each column: a row of commas 64 KB wide would build a
// million cells a frame. Past the column bound the table is too large to show.
TEST(Table, TooWideToShow) {
  const std::string widest = std::string(tableColumnsMax - 1, ',') + "\n";
  EXPECT_EQ(table("x.csv", widest + "1\n").Width.size(), tableColumnsMax);
  for (const std::string& data : {std::string(tableColumnsMax, ',') + "\n1\n", "h\n" + std::string(65535, ',') + "\n"}) {
    auto wide = parseTable({}, "x.csv", data, 0);
    ASSERT_FALSE(wide);
    EXPECT_TRUE(wide.error().Is(ErrTooLarge()));
  }
}

TEST(Table, CancelledAndFiles) {
  std::stop_source stop;
  stop.request_stop();
  auto r = parseTable({stop.get_token(), std::nullopt}, "x.csv", "a\n1\n", 0);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().HasCode("canceled"));

  base::testutil::TempDir tmp;
  std::string path = tmp.path() + "/t.csv";
  std::ofstream(path) << "a,b\n1,2\n";
  auto t = ReadTable({}, path);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->RowCount(), 1u);
  // Folders and FIFOs are refused without waiting.
  EXPECT_FALSE(ReadTable({}, tmp.path()));
  std::string fifo = tmp.path() + "/f.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ReadTable({}, fifo));
  EXPECT_FALSE(ReadTable({}, tmp.path() + "/missing.csv"));
}

}  // namespace
}  // namespace dravo::preview
