/*
 * Builds small PDF files in memory and checks that the strict reader accepts or refuses them, and
 * that the text-map repair changes only what it must. The helpers go from the bottom up: one
 * writes raw objects with a matching cross-reference table, others wrap streams and character
 * maps, and one joins these into a one-page document. The repair tests pass in a lookup that logs
 * its calls, so they can check which fonts were asked about as well as the bytes that came out.
 * Parsed files hold views into their source text, so the tests keep that text in a named string
 * while they use the result.
 */
#include "vexa/internal/pdf/pdf.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>

#include "base/file.h"
#include "base/process.h"
#include "base/testutil/testutil.h"

namespace vexa::pdf {
namespace {

// A PDF of the objects (numbered from 1), one cross-reference section, and a trailer.
struct builder {
  // The object at index i is written as number i + 1, so references inside the strings must count
  // from 1, and the first object must be the catalog that the trailer names as root.
  std::vector<std::string> objects;
  // Goes in straight after the root reference, so it has to begin with a space.
  std::string trailerExtra;

  // Offsets are noted while the text grows, so the table stays right whatever the length of the
  // head or the objects.
  std::string build(std::string head = "%PDF-1.4\n") const {
    std::string out = std::move(head);
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); i++) {
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
      char line[32];
      // A table entry is exactly 20 bytes: ten digits, a space, five digits, a space, the letter,
      // then a space and a newline. Readers may seek by that width, so the space before the
      // newline matters.
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R" + trailerExtra +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
  }
};

// The length counts the data alone; the newline before endstream is not part of it.
std::string stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

std::string zlibOf(const std::string& s) {
  // compress reads n as the room available and sets it to the bytes written, hence the worst-case
  // bound first and the trim afterwards.
  uLongf n = compressBound(static_cast<uLong>(s.size()));
  std::string out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(s.data()), static_cast<uLong>(s.size()));
  out.resize(n);
  return out;
}

// The body must end with a newline, since endcmap follows it directly.
std::string cmapText(const std::string& body) {
  return "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n1 begincodespacerange\n<0000> <FFFF>\n"
         "endcodespacerange\n" +
         body + "endcmap\nend\nend\n";
}

// A one-page document whose fonts (by BaseFont) share or own ToUnicode maps.
std::string document(const std::vector<std::string>& fonts, const std::vector<std::string>& maps,
                     const std::vector<int>& mapOf) {
  builder b;
  std::string fontRes;
  // Numbers are worked out before anything is pushed, so the pushes below must keep this order:
  // catalog, pages, page, fonts, page content, maps. With three fonts, the fonts are 4 to 6, the
  // content is 7 and the first map is 8.
  const size_t fontBase = 4, mapBase = 4 + fonts.size() + 1;
  for (size_t i = 0; i < fonts.size(); i++) fontRes += " /F" + std::to_string(i) + " " + std::to_string(fontBase + i) + " 0 R";
  b.objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  b.objects.push_back("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font <<" + fontRes +
                      " >> >> /Contents " + std::to_string(fontBase + fonts.size()) + " 0 R >>");
  for (size_t i = 0; i < fonts.size(); i++) {
    // mapOf needs an entry for each font, giving an index into maps; two fonts with the same index
    // share one map object.
    b.objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /" + fonts[i] + " /ToUnicode " +
                        std::to_string(mapBase + static_cast<size_t>(mapOf[i])) + " 0 R >>");
  }
  b.objects.push_back(stream("", "BT /F0 12 Tf 10 10 Td (a) Tj ET"));
  for (const auto& m : maps) {
    const std::string z = zlibOf(cmapText(m));
    b.objects.push_back(stream("/Filter /FlateDecode", z));
  }
  return b.build();
}

std::map<char32_t, char32_t> kangxi = {{0x2F00, 0x4E00}, {0x2F01, 0x4E28}, {0x2F02, 0x4E36}};

// The lookup keeps a reference to asked, which must outlive it. It gives the same answer for any
// font and logs one line a call, with the radicals in decimal: U+2F00 appears as 12032.
radicalLookup lookupLogging(std::vector<std::string>& asked) {
  return [&asked](const std::string& font, const std::vector<char32_t>& rads) -> std::optional<std::map<char32_t, char32_t>> {
    std::string line = font;
    for (char32_t r : rads) line += " " + std::to_string(static_cast<uint32_t>(r));
    asked.push_back(line);
    return kangxi;
  };
}

