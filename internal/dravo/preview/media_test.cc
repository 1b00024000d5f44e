/*
 * Checks how facts and frames are got from media files, at three depths. Plain tests feed text and
 * numbers to the parsing and naming functions. The Stub tests put shell scripts in a temporary
 * directory in place of ffprobe and ffmpeg, then read the scripts' logs to see which arguments
 * were passed and how many attempts were made. The Real tests let ffmpeg make films and sound
 * files and compare the tag reader's answers with those of ffprobe and metaflac.
 */
#include "internal/dravo/preview/media.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/png/png.h"
#include "base/process.h"
#include "base/testutil/need.h"
#include "base/testutil/testutil.h"
#include "base/textutil.h"
#include "internal/dravo/preview/errors.h"
#include "internal/dravo/preview/film.h"
#include "internal/dravo/preview/tags.h"
#include "internal/dravo/preview/tool.h"

namespace dravo::preview {
namespace {

// The inner block closes the stream before the mode is set, so the data is on file and no write
// handle is left open when a script written here is run. The separate chmod gives the exact mode
// whatever the umask, and also when the file already existed.
void writeFile(const std::string& path, std::string_view data, mode_t mode = 0644) {
  {
    std::ofstream f(path, std::ios::binary);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
  }
  ::chmod(path.c_str(), mode);
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// An opaque white picture, every byte being 255. A failed encoding is recorded as a test failure
// and gives an empty string, so callers need no check of their own.
std::string pngBytes(int w, int h) {
  std::vector<uint8_t> px(static_cast<size_t>(w * h * 4), 255);
  auto png = base::png::EncodePremultiplied(w, h, px.data(), static_cast<size_t>(w) * 4);
  EXPECT_TRUE(png);
  return png ? *png : std::string();
}

class Stub : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = tmp_.path() + "/bin";
    std::filesystem::create_directories(dir_);
    // Only the test's own directory is named and the fixed places are emptied, so that an ffmpeg
    // installed on the machine cannot answer in place of a script. The directory is captured by
    // value, which frees the function from the fixture's lifetime.
    cache_ = std::make_unique<toolCache>([d = dir_] {
      toolPlaces p;
      p.path = d;
      p.fixed = {};
      return p;
    });
  }
  // A program that logs its arguments, one a line, then prints out and exits with code.
  void program(const std::string& name, const std::string& body) {
    // The log is appended to and each run ends with a line of three dashes, so attempts can be
    // counted. Rewriting a program under the same name keeps its old log; a test that counts
    // afresh has to remove it first.
    writeFile(dir_ + "/" + name,
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> " + log(name) + "\necho --- >> " +
                  log(name) + "\n" + body,
              0755);
  }
  std::string log(const std::string& name) { return tmp_.path() + "/" + name + ".log"; }
  // The argument lists of each run.
  std::vector<std::vector<std::string>> runs(const std::string& name) {
    // Starts with one open list, and each dash line opens another, so the list after the last run
    // is always surplus and is dropped. A log of "a", "---", "b", "---" gives {a}, {b} and an
    // empty third that goes. Without a log the single empty list is dropped and no runs remain.
    // Empty arguments are not seen, as blank lines are skipped.
    std::vector<std::vector<std::string>> out(1);
    std::string all = slurp(log(name));
    for (std::string_view l : base::text::Split(all, '\n')) {
      if (l == "---") {
        out.emplace_back();
      } else if (!l.empty()) {
        out.back().emplace_back(l);
      }
    }
    out.pop_back();
    return out;
  }
  base::testutil::TempDir tmp_;
  std::string dir_;
  std::unique_ptr<toolCache> cache_;
};

TEST(Media, FfprobeJSON) {
  auto f = ffprobeFacts(R"({"streams":[
      {"codec_type":"video","codec_name":"mjpeg","width":600,"height":600,"avg_frame_rate":"0/0",
       "disposition":{"attached_pic":1}},
      {"codec_type":"video","codec_name":"h264","width":1920,"height":1080,"avg_frame_rate":"30000/1001",
       "disposition":{"attached_pic":0}},
      {"codec_type":"video","codec_name":"vp9","width":10,"height":10},
      {"codec_type":"audio","codec_name":"aac","sample_rate":"48000","channels":2},
      {"codec_type":"audio","codec_name":"mp3","sample_rate":"44100","channels":1},
      {"codec_type":"data","codec_name":"bin_data"}],
    "format":{"duration":"100.123456","bit_rate":"5000000","tags":{"TITLE":"Film","encoder":"x"}}})");
  ASSERT_TRUE(f) << f.error().Message();
  EXPECT_EQ(f->Engine, "ffprobe");
  // The first stream is an attached picture: it sets Cover and must not supply the codec or size.
  // Of the real streams the first of each kind wins, h264 over vp9 and aac over mp3.
  EXPECT_TRUE(f->Cover);
  EXPECT_EQ(f->VideoCodec, "h264");
  EXPECT_EQ(f->W, 1920);
  EXPECT_EQ(f->H, 1080);
  // 30000/1001 is 29.97002997, so equality with 29.97 holds only if the rate is rounded.
  EXPECT_DOUBLE_EQ(f->FPS, 29.97);
  EXPECT_EQ(f->AudioCodec, "aac");
  EXPECT_EQ(f->SampleRate, 48000);
  EXPECT_EQ(f->Channels, 2);
  // Seconds come as text and end as whole milliseconds: "100.123456" gives 100123.
  EXPECT_EQ(f->DurationMs, 100123);
  EXPECT_EQ(f->BitRate, 5000000);
  // Tag keys are lowered, TITLE to title, while values stay as written.
  EXPECT_EQ(f->Tags, (std::map<std::string, std::string>{{"title", "Film"}, {"encoder", "x"}}));

  // A rate of 0/0 must not be divided, and "N/A" is an unknown value rather than a malformed
  // answer: each leaves its field at zero.
  auto zero = ffprobeFacts(R"({"streams":[{"codec_type":"video","codec_name":"h264","avg_frame_rate":"0/0"}],
                              "format":{"duration":"N/A","bit_rate":"N/A"}})");
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->FPS, 0);
  EXPECT_EQ(zero->DurationMs, 0);
  EXPECT_EQ(zero->BitRate, 0);
  // An audio file whose only picture stream is its cover.
  auto song = ffprobeFacts(R"({"streams":[{"codec_type":"audio","codec_name":"mp3"},
      {"codec_type":"video","codec_name":"png","disposition":{"attached_pic":1}}]})");
  ASSERT_TRUE(song);
  EXPECT_TRUE(song->Cover);
  EXPECT_EQ(song->VideoCodec, "");
  // Numbers far past the sizes they stand for are held at the largest, not cast past them.
  auto vast = ffprobeFacts(R"({"streams":[{"codec_type":"video","codec_name":"h264","width":1e300,"height":-1e300},
      {"codec_type":"audio","codec_name":"aac","channels":1e20}],"format":{"duration":"1e300"}})");
  ASSERT_TRUE(vast);
  EXPECT_EQ(vast->W, INT32_MAX);
  // The lower end is held as well. A negative height is kept at the smallest int, whereas a
  // negative duration, below, becomes 0.
  EXPECT_EQ(vast->H, INT32_MIN);
  EXPECT_EQ(vast->Channels, INT32_MAX);
  EXPECT_EQ(vast->DurationMs, filmLongestMs);
  EXPECT_EQ(ffprobeFacts(R"({"format":{"duration":"-5"}})")->DurationMs, 0);
  // Wrong shapes fail as a whole instead of giving partial facts: no text, a list at the root or
  // under format, a width given as text, a duration given as a bare number, and JSON cut short.
  for (std::string bad : {"", "[]", "{\"format\":[]}", "{\"streams\":[{\"width\":\"wide\"}]}",
                          "{\"format\":{\"duration\":12}}", "{\"streams\":"}) {
    auto r = ffprobeFacts(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error().Message(), "preview: could not be read");
  }
}

