/*
 * Turns a proposed edit into length-prefixed bytes, hashes those bytes, and decides whether the
 * edit may be drawn. Canonical and Digest share one writer and differ only in the sink they pass
 * it, so the string and the hash can't drift apart. JSON is decoded into wire structs that keep
 * raw bytes and then moved into EditBody, so Showable and the digest both work on what was sent.
 */
#include "internal/integration/editbody.h"

#include <algorithm>

#include "base/sha256.h"
#include "internal/invisible/invisible.h"

namespace kelvo::integration {
namespace {

constexpr std::string_view kMagic = "kelvo-edit-v1\n";

// The canonical form goes to a sink: a string for Canonical, the hash for Digest, so that
// digesting a large edit copies none of its texts.
template <class Sink>
void writeField(Sink& sink, std::string_view bytes) {
  // The length comes before the bytes, so a comma or colon inside a text can't pass for a
  // separator: "a,b" is written as 3:a,b,.
  sink(std::to_string(bytes.size()));
  sink(":");
  sink(bytes);
  sink(",");
}

template <class Sink>
void writeCanonical(const EditBody& b, Sink& sink) {
  sink(kMagic);
  writeField(sink, b.Tool);
  writeField(sink, b.Path);
  writeField(sink, std::to_string(b.Hunks.size()));
  for (const EditHunk& h : b.Hunks) {
    writeField(sink, h.Old);
    writeField(sink, h.New);
    writeField(sink, h.ReplaceAll ? "1" : "0");
  }
}

// A text as sent: escapes decoded, every other byte kept (invalid UTF-8 included).
struct wireText {
  std::string bytes;
};

base::Status ReadJSON(base::json::Decoder& d, wireText& v) {
  if (d.Peek() != '"') {
    // The mismatch is recorded in the decoder and the returned status stays OK, yet Unmarshal
    // fails on it, as the tests show.
    d.TypeError("string");
    return {};
  }
  v.bytes = base::json::UnquoteKeepingBytes(d.Skip());
  return {};
}

struct wireHunk {
  wireText Old, New;
  bool ReplaceAll = false;
};
BASE_JSON_FIELDS(wireHunk, (Old, "old"), (New, "new"), (ReplaceAll, "replace_all"))

struct wireBody {
  wireText Tool, Path;
  std::vector<wireHunk> Hunks;
};
BASE_JSON_FIELDS(wireBody, (Tool, "tool"), (Path, "path"), (Hunks, "hunks"))

}  // namespace

std::string EditBody::Canonical() const {
  std::string out;
  // Only an estimate: the 32s leave room for lengths, separators and flags, and append grows the
  // string if they fall short.
  size_t n = kMagic.size() + Tool.size() + Path.size() + 32;
  for (const EditHunk& h : Hunks) n += h.Old.size() + h.New.size() + 32;
  out.reserve(n);
  auto sink = [&](std::string_view s) { out.append(s); };
  writeCanonical(*this, sink);
  return out;
}

std::string EditBody::Digest() const {
  base::Sha256 h;
  auto sink = [&](std::string_view s) { h.Write(s); };
  writeCanonical(*this, sink);
  return h.HexSum();
}

int64_t EditBody::Size() const {
  int64_t n = int64_t(Path.size());
  for (const EditHunk& h : Hunks) n += int64_t(h.Old.size() + h.New.size());
  return n;
}

int64_t textLines(std::string_view text) {
  // Just one line feed goes: "a\n\n" becomes "a\n" and counts 2, while "\n" becomes empty and
  // counts 0.
  if (text.ends_with('\n')) text.remove_suffix(1);
  if (text.empty()) return 0;
  return int64_t(std::count(text.begin(), text.end(), '\n')) + 1;
}

int64_t EditBody::Lines() const {
  int64_t n = 0;
  for (const EditHunk& h : Hunks) n += textLines(h.Old) + textLines(h.New);
  return n;
}

bool editTextShown(std::string_view text) {
  return invisible::PrintableText(text) && text.find("\xEF\xBF\xBD") == std::string_view::npos;
}

bool EditBody::Showable() const {
  if (std::find(EditTools.begin(), EditTools.end(), Tool) == EditTools.end()) return false;
  if (Path.empty() || Path[0] != '/' || !invisible::Printable(Path)) return false;
  // Must come before the Write rule, which reads Hunks[0].
  if (Hunks.empty() || Hunks.size() > kMaxEditHunks) return false;
  const bool multi = Tool == "MultiEdit";
  if (!multi && Hunks.size() != 1) return false;
  if (Size() > kMaxEditBytes) return false;
  if (Tool == "Write" && (!Hunks[0].Old.empty() || Hunks[0].ReplaceAll)) return false;
  for (const EditHunk& h : Hunks) {
    if (!editTextShown(h.Old) || !editTextShown(h.New)) return false;
    // An Edit with both texts empty still passes; the rule is for MultiEdit alone.
    if (multi && h.Old.empty() && h.New.empty()) return false;
  }
  return true;
}

base::Status ReadJSON(base::json::Decoder& d, EditBody& v) {
  if (d.Peek() != '{') {
    d.TypeError("EditBody");
    return {};
  }
  std::string_view text = d.Skip();
  wireBody w;
  // Decoding goes to a local first, so a failed read leaves v as it was, while a good one replaces
  // every field, absent members becoming empty.
  if (auto st = base::json::UnmarshalValid(text, w); !st) {
    d.SaveError(st.error());
    return {};
  }
  v.Tool = std::move(w.Tool.bytes);
  v.Path = std::move(w.Path.bytes);
  v.Hunks.clear();
  v.Hunks.reserve(w.Hunks.size());
  for (wireHunk& h : w.Hunks) {
    v.Hunks.push_back({std::move(h.Old.bytes), std::move(h.New.bytes), h.ReplaceAll});
  }
  return {};
}

}  // namespace kelvo::integration
