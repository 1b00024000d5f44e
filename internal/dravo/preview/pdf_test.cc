/*
 * Checks the listing parser, the column geometry and the drawing plan on plain values, and the
 * poppler document through two fixtures. One fixture runs the installed poppler programs on PDFs
 * that makePDF assembles as text. The other writes shell scripts named like those programs into a
 * temporary directory, points a tool cache at it alone, and compares the arguments the scripts
 * logged. That way listings can be forged and refusals seen by a program not having run.
 */
#include "internal/dravo/preview/pdf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "base/process.h"
#include "base/testutil/need.h"
#include "base/testutil/testutil.h"
#include "internal/dravo/preview/errors.h"
#include "internal/dravo/preview/tool.h"

namespace dravo::preview {
namespace {

void writeFile(const std::string& path, std::string_view data, mode_t mode = 0644) {
  {
    // The inner block closes the stream, so the bytes are written out before the mode changes. The
    // stub scripts pass 0755 because they must be executable.
    std::ofstream f(path, std::ios::binary);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  ::chmod(path.c_str(), mode);
}

// Width and height are those of the MediaBox, before the rotation is applied.
struct pageSpec {
  double w = 612, h = 792;
  int rotate = 0;
};

// A PDF of the given pages, each with a filled box and the word Hello.
std::string makePDF(const std::vector<pageSpec>& pages) {
  // Objects are numbered by their place in this vector: 1 catalog, 2 page tree, 3 the shared
  // content, 4 the font, and pages from 5 on. The references are written as fixed numbers, so the
  // order of the pushes must not change.
  std::vector<std::string> objs;
  objs.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (size_t i = 0; i < pages.size(); ++i) kids += fmt::format("{} 0 R ", 5 + i);
  objs.push_back(fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages.size()));
  std::string content = "0 0 1 rg 10 10 50 50 re f BT /F1 24 Tf 72 300 Td (Hello) Tj ET";
  objs.push_back(fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content));
  objs.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (const pageSpec& p : pages) {
    objs.push_back(fmt::format("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {} {}] /Rotate {} /Contents 3 0 R "
                               "/Resources << /Font << /F1 4 0 R >> >> >>",
                               p.w, p.h, p.rotate));
  }
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objs.size(); ++i) {
    // The offset is taken before the object is appended, as the cross-reference table needs the
    // byte where each one starts.
    offsets.push_back(out.size());
    out += fmt::format("{} 0 obj\n{}\nendobj\n", i + 1, objs[i]);
  }
  size_t xref = out.size();
  // The count is one more than the objects because entry 0, the head of the free list, is listed
  // too.
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objs.size() + 1);
  // An entry must be exactly 20 bytes, so the zero padding and the blank before the line feed both
  // matter.
  for (size_t o : offsets) out += fmt::format("{:010} 00000 n \n", o);
  // A percent sign has no special meaning to fmt, so the end marker comes out with both of them.
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objs.size() + 1, xref);
  return out;
}

