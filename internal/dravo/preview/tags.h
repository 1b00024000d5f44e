#pragma once

// Facts and covers of MP3, FLAC and WAVE files without outside programs: the first 16 MiB
// are read once and walked with every length checked against the bytes at hand.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "internal/dravo/preview/media.h"

namespace dravo::preview {

inline constexpr int64_t tagHeadMax = int64_t{16} << 20;

struct tagHead {
  std::string data;
  int64_t size = 0;  // of the whole file
  bool ok = false;
};
// At most limit bytes from the start of a regular file.
tagHead readHead(const std::string& path, int64_t limit);

std::optional<Facts> tagFacts(const std::string& path);
// The same over a head already read; size is the whole file's.
std::optional<Facts> tagFactsOf(std::string_view data, int64_t size);
// The embedded cover of an ID3 or FLAC file, decoded and fitted.
std::shared_ptr<Image> tagCover(const std::string& path, int64_t maxPx);
// The cover's bytes, undecoded; empty when there is none.
std::string tagCoverBytes(std::string_view data);

// Where the tag ends. pic, when given and still empty, receives the first picture.
size_t id3Tags(std::string_view b, Facts& f, std::string* pic);
std::string id3Text(uint8_t enc, std::string_view b);
std::string_view skipID3String(uint8_t enc, std::string_view b);
void mp3Duration(std::string_view b, int64_t size, Facts& f);
void flacTags(std::string_view b, Facts& f, std::string* pic);
void vorbisComments(std::string_view b, Facts& f);
void wavFacts(std::string_view b, Facts& f);

}  // namespace dravo::preview
