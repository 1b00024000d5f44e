// Clipboard requests of programs: OSC 52 and the kitty clipboard protocol (OSC 5522), and
// the paste announcement for programs that read pastes themselves.

#include <fmt/format.h>

#include <algorithm>

#include "standin/vt/codec.h"
#include "standin/vt/terminal.h"

namespace standin::vt {
namespace {

constexpr size_t kMaxClipboard = 16u << 20;  // one write or read through the clipboard protocols
constexpr size_t kKittyChunk = 4096;

GhosttyString str(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }
std::string_view view(GhosttyString s) {
  return s.ptr ? std::string_view(reinterpret_cast<const char*>(s.ptr), s.len) : std::string_view{};
}

// A request id only travels back when it is plain: it is program text put into a reply.
std::string cleanId(std::string_view id) {
  // One unsuitable character or a length over 64 drops the whole id instead of trimming it: "a;b"
  // becomes empty, and replies then leave the id field out.
  if (id.size() > 64) return {};
  for (char c : id) {
    if (!(isalnum(uint8_t(c)) || c == '-' || c == '_' || c == '.')) return {};
  }
  return std::string(id);
}

// What a reply callback needs to answer one request, reached through the request's ctx pointer and
// used for writes as well as reads. It lives on the stack of osc52 or osc5522, so the host has to
// reply before its callback returns. The replied flag lets only the first answer through.
struct ReadCtx {
  ReadCtx(Terminal* term, bool k, bool p) : t(term), kitty(k), primary(p) {}
  Terminal* t;
  bool kitty;
  bool primary;
  bool list = false;
  bool replied = false;
  std::string id;
  std::vector<std::string> mimes;
  std::string term;
};

std::string kittyHead(const ReadCtx& c, std::string_view status) {
  std::string s = fmt::format("\x1b]5522;type=read:status={}", status);
  if (status == "OK" && c.primary) s += ":loc=primary";
  if (!c.id.empty()) s += ":id=" + c.id;
  return s;
}

// Turns the host's answer to a read into escape sequences. A null rep counts as a refusal, which
// is how the callers report a host that stayed silent. OSC 52 gets one sequence; the kitty
// protocol gets an OK head, DATA packets and a closing DONE, sent in a single reply call.
void readReply(const GhosttyClipboardRead* req, const GhosttyClipboardReadReply* rep) {
  auto* c = static_cast<ReadCtx*>(req->ctx);
  if (!c || c->replied) return;
  c->replied = true;
  bool ok = rep && rep->result == GHOSTTY_CLIPBOARD_READ_OK;
  if (!c->kitty) {
    std::string text;
    if (ok) {
      for (size_t i = 0; i < rep->contents_len; ++i) {
        std::string_view m = view(rep->contents[i].mime);
        // The prefix match also accepts types with a charset; if several entries match, the last
        // one is used.
        if (m.starts_with("text/plain")) text = std::string(view(rep->contents[i].data));
      }
    }
    std::string loc = c->primary ? "p" : "c";
    // A refused read is still answered, with an empty payload.
    c->t->reply(fmt::format("\x1b]52;{};{}{}", loc, ok ? base64Encode(text) : "", c->term));
    return;
  }
  if (!ok) {
    std::string s = fmt::format("\x1b]5522;type=read:status=EPERM");
    if (!c->id.empty()) s += ":id=" + c->id;
    if (c->primary) s += ":loc=primary";
    c->t->reply(s + c->term);
    return;
  }
  std::string idf = c->id.empty() ? "" : ":id=" + c->id;
  std::string out = kittyHead(*c, "OK") + c->term;
  if (c->list) {
    std::string types;
    for (size_t i = 0; i < rep->available_len; ++i) {
      std::string_view m = view(rep->available[i]);
      size_t add = (types.empty() ? 0 : 1) + m.size();
      // add includes the separating space, and the extra 1 is for the final newline, so the list
      // stays within 4096 bytes before encoding. The first type that does not fit ends the list;
      // none is cut in half.
      if (types.size() + add + 1 > kKittyChunk) break;
      if (!types.empty()) types += ' ';
      types += m;
    }
    out += "\x1b]5522;type=read:status=DATA" + idf + ":mime=" + base64Encode(".");
    if (!types.empty()) out += ";" + base64Encode(types + "\n");
    out += c->term;
  }
  for (const std::string& want : c->mimes) {
    for (size_t i = 0; i < rep->contents_len; ++i) {
      // Answers follow the order of the request, and types the host did not supply are passed
      // over. Unlike for OSC 52, the name must match exactly.
      if (view(rep->contents[i].mime) != want) continue;
      std::string_view data = view(rep->contents[i].data);
      // Each packet is encoded on its own, so it can be decoded without its neighbours: 10000
      // bytes go out as pieces of 4096, 4096 and 1808. Empty data sends no packet.
      for (size_t off = 0; off < data.size(); off += kKittyChunk) {
        out += "\x1b]5522;type=read:status=DATA" + idf + ":mime=" + base64Encode(want) + ";" +
               base64Encode(data.substr(off, kKittyChunk)) + c->term;
      }
      break;
    }
  }
  out += "\x1b]5522;type=read:status=DONE" + idf + c->term;
  c->t->reply(out);
}

void writeReply(const GhosttyClipboardWrite* req, const GhosttyClipboardWriteReply* rep) {
  auto* c = static_cast<ReadCtx*>(req->ctx);
  if (!c || c->replied) return;
  c->replied = true;
  if (!c->kitty) return;
  bool ok = rep && rep->result == GHOSTTY_CLIPBOARD_WRITE_OK;
  std::string s = fmt::format("\x1b]5522;type=write:status={}", ok ? "DONE" : "EPERM");
  if (!c->id.empty()) s += ":id=" + c->id;
  c->t->reply(s + c->term);
}

}  // namespace

void Terminal::osc52(std::string_view rest) {
  size_t semi = rest.find(';');
  if (semi == std::string_view::npos) return;
  std::string_view targets = rest.substr(0, semi);
  std::string_view data = rest.substr(semi + 1);
  // A 'c' outranks the others: "pc" and an empty target select the standard clipboard, "p" or "s"
  // alone the primary one.
  bool primary = !targets.empty() && targets.find('c') == std::string_view::npos &&
                 (targets.find('p') != std::string_view::npos || targets.find('s') != std::string_view::npos);
  ReadCtx ctx(this, false, primary);
  ctx.term = osc_bel_ ? "\x07" : "\x1b\\";
  if (data == "?") {
    if (!cb.clipboard_read) return;
    GhosttyString mime = str("text/plain");
    GhosttyClipboardRead req{};
    req.size = sizeof(req);
    req.location = primary ? GHOSTTY_CLIPBOARD_PRIMARY : GHOSTTY_CLIPBOARD_STANDARD;
    req.mimes = &mime;
    req.mimes_len = 1;
    req.ctx = &ctx;
    req.reply = readReply;
    ctx.mimes = {"text/plain"};
    cb.clipboard_read(handle, cb.userdata, &req);
    // Silence from the host becomes a refusal here, while ctx still exists.
    if (!ctx.replied) readReply(&req, nullptr);
    return;
  }
  if (!cb.clipboard_write) return;
  std::string text;
  // Data that does not decode never reaches the host, and no error goes back.
  if (!base64Decode(data, text, kMaxClipboard)) return;
  GhosttyClipboardContent content{str("text/plain;charset=utf-8"), str(text)};
  GhosttyClipboardWrite req{};
  req.size = sizeof(req);
  req.location = primary ? GHOSTTY_CLIPBOARD_PRIMARY : GHOSTTY_CLIPBOARD_STANDARD;
  req.contents = &content;
  req.contents_len = 1;
  req.ctx = &ctx;
  req.reply = writeReply;
  cb.clipboard_write(handle, cb.userdata, &req);
}

// Metadata "key=value:key=value"; the payload follows the next ';'.
void Terminal::osc5522(std::string_view rest) {
  size_t semi = rest.find(';');
  std::string_view meta = rest.substr(0, semi);
  std::string_view payload = semi == std::string_view::npos ? std::string_view{} : rest.substr(semi + 1);
  std::string type, id, mime;
  bool primary = false;
  // Fields without '=' and unknown keys are skipped. A repeated key takes its last value, except
  // that a mime that fails to decode leaves the earlier one in place.
  while (!meta.empty()) {
    size_t colon = meta.find(':');
    std::string_view kv = meta.substr(0, colon);
    size_t eq = kv.find('=');
    if (eq != std::string_view::npos) {
      std::string_view k = kv.substr(0, eq), v = kv.substr(eq + 1);
      if (k == "type") type = std::string(v.substr(0, 16));
      else if (k == "id") id = cleanId(v);
      else if (k == "loc") primary = v == "primary";
      else if (k == "mime") {
        std::string m;
        if (base64Decode(v, m, 256)) mime = m;
      }
    }
    if (colon == std::string_view::npos) break;
    meta.remove_prefix(colon + 1);
  }
  ReadCtx ctx(this, true, primary);
  ctx.id = id;
  ctx.term = osc_bel_ ? "\x07" : "\x1b\\";
  if (type == "read") {
    std::string list;
    // The payload names the wanted types, split by spaces or newlines: ". text/plain" sets
    // want_list and asks for one type. If it does not decode, the request goes out with no types.
    if (!base64Decode(payload, list, 4096)) list.clear();
    std::vector<std::string> mimes;
    bool want_list = false;
    size_t p = 0;
    while (p < list.size() && mimes.size() < 32) {
      size_t sp = list.find_first_of(" \n", p);
      std::string m = list.substr(p, sp == std::string::npos ? std::string::npos : sp - p);
      if (m == ".") want_list = true;
      else if (!m.empty()) mimes.push_back(m);
      if (sp == std::string::npos) break;
      p = sp + 1;
    }
    ctx.list = want_list;
    ctx.mimes = mimes;
    std::vector<GhosttyString> ms;
    // The request holds views into ctx.mimes, so those strings must be in their final place by now
    // and stay unchanged until the callback returns.
    for (const std::string& m : ctx.mimes) ms.push_back(str(m));
    GhosttyClipboardRead req{};
    req.size = sizeof(req);
    req.location = primary ? GHOSTTY_CLIPBOARD_PRIMARY : GHOSTTY_CLIPBOARD_STANDARD;
    req.mimes = ms.data();
    req.mimes_len = ms.size();
    req.list = want_list;
    req.name = str(ctx.id);
    // Set while types from announcePaste are pending. They are cleared at once, so one
    // announcement marks only one read as granted.
    req.granted = !announced_mimes.empty();
    announced_mimes.clear();
    req.ctx = &ctx;
    req.reply = readReply;
    if (cb.clipboard_read) cb.clipboard_read(handle, cb.userdata, &req);
    if (!ctx.replied) readReply(&req, nullptr);
    return;
  }
  if (type == "write") {
    pending_write_.clear();
    pending_write_bytes_ = 0;
    writing_ = true;
    return;
  }
  // Packets outside a write are ignored. One with a mime adds data under that type; one without
  // closes the write and passes everything collected to the host in a single request.
  if (type == "wdata" && writing_) {
    if (!mime.empty()) {
      std::string data;
      // The size limit applies to the sum over all types, not to each type.
      if (base64Decode(payload, data, kMaxClipboard) && pending_write_bytes_ + data.size() <= kMaxClipboard &&
          pending_write_.size() < 32) {
        pending_write_bytes_ += data.size();
        auto it = std::find_if(pending_write_.begin(), pending_write_.end(),
                               [&](const auto& e) { return e.first == mime; });
        if (it == pending_write_.end()) pending_write_.emplace_back(mime, std::move(data));
        else it->second += data;
      }
      return;
    }
    // The end of the write.
    writing_ = false;
    std::vector<GhosttyClipboardContent> contents;
    // These are views into pending_write_, which is therefore cleared only after the callback and
    // the reply.
    for (const auto& [m, d] : pending_write_) contents.push_back({str(m), str(d)});
    GhosttyClipboardWrite req{};
    req.size = sizeof(req);
    req.location = primary ? GHOSTTY_CLIPBOARD_PRIMARY : GHOSTTY_CLIPBOARD_STANDARD;
    req.contents = contents.data();
    req.contents_len = contents.size();
    req.name = str(ctx.id);
    req.ctx = &ctx;
    req.reply = writeReply;
    if (cb.clipboard_write) cb.clipboard_write(handle, cb.userdata, &req);
    if (!ctx.replied) {
      GhosttyClipboardWriteReply no{sizeof(no), GHOSTTY_CLIPBOARD_WRITE_DENIED, false};
      writeReply(&req, &no);
    }
    pending_write_.clear();
    pending_write_bytes_ = 0;
  }
}

// Tells the program which types a paste offers, without the data itself, which the program can
// then fetch with a read. Returns false with nothing sent when mode 5522 is off, no read callback
// is set or no usable type is left.
bool Terminal::announcePaste(const GhosttyPaste& p) {
  if (!mode(5522) || !cb.clipboard_read || p.mimes_len == 0) return false;
  std::string list;
  announced_mimes.clear();
  for (size_t i = 0; i < p.mimes_len && i < 32; ++i) {
    std::string_view m = view(p.mimes[i]);
    if (m.empty() || m.size() > 256) continue;
    if (!list.empty()) list += ' ';
    list += m;
    announced_mimes.emplace_back(m);
  }
  if (announced_mimes.empty()) return false;
  std::string loc = p.location == GHOSTTY_CLIPBOARD_PRIMARY ? ":loc=primary" : "";
  reply("\x1b]5522;type=paste" + loc + ";" + base64Encode(list) + "\x1b\\");
  return true;
}

}  // namespace standin::vt