TEST(PDF, PopplerSizes) {
  using S = std::vector<PageSize2>;
  // n is the highest page number accepted. In the last case the line of 70000 blanks passes the
  // parser's limit of 65536 and ends it, so page 2 is not seen.
  struct Case {
    std::string out;
    int n;
    S want;
  } cases[] = {
      {"Pages:          3\nPage    1 size: 612 x 792 pts (letter)\nPage    1 rot:  0\n"
       "Page    2 size: 595.276 x 841.89 pts (A4)\nPage    2 rot:  0\n"
       "Page    3 size: 612 x 792 pts (letter)\nPage    3 rot:  90\n",
       3, S{{612, 792}, {595.276, 841.89}, {792, 612}}},
      {"Pages: 2\nProducer: x\n", 2, S{}},
      // A gap is filled with the next size seen; rotation without a size is ignored.
      {"Page 1 rot: 90\nPage 3 size: 100 x 200 pts\r\nPage 3 rot: 270\n", 3, S{{100, 200}, {100, 200}, {200, 100}}},
      // Pages past n and malformed lines are ignored.
      {"Page 2 size: 1 x 2 pts\nPage 9 size: 5 x 5 pts\nPage x size: 5 x 5 pts\nPage 1 size:\nPage 1 size: 3 x\n", 2,
       S{{1, 2}, {1, 2}}},
      {"Page 1 size: 10 x 20 pts\n" + std::string(70000, ' ') + "\nPage 2 size: 30 x 40 pts\n", 2, S{{10, 20}}},
  };
  // In the malformed case both lines for page 1 have too few fields, so it keeps the 1 x 2 it was
  // given when page 2 was read. The label is cut to 60 characters because of the very long case.
  for (const Case& c : cases) EXPECT_EQ(popplerSizes(c.out, c.n), c.want) << c.out.substr(0, 60);
  std::vector<bool> turned;
  popplerSizes(cases[0].out, 3, &turned);
  EXPECT_EQ(turned, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(popplerPages("Title: x\nPages:          2147483647\n"), 2147483647);
  EXPECT_EQ(popplerPages("Pages: many\n"), 0);
  // With two counts in the listing the later one is used.
  EXPECT_EQ(popplerPages("Pages: 3\nPages: 4\n"), 4);
}

TEST(PDF, ErrorsAndRenderBox) {
  EXPECT_EQ(pdfError("Command Line Error: Incorrect password").Message(), ErrLocked().Message());
  EXPECT_EQ(pdfError("the file is ENCRYPTED").Message(), ErrLocked().Message());
  EXPECT_EQ(pdfError("Syntax Error: Couldn't find trailer dictionary").Message(), ErrUnreadable().Message());
  // Width 8 is raised to 16, and 16 / 612 * 792 is 20.7, rounded to 21. Below, 10000 is lowered to
  // 4096, which gives 5300.7 and so 5301.
  EXPECT_EQ(renderBox({612, 792}, 8), std::make_pair(16, 21));
  EXPECT_EQ(renderBox({612, 792}, 10000), std::make_pair(4096, 5301));
  // 16 times 10000 is far over the height limit and gives 0; the next case lands exactly on 16384
  // and is still allowed.
  EXPECT_EQ(renderBox({1, 10000}, 16).second, 0);
  EXPECT_EQ(renderBox({1, 1024}, 16).second, 16384);
}

class Poppler : public testing::Test {
 protected:
  void SetUp() override {
    // The poppler-utils package also brings pdftotext, which Words runs.
    NEED_PACKAGES(base::testutil::Missing({{"pdfinfo", "poppler-utils"}, {"pdftoppm", "poppler-utils"}}));
  }
  base::testutil::TempDir tmp_;
};

TEST_F(Poppler, PagesSizesAndDrawing) {
  std::string path = tmp_.path() + "/three.pdf";
  writeFile(path, makePDF({{612, 792}, {400, 300}, {612, 792, 90}}));
  auto doc = OpenPDF({}, path);
  ASSERT_TRUE(doc) << doc.error().Message();
  Doc& d = **doc;
  // OpenPDF asks a platform engine first, so this holds only where none is set or it refuses the
  // file.
  EXPECT_EQ(d.Engine(), "poppler");
  EXPECT_EQ(d.Pages(), 3);
  EXPECT_EQ(d.PageSize(-4), PageSize2(612, 792));
  EXPECT_EQ(d.PageSize(1), PageSize2(400, 300));
  // The file says 612 x 792 with a rotation of 90; the document reports the sides as they are
  // seen. Index 99 then repeats this last page.
  EXPECT_EQ(d.PageSize(2), PageSize2(792, 612));
  EXPECT_EQ(d.PageSize(99), PageSize2(792, 612));
  auto img = d.Render({}, 1, 8);
  ASSERT_TRUE(img) << img.error().Message();
  // Width 8 is raised to 16, and a 400 x 300 page then needs a height of 12.
  EXPECT_EQ((*img)->W, 16);
  EXPECT_EQ((*img)->H, 12);
  auto turned = d.Render({}, 2, 200);
  ASSERT_TRUE(turned);
  EXPECT_EQ((*turned)->W, 200);
  // 200 / 792 * 612 is 154.5, rounded to 155. This checks with the real program that pdftoppm
  // scales before it turns.
  EXPECT_EQ((*turned)->H, 155);
  auto words = d.Words({}, 0);
  ASSERT_TRUE(words);
  EXPECT_NE(words->find("Hello"), std::string::npos);
  // PageSize clamps the index, but Render still asks pdftoppm for page 8 of three, and that fails.
  EXPECT_FALSE(d.Render({}, 7, 100));
}

TEST_F(Poppler, SixThousandPages) {
  std::vector<pageSpec> pages(6000, {500, 500});
  // Index 4999 is page 5000, the last one pdfinfo is asked to list. Its odd size shows which page
  // the later indexes repeat, while the count of 6000 comes from the Pages line and is not cut.
  pages[4999] = {300, 400};
  std::string path = tmp_.path() + "/many.pdf";
  writeFile(path, makePDF(pages));
  auto doc = OpenPDF({}, path);
  ASSERT_TRUE(doc) << doc.error().Message();
  EXPECT_EQ((*doc)->Pages(), 6000);
  EXPECT_EQ((*doc)->PageSize(5500), PageSize2(300, 400));
  EXPECT_EQ((*doc)->PageSize(10), PageSize2(500, 500));
}

TEST_F(Poppler, LockedBrokenAndMissing) {
  NEED_PACKAGES(base::testutil::Missing("qpdf", "qpdf"));
  std::string plain = tmp_.path() + "/plain.pdf", locked = tmp_.path() + "/locked.pdf";
  writeFile(plain, makePDF({{}}));
  base::ProcessSpec spec;
  // The user password is what makes the file unreadable without one; an owner password alone would
  // still let pdfinfo open it.
  spec.argv = {Tool("qpdf"), "--encrypt", "user", "owner", "256", "--", plain, locked};
  auto r = base::RunProcess(spec);
  // r is empty when the process could not be run at all, so its error text is read only if it is
  // there.
  ASSERT_TRUE(r && r->Success()) << (r ? r->stderr_data : "");
  auto l = OpenPDF({}, locked);
  ASSERT_FALSE(l);
  EXPECT_EQ(l.error().Message(), "preview: the PDF is locked with a password");
  writeFile(tmp_.path() + "/broken.pdf", "%PDF-1.4\nnothing here\n");
  auto b = OpenPDF({}, tmp_.path() + "/broken.pdf");
  ASSERT_FALSE(b);
  EXPECT_EQ(b.error().Message(), "preview: could not be read");

  // Only pdfinfo, or nothing: the missing program is named.
  std::string bin = tmp_.path() + "/bin";
  std::filesystem::create_directories(bin);
  // Each call builds a new cache, so an answer found before the directory changed cannot be used
  // again. With bin as the path and no fixed places, the installed programs stay out of reach.
  auto only = [&] {
    return toolCache([bin] {
      toolPlaces p;
      p.path = bin;
      p.fixed = {};
      return p;
    });
  };
  toolCache none = only();
  auto n = openPoppler(none, {}, plain);
  ASSERT_FALSE(n);
  // Both programs are missing here; pdftoppm is named because openPoppler looks for it first.
  EXPECT_EQ(n.error().Message(), "This machine has no pdftoppm.");
  // With pdftoppm in place the opening gets as far as running pdfinfo, whose absence is then
  // reported.
  std::filesystem::create_symlink(Tool("pdftoppm"), bin + "/pdftoppm");
  toolCache half = only();
  auto h = openPoppler(half, {}, plain);
  ASSERT_FALSE(h);
  EXPECT_EQ(h.error().Message(), "This machine has no pdfinfo.");
}

class PopplerStub : public testing::Test {
 protected:
  void SetUp() override {
    bin_ = tmp_.path() + "/bin";
    std::filesystem::create_directories(bin_);
  }
  void program(const std::string& name, const std::string& body) {
    // The arguments are logged before the body runs, so a script that exits with 1 leaves its line
    // as well. Lines are appended, one for each run.
    writeFile(bin_ + "/" + name, "#!/bin/sh\necho \"$@\" >> " + tmp_.path() + "/" + name + ".log\n" + body, 0755);
  }
  std::string log(const std::string& name) {
    // A program that never ran has no log file, which reads as an empty string.
    std::ifstream f(tmp_.path() + "/" + name + ".log");
    return {std::istreambuf_iterator<char>(f), {}};
  }
  toolCache cache() {
    return toolCache([b = bin_] {
      toolPlaces p;
      p.path = b;
      p.fixed = {};
      return p;
    });
  }
  base::testutil::TempDir tmp_;
  std::string bin_;
};

TEST_F(PopplerStub, ForgedCountsAndRenderArguments) {
  // The count is the largest int while only three sizes follow, so the sizes of nearly all pages
  // must come from the last one known.
  program("pdfinfo", "printf 'Pages:          2147483647\\nPage 1 size: 612 x 792 pts\\nPage 2 size: 100 x 5000 pts\\n"
                     "Page 3 size: 612 x 792 pts\\nPage 3 rot: 90\\n'\n");
  program("pdftoppm", "printf 'P6\\n2 1\\n255\\n\\377\\0\\0\\0\\377\\0'\n");
  toolCache tools = cache();
  auto doc = openPoppler(tools, {}, "/docs/a.pdf");
  ASSERT_TRUE(doc) << doc.error().Message();
  EXPECT_EQ((*doc)->Pages(), 2147483647);
  EXPECT_EQ((*doc)->PageSize(2000000000), PageSize2(792, 612));
  EXPECT_EQ(log("pdfinfo"), "-f 1 -l 5000 /docs/a.pdf\n");
  auto img = (*doc)->Render({}, 0, 10000);
  ASSERT_TRUE(img) << img.error().Message();
  // The stub's picture is 2 pixels wide whatever was asked for, so the requested width is checked
  // in the log further down.
  EXPECT_EQ((*img)->W, 2);
  // Page 2 would be 81,920 pixels tall at 4096: refused before pdftoppm runs.
  auto tall = (*doc)->Render({}, 1, 4096);
  ASSERT_FALSE(tall);
  EXPECT_EQ(tall.error().Message(), "preview: the page could not be drawn");
  ASSERT_TRUE((*doc)->Render({}, 2, 200));
  // Three pages were asked for but two runs are logged, which shows the tall page was refused
  // without starting pdftoppm. The first line also shows 10000 lowered to 4096.
  EXPECT_EQ(log("pdftoppm"),
            "-f 1 -l 1 -scale-to-x 4096 -scale-to-y -1 -aa yes -aaVector yes -singlefile /docs/a.pdf\n"
            "-f 3 -l 3 -scale-to-x 155 -scale-to-y 200 -aa yes -aaVector yes -singlefile /docs/a.pdf\n");
}

TEST_F(PopplerStub, ListingsWithoutSizesOrPages) {
  // The program has to exist for the opening to succeed; its failure matters only once a page is
  // drawn.
  program("pdftoppm", "exit 1\n");
  program("pdfinfo", "echo 'Pages: 4'\n");
  toolCache tools = cache();
  auto doc = openPoppler(tools, {}, "/docs/a.pdf");
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)->Pages(), 4);
  EXPECT_EQ((*doc)->PageSize(3), pdfLetter);
  auto failed = (*doc)->Render({}, 0, 100);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), "preview: the page could not be drawn");
  program("pdfinfo", "echo 'Pages: 0'\n");
  toolCache again = cache();
  auto none = openPoppler(again, {}, "/docs/a.pdf");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "preview: the PDF has no pages");
}

