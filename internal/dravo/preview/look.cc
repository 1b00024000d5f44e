/*
 * Decides what a preview frame offers and what it is called, without drawing. A kind and a size
 * give an ordered list of views, a stored position is turned into one of them, and views, kinds
 * and errors are turned into catalog keys. There is no shared state; the functions depend only on
 * their arguments, and the list order is what gives a position its meaning.
 */
#include "internal/dravo/preview/look.h"

#include "base/file.h"
#include "internal/dravo/preview/errors.h"

namespace dravo::preview {

// Every branch returns at least one view, and currentView relies on that. Kinds without a branch
// of their own get the hex view.
std::vector<LookView> views(Kind k, int64_t size) {
  using enum LookView;
  switch (k) {
    case Kind::Text:
      return {Source, Details};
    case Kind::Markdown:
    case Kind::HTML:
    case Kind::SVG:
    case Kind::Table:
    case Kind::JSON:
      // Exactly editorMax still offers the source; one byte more drops it, which moves Details
      // from position 2 to 1.
      if (size > editorMax) return {Preview, Details};
      return {Preview, Source, Details};
    case Kind::Image:
    case Kind::Animation:
    case Kind::PDF:
    case Kind::Video:
    case Kind::Audio:
    case Kind::Archive:
    case Kind::Font:
      return {Preview, Hex, Details};
    default:
      return {Hex, Details};
  }
}

// The list is built anew for each call, so a position kept from another file may not fit. Negative
// positions become 0 and large ones the last view; with an empty list size() - 1 would wrap
// around.
LookView currentView(Kind k, int64_t size, int view) {
  std::vector<LookView> v = views(k, size);
  auto i = static_cast<size_t>(std::max(0, view));
  return v[std::min(i, v.size() - 1)];
}

int wrapView(int i, int n) {
  if (n <= 0) return 0;
  // The remainder of a negative number is negative or zero in C++, hence the second step: -4 % 3
  // is -1, plus 3 is 2.
  return ((i % n) + n) % n;
}

std::string_view viewNameKey(Kind k, LookView v) {
  switch (v) {
    case LookView::Source:
      return k == Kind::Text ? "lookViewText" : "lookViewSource";
    case LookView::Hex:
      return "lookViewHex";
    case LookView::Details:
      return "lookViewDetails";
    // Only Preview leaves this switch; its name depends on the kind and is chosen below.
    case LookView::Preview:
      break;
  }
  switch (k) {
    case Kind::HTML: return "lookViewPage";
    case Kind::SVG: return "lookViewDrawing";
    case Kind::PDF: return "lookViewPages";
    case Kind::Video: return "lookViewFilm";
    case Kind::Table: return "lookViewTable";
    case Kind::JSON: return "lookViewTree";
    case Kind::Archive: return "lookViewContents";
    case Kind::Font: return "lookViewSpecimen";
    default: return "lookViewPreview";
  }
}

std::string_view kindNameKey(Kind k) {
  switch (k) {
    case Kind::Text: return "lookKindText";
    case Kind::Markdown: return "lookKindMarkdown";
    case Kind::HTML: return "lookKindHTML";
    case Kind::Image: return "lookKindImage";
    case Kind::Animation: return "lookKindAnimation";
    case Kind::SVG: return "lookKindSVG";
    case Kind::PDF: return "lookKindPDF";
    case Kind::Video: return "lookKindVideo";
    case Kind::Audio: return "lookKindAudio";
    case Kind::Table: return "lookKindTable";
    case Kind::JSON: return "lookKindJSON";
    case Kind::Archive: return "lookKindArchive";
    case Kind::Font: return "lookKindFont";
    case Kind::Binary: return "lookKindBinary";
    default: return "lookKindFile";
  }
}

std::string_view lookErrKey(const base::Error& err) {
  if (err.As<NoTool>() != nullptr) return "lookNoTool";
  // Each link is examined, so a LookError with another text does not hide a too large one deeper
  // in the chain.
  for (const base::Error* e = &err; e != nullptr; e = e->Cause()) {
    if (const auto* le = e->As<LookError>(); le != nullptr && le->Text() == lookTooLargeText) return "lookTooLarge";
  }
  const std::pair<const base::Error&, std::string_view> table[] = {
      {ErrTooLarge(), "lookTooLarge"},     {ErrNoDecoder(), "lookNoDecoder"}, {ErrLocked(), "lookPDFLocked"},
      {ErrNoPages(), "lookPDFNoPages"},    {ErrPageFailed(), "lookPageFailed"}, {ErrNoFrame(), "lookNoFrame"},
      {ErrEmpty(), "lookEmpty"},           {ErrNotJSON(), "lookNotJSON"},     {ErrCounting(), "lookCounting"},
  };
  // When a chain matches several entries, the one earlier in the table wins.
  for (const auto& [target, key] : table) {
    if (err.Is(target)) return key;
  }
  if (base::IsNotExist(err)) return "filesGone";
  return "lookUnreadable";
}

}  // namespace dravo::preview
