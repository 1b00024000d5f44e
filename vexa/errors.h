#pragma once

// The framework's fixed error values. Callers compare against the values themselves
// (base::Error identity through Is), not against their texts.

#include "base/error.h"

namespace vexa {

const base::Error& ErrChannelClosed();       // "vexa: channel closed"
const base::Error& ErrClipboardReentrant();  // "vexa: clipboard access from a clipboard provider"
const base::Error& errNoSession();           // cookies of a CookiesModule without a session
const base::Error& errDragBusy();            // "vexa: a native data drag is already active"
const base::Error& errPDF();                 // "vexa: unsupported PDF"
const base::Error& ErrUpdatesDisabled();     // "vexa: updates are not enabled for this build"
const base::Error& ErrWatchLimit();          // "vexa: file watch entry limit exceeded"
const base::Error& errWatchRootChanged();    // "watched root identity changed"
const base::Error& errNoContent();           // web views need a native-content window
const base::Error& errDestroyed();           // "vexa: window has been destroyed"
const base::Error& errNoPage();              // "vexa: the window shows Content, not a web page"
// A cancelled context (stop token): "context canceled", code "canceled".
const base::Error& errCanceled();

}  // namespace vexa