TEST_F(Stub, FfprobeArguments) {
  program("ffprobe", "echo '{\"format\":{\"duration\":\"2.5\"}}'\n");
  // The path has a space and the script logs one argument a line, so a path split in two would
  // show in the comparison below. The film need not exist, since the script never opens it.
  auto f = mediaFactsWith(*cache_, {}, "/films/a b.mp4");
  ASSERT_TRUE(f) << f.error().Message();
  EXPECT_EQ(f->DurationMs, 2500);
  ASSERT_EQ(runs("ffprobe").size(), 1u);
  EXPECT_EQ(runs("ffprobe")[0], ffprobeArgs("/films/a b.mp4"));
  EXPECT_EQ(ffprobeArgs("/x")[2], "-protocol_whitelist");
  program("ffprobe", "exit 1\n");
  // A new cache, so that this part does not rest on what the earlier lookup left behind.
  cache_ = std::make_unique<toolCache>([d = dir_] {
    toolPlaces p;
    p.path = d;
    p.fixed = {};
    return p;
  });
  auto failed = mediaFactsWith(*cache_, {}, "/films/a.mp4");
  ASSERT_FALSE(failed);
  // A program that is present but fails reports its own exit status, not that a tool is missing.
  EXPECT_EQ(failed.error().Message(), "exit status 1");
}

