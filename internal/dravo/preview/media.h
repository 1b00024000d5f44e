#pragma once

// What a film or sound file holds and what one of its pictures looks like: through a
// platform engine when one is set, else ffprobe and ffmpeg, else the file's own tags.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "internal/childproc/childproc.h"
#include "internal/dravo/preview/picture.h"

namespace dravo::preview {

class toolCache;

struct Facts {
  int64_t DurationMs = 0;
  int W = 0, H = 0;
  double FPS = 0;
  std::string VideoCodec;
  std::string AudioCodec;
  int SampleRate = 0;
  int Channels = 0;
  int64_t BitRate = 0;
  bool Cover = false;
  std::map<std::string, std::string> Tags;
  std::string Engine;
};

using factsFn = std::function<base::Result<Facts>(const kelvo::childproc::Context&, const std::string&)>;
using frameFn = std::function<base::Result<std::shared_ptr<Image>>(const kelvo::childproc::Context&,
                                                                   const std::string&, int64_t, int64_t)>;
// Platform engines; empty where the system has none.
extern factsFn nativeFacts;
extern frameFn nativeFrame;

inline constexpr int64_t ffprobeOutMax = int64_t{4} << 20;
// The longest duration taken from a file: a thousand years.
inline constexpr int64_t filmLongestMs = int64_t{1000} * 366 * 24 * 3600 * 1000;
inline constexpr int64_t ffmpegOutMax = int64_t{64} << 20;
inline constexpr int64_t frameDefaultPx = 1600;

base::Result<Facts> MediaFacts(const kelvo::childproc::Context& ctx, const std::string& path);
base::Result<std::shared_ptr<Image>> Frame(const kelvo::childproc::Context& ctx, const std::string& path,
                                           int64_t atMs, int64_t maxPx);
// The same with a chosen cache of outside programs.
base::Result<Facts> mediaFactsWith(toolCache& tools, const kelvo::childproc::Context& ctx, const std::string& path);
base::Result<std::shared_ptr<Image>> frameWith(toolCache& tools, const kelvo::childproc::Context& ctx,
                                               const std::string& path, int64_t atMs, int64_t maxPx);

// The frame grabber's arguments for one attempt.
std::vector<std::string> ffmpegArgs(const std::string& path, int64_t atMs, int64_t maxPx, bool keys);
base::Result<std::shared_ptr<Image>> ffmpegFrame(toolCache& tools, const kelvo::childproc::Context& ctx,
                                                 const std::string& path, int64_t atMs, int64_t maxPx, bool keys);
std::vector<std::string> ffprobeArgs(const std::string& path);
// Facts from ffprobe's JSON; ErrUnreadable when it is not of the expected shape.
base::Result<Facts> ffprobeFacts(std::string_view out);

// A platform media subtype as a codec name ("avc1" -> "h264").
std::string fourCC(uint32_t code);
// A codec's display name ("h264" -> "H.264").
std::string codecName(std::string_view code);

}  // namespace dravo::preview
