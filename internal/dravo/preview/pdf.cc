/*
 * Reads PDFs by running poppler's command-line programs and computes where their pages lie on
 * screen. Opening runs pdfinfo once and parses its listing into page sizes and quarter-turn flags;
 * the document object keeps these and starts a new process for each drawing or text request. A
 * platform engine, when set, is tried before that. The geometry starts no process: pdfLayout turns
 * page sizes into column positions, and the view functions change a pdfView owned by the caller.
 * Margins and gaps keep their pixel size at every scale, so zooming and resizing carry a position
 * over as a page and a depth in points.
 */
#include "internal/dravo/preview/pdf.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "base/textutil.h"
#include "internal/dravo/preview/errors.h"
#include "internal/dravo/preview/text.h"
#include "internal/dravo/preview/tool.h"
#include "internal/session/preview.h"

namespace dravo::preview {

pdfFn nativePDF;

namespace {

// The number must fill the whole trimmed text: " 3 " gives 3, while "3x", an empty string or a
// value past 64 bits gives none.
std::optional<int64_t> wholeNumber(std::string_view s) {
  s = base::text::TrimSpace(s);
  int64_t n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return n;
}

// 0 marks a size as unusable; renderBox and pdfLayout later put the letter size in its place. The
// finite check is needed because from_chars also accepts "inf" and "nan".
double decimalOr0(std::string_view s) {
  double d = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(d)) return 0;
  return d;
}

// The returned views point into line, so they are valid only as long as its text. A run of blanks
// counts as one separator.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// Holds the tool cache by reference, so the cache must outlive the document. The file is opened by
// path again on each call.
class popplerDoc final : public Doc {
 public:
  popplerDoc(toolCache& tools, std::string path, int pages, std::vector<PageSize2> sizes, std::vector<bool> turned)
      : tools_(tools), path_(std::move(path)), pages_(pages), sizes_(std::move(sizes)), turned_(std::move(turned)) {}

  void Close() override {}
  std::string Engine() const override { return "poppler"; }
  int Pages() const override { return pages_; }
  PageSize2 PageSize(int i) const override {
    if (sizes_.empty()) return pdfLetter;
    // With 6000 pages only the first 5000 sizes are known, so page index 5500 reads the size of
    // index 4999.
    return sizes_[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(sizes_.size()) - 1))];
  }

  base::Result<std::shared_ptr<Image>> Render(const kelvo::childproc::Context& ctx, int i, int widthPx) override {
    if (auto e = ctx.Err()) return base::Err(*e);
    auto [w, h] = renderBox(PageSize(i), widthPx);
    // A page far taller than wide would make pdftoppm write gigabytes.
    if (h == 0) return base::Err(ErrPageFailed());
    std::string n = std::to_string(i + 1);
    // pdftoppm scales the page before turning it: a turned page is asked for by both sides.
    bool turned = !turned_.empty() && turned_[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(turned_.size()) - 1))];
    // The listing's 612 x 792 with a quarter turn is stored as 792 x 612. At width 200 the height
    // is 155, so pdftoppm is asked for x 155 and y 200, and the turn makes that 200 x 155. For an
    // upright page, -1 lets the height follow the width.
    std::string sx = std::to_string(turned ? h : w), sy = turned ? std::to_string(w) : "-1";
    // Without an output name pdftoppm writes the picture to standard output, where decodePPM picks
    // it up.
    ToolOutput out = runWith(tools_, ctx, pdftoppmOutMax, "pdftoppm",
                             {"-f", n, "-l", n, "-scale-to-x", sx, "-scale-to-y", sy, "-aa", "yes",
                              "-aaVector", "yes", "-singlefile", path_},
                             std::chrono::seconds(20));
    // Asked again before the tool's own error, so a drawing ended by its context reports that and
    // not a failed page.
    if (auto e = ctx.Err()) return base::Err(*e);
    if (out.err) return base::Err(ErrPageFailed());
    auto img = decodePPM(out.out);
    if (!img) return base::Err(ErrPageFailed());
    return std::shared_ptr<Image>(std::move(*img));
  }

  base::Result<std::string> Words(const kelvo::childproc::Context& ctx, int i) override {
    std::string n = std::to_string(i + 1);
    ToolOutput out = runWith(tools_, ctx, pdftotextOutMax, "pdftotext", {"-f", n, "-l", n, "-layout", path_, "-"},
                             std::chrono::seconds(20));
    if (out.err) return base::Err(*out.err);
    return kelvo::session::previewDropInvalidUTF8(out.out);
  }

 private:
  toolCache& tools_;
  std::string path_;
  int pages_;
  std::vector<PageSize2> sizes_;
  std::vector<bool> turned_;
};

}  // namespace

