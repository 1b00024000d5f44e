// Creation of emulators, the registry of ids and the library's callback entry points. The
// library knows an emulator only by its handle and its user data, which holds the id; every
// entry point looks the id up and does nothing for a freed emulator or a missing effect.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "vexa/plugins/terminal/internal/vt/lib.h"
#include "vexa/plugins/terminal/internal/vt/terminal.h"

namespace vexa::terminal::vt {
namespace {

// Maps ids to terminals without owning them; mu guards both the map and last. Ids start at 1, so
// null user data matches no terminal.
struct Registry {
  std::mutex mu;
  std::unordered_map<uint64_t, Terminal*> live;
  uint64_t last = 0;  // ids are never reused
};

// Never destroyed: a terminal freed by another thread as the process exits still leaves it.
Registry& registry() {
  static Registry& r = *new Registry;
  return r;
}

// The user data is an id cast to a pointer and must not be dereferenced. The lock ends with this
// call, so an effect run afterwards may itself create or free a terminal without blocking on the
// mutex.
Terminal* lookup(void* userdata) {
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  auto it = r.live.find(reinterpret_cast<uintptr_t>(userdata));
  return it == r.live.end() ? nullptr : it->second;
}

// Borrows the library's bytes without copying. A null pointer gives an empty view whatever the
// length says.
std::string_view view(GhosttyString s) {
  if (s.ptr == nullptr) return {};
  return {reinterpret_cast<const char*>(s.ptr), s.len};
}

// Borrows as well: the source text must outlive the library call that receives the result.
GhosttyString string(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

const void* asValue(auto* fn) { return reinterpret_cast<const void*>(fn); }

}  // namespace

// Nested in Terminal to reach its private state. The entry points that only pass something on
// return 0; those that fill an out parameter return 1 once it is filled and 0 when there is no
// answer.
struct Terminal::callbacks {
  static size_t noRead(void*, const uint8_t*, size_t, uint8_t*, size_t) { return 0; }

  // Decides where the library's output goes, in this order: a clipboard read waiting for its
  // refusal, a refusal to be swallowed, a reply being captured, and last the program through
  // WritePTY. Changing the order would send the program refusals meant to be held back.
  static uintptr_t writePty(GhosttyTerminal, void* ud, const uint8_t* data, size_t len) {
    if (len == 0) return 0;
    Terminal* t = lookup(ud);
    if (t == nullptr) return 0;
    std::string_view p(reinterpret_cast<const char*>(data), len);
    if (t->deferred_) {
      // The pending read is taken off the terminal before the test, so it sees just this one
      // write. If setRefusal recognises the bytes they are kept there and not sent; otherwise the
      // read is dropped and the bytes go on below like any other output.
      auto d = std::move(t->deferred_);
      t->deferred_.reset();
      if (d->setRefusal(p)) return 0;
    }
    static constexpr std::string_view kKittyRefusal = "\x1b]5522;type=read:status=EPERM";
    // Other output passes while silent_ is set, and the flag stays until a refusal with this
    // prefix arrives. It is then cleared, so one silent answer hides one refusal.
    if (t->silent_ && p.starts_with(kKittyRefusal)) {
      t->silent_ = false;
      return 0;
    }
    // reply_ is set only while clipboardRead runs the library's reply function; the pieces written
    // then are collected in its local string.
    if (t->reply_ != nullptr) {
      t->reply_->append(p);
    } else if (t->effects_.WritePTY) {
      t->effects_.WritePTY(p);
    }
    return 0;
  }

  static uintptr_t bell(GhosttyTerminal, void* ud) {
    Terminal* t = lookup(ud);
    if (t != nullptr && t->effects_.Bell) t->effects_.Bell();
    return 0;
  }

  static uintptr_t title(GhosttyTerminal, void* ud) {
    Terminal* t = lookup(ud);
    if (t != nullptr && t->effects_.TitleChanged) t->effects_.TitleChanged();
    return 0;
  }

  static uintptr_t pwd(GhosttyTerminal, void* ud) {
    Terminal* t = lookup(ud);
    if (t != nullptr && t->effects_.PwdChanged) t->effects_.PwdChanged();
    return 0;
  }

  static uintptr_t renderHold(GhosttyTerminal, void* ud, bool held) {
    Terminal* t = lookup(ud);
    if (t != nullptr && t->effects_.RenderHold) t->effects_.RenderHold(held);
    return 0;
  }

