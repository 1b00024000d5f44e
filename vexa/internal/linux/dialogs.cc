/*
 * Shows message boxes, page dialogs and file choosers as GTK widgets and hands their answers to
 * callbacks. The functions that show one build the widget, make a running record, set its answer
 * closure and only then call start. A response, a quit, cancel or the destructor later sets done,
 * calls answer and calls finish, in that order, because the answer reads widgets that finish
 * destroys. finish also deletes the record, to which the GTK handlers hold bare pointers, so
 * nothing may touch it afterwards.
 */
#include "vexa/internal/linux/dialogs.h"

#include <sys/stat.h>

#include <algorithm>

#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/dialogrules.h"
#include "vexa/internal/linux/keys.h"
#include "vexa/internal/linux/window.h"

namespace vexa::gtkb {

namespace {

// Distinct from GTK's own response ids and from button indexes, which start at 0. Message boxes
// hand it on as kAbortedResponse, choosers as an empty result.
constexpr int kAbort = -1001;  // a quit ended the dialog

// False also when stat fails, so a path that does not exist yet is split into folder and name. A
// symbolic link to a folder counts as a folder.
bool isFolder(const std::string& p) {
  struct stat st;
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Takes over the list: each string is copied, then freed, and the nodes after them. A null list
// gives an empty vector.
std::vector<std::string> strings(GSList* l) {
  std::vector<std::string> out;
  for (GSList* i = l; i != nullptr; i = i->next) {
    out.emplace_back(static_cast<char*>(i->data));
    g_free(i->data);
  }
  g_slist_free(l);
  return out;
}

}  // namespace

struct dialogs::running {
  dialogs* self = nullptr;
  GtkWidget* dialog = nullptr;
  std::function<void(int)> answer;  // with the response: a button index, GTK's, or kAbort
  alertPlan plan;                   // message boxes
  // Makes the response handler turn negative ids into the cancel button's index. Choosers leave it
  // false, as they need GTK's negative ids.
  bool alert = false;
  bool composing = false;  // an input method composes in the box's text field
  bool page = false;       // a page's dialog: modal for no one, no session
  // Set before answer runs, so a second response, even one raised from within the answer, is
  // ignored.
  bool done = false;
  GtkWidget* check = nullptr;  // a message box's checkbox
  uint64_t session = 0;        // the backend's modal session of this dialog
};

dialogs::~dialogs() {
  // Answers still owed are given as cancelled.
  while (!running_.empty()) {
    // r is held because an answer may open another dialog, which would then be at the back; the
    // loop ends that one next.
    running* r = running_.back();
    r->done = true;
    r->answer(kAbort);
    finish(r);
  }
}

std::vector<GtkWidget*> dialogs::open() const {
  std::vector<GtkWidget*> out;
  for (auto* r : running_) out.push_back(r->dialog);
  return out;
}

GtkWindow* dialogs::parentOf(platform::Window* parent) {
  auto* w = dynamic_cast<window*>(parent);
  if (w == nullptr || w->closed || !w->isVisible()) return nullptr;
  return w->gtk();
}

void dialogs::start(running* r, GtkWidget* dlg) {
  r->self = this;
  r->dialog = dlg;
  running_.push_back(r);
  // The quit's way to end a dialog. It skips the mapping in the response handler below, so a box
  // without a cancel button ends too, and one with such a button still answers kAbort.
  auto respond = [](running* r, int id) {
    if (r->done) return;
    r->done = true;
    r->answer(id);
    r->self->finish(r);
  };
  g_object_set_data(G_OBJECT(dlg), "vexa-running", r);
  g_signal_connect(dlg, "response", G_CALLBACK(+[](GtkDialog*, gint id, gpointer p) {
                     auto* r = static_cast<running*>(p);
                     if (r->alert && id < 0) {
                       // The window's close button or the toolkit's own Escape: the cancel
                       // button's answer, or nothing without one.
                       if (r->plan.cancelIndex < 0) return;
                       id = r->plan.cancelIndex;
                     }
                     if (r->done) return;
                     r->done = true;
                     r->answer(id);
                     r->self->finish(r);
                   }),
                   r);
  // A quit ends the newest session still open: this dialog while it is that one. A page's
  // dialog is none: a quit closes its page, which ends it.
  // A page's dialog is modal for no window: GTK has no sheet, and a modal window would hold
  // every window and pane of the program for one page. It is shown by its page, while the
  // page is in sight (webPage::followDialog).
  if (r->page) return;
  r->session = b_.beginModal([r, respond] { respond(r, kAbort); });
  gtk_window_set_modal(GTK_WINDOW(dlg), TRUE);
  gtk_widget_show_all(dlg);
  gtk_window_present(GTK_WINDOW(dlg));
}

// Call it only after the answer was given. The session number is copied out before r is deleted,
// and endModal comes last, once the dialog has left running_ and its widget is destroyed. A page's
// dialog began no session and passes 0.
void dialogs::finish(running* r) {
  std::erase(running_, r);
  gtk_widget_destroy(r->dialog);
  uint64_t session = r->session;
  delete r;
  b_.endModal(session);
}

void dialogs::cancel(GtkWidget* dialog) {
  auto it = std::find_if(running_.begin(), running_.end(), [&](running* r) { return r->dialog == dialog; });
  if (it == running_.end() || (*it)->done) return;
  running* r = *it;
  r->done = true;
  // A box with cancelIndex 1 answers 1, as if the button were pressed; a chooser, or a box without
  // a cancel button, answers kAbort.
  r->answer(r->alert && r->plan.cancelIndex >= 0 ? r->plan.cancelIndex : kAbort);
  finish(r);
}

// Builds the box but neither shows nor starts it. r->plan must be filled before the call, and
// callers take r->check afterwards for their answer closure.
GtkWidget* dialogs::alertDialog(running* r, GtkWindow* parent, const platform::MessageBoxOptions& o) {
  r->alert = true;
  const alertPlan& p = r->plan;
  GtkMessageType type = p.style == alertStyle::error ? GTK_MESSAGE_ERROR
                        : p.style == alertStyle::warning ? GTK_MESSAGE_WARNING
                                                         : GTK_MESSAGE_INFO;
  // The text goes through "%s", so a percent sign in a message is printed as it is.
  GtkWidget* dlg =
      gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, type, GTK_BUTTONS_NONE, "%s", p.message.c_str());
  if (!p.detail.empty()) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dlg), "%s", p.detail.c_str());
  // The first button sits rightmost, as on macOS.
  for (size_t i = p.buttons.size(); i-- > 0;) {
    // The response id is the button's index, so it cannot clash with GTK's negative ids. For two
    // buttons the loop adds 1, then 0.
    GtkWidget* b = gtk_dialog_add_button(GTK_DIALOG(dlg), p.buttons[i].c_str(), static_cast<gint>(i));
    if (p.destructive[i]) gtk_style_context_add_class(gtk_widget_get_style_context(b), "destructive-action");
  }
  if (p.defaultIndex >= 0) gtk_dialog_set_default_response(GTK_DIALOG(dlg), p.defaultIndex);
  if (p.checkbox) {
    r->check = gtk_check_button_new_with_label(o.CheckboxLabel.c_str());
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(r->check), o.CheckboxChecked);
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dlg))), r->check, FALSE, FALSE, 0);
  }
  // Runs before the dialog's own key handling; TRUE keeps the key from it, so a focused button
  // does not take Return.
  g_signal_connect(dlg, "key-press-event", G_CALLBACK(+[](GtkWidget* w, GdkEventKey* ev, gpointer p) -> gboolean {
                     auto* r = static_cast<running*>(p);
                     // Command-Shift-period types ">": the key's own symbol counts.
                     unsigned kv = ev->keyval;
                     platform::Modifiers mods = modsOf(ev->state);
                     guint base = 0;
                     // With Command held, the key is looked up again without modifiers: on a US
                     // layout Shift-period arrives as '>' and becomes '.', which alertKey knows.
                     // If the lookup fails, the typed symbol stays.
                     if ((mods & platform::kModSuper) != 0 &&
                         gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(gtk_widget_get_display(w)),
                                                             ev->hardware_keycode, static_cast<GdkModifierType>(0),
                                                             ev->group, &base, nullptr, nullptr, nullptr)) {
                       kv = base;
                     }
                     switch (alertKey(kv, mods, r->composing, r->plan)) {
                       case alertKeyAction::pressDefault:
                         // This emits "response" at once, and its handler ends in finish, so r
                         // must not be used after the call.
                         gtk_dialog_response(GTK_DIALOG(w), r->plan.defaultIndex);
                         return TRUE;
                       case alertKeyAction::pressCancel:
                         gtk_dialog_response(GTK_DIALOG(w), r->plan.cancelIndex);
                         return TRUE;
                       case alertKeyAction::swallow:
                         return TRUE;
                       case alertKeyAction::pass:
                         return FALSE;
                     }
                     return FALSE;
                   }),
                   r);
  return dlg;
}