base::Error pdfError(std::string_view out) {
  std::string low = lowerText(out);
  if (low.find("password") != std::string::npos || low.find("encrypt") != std::string::npos) return ErrLocked();
  return ErrUnreadable();
}

// A size line splits into Page, number, "size:", width, "x", height, "pts", hence fields 3 and 5.
// A "rot:" line swaps the size already stored, so it counts only after its page's size line.
std::vector<PageSize2> popplerSizes(std::string_view out, int n, std::vector<bool>* turned) {
  std::vector<PageSize2> sizes;
  std::vector<bool> quarter;
  for (size_t start = 0; start <= out.size();) {
    size_t lf = out.find('\n', start);
    std::string_view line = out.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
    start = lf == std::string_view::npos ? out.size() + 1 : lf + 1;
    // An overlong line ends the parse; the sizes read so far are kept.
    if (line.size() > 65536) break;
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::vector<std::string_view> f = fields(line);
    if (f.size() <= 3 || f[0] != "Page") continue;
    auto page = wholeNumber(f[1]);
    // The limit n also bounds how far the vectors can grow from a number in the listing.
    if (!page || *page < 1 || *page > n) continue;
    auto idx = static_cast<size_t>(*page - 1);
    if (f[2] == "size:" && f.size() >= 6) {
      PageSize2 s = {decimalOr0(f[3]), decimalOr0(f[5])};
      // Pages skipped by the listing take this size: if page 3 comes first, pages 1 and 2 get its
      // size too.
      if (sizes.size() <= idx) {
        sizes.resize(idx + 1, s);
        quarter.resize(idx + 1, false);
      }
      sizes[idx] = s;
    } else if (f[2] == "rot:") {
      auto rot = wholeNumber(f[3]);
      // 90 and 270 divide to 1 and 3 and swap the sides; 180 gives 2 and does not. Comparing with
      // 0 also covers -90, whose remainder is -1.
      if (rot && (*rot / 90) % 2 != 0 && idx < sizes.size()) {
        std::swap(sizes[idx].first, sizes[idx].second);
        quarter[idx] = true;
      }
    }
  }
  if (turned != nullptr) *turned = std::move(quarter);
  return sizes;
}

// The last matching line wins, and an unreadable count gives 0, which openPoppler reports as a PDF
// without pages.
int64_t popplerPages(std::string_view out) {
  int64_t pages = 0;
  for (std::string_view line : base::text::Split(out, '\n')) {
    if (line.size() > 5 && line.starts_with("Pages:")) pages = wholeNumber(line.substr(6)).value_or(0);
  }
  return pages;
}

std::pair<int, int> renderBox(PageSize2 page, int widthPx) {
  int w = std::clamp(widthPx, pdfWidthMin, pdfWidthMax);
  if (page.first <= 0 || page.second <= 0) page = pdfLetter;
  double h = std::floor(w / page.first * page.second + 0.5);
  // Compared as a double, before the cast, since converting a value beyond int's range is
  // undefined. Exactly 16384 still passes.
  if (h > pdfHeightMax) return {w, 0};
  return {w, std::max(1, static_cast<int>(h))};
}

base::Result<std::unique_ptr<Doc>> openPoppler(toolCache& tools, const kelvo::childproc::Context& ctx,
                                               const std::string& path) {
  // Checked at opening, though only Render runs pdftoppm, so a missing program shows up here and
  // not at the first page.
  if (tools.Tool("pdftoppm").empty()) return base::Err(ErrNoTool("pdftoppm"));
  ToolOutput out = runWith(tools, ctx, pdfinfoOutMax, "pdfinfo", {"-f", "1", "-l", std::to_string(pdfSizesMax), path},
                           std::chrono::seconds(20));
  if (out.err) {
    // A missing program comes first, then an ended context; only what remains is judged by
    // pdfinfo's text.
    if (out.err->As<NoTool>() != nullptr) return base::Err(*out.err);
    if (auto e = ctx.Err()) return base::Err(*e);
    // pdfinfo names a password on its error stream.
    return base::Err(pdfError(out.out + "\n" + out.errText));
  }
  int64_t pages = popplerPages(out.out);
  if (pages < 1) return base::Err(ErrNoPages());
  pages = std::min<int64_t>(pages, 0x7fffffff);
  std::vector<bool> turned;
  std::vector<PageSize2> sizes =
      popplerSizes(out.out, static_cast<int>(std::min<int64_t>(pages, pdfSizesMax)), &turned);
  if (sizes.empty()) sizes = {pdfLetter};
  return std::unique_ptr<Doc>(
      new popplerDoc(tools, path, static_cast<int>(pages), std::move(sizes), std::move(turned)));
}

