#pragma once

// Reads of the CLIPBOARD selection on a private X connection, synchronous and bounded: the
// toolkit's own reads spin a nested main loop in which framework closures and surface input
// would run, this one waits on its own socket only. Also the owner and a count of ownership
// changes, so that a read during which the clipboard changed hands can be refused. The
// process's own data is never read this way (the toolkit would have to answer while the
// main thread waits here).

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/error.h"
#include "vexa/internal/linux/clipsource.h"

typedef struct _XDisplay Display;

namespace vexa::gtkb {

class selectionReader {
 public:
  // A connection to the named display; none when it cannot be opened.
  static std::unique_ptr<selectionReader> open(const std::string& display);
  ~selectionReader();
  selectionReader(const selectionReader&) = delete;
  selectionReader& operator=(const selectionReader&) = delete;

  // The selection's owner window (0 for none) and the changes of owner seen so far.
  clipStamp stamp();
  // Whether a clipboard manager runs (someone owns CLIPBOARD_MANAGER).
  bool managerRuns();
  // Leaves the clipboard without an owner (another program's data is gone then).
  void disown();
  // The owner's targets; empty when none owns the clipboard or it does not answer in time.
  std::vector<std::string> targets();
  // The bytes of a target; transfer's ErrFormat when the owner refuses it, ErrClipTooLarge
  // past `limit`, an error when the owner stops answering.
  base::Result<std::string> read(const std::string& target, size_t limit);

  // How long one answer may take.
  std::chrono::milliseconds wait{3000};

 private:
  explicit selectionReader(Display* d);
  // Converts the selection to `target` into our property; false when refused or too late.
  base::Result<bool> convert(unsigned long target);
  base::Result<std::string> incremental(size_t limit);
  bool waitEvent(int type, unsigned long window, void* out);
  void countEvent(const void* ev);
  void drain();

  Display* d_ = nullptr;
  unsigned long win_ = 0;
  static constexpr int kProps = 8;
  unsigned long props_[kProps] = {};
  unsigned turn_ = 0;
  unsigned long clipboard_ = 0, prop_ = 0, incr_ = 0, targets_ = 0, atom_ = 0, manager_ = 0;
  int fixesEvent_ = -1;
  uint64_t changes_ = 0;
};

}  // namespace vexa::gtkb