void dialogs::ShowMessageBox(platform::Window* parent, const platform::MessageBoxOptions& o,
                             std::function<void(platform::MessageBoxResult, std::optional<base::Error>)> done) {
  auto* r = new running;
  r->plan = planAlert(o);
  GtkWidget* dlg = alertDialog(r, parentOf(parent), o);
  // With an empty message the title is already the box's text, so it is not repeated in the title
  // bar.
  if (!o.Title.empty() && !o.Message.empty()) gtk_window_set_title(GTK_WINDOW(dlg), o.Title.c_str());
  // Shared because std::function needs a copyable closure and exactlyOnce cannot be copied. If the
  // last copy goes without an answer, its destructor gives the fallback.
  auto once = std::make_shared<exactlyOnce<platform::MessageBoxResult, std::optional<base::Error>>>(
      std::move(done), platform::MessageBoxResult{kAbortedResponse, false}, std::nullopt);
  r->answer = [once, check = r->check](int id) {
    platform::MessageBoxResult res;
    res.Response = id == kAbort ? kAbortedResponse : id;
    res.CheckboxChecked = check != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check));
    (*once)(res, std::nullopt);
  };
  start(r, dlg);
}

GtkWidget* dialogs::showPageDialog(GtkWindow* parent, const platform::MessageBoxOptions& o,
                                   const std::optional<std::string>& prompt,
                                   std::function<void(platform::MessageBoxResult, std::string)> done) {
  auto* r = new running;
  // Keeps start from opening a modal session and from showing the dialog; the caller shows the
  // returned widget, but finish still destroys it.
  r->page = true;
  r->plan = planAlert(o);
  GtkWidget* dlg = alertDialog(r, parent, o);
  GtkWidget* entry = nullptr;
  // An empty prompt still gets a field; only nullopt means none.
  if (prompt) {
    entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), prompt->c_str());
    gtk_widget_set_size_request(entry, 280, -1);
    // While an input method composes in the field, its keys are the input method's.
    g_signal_connect(entry, "preedit-changed", G_CALLBACK(+[](GtkEntry*, gchar* preedit, gpointer p) {
                       // An empty preedit text means composing has ended, so Return and Escape act
                       // on the box again.
                       static_cast<running*>(p)->composing = preedit != nullptr && preedit[0] != 0;
                     }),
                     r);
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dlg))), entry, FALSE, FALSE, 0);
  }
  auto once = std::make_shared<exactlyOnce<platform::MessageBoxResult, std::string>>(
      std::move(done), platform::MessageBoxResult{kAbortedResponse, false}, std::string());
  // The field's text is passed whichever button ended the dialog, so the receiver must look at
  // Response before using it.
  r->answer = [once, check = r->check, entry](int id) {
    platform::MessageBoxResult res;
    res.Response = id == kAbort ? kAbortedResponse : id;
    res.CheckboxChecked = check != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(check));
    (*once)(res, entry != nullptr ? gtk_entry_get_text(GTK_ENTRY(entry)) : "");
  };
  // Its page shows it: its parts show now, the dialog itself when the page is in sight.
  gtk_widget_show_all(gtk_dialog_get_content_area(GTK_DIALOG(dlg)));
  start(r, dlg);
  if (entry != nullptr) gtk_widget_grab_focus(entry);
  return dlg;
}