TEST_F(Stub, FfmpegArgumentsAndAttempts) {
  // Time 0 needs no seek, so the option is left out altogether.
  std::vector<std::string> at0 = ffmpegArgs("/f.mp4", 0, 1600, true);
  EXPECT_EQ(std::find(at0.begin(), at0.end(), "-ss"), at0.end());
  // 999 ms is written as seconds with three decimals, 0.999, and stands before the input so that
  // ffmpeg seeks in the file rather than decoding up to that point. The min() terms keep a picture
  // smaller than 320 from being enlarged.
  std::vector<std::string> want = {"-v",     "error", "-nostdin", "-protocol_whitelist", "file",    "-ss",
                                   "0.999",  "-i",    "/f.mp4",   "-map",                "0:v:0",   "-frames:v",
                                   "1",      "-vf",   "scale='min(320,iw)':'min(320,ih)':force_original_aspect_ratio=decrease",
                                   "-f",     "image2pipe", "-vcodec", "mjpeg", "-q:v", "3", "-"};
  EXPECT_EQ(ffmpegArgs("/f.mp4", 999, 320, false), want);
  std::vector<std::string> keys = ffmpegArgs("/f.mp4", 12345, 320, true);
  EXPECT_EQ(keys[6], "12.345");
  EXPECT_EQ(keys[7], "-skip_frame");
  EXPECT_EQ(keys[8], "nokey");

  // Every attempt fails: three runs, then ErrNoFrame; sizes out of range ask for 1600.
  program("ffmpeg", "exit 1\n");
  for (int64_t px : {0, 5000}) {
    std::filesystem::remove(log("ffmpeg"));
    auto r = frameWith(*cache_, {}, "/f.mp4", 1500, px);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Message(), "preview: no frame could be read");
    auto got = runs("ffmpeg");
    ASSERT_EQ(got.size(), 3u);
    // The attempts go from cheap to forgiving: key frames only at the asked time, then any frame
    // there, then any frame one second earlier, 1500 to 500 ms.
    EXPECT_EQ(got[0], ffmpegArgs("/f.mp4", 1500, 1600, true));
    EXPECT_EQ(got[1], ffmpegArgs("/f.mp4", 1500, 1600, false));
    EXPECT_EQ(got[2], ffmpegArgs("/f.mp4", 500, 1600, false));
  }
  // Output that is no picture fails the attempt; a picture on the second attempt wins.
  writeFile(tmp_.path() + "/pic.png", pngBytes(8, 6));
  // With nokey among its arguments the script prints junk yet exits with 0, so the first attempt
  // can fail only at decoding. The second lacks nokey and gets the picture, hence two runs and no
  // third.
  program("ffmpeg", "for a in \"$@\"; do if [ \"$a\" = nokey ]; then echo junk; exit 0; fi; done\ncat " + tmp_.path() +
                        "/pic.png\n");
  std::filesystem::remove(log("ffmpeg"));
  auto r = frameWith(*cache_, {}, "/f.mp4", 0, 320);
  ASSERT_TRUE(r) << r.error().Message();
  EXPECT_EQ((*r)->W, 8);
  EXPECT_EQ(runs("ffmpeg").size(), 2u);
  // A cancel that comes with a successful run still ends with the cancel.
  std::stop_source stop;
  // The script reports that it has started and then waits for the file go. The thread asks for the
  // stop before it writes go, so the script cannot succeed ahead of the cancel; in the other order
  // the run could end first and the test would pass or fail by chance.
  program("ffmpeg", "touch " + tmp_.path() + "/started\nwhile [ ! -e " + tmp_.path() + "/go ]; do sleep 0.05; done\ncat " +
                        tmp_.path() + "/pic.png\n");
  std::jthread canceller([&] {
    base::testutil::Eventually([&] { return std::filesystem::exists(tmp_.path() + "/started"); });
    stop.request_stop();
    writeFile(tmp_.path() + "/go", "");
  });
  auto c = frameWith(*cache_, {stop.get_token(), std::nullopt}, "/f.mp4", 0, 320);
  ASSERT_FALSE(c);
  EXPECT_TRUE(c.error().HasCode("canceled")) << c.error().Message();
}

