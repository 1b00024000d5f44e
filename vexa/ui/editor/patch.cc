#include "vexa/ui/editor/patch.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/format.h"
#include "base/textutil.h"
// Before the editor state, whose class editor hides the namespace name inside it.
#include "vexa/ui/editor/languages.h"
#include "vexa/ui/editor/diffview.h"

namespace vexa::editor {

namespace {

bool starts(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string_view dropCR(std::string_view s) {
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

std::string_view dropPrefix(std::string_view s, std::string_view p) { return starts(s, p) ? s.substr(p.size()) : s; }

// The length of the double-quoted literal at the start of s, or 0 when there is none.
size_t quotedLength(std::string_view s) {
  if (s.empty() || s[0] != '"') return 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (s[i] == '"') return i + 1;
  }
  return 0;
}

std::optional<std::string> unquoted(std::string_view s) {
  if (s.size() < 2 || s.front() != '"' || quotedLength(s) != s.size()) return std::nullopt;
  return base::Unquote(s.substr(1, s.size() - 2));
}

base::Result<int64_t> decimal(std::string_view s) {
  // Every hunk header holds two or four: the usual few digits are read by hand.
  if (!s.empty() && s.size() <= 18) {
    int64_t v = 0;
    bool digits = true;
    for (char c : s) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      v = v * 10 + (c - '0');
    }
    if (digits) return v;
  }
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || s[0] == '-' || s[0] == '+' || ec != std::errc() || end != s.data() + s.size())
    return base::Err(base::Errorf("malformed hunk header: bad number %q", s));
  return v;
}

// Writes lines joined by line feeds into a string sized ahead, growing it only when a line
// does not fit; finish cuts it to what was written.
class sideWriter {
 public:
  sideWriter(std::string& s, size_t room) : s_(s) { grow(room); }
  void line(bool feed, const char* body, size_t n) {
    if (n + 1 > cap_ - at_) grow(std::max(cap_ * 2, at_ + n + 1));
    char* d = s_.data() + at_;
    if (feed) *d++ = '\n';
    std::memcpy(d, body, n);
    at_ += n + (feed ? 1 : 0);
  }
  void finish() { s_.resize(at_); }

 private:
  void grow(size_t to) {
    // The bytes past at_ are never read before they are written.
    s_.resize_and_overwrite(to, [](char*, size_t k) { return k; });
    cap_ = to;
  }
  std::string& s_;
  size_t at_ = 0, cap_ = 0;
};

}  // namespace

std::string unquoteName(std::string_view s) {
  if (auto u = unquoted(s)) return *u;
  return std::string(s);
}

gitNamePair gitNames(std::string_view s) {
  auto pairOf = [](std::string a, std::string b) {
    if (starts(a, "a/")) a.erase(0, 2);
    if (starts(b, "b/")) b.erase(0, 2);
    return gitNamePair{std::move(a), std::move(b), true};
  };
  if (!s.empty() && s[0] == '"') {
    const size_t n = quotedLength(s);
    auto a = n ? unquoted(s.substr(0, n)) : std::nullopt;
    if (!a) return {};
    std::string_view rest = s.substr(n);
    if (starts(rest, " ")) rest.remove_prefix(1);
    return pairOf(*a, unquoteName(rest));
  }
  if (size_t q = s.find(" \"b/"); q != std::string_view::npos)
    return pairOf(std::string(s.substr(0, q)), unquoteName(s.substr(q + 1)));
  if (s.size() % 2 == 1) {
    const size_t mid = s.size() / 2;
    const std::string_view a = dropPrefix(s.substr(0, mid), "a/"), b = dropPrefix(s.substr(mid + 1), "b/");
    if (a == b) return {std::string(a), std::string(b), true};
  }
  if (size_t q = s.find(" b/"); q != std::string_view::npos)
    return pairOf(std::string(s.substr(0, q)), std::string(s.substr(q + 3)));
  return {};
}