namespace {

void setupChooser(GtkFileChooser* fc, const std::string& message, const std::string& path,
                  const std::vector<platform::FileFilter>& filters, bool hidden, bool save) {
  if (!message.empty()) {
    GtkWidget* l = gtk_label_new(message.c_str());
    gtk_label_set_line_wrap(GTK_LABEL(l), TRUE);
    gtk_file_chooser_set_extra_widget(fc, l);
  }
  gtk_file_chooser_set_show_hidden(fc, hidden);
  auto place = startPlaceOf(path, isFolder(path));
  if (!place.folder.empty()) gtk_file_chooser_set_current_folder(fc, place.folder.c_str());
  if (!place.name.empty()) {
    // A save may name a file that does not exist, so the name is only filled in. An open selects
    // by full path and skips a bare name such as "a.txt", which has no folder.
    if (save) {
      gtk_file_chooser_set_current_name(fc, place.name.c_str());
    } else if (!place.folder.empty()) {
      gtk_file_chooser_select_filename(fc, (place.folder + "/" + place.name).c_str());
    }
  }
  for (const auto& f : chooserFilters(filters)) {
    GtkFileFilter* ff = gtk_file_filter_new();
    gtk_file_filter_set_name(ff, f.name.c_str());
    for (const auto& pat : f.patterns) gtk_file_filter_add_pattern(ff, pat.c_str());
    // The chooser takes ownership of the new filter, so it is not released here.
    gtk_file_chooser_add_filter(fc, ff);
  }
}

}  // namespace

