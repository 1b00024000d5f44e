#pragma once

// Test helpers: xmllint's verdict on a document, and rsvg-convert's pixels of one.

#include <png.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/process.h"

namespace quilan::svgtest {

// "" when xmllint finds the document well-formed, else what it said.
inline std::string XmlProblems(const std::string& doc) {
  base::ProcessSpec spec;
  spec.argv = {"xmllint", "--noout", "-"};
  spec.stdin_data = doc;
  spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto run = base::RunProcess(spec);
  if (!run) return "xmllint did not run: " + run.error().Message();
  if (!run->Success()) return run->stderr_data.empty() ? "xmllint failed" : run->stderr_data;
  return "";
}

struct Picture {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
  uint8_t alpha(int x, int y) const { return rgba[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3]; }
};

// rsvg-convert's picture of the document at its own size.
inline base::Result<Picture> Render(const std::string& doc) {
  base::ProcessSpec spec;
  spec.argv = {"rsvg-convert", "-f", "png"};
  spec.stdin_data = doc;
  spec.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto run = base::RunProcess(spec);
  if (!run) return base::Err(run.error());
  if (!run->Success()) return base::Err("rsvg-convert failed: " + run->stderr_data);
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, run->stdout_data.data(), run->stdout_data.size())) {
    return base::Err("cannot read rsvg-convert's PNG");
  }
  img.format = PNG_FORMAT_RGBA;
  Picture p{int(img.width), int(img.height), {}};
  p.rgba.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, p.rgba.data(), 0, nullptr)) return base::Err("cannot decode PNG");
  return p;
}

}  // namespace quilan::svgtest