// Builds a small ID3v2.4 tag with a PNG cover and the title "Tune", to be put in front of sound
// data.
std::string id3WithCover(const std::string& png) {
  // ID3 sizes carry seven bits in each byte, leaving the top bit clear: 300 becomes 0, 0, 2, 44,
  // as 2 × 128 + 44 = 300.
  auto safe = [](uint32_t n) {
    return std::string{static_cast<char>(n >> 21 & 0x7f), static_cast<char>(n >> 14 & 0x7f),
                       static_cast<char>(n >> 7 & 0x7f), static_cast<char>(n & 0x7f)};
  };
  // The length is given because the literal holds NUL bytes, at which it would otherwise end. The
  // 13 bytes are the text encoding, the type "image/png" with its NUL, picture type 3 for a front
  // cover, and an empty description.
  std::string body = std::string("\x00image/png\0\x03\0", 13) + png;
  std::string fr = "APIC" + safe(static_cast<uint32_t>(body.size())) + std::string(2, '\0') + body;
  std::string title = std::string("\x03Tune", 5);
  fr += "TIT2" + safe(5) + std::string(2, '\0') + title;
  return "ID3" + std::string{4, 0, 0} + safe(static_cast<uint32_t>(fr.size())) + fr;
}

TEST_F(Stub, WithoutTheTools) {
  std::string mp3 = tmp_.path() + "/a.mp3";
  // The sound part is 16000 bytes long, header included. The expected 1000 ms corresponds to 128
  // kbit/s, 16000 × 8 / 128, so the bytes of the tag in front must not be counted.
  writeFile(mp3, id3WithCover(pngBytes(40, 20)) + std::string("\xff\xfb\x90\x44", 4) + std::string(16000 - 4, '\0'));
  auto f = mediaFactsWith(*cache_, {}, mp3);
  ASSERT_TRUE(f) << f.error().Message();
  EXPECT_EQ(f->Engine, "tags");
  EXPECT_EQ(f->Tags["title"], "Tune");
  EXPECT_EQ(f->DurationMs, 1000);
  // The literal is split after \x20 because the f of ftyp is a hex digit and would be read as part
  // of the escape.
  writeFile(tmp_.path() + "/a.mp4", std::string("\0\0\0\x20" "ftypisom", 12));
  auto film = mediaFactsWith(*cache_, {}, tmp_.path() + "/a.mp4");
  ASSERT_FALSE(film);
  // With no tags to fall back on, the error names the missing program, which callers can get at
  // through its type.
  ASSERT_NE(film.error().As<NoTool>(), nullptr);
  EXPECT_EQ(film.error().As<NoTool>()->Name(), "ffprobe");
  // The cover stands in for a frame; a file without one names ffmpeg.
  auto cover = frameWith(*cache_, {}, mp3, 0, 10);
  ASSERT_TRUE(cover) << cover.error().Message();
  // The 40 × 20 cover is shrunk to a longer side of 10, keeping its proportions.
  EXPECT_EQ((*cover)->W, 10);
  EXPECT_EQ((*cover)->H, 5);
  auto none = frameWith(*cache_, {}, tmp_.path() + "/a.mp4", 0, 10);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Message(), "This machine has no ffmpeg.");
}

