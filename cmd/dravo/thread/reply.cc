// The reply box under an agent's thread: its draft, images pasted or dropped, the send-as
// chips, key hints and the Send button, and the keys the box handles itself.

#include <algorithm>
#include <cctype>

#include "base/file.h"
#include "base/format.h"
#include "base/textutil.h"
#include "base/utf8.h"
#include "cmd/dravo/cockpit/cockpit.h"
#include "cmd/dravo/core/app.h"
#include "cmd/dravo/core/tables.h"
#include "cmd/dravo/locales/messages.h"
#include "cmd/dravo/look/design.h"
#include "cmd/dravo/thread/mail.h"
#include "cmd/dravo/thread/reply.h"
#include "cmd/dravo/tools/pastefiles.h"
#include "internal/dravo/actions/actions.h"
#include "vexa/modules.h"
#include "vexa/ui/bitmap.h"
#include "vexa/ui/components.h"
#include "vexa/ui/media.h"
#include "vexa/ui/toasts.h"
#include "vexa/ui/widgets.h"

namespace dravo::app {

namespace ui = vexa::ui;
namespace loc = dravo::locales;

// Units are steps of 1024. Megabytes keep one decimal, while kilobytes are cut by integer
// division: 1536 gives "1 KB", 1048575 gives "1023 KB" and 1572864 gives "1.5 MB".
std::string humanSize(int64_t n) {
  if (n >= 1048576) return base::Sprintf("%.1f MB", static_cast<double>(n) / 1048576.0);
  if (n < 1024) return base::Sprintf("%d B", n);
  return base::Sprintf("%d KB", n / 1024);
}

std::string keyName(std::string_view keys) {
  // A chord is drawn as every other key cap of the app draws it: "⌘↵" on macOS, and on Linux
  // the key names, with Super for Command.
  if (keys.size() >= 10 && keys.starts_with("CmdOrCtrl+")) return actions::Label(keys);
  std::string s(keys);
  if (size_t i = s.find("Enter"); i != std::string::npos) s.replace(i, 5, "↵");
  return s;
}

// Creates the state on first use. The getters below test ck.reply themselves, so asking about a
// box that was never drawn creates nothing.
ckReply& App::replyState() {
  if (!ck.reply) ck.reply = std::make_shared<ckReply>();
  return *ck.reply;
}

// replyBoxBody stamps shownPass on each build, so an older stamp means the box is no longer drawn.
// In pass 10 a box stamped 9 or 10 is returned and one stamped 8 gives null.
ui::Handle* App::replyRef() {
  if (!ck.reply || !ck.reply->boxDraft || ck.reply->shownPass < ko.pass - 1) return nullptr;
  return &ck.reply->box;
}

// Points into the draft of the box drawn last, with no test that it is still shown. It is null
// until a box has been drawn.
std::string* App::replyText() {
  if (!ck.reply || !ck.reply->boxDraft) return nullptr;
  return &ck.reply->boxDraft->text;
}

std::string App::replyAgent() { return ck.reply && ck.reply->boxDraft ? ck.reply->boxAgent.Key() : std::string(); }

// Only a flag: the caret is set through the text area's element, so the next replyBoxBody moves it
// and clears the flag.
void App::replyToEnd() { replyState().toEnd = true; }

void App::replyAsMail(const std::string& agentKey) {
  ckReply& r = replyState();
  // At the cap every agent's choice is forgotten, and those agents fall back to sending as a
  // prompt, because an absent entry reads as false.
  if (r.asMail.size() >= ckMapCap) r.asMail.clear();
  r.asMail[agentKey] = true;
}

std::pair<bool, bool> App::replyKey(ui::Modifiers mods, ui::Key key, std::string& text) {
  if (!ck.reply || !ck.reply->boxDraft) return {false, false};
  // The agent and the draft are copied, so the call keeps working on the same two even if the
  // box's state is replaced while it runs.
  const client::Agent ag = ck.reply->boxAgent;
  const std::shared_ptr<ckDraft> d = ck.reply->boxDraft;
  return replyKeyFor(ag, d, ck.reply->boxMail, mods, key, text);
}

// The first result tells that the key was taken, the second that text was changed and the caller
// must write it back to the field. text comes in as the field's current content, which can be
// ahead of the draft.
std::pair<bool, bool> App::replyKeyFor(const client::Agent& ag, const std::shared_ptr<ckDraft>& d, bool mail,
                                       ui::Modifiers mods, ui::Key key, std::string& text) {
  // Blank text with an image attached is not empty, so it can be sent.
  const bool empty = base::text::TrimSpace(text).empty() && d->images.empty();
  if (key == ui::KeyTab && mods == ui::ModShift) {
    ck.fleetFocus.Focus();
    return {true, false};
  }
  // Mail has no send-now: there Cmd+Enter matches no case below and is left to the field.
  const bool sendNow = key == ui::KeyEnter && mods == ui::ModCmd && !mail, send = key == ui::KeyEnter && mods == 0;
  // One send at a time: while one is in flight the box holds the next reply, and Return
  // neither sends it nor, in an empty box, acts as it would with nothing to send.
  if ((sendNow || send) && d->sending) return {true, false};
  if (sendNow && empty) {
    ckAllowChord();
    return {true, false};
  }
  // Return on an empty prompt opens the agent. In mail it goes on to sendBox even when empty.
  if (send && !mail && empty) {
    goToAgent(ag);
    return {true, false};
  }
  if (sendNow || send) {
    // sendReply and sendBox are handed the draft and not the text, so what the field holds has to
    // be stored there first.
    d->text = text;
    if (sendNow) sendReply(ag, d, true);
    else sendBox(ag, d, mail);
    // A send took the text along: the field is empty at once, so that the letters typed
    // after this key start the next reply.
    if (!d->sending) return {true, false};
    text = d->text;
    return {true, true};
  }
  // Up recalls the last reply only in a field with no characters at all; a single space leaves the
  // key to the caret.
  if (key == ui::KeyUp && mods == 0 && text.empty() && !d->last.empty()) {
    text = d->last;
    return {true, true};
  }
  if (key == ui::KeyEscape) {
    // In the mail view Escape also drops the message being answered, so the next mail is not sent
    // as a reply to it. Elsewhere it only gives the focus back to the fleet.
    if (ck.view == 2 && ck.mail) {
      ck.mail->replyTo = 0;
      ck.mail->focus.Focus();
    } else {
      ck.fleetFocus.Focus();
    }
    return {true, false};
  }
  return {false, false};
}

// --- Images ----------------------------------------------------------------------------------

void App::addImage(ckDraft& d, std::string name, std::string bytes) {
  // The count is tested before the size, so a full draft says so even for an image that is also
  // too large. Either refusal leaves the draft as it was.
  if (d.images.size() >= ckMaxImages) {
    toast(loc::CockpitTooManyImages(static_cast<int64_t>(ckMaxImages)));
    return;
  }
  if (bytes.size() > ckMaxImageBytes) {
    toast(loc::CockpitImageTooBig(name));
    return;
  }
  int64_t n = 1;
  // One above the highest number present: with images 1 and 3 left after a removal, the next is 4.
  // Numbers therefore stay unique within the draft, which the chips' keys rely on.
  for (const ckImage& im : d.images) n = std::max(n, im.n + 1);
  ckImage im;
  im.name = std::move(name);
  im.n = n;
  // Decodes a copy of the bytes, and has to come before they are moved into im.data. An image that
  // cannot be decoded is still attached, only without a preview.
  auto bm = ui::DecodeBitmap(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  if (bm) im.bm = std::make_shared<const ui::Bitmap>(std::move(*bm));
  im.data = std::move(bytes);
  d.images.push_back(std::move(im));
}

// Each path is judged by itself: one that is refused shows its toast and the loop goes on with the
// next.
void App::addImageFiles(ckDraft& d, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const size_t slash = path.rfind('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // The dot is looked for in the last path component only, so "/a.b/shot" has no extension.
    const size_t dot = base.rfind('.');
    std::string ext = dot == std::string::npos ? "" : base.substr(dot);
    // The cast to unsigned char matters because tolower is undefined for negative values, which
    // bytes of a UTF-8 name can be. "IMG.PNG" gives ".png".
    std::ranges::transform(ext, ext.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    bool image = false;
    for (const auto& [_, e] : pasteImageTypes()) image = image || (!ext.empty() && e == ext);
    if (!image) {
      toast(loc::CockpitNotImage(base));
      continue;
    }
    // A regular file only, and never more than one byte past the bound: a FIFO or a huge
    // file must not hold the UI thread.
    auto got = base::ReadRegularFile(path, ckMaxImageBytes + 1);
    if (!got) {
      // The failed read does not say by itself whether size was the reason, so the file's size is
      // looked up to choose the toast.
      auto st = base::Stat(path);
      // Too large to read is what adding it would have said: a full draft first.
      if (st && st->IsRegular() && static_cast<size_t>(st->size) > ckMaxImageBytes) {
        if (d.images.size() >= ckMaxImages) toast(loc::CockpitTooManyImages(static_cast<int64_t>(ckMaxImages)));
        else toast(loc::CockpitImageTooBig(base));
      } else {
        toast(got.error().Message());
      }
      continue;
    }
    addImage(d, base, std::move(*got));
  }
}

// True means the paste was dealt with here, even if only by a toast about unreadable data; false
// means the clipboard offered no image to take.
bool App::pasteImageInto(ckDraft& d) {
  auto data = vexa::Clipboard().Read({});
  if (!data) return false;
  std::optional<std::string> format = imageToPaste(*data);
  if (!format) return false;
  auto bytes = data->Read(*format);
  if (!bytes || bytes->empty()) {
    toast(loc::ToastPasteClipboardUnreadable());
    return true;
  }
  addImage(d, loc::CockpitPastedImage(static_cast<int64_t>(d.images.size()) + 1), std::move(*bytes));
  return true;
}

void App::imageChip(ui::Context& c, const palette& pal, ckDraft& d, size_t i) {
  // A chip can remove its image while the row is being built, so the index is checked again here.
  if (i >= d.images.size()) return;
  const ckImage& im = d.images[i];
  auto bm = std::static_pointer_cast<const ui::Bitmap>(im.bm);
  // Keyed by the image's number and not its index, so the chips after a removed one keep their
  // identity.
  c.Key("img" + std::to_string(im.n));
  ui::Row(c).Gap(8).AlignItems(ui::Center).Padding(4, 6, 4, 4).Radius(8).Background(pal.chip).Children([&] {
    if (bm && *bm) {
      // The draw callback takes its own copy of the bitmap, so it does not depend on the draft's
      // image, which the remove button below may erase.
      const ui::Bitmap b = *bm;
      ui::Box(c).Size(36, 28).Radius(4).Clip().Shrink(0).Draw([b](ui::Painter& pt, ui::Rect r) { pt.Image(b, r, ui::Cover); });
    }
    ui::Column(c).Gap(1).Children([&] {
      oneLine(c, im.name, 12, 400).TextColor(pal.text).MaxWidth(160);
      std::string size = humanSize(static_cast<int64_t>(im.data.size()));
      if (bm && *bm) size = base::Sprintf("%d × %d · %s", bm->Size().first, bm->Size().second, size);
      ui::Text(c, size).FontSize(11).TextColor(pal.textFaint).FontFeatures("tnum");
    });
    c.Key("x");
    ui::Element x = ui::Row(c).Size(18, 18).Radius(9).Justify(ui::Center).AlignItems(ui::Center).Shrink(0)
                        .Label(loc::CockpitRemoveImage());
    ui::Tooltip(x, loc::CockpitRemoveImage());
    if (x.Hovered()) x.Background(pal.rowHover);
    x.Children([&] { ui::Icon(c, closeIcon()).Size(12, 12).TextColor(pal.textMuted); });
    if (x.Clicked()) {
      c.Invalidate();
      // Comes last because the erase shifts the later images down, and im no longer refers to this
      // chip's image afterwards.
      d.images.erase(d.images.begin() + static_cast<ptrdiff_t>(i));
    }
  });
}

// --- The box -----------------------------------------------------------------------------------

void App::sendAsChip(ui::Context& c, const palette& pal, const client::Agent& ag, bool mail, const std::string& label) {
  ckReply& r = replyState();
  // Reading the map adds false for an agent not seen before, so the prompt chip is the chosen one
  // at first.
  const bool on = r.asMail[ag.Key()] == mail;
  c.Key(label);
  ui::Element b = ui::Row(c).Height(20).Padding(0, 8, 0, 8).Radius(6).AlignItems(ui::Center).Shrink(0).Label(label);
  if (on) chosen(b.Background(pal.dark ? pal.controlHover : pal.control), pal);
  else if (b.Hovered()) b.Background(pal.rowHover);
  b.Children([&] {
    ui::Text(c, label).FontSize(12).FontWeight(500).SingleLine().TextColor(on ? pal.text : pal.textMuted);
  });
  if (b.Clicked()) {
    c.Invalidate();
    r.asMail[ag.Key()] = mail;
    // The click took the focus to the chip; this returns it to the field so that typing can go on.
    r.box.Focus();
  }
}

void App::replyBox(ui::Context& c, const palette& pal, const client::Agent& ag) {
  // No box is drawn for an agent without a window or for one that has a host set.
  if (ag.Window.empty() || !ag.Host.empty()) return;
  ckReply& r = replyState();
  const std::string key = ag.Key();
  std::shared_ptr<ckDraft>& slot = r.drafts[key];
  if (!slot) slot = std::make_shared<ckDraft>();
  // slot refers into the map, while d shares ownership of the draft, so the draft outlasts a
  // change to the map during this build.
  const std::shared_ptr<ckDraft> d = slot;
  if (!r.asked[key]) {
    // Set before the fetch, so the queue is asked for once per agent and not on every build.
    r.asked[key] = true;
    fetchQueued(ag);
  }
  // Centres the box at up to 760 wide with margins of at least 24: a focus width of 1000 gives 120
  // on each side, and 800 gives 24 instead of 20.
  const float side = std::max(24.0f, (ck.focusW - 760) / 2);
  c.Key("reply");
  ui::Column(c).Shrink(0).Gap(8).Margin(0, side, 12, side).AlignItems(ui::Stretch).Children([&] {
    const bool waits = ckCardWaits(ag);
    if (auto q = r.queued.find(key); q != r.queued.end() && !q->second.empty()) {
      c.Key("queue");
      ui::Scroll(c).Shrink(0).MaxHeight(128).Children([&] {
        ui::Column(c).Gap(8).AlignItems(ui::Stretch).Children([&] { queuedRows(c, pal, ag, waits); });
      });
    }
    replyBoxBody(c, pal, ag, d);
  });
}

void App::replyBoxBody(ui::Context& c, const palette& pal, const client::Agent& ag, const std::shared_ptr<ckDraft>& d) {
  ckReply& r = replyState();
  const std::string key = ag.Key();
  const bool within = r.box.FocusWithin(c);
  c.Key("reply-box");
  ui::Element col = ui::Column(c).Radius(14).Padding(10, 12, 8, 12).Gap(8).Background(pal.control).AlignItems(ui::Stretch);
  col.Border(1, within ? pal.accent.Alpha(0.6f) : pal.divider);
  // Dropped files are added before the children are built, so their chips appear in this same
  // build.
  if (std::vector<std::string> files = col.DroppedFiles(); !files.empty()) addImageFiles(*d, files);
  if (col.FileDragOver()) col.Background(pal.accent.Alpha(0.08f));
  // Read once, before the chips. A click on one changes the map, but the note, the key handler and
  // the Send button of this build keep the earlier choice.
  const bool mail = r.asMail[key];
  col.Children([&] {
    ui::Row(c).Gap(6).AlignItems(ui::Center).Children([&] {
      oneLine(c, loc::CockpitSendAs(), 12, 400).TextColor(pal.textMuted).Shrink(0);
      ui::Row(c).Gap(2).Padding(2).Radius(8).Background(pal.chip).Shrink(0).Children([&] {
        sendAsChip(c, pal, ag, false, loc::CockpitSendAsPrompt());
        sendAsChip(c, pal, ag, true, loc::CockpitSendAsMail());
      });
      ui::Spacer(c);
      std::string note = loc::CockpitNextTurn();
      const ckRow* sel = ckSelected();
      const client::AttentionItem* it = sel != nullptr ? ck.itemOf(*sel) : nullptr;
      if (it != nullptr && (it->Kind == "approval" || it->Kind == "plan") && !it->RequestID.empty()) {
        note = loc::CockpitWaitsAtPromptShort();
      }
      // Tested last, so for mail its own note replaces the one about a waiting approval or plan.
      if (mail) {
        note = ck.mail && ck.mail->replyTo != 0 ? loc::CockpitMailReplyTo(ckAgentName(ag)) : loc::CockpitMailInbox(ckAgentName(ag));
      }
      oneLine(c, note, 12, 400).TextColor(pal.textMuted).Shrink(2);
    });
    if (!d->images.empty()) {
      ui::Row(c).Wrap().Gap(8).Children([&] {
        for (size_t i = 0; i < d->images.size(); i++) imageChip(c, pal, *d, i);
      });
    }
    // These four tell replyRef, replyText, replyAgent and replyKey which box is on screen. They
    // are set on every build, so they follow a change of agent.
    r.boxAgent = ag;
    r.boxDraft = d;
    r.boxMail = mail;
    r.shownPass = ko.pass;
    // The agent's key is part of the element's key, so another agent's box is another field and
    // does not inherit this one's caret or selection.
    c.Key("text-" + key);
    ui::Element area = c.TextAreaBase(&d->text).Lines(2, 8).FontSize(14).LineHeight(1.5f).TextColor(pal.text).Bind(&r.box);
    area.Placeholder(loc::CockpitReplyPlaceholder()).PlaceholderColor(pal.textMuted).Label(loc::CockpitReplyPlaceholder());
    // A request for one build: it is cleared as it is met, or every later build would take the
    // focus again.
    if (r.focusNext) {
      r.focusNext = false;
      r.box.Focus();
    }
    if (r.toEnd) {
      r.toEnd = false;
      // The caret is placed by characters and not bytes: "né" is 3 bytes long but its end is
      // position 2.
      const int n = static_cast<int>(base::utf8::RuneCount(d->text));
      area.SetTextSelection(n, n);
    }
    // The handlers hold the draft weakly, so a field that is still around does not keep a dropped
    // draft alive; once it is gone they decline the event.
    std::weak_ptr<ckDraft> weakD = d;
    area.OnPaste([this, weakD](const std::string& text) {
      auto dr = weakD.lock();
      // A paste that brings text is left to the field. Only an empty one makes the clipboard be
      // searched for an image.
      if (!dr || !text.empty()) return false;
      return pasteImageInto(*dr);
    });
    area.OnTextKey([this, ag, weakD, mail](const ui::TextKey& k) {
      auto dr = weakD.lock();
      if (!dr) return false;
      // The field has every letter typed before this key; the draft only from the next build.
      std::string text = k.Text();
      auto [took, set] = replyKeyFor(ag, dr, mail, k.Mods, k.Key, text);
      if (set) k.SetText(text);
      return took;
    });
    const bool asking = ck.question.has_value();
    ui::Row(c).Gap(12).AlignItems(ui::Center).Children([&] {
      ui::Row(c).Gap(12).AlignItems(ui::Center).Grow(1).MinWidth(0).Clip().Children([&] {
        keyHint(c, pal, keyName("CmdOrCtrl+V"), loc::CockpitHintImage());
        keyHint(c, pal, actions::Label("Shift+Enter"), loc::CockpitHintNewLine());
        if (!base::text::TrimSpace(d->text).empty() || !d->images.empty()) {
          keyHint(c, pal, keyName("CmdOrCtrl+Enter"), ckCardWaits(ag) ? loc::CockpitHintQueue() : loc::CockpitHintSendNow());
        }
      });
      // The button shows ↵ only while the focus is within the box and no question is open.
      if (sizedButtonAt(c, "send", loc::CockpitSend(), within && !asking ? "↵" : "", !asking, 24, 8, pal, false)) {
        sendBox(ag, d, mail);
      }
    });
  });
}

}  // namespace dravo::app
