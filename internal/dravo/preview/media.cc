/*
 * Reads facts and still frames from audio and video files. Both start with an optional native hook
 * and go on to an outside tool: ffprobe, whose JSON becomes Facts, and ffmpeg, whose single JPEG
 * is decoded into an image. When the tool is not installed, the file's own tags or cover stand in.
 * The functions ending in With take the tool cache as an argument, and the public ones pass the
 * shared cache. The last two functions turn codec codes into short and then readable names.
 */
#include "internal/dravo/preview/media.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <span>

#include <fmt/format.h>

#include "base/json.h"
#include "base/textutil.h"
#include "internal/dravo/preview/errors.h"
#include "internal/dravo/preview/format.h"
#include "internal/dravo/preview/kind.h"
#include "internal/dravo/preview/tags.h"
#include "internal/dravo/preview/text.h"
#include "internal/dravo/preview/tool.h"
#include "vexa/ui/bitmap.h"

namespace dravo::preview {

namespace json = base::json;

// Tried before any tool. While empty it is skipped, and when it fails the work goes on to ffprobe.
factsFn nativeFacts;
// The same arrangement for frames, tried before ffmpeg.
frameFn nativeFrame;

namespace {

// A member of the wanted kind, or none when absent or null; false when of another kind.
bool member(const json::Value& o, std::string_view key, json::Value::Kind kind, const json::Value** out) {
  *out = nullptr;
  const json::Value* v = o.Find(key);
  if (v == nullptr || v->IsNull()) return true;
  // A wrong type is a failure, unlike an absent member, and makes ffprobeFacts reject the whole
  // output. After success *out may still be null.
  if (v->kind() != kind) return false;
  *out = v;
  return true;
}

// An absent member reads as an empty string, which the number readers below then refuse.
std::string stringOf(const json::Value* v) { return v == nullptr ? std::string() : v->string_value(); }

// A JSON number read whole; fractions are cut.
int64_t intOf(const json::Value* v) {
  if (v == nullptr) return 0;
  auto d = v->AsDouble();
  // The limits are those of a 32 bit integer because callers store the result in an int.
  return d ? wholeWithin(*d, INT32_MIN, INT32_MAX) : 0;
}

// The whole text must be a number once outer white space is gone: "12.5" passes, "N/A" and "12s"
// do not.
std::optional<double> decimal(std::string_view s) {
  s = base::text::TrimSpace(s);
  if (s.empty()) return std::nullopt;
  double d = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  // from_chars accepts "inf" and "nan", so finiteness is checked separately.
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(d)) return std::nullopt;
  return d;
}

// Takes no white space and no fraction; a value too large for 64 bits gives nullopt.
std::optional<int64_t> integer(std::string_view s) {
  int64_t n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || p != s.data() + s.size() || s.empty()) return std::nullopt;
  return n;
}

}  // namespace

// The entries asked for are the ones ffprobeFacts reads, so the two must change together. The
// whitelist keeps a playlist or similar file from making ffprobe open anything but files. The path
// comes last.
std::vector<std::string> ffprobeArgs(const std::string& path) {
  return {"-v",
          "error",
          "-protocol_whitelist",
          "file",
          "-show_entries",
          "format=duration,bit_rate:format_tags:stream=codec_type,codec_name,width,height,avg_frame_rate,sample_rate,"
          "channels:stream_disposition=attached_pic",
          "-of",
          "json",
          path};
}

