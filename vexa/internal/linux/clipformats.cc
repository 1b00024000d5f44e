#include "vexa/internal/linux/clipformats.h"

#include <algorithm>

#include "base/textutil.h"

namespace vexa::gtkb {

namespace {

constexpr std::string_view kUTF8String = "UTF8_STRING", kLatin1String = "STRING", kPlainUTF8 = "text/plain;charset=utf-8";

bool has(const std::vector<std::string>& v, std::string_view s) { return std::find(v.begin(), v.end(), s) != v.end(); }

void addOnce(std::vector<std::string>& v, std::string_view s) {
  if (!has(v, s)) v.emplace_back(s);
}

bool isUTF8Plain(std::string_view t) {
  std::string l = base::text::ToLowerASCII(t);
  l.erase(std::remove(l.begin(), l.end(), ' '), l.end());
  return l == kPlainUTF8 || l == "text/plain;charset=utf8";
}

bool isImage(std::string_view t) { return t.starts_with("image/"); }

// Web browsers mark a dragged or copied link with these beside its URI list.
bool fromBrowser(const std::vector<std::string>& targets) {
  return has(targets, "_NETSCAPE_URL") || has(targets, "text/x-moz-url");
}

std::vector<std::string_view> lines(std::string_view s) {
  std::vector<std::string_view> out;
  for (auto l : base::text::Split(s, '\n')) {
    l = base::text::TrimSpace(l);
    if (!l.empty()) out.push_back(l);
  }
  return out;
}

std::string joinLines(const std::vector<std::string_view>& ls, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < ls.size(); i++) {
    if (i > 0) out += sep;
    out += ls[i];
  }
  return out;
}

std::string latin1ToUTF8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

const base::Error& ErrClipTooLarge() {
  static const base::Error& e = *new base::Error("vexa: clipboard representation exceeds 64 MiB");
  return e;
}

std::vector<std::string> targetsOfFormat(std::string_view format) {
  if (format == transfer::kText) return {std::string(format), std::string(kUTF8String), std::string(kPlainUTF8)};
  if (format == transfer::kFileList) return {std::string(format), std::string(kGnomeFiles), std::string(transfer::kURIList)};
  return {std::string(format)};
}

std::vector<std::string> targetsOfData(const transfer::Data& data, bool session) {
  std::vector<std::string> out;
  for (const auto& f : data.Formats()) {
    if (f == kSessionFormat) continue;
    for (const auto& t : targetsOfFormat(f)) addOnce(out, t);
  }
  if (session) addOnce(out, kSessionFormat);
  return out;
}

std::string formatOfTarget(std::string_view t) {
  if (t.empty() || t.find_first_of(std::string_view("\0\r\n", 3)) != std::string_view::npos) return {};
  static constexpr std::string_view ignored[] = {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE",
                                                 "INSERT_SELECTION", "INSERT_PROPERTY", "TEXT", "COMPOUND_TEXT",
                                                 kSessionFormat};
  for (auto i : ignored) {
    if (t == i) return {};
  }
  if (t == kUTF8String || t == kLatin1String || t == transfer::kText || isUTF8Plain(t)) return std::string(transfer::kText);
  if (t == kGnomeFiles) return std::string(transfer::kFileList);
  return std::string(t);
}

offeredFormats formatsOfTargets(const std::vector<std::string>& targets) {
  offeredFormats o;
  bool browser = fromBrowser(targets);
  for (const auto& t : targets) {
    std::string f = formatOfTarget(t);
    if (f.empty()) continue;
    if (f == transfer::kFileList || (f == transfer::kURIList && !browser)) {
      o.hasFiles = true;
      addOnce(o.formats, transfer::kFileList);
      addOnce(o.formats, transfer::kURIList);
      continue;
    }
    addOnce(o.formats, f);
    if (isImage(f)) addOnce(o.formats, "image/png");
  }
  return o;
}

std::vector<std::string> readOrder(std::string_view format, const std::vector<std::string>& targets) {
  std::vector<std::string_view> first;
  if (format == transfer::kText) {
    first = {kUTF8String, kPlainUTF8, transfer::kText, kLatin1String};
  } else if (format == transfer::kFileList) {
    first = {transfer::kFileList, kGnomeFiles, transfer::kURIList};
  } else if (format == transfer::kURIList) {
    first = {transfer::kURIList, transfer::kFileList, kGnomeFiles};
  } else {
    first = {format};
  }
  std::vector<std::string> out;
  for (auto f : first) {
    if (has(targets, f)) addOnce(out, f);
  }
  for (const auto& t : targets) {
    std::string f = formatOfTarget(t);
    if (f.empty()) continue;
    if (f == format || (format == "image/png" && isImage(t))) addOnce(out, t);
  }
  return out;
}

bool needsImageConversion(std::string_view format, std::string_view target) {
  return format == "image/png" && target != "image/png" && isImage(target);
}

base::Result<std::string> bytesFromTarget(std::string_view format, std::string_view target, std::string bytes) {
  if (bytes.size() > kMaxClipRepresentation) return base::Err(ErrClipTooLarge());
  if (format == transfer::kText && target == kLatin1String) return latin1ToUTF8(bytes);
  if (target == kGnomeFiles) {
    auto ls = lines(bytes);
    if (!ls.empty()) ls.erase(ls.begin());  // "copy" or "cut"
    return joinLines(ls, "\r\n");
  }
  if (format == transfer::kFileList && target == transfer::kURIList) {
    std::vector<std::string_view> files;
    for (auto l : lines(bytes)) {
      if (base::text::ToLowerASCII(l.substr(0, 5)) == "file:") files.push_back(l);
    }
    if (files.empty()) return base::Err(transfer::ErrFormat());
    return joinLines(files, "\r\n");
  }
  return bytes;
}

base::Result<std::string> bytesForTarget(const transfer::Data& data, std::string_view target, std::string_view session) {
  if (target == kSessionFormat) return std::string(session);
  if (target == kGnomeFiles) {
    auto b = data.Read(transfer::kFileList);
    if (!b) return base::Err(b.error());
    return "copy\n" + joinLines(lines(*b), "\n");
  }
  if (target == transfer::kURIList) {
    auto b = data.Read(transfer::kURIList);
    if (!b && b.error().Is(transfer::ErrFormat())) return data.Read(transfer::kFileList);
    return b;
  }
  std::string f = formatOfTarget(target);
  if (f.empty()) return base::Err(transfer::ErrFormat());
  return data.Read(f);
}

}  // namespace vexa::gtkb