  // Picks one text from the offered types and hands it to the Clipboard effect. The reply starts
  // as denied and becomes OK only when the effect returns true; a request without any text type is
  // answered as unsupported and the effect is not called.
  static uintptr_t clipboardWrite(GhosttyTerminal, void* ud, const GhosttyClipboardWrite* req) {
    Terminal* t = lookup(ud);
    if (t == nullptr || req == nullptr || !t->effects_.Clipboard) return 0;
    GhosttyClipboardWriteReply reply{};
    reply.size = sizeof reply;
    reply.result = GHOSTTY_CLIPBOARD_WRITE_DENIED;
    std::optional<std::string_view> text;
    // A request with no contents counts as empty text, so it reaches the effect instead of being
    // reported as unsupported.
    if (req->contents_len == 0) text = std::string_view{};
    std::optional<std::string_view> plain, other;
    for (size_t i = 0; i < req->contents_len && req->contents != nullptr; ++i) {
      std::string_view mime = view(req->contents[i].mime);
      // Any text/plain entry beats the other text types, and the last one wins; among the others
      // the first is kept. For text/html, text/plain;charset=utf-8 and image/png the plain text is
      // used, and for image/png alone there is no text.
      if (mime.starts_with("text/plain")) {
        plain = view(req->contents[i].data);
      } else if (!other && mime.starts_with("text/")) {
        other = view(req->contents[i].data);
      }
    }
    if (plain) {
      text = plain;
    } else if (other) {
      text = other;
    }
    if (text) {
      // The second argument is true for every location other than the standard clipboard.
      if (t->effects_.Clipboard(*text, req->location != GHOSTTY_CLIPBOARD_STANDARD)) {
        reply.result = GHOSTTY_CLIPBOARD_WRITE_OK;
      }
    } else {
      reply.result = GHOSTTY_CLIPBOARD_WRITE_UNSUPPORTED;
    }
    if (req->reply != nullptr) req->reply(req, &reply);
    return 0;
  }

  // Asks the ClipboardRead effect and follows its answer: AnswerNow replies within this call,
  // AnswerLater keeps the request for a later reply, and anything else ends in silence. In the
  // last two cases req->reply is not called, and writePty deals with the refusal the library then
  // writes.
  static uintptr_t clipboardRead(GhosttyTerminal, void* ud, const GhosttyClipboardRead* req) {
    Terminal* t = lookup(ud);
    if (t == nullptr || req == nullptr || !t->effects_.ClipboardRead) return 0;
    vt::ClipboardRead r;
    for (size_t i = 0; i < req->mimes_len && req->mimes != nullptr; ++i) {
      r.Mimes.emplace_back(view(req->mimes[i]));
    }
    r.List = req->list;
    r.Primary = req->location != GHOSTTY_CLIPBOARD_STANDARD;
    r.Granted = req->granted;
    r.CanRemember = req->can_remember;

    auto [reply, answer] = t->effects_.ClipboardRead(r);
    if (answer == AnswerNow) {
      std::vector<GhosttyClipboardContent> contents;
      // Contents follow the order of the requested types, and a type the effect left out or gave
      // no bytes is skipped. The entries point into r.Mimes and reply, so both must live until
      // req->reply returns.
      for (const std::string& mime : r.Mimes) {
        auto it = reply.Contents.find(mime);
        if (it == reply.Contents.end() || it->second.empty()) continue;
        contents.push_back({string(mime), string(it->second)});
      }
      std::vector<GhosttyString> available;
      for (const std::string& a : reply.Available) available.push_back(string(a));
      GhosttyClipboardReadReply out{};
      out.size = sizeof out;
      out.result = GHOSTTY_CLIPBOARD_READ_DENIED;
      // A listing can succeed without contents: with List set and Available holding text/plain the
      // result is OK. Available types alone do not turn a plain read into a success.
      if (!contents.empty() || (r.List && !available.empty())) {
        out.result = GHOSTTY_CLIPBOARD_READ_OK;
        out.contents = contents.data();
        out.contents_len = contents.size();
        out.available = available.data();
        out.available_len = available.size();
      }
      // The library writes its reply at once; it goes to the program as one piece.
      std::string captured;
      t->reply_ = &captured;
      if (req->reply != nullptr) req->reply(req, &out);
      // captured is local, so the pointer must be cleared before it goes out of scope. Clearing it
      // also sends later output to WritePTY again.
      t->reply_ = nullptr;
      if (!captured.empty() && t->effects_.WritePTY) t->effects_.WritePTY(captured);
    } else if (answer == AnswerLater && reply.Deferred) {
      // The request's details are copied because req belongs to the library. setRefusal later adds
      // the framing when the refusal comes through writePty.
      reply.Deferred->mimes = r.Mimes;
      reply.Deferred->list = r.List;
      reply.Deferred->primary = r.Primary;
      t->deferred_ = reply.Deferred;
    } else {
      // Also reached for AnswerLater without a Deferred object, which leaves nothing to answer
      // with.
      t->silent_ = true;
    }
    return 0;
  }

  static uintptr_t sizeReport(GhosttyTerminal, void* ud, GhosttySizeReportSize* out) {
    Terminal* t = lookup(ud);
    if (t == nullptr || out == nullptr || !t->effects_.Size) return 0;
    SizeReport s = t->effects_.Size();
    // The fields are 16 bits wide: without the clamp 70000 rows would be reported as 4464, and 0
    // is raised to 1. Cell sizes are likewise at least 1.
    out->rows = static_cast<uint16_t>(std::clamp(s.rows, 1, 65535));
    out->columns = static_cast<uint16_t>(std::clamp(s.cols, 1, 65535));
    out->cell_width = static_cast<uint32_t>(s.cellW <= 0 ? 1 : s.cellW);
    out->cell_height = static_cast<uint32_t>(s.cellH <= 0 ? 1 : s.cellH);
    return 1;
  }