// With letter pages a view 644 wide has scale 1, since 612 points and 32 pixels of margins fill
// it.
pdfLayout letter(int pages) { return pdfLayout(pages, std::vector<PageSize2>(static_cast<size_t>(pages), pdfLetter)); }

TEST(PDFScreen, ZoomSteps) {
  pdfLayout l = letter(1);
  pdfView v;
  v.viewW = 644;
  v.viewH = 800;
  auto shown = [&] { return pdfZoomText(l.scale(v.viewW, v.viewH, v.zoomK, v.fitPage)); };
  EXPECT_EQ(shown(), "100%");
  pdfZoomAt(l, v, 1.25f, -1, -1);
  EXPECT_EQ(shown(), "125%");
  pdfZoomAt(l, v, 1.25f, -1, -1);
  // 1.25 squared is 1.5625, shown as 156%.
  EXPECT_EQ(shown(), "156%");
  pdfZoomAt(l, v, 0, -1, -1);
  EXPECT_EQ(shown(), "100%");
  // 0.8 to the seventh power is about 0.21, so the clamp to 0.25 takes hold well before the
  // eleventh step.
  for (int i = 0; i < 11; ++i) pdfZoomAt(l, v, 0.8f, -1, -1);
  EXPECT_EQ(shown(), "25%");
  pdfZoomAt(l, v, 0, -1, -1);
  // The third doubling reaches 8 and the fourth is held there.
  for (int i = 0; i < 4; ++i) pdfZoomAt(l, v, 2, 10, 10);
  EXPECT_EQ(v.zoomK, 8);
  // Fitting the page: 792 points into 428 pixels less the margins.
  pdfView f;
  f.viewW = 2000;
  f.viewH = 428;
  pdfFitToggle(l, f);
  EXPECT_TRUE(f.fitPage);
  // (428 - 32) / 792 is 0.5, below the 3.2 that the width would allow, so the height decides.
  EXPECT_EQ(pdfZoomText(l.scale(f.viewW, f.viewH, f.zoomK, f.fitPage)), "50%");
  EXPECT_EQ(pdfZoomText(l.scale(0, 0, 1, false)), "100%");
}

