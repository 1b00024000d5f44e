#pragma once

// The files a program keeps for itself (its state, preferences, marks) when it cannot read
// one: the file is never replaced unseen. It is kept aside under a free name beside its
// place, the fact is logged, and a record of it waits for the program to say it where the
// person looks.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace base {

// What became of a stored file that could not be read.
struct SetAside {
  std::string path;  // the file's place
  std::string kept;  // where its bytes are now; empty when they could not be moved
  std::string why;   // why it could not be read
  std::string left;  // when kept is empty: why it could not be moved (empty when it was not to be)
};

// The name a kept-aside copy of path takes when it is the n-th (from 1): "NAME.unreadable",
// then "NAME.unreadable-2", ...
std::string AsideName(const std::string& path, int n);

// Moves the file at path aside to the first free AsideName and returns that name; an earlier
// copy kept aside is never replaced. A regular file is renamed. Through a symbolic link the
// bytes of the file it leads to are copied, and the link stays so that writes keep going
// through it. Anything else (a folder, a pipe) is not moved: "PATH is not a regular file".
Result<std::string> KeepAside(const std::string& path);

// The stored file at path could not be read, for why: it is kept aside (KeepAside), the fact
// is logged and recorded for TakeSetAside. The record. A file that stays in its place is
// recorded once for the same reason, however often it is read again.
SetAside SetAsideUnreadable(const std::string& path, const Error& why);

// A stored file that cannot be read and stays where it is by its owner's choice (a file other
// programs read too): logged and recorded once for the same reason, as one that could not be
// moved.
void LeaveUnreadable(const std::string& path, const Error& why);

// The records not said yet, oldest first; taking them empties the list.
std::vector<SetAside> TakeSetAside();
// Called, on the thread that set a file aside, each time a record is added; an empty function
// stops the calls.
void OnSetAside(std::function<void()> fn);

// A stored file read whole: at most limit bytes of a regular file, through a link. A file
// that is there but cannot be read is set aside at once; bytes that its reader cannot
// understand are set aside by Unreadable.
class StoredFile {
 public:
  StoredFile(std::string path, size_t limit) : path_(std::move(path)), limit_(limit) {}
  // The file's bytes; none when there is no file, or when it could not be read.
  std::optional<std::string> Read();
  // The bytes Read gave cannot be understood, for why: the file is set aside, unless another
  // file has taken its place since (a copy of the program that wrote meanwhile).
  void Unreadable(const Error& why);
  // Whether a write may take the place: the file read was understood, there was none, or it
  // went aside. One that could not be read and stays (a pipe, a folder, a file another
  // writer put there since) is not to be written over.
  bool MayReplace() const { return replace_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  size_t limit_;
  uint64_t dev_ = 0, ino_ = 0;
  bool read_ = false;
  bool replace_ = false;
};

}  // namespace base
