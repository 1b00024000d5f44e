// Pasting into the program (plain, bracketed, or announced to a program that reads pastes
// itself), dropped files as quoted paths, and programs' clipboard reads with their answers.

#include <algorithm>

#include "base/utf8.h"
#include "vexa/plugins/terminal/terminal.h"
#include "vexa/plugins/terminal/view.h"

namespace vexa::terminal {
namespace {

// Counted from the moment the announcement has been written, not from the paste; see awaitRead.
constexpr auto kNotTakenAfter = std::chrono::seconds(5);
// Replies go out in pieces of this many bytes, so that progress can be reported between them.
constexpr size_t kReplyPiece = 65536;
// Forwarded reads kept for the view; beyond this the oldest is dropped.
constexpr size_t kForwardKept = 16;
constexpr std::ptrdiff_t kAsking = 16;  // reads waiting for the person, per terminal
// A start marker directly followed by the end marker: it tells a program in bracketed mode that a
// paste happened although there is no text to send.
constexpr std::string_view kEmptyBracket = "\x1b[200~\x1b[201~";

// Keeps the order of first appearance. Empty strings are dropped, so callers can pass offerMIME's
// "not offered" result straight in.
void addDistinct(std::vector<std::string>& v, std::string s) {
  if (!s.empty() && std::find(v.begin(), v.end(), s) == v.end()) v.push_back(std::move(s));
}

}  // namespace

// Maps a clipboard format to the type announced to programs, or to an empty string if it is not
// offered. The file list is tested first because it is offered under another name, as a URI list;
// any other format needs a slash and no blanks. The blanks matter because the terminal protocol
// lists types as separated text.
std::string offerMIME(std::string_view f) {
  if (f == transfer::kFileList) return std::string(transfer::kURIList);
  if (f.find('/') == std::string_view::npos || f.find_first_of(" \t") != std::string_view::npos) return {};
  if (f.starts_with("application/x-vexa-")) return {};
  return std::string(f);
}

pasteOffer newOffer(const transfer::Data& data) {
  pasteOffer o;
  o.data = data;
  for (const transfer::Format& f : data.Formats()) addDistinct(o.mimes, offerMIME(f));
  return o;
}

// A URI list falls back to the file list, undoing the renaming in offerMIME. A failed read and an
// empty format both come back as an empty string, so callers cannot tell them apart.
std::string readFormat(const transfer::Data& data, std::string_view mime) {
  auto r = data.Read(mime);
  if (!r && mime == transfer::kURIList) r = data.Read(transfer::kFileList);
  return r ? std::move(*r) : std::string();
}

// Answers for announced types alone; a program asking for anything else gets an empty string, even
// if the data holds it.
std::string pasteOffer::read(std::string_view mime) const {
  if (std::find(mimes.begin(), mimes.end(), mime) == mimes.end()) return {};
  return readFormat(data, mime);
}

void Terminal::Paste(std::string_view text) {
  if (text.empty()) return;
  pasteData(transfer::TextData(text), std::nullopt);
}

void Terminal::PasteData(const transfer::Data& data) { pasteData(data, std::nullopt); }

bool Terminal::readsClipboard() {
  std::lock_guard lock(mu_);
  return term_ && term_->Mode(5522);
}

// Sends one paste by the first way that fits: announce it, type its text, or signal that there is
// something other than text. held names what the clipboard holds when data carries just a part of
// it: with held {"image/png"} and no text read, the paste is still recognised as an image. Without
// held, the formats of data itself count.
void Terminal::pasteData(const transfer::Data& data, const std::optional<std::vector<std::string>>& held) {
  // The offer may be read seconds later, so it is built on a snapshot rather than on the caller's
  // data.
  transfer::Data copy = data.Snapshot();
  auto offer = std::make_shared<pasteOffer>(newOffer(copy));
  std::vector<std::string> formats = held ? *held : copy.Formats();
  std::string bytes;
  std::optional<PasteStatus> status;
  {
    std::lock_guard lock(mu_);
    if (!term_) return;
    if (!offer->mimes.empty() && term_->PasteEvent(offer->mimes)) {
      // Replaces an earlier offer that was not read. The timer of that one holds a weak pointer
      // and finds it gone.
      offer_ = offer;
      status = PasteOffered;
    } else {
      std::string text = readFormat(copy, transfer::kText);
      bool bracketed = term_->Mode(2004);
      if (!text.empty()) {
        bytes = vt::EncodePaste(text, bracketed);
      } else if (std::any_of(formats.begin(), formats.end(), [](const std::string& f) { return f != transfer::kText; })) {
        // No text, but some other format. In bracketed mode the empty pair is sent; otherwise
        // nothing can be typed and the status says so. If there are no formats at all, neither
        // happens.
        if (bracketed) {
          bytes = std::string(kEmptyBracket);
        } else {
          status = PasteUnsupported;
        }
      }
    }
    term_->ScrollToBottom();
  }
  // Queued after mu_ is released; bytes and status are never both set, since each branch sets at
  // most one of them.
  if (!bytes.empty()) in_.push(std::move(bytes));
  requestFrame();
  if (!status) return;
  std::weak_ptr<Terminal> weak = weak_from_this();
  PasteStatus st = *status;
  std::weak_ptr<pasteOffer> which = offer;
  // An empty push whose callback runs when the writer gets to it, so the status keeps its place
  // behind input queued earlier. The callback holds weak pointers, so a waiting queue does not
  // keep the terminal or a replaced offer alive.
  in_.pushDone({}, [weak, st, which] {
    auto self = weak.lock();
    if (!self) return;
    // The program has the announcement only now: its time to read it starts here, and is
    // running before the announcement is reported.
    if (st == PasteOffered) self->awaitRead(which);
    self->reportPaste({st, 0, 0});
  });
}

// Starts the wait for an announced paste. By the time the announcement is written the program may
// have read the offer already, or a newer paste may have replaced it; then there is nothing to
// wait for.
void Terminal::awaitRead(const std::weak_ptr<pasteOffer>& which) {
  std::lock_guard lock(mu_);
  auto o = which.lock();
  if (!o || offer_ != o) return;
  std::weak_ptr<Terminal> weak = weak_from_this();
  offerTimer_.Stop();
  offerTimer_ = sched_.After(kNotTakenAfter, [weak, which] {
    auto self = weak.lock();
    if (!self) return;
    // The state is checked under mu_ but reported after releasing it, so the owner's hook does not
    // run with the lock held. The offer stays in offer_ after the report, so a late granted read
    // can still take it.
    bool still;
    {
      std::lock_guard l(self->mu_);
      auto o = which.lock();
      still = o && self->offer_ == o;
    }
    if (still) self->reportPaste({PasteNotTaken, 0, 0});
  });
}

void Terminal::reportPaste(PasteProgress p) {
  if (opts_.OnPasteStatus) opts_.OnPasteStatus(p);
}

void Terminal::writeBack(std::string_view p) {
  // clipboardRead sets replying_ when it hands out pasted data, and the next block written back is
  // taken to be that reply. The flag is cleared first, so later blocks go out without progress
  // reports.
  if (replying_) {
    replying_ = false;
    sendReply(p);
    return;
  }
  in_.push(std::string(p));
}

// Queues a reply with a progress report after each piece. The counts are bytes of the encoded
// reply, not of the pasted data. A reply of 100000 bytes reports 0 of 100000, then 65536 as
// PasteSending, then 100000 as PasteSent.
void Terminal::sendReply(std::string_view p) {
  std::weak_ptr<Terminal> weak = weak_from_this();
  const auto total = static_cast<int64_t>(p.size());
  in_.pushDone({}, [weak, total] {
    if (auto self = weak.lock()) self->reportPaste({PasteSending, 0, total});
  });
  for (size_t at = 0; at < p.size(); at += kReplyPiece) {
    size_t n = std::min(kReplyPiece, p.size() - at);
    auto sent = static_cast<int64_t>(at + n);
    PasteStatus st = at + n >= p.size() ? PasteSent : PasteSending;
    in_.pushDone(std::string(p.substr(at, n)), [weak, st, sent, total] {
      if (auto self = weak.lock()) self->reportPaste({st, sent, total});
    });
  }
}

// Decides how a program's read is answered: from the pending offer, by a refusal, or later by the
// view through reads_. It takes no lock although it uses offer_ and reads_, which other methods
// touch under mu_, so it relies on its caller for that.
std::pair<vt::ClipboardReply, vt::ClipboardAnswer> Terminal::clipboardRead(const vt::ClipboardRead& req) {
  vt::ClipboardReply reply;
  if (req.Granted && offer_) {
    // Taking the offer out makes it good for one read and also tells the timer in awaitRead that
    // the paste was taken.
    std::shared_ptr<pasteOffer> o = std::move(offer_);
    offer_.reset();
    for (const std::string& m : req.Mimes) {
      std::string data = o->read(m);
      if (!data.empty()) reply.Contents[m] = std::move(data);
    }
    if (req.List) reply.Available = o->mimes;
    // Set just when there is data to send; a reply that merely lists types goes out without
    // progress reports.
    if (!reply.Contents.empty()) replying_ = true;
    return {std::move(reply), vt::AnswerNow};
  }
  if (req.CanRemember) return {std::move(reply), vt::AnswerRefuse};
  switch (opts_.ClipboardRead) {
    case ClipboardDeny: return {std::move(reply), vt::AnswerNow};
    case ClipboardForward:
      // A forwarded read is noted for a single plain text request; other requests are refused
      // without a note. The program itself gets a refusal in both cases.
      if (req.Mimes.size() == 1 && req.Mimes[0] == transfer::kText && !req.List) {
        forwardReads_.push_back(req.Primary);
        while (forwardReads_.size() > kForwardKept) forwardReads_.pop_front();
        requestFrame();
      }
      return {std::move(reply), vt::AnswerRefuse};
    default: break;
  }
  // Asking for the list of types alone reveals no contents, so it does not bother the person, even
  // under ClipboardAsk.
  bool ask = opts_.ClipboardRead == ClipboardAsk && !(req.List && req.Mimes.empty());
  // Counts just the reads that need the person; those answered without asking do not use up the
  // limit. With 16 waiting, the 17th is refused at once.
  if (ask && std::count_if(reads_.begin(), reads_.end(), [](const auto& r) { return r->ask; }) >= kAsking) {
    // Too many prompts queued: the library's own refusal.
    return {std::move(reply), vt::AnswerNow};
  }
  auto r = std::make_shared<clipboardRequest>();
  r->t = weak_from_this();
  r->deferred = std::make_shared<vt::DeferredClipboardRead>();
  // Remembers which emulator asked, so that answer() can drop the reply if another has replaced it
  // meanwhile.
  r->vt = term_ ? term_->id() : 0;
  r->mimes = req.Mimes;
  r->list = req.List;
  r->primary = req.Primary;
  r->ask = ask;
  reads_.push_back(r);
  requestFrame();
  reply.Deferred = r->deferred;
  return {std::move(reply), vt::AnswerLater};
}

void Terminal::answer(const std::shared_ptr<clipboardRequest>& r, bool allow,
                      const std::map<std::string, std::string>& contents, const std::vector<std::string>& available) {
  std::lock_guard lock(mu_);
  // The request may outlive its emulator or belong to another terminal; an answer is then dropped
  // without a report.
  if (closed_ || !term_ || term_->id() != r->vt || r->t.lock().get() != this) return;
  term_->AnswerClipboard(r->deferred.get(), allow, contents, available);
}

// Returns path as one word for the given shell.
std::string quote(quoting q, std::string_view path) {
  switch (q) {
    // Paths of harmless characters stay bare. Others go in single quotes, where a quote is written
    // twice: C:\it's becomes 'C:\it''s'. PowerShell also takes U+2018 to U+201B as single quotes,
    // so those are doubled too. An empty path becomes ''.
    case quotePowerShell: {
      bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '.' || c == ':' || c == '\\' || c == '/';
      });
      if (plain) return std::string(path);
      std::string out = "'";
      for (char32_t r : base::utf8::ToRunes(path)) {
        std::string enc = base::utf8::Encode(r);
        out += enc;
        if (r == U'\'' || (r >= 0x2018 && r <= 0x201B)) out += enc;
      }
      return out + "'";
    }
    case quoteCmd:
      if (path.find_first_of(" \t&()[]{}^=;!'+,`~|<>") != std::string_view::npos) return "\"" + std::string(path) + "\"";
      return std::string(path);
    default: break;
  }
  // POSIX: ANSI-C quoting when control characters, U+FFFD or invalid UTF-8 occur.
  auto control = [](char32_t r) { return r < 0x20 || (r >= 0x7f && r <= 0x9f); };
  bool ansi = false;
  for (size_t i = 0; i < path.size() && !ansi;) {
    base::utf8::Decoded d = base::utf8::Decode(path.substr(i));
    if (!d.valid || d.rune == 0xFFFD || control(d.rune)) ansi = true;
    // An undecodable byte may report size 0; stepping by at least one keeps the loop moving.
    i += d.size == 0 ? 1 : d.size;
  }
  std::string out;
  if (ansi) {
    out = "$'";
    for (size_t i = 0; i < path.size();) {
      std::string_view rest = path.substr(i);
      base::utf8::Decoded d = base::utf8::Decode(rest);
      size_t n = d.size == 0 ? 1 : d.size;
      char32_t r = d.rune;
      if (!d.valid || control(r)) {
        // Escapes the raw bytes rather than the decoded rune, so invalid UTF-8 reaches the shell
        // unchanged. A newline, byte 0x0a, becomes \x0a.
        for (size_t k = 0; k < n; ++k) {
          static constexpr char kHex[] = "0123456789abcdef";
          // Without the unsigned cast a byte above 0x7f could be negative and index outside kHex.
          auto b = static_cast<unsigned char>(rest[k]);
          out += "\\x";
          out += kHex[b >> 4];
          out += kHex[b & 15];
        }
      } else {
        if (r == U'\\' || r == U'\'') out += '\\';
        out += rest.substr(0, n);
      }
      i += n;
    }
    return out + "'";
  }
  // Working by bytes is fine here: the listed characters are ASCII and cannot occur inside a
  // multi-byte UTF-8 sequence.
  for (char c : path) {
    if (std::string_view(" \\()[]{}<>\"'`!#$&;|*?\t").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

// Picks the quoting by the program's base name, lowercased and without .exe, so a known shell wins
// over the OS: /usr/bin/pwsh on Linux gets PowerShell quoting. Unknown programs follow the OS.
// With no program on Windows, onPath decides, and a null onPath means cmd.
quoting quotingFor(std::string_view os, std::string_view program, const std::function<bool(std::string_view)>& onPath) {
  std::string name(program.substr(program.find_last_of("/\\") == std::string_view::npos
                                      ? 0
                                      : program.find_last_of("/\\") + 1));
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  if (name == "pwsh" || name == "powershell") return quotePowerShell;
  if (name == "cmd") return quoteCmd;
  for (std::string_view sh : {"sh", "bash", "zsh", "fish", "dash", "ksh", "mksh"}) {
    if (name == sh) return quotePOSIX;
  }
  if (os != "windows") return quotePOSIX;
  if (!name.empty()) return quotePowerShell;
  bool ps = onPath && (onPath("pwsh.exe") || onPath("powershell.exe"));
  return ps ? quotePowerShell : quoteCmd;
}

// Pastes the paths as quoted text separated by spaces, and as a file list too if possible, so that
// a program that reads pastes can take the files themselves.
void Terminal::dropFiles(const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  quoting q;
  {
    std::lock_guard lock(mu_);
    q = quoting_;
  }
  std::string text;
  for (const std::string& p : paths) {
    if (!text.empty()) text += ' ';
    text += quote(q, p);
  }
  // A file list needs absolute paths without NUL. One path that fails sends the whole drop as
  // plain text.
  bool usable = std::none_of(paths.begin(), paths.end(), [](const std::string& p) {
    return p.empty() || p[0] != '/' || p.find('\0') != std::string::npos;
  });
  auto files = usable ? transfer::FileData(paths) : base::Result<transfer::Data>(base::Err(transfer::ErrFormat()));
  if (!files || files->Empty()) {
    pasteData(transfer::TextData(text), std::nullopt);
    return;
  }
  std::vector<transfer::Item> items = files->Items();
  // The list must be read before items[0] is replaced below. The new item carries it under both
  // names, beside the quoted text that is typed when the program takes no announcement.
  std::string list = items[0].Read(transfer::kFileList).value_or(std::string());
  items[0] = transfer::NewItem({transfer::Bytes(transfer::kFileList, list), transfer::Bytes(transfer::kURIList, list),
                                transfer::Bytes(transfer::kText, text)});
  pasteData(transfer::New(std::move(items)), std::nullopt);
}

// --- the view's side ---

std::string previewText(std::string_view text) {
  std::u32string r = base::utf8::ToRunes(text);
  for (char32_t& c : r) {
    if (c == U'\t' || c == U'\n' || c == U'\r') c = U' ';
  }
  if (r.size() > 200) {
    r.resize(200);
    r += U'…';
  }
  return base::utf8::FromRunes(r);
}

std::string view::readMessage(const clipboardRequest& r) const {
  if (!r.text.empty()) return previewText(r.text);
  std::string joined;
  for (const std::string& m : r.mimes) joined += (joined.empty() ? "" : " ") + m;
  if (!joined.empty()) return joined;
  return message("clipboardReadEmpty");
}

// Returns whether there was something to paste, not whether the program received it. How much is
// read depends on the receiver: everything for OnPaste, the offered formats for a program that
// reads pastes, otherwise just text. held is passed along so that pasteData knows about the
// formats left unread.
bool view::paste() {
  if (!io.formats || !io.read) return false;
  std::vector<transfer::Format> held = io.formats();
  if (held.empty()) return false;
  if (t.opts_.OnPaste) {
    transfer::Data all = io.read(held);
    // A true result from the hook means that the owner has dealt with the paste.
    if (!t.opts_.OnPaste(all)) t.pasteData(all, held);
    return true;
  }
  if (t.readsClipboard()) {
    std::vector<transfer::Format> offered;
    for (const transfer::Format& f : held) {
      if (!offerMIME(f).empty()) offered.push_back(f);
    }
    t.pasteData(io.read(offered), held);
    return true;
  }
  t.pasteData(io.read({std::string(transfer::kText)}), held);
  return true;
}

// Answers queued reads strictly in order and stops at the first that still waits for the person,
// so one question is open at a time.
void view::answerReads() {
  for (;;) {
    std::shared_ptr<clipboardRequest> r;
    {
      std::lock_guard lock(t.mu_);
      if (t.reads_.empty()) return;
      r = t.reads_.front();
    }
    if (!answerRead(r)) return;
    std::lock_guard lock(t.mu_);
    // mu_ was free while the read was being answered, so the queue may have changed; the entry is
    // removed only if it is still in front.
    if (!t.reads_.empty() && t.reads_.front() == r) t.reads_.pop_front();
    if (prompt == r) prompt.reset();
  }
}

uint8_t view::readAnswer(const std::shared_ptr<clipboardRequest>& r) {
  std::lock_guard lock(t.mu_);
  return r->answer;
}

bool view::answerRead(const std::shared_ptr<clipboardRequest>& r) {
  // 0 means undecided, 1 allowed, any other value refused.
  if (uint8_t a = readAnswer(r); a != 0) {
    finishRead(r, a == 1);
    return true;
  }
  if (!r->ask) {
    finishRead(r, true);
    return true;
  }
  if (t.opts_.OnClipboardRequest) {
    // Called again on each pass while the read waits; asked makes sure that the owner is asked
    // once.
    if (!r->asked) {
      r->text = io.text ? io.text() : std::string();
      r->asked = true;
      ClipboardRequest req;
      req.Mimes = r->mimes;
      req.List = r->list;
      req.Primary = r->primary;
      req.Text = r->text;
      req.pending = r;
      t.opts_.OnClipboardRequest(req);
      // The hook may have answered before returning; then the read is finished now instead of on a
      // later pass.
      if (uint8_t a = readAnswer(r); a != 0) {
        finishRead(r, a == 1);
        return true;
      }
    }
    return false;
  }
  // Without a hook the view's own prompt asks. The text is fetched once, when the prompt moves to
  // this request.
  if (prompt != r) {
    r->text = io.text ? io.text() : std::string();
    prompt = r;
    t.requestFrame();
  }
  return false;
}

void view::finishRead(const std::shared_ptr<clipboardRequest>& r, bool allow) {
  // A refusal the person gave in the prompt comes when the asking program may long have
  // stopped waiting: written then, it would be typed into whatever reads next, the shell's
  // prompt most often. (An owner that asks itself answers as it sees fit.)
  if (!allow && r->ask && !r->asked) return;
  std::map<std::string, std::string> contents;
  std::vector<std::string> available;
  if (allow && io.read && io.formats) {
    // Plain text is fetched and passed on even if the program did not ask for it. Formats that are
    // empty or cannot be read are left out of contents.
    std::vector<transfer::Format> want{std::string(transfer::kText)};
    for (const std::string& m : r->mimes) addDistinct(want, m);
    transfer::Data data = io.read(want);
    for (const std::string& m : r->mimes) {
      std::string b = readFormat(data, m);
      if (!b.empty()) contents[m] = std::move(b);
    }
    if (!contents.count(std::string(transfer::kText))) {
      std::string b = readFormat(data, transfer::kText);
      if (!b.empty()) contents[std::string(transfer::kText)] = std::move(b);
    }
    for (const transfer::Format& f : io.formats()) addDistinct(available, offerMIME(f));
  }
  t.answer(r, allow, contents, available);
}

}  // namespace vexa::terminal