TEST(PDFScreen, ZoomKeepsThePointUnderThePointer) {
  pdfLayout l = letter(20);
  pdfView v;
  v.viewW = 644;
  v.viewH = 600;
  // Far enough from 0 that the clamp in pdfZoomAt does not act, as it would move the point. At
  // scale 1 the pointer's y of 5100 lies on page index 6, 260 points down.
  v.y = 5000;
  double s0 = l.scale(v.viewW, v.viewH, v.zoomK, v.fitPage);
  int page = l.pageAt(v.y + 100, s0);
  double depth = (v.y + 100 - l.pageTop(page, s0)) / s0;
  pdfZoomAt(l, v, 2, 300, 100);
  double s1 = l.scale(v.viewW, v.viewH, v.zoomK, v.fitPage);
  EXPECT_EQ(l.pageAt(v.y + 100, s1), page);
  EXPECT_NEAR((v.y + 100 - l.pageTop(page, s1)) / s1, depth, 1e-6);
  EXPECT_NEAR(v.x, 16 + (300 - 16) * 2.0 - 300, 1e-6);
}

TEST(PDFScreen, GeometryAndPages) {
  pdfLayout l(3, {{612, 792}, {400, 300}, {612, 792}});
  EXPECT_EQ(l.widest(), 612);
  EXPECT_EQ(l.pageTop(0, 1), 16);
  EXPECT_EQ(l.pageTop(1, 1), 16 + 792 + 12);
  // Only the 1092 points of the first two pages are halved; the margin of 16 and the two gaps of
  // 12 are not.
  EXPECT_EQ(l.pageTop(2, 0.5), 16 + 0.5 * 1092 + 24);
  EXPECT_EQ(l.contentH(1), 16 + 1884 + 36 - 12 + 16);
  // The view of 100 is narrower than the page with its margins, so the content is 612 + 32 wide,
  // and the 400 point page is centred in it at 122.
  EXPECT_EQ(l.contentW(1, 100), 644);
  EXPECT_EQ(l.pageLeft(1, 1, 100), 122);
  struct Case {
    double y;
    int page;
  } cases[] = {{-5, 0}, {0, 0}, {819, 0}, {820, 1}, {1131, 1}, {1132, 2}, {1e9, 2}};
  // Page 0 ends at 808, and 819 is the last pixel of the gap below it; page 1 starts at 820 and
  // page 2 at 1132. Values outside the column give the first or last page.
  for (Case c : cases) EXPECT_EQ(l.pageAt(c.y, 1), c.page) << c.y;
  // A forged count: tops of pages past the stored sizes are computed.
  pdfLayout huge(2147483647, {{612, 792}});
  EXPECT_EQ(huge.top(2147483647), 792.0 * 2147483647);
  EXPECT_EQ(huge.pageAt(huge.pageTop(1000000, 1) + 1, 1), 1000000);
  // The page field.
  pdfLayout ten = letter(10);
  EXPECT_EQ(pdfPageField(ten, "0"), 0);
  EXPECT_EQ(pdfPageField(ten, " 3 "), 2);
  EXPECT_EQ(pdfPageField(ten, "99999"), 9);
  EXPECT_EQ(pdfPageField(ten, "x"), std::nullopt);
  EXPECT_EQ(pdfPageField(ten, ""), std::nullopt);
  EXPECT_EQ(pdfGoY(ten, 12, 1), std::make_pair(9, ten.pageTop(9, 1) - 8));
}

