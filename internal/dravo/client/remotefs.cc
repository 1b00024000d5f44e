/*
 * Turns the list, stat and read requests of the file service into daemon verbs and the JSON
 * replies back into the service's own records. A call builds its arguments, sends one verb through
 * the Client, unmarshals the reply into a private struct and copies the fields over, with TRY
 * handing a failure to the caller. Nothing is kept between calls. HostInfo differs on errors: it
 * answers with whatever it has.
 */
#include "internal/dravo/client/remotefs.h"

#include "base/base64.h"
#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/jsontext.h"
#include "base/textutil.h"
#include "base/utf8.h"
#include "internal/dravo/client/client.h"
#include "internal/dravo/client/localfs.h"

namespace dravo::client {

namespace {

// Paths are bytes: one that is not UTF-8 comes, besides its text, exactly in Base64 under
// the same name with "_data" added, and goes to the daemon the same way.
struct remoteEntry {
  std::string Name;
  std::string Kind;
  std::string LinkKind;
  base::json::Bytes NameData;
};
BASE_JSON_FIELDS(remoteEntry, (Name, "name"), (Kind, "kind"), (LinkKind, "link_kind"),
                 (NameData, "name_data", omitempty))

struct remoteList {
  std::string Dir;
  std::string Parent;
  std::string Home;
  std::vector<remoteEntry> Entries;
  base::json::Bytes DirData;
  base::json::Bytes ParentData;
  base::json::Bytes HomeData;
};
BASE_JSON_FIELDS(remoteList, (Dir, "dir"), (Parent, "parent"), (Home, "home"),
                 (Entries, "entries"), (DirData, "dir_data", omitempty),
                 (ParentData, "parent_data", omitempty), (HomeData, "home_data", omitempty))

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
  base::json::Bytes PathData;
};
BASE_JSON_FIELDS(remoteStat, (Path, "path"), (Exists, "exists"), (Size, "size"), (Info, "info"),
                 (PathData, "path_data", omitempty))

struct remoteRead {
  std::string Content;
};
BASE_JSON_FIELDS(remoteRead, (Content, "content"))

bool isFolder(std::string_view kind, std::string_view linkKind) {
  // A link counts as a folder by what it points to: "symlink" with link_kind "dir" is true,
  // "symlink" with "file" is false. For other kinds linkKind is ignored.
  return kind == "dir" || (kind == "symlink" && linkKind == "dir");
}

void putPath(base::json::Object& args, const std::string& key, const std::string& path) {
  args[key] = path;
  if (!base::utf8::Valid(path)) args[key + "_data"] = base::base64::Encode(path);
}

}  // namespace

base::Result<FSList> remoteFSList(Client& c, const FSListParams& p) {
  base::json::Object args{{"hidden", p.Hidden}, {"limit", static_cast<int64_t>(kListEntries)}};
  // An empty Dir lists "~", the spelling HostInfo also uses to ask for the home folder.
  putPath(args, "dir", p.Dir.empty() ? std::string("~") : p.Dir);
  base::json::Raw raw = TRY(c.verb("file-list", args));
  remoteList r;
  TRY(base::json::Unmarshal(raw.text, r));
  FSList out{.Dir = base::json::TextOf(r.Dir, r.DirData),
             .Parent = base::json::TextOf(r.Parent, r.ParentData),
             .Home = base::json::TextOf(r.Home, r.HomeData),
             .Entries = {}};
  out.Entries.reserve(r.Entries.size());
  for (const remoteEntry& e : r.Entries) {
    std::string name = base::json::TextOf(e.Name, e.NameData);
    out.Entries.push_back(FSEntry{.Name = std::move(name), .Dir = isFolder(e.Kind, e.LinkKind)});
  }
  return out;
}

base::Result<FSStat> remoteFSStat(Client& c, const FSStatParams& p) {
  std::string path(base::text::TrimSpace(p.Path));
  // Only a relative path is joined to Base: "a/../b" under "/srv" becomes "/srv/b". Paths starting
  // with "/" or "~", or given without a Base, go out unjoined and uncleaned.
  if (!path.starts_with('/') && !path.starts_with('~') && !p.Base.empty()) {
    path = base::filepath::Clean(p.Base + "/" + path);
  }
  base::json::Object args;
  putPath(args, "path", path);
  base::json::Raw raw = TRY(c.verb("file-stat", args));
  remoteStat r;
  TRY(base::json::Unmarshal(raw.text, r));
  return FSStat{.Path = base::json::TextOf(r.Path, r.PathData),
                .Exists = r.Exists,
                .Dir = isFolder(r.Info.Kind, r.Info.LinkKind),
                .Size = r.Size};
}

base::Result<FSRead> remoteFSRead(Client& c, const FSReadParams& p) {
  // A Max that is zero, negative or above kReadCap gives kReadCap.
  int64_t cap = p.Max > 0 && p.Max <= kReadCap ? p.Max : kReadCap;
  base::json::Object args;
  putPath(args, "path", p.Path);
  // The length is sent only when the caller set a limit; a Max above kReadCap is sent as kReadCap.
  if (p.Max > 0) args["length"] = cap;
  base::json::Raw raw = TRY(c.verb("file-read", args));
  remoteRead r;
  TRY(base::json::Unmarshal(raw.text, r));
  // More than asked fails, as the local read refuses a file over its cap, so that a daemon
  // that ignores the length cannot fill the app. Base64 holds three bytes in four
  // characters: a longer text cannot fit the cap.
  if (static_cast<int64_t>(r.Content.size()) > (cap + 2) / 3 * 4) {
    return base::Err(base::Errorf("%s is larger than %d bytes", p.Path, cap));
  }
  FSRead out;
  out.Data.data = TRY(base::base64::Decode(r.Content));
  // The check on the text rounds up to whole Base64 groups: a cap of 4 admits 8 characters, which
  // can decode to 6 bytes. The exact size is known only here.
  if (static_cast<int64_t>(out.Data.data.size()) > cap) {
    return base::Err(base::Errorf("%s is larger than %d bytes", p.Path, cap));
  }
  return out;
}

HostFacts HostInfo(Client& c, std::string os) {
  HostFacts out{.os = std::move(os), .home = {}};
  auto raw = c.verb("file-list", base::json::Object{{"dir", "~"}, {"limit", 1}});
  // A failed call leaves home empty but keeps the os that was passed in.
  if (!raw) return out;
  remoteList r;
  // The folder the daemon reports for "~" is the home folder; the entries are not used, so a limit
  // of 1 is enough.
  if (base::json::Unmarshal(raw->text, r)) out.home = r.Dir;
  return out;
}

HostFacts HostInfo(Client& c) { return HostInfo(c, c.DaemonOS()); }

}  // namespace dravo::client