bool qpdfChecks(const std::string& pdf) {
  // Without qpdf installed this passes, so the outside check counts only on machines that have it.
  if (!base::FileExists("/usr/bin/qpdf")) return true;
  base::testutil::TempDir dir;
  const std::string path = dir.path() + "/f.pdf";
  if (!base::WriteFile(path, pdf)) return false;
  base::ProcessSpec spec;
  spec.argv = {"/usr/bin/qpdf", "--check", path};
  spec.deadline = base::TimeAfter(base::SystemClock().Now(), std::chrono::seconds(60));
  auto r = base::RunProcess(spec);
  return r && r->Success();
}

TEST(PDFRead, Files) {
  builder b;
  // The second and third objects differ only in the R: the first is one reference, the other two
  // integers, so the reader must look ahead before it settles on a number.
  b.objects = {"<< /Type /Catalog >>", "[1 2 R]", "[1 2]", "1.5", "<4e 6f>", stream("", "abc")};
  const std::string ok = b.build();
  auto f = read(ok);
  ASSERT_TRUE(f) << f.error().Message();
  // Six objects and the free entry for object 0.
  EXPECT_EQ(f->table.size(), 7u);
  auto one = f->object(2, 0);
  ASSERT_TRUE(one);
  ASSERT_EQ(one->first.list.size(), 1u);
  EXPECT_EQ(one->first.list[0].kind, kind::reference);
  EXPECT_EQ(f->object(3, 0)->first.list.size(), 2u);
  EXPECT_EQ(f->object(4, 0)->first.kind, kind::other);
  EXPECT_EQ(*hexDigits(f->object(5, 0)->first.raw), "4E6F");
  auto st = f->object(6, 0);
  ASSERT_TRUE(st);
  EXPECT_EQ(*f->stream(st->first, st->second), "abc");
  EXPECT_EQ(st->first.dictionaryWithout({"Length"}), "<<");
  EXPECT_TRUE(read(ok + "  \n"));

  // Refused files.
  builder enc = b;
  enc.trailerExtra = " /Encrypt 1 0 R";
  // The table still lists object 6, which a size of 6 no longer allows.
  std::string beyond = ok;
  beyond.replace(beyond.find("/Size 7"), 7, "/Size 6");
  // Cuts the six bytes of the last marker line and puts a stray word between the offset and a new
  // marker.
  const std::string junk = ok.substr(0, ok.size() - 6) + " x\n%%EOF\n";
  for (const std::string& bad : {enc.build(), beyond, junk, ok.substr(1), std::string("%PDF-")}) {
    auto r = read(bad);
    EXPECT_FALSE(r);
  }
  // Values the reader refuses.
  for (const char* v : {"<< /A 1 /A 2 >>", "1e5", "obj", "<zz>", ")", "<< /A"}) {
    parser p(v, 0);
    EXPECT_FALSE(p.value()) << v;
  }
  // The brackets balance, so nesting depth is the only ground for refusal.
  std::string deep(70, '[');
  EXPECT_FALSE(parser(deep + std::string(70, ']'), 0).value());
  builder nostream;
  // The object itself parses; the absent endstream shows only when the data is read.
  nostream.objects = {"<< /Length 3 >>\nstream\nabc\nendobj"};
  const std::string nsText = nostream.build();
  auto ns = read(nsText);
  ASSERT_TRUE(ns);
  auto o = ns->object(1, 0);
  ASSERT_TRUE(o);
  EXPECT_FALSE(ns->stream(o->first, o->second));
}

TEST(PDFRead, TrailerChain) {
  builder b;
  b.objects = {"<< /Type /Catalog >>", "(old)"};
  std::string base = b.build();
  // Ten is the length of startxref and its newline; stoul stops at the end of the digits.
  const size_t start = std::stoul(base.substr(base.rfind("startxref") + 10));
  // An update that redefines object 2.
  std::string upd = base;
  const size_t obj = upd.size();
  upd += "2 0 obj\n(new)\nendobj\n";
  const size_t xref = upd.size();
  char line[32];
  std::snprintf(line, sizeof line, "%010zu 00000 n \n", obj);
  // A subsection with one entry, starting at object 2. Object 1 can be found only by following
  // Prev to the older table.
  upd += std::string("xref\n2 1\n") + line + "trailer\n<< /Size 3 /Root 1 0 R /Prev " + std::to_string(start) +
         " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  auto f = read(upd);
  ASSERT_TRUE(f) << f.error().Message();
  EXPECT_EQ(f->object(2, 0)->first.raw, "(new)");
  // A Prev that points back at itself.
  std::string loop = upd;
  // The edit lies after the table's start, so the final offset still points to it even if the
  // number of digits changes. The reader must notice the repeat rather than go round forever.
  loop.replace(loop.rfind("/Prev " + std::to_string(start)), 6 + std::to_string(start).size(), "/Prev " + std::to_string(xref));
  EXPECT_FALSE(read(loop));
}

