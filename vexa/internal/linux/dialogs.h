#pragma once

// Open and save choosers (GtkFileChooserDialog) and message boxes (GtkMessageDialog), always
// asynchronous: the call returns at once and the answer comes from the dialog's response,
// exactly once. A dialog whose parent window is open and visible stays above it; any other
// is modal for the application. Every open dialog is a modal session of the backend, so a
// quit while one is up ends it first (as cancelled) and quits after it.
//
// A page's own dialogs (its alert, confirm and prompt) are message boxes that hold up nothing
// but their page: above the window, modal for no one and no session of the backend, so
// sessions, keys and menus go on while a page waits for its answer.

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vexa/internal/platform/contract.h"

namespace vexa::gtkb {

class Backend;

class dialogs final : public platform::Dialogs {
 public:
  explicit dialogs(Backend& b) : b_(b) {}
  ~dialogs() override;
  dialogs(const dialogs&) = delete;
  dialogs& operator=(const dialogs&) = delete;

  void ShowMessageBox(platform::Window* parent, const platform::MessageBoxOptions& opts,
                      std::function<void(platform::MessageBoxResult, std::optional<base::Error>)> done) override;
  void ShowOpenDialog(platform::Window* parent, const platform::OpenDialogOptions& opts,
                      std::function<void(std::vector<std::string>, std::optional<base::Error>)> done) override;
  void ShowSaveDialog(platform::Window* parent, const platform::SaveDialogOptions& opts,
                      std::function<void(std::string, std::optional<base::Error>)> done) override;

  // A page's dialog above parent (none: above nothing), made hidden: its page shows it while
  // the page is in sight. With prompt, a text field holding that text, whose text the answer
  // carries (while an input method composes there, its keys are the input method's). The
  // answer comes once: from the dialog, or as cancelled from cancel() or when the backend ends.
  GtkWidget* showPageDialog(GtkWindow* parent, const platform::MessageBoxOptions& opts,
                            const std::optional<std::string>& prompt,
                            std::function<void(platform::MessageBoxResult, std::string text)> done);
  // Ends an open dialog as cancelled; a dialog that is not open is left alone.
  void cancel(GtkWidget* dialog);

  // The dialogs open now, oldest first.
  std::vector<GtkWidget*> open() const;

 private:
  struct running;
  GtkWindow* parentOf(platform::Window* parent);
  // A message dialog laid out by the plan, its buttons answering their indexes, with the
  // message box's keys; with the options' checkbox.
  GtkWidget* alertDialog(running* r, GtkWindow* parent, const platform::MessageBoxOptions& o);
  void start(running* r, GtkWidget* dialog);
  void finish(running* r);

  Backend& b_;
  std::vector<running*> running_;
};

}  // namespace vexa::gtkb