// Missing members leave a fact at its default, while malformed JSON or a member of the wrong type
// gives ErrUnreadable. The first video and the first audio stream supply the facts; later ones are
// passed over.
base::Result<Facts> ffprobeFacts(std::string_view out) {
  json::Value root;
  if (!json::Unmarshal(out, root).has_value() || !root.IsObject()) return base::Err(ErrUnreadable());
  using K = json::Value::Kind;
  Facts f;
  f.Engine = "ffprobe";
  const json::Value *format = nullptr, *streams = nullptr;
  if (!member(root, "format", K::kObject, &format) || !member(root, "streams", K::kArray, &streams)) {
    return base::Err(ErrUnreadable());
  }
  std::string duration, bitRate;
  if (format != nullptr) {
    const json::Value *d = nullptr, *b = nullptr, *tags = nullptr;
    // ffprobe writes duration, bit rate and sample rate as strings, but width, height and channels
    // as numbers.
    if (!member(*format, "duration", K::kString, &d) || !member(*format, "bit_rate", K::kString, &b) ||
        !member(*format, "tags", K::kObject, &tags)) {
      return base::Err(ErrUnreadable());
    }
    duration = stringOf(d);
    bitRate = stringOf(b);
    if (tags != nullptr) {
      for (const auto& [k, v] : tags->object()) {
        if (!v.IsString() && !v.IsNull()) return base::Err(ErrUnreadable());
        // Keys are lowered so that TITLE and title meet in one entry; the later of two wins.
        f.Tags[lowerText(k)] = v.string_value();
      }
    }
  }
  bool video = false, audio = false;
  if (streams != nullptr) {
    for (const json::Value& s : streams->array()) {
      if (!s.IsObject()) return base::Err(ErrUnreadable());
      const json::Value *type = nullptr, *codec = nullptr, *w = nullptr, *h = nullptr, *fps = nullptr,
                        *rate = nullptr, *ch = nullptr, *disp = nullptr, *pic = nullptr;
      if (!member(s, "codec_type", K::kString, &type) || !member(s, "codec_name", K::kString, &codec) ||
          !member(s, "width", K::kNumber, &w) || !member(s, "height", K::kNumber, &h) ||
          !member(s, "avg_frame_rate", K::kString, &fps) || !member(s, "sample_rate", K::kString, &rate) ||
          !member(s, "channels", K::kNumber, &ch) || !member(s, "disposition", K::kObject, &disp)) {
        return base::Err(ErrUnreadable());
      }
      if (disp != nullptr && !member(*disp, "attached_pic", K::kNumber, &pic)) return base::Err(ErrUnreadable());
      std::string t = stringOf(type);
      if (t == "video") {
        // A cover picture is listed as a video stream. Skipping it before the video flag is set
        // keeps a song from getting a picture size and codec, and leaves the place free for a real
        // film stream.
        if (intOf(pic) == 1) {
          f.Cover = true;
          continue;
        }
        if (video) continue;
        video = true;
        f.VideoCodec = stringOf(codec);
        f.W = static_cast<int>(intOf(w));
        f.H = static_cast<int>(intOf(h));
        std::string r = stringOf(fps);
        // The rate is a fraction: "30000/1001" is 29.97 after rounding to hundredths. "0/0" leaves
        // the rate unset.
        if (size_t slash = r.find('/'); slash != std::string::npos) {
          auto num = decimal(std::string_view(r).substr(0, slash));
          auto den = decimal(std::string_view(r).substr(slash + 1));
          if (num && den && *num > 0 && *den > 0) {
            const double fps = std::round(100 * *num / *den) / 100;
            // A tiny divisor can overflow the division, so the result is tested again.
            if (std::isfinite(fps)) f.FPS = fps;
          }
        }
      } else if (t == "audio" && !audio) {
        audio = true;
        f.AudioCodec = stringOf(codec);
        f.Channels = static_cast<int>(intOf(ch));
        f.SampleRate = static_cast<int>(integer(stringOf(rate)).value_or(0));
      }
    }
  }
  // Within a thousand years: a film's positions are sums and multiples of it.
  if (auto d = decimal(duration)) f.DurationMs = wholeWithin(1000 * *d, 0, filmLongestMs);
  // Missing or unreadable text becomes 0.
  f.BitRate = integer(bitRate).value_or(0);
  return f;
}