TEST(PDFScreen, NarrowingKeepsTheTopLine) {
  pdfLayout l = letter(30);
  pdfView v;
  // The view has no width yet, so the size is stored and y is left alone.
  EXPECT_FALSE(pdfResize(l, v, 1000, 700));
  v.y = 12345;
  double s0 = l.scale(v.viewW, v.viewH, v.zoomK, v.fitPage);
  int page = l.pageAt(v.y, s0);
  double depth = (v.y - l.pageTop(page, s0)) / s0;
  EXPECT_TRUE(pdfResize(l, v, 700, 700));
  double s1 = l.scale(v.viewW, v.viewH, v.zoomK, v.fitPage);
  // The scale falls from about 1.58 to 1.09, so y itself has to change for the same page and depth
  // to stay at the top.
  EXPECT_EQ(l.pageAt(v.y, s1), page);
  EXPECT_NEAR((v.y - l.pageTop(page, s1)) / s1, depth, 1e-6);
}

TEST(PDFScreen, WhatToDraw) {
  EXPECT_EQ(pdfWantPx(612, 1, 2), 1280);
  // 612 * 1.05 * 2 is 1285.2, just over 1280, so it takes the next step of 128.
  EXPECT_EQ(pdfWantPx(612, 1.05, 2), 1408);
  EXPECT_EQ(pdfWantPx(612, 1.2, 2), 1536);
  EXPECT_EQ(pdfWantPx(612, 1, 0), 1280);
  EXPECT_EQ(pdfWantPx(10, 1, 1), 256);
  EXPECT_EQ(pdfWantPx(612, 8, 2), 4096);
  pdfLayout l = letter(10);
  // A 1280 picture serves at 1.05 but not at 1.2.
  EXPECT_TRUE(pdfWantPlan(l, 0, 0, 0, 1.05, 2, {{0, 1280}}, {}).draw.empty());
  pdfPlan sharper = pdfWantPlan(l, 0, 0, 0, 1.2, 2, {{0, 1280}}, {});
  EXPECT_EQ(sharper.draw, (std::vector<std::pair<int, int>>{{0, 1536}}));
  // Nearest first, two at a time; far drawings end; a small one under way is redone.
  pdfPlan p = pdfWantPlan(l, 3, 6, 5, 1, 2, {}, {{0, 1280}, {5, 640}});
  // Page 0 is outside 2 to 7 and gives up its place. Page 5 is cancelled because 640 is under
  // 1120, seven eighths of 1280, and is drawn anew; page 4 then takes the second place ahead of
  // page 6, which is equally near.
  EXPECT_EQ(p.cancel, (std::vector<int>{0, 5}));
  EXPECT_EQ(p.draw, (std::vector<std::pair<int, int>>{{5, 1280}, {4, 1280}}));
  // Two under way already: nothing more starts.
  EXPECT_TRUE(pdfWantPlan(l, 3, 6, 5, 1, 2, {}, {{3, 1280}, {6, 1280}}).draw.empty());
  // Pictures beyond eight are trimmed to the window and two pages either side.
  std::map<int, int> pics;
  for (int i = 0; i < 10; ++i) pics[i] = 1280;
  // Ten pictures exceed eight, so those outside 2 to 7 go; with eight or fewer none would.
  EXPECT_EQ(pdfWantPlan(l, 4, 5, 4, 1, 2, pics, {}).drop, (std::vector<int>{0, 1, 8, 9}));
}

}  // namespace
}  // namespace dravo::preview
