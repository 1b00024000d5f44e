#pragma once

// The system clipboard (the CLIPBOARD selection). Writes go through GtkClipboard with one
// target list per write whose bytes are produced when another program asks; the write's
// `released` callback runs once when the data stops being offered. Reads of another
// program's data go through a private X connection (xselection.h), so no framework closure
// and no surface input runs while the main thread waits; the process's own data is read
// from memory. A read during which the clipboard changed hands is refused.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vexa/internal/linux/clipsource.h"
#include "vexa/internal/linux/xselection.h"
#include "vexa/internal/platform/contract.h"

namespace vexa::gtkb {

class clipboard final : public platform::Clipboard {
 public:
  // The display must be open. Main thread.
  explicit clipboard(GdkDisplay* display);
  ~clipboard() override;
  clipboard(const clipboard&) = delete;
  clipboard& operator=(const clipboard&) = delete;

  std::vector<std::string> AvailableFormats() override;
  void Clear() override;
  void Close() override;
  base::Status Flush() override;
  std::vector<transfer::Format> Formats() override;
  base::Result<transfer::Data> ReadData(const std::vector<transfer::Format>& formats) override;
  std::string ReadHTML() override;
  std::string ReadImage() override;
  std::string ReadText() override;
  base::Status WriteData(const transfer::Data& data, std::function<void()> released) override;
  base::Status WriteHTML(const std::string& html) override;
  base::Status WriteImage(const std::string& png) override;
  base::Status WriteText(const std::string& text) override;

  // For tests: runs between the formats of one read of another program's data.
  std::function<void()> betweenReads;

 private:
  struct holder;
  // Whether this process owns the clipboard right now (asked of the X server).
  bool weOwn();
  // The data the toolkit serves for us, while we own the clipboard.
  const transfer::Data* served();
  base::Status offer(std::shared_ptr<clipSource> src);
  std::string readOne(std::string_view format);
  static void get(GtkClipboard*, GtkSelectionData* sd, guint info, gpointer data);
  static void clear(GtkClipboard*, gpointer data);

  GdkDisplay* display_;
  GtkClipboard* cb_;
  std::unique_ptr<selectionReader> x_;
  clipOwner owner_;
  holder* live_ = nullptr;  // what the toolkit serves now
};

}  // namespace vexa::gtkb