// The order is the native hook, then ffprobe, then the tags. Tags replace ffprobe only when it is
// not installed; a run that fails in another way is reported as such.
base::Result<Facts> mediaFactsWith(toolCache& tools, const kelvo::childproc::Context& ctx, const std::string& path) {
  if (nativeFacts) {
    if (auto f = nativeFacts(ctx, path)) {
      // Goes by the name alone, so the tags of a file named as a video are not read here.
      if (ByName(path) == Kind::Audio) {
        if (auto t = tagFacts(path)) {
          for (const auto& [k, v] : t->Tags) {
            // A value the hook found stays; the file's tags fill only absent or empty entries.
            if (auto it = f->Tags.find(k); it == f->Tags.end() || it->second.empty()) f->Tags[k] = v;
          }
        }
      }
      return f;
    }
  }
  // Output is bounded by ffprobeOutMax and the run by 20 seconds.
  ToolOutput out = runWith(tools, ctx, ffprobeOutMax, "ffprobe", ffprobeArgs(path), std::chrono::seconds(20));
  if (out.err) {
    if (out.err->As<NoTool>() != nullptr) {
      if (auto t = tagFacts(path)) return *t;
    }
    return base::Err(*out.err);
  }
  return ffprobeFacts(out.out);
}

base::Result<Facts> MediaFacts(const kelvo::childproc::Context& ctx, const std::string& path) {
  return mediaFactsWith(tools(), ctx, path);
}

// Options before -i apply to reading the input, so the seek and the key frame option must be added
// first. The result is one JPEG written to standard output.
std::vector<std::string> ffmpegArgs(const std::string& path, int64_t atMs, int64_t maxPx, bool keys) {
  std::vector<std::string> a = {"-v", "error", "-nostdin", "-protocol_whitelist", "file"};
  if (atMs > 0) {
    a.push_back("-ss");
    // Milliseconds are padded to three digits: 61005 becomes 61.005, where an unpadded 61.5 would
    // be half a second in.
    a.push_back(fmt::format("{}.{:03}", atMs / 1000, atMs % 1000));
  }
  if (keys) {
    // Makes the decoder skip all but key frames, which is quick but may find none after the wanted
    // time.
    a.push_back("-skip_frame");
    a.push_back("nokey");
  }
  std::string px = std::to_string(maxPx);
  // The inner min keeps small pictures from being enlarged, and the ratio option fits the rest
  // into the square: 1920 by 1080 with 640 becomes 640 by 360. 0:v:0 picks the first video stream.
  for (std::string s : {std::string("-i"), path, std::string("-map"), std::string("0:v:0"), std::string("-frames:v"),
                        std::string("1"), std::string("-vf"),
                        "scale='min(" + px + ",iw)':'min(" + px + ",ih)':force_original_aspect_ratio=decrease",
                        std::string("-f"), std::string("image2pipe"), std::string("-vcodec"), std::string("mjpeg"),
                        std::string("-q:v"), std::string("3"), std::string("-")}) {
    a.push_back(std::move(s));
  }
  return a;
}

base::Result<std::shared_ptr<Image>> ffmpegFrame(toolCache& tools, const kelvo::childproc::Context& ctx,
                                                 const std::string& path, int64_t atMs, int64_t maxPx, bool keys) {
  ToolOutput out = runWith(tools, ctx, ffmpegOutMax, "ffmpeg", ffmpegArgs(path, atMs, maxPx, keys),
                           std::chrono::seconds(20));
  if (out.err) return base::Err(*out.err);
  // ffmpeg can end without an error and without a picture, for example after a seek past the end,
  // so empty output is a failure of its own.
  if (out.out.empty()) return base::Err(base::Error("no frame"));
  auto img = TRY(vexa::ui::decodeImage(std::span(reinterpret_cast<const uint8_t*>(out.out.data()), out.out.size())));
  return std::shared_ptr<Image>(std::move(img));
}