  // Writes 1 for dark and 0 for light; without a Dark effect nothing is written and the return
  // value says so.
  static uintptr_t colorScheme(GhosttyTerminal, void* ud, int32_t* out) {
    Terminal* t = lookup(ud);
    if (t == nullptr || out == nullptr || !t->effects_.Dark) return 0;
    *out = t->effects_.Dark() ? 1 : 0;
    return 1;
  }

  // A fixed answer: level 62 with the one feature 22 (colour text), then VT220 firmware 10.
  static uintptr_t deviceAttributes(GhosttyTerminal, void* ud, GhosttyDeviceAttributes* out) {
    if (lookup(ud) == nullptr || out == nullptr) return 0;
    // Clears the whole record first, so every field not set below reaches the library as zero.
    std::memset(out, 0, sizeof *out);
    out->primary.conformance_level = 62;
    out->primary.features[0] = 22;
    out->primary.features_len = 1;
    out->secondary.device_type = 1;
    out->secondary.firmware_version = 10;
    out->secondary.rom_cartridge = 0;
    return 1;
  }

  static uintptr_t notification(GhosttyTerminal, void* ud, const GhosttyTerminalDesktopNotification* n) {
    Terminal* t = lookup(ud);
    if (t == nullptr || n == nullptr || !t->effects_.Notify) return 0;
    t->effects_.Notify(view(n->title), view(n->body));
    return 0;
  }

  static uintptr_t progress(GhosttyTerminal, void* ud, const GhosttyTerminalProgressReport* p) {
    Terminal* t = lookup(ud);
    if (t == nullptr || p == nullptr || !t->effects_.Progress) return 0;
    t->effects_.Progress(p->state, p->progress);
    return 0;
  }
};

// noRead ignores its context, so a null one will do.
GhosttyMimeReader emptyReader() { return {&Terminal::callbacks::noRead, nullptr}; }

base::Result<std::unique_ptr<Terminal>> NewTerminal(int cols, int rows, Effects effects) {
  if (!Loaded()) return base::Err(base::Error("libghostty-vt is not loaded"));
  GhosttyTerminal h = nullptr;
  // A size outside 1..65535 is clamped before the cast, so 0 x 0 creates a 1 x 1 terminal.
  int32_t rc = lib.terminal_new(nullptr, &h, static_cast<uint16_t>(std::clamp(cols, 1, 65535)),
                                static_cast<uint16_t>(std::clamp(rows, 1, 65535)));
  if (rc != 0) return base::Err(resultError(rc));

  std::unique_ptr<Terminal> t(new Terminal());
  // From here the Terminal owns the handle, and its destructor frees it.
  t->h_ = h;
  t->effects_ = std::move(effects);
  {
    // The id is registered before any callback is installed, so a callback fired by one of the
    // option calls below already finds the terminal.
    Registry& r = registry();
    std::lock_guard lock(r.mu);
    t->id_ = ++r.last;
    r.live[t->id_] = t.get();
  }

  using C = Terminal::callbacks;
  (void)t->setValue(kOptUserData, t->id_);
  (void)t->set(kOptWritePTY, asValue(&C::writePty));
  (void)t->set(kOptBell, asValue(&C::bell));
  (void)t->set(kOptTitleChanged, asValue(&C::title));
  (void)t->set(kOptPwdChanged, asValue(&C::pwd));
  (void)t->set(kOptRenderHold, asValue(&C::renderHold));
  (void)t->set(kOptClipboardWrite, asValue(&C::clipboardWrite));
  (void)t->set(kOptClipboardRead, asValue(&C::clipboardRead));
  (void)t->set(kOptSizeReport, asValue(&C::sizeReport));
  (void)t->set(kOptColorScheme, asValue(&C::colorScheme));
  (void)t->set(kOptDeviceAttributes, asValue(&C::deviceAttributes));
  (void)t->set(kOptNotification, asValue(&C::notification));
  (void)t->set(kOptProgress, asValue(&C::progress));
  // Images are stored only once the owner sets a limit.
  uint64_t none = 0;
  (void)t->set(kOptImageLimit, &none);
  return t;
}

// May be called more than once: the null handle makes later calls, including the destructor's, do
// nothing. The registry lock is taken only after the library call, because a callback made during
// the free would need it in lookup.
void Terminal::Free() {
  if (h_ == nullptr) return;
  lib.terminal_free(h_);
  h_ = nullptr;
  Registry& r = registry();
  std::lock_guard lock(r.mu);
  r.live.erase(id_);
}

Terminal::~Terminal() { Free(); }

}  // namespace vexa::terminal::vt