// When the platform engine refuses the file, poppler gets a second try if pdfinfo is present;
// otherwise the engine's own error is returned.
base::Result<std::unique_ptr<Doc>> OpenPDF(const kelvo::childproc::Context& ctx, const std::string& path) {
  if (nativePDF) {
    auto d = nativePDF(path);
    if (d) return d;
    if (Tool("pdfinfo").empty()) return d;
  }
  return openPoppler(tools(), ctx, path);
}

// Afterwards at least one size is stored, each is positive, and tops_ has one entry more than
// sizes_, its last being the end of the stored pages.
pdfLayout::pdfLayout(int pages, std::vector<PageSize2> sizes) : pages_(std::max(pages, 0)), sizes_(std::move(sizes)) {
  if (sizes_.empty()) sizes_ = {pdfLetter};
  for (PageSize2& s : sizes_) {
    if (s.first <= 0 || s.second <= 0) s = pdfLetter;
  }
  // One size stays even for 0 pages, so that back() and the clamp in size() have an element to
  // use.
  if (sizes_.size() > static_cast<size_t>(pages_)) sizes_.resize(static_cast<size_t>(std::max(pages_, 1)));
  tops_.reserve(sizes_.size() + 1);
  tops_.push_back(0);
  for (size_t i = 0; i < sizes_.size(); ++i) {
    tops_.push_back(tops_.back() + sizes_[i].second);
    widest_ = std::max(widest_, sizes_[i].first);
    if (i < 200) tallest_ = std::max(tallest_, sizes_[i].second);
  }
}

PageSize2 pdfLayout::size(int i) const {
  return sizes_[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(sizes_.size()) - 1))];
}

// i may equal the page count, which gives the full height used by contentH. Past the stored sizes
// it is one multiplication, so a count of 2147483647 costs no memory.
double pdfLayout::top(int64_t i) const {
  i = std::clamp<int64_t>(i, 0, pages_);
  auto stored = static_cast<int64_t>(sizes_.size());
  if (i <= stored) return tops_[static_cast<size_t>(i)];
  return tops_.back() + static_cast<double>(i - stored) * sizes_.back().second;
}

// 32 is both margins: a 644 pixel view over 612 points gives 1. The lower bound keeps the result
// above 0 for views narrower than the margins, as pdfZoomAt and pdfResize divide by it.
float pdfLayout::scale(float viewW, float viewH, float zoomK, bool fitPage) const {
  if (widest_ <= 0 || viewW <= 0) return 1;
  double f = (viewW - 32) / widest_;
  if (fitPage && viewH > 0 && tallest_ > 0) f = std::min(f, (viewH - 32) / tallest_);
  return std::max(static_cast<float>(zoomK * f), 0.05f);
}

double pdfLayout::contentW(double s, float viewW) const { return std::max<double>(viewW, s * widest_ + 32); }

double pdfLayout::contentH(double s) const {
  return 16 + s * top(pages_) + 12 * static_cast<double>(pages_) - 12 + 16;
}

double pdfLayout::pageLeft(int i, double s, float viewW) const {
  return (contentW(s, viewW) - s * size(i).first) / 2;
}

