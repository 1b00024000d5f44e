/*
 * Turns the caller's options into the backend's and has the native window print, while the calling
 * thread waits for one callback with the bytes or an error. Printed bytes then go through the text
 * map repair, which falls back to its input.
 */
#include "vexa/printpdf.h"

#include <memory>

#include "vexa/backend.h"
#include "vexa/internal/pdf/pdf.h"
#include "vexa/webdata.h"
#include "vexa/window_internal.h"

namespace vexa {

std::string fixPrintedPDF(const std::string& bytes) {
  auto fixed = pdf::fixTextMaps(bytes, [](const std::string& font, const std::vector<char32_t>& radicals) {
    return backend().RadicalIdeographs(font, radicals);
  });
  return fixed ? std::move(*fixed) : bytes;
}

base::Result<std::string> PrintToPDF(Page* p, const PDFOptions& opts) {
  Window* w = p->w;
  if (w->content_) return base::Err("vexa: the window shows Content, not a web page");
  platform::PDFOptions po;
  po.Landscape = opts.Landscape;
  // Both sides must be positive: 8 by 0 gives Letter in full, not a mix of the two.
  const bool sized = opts.PageSize.Width > 0 && opts.PageSize.Height > 0;
  po.PageWidth = sized ? opts.PageSize.Width : PageLetter.Width;
  po.PageHeight = sized ? opts.PageSize.Height : PageLetter.Height;
  const Margins m = opts.Margins.value_or(Margins{0.4, 0.4, 0.4, 0.4});
  po.MarginTop = m.Top;
  po.MarginRight = m.Right;
  po.MarginBottom = m.Bottom;
  po.MarginLeft = m.Left;
  po.Background = opts.Background;
  // Shared with the callback below, so the Window outlives the wait.
  std::shared_ptr<Window> keep = w->shared_from_this();
  auto r = nativeCall([keep, po](std::function<void(nativeResult)> done) {
    bool started = false;
    keep->page([&](platform::Window& n) {
      started = true;
      n.PrintToPDF(po, [done](std::string pdf, std::optional<base::Error> err) {
        nativeResult res;
        res.list = std::make_shared<std::string>(std::move(pdf));
        res.err = std::move(err);
        done(std::move(res));
      });
    });
    // When page() did not run its function, nothing else would call done and the caller would wait
    // forever.
    if (!started) done(nativeResult::failed(base::Error("vexa: window has been destroyed")));
  });
  if (r.err) return base::Err(*r.err);
  // The window may have been destroyed during the wait.
  if (w->IsDestroyed()) return base::Err("vexa: window has been destroyed");
  return fixPrintedPDF(*std::static_pointer_cast<std::string>(r.list));
}

}  // namespace vexa
