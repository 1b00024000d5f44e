#pragma once

// Open and save choosers (GtkFileChooserDialog) and message boxes (GtkMessageDialog), always
// asynchronous: the call returns at once and the answer comes from the dialog's response,
// exactly once. A dialog whose parent window is open and visible stays above it; any other
// is modal for the application. Every open dialog is a modal session of the backend, so a
// quit while one is up ends it first (as cancelled) and quits after it.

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

  // A page's prompt: a message box with OK and Cancel (the current texts) and a text field
  // holding the default text, under the message box's keys. The answer is the field's text
  // for OK, none for Cancel, Escape, Command-period or a quit.
  void ShowPrompt(platform::Window* parent, const std::string& message, const std::string& defaultText,
                  std::function<void(std::optional<std::string>)> done);

  // The dialogs open now, oldest first.
  std::vector<GtkWidget*> open() const;

 private:
  struct running;
  GtkWindow* parentOf(platform::Window* parent);
  // A message dialog laid out by the plan, its buttons answering their indexes, with the
  // message box's keys.
  GtkWidget* alertDialog(running* r, platform::Window* parent);
  void start(running* r, GtkWidget* dialog);
  void finish(running* r);

  Backend& b_;
  std::vector<running*> running_;
};

}  // namespace vexa::gtkb
