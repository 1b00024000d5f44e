/*
 * Plays a clipboard manager on a second X connection. start() sets up the window and the selection
 * and then hands the connection to a worker thread, which alone uses it until the destructor has
 * joined it. The worker answers selection requests, fetching the clipboard's text first when asked
 * to save. The text is shared with callers under a mutex, and the save count and stop flag are
 * atomic.
 */
#include "vexa/internal/linux/xmanager_test.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

namespace vexa::gtkb::testing {

namespace {

// Waits for one event of the type on the window, up to two seconds.
bool next(Display* d, int type, Window w, XEvent& ev) {
  // 200 rounds of at most 10 ms waiting each make the two seconds. Events that do not match are
  // taken off the queue and dropped.
  for (int i = 0; i < 200; i++) {
    while (XPending(d) > 0) {
      XNextEvent(d, &ev);
      if (ev.type == type && ev.xany.window == w) return true;
    }
    pollfd p{ConnectionNumber(d), POLLIN, 0};
    ::poll(&p, 1, 10);
  }
  return false;
}

}  // namespace

bool clipManager::start(const std::string& display) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return false;
  d_ = d;
  win_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(d, win_, PropertyChangeMask);
  XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD_MANAGER", False), win_, CurrentTime);
  // Once this returns the server has handled the ownership request, so callers can look for the
  // manager as soon as start() is back.
  XSync(d, False);
  thread_ = std::jthread([this] { serve(); });
  return true;
}

clipManager::~clipManager() {
  // The order matters: the flag ends the loop, the join waits for the thread to leave Xlib, and
  // then the connection can be closed.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (d_ != nullptr) XCloseDisplay(static_cast<Display*>(d_));
}

std::string clipManager::saved() {
  std::lock_guard lock(mu_);
  return saved_;
}

void clipManager::serve() {
  auto* d = static_cast<Display*>(d_);
  Atom clipboard = XInternAtom(d, "CLIPBOARD", False), save = XInternAtom(d, "SAVE_TARGETS", False),
       utf8 = XInternAtom(d, "UTF8_STRING", False), mine = XInternAtom(d, "VEXA_SAVED", False);
  while (!stop_) {
    XEvent ev;
    // Waiting at most 10 ms lets the loop see stop_ even when no event comes.
    if (XPending(d) == 0) {
      pollfd p{ConnectionNumber(d), POLLIN, 0};
      ::poll(&p, 1, 10);
      continue;
    }
    XNextEvent(d, &ev);
    if (ev.type != SelectionRequest) continue;
    XSelectionRequestEvent req = ev.xselectionrequest;
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = req.requestor;
    reply.xselection.selection = req.selection;
    reply.xselection.target = req.target;
    reply.xselection.time = req.time;
    // A property of None tells the requestor it was refused; this stays so for targets other than
    // SAVE_TARGETS.
    reply.xselection.property = None;
    if (req.target == save) {
      // Copy the text from the clipboard's owner, which answers meanwhile.
      XConvertSelection(d, clipboard, utf8, mine, win_, CurrentTime);
      XEvent got;
      if (next(d, SelectionNotify, win_, got) && got.xselection.property != None) {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        // The length counts 32-bit units, so up to 4 MiB are read. True deletes the property once
        // it has been read to its end.
        if (XGetWindowProperty(d, win_, mine, 0, 1 << 20, True, AnyPropertyType, &type, &format, &n, &after, &data) ==
                Success &&
            data != nullptr) {
          std::lock_guard lock(mu_);
          saved_.assign(reinterpret_cast<char*>(data), n);
          XFree(data);
        }
        // Raised after the text is stored, so a caller who sees the new count and then calls
        // saved() does not get the text from before that save.
        saves_++;
      }
      reply.xselection.property = req.property;
      // SAVE_TARGETS has no data to return, so the answer is a property of zero length.
      if (req.property != None) XChangeProperty(d, req.requestor, req.property, XA_ATOM, 32, PropModeReplace, nullptr, 0);
    }
    XSendEvent(d, req.requestor, False, NoEventMask, &reply);
    XFlush(d);
  }
}

}  // namespace vexa::gtkb::testing
