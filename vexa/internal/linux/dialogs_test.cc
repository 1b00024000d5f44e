// Dialogs on a private Xvfb: keys typed with xdotool, quits while one is open.

#include "vexa/internal/linux/dialogs.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "base/testutil/testutil.h"
#include "vexa/internal/linux/dialogrules.h"
#include "vexa/internal/linux/svc_test.h"
#include "vexa/internal/linux/xinput_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace vexa::gtkb {
namespace {

using testing::runOnDisplay;
using testing::serviceDesk;
using namespace std::chrono_literals;

bool xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return testing::desk::run(args);
}

struct boxAnswer {
  int calls = 0;
  platform::MessageBoxResult r;
};

platform::MessageBoxOptions deleteBox() {
  platform::MessageBoxOptions o;
  o.Type = "warning";
  o.Title = "Delete the session?";
  o.Buttons = {"Delete", "Cancel"};
  o.DefaultID = 0;
  o.CancelID = 1;
  o.DestructiveIDs = {0};
  o.CheckboxLabel = "Do not ask again";
  return o;
}

TEST(Desktop, DialogKeys) { runOnDisplay("DialogKeys"); }
TEST(DesktopScenario, DISABLED_DialogKeys) {
  serviceDesk d;
  ASSERT_TRUE(d.b);
  dialogs dl(*d.b);
  auto shownWin = d.shown(40, 40, 300, 200);
  auto w = shownWin.w;
  auto h = shownWin.h;

  // Shows a box, types the keys into it and returns the answer once it came.
  auto ask = [&](const platform::MessageBoxOptions& o, std::vector<std::string> keys) {
    auto a = std::make_shared<boxAnswer>();
    dl.ShowMessageBox(w.get(), o, [a](platform::MessageBoxResult r, std::optional<base::Error> e) {
      EXPECT_FALSE(e);
      a->calls++;
      a->r = r;
    });
    EXPECT_EQ(dl.open().size(), 1u);
    GtkWidget* box = dl.open().empty() ? nullptr : dl.open().back();
    EXPECT_TRUE(d.settle([&] { return box != nullptr && gtk_widget_get_mapped(box); }));
    testing::xFocus(box);
    EXPECT_TRUE(d.settle([&] { return gtk_window_is_active(GTK_WINDOW(box)); }));
    for (const auto& k : keys) {
      EXPECT_TRUE(xdotool({"key", k}));
      d.idle(50ms);
    }
    EXPECT_TRUE(d.settle([&] { return a->calls > 0; })) << "no answer";
    d.idle(50ms);
    EXPECT_EQ(a->calls, 1);
    EXPECT_TRUE(dl.open().empty());
    return a->r;
  };

  // The box as built: the title stands in for the empty message, the first button is drawn
  // destructive and sits at the right.
  dl.ShowMessageBox(w.get(), deleteBox(), nullptr);
  GtkWidget* box = dl.open().back();
  gchar* text = nullptr;
  g_object_get(box, "text", &text, nullptr);
  EXPECT_STREQ(text, "Delete the session?");
  g_free(text);
  GtkWidget* del = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), 0);
  ASSERT_NE(del, nullptr);
  EXPECT_TRUE(gtk_style_context_has_class(gtk_widget_get_style_context(del), "destructive-action"));
  gtk_dialog_response(GTK_DIALOG(box), 1);
  EXPECT_TRUE(dl.open().empty());

  EXPECT_EQ(ask(deleteBox(), {"Return"}).Response, 0);
  EXPECT_EQ(ask(deleteBox(), {"Escape"}).Response, 1);
  EXPECT_EQ(ask(deleteBox(), {"super+period"}).Response, 1);
  EXPECT_EQ(ask(deleteBox(), {"super+shift+period"}).Response, 1);
  // Option-Escape presses nothing; the box is still up for the next key.
  EXPECT_EQ(ask(deleteBox(), {"alt+Escape", "Escape"}).Response, 1);
  // The checkbox, ticked with the space bar while it has the focus.
  auto checked = deleteBox();
  checked.CheckboxChecked = true;
  auto r = ask(checked, {"Return"});
  EXPECT_TRUE(r.CheckboxChecked);
  // Without a default Return presses nothing; without a cancel button Escape does nothing.
  auto bare = deleteBox();
  bare.DefaultID = -1;
  bare.CancelID = 5;
  bare.Buttons = {"One", "Two", "Three"};
  dl.ShowMessageBox(w.get(), bare, nullptr);
  box = dl.open().back();
  ASSERT_TRUE(d.settle([&] { return gtk_widget_get_mapped(box); }));
  testing::xFocus(box);
  ASSERT_TRUE(d.settle([&] { return gtk_window_is_active(GTK_WINDOW(box)); }));
  for (const char* k : {"Return", "Escape"}) ASSERT_TRUE(xdotool({"key", k}));
  d.idle(200ms);
  EXPECT_EQ(dl.open().size(), 1u);
  gtk_dialog_response(GTK_DIALOG(box), 2);
}

TEST(Desktop, DialogQuitWhileOpen) { runOnDisplay("DialogQuit"); }
TEST(DesktopScenario, DISABLED_DialogQuit) {
  serviceDesk d;
  ASSERT_TRUE(d.b);
  dialogs dl(*d.b);
  // Two dialogs without a parent (modal for the application); the quit ends both, the newest
  // first, each answering once as cancelled, and the loop ends after them.
  std::vector<std::string> answers;
  d.b->post([&] {
    dl.ShowOpenDialog(nullptr, {}, [&](std::vector<std::string> p, std::optional<base::Error> e) {
      EXPECT_FALSE(e);
      answers.push_back("open " + std::to_string(p.size()));
    });
    dl.ShowMessageBox(nullptr, deleteBox(), [&](platform::MessageBoxResult r, std::optional<base::Error>) {
      answers.push_back("box " + std::to_string(r.Response));
    });
    d.b->post([&] { d.b->Quit(); });
  });
  ASSERT_TRUE(d.b->Run());
  EXPECT_EQ(answers, (std::vector<std::string>{"box " + std::to_string(kAbortedResponse), "open 0"}));
  EXPECT_TRUE(dl.open().empty());
}