base::Result<std::shared_ptr<Image>> frameWith(toolCache& tools, const kelvo::childproc::Context& ctx,
                                               const std::string& path, int64_t atMs, int64_t maxPx) {
  // A size out of range is replaced by the default and not clamped: 5000 gives frameDefaultPx, not
  // 4096.
  if (maxPx < 1 || maxPx > 4096) maxPx = frameDefaultPx;
  if (nativeFrame) {
    if (auto img = nativeFrame(ctx, path, atMs, maxPx)) return img;
  }
  // Asked once up front, so a missing tool leads to the cover and not to three failing runs.
  if (!tools.Tool("ffmpeg").empty()) {
    struct attempt {
      int64_t at;
      bool keys;
    };
    // Goes from cheap to thorough: a key frame at the time, then any frame there, then any frame
    // one second earlier, which helps near the end. At 400 ms the last try starts at 0.
    for (attempt a : {attempt{atMs, true}, attempt{atMs, false}, attempt{std::max<int64_t>(atMs - 1000, 0), false}}) {
      auto img = ffmpegFrame(tools, ctx, path, a.at, maxPx, a.keys);
      // Checked before the result, so a cancelled request starts no further run and returns the
      // cancellation even if a frame arrived.
      if (auto e = ctx.Err()) return base::Err(*e);
      if (img) return img;
    }
    // The errors of the single tries are dropped; callers see one answer for all three.
    return base::Err(ErrNoFrame());
  }
  // A cover is the last resort; without one the caller learns that ffmpeg is missing.
  if (auto cover = tagCover(path, maxPx)) return cover;
  return base::Err(ErrNoTool("ffmpeg"));
}

base::Result<std::shared_ptr<Image>> Frame(const kelvo::childproc::Context& ctx, const std::string& path,
                                           int64_t atMs, int64_t maxPx) {
  return frameWith(tools(), ctx, path, atMs, maxPx);
}

// Reads the four bytes from the highest down and trims the padding: 0x61616320 is "aac " and
// becomes "aac". Codes in the table get a common short name, so avc1 and avc3 are both h264;
// others come back trimmed.
std::string fourCC(uint32_t code) {
  std::string raw;
  for (int shift = 24; shift >= 0; shift -= 8) raw.push_back(static_cast<char>(code >> shift & 0xff));
  std::string t(base::text::TrimSpace(raw));
  static constexpr std::pair<std::string_view, std::string_view> names[] = {
      {"aac", "aac"},   {"mp4a", "aac"},  {"avc1", "h264"}, {"avc3", "h264"}, {"hvc1", "hevc"},
      {"hev1", "hevc"}, {"av01", "av1"},  {"vp09", "vp9"},  {"flac", "flac"}, {"opus", "opus"},
      {"alac", "alac"}, {"lpcm", "pcm"},  {"ac-3", "ac3"},  {".mp3", "mp3"},
  };
  for (auto [c, n] : names) {
    if (c == t) return std::string(n);
  }
  return t;
}

// Accepts container codes and short names alike, ignoring case. An unknown code is returned in its
// own spelling, not the lowered one.
std::string codecName(std::string_view code) {
  static constexpr std::pair<std::string_view, std::string_view> names[] = {
      {"aac", "AAC"},   {"mp4a", "AAC"},   {"mp3", "MP3"},   {".mp3", "MP3"},  {"pcm", "PCM"},
      {"lpcm", "PCM"},  {"vp8", "VP8"},    {"vp9", "VP9"},   {"vp09", "VP9"},  {"av1", "AV1"},
      {"av01", "AV1"},  {"h264", "H.264"}, {"avc1", "H.264"}, {"hevc", "HEVC"}, {"hvc1", "HEVC"},
      {"h265", "HEVC"}, {"opus", "Opus"},  {"flac", "FLAC"}, {"vorbis", "Vorbis"},
  };
  std::string low = base::text::ToLowerASCII(code);
  for (auto [c, n] : names) {
    if (c == low) return std::string(n);
  }
  // Covers the many sample formats, such as pcm_s16le, without listing each.
  if (code.starts_with("pcm_")) return "PCM";
  return std::string(code);
}

}  // namespace dravo::preview
