#pragma once

// Parameter and result records of the file, paste and git app methods, and the decoding
// every app method applies to its parameters.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace dravo::client {

// The record of an app method from its parameters: none gives an empty record; anything
// else goes through a JSON encoding and is read into a fresh record.
template <class R>
base::Result<R> decode(const base::json::Value& params) {
  R r{};
  if (params.IsNull()) return r;
  TRY(base::json::FromValue(params, r));
  return r;
}

struct FSListParams {
  std::string Dir;
  bool Hidden = false;
  bool Ignored = false;
};
BASE_JSON_FIELDS(FSListParams, (Dir, "dir"), (Hidden, "hidden", omitempty),
                 (Ignored, "ignored", omitempty))

struct FSEntry {
  std::string Name;
  bool Dir = false;
  bool Repo = false;
  bool Ignored = false;
  bool operator==(const FSEntry&) const = default;
};
BASE_JSON_FIELDS(FSEntry, (Name, "name"), (Dir, "dir", omitempty), (Repo, "repo", omitempty),
                 (Ignored, "ignored", omitempty))

struct FSList {
  std::string Dir;
  std::string Parent;
  std::string Home;
  std::vector<FSEntry> Entries;
};
BASE_JSON_FIELDS(FSList, (Dir, "dir"), (Parent, "parent", omitempty), (Home, "home"),
                 (Entries, "entries"))

struct FSStatParams {
  std::string Path;
  std::string Base;
};
BASE_JSON_FIELDS(FSStatParams, (Path, "path"), (Base, "base", omitempty))

struct FSStat {
  std::string Path;
  bool Exists = false;
  bool Dir = false;
  int64_t Size = 0;
  bool operator==(const FSStat&) const = default;
};
BASE_JSON_FIELDS(FSStat, (Path, "path"), (Exists, "exists"), (Dir, "dir", omitempty),
                 (Size, "size", omitempty))

struct FSReadParams {
  std::string Path;
  int64_t Max = 0;
};
BASE_JSON_FIELDS(FSReadParams, (Path, "path"), (Max, "max", omitempty))

struct FSRead {
  base::json::Bytes Data;
};
BASE_JSON_FIELDS(FSRead, (Data, "data"))

// The content goes in Text and, when it is not UTF-8, exactly in Data as well
// (base::json::PutText).
struct FSWriteParams {
  std::string Path;
  std::string Hash;
  std::string Text;
  bool Force = false;
  base::json::Bytes Data{};
};
BASE_JSON_FIELDS(FSWriteParams, (Path, "path"), (Hash, "hash"), (Text, "text"),
                 (Force, "force", omitempty), (Data, "data", omitempty))

struct FSCreateParams {
  std::string Path;
  bool Dir = false;
};
BASE_JSON_FIELDS(FSCreateParams, (Path, "path"), (Dir, "dir", omitempty))

struct FSRenameParams {
  std::string From;
  std::string To;
};
BASE_JSON_FIELDS(FSRenameParams, (From, "from"), (To, "to"))

struct FSDeleteParams {
  std::string Path;
};
BASE_JSON_FIELDS(FSDeleteParams, (Path, "path"))

struct PasteFileParams {
  std::string Name;
  base::json::Bytes Data;
};
BASE_JSON_FIELDS(PasteFileParams, (Name, "name"), (Data, "data"))

struct PasteFile {
  std::string Path;
};
BASE_JSON_FIELDS(PasteFile, (Path, "path"))

struct GitParams {
  std::string Pane;
  std::string Base;
  std::string Path;
  std::string OldPath;
  std::string Known;
};
BASE_JSON_FIELDS(GitParams, (Pane, "pane"), (Base, "base"), (Path, "path", omitempty),
                 (OldPath, "oldPath", omitempty), (Known, "known", omitempty))

// Text and Data as in FSWriteParams.
struct GitWriteParams {
  std::string Pane;
  std::string Base;
  std::string Path;
  std::string Hash;
  std::string Text;
  base::json::Bytes Data{};
};
BASE_JSON_FIELDS(GitWriteParams, (Pane, "pane"), (Base, "base"), (Path, "path"),
                 (Hash, "hash"), (Text, "text"), (Data, "data", omitempty))

// A result as the dispatcher hands it on.
template <class T>
base::Result<base::json::Raw> rawResult(const T& v) {
  std::string text = TRY(base::json::Marshal(v));
  return base::json::Raw{std::move(text)};
}
// The result of a method that only acts.
inline base::json::Raw rawTrue() { return base::json::Raw{"true"}; }

}  // namespace dravo::client