// Binary search for the first page whose successor starts below y. With the second page's top at
// 820, y 819 gives page 0 and y 820 page 1.
int pdfLayout::pageAt(double y, double s) const {
  if (pages_ <= 0) return 0;
  int64_t lo = 0, hi = pages_ - 1;
  while (lo < hi) {
    int64_t mid = lo + (hi - lo) / 2;
    if (pageTop(mid + 1, s) > y) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return static_cast<int>(lo);
}

void pdfZoomAt(const pdfLayout& l, pdfView& v, float k, float px, float py) {
  if (px < 0) {
    px = v.viewW / 2;
    py = v.viewH / 2;
  }
  double s0 = l.scale(v.viewW, v.viewH, v.zoomK, v.fitPage);
  v.zoomK = k == 0 ? 1 : std::clamp(v.zoomK * k, pdfZoomMin, pdfZoomMax);
  double s1 = l.scale(v.viewW, v.viewH, v.zoomK, v.fitPage);
  double y0 = v.y + py;
  int i = l.pageAt(y0, s0);
  // Depth in points does not depend on the scale. Multiplying v.y by s1 / s0 instead would stretch
  // the margins and gaps too.
  double depth = (y0 - l.pageTop(i, s0)) / s0;
  v.y = std::max(0.0, l.pageTop(i, s1) + depth * s1 - py);
  v.x = std::max(0.0, 16 + (v.x + px - 16) * s1 / s0 - px);
}

std::pair<int, double> pdfGoY(const pdfLayout& l, int page, double s) {
  page = std::clamp(page, 0, std::max(l.pages() - 1, 0));
  return {page, l.pageTop(page, s) - 8};
}

// Reads v.page, which has to be current before the call. The mode and zoom are set first because
// the new scale depends on them.
void pdfFitToggle(const pdfLayout& l, pdfView& v) {
  v.fitPage = !v.fitPage;
  v.zoomK = 1;
  v.x = 0;
  v.y = pdfGoY(l, v.page, l.scale(v.viewW, v.viewH, v.zoomK, v.fitPage)).second;
}

bool pdfResize(const pdfLayout& l, pdfView& v, float w, float h) {
  bool had = v.viewW > 0;
  // The old scale and depth must be taken before the new size overwrites the view.
  double s0 = l.scale(v.viewW, v.viewH, v.zoomK, v.fitPage);
  int i = l.pageAt(v.y, s0);
  double depth = (v.y - l.pageTop(i, s0)) / s0;
  v.viewW = w;
  v.viewH = h;
  if (!had) return false;
  double s1 = l.scale(v.viewW, v.viewH, v.zoomK, v.fitPage);
  v.y = std::max(0.0, l.pageTop(i, s1) + depth * s1);
  return true;
}

std::optional<int> pdfPageField(const pdfLayout& l, std::string_view text) {
  auto n = wholeNumber(text);
  if (!n) return std::nullopt;
  return static_cast<int>(std::clamp<int64_t>(*n - 1, 0, std::max(l.pages() - 1, 0)));
}

std::string pdfZoomText(float s) { return std::to_string(static_cast<int64_t>(std::lround(100.0 * s))) + "%"; }

// Rounding up to steps of 128 lets small zoom changes share a width: 612 points at scale 1 and
// density 2 need 1224 and get 1280.
int pdfWantPx(double width, double s, float d) {
  if (d <= 0) d = 2;
  double px = std::ceil(width * s * d / 128) * 128;
  if (px <= 128) return 256;
  if (px > 4096) return 4096;
  return static_cast<int>(px);
}

// pics holds the widths of finished pictures and asks those under way, by page. Nothing is started
// or ended here; the caller carries out the plan.
pdfPlan pdfWantPlan(const pdfLayout& l, int first, int last, int current, double s, float devScale,
                    const std::map<int, int>& pics, const std::map<int, int>& asks) {
  pdfPlan plan;
  std::map<int, int> under;
  for (auto [p, px] : asks) {
    if (p < first - 1 || p > last + 1) {
      plan.cancel.push_back(p);
    } else {
      under[p] = px;
    }
  }
  if (pics.size() > 8) {
    for (auto [p, px] : pics) {
      if (p < first - 2 || p > last + 2) plan.drop.push_back(p);
    }
  }
  std::vector<int> order;
  for (int p = first; p <= last; ++p) order.push_back(p);
  // A stable sort gives ties to the lower page: pages 3 to 6 around 5 become 5, 4, 6, 3.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return std::abs(a - current) < std::abs(b - current); });
  for (int p : order) {
    if (under.size() >= 2) break;
    int px = pdfWantPx(l.size(p).first, s, devScale);
    // Seven eighths of the wanted width is enough: 1280 serves a want of 1408 (1232) but not one
    // of 1536 (1344).
    if (auto it = pics.find(p); it != pics.end() && it->second >= px * 7 / 8) continue;
    auto it = under.find(p);
    if (it == under.end()) {
      plan.draw.emplace_back(p, px);
      under[p] = px;
    } else if (it->second < px * 7 / 8) {
      // The page goes into both lists, and its entry in under is replaced, so a redone drawing
      // still takes one of the two places.
      plan.cancel.push_back(p);
      plan.draw.emplace_back(p, px);
      it->second = px;
    }
  }
  return plan;
}

}  // namespace dravo::preview
