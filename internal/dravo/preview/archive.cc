#include "base/textutil.h"
#include "internal/dravo/preview/data.h"
#include "internal/dravo/preview/errors.h"
#include "internal/dravo/preview/tool.h"
#include "internal/session/preview.h"

namespace dravo::preview {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::pair<ArchiveEntry, bool> parseTarLine(std::string_view line) {
  std::vector<std::string_view> f = base::text::Fields(line);
  if (f.size() < 9 || f[0].size() <= 9) return {{}, false};
  int64_t size = 0;
  {
    std::string_view s = f[4];
    if (s.starts_with('+') || s.starts_with('-')) s.remove_prefix(1);
    if (s.empty()) return {{}, false};
    for (char c : s) {
      if (c < '0' || c > '9') return {{}, false};
      if (size > (INT64_MAX - (c - '0')) / 10) return {{}, false};
      size = size * 10 + (c - '0');
    }
    if (f[4].starts_with('-')) size = -size;
  }
  // The name is what follows the eighth field, spaces inside it kept.
  std::string_view rest = line;
  for (int i = 0; i < 8; ++i) {
    size_t k = 0;
    while (k < rest.size() && blank(rest[k])) ++k;
    rest.remove_prefix(k);
    size_t end = 0;
    while (end < rest.size() && !blank(rest[end])) ++end;
    if (end >= rest.size()) return {{}, false};
    rest.remove_prefix(end);
  }
  size_t k = 0;
  while (k < rest.size() && blank(rest[k])) ++k;
  rest.remove_prefix(k);
  if (f[0].starts_with('l')) {
    if (size_t arrow = rest.find(" -> "); arrow != std::string_view::npos) rest = rest.substr(0, arrow);
  }
  // Names are cut as the in-process reader cuts them: a name of megabytes would otherwise be
  // held, and split into folders, whole.
  std::string name = kelvo::session::previewCutName(std::string(rest.substr(0, kelvo::session::previewArchiveName + 1)));
  return {{std::move(name), size, f[0].starts_with('d')}, true};
}

ArchiveListing tarListing(std::string_view out, size_t max) {
  ArchiveListing l;
  for (std::string_view line : base::text::Split(out, '\n')) {
    auto [e, ok] = parseTarLine(line);
    if (!ok) continue;
    if (l.entries.size() >= max) {
      l.capped = true;
      break;
    }
    l.entries.push_back(std::move(e));
  }
  if (l.entries.empty()) l.err = ErrUnreadable();
  return l;
}

ArchiveListing ListArchive(const Context& ctx, const std::string& path) {
  // Missing, a folder, a FIFO or a device: no reader or program gets to wait on it.
  {
    kelvo::session::OpenResult o = kelvo::session::openRegularIn({}, path);
    if (o.err) return {{}, false, *o.err};
  }
  // The multiplexer's own reader lists zip and tar without a program.
  auto local = kelvo::session::PreviewLocalWant(ctx, path, {});
  if (local && local->IsObject()) {
    const base::json::Value* kind = local->Find("kind");
    if (kind != nullptr && kind->IsString() && kind->string_value() == "archive") {
      ArchiveListing l;
      if (const base::json::Value* entries = local->Find("entries"); entries != nullptr && entries->IsArray()) {
        for (const base::json::Value& v : entries->array()) {
          ArchiveEntry e;
          if (const auto* n = v.Find("name"); n != nullptr && n->IsString()) e.Name = n->string_value();
          if (const auto* s = v.Find("size"); s != nullptr && s->IsNumber()) e.Size = s->AsInt64().value_or(0);
          if (const auto* d = v.Find("dir"); d != nullptr && d->IsBool()) e.Dir = d->bool_value();
          l.entries.push_back(std::move(e));
        }
      }
      if (const auto* c = local->Find("capped"); c != nullptr && c->IsBool()) l.capped = c->bool_value();
      return l;
    }
  }
  std::string arg = path.starts_with('/') ? path : "./" + path;  // never read as an option
  ToolOutput out = run(ctx, archiveToolMax, "bsdtar", {"-tvf", arg});
  if (out.err) {
    if (out.err->As<NoTool>() != nullptr) return {{}, false, out.err};
    if (out.out.empty()) return {{}, false, ErrUnreadable()};
  }
  return tarListing(out.out);
}

}  // namespace dravo::preview