TEST(Desktop, DialogChoosers) { runOnDisplay("DialogChoosers"); }
TEST(DesktopScenario, DISABLED_DialogChoosers) {
  serviceDesk d;
  ASSERT_TRUE(d.b);
  dialogs dl(*d.b);
  base::testutil::TempDir dir("choosers");
  ASSERT_TRUE(base::WriteFile(dir.path() + "/a.PNG", "x"));
  ASSERT_TRUE(base::WriteFile(dir.path() + "/b.jpg", "x"));

  auto lets = [](GtkFileFilter* f, const char* name) {
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = name;
    return gtk_file_filter_filter(f, &info) != FALSE;
  };

  platform::OpenDialogOptions o;
  o.OpenFiles = true;
  o.Multiple = true;
  o.DefaultPath = dir.path();
  o.Filters = {{"Images", {"png", ".jpg"}}};
  std::vector<std::string> got;
  int calls = 0;
  dl.ShowOpenDialog(nullptr, o, [&](std::vector<std::string> p, std::optional<base::Error>) {
    calls++;
    got = std::move(p);
  });
  auto* fc = GTK_FILE_CHOOSER(dl.open().back());
  GSList* filters = gtk_file_chooser_list_filters(fc);
  ASSERT_EQ(g_slist_length(filters), 1u);
  auto* f = GTK_FILE_FILTER(filters->data);
  g_slist_free(filters);
  EXPECT_TRUE(lets(f, "a.PNG"));
  EXPECT_TRUE(lets(f, "b.jpg"));
  EXPECT_FALSE(lets(f, "c.gif"));
  EXPECT_TRUE(gtk_file_chooser_get_select_multiple(fc));
  ASSERT_TRUE(d.settle([&] {
    gchar* cur = gtk_file_chooser_get_current_folder(fc);
    bool ok = cur != nullptr && dir.path() == cur;
    g_free(cur);
    return ok;
  }));
  // Chosen by typing its name into the location entry: that path; Escape: none. The name is
  // typed in the folder already shown, so the entry's completion loads no other folder (GTK
  // leaks a string when such a load is cut short), and Return waits until the entry holds it.
  GtkWidget* first = GTK_WIDGET(fc);
  ASSERT_TRUE(d.settle([&] { return gtk_widget_get_mapped(first); }));
  testing::xFocus(first);
  ASSERT_TRUE(d.settle([&] { return gtk_window_is_active(GTK_WINDOW(first)); }));
  ASSERT_TRUE(xdotool({"key", "ctrl+l"}));
  GtkEntry* location = nullptr;
  ASSERT_TRUE(d.settle([&] {
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(first));
    location = focus != nullptr && GTK_IS_ENTRY(focus) ? GTK_ENTRY(focus) : nullptr;
    return location != nullptr;
  }));
  ASSERT_TRUE(xdotool({"type", "--delay", "5", "b.jpg"}));
  ASSERT_TRUE(d.settle([&] { return std::string_view(gtk_entry_get_text(location)).ends_with("b.jpg"); }));
  ASSERT_TRUE(xdotool({"key", "Return"}));
  ASSERT_TRUE(d.settle([&] { return calls == 1; }));
  EXPECT_EQ(got, std::vector<std::string>{dir.path() + "/b.jpg"});

  o.Filters.push_back({"All", {"*"}});
  dl.ShowOpenDialog(nullptr, o, [&](std::vector<std::string> p, std::optional<base::Error>) {
    calls++;
    got = std::move(p);
  });
  GtkWidget* second = dl.open().back();
  filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(second));
  EXPECT_EQ(g_slist_length(filters), 0u);  // "*" lets every file through
  g_slist_free(filters);
  ASSERT_TRUE(d.settle([&] { return gtk_widget_get_mapped(second); }));
  testing::xFocus(second);
  ASSERT_TRUE(d.settle([&] { return gtk_window_is_active(GTK_WINDOW(second)); }));
  ASSERT_TRUE(xdotool({"key", "Escape"}));
  ASSERT_TRUE(d.settle([&] { return calls == 2; }));
  EXPECT_TRUE(got.empty());

  // Saving to a file that does not exist yet: its folder, its name filled in.
  platform::SaveDialogOptions so;
  so.DefaultPath = dir.path() + "/out.txt";
  std::string saved = "unset";
  dl.ShowSaveDialog(nullptr, so, [&](std::string p, std::optional<base::Error>) { saved = p; });
  auto* sc = GTK_FILE_CHOOSER(dl.open().back());
  gchar* name = gtk_file_chooser_get_current_name(sc);
  EXPECT_STREQ(name, "out.txt");
  g_free(name);
  ASSERT_TRUE(d.settle([&] {
    gchar* cur = gtk_file_chooser_get_current_folder(sc);
    bool ok = cur != nullptr && dir.path() == cur;
    g_free(cur);
    return ok;
  }));
  gtk_dialog_response(GTK_DIALOG(sc), GTK_RESPONSE_CANCEL);
  EXPECT_EQ(saved, "");
}

}  // namespace
}  // namespace vexa::gtkb