TEST_F(Stub, PlatformEngineFirst) {
  std::string mp3 = tmp_.path() + "/a.mp3";
  writeFile(mp3, id3WithCover(pngBytes(4, 4)) + std::string("\xff\xfb\x90\x44", 4) + std::string(4000, '\0'));
  int calls = 0;
  nativeFacts = [&](const kelvo::childproc::Context&, const std::string& path) -> base::Result<Facts> {
    ++calls;
    // The film fails in the platform engine, to show that its error is not final.
    if (path.ends_with(".mp4")) return base::Err(ErrUnreadable());
    Facts f;
    f.Engine = "platform";
    // An empty title is there to be filled from the file, and a set artist to be left alone.
    f.Tags = {{"title", ""}, {"artist", "Own"}};
    return f;
  };
  // The picture is made as wide as the size received, so its width tells what was passed on.
  nativeFrame = [&](const kelvo::childproc::Context&, const std::string&, int64_t, int64_t maxPx)
      -> base::Result<std::shared_ptr<Image>> { return std::make_shared<Image>(static_cast<int>(maxPx), 1); };
  auto f = mediaFactsWith(*cache_, {}, mp3);
  auto film = mediaFactsWith(*cache_, {}, tmp_.path() + "/a.mp4");
  auto pic = frameWith(*cache_, {}, mp3, 0, 9000);
  // The engines are globals, and their functions refer to locals of this test. They are cleared
  // before the first ASSERT, since a failing one returns at once and would leave later tests
  // calling into a dead frame.
  nativeFacts = nullptr;
  nativeFrame = nullptr;
  ASSERT_TRUE(f);
  // The file's own tags fill what the platform left empty, and nothing else.
  EXPECT_EQ(f->Engine, "platform");
  EXPECT_EQ(f->Tags, (std::map<std::string, std::string>{{"title", "Tune"}, {"artist", "Own"}}));
  // The sound data would yield a duration, but only tags are merged, so the platform's 0 stays.
  EXPECT_EQ(f->DurationMs, 0);
  // A platform failure falls through to ffprobe, which is missing here.
  ASSERT_FALSE(film);
  EXPECT_EQ(film.error().Message(), "This machine has no ffprobe.");
  EXPECT_EQ(calls, 2);
  ASSERT_TRUE(pic);
  EXPECT_EQ((*pic)->W, 1600);
}