std::string patchName(std::string_view s, std::string_view prefix) {
  s = base::text::TrimSpace(s.substr(0, s.find('\t')));
  if (s == "/dev/null") return "";
  std::string name = unquoteName(s);
  if (starts(name, prefix)) name.erase(0, prefix.size());
  return name;
}

base::Result<std::pair<int64_t, int64_t>> hunkRange(std::string_view s) {
  const size_t comma = s.find(',');
  const int64_t start = TRY(decimal(s.substr(0, comma)));
  int64_t count = 1;
  if (comma != std::string_view::npos) count = TRY(decimal(s.substr(comma + 1)));
  return std::pair{start, count};
}

namespace {

// The usual header, "@@ -a[,b] +c[,d] @@...", with numbers of 1 to 18 digits, read in one
// scan; false for any other, which the general reading takes (and gives the same for these).
bool plainHunkHeader(std::string_view line, PatchHunk& h) {
  const char* p = line.data() + 3;
  const char* const end = line.data() + line.size();
  auto number = [&](int64_t& v) {
    const char* const from = p;
    v = 0;
    while (p < end && *p >= '0' && *p <= '9' && p - from < 18) v = v * 10 + (*p++ - '0');
    return p > from && !(p < end && *p >= '0' && *p <= '9');
  };
  auto range = [&](char sign, int64_t& start, int64_t& count) {
    if (p >= end || *p++ != sign || !number(start)) return false;
    count = 1;
    if (p < end && *p == ',') {
      ++p;
      if (!number(count)) return false;
    }
    return true;
  };
  if (line.size() < 3 || !range('-', h.OldStart, h.OldLines) || p >= end || *p++ != ' ' ||
      !range('+', h.NewStart, h.NewLines) || end - p < 3 || std::memcmp(p, " @@", 3) != 0)
    return false;
  h.Section = std::string(base::text::TrimSpace(std::string_view(p + 3, static_cast<size_t>(end - p - 3))));
  return true;
}

}  // namespace

base::Result<PatchHunk> parseHunkHeader(std::string_view line) {
  if (PatchHunk h; plainHunkHeader(line, h)) return h;
  const size_t close = line.size() > 3 ? line.find(" @@", 3) : std::string_view::npos;
  if (close == std::string_view::npos) return base::Err("malformed hunk header");
  // The fields between the markers, as base::text::Fields cuts them, without a list.
  std::string_view f[2];
  size_t fields = 0;
  const std::string_view ranges = line.substr(3, close - 3);
  for (size_t i = 0; i < ranges.size();) {
    while (i < ranges.size() && base::text::IsSpace(ranges[i])) ++i;
    size_t e = i;
    while (e < ranges.size() && !base::text::IsSpace(ranges[e])) ++e;
    if (e > i && fields++ < 2) f[fields - 1] = ranges.substr(i, e - i);
    i = e;
  }
  if (fields != 2 || !starts(f[0], "-") || !starts(f[1], "+")) return base::Err("malformed hunk header");
  PatchHunk h;
  const auto o = TRY(hunkRange(f[0].substr(1)));
  const auto n = TRY(hunkRange(f[1].substr(1)));
  h.OldStart = o.first;
  h.OldLines = o.second;
  h.NewStart = n.first;
  h.NewLines = n.second;
  h.Section = std::string(base::text::TrimSpace(line.substr(close + 3)));
  return h;
}

