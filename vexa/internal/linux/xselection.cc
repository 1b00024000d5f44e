/*
 * Reads the clipboard by asking its owner to write the data into a property of a hidden window,
 * then fetching that property. targets() and read() both go through convert(), which sends the
 * request and waits for the answer; read() passes on to incremental() when the owner sends in
 * pieces. Events are taken from the queue in drain() and waitEvent(), and both count ownership
 * changes, so waiting for something else loses none. The object keeps the current property and
 * turn between calls, so one read must end before the next starts.
 */
#include "vexa/internal/linux/xselection.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include "vexa/internal/linux/clipformats.h"
#include "vexa/transfer/transfer.h"

namespace vexa::gtkb {

namespace {

using clock = std::chrono::steady_clock;

// The bytes of a property as its format lays them out: 8-bit data as is, 16- and 32-bit
// items (which Xlib hands over in shorts and longs) as little-endian units of their size.
std::string propertyBytes(const unsigned char* data, unsigned long n, int format) {
  if (data == nullptr || n == 0) return {};
  if (format == 8) return std::string(reinterpret_cast<const char*>(data), n);
  std::string out;
  for (unsigned long i = 0; i < n; i++) {
    // Where a long has 64 bits just the low 32 carry the item. The 32-bit value 0x01020304 comes
    // out as the bytes 04 03 02 01, whatever the machine's byte order.
    unsigned long v = format == 16 ? reinterpret_cast<const unsigned short*>(data)[i] : reinterpret_cast<const unsigned long*>(data)[i];
    for (int b = 0; b < format / 8; b++) out += static_cast<char>((v >> (8 * b)) & 0xff);
  }
  return out;
}

base::Error errNoAnswer() { return base::Error("vexa: the clipboard's owner did not answer"); }

}  // namespace

std::unique_ptr<selectionReader> selectionReader::open(const std::string& display) {
  Display* d = XOpenDisplay(display.empty() ? nullptr : display.c_str());
  if (d == nullptr) return nullptr;
  return std::unique_ptr<selectionReader>(new selectionReader(d));
}

selectionReader::selectionReader(Display* d) : d_(d) {
  win_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
  // incremental() depends on this mask: without it no PropertyNotify arrives and each transfer in
  // pieces would time out.
  XSelectInput(d_, win_, PropertyChangeMask);
  clipboard_ = XInternAtom(d_, "CLIPBOARD", False);
  for (int i = 0; i < kProps; i++) props_[i] = XInternAtom(d_, ("VEXA_SELECTION_" + std::to_string(i)).c_str(), False);
  prop_ = props_[0];
  incr_ = XInternAtom(d_, "INCR", False);
  targets_ = XInternAtom(d_, "TARGETS", False);
  atom_ = XA_ATOM;
  manager_ = XInternAtom(d_, "CLIPBOARD_MANAGER", False);
  int ev = 0, err = 0;
  // Without XFixes fixesEvent_ stays -1 and changes_ stays 0, so a stamp then tells owners apart
  // by their window alone.
  if (XFixesQueryExtension(d_, &ev, &err)) {
    fixesEvent_ = ev + XFixesSelectionNotify;
    XFixesSelectSelectionInput(d_, win_, clipboard_,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
  }
  XSync(d_, False);
}

selectionReader::~selectionReader() {
  XDestroyWindow(d_, win_);
  XCloseDisplay(d_);
}

void selectionReader::countEvent(const void* p) {
  const auto* ev = static_cast<const XEvent*>(p);
  if (fixesEvent_ >= 0 && ev->type == fixesEvent_) changes_++;
}

void selectionReader::drain() {
  while (XPending(d_) > 0) {
    XEvent ev;
    XNextEvent(d_, &ev);
    countEvent(&ev);
  }
}

// Two equal stamps around a read mean no change of owner was seen. The count matters when the same
// window takes the clipboard again: the owner is equal but the count has risen.
clipStamp selectionReader::stamp() {
  // The server has sent every notice of what happened before this round trip.
  XSync(d_, False);
  drain();
  return {static_cast<uintptr_t>(XGetSelectionOwner(d_, clipboard_)), changes_};
}

void selectionReader::disown() {
  XSetSelectionOwner(d_, clipboard_, None, CurrentTime);
  XSync(d_, False);
}

bool selectionReader::managerRuns() { return XGetSelectionOwner(d_, manager_) != None; }

// Waits for one event of the type on the window and copies it to `out`, which must point to an
// XEvent. Other events are consumed on the way and, apart from the ownership count, lost. The
// deadline is set once on entry, so unrelated events do not extend it.
bool selectionReader::waitEvent(int type, unsigned long window, void* out) {
  auto until = clock::now() + wait;
  XFlush(d_);
  for (;;) {
    // The queue is emptied before polling because Xlib may already have read events from the
    // socket, which poll() would not report.
    while (XPending(d_) > 0) {
      XEvent ev;
      XNextEvent(d_, &ev);
      countEvent(&ev);
      if (ev.type == type && ev.xany.window == window) {
        *static_cast<XEvent*>(out) = ev;
        return true;
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - clock::now()).count();
    if (left <= 0) return false;
    pollfd p{ConnectionNumber(d_), POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(left));
  }
}

// Has three outcomes: an error when no answer came in time, false when the owner refused, and true
// when the data or an INCR notice is in prop_. The properties are used in turn, slots 1 to 7 and
// then 0, so one comes round again after eight requests.
base::Result<bool> selectionReader::convert(unsigned long target) {
  // A fresh property each time: an owner still sending an abandoned transfer writes into
  // the old one.
  prop_ = props_[++turn_ % kProps];
  // Clears what an earlier transfer may have left in this slot, so it is not taken for the new
  // answer.
  XDeleteProperty(d_, win_, prop_);
  XConvertSelection(d_, clipboard_, target, prop_, win_, CurrentTime);
  XEvent ev;
  for (;;) {
    // The wait starts anew after an answer that is passed over, so `wait` bounds the time for one
    // event and not for the whole call.
    if (!waitEvent(SelectionNotify, win_, &ev)) return base::Err(errNoAnswer());
    // An answer to an earlier, abandoned request is not this one's.
    if (ev.xselection.target == target && ev.xselection.selection == clipboard_) break;
  }
  return ev.xselection.property != None;
}

std::vector<std::string> selectionReader::targets() {
  if (XGetSelectionOwner(d_, clipboard_) == None) return {};
  auto ok = convert(targets_);
  if (!ok || !*ok) return {};
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<std::string> out;
  if (XGetWindowProperty(d_, win_, prop_, 0, 65536, True, AnyPropertyType, &type, &format, &n, &after, &data) == Success &&
      format == 32 && data != nullptr) {
    auto* atoms = reinterpret_cast<Atom*>(data);
    std::vector<char*> names(n, nullptr);
    // Fetches the names together instead of one round trip for each atom. They are Xlib's memory,
    // so each is copied and freed.
    if (n > 0 && XGetAtomNames(d_, atoms, static_cast<int>(n), names.data())) {
      for (char* name : names) {
        if (name == nullptr) continue;
        std::string s = name;
        XFree(name);
        // Keeps the first of repeated names, so the owner's order is preserved.
        if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(std::move(s));
      }
    }
  }
  if (data != nullptr) XFree(data);
  return out;
}

base::Result<std::string> selectionReader::read(const std::string& target, size_t limit) {
  Atom t = XInternAtom(d_, target.c_str(), False);
  auto ok = convert(t);
  if (!ok) return base::Err(ok.error());
  if (!*ok) return base::Err(transfer::ErrFormat());
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  // A read of length 0 fetches no data but reports the type and, in `after`, the size in bytes.
  // The limit can thus be checked before the content is transferred.
  if (XGetWindowProperty(d_, win_, prop_, 0, 0, False, AnyPropertyType, &type, &format, &n, &after, &data) != Success) {
    return base::Err(transfer::ErrFormat());
  }
  if (data != nullptr) XFree(data);
  // Must come before the size check: an INCR property announces a transfer and does not hold the
  // content.
  if (type == incr_) return incremental(limit);
  if (after > limit) {
    XDeleteProperty(d_, win_, prop_);
    return base::Err(ErrClipTooLarge());
  }
  data = nullptr;
  // The length is in 32-bit units, rounded up: 10 bytes ask for 3 units. As that covers the whole
  // property, True also deletes it.
  if (XGetWindowProperty(d_, win_, prop_, 0, static_cast<long>((after + 3) / 4), True, AnyPropertyType, &type, &format, &n,
                         &after, &data) != Success) {
    return base::Err(transfer::ErrFormat());
  }
  std::string out = propertyBytes(data, n, format);
  if (data != nullptr) XFree(data);
  return out;
}

base::Result<std::string> selectionReader::incremental(size_t limit) {
  // Deleting the INCR property asks for the first piece; an empty piece ends the transfer.
  XDeleteProperty(d_, win_, prop_);
  std::string out;
  for (;;) {
    XEvent ev;
    // Our own deletions raise PropertyNotify too, so the state must be checked. The notice for the
    // INCR property itself came before the SelectionNotify and was consumed in convert(), so the
    // next new value is a piece.
    do {
      if (!waitEvent(PropertyNotify, win_, &ev)) return base::Err(errNoAnswer());
    } while (ev.xproperty.atom != prop_ || ev.xproperty.state != PropertyNewValue);
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // Deleting the property while reading it tells the owner to write the next piece; without that
    // the transfer would stall.
    if (XGetWindowProperty(d_, win_, prop_, 0, 0x1fffffff, True, AnyPropertyType, &type, &format, &n, &after, &data) !=
        Success) {
      return base::Err(transfer::ErrFormat());
    }
    std::string piece = propertyBytes(data, n, format);
    if (data != nullptr) XFree(data);
    if (piece.empty()) return out;
    // Checked before appending, so the result does not grow past the limit: with a limit of 10,
    // pieces of 6 and 5 bytes fail at the second.
    if (out.size() + piece.size() > limit) return base::Err(ErrClipTooLarge());
    out += piece;
  }
}

}  // namespace vexa::gtkb
