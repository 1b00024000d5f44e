#pragma once

// Reference tools of the image tests: ImageMagick reads and turns pictures, exiftool writes
// EXIF orientations, gifsicle builds animated GIFs. In CI a missing tool fails the test;
// elsewhere the test skips with the reason.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "base/testutil/testutil.h"
#include "base/error.h"
#include "base/file.h"
#include "base/process.h"

namespace vexa::ui::testing {

inline bool haveTool(const std::string& name, const char* package) {
  if (base::LookPath(name)) return true;
  if (base::testutil::InCI()) ADD_FAILURE() << name << " is missing (" << package << "; ./dev setup)";
  return false;
}

// ImageMagick 7 is "magick", 6 "convert".
inline std::string magick() { return base::LookPath("magick") ? "magick" : "convert"; }

// The real one: a stand-in convert may come first on PATH.
inline bool haveMagick() { return haveTool(base::LookPath("magick") ? "magick" : "/usr/bin/convert", "imagemagick"); }

inline base::Result<std::string> runTool(std::vector<std::string> argv) {
  base::ProcessSpec proc;
  proc.argv = std::move(argv);
  proc.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  auto run = base::RunProcess(proc);
  if (!run) return base::Err(run.error());
  if (!run->Success()) return base::Err(proc.argv[0] + " failed: " + run->stderr_data);
  return run->stdout_data;
}

// Straight RGBA pixels.
struct picture {
  int w = 0, h = 0;
  std::vector<uint8_t> pix;
};

// A PAM (P7) image of depth 3 or 4, as RGBA.
inline base::Result<picture> readPAM(const std::string& data) {
  std::istringstream in(data);
  std::string word;
  in >> word;
  if (word != "P7") return base::Err("not a PAM image");
  picture p;
  int depth = 0, maxval = 0;
  while (in >> word && word != "ENDHDR") {
    if (word == "WIDTH") in >> p.w;
    else if (word == "HEIGHT") in >> p.h;
    else if (word == "DEPTH") in >> depth;
    else if (word == "MAXVAL") in >> maxval;
    else if (word == "TUPLTYPE") in >> word;
  }
  in.get();
  if (maxval != 255 || (depth != 3 && depth != 4 && depth != 1 && depth != 2)) return base::Err("unexpected PAM kind");
  std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t n = static_cast<size_t>(p.w) * static_cast<size_t>(p.h);
  if (rest.size() < n * static_cast<size_t>(depth)) return base::Err("short PAM image");
  p.pix.resize(n * 4);
  for (size_t i = 0; i < n; i++) {
    const auto* s = reinterpret_cast<const uint8_t*>(rest.data()) + i * static_cast<size_t>(depth);
    uint8_t* d = &p.pix[i * 4];
    if (depth >= 3) d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = depth == 4 ? s[3] : 255;
    else d[0] = d[1] = d[2] = s[0], d[3] = depth == 2 ? s[1] : 255;
  }
  return p;
}

// A binary PPM of straight RGB pixels.
inline std::string ppm(int w, int h, const std::vector<uint8_t>& rgb) {
  std::string out = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  out.append(rgb.begin(), rgb.end());
  return out;
}

}  // namespace vexa::ui::testing