std::pair<std::vector<FilePatch>, std::optional<base::Error>> ParsePatch(std::string_view text) {
  // Read line by line in one pass. The hunk lines point into the text until their file ends,
  // then into one copy of the stretch of the text that holds that file's hunks.
  // The line at offset from, without its line feed; the last is what follows the last feed.
  auto lineAt = [&](size_t from) {
    const size_t nl = text.find('\n', from);
    return nl == std::string_view::npos ? text.substr(from) : text.substr(from, nl - from);
  };
  size_t at = 0, j = 0;  // the current line's offset and index
  std::string_view line = lineAt(0), next;
  bool more = line.size() < text.size();  // whether a line follows it
  bool nextRead = false;
  auto following = [&] {
    if (!nextRead) next = lineAt(at + line.size() + 1);
    nextRead = true;
    return next;
  };
  auto advance = [&] {
    if (!more) return false;
    line = following();
    at = static_cast<size_t>(line.data() - text.data());
    nextRead = false;
    ++j;
    more = at + line.size() < text.size();
    return true;
  };
  std::vector<FilePatch> files;
  std::vector<std::string_view> scratch;
  FilePatch* cur = nullptr;
  size_t from = std::string_view::npos, to = 0;  // the current file's hunk lines in the text
  // The current file's hunks, gathered in one reused list and moved to the file at its end
  // in one allocation of their number.
  std::vector<PatchHunk> pending;
  auto seal = [&] {
    if (!cur) return;
    if (from != std::string_view::npos) {
      auto copy = std::make_shared<const std::string>(text.substr(from, to - from));
      const char* const begin = text.data() + from;
      const char* const end = text.data() + to;
      for (PatchHunk& h : pending) {
        h.Text = copy;
        for (std::string_view& l : h.Lines)
          if (l.data() >= begin && l.data() < end) l = std::string_view(copy->data() + (l.data() - begin), l.size());
      }
      from = std::string_view::npos;
    }
    cur->Hunks.reserve(cur->Hunks.size() + pending.size());
    for (PatchHunk& h : pending) cur->Hunks.push_back(std::move(h));
    pending.clear();
  };
  auto start = [&] {
    seal();
    files.emplace_back();
    cur = &files.back();
  };
  auto fail = [&](base::Error e) {
    seal();
    return std::pair{std::move(files), std::optional<base::Error>(std::move(e))};
  };
  for (bool go = true; go; go = advance()) {
    const std::string_view h = dropCR(line);
    // Most lines outside hunks are hunk headers, which no other test below takes.
    const bool hunkHeader = h.size() >= 3 && h[0] == '@' && h[1] == '@' && h[2] == ' ';
    if (!hunkHeader && h.size() > 10 && starts(h, "diff --git ")) {
      start();
      if (gitNamePair n = gitNames(h.substr(11)); n.ok) {
        cur->OldName = std::move(n.a);
        cur->NewName = std::move(n.b);
      }
      continue;
    }
    if (cur && !hunkHeader) {
      auto rest = [&](std::string_view p) { return std::string(h.substr(p.size())); };
      if (starts(h, "new file mode ")) {
        cur->OldName.clear();
        cur->NewMode = rest("new file mode ");
        continue;
      }
      if (starts(h, "deleted file mode ")) {
        cur->NewName.clear();
        cur->OldMode = rest("deleted file mode ");
        continue;
      }
      if (starts(h, "old mode ")) {
        cur->OldMode = rest("old mode ");
        continue;
      }
      if (starts(h, "new mode ")) {
        cur->NewMode = rest("new mode ");
        continue;
      }
      struct {
        std::string_view p;
        std::string FilePatch::*name;
      } const names[] = {{"rename from ", &FilePatch::OldName},
                         {"rename to ", &FilePatch::NewName},
                         {"copy from ", &FilePatch::OldName},
                         {"copy to ", &FilePatch::NewName}};
      bool named = false;
      for (const auto& n : names) {
        if (!starts(h, n.p)) continue;
        (*cur).*n.name = unquoteName(h.substr(n.p.size()));
        named = true;
        break;
      }
      if (named) continue;
      if (starts(h, "Binary files ") || h == "GIT binary patch") {
        cur->Binary = true;
        continue;
      }
    }
    if (!hunkHeader && starts(h, "--- ") && more && starts(following(), "+++ ")) {
      if (!cur || !pending.empty()) start();
      std::string name = patchName(h.substr(4), "a/");
      if (!name.empty() || cur->OldName.empty()) cur->OldName = std::move(name);
      advance();
      name = patchName(dropCR(line).substr(4), "b/");
      if (!name.empty() || cur->NewName.empty()) cur->NewName = std::move(name);
      continue;
    }
    if (!hunkHeader) continue;
    if (!cur) start();
    auto header = parseHunkHeader(h);
    if (!header) return fail(base::Errorf("line %d: %w", j + 1, header.error()));
    PatchHunk hunk = std::move(*header);
    int64_t oldLeft = hunk.OldLines, newLeft = hunk.NewLines;
    // Gathered in one reused list and then copied at their exact number: a hunk's count of
    // lines is only known at its end.
    scratch.clear();
    while (more) {
      const std::string_view l = following();
      const char first = l.empty() ? '\0' : l[0];
      if (oldLeft < 1 && newLeft < 1 && first != '\\') break;
      bool pad = false;
      if (first == '+') {
        --newLeft;
      } else if (first == '-') {
        --oldLeft;
      } else if (first == ' ' || l.empty() || l == "\r") {
        --oldLeft;
        --newLeft;
        pad = first != ' ';
      } else if (first != '\\') {
        return fail(base::Errorf("line %d: unexpected %q in a hunk", j + 2, l));
      }
      if (oldLeft < 0 || newLeft < 0)
        return fail(base::Errorf("line %d: hunk %q has more lines than it counts", j + 2, h));
      // A context line whose space was lost: the marker goes back on, from a literal.
      scratch.push_back(pad ? (l.empty() ? std::string_view(" ") : std::string_view(" \r")) : l);
      const auto lineAtOffset = static_cast<size_t>(l.data() - text.data());
      if (from == std::string_view::npos) from = lineAtOffset;
      to = lineAtOffset + l.size();
      advance();
    }
    hunk.Lines.assign(scratch.begin(), scratch.end());
    if (oldLeft > 0 || newLeft > 0) return fail(base::Errorf("line %d: hunk %q ends early", j + 1, h));
    pending.push_back(std::move(hunk));
  }
  seal();
  return {std::move(files), std::nullopt};
}

