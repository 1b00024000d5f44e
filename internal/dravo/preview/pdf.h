#pragma once

// PDF documents drawn page by page at a requested width: through a platform engine when one
// is set, else poppler's pdfinfo, pdftoppm and pdftotext. And the page column's geometry:
// scale, page tops, zoom about a point and which pages to draw at which width.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "internal/childproc/childproc.h"
#include "internal/dravo/preview/picture.h"

namespace dravo::preview {

class toolCache;

using PageSize2 = std::pair<double, double>;

inline constexpr int pdfSizesMax = 5000;
inline constexpr PageSize2 pdfLetter = {612, 792};
inline constexpr int pdfWidthMin = 16;
inline constexpr int pdfWidthMax = 4096;
inline constexpr int pdfHeightMax = 16384;
inline constexpr int64_t pdfinfoOutMax = int64_t{16} << 20;
inline constexpr int64_t pdftoppmOutMax = int64_t{160} << 20;
inline constexpr int64_t pdftotextOutMax = int64_t{1} << 20;

class Doc {
 public:
  virtual ~Doc() = default;
  virtual void Close() = 0;
  virtual std::string Engine() const = 0;
  // In points, turned for the page's rotation; below 0 reads page 0, past the known sizes
  // the last known one.
  virtual PageSize2 PageSize(int i) const = 0;
  virtual int Pages() const = 0;
  // widthPx is clamped to 16 … 4096; the height follows the page.
  virtual base::Result<std::shared_ptr<Image>> Render(const kelvo::childproc::Context& ctx, int i, int widthPx) = 0;
  virtual base::Result<std::string> Words(const kelvo::childproc::Context& ctx, int i) = 0;
};

using pdfFn = std::function<base::Result<std::unique_ptr<Doc>>(const std::string&)>;
// The platform engine; empty where the system has none.
extern pdfFn nativePDF;

base::Result<std::unique_ptr<Doc>> OpenPDF(const kelvo::childproc::Context& ctx, const std::string& path);
base::Result<std::unique_ptr<Doc>> openPoppler(toolCache& tools, const kelvo::childproc::Context& ctx,
                                               const std::string& path);
// The error for a failed pdfinfo run from what it printed.
base::Error pdfError(std::string_view out);
// The sizes of pages 1 to n from pdfinfo's listing, up to the highest page seen.
// turned, when given, says for each of them whether it is drawn a quarter turn round.
std::vector<PageSize2> popplerSizes(std::string_view out, int n, std::vector<bool>* turned = nullptr);
// The page count of pdfinfo's listing; 0 when it names none.
int64_t popplerPages(std::string_view out);
// The width a render is drawn at, and its height for a page; height 0 when it would exceed
// the limit.
std::pair<int, int> renderBox(PageSize2 page, int widthPx);

// The page column. Sizes past the stored ones repeat the last, so their tops are computed.
class pdfLayout {
 public:
  pdfLayout() = default;
  pdfLayout(int pages, std::vector<PageSize2> sizes);

  int pages() const { return pages_; }
  PageSize2 size(int i) const;
  // Sum of the heights of pages before i, in points.
  double top(int64_t i) const;
  double widest() const { return widest_; }
  // The tallest of the first 200 pages.
  double tallest() const { return tallest_; }

  // Pixels per point.
  float scale(float viewW, float viewH, float zoomK, bool fitPage) const;
  double pageTop(int64_t i, double s) const { return 16 + s * top(i) + 12 * static_cast<double>(i); }
  double contentW(double s, float viewW) const;
  double contentH(double s) const;
  double pageLeft(int i, double s, float viewW) const;
  // The page at content height y; the gap under a page counts as that page.
  int pageAt(double y, double s) const;

 private:
  int pages_ = 0;
  std::vector<PageSize2> sizes_;
  std::vector<double> tops_;
  double widest_ = 0, tallest_ = 0;
};

// The screen's movable state.
struct pdfView {
  float viewW = 0, viewH = 0;
  float zoomK = 1;
  bool fitPage = false;
  double x = 0, y = 0;
  int page = 0;
};

inline constexpr float pdfZoomMin = 0.25f, pdfZoomMax = 8;

// Multiplies the zoom by k (0 resets it) keeping the point under (px, py) in place; px < 0
// anchors at the view's centre.
void pdfZoomAt(const pdfLayout& l, pdfView& v, float k, float px, float py);
// Flips between fitting the width and the page, at the current page's top.
void pdfFitToggle(const pdfLayout& l, pdfView& v);
// The scroll offset that shows page at the top (clamped), and the page itself.
std::pair<int, double> pdfGoY(const pdfLayout& l, int page, double s);
// A new area size keeping the same text at the top; false on the first measurement.
bool pdfResize(const pdfLayout& l, pdfView& v, float w, float h);
// The page-number field's text: the page index to go to, none when not a whole number.
std::optional<int> pdfPageField(const pdfLayout& l, std::string_view text);
// "100%".
std::string pdfZoomText(float s);
// The width a page is drawn at for scale s and device pixels per point d (0: not known).
int pdfWantPx(double width, double s, float d);

// Which pictures to keep and which drawings to start, nearest the current page first.
struct pdfPlan {
  std::vector<int> cancel;  // drawings under way to end
  std::vector<int> drop;    // pictures to let go
  std::vector<std::pair<int, int>> draw;  // page and width
};
pdfPlan pdfWantPlan(const pdfLayout& l, int first, int last, int current, double s, float devScale,
                    const std::map<int, int>& pics, const std::map<int, int>& asks);

}  // namespace dravo::preview
