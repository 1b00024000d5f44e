/*
 * Answers offset, line and UTF-16 questions by walking a rope, and edits a shared document by
 * putting a new root in place of the old one. Snapshot copies root and version together under the
 * shared lock, so a reader never pairs one state's text with another's number. Edits hold the
 * exclusive lock while they change both, and a successful edit raises the version by one.
 */
#include "vexa/ui/textbuffer.h"

#include <algorithm>
#include <mutex>

#include "base/utf8.h"

namespace vexa::ui {

namespace {

// Every invalid byte becomes U+FFFD, one for one.
std::string valid(std::string s) {
  if (base::utf8::Valid(s)) return s;
  std::string out;
  out.reserve(s.size() + 8);
  std::string_view rest = s;
  while (!rest.empty()) {
    auto d = base::utf8::Decode(rest);
    if (d.valid) out.append(rest.substr(0, d.size));
    else base::utf8::Append(out, base::utf8::kReplacement);
    // Steps at least one byte, so the loop ends even if a decode reports size 0.
    rest.remove_prefix(d.size ? d.size : 1);
  }
  return out;
}

}  // namespace

TextSnapshot TextSnapshot::Of(std::string_view s) { return TextSnapshot(rope::Build(s), 0); }

std::string TextSnapshot::String() const {
  std::string out;
  rope::Read(root_, 0, ByteLen(), out);
  return out;
}

std::string TextSnapshot::Slice(int64_t start, int64_t end) const {
  if (start > end) std::swap(start, end);
  int64_t n = Len();
  start = std::clamp<int64_t>(start, 0, n);
  end = std::clamp<int64_t>(end, 0, n);
  std::string out;
  if (start < end) rope::Read(root_, byteOf(start), byteOf(end), out);
  return out;
}

int64_t TextSnapshot::UTF16Offset(int64_t index) const { return rope::Prefix(root_, byteOf(index)).Units; }

int64_t TextSnapshot::RuneOffset(int64_t units) const {
  return rope::RuneOfUnit(root_, std::clamp<int64_t>(units, 0, UTF16Len()));
}

// Both ends round down to a character's start. In "a", an emoji and "b", units 1 to 2 both land on
// code point 1, so the text is empty and the range is {1, 1}.
std::pair<std::string, platform::TextRange> TextSnapshot::TextForRange(platform::TextRange r) const {
  int64_t a = RuneOffset(std::min(r.Start, r.End)), z = RuneOffset(std::max(r.Start, r.End));
  return {valid(Slice(a, z)),
          platform::TextRange{static_cast<int>(UTF16Offset(a)), static_cast<int>(UTF16Offset(z))}};
}

std::pair<int64_t, std::optional<base::Error>> TextSnapshot::WriteTo(const rope::Writer& w) const {
  return rope::WriteTo(root_, w);
}

std::pair<int64_t, int64_t> TextSnapshot::LineRange(int64_t line) const {
  int64_t feeds = LineCount() - 1;
  line = std::clamp<int64_t>(line, 0, feeds);
  int64_t start = rope::Prefix(root_, rope::LineStart(root_, line)).Runes;
  int64_t end = line < feeds ? rope::Prefix(root_, rope::LineStart(root_, line + 1)).Runes - 1 : Len();
  return {start, end};
}

std::string TextSnapshot::Line(int64_t line) const {
  auto [a, z] = LineRange(line);
  return Slice(a, z);
}

int64_t TextSnapshot::LineAt(int64_t index) const { return rope::Prefix(root_, byteOf(index)).Lines; }

TextSnapshot TextBuffer::Snapshot() const {
  std::shared_lock lock(mu_);
  return TextSnapshot(root_, version_);
}

// The rope is built before Restore takes the lock. The 0 is never published, since Restore reads
// only the root.
void TextBuffer::Set(std::string_view s) { Restore(TextSnapshot(rope::Build(s), 0)); }

void TextBuffer::Restore(const TextSnapshot& s) {
  std::unique_lock lock(mu_);
  root_ = s.root();
  // The snapshot's own version is not brought back, as one number could then stand for two texts.
  version_++;
}

void TextBuffer::Replace(int64_t start, int64_t end, std::string_view s) {
  std::unique_lock lock(mu_);
  root_ = rope::Replace(root_, start, end, s);
  version_++;
}

platform::TextRange TextBuffer::ReplaceUTF16(platform::TextRange r, std::string_view s) {
  std::unique_lock lock(mu_);
  // Built from the fields directly: calling Snapshot() would lock mu_ again on the same thread.
  TextSnapshot now(root_, version_);
  int64_t a = now.RuneOffset(std::min(r.Start, r.End)), z = now.RuneOffset(std::max(r.Start, r.End));
  platform::TextRange done{static_cast<int>(now.UTF16Offset(a)), static_cast<int>(now.UTF16Offset(z))};
  root_ = rope::Replace(root_, a, z, s);
  version_++;
  return done;
}

std::pair<TextSnapshot, bool> TextBuffer::compareRestore(const TextSnapshot& before, rope::NodeRef root) {
  std::unique_lock lock(mu_);
  // The version catches a root that was replaced and later restored.
  if (root_ != before.root() || version_ != before.Version()) return {TextSnapshot(root_, version_), false};
  root_ = std::move(root);
  version_++;
  return {TextSnapshot(root_, version_), true};
}

}  // namespace vexa::ui