base::Result<std::string> FilePatch::Apply(std::string_view old) const {
  if (Binary) return base::Err("ui: binary patch");
  std::vector<std::string_view> lines;
  bool eol = true;
  if (!old.empty()) {
    lines = base::text::Split(old, '\n');
    eol = old.back() == '\n';
    if (eol) lines.pop_back();
  }
  const auto count = static_cast<int64_t>(lines.size());
  std::vector<std::string_view> out;
  int64_t at = 0;
  bool touchedEnd = false, newEOL = true;
  for (const PatchHunk& h : Hunks) {
    int64_t s = h.OldLines > 0 ? h.OldStart - 1 : h.OldStart;
    if (s < at || s > count) return base::Err(base::Errorf("ui: hunk at line %d out of place", h.OldStart));
    out.insert(out.end(), lines.begin() + at, lines.begin() + s);
    ptrdiff_t lastNew = -1;
    for (size_t k = 0; k < h.Lines.size(); ++k) {
      const std::string_view l = h.Lines[k];
      if (l.empty() || l[0] == '\\') continue;
      const std::string_view body = l.substr(1);
      if (l[0] == ' ' || l[0] == '-') {
        if (s >= count || lines[static_cast<size_t>(s)] != body)
          return base::Err(base::Errorf("ui: hunk at line %d does not match line %d", h.OldStart, s + 1));
        ++s;
      }
      if (l[0] == ' ' || l[0] == '+') {
        out.push_back(body);
        lastNew = static_cast<ptrdiff_t>(k);
      }
    }
    if (s == count) {
      touchedEnd = true;
      const auto next = static_cast<size_t>(lastNew + 1);
      newEOL = lastNew < 0 || next >= h.Lines.size() || !starts(h.Lines[next], "\\");
    }
    at = s;
  }
  out.insert(out.end(), lines.begin() + at, lines.end());
  std::string result = base::text::Join(out, "\n");
  if (!out.empty() && (touchedEnd ? newEOL : eol)) result += "\n";
  return result;
}