TEST(PDFRead, Names) {
  EXPECT_EQ(*nameText("/A#20B"), "A B");
  EXPECT_FALSE(nameText("/A#2"));
  EXPECT_FALSE(nameText("/A#zz"));
  struct row {
    const char* raw;
    // A subset prefix is six capitals and a plus sign, and it is dropped only when a name follows
    // it.
    const char* want;
  } rows[] = {{"/ABCDEF+NotoSansCJKjp-Regular", "NotoSansCJKjp-Regular"},
              {"/ABCDEF+", "ABCDEF+"},
              {"/ABcDEF+Noto", "ABcDEF+Noto"},
              {"/Helvetica", "Helvetica"}};
  for (const auto& r : rows) {
    auto v = parser(r.raw, 0).value();
    ASSERT_TRUE(v);
    EXPECT_EQ(postScriptName(*v), r.want) << r.raw;
  }
  EXPECT_EQ(postScriptName(*parser("(Helvetica)", 0).value()), "");
}

TEST(ToUnicode, RangesAndRewrite) {
  auto m = readToUnicode(cmapText("1 beginbfrange\n<0010> <0012> <2F00>\nendbfrange\n1 beginbfchar\n<0001> <D83DDE00>\nendbfchar\n"));
  ASSERT_TRUE(m) << m.error().Message();
  ASSERT_EQ(m->mappings.size(), 4u);
  EXPECT_EQ(m->mappings[0].code, "0010");
  EXPECT_EQ(m->mappings[2].code, "0012");
  EXPECT_EQ(m->mappings[2].text, std::vector<char32_t>{0x2F02});
  // The surrogate pair joins into one character: 0x3D * 0x400 + 0x200 + 0x10000 = 0x1F600.
  EXPECT_EQ(m->mappings[3].text, std::vector<char32_t>{0x1F600});
  auto out = rewrite(*m, kangxi);
  ASSERT_TRUE(out);
  // The range comes out as single mappings in source order, and the unaffected one is written too,
  // because the new list replaces the old sections whole.
  EXPECT_NE(out->find("4 beginbfchar\n<0010> <4E00>\n<0011> <4E28>\n<0012> <4E36>\n<0001> <D83DDE00>\nendbfchar\n\nendcmap"),
            std::string::npos)
      << *out;
  EXPECT_FALSE(rewrite(*m, {}));

  std::string many = "250 beginbfchar\n";
  for (int i = 0; i < 250; i++) many += "<" + std::string(i < 16 ? "000" : i < 256 ? "00" : "0") + [&] {
    char b[8];
    std::snprintf(b, sizeof b, "%X", i);
    return std::string(b);
  }() + "> <2F00>\n";
  many += "endbfchar\n";
  m = readToUnicode(cmapText(many));
  ASSERT_TRUE(m) << m.error().Message();
  out = rewrite(*m, kangxi);
  ASSERT_TRUE(out);
  // Sections hold at most 100 entries, so 250 mappings are split into 100, 100 and 50.
  EXPECT_NE(out->find("100 beginbfchar"), std::string::npos);
  EXPECT_NE(out->find("50 beginbfchar"), std::string::npos);
  // The search for 50 above would also match inside 250, so this check is what proves the split.
  EXPECT_EQ(out->find("250 beginbfchar"), std::string::npos);

  // In turn: a count larger than the entries, an end without a begin, a range that crosses from
  // high byte 00 to 01, half a surrogate pair, and a stray word between sections.
  for (const char* bad : {"2 beginbfchar\n<01> <0041>\nendbfchar\n", "endbfchar\n",
                          "1 beginbfrange\n<00FF> <0100> <00FF>\nendbfrange\n", "1 beginbfchar\n<01> <D800>\nendbfchar\n",
                          "1 beginbfchar\n<01> <0041>\nendbfchar\nx 1 beginbfchar\n<02> <0042>\nendbfchar\n"}) {
    EXPECT_FALSE(readToUnicode(cmapText(bad))) << bad;
  }
}

