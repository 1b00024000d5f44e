/*
 * Decides what kind of file a preview shows from its name and leading bytes. Sniff compares the
 * bytes with known signatures, ByName looks up the extension, and Detect weighs the two, falling
 * back to IsText when neither knows. Kind::File serves throughout as the answer for "not known",
 * which lets the next source decide. The UTF-16 decoder serves both as a test on a possibly cut
 * head and as a strict conversion of a whole text.
 */
#include "internal/dravo/preview/kind.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <utility>

#include "base/textutil.h"
#include "base/utf8.h"

namespace dravo::preview {

namespace {

// Indexed by the numeric value of Kind, so the order must follow the enum, and a new kind also
// needs the upper limit in String raised.
constexpr std::array<std::string_view, 15> kindNames = {
    "File",         "Text",  "Markdown", "HTML page", "Image", "Animation", "SVG drawing", "PDF document",
    "Video",        "Audio", "Table",    "JSON",      "Archive", "Font",    "Binary"};

// The extensions are in lower case with their dot, the form ByName compares after lowering the
// name. The array size is written out: adding an entry without raising it doesn't compile.
constexpr std::array<std::pair<std::string_view, Kind>, 65> byExt = {{
    {".md", Kind::Markdown},   {".markdown", Kind::Markdown}, {".mdown", Kind::Markdown},
    {".mkd", Kind::Markdown},  {".mdx", Kind::Markdown},      {".html", Kind::HTML},
    {".htm", Kind::HTML},      {".xhtml", Kind::HTML},        {".png", Kind::Image},
    {".jpg", Kind::Image},     {".jpeg", Kind::Image},        {".webp", Kind::Image},
    {".bmp", Kind::Image},     {".tif", Kind::Image},         {".tiff", Kind::Image},
    {".heic", Kind::Image},    {".heif", Kind::Image},        {".avif", Kind::Image},
    {".ico", Kind::Image},     {".jxl", Kind::Image},         {".ppm", Kind::Image},
    {".pgm", Kind::Image},     {".pnm", Kind::Image},         {".pbm", Kind::Image},
    {".gif", Kind::Animation}, {".svg", Kind::SVG},           {".pdf", Kind::PDF},
    {".mp4", Kind::Video},     {".m4v", Kind::Video},         {".mov", Kind::Video},
    {".mkv", Kind::Video},     {".webm", Kind::Video},        {".avi", Kind::Video},
    {".mp3", Kind::Audio},     {".m4a", Kind::Audio},         {".aac", Kind::Audio},
    {".flac", Kind::Audio},    {".wav", Kind::Audio},         {".ogg", Kind::Audio},
    {".oga", Kind::Audio},     {".opus", Kind::Audio},        {".aiff", Kind::Audio},
    {".aif", Kind::Audio},     {".wma", Kind::Audio},         {".csv", Kind::Table},
    {".tsv", Kind::Table},     {".json", Kind::JSON},         {".geojson", Kind::JSON},
    {".jsonc", Kind::JSON},    {".zip", Kind::Archive},       {".tar", Kind::Archive},
    {".tgz", Kind::Archive},   {".gz", Kind::Archive},        {".jar", Kind::Archive},
    {".7z", Kind::Archive},    {".rar", Kind::Archive},       {".xz", Kind::Archive},
    {".bz2", Kind::Archive},   {".zst", Kind::Archive},       {".tbz2", Kind::Archive},
    {".txz", Kind::Archive},   {".ttf", Kind::Font},          {".otf", Kind::Font},
    {".ttc", Kind::Font},      {".otc", Kind::Font},
}};

constexpr std::array<std::string_view, 4> archiveSuffixes = {".tar.gz", ".tar.bz2", ".tar.xz",
                                                             ".tar.zst"};
constexpr std::array<std::string_view, 8> inProcessReads = {".png", ".jpg", ".jpeg", ".gif",
                                                            ".webp", ".bmp", ".tif", ".tiff"};
// Format names, not extensions: no dot, and "jpeg" matches where "jpg" doesn't.
constexpr std::array<std::string_view, 5> directFormats = {"png", "jpeg", "gif", "webp", "bmp"};

bool starts(std::string_view b, std::string_view prefix) { return b.starts_with(prefix); }

bool fourAt(std::string_view b, size_t off, std::string_view what) {
  // The length is tested first because substr throws when the offset lies past the end. Despite
  // the name, the text may have any length; the tar check passes five characters.
  return b.size() >= off + what.size() && b.substr(off, what.size()) == what;
}

template <size_t N>
bool oneOf(std::string_view s, const std::array<std::string_view, N>& set) {
  return std::find(set.begin(), set.end(), s) != set.end();
}

}  // namespace

std::string_view String(Kind k) {
  int i = static_cast<int>(k);
  if (i < 1 || i > 14) return kindNames[0];
  return kindNames[static_cast<size_t>(i)];
}

std::string_view extOf(std::string_view name) {
  size_t slash = name.rfind('/');
  // Directories are cut off first, so the dot in "conf.d/hosts" isn't taken for an extension. A
  // leading dot counts: ".profile" is its own extension. The result points into name and lives no
  // longer than it.
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  size_t dot = last.rfind('.');
  if (dot == std::string_view::npos) return {};
  return last.substr(dot);
}

Kind ByName(std::string_view name) {
  // Kept in a variable because ext below is a view into it.
  std::string lower = base::text::ToLowerASCII(name);
  for (std::string_view s : archiveSuffixes) {
    if (std::string_view(lower).ends_with(s)) return Kind::Archive;
  }
  std::string_view ext = extOf(lower);
  if (ext.empty()) return Kind::File;
  for (const auto& [e, k] : byExt) {
    if (e == ext) return k;
  }
  return Kind::File;
}

namespace {

// UTF-16 with a byte-order mark, as UTF-8; none when a unit is no text (U+0000 or a lone
// surrogate). With cut, units cut off by the end of b are left out rather than refused.
std::optional<std::string> utf16(std::string_view b, bool cut) {
  if (b.size() < 2) return std::nullopt;
  const auto u = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  bool little;
  if (u(0) == 0xff && u(1) == 0xfe) {
    little = true;
  } else if (u(0) == 0xfe && u(1) == 0xff) {
    little = false;
  } else {
    return std::nullopt;
  }
  const auto unit = [&](size_t i) -> char32_t {
    // Puts the two bytes in order by the mark: after FF FE, the bytes 41 00 make 0x0041, the
    // letter A.
    return little ? static_cast<char32_t>(u(i) | u(i + 1) << 8) : static_cast<char32_t>(u(i) << 8 | u(i + 1));
  };
  std::string out;
  out.reserve(b.size());
  size_t i = 2;
  for (; i + 1 < b.size(); i += 2) {
    char32_t c = unit(i);
    // A low surrogate is valid only after a high one, which the branch below consumes together
    // with it, so one met here stands alone.
    if (c == 0 || (c >= 0xdc00 && c <= 0xdfff)) return std::nullopt;
    if (c >= 0xd800 && c <= 0xdbff) {
      // A pair needs four bytes from i. When they run past the end, a cut head keeps what was
      // decoded so far, while a whole text is refused.
      if (i + 3 >= b.size()) {
        if (cut) break;
        return std::nullopt;
      }
      char32_t low = unit(i + 2);
      if (low < 0xdc00 || low > 0xdfff) return std::nullopt;
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra
      // step of two then skips the low half, and the loop's own step skips the high one.
      c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
      i += 2;
    }
    base::utf8::Append(out, c);
  }
  // An odd byte is left over after the last unit, which a whole text can't have. A mark with
  // nothing after it passes and gives an empty string.
  if (i < b.size() && !cut && (b.size() - i) % 2 != 0) return std::nullopt;
  return out;
}

}  // namespace

bool IsUTF16(std::string_view b) { return utf16(b, true).has_value(); }

std::optional<std::string> FromUTF16(std::string_view b) { return utf16(b, false); }

// The first signature that matches wins, so the order of the tests matters. File means the bytes
// settle nothing, and Detect then turns to the name.
Kind Sniff(std::string_view b) {
  auto u = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  if (b.size() >= 5 && starts(b, "%PDF-")) return Kind::PDF;
  // Before the sound formats: the mark FF FE also begins an MPEG audio frame. Text whatever
  // the name says: the table, tree, markdown and drawing screens read UTF-8 bytes, while the
  // source view shows UTF-16 decoded.
  if (IsUTF16(b)) return Kind::Text;
  if (starts(b, std::string_view("\x89PNG\r\n\x1a\n", 8))) return Kind::Image;
  if (starts(b, "\xff\xd8\xff")) return Kind::Image;
  // Two letters are a weak signature, so the low byte of the header size at offset 14 is tested
  // too; 40 is the common value, and 12 and 124 are the limits accepted.
  if (b.size() >= 15 && starts(b, "BM") && u(14) >= 12 && u(14) <= 124) return Kind::Image;
  // The explicit lengths keep the zero bytes. Without them a literal would end at its first zero,
  // and the last one would become an empty prefix that matches any input.
  if (starts(b, std::string_view("II*\0", 4)) || starts(b, std::string_view("MM\0*", 4)) ||
      starts(b, std::string_view("\0\0\1\0", 4))) {
    return Kind::Image;
  }
  if (starts(b, "GIF87a") || starts(b, "GIF89a")) return Kind::Animation;
  if (b.size() >= 12 && starts(b, "RIFF")) {
    std::string_view t = b.substr(8, 4);
    if (t == "WEBP") return Kind::Image;
    if (t == "WAVE") return Kind::Audio;
    if (t == "AVI ") return Kind::Video;
  }
  // In this container the brand follows "ftyp" and tells pictures and sound from film; a brand in
  // neither list counts as video.
  if (b.size() >= 12 && fourAt(b, 4, "ftyp")) {
    static constexpr std::array<std::string_view, 9> pictures = {
        "avif", "avis", "heic", "heix", "heim", "heis", "hevc", "mif1", "msf1"};
    static constexpr std::array<std::string_view, 3> sounds = {"M4A ", "M4B ", "M4P "};
    std::string_view brand = b.substr(8, 4);
    if (oneOf(brand, pictures)) return Kind::Image;
    if (oneOf(brand, sounds)) return Kind::Audio;
    return Kind::Video;
  }
  if (starts(b, "\x1a\x45\xdf\xa3")) return Kind::Video;
  if (starts(b, "ID3") || starts(b, "fLaC") || starts(b, "OggS") ||
      (b.size() >= 12 && starts(b, "FORM") && fourAt(b, 8, "AIFF"))) {
    return Kind::Audio;
  }
  // An MPEG frame starts with eleven set bits, and the two layer bits must not both be zero: FF FB
  // passes, while FF F1, an ADTS AAC header, doesn't and is left to the name.
  if (b.size() >= 2 && u(0) == 0xff && (u(1) & 0xe0) == 0xe0 && (u(1) & 6) != 0) return Kind::Audio;
  // The xz literal is written in two pieces because the 7 after \xfd would otherwise be read as
  // another hex digit. The tar mark sits at offset 257, so it needs a head at least that long.
  if (starts(b, "PK\x03\x04") || starts(b, "PK\x05\x06") || starts(b, "\x1f\x8b") ||
      starts(b, "7z\xbc\xaf\x27\x1c") || starts(b, "Rar!\x1a\x07") ||
      starts(b, std::string_view("\xfd" "7zXZ\0", 6)) || starts(b, "BZh") ||
      starts(b, "\x28\xb5\x2f\xfd") || (b.size() >= 263 && fourAt(b, 257, "ustar"))) {
    return Kind::Archive;
  }
  // The zero at byte 4 keeps plain text out: "true story" starts like a font but has a space
  // there. Fewer than 12 bytes can't hold the font's header, so the name decides.
  if (b.size() >= 5 && b[4] == 0 &&
      (starts(b, std::string_view("\0\1\0\0", 4)) || starts(b, "OTTO") || starts(b, "true") ||
       starts(b, "ttcf"))) {
    return b.size() >= 12 ? Kind::Font : Kind::File;
  }
  // An XML declaration alone isn't enough; "<svg" must appear within the first 1024 bytes.
  if ((starts(b, "<?xml") || starts(b, "<svg")) &&
      b.substr(0, 1024).find("<svg") != std::string_view::npos) {
    return Kind::SVG;
  }
  return Kind::File;
}

// Known bytes normally beat the name, so PDF bytes named "a.png" are a PDF.
Kind Detect(std::string_view name, std::string_view head) {
  Kind k = Sniff(head);
  Kind n = ByName(name);
  if (k != Kind::File) {
    if (n == Kind::File || n == k) return k;
    auto pair = [&](Kind a, Kind b) { return (k == a && n == b) || (k == b && n == a); };
    // Here the name is the better witness, since the kinds share containers or formats: an MP4
    // with a general brand named "song.m4a" is sniffed as Video but shown as Audio.
    if (pair(Kind::Video, Kind::Audio) || pair(Kind::Image, Kind::Animation)) return n;
    return k;
  }
  // Formats without a signature, such as markdown, CSV and JSON, are recognized here by name.
  if (n != Kind::File) return n;
  return IsText(head) ? Kind::Text : Kind::Binary;
}

bool IsText(std::string_view b) {
  if (b.find('\0') != std::string_view::npos) return false;
  // A character cut by the head's limit still counts as text.
  for (size_t cut = 0; cut <= 4 && cut <= b.size(); ++cut) {
    if (base::utf8::Valid(b.substr(0, b.size() - cut))) return true;
  }
  return false;
}

// ByName gives both .csv and .tsv the kind Table, so the separator has to be told from the
// extension again.
bool IsTSV(std::string_view name) { return base::text::ToLowerASCII(extOf(name)) == ".tsv"; }

bool inProcessRead(std::string_view ext) { return oneOf(base::text::ToLowerASCII(ext), inProcessReads); }

bool directFormat(std::string_view format) { return oneOf(format, directFormats); }

}  // namespace dravo::preview
