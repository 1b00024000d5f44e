/*
 * Defines the accessors for the fixed errors, each returning a reference to one object made on the
 * first call and never freed, so the reference stays valid even while statics are destroyed at
 * exit.
 */
#include "vexa/errors.h"

namespace vexa {

#define VEXA_ERROR(name, text)          \
  const base::Error& name() {           \
    static const base::Error& e = *new base::Error(text);   \
    return e;                           \
  }

VEXA_ERROR(ErrChannelClosed, "vexa: channel closed")
VEXA_ERROR(ErrClipboardReentrant, "vexa: clipboard access from a clipboard provider")
VEXA_ERROR(errNoSession, "vexa: cookies: a CookiesModule of no session; use vexa.Cookies or Session.Cookies")
VEXA_ERROR(errDragBusy, "vexa: a native data drag is already active")
VEXA_ERROR(errPDF, "vexa: unsupported PDF")
VEXA_ERROR(ErrUpdatesDisabled, "vexa: updates are not enabled for this build")
VEXA_ERROR(ErrWatchLimit, "vexa: file watch entry limit exceeded")
VEXA_ERROR(errWatchRootChanged, "watched root identity changed")
VEXA_ERROR(errNoContent, "vexa: web views go in windows showing native UI (WindowOptions.Content)")
VEXA_ERROR(errDestroyed, "vexa: window has been destroyed")
VEXA_ERROR(errNoPage, "vexa: the window shows Content, not a web page")

const base::Error& errCanceled() {
  // Written out because the macro passes only a text, and this error also needs its code,
  // "canceled".
  static const base::Error& e = *new base::Error("context canceled", "canceled");
  return e;
}

#undef VEXA_ERROR

}  // namespace vexa