TEST(FixTextMaps, RepairsOnlyWhatNeedsIt) {
  const std::string rad = "1 beginbfrange\n<0010> <0012> <2F00>\nendbfrange\n";
  const std::string plain = "1 beginbfchar\n<0041> <0041>\nendbfchar\n";
  std::vector<std::string> asked;

  // Nothing to repair: byte for byte.
  const std::string untouched = document({"ABCDEF+Noto"}, {plain}, {0});
  EXPECT_EQ(*fixTextMaps(untouched, lookupLogging(asked)), untouched);
  // Shared by two fonts of different names: left alone.
  const std::string shared = document({"ABCDEF+Noto", "Other"}, {rad}, {0, 0});
  EXPECT_EQ(*fixTextMaps(shared, lookupLogging(asked)), shared);
  // The log is still empty after both documents, so the lookup is not consulted when there are no
  // radicals or the sharing fonts disagree on their name.
  EXPECT_TRUE(asked.empty());

  // Shared by two subsets of one font, beside an unrelated map.
  const std::string doc = document({"ABCDEF+Noto", "GHIJKL+Noto", "Helvetica"}, {rad, plain}, {0, 0, 1});
  auto fixed = fixTextMaps(doc, lookupLogging(asked));
  ASSERT_TRUE(fixed) << fixed.error().Message();
  // Both subsets reduce to the same name, so their shared map leads to one question, not two.
  EXPECT_EQ(asked, std::vector<std::string>{"Noto 12032 12033 12034"});
  ASSERT_GT(fixed->size(), doc.size());
  EXPECT_EQ(fixed->substr(0, doc.size()), doc) << "the update only appends";
  const std::string update = fixed->substr(doc.size());
  EXPECT_TRUE(update.starts_with("\n8 0 obj\n<< /Length")) << update.substr(0, 40);
  // The new table lists only object 8, the first map; the unrelated map 9 is not written again.
  EXPECT_NE(update.find("xref\n8 1\n"), std::string::npos);
  const std::string oldStart = doc.substr(doc.rfind("startxref") + 10, doc.rfind("\n%%EOF") - doc.rfind("startxref") - 10);
  EXPECT_NE(update.find("/Prev " + oldStart + " >>"), std::string::npos) << update;
  // Reading the result back tests the new offsets and the link to the older table together.
  auto again = read(*fixed);
  ASSERT_TRUE(again) << again.error().Message();
  auto obj = again->object(8, 0);
  ASSERT_TRUE(obj);
  auto text = again->stream(obj->first, obj->second);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("<0012> <4E36>"), std::string::npos) << *text;
  EXPECT_TRUE(qpdfChecks(*fixed));
  // Repairing again finds nothing left to do.
  EXPECT_EQ(*fixTextMaps(*fixed, lookupLogging(asked)), *fixed);

  // Type 3 fonts, named by their descriptors only: one descriptor, one font.
  builder t3;
  t3.objects = {"<< /Type /Catalog >>",
                "<< /Type /Font /Subtype /Type3 /FontDescriptor 4 0 R /ToUnicode 5 0 R >>",
                "<< /Type /Font /Subtype /Type3 /FontDescriptor 4 0 R /ToUnicode 6 0 R >>",
                "<< /Type /FontDescriptor /FontName /AAAAAA+NotoSansCJKsc-Regular >>",
                stream("", cmapText(rad)), stream("", cmapText(plain))};
  // The log gathers lines across calls and must start empty for the exact comparison below.
  asked.clear();
  const std::string t3doc = t3.build();
  auto t3fixed = fixTextMaps(t3doc, lookupLogging(asked));
  ASSERT_TRUE(t3fixed) << t3fixed.error().Message();
  EXPECT_EQ(asked, std::vector<std::string>{"NotoSansCJKsc-Regular 12032 12033 12034"});
  EXPECT_NE(t3fixed->find("xref\n5 1\n"), std::string::npos);
  EXPECT_EQ(t3fixed->find("xref\n6 1\n"), std::string::npos);

  // Object streams and unknown filters.
  builder objstm;
  // Even an empty object stream gives an error rather than the unchanged file.
  objstm.objects = {"<< /Type /Catalog >>", stream("/Type /ObjStm /N 0 /First 0", "")};
  EXPECT_FALSE(fixTextMaps(objstm.build(), lookupLogging(asked)));
}

}  // namespace
}  // namespace vexa::pdf