void dialogs::ShowOpenDialog(platform::Window* parent, const platform::OpenDialogOptions& o,
                             std::function<void(std::vector<std::string>, std::optional<base::Error>)> done) {
  auto texts = platform::CurrentTexts();
  // The toolkit chooses files or folders, not both: folders only when files are not asked.
  bool folders = o.OpenDirectories && !o.OpenFiles;
  std::string accept = !o.ButtonLabel.empty() ? o.ButtonLabel : folders ? texts.SelectFolder : texts.Open;
  GtkWidget* dlg = gtk_file_chooser_dialog_new(o.Title.empty() ? nullptr : o.Title.c_str(), parentOf(parent),
                                               folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
                                               texts.Cancel.c_str(), GTK_RESPONSE_CANCEL, accept.c_str(),
                                               GTK_RESPONSE_ACCEPT, nullptr);
  auto* fc = GTK_FILE_CHOOSER(dlg);
  gtk_file_chooser_set_select_multiple(fc, o.Multiple);
  gtk_file_chooser_set_create_folders(fc, o.CreateDirectories);
  setupChooser(fc, o.Message, o.DefaultPath, o.Filters, o.ShowHiddenFiles, false);
  gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_ACCEPT);
  auto* r = new running;
  auto once = std::make_shared<exactlyOnce<std::vector<std::string>, std::optional<base::Error>>>(
      std::move(done), std::vector<std::string>{}, std::nullopt);
  // fc is still valid here because answer runs before finish destroys the chooser. Cancel, the
  // close button and kAbort all give an empty list.
  r->answer = [once, fc](int id) {
    (*once)(id == GTK_RESPONSE_ACCEPT ? strings(gtk_file_chooser_get_filenames(fc)) : std::vector<std::string>{},
            std::nullopt);
  };
  start(r, dlg);
}

void dialogs::ShowSaveDialog(platform::Window* parent, const platform::SaveDialogOptions& o,
                             std::function<void(std::string, std::optional<base::Error>)> done) {
  auto texts = platform::CurrentTexts();
  std::string accept = !o.ButtonLabel.empty() ? o.ButtonLabel : texts.Save;
  GtkWidget* dlg = gtk_file_chooser_dialog_new(o.Title.empty() ? nullptr : o.Title.c_str(), parentOf(parent),
                                               GTK_FILE_CHOOSER_ACTION_SAVE, texts.Cancel.c_str(), GTK_RESPONSE_CANCEL,
                                               accept.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
  auto* fc = GTK_FILE_CHOOSER(dlg);
  // GTK itself asks before an existing file is chosen, so the accept response comes after that
  // question.
  gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  gtk_file_chooser_set_create_folders(fc, o.CreateDirectories);
  setupChooser(fc, o.Message, o.DefaultPath, o.Filters, o.ShowHiddenFiles, true);
  gtk_dialog_set_default_response(GTK_DIALOG(dlg), GTK_RESPONSE_ACCEPT);
  auto* r = new running;
  auto once = std::make_shared<exactlyOnce<std::string, std::optional<base::Error>>>(std::move(done), std::string{},
                                                                                     std::nullopt);
  r->answer = [once, fc](int id) {
    std::string path;
    if (id == GTK_RESPONSE_ACCEPT) {
      // The returned string is ours to free. Null leaves path empty, which is also what the caller
      // gets for a cancel.
      if (gchar* f = gtk_file_chooser_get_filename(fc)) {
        path = f;
        g_free(f);
      }
    }
    (*once)(path, std::nullopt);
  };
  start(r, dlg);
}

}  // namespace vexa::gtkb
