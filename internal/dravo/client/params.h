#pragma once

// Parameter and result records of the file, paste and git app methods, and the decoding
// every app method applies to its parameters.

#include <cstdint>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "base/jsontext.h"

namespace dravo::client {

// Paths are bytes, and JSON texts are UTF-8: a record that holds paths keeps each one that
// is not UTF-8 exactly in a data member beside it while it travels (base::json::KeepExact).
// Such a record gives keepExact (before encoding) and takeExact (after decoding), found by
// argument-dependent lookup; the doors of the app methods call them for every record.
template <class R>
void keepPaths(R& r) {
  if constexpr (requires { keepExact(r); }) keepExact(r);
}
template <class R>
void takePaths(R& r) {
  if constexpr (requires { takeExact(r); }) takeExact(r);
}

// The record of an app method from its parameters: none gives an empty record; anything
// else goes through a JSON encoding and is read into a fresh record.
template <class R>
base::Result<R> decode(const base::json::Value& params) {
  R r{};
  if (params.IsNull()) return r;
  TRY(base::json::FromValue(params, r));
  takePaths(r);
  return r;
}

// The data members below (PathData and the like) are the exact bytes of the path beside
// them, only while a record travels and only when the path is not UTF-8 (keepPaths).

struct FSListParams {
  std::string Dir;
  bool Hidden = false;
  bool Ignored = false;
  base::json::Bytes DirData{};
};
BASE_JSON_FIELDS(FSListParams, (Dir, "dir"), (Hidden, "hidden", omitempty),
                 (Ignored, "ignored", omitempty), (DirData, "dirData", omitempty))

struct FSEntry {
  std::string Name;
  bool Dir = false;
  bool Repo = false;
  bool Ignored = false;
  base::json::Bytes NameData{};
  bool operator==(const FSEntry&) const = default;
};
BASE_JSON_FIELDS(FSEntry, (Name, "name"), (Dir, "dir", omitempty), (Repo, "repo", omitempty),
                 (Ignored, "ignored", omitempty), (NameData, "nameData", omitempty))

// Total counts the folder's entries the listing would show had it no limit; it is left out
// when all of them are listed.
struct FSList {
  std::string Dir;
  std::string Parent;
  std::string Home;
  std::vector<FSEntry> Entries;
  int64_t Total = 0;
  base::json::Bytes DirData{};
  base::json::Bytes ParentData{};
  base::json::Bytes HomeData{};
};
BASE_JSON_FIELDS(FSList, (Dir, "dir"), (Parent, "parent", omitempty), (Home, "home"),
                 (Entries, "entries"), (Total, "total", omitempty), (DirData, "dirData", omitempty),
                 (ParentData, "parentData", omitempty), (HomeData, "homeData", omitempty))

struct FSStatParams {
  std::string Path;
  std::string Base;
  base::json::Bytes PathData{};
  base::json::Bytes BaseData{};
};
BASE_JSON_FIELDS(FSStatParams, (Path, "path"), (Base, "base", omitempty),
                 (PathData, "pathData", omitempty), (BaseData, "baseData", omitempty))

struct FSStat {
  std::string Path;
  bool Exists = false;
  bool Dir = false;
  int64_t Size = 0;
  base::json::Bytes PathData{};
  bool operator==(const FSStat&) const = default;
};
BASE_JSON_FIELDS(FSStat, (Path, "path"), (Exists, "exists"), (Dir, "dir", omitempty),
                 (Size, "size", omitempty), (PathData, "pathData", omitempty))

struct FSReadParams {
  std::string Path;
  int64_t Max = 0;
  base::json::Bytes PathData{};
};
BASE_JSON_FIELDS(FSReadParams, (Path, "path"), (Max, "max", omitempty),
                 (PathData, "pathData", omitempty))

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
  base::json::Bytes PathData{};
};
BASE_JSON_FIELDS(FSWriteParams, (Path, "path"), (Hash, "hash"), (Text, "text"),
                 (Force, "force", omitempty), (Data, "data", omitempty),
                 (PathData, "pathData", omitempty))

struct FSCreateParams {
  std::string Path;
  bool Dir = false;
  base::json::Bytes PathData{};
};
BASE_JSON_FIELDS(FSCreateParams, (Path, "path"), (Dir, "dir", omitempty),
                 (PathData, "pathData", omitempty))

struct FSRenameParams {
  std::string From;
  std::string To;
  base::json::Bytes FromData{};
  base::json::Bytes ToData{};
};
BASE_JSON_FIELDS(FSRenameParams, (From, "from"), (To, "to"), (FromData, "fromData", omitempty),
                 (ToData, "toData", omitempty))

struct FSDeleteParams {
  std::string Path;
  base::json::Bytes PathData{};
};
BASE_JSON_FIELDS(FSDeleteParams, (Path, "path"), (PathData, "pathData", omitempty))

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
  base::json::Bytes PathData{};
  base::json::Bytes OldPathData{};
};
BASE_JSON_FIELDS(GitParams, (Pane, "pane"), (Base, "base"), (Path, "path", omitempty),
                 (OldPath, "oldPath", omitempty), (Known, "known", omitempty),
                 (PathData, "pathData", omitempty), (OldPathData, "oldPathData", omitempty))

// Text and Data as in FSWriteParams.
struct GitWriteParams {
  std::string Pane;
  std::string Base;
  std::string Path;
  std::string Hash;
  std::string Text;
  base::json::Bytes Data{};
  base::json::Bytes PathData{};
};
BASE_JSON_FIELDS(GitWriteParams, (Pane, "pane"), (Base, "base"), (Path, "path"),
                 (Hash, "hash"), (Text, "text"), (Data, "data", omitempty),
                 (PathData, "pathData", omitempty))

void keepExact(FSListParams& p);
void takeExact(FSListParams& p);
void keepExact(FSEntry& e);
void takeExact(FSEntry& e);
void keepExact(FSList& l);
void takeExact(FSList& l);
void keepExact(FSStatParams& p);
void takeExact(FSStatParams& p);
void keepExact(FSStat& s);
void takeExact(FSStat& s);
void keepExact(FSReadParams& p);
void takeExact(FSReadParams& p);
void keepExact(FSWriteParams& p);
void takeExact(FSWriteParams& p);
void keepExact(FSCreateParams& p);
void takeExact(FSCreateParams& p);
void keepExact(FSRenameParams& p);
void takeExact(FSRenameParams& p);
void keepExact(FSDeleteParams& p);
void takeExact(FSDeleteParams& p);
void keepExact(GitParams& p);
void takeExact(GitParams& p);
void keepExact(GitWriteParams& p);
void takeExact(GitWriteParams& p);

// A result as the dispatcher hands it on.
template <class T>
base::Result<base::json::Raw> rawResult(const T& v) {
  std::string text;
  if constexpr (requires(T& r) { keepExact(r); }) {
    T kept = v;
    keepExact(kept);
    text = TRY(base::json::Marshal(kept));
  } else {
    text = TRY(base::json::Marshal(v));
  }
  return base::json::Raw{std::move(text)};
}
// The result of a method that only acts.
inline base::json::Raw rawTrue() { return base::json::Raw{"true"}; }

}  // namespace dravo::client
