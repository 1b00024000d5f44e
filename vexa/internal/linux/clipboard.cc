/*
 * Serves this program's clipboard writes through GTK and reads other programs' data through a
 * separate X selection reader. A write wraps its source in a holder that GTK keeps and hands back
 * to the static callbacks: one produces bytes when a target is requested, the other frees the
 * holder once GTK drops it. Reads first check whether the newest write still owns the selection;
 * if so they are answered from its source without asking the server. `live_` and `owner_` track
 * that write and must change together, so the order of steps in the write, clear and flush paths
 * matters.
 */
#include "vexa/internal/linux/clipboard.h"

#include <algorithm>

#include "vexa/internal/linux/clipformats.h"
#include "vexa/internal/linux/pixbufs.h"
#include "vexa/internal/linux/shellrules.h"
#include "vexa/internal/linux/x11.h"

namespace vexa::gtkb {

// One write as the toolkit holds it: the source and the targets it offers, by index.
struct clipboard::holder {
  clipboard* cb;
  std::shared_ptr<clipSource> src;
  // A target's position here is the info number given to GTK, so the list must not change while
  // GTK holds the holder.
  std::vector<std::string> targets;
};

namespace {

const base::Error& errWrite() {
  static const base::Error& e = *new base::Error("vexa: cannot write clipboard items");
  return e;
}

// Targets of the selection protocol itself rather than content; AvailableFormats drops them from
// another owner's list.
bool bookkeeping(const std::string& t) {
  return t == "TARGETS" || t == "TIMESTAMP" || t == "MULTIPLE" || t == "SAVE_TARGETS";
}

}  // namespace

clipboard::clipboard(GdkDisplay* display)
    : display_(display), cb_(gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD)) {
  const char* name = gdk_display_get_name(display);
  // `x_` can be null, so every use checks it first; reads of foreign data then come back empty.
  x_ = selectionReader::open(name != nullptr ? name : "");
}

clipboard::~clipboard() {
  // The toolkit keeps serving nothing of ours after this.
  if (live_ != nullptr) gtk_clipboard_clear(cb_);
  owner_.release();
}

bool clipboard::weOwn() {
  if (live_ == nullptr) return false;
  GdkWindow* mine = gdk_selection_owner_get_for_display(display_, GDK_SELECTION_CLIPBOARD);
  // GDK also wraps other clients' windows it met; X reuses their ids after they leave, so a
  // wrapper can name a newer owner that is not ours.
  if (mine == nullptr || gdk_window_get_window_type(mine) == GDK_WINDOW_FOREIGN) return false;
  // The toolkit learns of a new owner only when its event arrives; the server knows now.
  if (x_ && x_->stamp().owner != static_cast<uintptr_t>(x11::xid(mine))) return false;
  return true;
}

// Null means the data must be read from the server. The pointer belongs to the live holder's
// source, so don't keep it across a write or clear.
const transfer::Data* clipboard::served() {
  if (!weOwn()) {
    owner_.current(false);
    return nullptr;
  }
  return &live_->src->data();
}

void clipboard::get(GtkClipboard*, GtkSelectionData* sd, guint info, gpointer data) {
  auto* h = static_cast<holder*>(data);
  // With three targets, info 2 is the last one and 3 is refused.
  if (info >= h->targets.size()) return;
  auto b = h->src->serve(h->targets[info]);
  // A producer that fails leaves this target empty for the reader.
  if (!b) return;
  // The 8 is bits per unit, which makes the length a plain byte count.
  gtk_selection_data_set(sd, gtk_selection_data_get_target(sd), 8, reinterpret_cast<const guchar*>(b->data()),
                         static_cast<gint>(b->size()));
}

void clipboard::clear(GtkClipboard*, gpointer data) {
  auto* h = static_cast<holder*>(data);
  clipboard* self = h->cb;
  // A holder that is no longer the live one must not reset the record of a newer write.
  if (self->live_ == h) self->live_ = nullptr;
  // This copy keeps the source alive past the delete, since `owner_` is still told about it below.
  auto src = h->src;
  delete h;
  self->owner_.lost(src.get());
}

base::Status clipboard::offer(std::shared_ptr<clipSource> src) {
  auto* h = new holder{this, src, targetsOfData(src->data(), false)};
  std::vector<GtkTargetEntry> entries;
  for (size_t i = 0; i < h->targets.size(); i++) {
    // The entries borrow their names from the holder, so it has to be filled completely first.
    entries.push_back({const_cast<gchar*>(h->targets[i].c_str()), 0, static_cast<guint>(i)});
  }
  // The toolkit lets go of the previous write here, through `clear`.
  if (!gtk_clipboard_set_with_data(cb_, entries.data(), static_cast<guint>(entries.size()), &clipboard::get,
                                   &clipboard::clear, h)) {
    // GTK ignores both callbacks when the call fails, so the holder is still ours to free. After
    // success only `clear` frees it.
    delete h;
    return base::Err(errWrite());
  }
  live_ = h;
  return base::Ok();
}

base::Status clipboard::WriteData(const transfer::Data& data, std::function<void()> released) {
  // Writing nothing empties the clipboard, and `released` runs at once because no source will hold
  // it.
  if (data.Formats().empty()) {
    Clear();
    if (released) released();
    return base::Ok();
  }
  auto src = owner_.take(data, std::move(released));
  if (auto st = offer(src); !st) {
    src->abandon();
    owner_.release();
    return st;
  }
  // A callback of the previous write may have written again meanwhile: the newest wins.
  return base::Ok();
}

