#include "internal/dravo/client/remotefs.h"

#include "base/base64.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/textutil.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/client/localfs.h"

namespace dravo::client {

namespace {

struct remoteEntry {
  std::string Name;
  std::string Kind;
  std::string LinkKind;
};
BASE_JSON_FIELDS(remoteEntry, (Name, "name"), (Kind, "kind"), (LinkKind, "link_kind"))

struct remoteList {
  std::string Dir;
  std::string Parent;
  std::string Home;
  std::vector<remoteEntry> Entries;
};
BASE_JSON_FIELDS(remoteList, (Dir, "dir"), (Parent, "parent"), (Home, "home"),
                 (Entries, "entries"))

struct remoteInfo {
  std::string Kind;
  std::string LinkKind;
};
BASE_JSON_FIELDS(remoteInfo, (Kind, "kind"), (LinkKind, "link_kind"))

struct remoteStat {
  std::string Path;
  bool Exists = false;
  int64_t Size = 0;
  remoteInfo Info;
};
BASE_JSON_FIELDS(remoteStat, (Path, "path"), (Exists, "exists"), (Size, "size"), (Info, "info"))

struct remoteRead {
  std::string Content;
};
BASE_JSON_FIELDS(remoteRead, (Content, "content"))

bool isFolder(std::string_view kind, std::string_view linkKind) {
  return kind == "dir" || (kind == "symlink" && linkKind == "dir");
}

}  // namespace

base::Result<FSList> remoteFSList(Client& c, const FSListParams& p) {
  base::json::Object args{{"dir", p.Dir.empty() ? std::string("~") : p.Dir},
                          {"hidden", p.Hidden},
                          {"limit", static_cast<int64_t>(kListEntries)}};
  base::json::Raw raw = TRY(c.verb("file-list", args));
  remoteList r;
  TRY(base::json::Unmarshal(raw.text, r));
  FSList out{.Dir = r.Dir, .Parent = r.Parent, .Home = r.Home, .Entries = {}};
  out.Entries.reserve(r.Entries.size());
  for (const remoteEntry& e : r.Entries) {
    out.Entries.push_back(FSEntry{.Name = e.Name, .Dir = isFolder(e.Kind, e.LinkKind)});
  }
  return out;
}

base::Result<FSStat> remoteFSStat(Client& c, const FSStatParams& p) {
  std::string path(base::text::TrimSpace(p.Path));
  if (!path.starts_with('/') && !path.starts_with('~') && !p.Base.empty()) {
    path = base::filepath::Clean(p.Base + "/" + path);
  }
  base::json::Raw raw = TRY(c.verb("file-stat", base::json::Object{{"path", path}}));
  remoteStat r;
  TRY(base::json::Unmarshal(raw.text, r));
  return FSStat{.Path = r.Path,
                .Exists = r.Exists,
                .Dir = isFolder(r.Info.Kind, r.Info.LinkKind),
                .Size = r.Size};
}

base::Result<FSRead> remoteFSRead(Client& c, const FSReadParams& p) {
  int64_t cap = p.Max > 0 && p.Max <= kReadCap ? p.Max : kReadCap;
  base::json::Object args{{"path", p.Path}};
  if (p.Max > 0) args["length"] = cap;
  base::json::Raw raw = TRY(c.verb("file-read", args));
  remoteRead r;
  TRY(base::json::Unmarshal(raw.text, r));
  // Base64 holds three bytes in four characters: a longer text cannot fit the cap.
  if (static_cast<int64_t>(r.Content.size()) > (cap + 2) / 3 * 4) {
    return base::Err(base::Errorf("%s is larger than %d bytes", p.Path, cap));
  }
  FSRead out;
  out.Data.data = TRY(base::base64::Decode(r.Content));
  if (static_cast<int64_t>(out.Data.data.size()) > cap) {
    return base::Err(base::Errorf("%s is larger than %d bytes", p.Path, cap));
  }
  return out;
}

HostFacts HostInfo(Client& c, std::string os) {
  HostFacts out{.os = std::move(os), .home = {}};
  auto raw = c.verb("file-list", base::json::Object{{"dir", "~"}, {"limit", 1}});
  if (!raw) return out;
  remoteList r;
  if (base::json::Unmarshal(raw->text, r)) out.home = r.Dir;
  return out;
}

HostFacts HostInfo(Client& c) { return HostInfo(c, c.DaemonOS()); }

}  // namespace dravo::client