// Only the patched regions are shown: the buffers hold the hunks' lines, and the model takes
// the patch's own hunks, so nothing is diffed.
void DiffState::SetPatch(const FilePatch& p) {
  auto part = std::make_shared<diffPartial>();
  std::string oldText, newText;
  int64_t oldLine = 0, newLine = 0;
  std::vector<Hunk> hunks;
  auto narrow = [](int64_t v) { return static_cast<int>(std::min<int64_t>(v, std::numeric_limits<int>::max())); };
  // Each side is written through a pointer, not grown line by line. The room first given is
  // the shared stretch of the patch the lines come from, which holds both sides with their
  // line feeds; a line that would not fit (hunks made by hand) grows the side.
  size_t room = 0;
  const std::string* shared = p.Hunks.empty() ? nullptr : p.Hunks.front().Text.get();
  for (const PatchHunk& h : p.Hunks) {
    if (h.Text.get() != shared) shared = nullptr;
  }
  if (shared != nullptr) room = shared->size() + 1;
  sideWriter oldSide(oldText, room), newSide(newText, room);
  part->oldStarts.reserve(p.Hunks.size());
  part->newStarts.reserve(p.Hunks.size());
  part->oldFile.reserve(p.Hunks.size());
  part->newFile.reserve(p.Hunks.size());
  part->headerEnds.reserve(p.Hunks.size());
  size_t headerBytes = 0;
  for (const PatchHunk& h : p.Hunks) headerBytes += 96 + h.Section.size();
  std::string& header = part->headerText;
  header.reserve(headerBytes);
  for (const PatchHunk& h : p.Hunks) {
    part->oldStarts.push_back(oldLine);
    part->newStarts.push_back(newLine);
    part->oldFile.push_back(std::max<int64_t>(h.OldStart - 1, 0));
    part->newFile.push_back(std::max<int64_t>(h.NewStart - 1, 0));
    auto number = [&](int64_t v) {
      char buf[24];
      header.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf));
    };
    header += "@@ -";
    number(h.OldStart);
    header += ',';
    number(h.OldLines);
    header += " +";
    number(h.NewStart);
    header += ',';
    number(h.NewLines);
    header += " @@";
    if (!h.Section.empty()) header.append(" ").append(h.Section);
    part->headerEnds.push_back(header.size());
    bool open = false;
    for (const std::string_view l : h.Lines) {
      if (l.empty() || l[0] == '\\') continue;
      const bool add = l[0] == '+', del = l[0] == '-';
      if (add || del) {
        if (!open) hunks.push_back({narrow(oldLine), narrow(oldLine), narrow(newLine), narrow(newLine)});
        open = true;
        (del ? hunks.back().A1 : hunks.back().B1) += 1;
      } else {
        open = false;
      }
      size_t n = l.size() - 1;
      if (n > 0 && l[n] == '\r') --n;
      const char* body = l.data() + 1;
      if (!add) {
        oldSide.line(oldLine > 0, body, n);
        ++oldLine;
      }
      if (!del) {
        newSide.line(newLine > 0, body, n);
        ++newLine;
      }
    }
  }
  oldSide.finish();
  newSide.finish();
  Old = NewBuffer(oldText);
  New = NewBuffer(newText);
  if (const Language* lang = LanguageFor(p.NewName.empty() ? p.OldName : p.NewName)) {
    Old->SetLanguage(lang);
    New->SetLanguage(lang);
  }
  part->old = Old;
  part->nw = New;
  partial = std::move(part);
  Editable = false;
  prepared = {};
  model.set(Old, New);
  const Snapshot so = Old->Snapshot(), sn = New->Snapshot();
  model.oldText = so.Text();
  model.oldVer = so.Version();
  model.newText = sn.Text();
  model.newVer = sn.Version();
  model.hunks = std::move(hunks);
  model.words.clear();
  ++model.version;
}

}  // namespace vexa::editor