base::Status clipboard::WriteText(const std::string& text) { return WriteData(transfer::TextData(text), nullptr); }

base::Status clipboard::WriteHTML(const std::string& html) {
  // The plain text form is the markup itself: a text-only reader of "<b>hi</b>" gets the tags too.
  return WriteData(transfer::New({transfer::NewItem({transfer::Bytes("text/html", html), transfer::Bytes("text/plain", html)})}),
                   nullptr);
}

base::Status clipboard::WriteImage(const std::string& png) {
  // Decoding only validates the image; the caller's original bytes are what is offered.
  GdkPixbuf* p = decodeImage(png);
  if (p == nullptr) return base::Err(errInvalidImage());
  g_object_unref(p);
  return WriteData(transfer::New({transfer::NewItem({transfer::Bytes("image/png", png)})}), nullptr);
}

std::vector<transfer::Format> clipboard::Formats() {
  if (const auto* d = served()) return d->Formats();
  if (!x_) return {};
  return formatsOfTargets(x_->targets()).formats;
}

std::vector<std::string> clipboard::AvailableFormats() {
  if (const auto* d = served()) return targetsOfData(*d, false);
  if (!x_) return {};
  auto t = x_->targets();
  std::erase_if(t, bookkeeping);
  return t;
}

base::Result<transfer::Data> clipboard::ReadData(const std::vector<transfer::Format>& asked) {
  if (const auto* d = served()) {
    auto formats = asked.empty() ? d->Formats() : asked;
    return d->Materialize(formats);
  }
  if (!x_) return transfer::Data{};
  // Formats are fetched in separate requests, so the stamp taken here is compared with one taken
  // at the end to avoid mixing two owners' data.
  clipStamp before = x_->stamp();
  auto targets = x_->targets();
  std::vector<transfer::Format> formats = asked.empty() ? formatsOfTargets(targets).formats : asked;
  if (formats.empty()) return transfer::Data{};
  std::vector<transfer::Format> done;
  std::vector<transfer::Representation> reps;
  for (const auto& f : formats) {
    // Asking for "text/plain" twice reads it once and yields one representation.
    if (std::find(done.begin(), done.end(), f) != done.end()) continue;
    done.push_back(f);
    for (const auto& t : readOrder(f, targets)) {
      auto raw = x_->read(t, kMaxClipRepresentation);
      if (!raw) {
        // Exceeding the size limit fails the whole read; any other failure just moves on to the
        // format's next target.
        if (raw.error().Is(ErrClipTooLarge())) return base::Err(raw.error());
        continue;
      }
      std::string bytes = std::move(*raw);
      if (needsImageConversion(f, t)) {
        auto png = toPNG(bytes);
        if (!png) return base::Err(png.error());
        bytes = std::move(*png);
      }
      auto b = bytesFromTarget(f, t, std::move(bytes));
      if (!b) {
        if (b.error().Is(ErrClipTooLarge())) return base::Err(b.error());
        continue;
      }
      reps.push_back(transfer::Bytes(f, *b));
      break;
    }
    if (betweenReads) betweenReads();
  }
  // Checked before the empty case, so an owner that changed midway is reported as a change and not
  // as a missing format.
  if (changedDuringRead(before, x_->stamp())) return base::Err(platform::ErrClipboardChanged());
  if (reps.empty()) return base::Err(transfer::ErrFormat());
  return transfer::New({transfer::NewItem(std::move(reps))});
}

// Every failure becomes an empty string, so callers cannot tell absent text from empty text or a
// failed read.
std::string clipboard::readOne(std::string_view format) {
  auto d = ReadData({std::string(format)});
  if (!d) return {};
  auto b = d->Read(format);
  return b ? *b : std::string();
}

std::string clipboard::ReadText() { return readOne("text/plain"); }
std::string clipboard::ReadHTML() { return readOne("text/html"); }
std::string clipboard::ReadImage() { return readOne("image/png"); }

void clipboard::Clear() {
  if (weOwn()) {
    gtk_clipboard_clear(cb_);
  } else if (x_) {
    // Another program's data: the clipboard is left without an owner, as emptied.
    x_->disown();
  }
  owner_.release();
}

void clipboard::Close() {
  // Unlike Clear, this leaves another program's data alone.
  if (weOwn() && owner_.current(true)) {
    gtk_clipboard_clear(cb_);
    owner_.release();
  }
}

base::Status clipboard::Flush() {
  auto src = owner_.current(weOwn());
  if (!src) return base::Ok();
  auto plain = src->data().Materialize(src->data().Formats());
  if (!plain) return base::Err(plain.error());
  // Ownership is checked again because the clipboard may have changed hands while the formats were
  // being produced.
  if (owner_.current(weOwn()) != src) return base::Err(platform::ErrClipboardChanged());
  // Tested before the new offer, so without a manager the current write stays as it was.
  if (!x_ || !x_->managerRuns()) return base::Err(platform::ErrClipboardPersistence());
  // Plain bytes from now on, which the manager copies; the lazy source is done.
  auto kept = std::make_shared<clipSource>(std::move(*plain), nullptr);
  if (auto st = offer(kept); !st) {
    owner_.release();
    return base::Err(base::Error("vexa: cannot persist clipboard items"));
  }
  owner_.release();
  // Null with a count of zero marks all offered targets as storable, which must be set before the
  // store call.
  gtk_clipboard_set_can_store(cb_, nullptr, 0);
  gtk_clipboard_store(cb_);
  return base::Ok();
}

}  // namespace vexa::gtkb