// Unknown codes come back unchanged, and so does PCM_S16LE, although its lower-case form is known.
TEST(Media, Names) {
  struct Case {
    std::string code, name;
  } cases[] = {{"aac", "AAC"},   {"MP4A", "AAC"},       {"h264", "H.264"},          {"hvc1", "HEVC"},
               {"vp09", "VP9"},  {"pcm_s16le", "PCM"}, {"PCM_S16LE", "PCM_S16LE"}, {"vorbis", "Vorbis"},
               {"prores", "prores"}, {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(codecName(c.code), c.name) << c.code;
  // Packs four characters with the first in the top byte, "avc1" as 0x61766331. The casts to
  // unsigned char keep a character above 127 from spreading its sign over the other bytes.
  auto code = [](const char* s) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24 | static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8 | static_cast<unsigned char>(s[3]);
  };
  EXPECT_EQ(fourCC(code("aac ")), "aac");
  EXPECT_EQ(fourCC(code("avc1")), "h264");
  EXPECT_EQ(fourCC(code(".mp3")), "mp3");
  EXPECT_EQ(fourCC(code("xyz ")), "xyz");
}

// Real ffmpeg on files it makes; tags and covers written by mutagen.
class Real : public testing::Test {
 protected:
  void SetUp() override {
    NEED_PACKAGES(base::testutil::Missing({{"ffmpeg", "ffmpeg"}, {"ffprobe", "ffmpeg"}}));
  }
  // Reports the command and its error output on failure and also returns the outcome, so that a
  // caller can stop with ASSERT_TRUE. Commands go through the shell, which is why callers put
  // paths in single quotes.
  bool sh(const std::string& cmd) {
    base::ProcessSpec spec;
    spec.argv = {"/bin/sh", "-c", cmd};
    auto r = base::RunProcess(spec);
    EXPECT_TRUE(r && r->Success()) << cmd << "\n" << (r ? r->stderr_data : r.error().Message());
    return r && r->Success();
  }
  base::testutil::TempDir tmp_;
};

TEST_F(Real, FilmFactsAndFrames) {
  std::string film = tmp_.path() + "/film.mp4";
  ASSERT_TRUE(sh("ffmpeg -v error -f lavfi -i testsrc=size=1920x1080:rate=30000/1001:duration=3 -c:v libx264 "
                 "-preset ultrafast -pix_fmt yuv420p '" + film + "'"));
  auto f = MediaFacts({}, film);
  ASSERT_TRUE(f) << f.error().Message();
  EXPECT_EQ(f->Engine, "ffprobe");
  EXPECT_EQ(f->W, 1920);
  EXPECT_EQ(f->H, 1080);
  EXPECT_DOUBLE_EQ(f->FPS, 29.97);
  EXPECT_EQ(f->VideoCodec, "h264");
  // A film lasts a whole number of frames: 90 frames of 1001/30000 s make 3003 ms, not 3000, hence
  // the margin.
  EXPECT_NEAR(static_cast<double>(f->DurationMs), 3000, 100);
  EXPECT_EQ(filmFactsLine(*f), "1920 × 1080 · H.264 · 29.97 fps · no sound");
  auto pic = Frame({}, film, 1500, 320);
  ASSERT_TRUE(pic) << pic.error().Message();
  EXPECT_EQ((*pic)->W, 320);
  // 1920 × 1080 is scaled by one sixth to fit 320.
  EXPECT_EQ((*pic)->H, 180);
}

TEST_F(Real, SoundFilesWithTags) {
  NEED_PACKAGES(base::testutil::MissingPythonModule("mutagen", "python3-mutagen"));
  NEED_PACKAGES(base::testutil::Missing("metaflac", "flac"));
  std::string cover = tmp_.path() + "/cover.png";
  writeFile(cover, pngBytes(64, 32));
  std::string tagger = tmp_.path() + "/tag.py";
  // The MP3 branch uses a different text encoding for each of its text frames. The FLAC branch
  // adds two front covers, the second of which is no picture, so the cover is found only if the
  // first one is taken.
  writeFile(tagger, R"(import sys
from mutagen.id3 import ID3, TIT2, TPE1, TRCK, APIC
from mutagen.flac import FLAC, Picture
from mutagen.wave import WAVE
kind, path, cover = sys.argv[1:4]
data = open(cover, 'rb').read()
if kind == 'mp3':
    t = ID3()
    t.add(TIT2(encoding=1, text='Song é'))
    t.add(TPE1(encoding=3, text='Band'))
    t.add(TRCK(encoding=0, text='3/12'))
    t.add(APIC(encoding=0, mime='image/png', type=3, desc='', data=data))
    t.save(path, v2_version=3)
elif kind == 'flac':
    f = FLAC(path)
    f['title'] = 'Song é'
    f['tracknumber'] = '3'
    for d in (data, b'second'):
        p = Picture(); p.type = 3; p.mime = 'image/png'; p.data = d
        f.add_picture(p)
    f.save()
else:
    w = WAVE(path); w.add_tags(); w.tags.add(TIT2(encoding=3, text='Song é')); w.save()
)");
  for (std::string kind : {"mp3", "flac", "wav"}) {
    std::string path = tmp_.path() + "/a." + kind;
    ASSERT_TRUE(sh("ffmpeg -v error -f lavfi -i sine=frequency=440:sample_rate=44100:duration=10 -ac 2 " +
                   std::string(kind == "mp3" ? "-b:a 128k " : "") + "'" + path + "'"));
    ASSERT_TRUE(sh("/usr/bin/python3 '" + tagger + "' " + kind + " '" + path + "' '" + cover + "'"));
    auto probe = MediaFacts({}, path);
    ASSERT_TRUE(probe) << kind << " " << probe.error().Message();
    auto tags = tagFacts(path);
    if (kind == "wav") {
      // mutagen writes the tag after the data chunk; the tag reader knows the sound only.
      ASSERT_TRUE(tags);
      EXPECT_EQ(tags->AudioCodec, "pcm");
      EXPECT_EQ(tags->SampleRate, 44100);
      EXPECT_EQ(tags->Channels, 2);
      EXPECT_NEAR(static_cast<double>(tags->DurationMs), 10000, 1);
      continue;
    }
    ASSERT_TRUE(tags) << kind;
    EXPECT_EQ(tags->Tags["title"], "Song é") << kind;
    EXPECT_EQ(tags->Tags["title"], probe->Tags["title"]) << kind;
    // The track is kept as the file writes it, with the total in the MP3 and without it in the
    // FLAC.
    EXPECT_EQ(tags->Tags["track"], kind == "mp3" ? "3/12" : "3") << kind;
    EXPECT_EQ(tags->SampleRate, probe->SampleRate) << kind;
    EXPECT_EQ(tags->Channels, probe->Channels) << kind;
    // MP3 sound comes in whole frames with padding from the encoder, so two ways of measuring it
    // may differ by some milliseconds.
    EXPECT_NEAR(static_cast<double>(tags->DurationMs), static_cast<double>(probe->DurationMs), 150) << kind;
    EXPECT_TRUE(probe->Cover) << kind;
    auto pic = tagCover(path, 16);
    ASSERT_TRUE(pic) << kind;
    EXPECT_EQ(pic->W, 16);
    EXPECT_EQ(pic->H, 8);
    // ffmpeg offers an attached cover as a video stream, so a sound file yields a frame as well.
    auto viaFfmpeg = Frame({}, path, 0, 32);
    ASSERT_TRUE(viaFfmpeg) << kind << " " << viaFfmpeg.error().Message();
    EXPECT_EQ((*viaFfmpeg)->W, 32);
  }
  {
    base::ProcessSpec spec;
    spec.argv = {Tool("metaflac"), "--show-total-samples", "--show-sample-rate", tmp_.path() + "/a.flac"};
    auto r = base::RunProcess(spec);
    ASSERT_TRUE(r && r->Success());
    auto lines = base::text::Split(r->stdout_data, '\n');
    int64_t total = std::atoll(std::string(lines[0]).c_str()), rate = std::atoll(std::string(lines[1]).c_str());
    // Sample count and rate are printed in the order of the options. The product is taken before
    // the division, so no whole second is lost: 441000 × 1000 / 44100 = 10000.
    EXPECT_EQ(tagFacts(tmp_.path() + "/a.flac")->DurationMs, total * 1000 / rate);
  }
}

}  // namespace
}  // namespace dravo::preview
