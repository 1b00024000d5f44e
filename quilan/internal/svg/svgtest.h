#pragma once

// Test helpers: xmllint's verdict on a document, and rsvg-convert's pixels of one.

#include <png.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/process.h"
#include "base/testutil/need.h"

namespace quilan::svgtest {

// "" when xmllint finds the document well-formed, else what it said.
inline std::string XmlProblems(const std::string& doc) {
  if (std::string why = base::testutil::Missing("xmllint", "libxml2-utils"); !why.empty()) return why;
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
  if (std::string why = base::testutil::Missing("rsvg-convert", "librsvg2-bin"); !why.empty()) return base::Err(why);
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

// The document with var(--_x) replaced by its definition in the root style and
// var(--name,fallback) by the fallback, and sized by its own width and height: rsvg-convert
// reads no custom properties.
inline std::string ResolveVars(std::string s) {
  std::map<std::string, std::string> defs;
  std::regex def("(--_[a-z]+):(var\\(--[a-z-]+,[^)]*\\))");
  for (std::sregex_iterator it(s.begin(), s.end(), def), end; it != end; ++it) defs[(*it)[1]] = (*it)[2];
  for (const auto& [name, value] : defs) {
    std::string ref = "var(" + name + ")";
    for (size_t p; (p = s.find(ref)) != std::string::npos;) s.replace(p, ref.size(), value);
  }
  s = std::regex_replace(s, std::regex("max-width:100%;height:auto;"), "");
  return std::regex_replace(s, std::regex("var\\(--[a-z0-9-]+,([^)]*)\\)"), "$1");
}

struct Ink {
  int inside = 0, outside = 0;
};

// The painted pixels of the document, drawn with room around it, inside and outside its own
// w x h box.
inline base::Result<Ink> InkOf(const std::string& doc, int w, int h) {
  const int margin = 20;
  std::string inner = ResolveVars(doc);
  const std::string root = "<svg xmlns=\"http://www.w3.org/2000/svg\"";
  if (!inner.starts_with(root)) return base::Err("not an SVG document");
  inner.replace(0, root.size(), "<svg x=\"20\" y=\"20\" overflow=\"visible\"");
  std::string outer = root + " width=\"" + std::to_string(w + 2 * margin) + "\" height=\"" +
                      std::to_string(h + 2 * margin) + "\">" + inner + "</svg>";
  auto pic = Render(outer);
  if (!pic) return base::Err(pic.error());
  Ink ink;
  for (int y = 0; y < pic->h; ++y) {
    for (int x = 0; x < pic->w; ++x) {
      if (pic->alpha(x, y) == 0) continue;
      bool in = x >= margin && x < margin + w && y >= margin && y < margin + h;
      (in ? ink.inside : ink.outside)++;
    }
  }
  return ink;
}

}  // namespace quilan::svgtest
