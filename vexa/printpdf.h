#pragma once

// Printing a page to PDF, with the printed file's text maps repaired so that ideographs a
// font draws with radical glyphs copy and search as the ideographs.

#include <optional>
#include <string>

#include "base/error.h"
#include "vexa/window.h"

namespace vexa {

struct Margins {
  double Top = 0, Right = 0, Bottom = 0, Left = 0;
};

struct PDFOptions {
  vexa::PageSize PageSize{};  // 0 or less: US Letter
  bool Landscape = false;
  std::optional<vexa::Margins> Margins{};  // none: 0.4 inches on every side
  bool Background = false;
};

// The page printed by the engine, then repaired. Any thread; the caller waits.
base::Result<std::string> PrintToPDF(Page* p, const PDFOptions& opts);

// The repair with the system's radical lookup (the backend's), or the bytes as they came
// when it cannot be made.
std::string fixPrintedPDF(const std::string& bytes);

}  // namespace vexa
