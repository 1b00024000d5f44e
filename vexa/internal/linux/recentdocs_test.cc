// Clearing the recent documents leaves other applications' items alone.

#include <gtest/gtest.h>

#include <string>

#include "vexa/internal/linux/desk_test.h"
#include "vexa/internal/linux/xserver_test.h"

namespace vexa::gtkb {
namespace {

bool listed(const std::string& uri) {
  return gtk_recent_manager_has_item(gtk_recent_manager_get_default(), uri.c_str()) != FALSE;
}

// The scenario carries googletest's DISABLED_ prefix, so an ordinary run skips it; this test names
// it to the display runner.
TEST(Desktop, ClearingRecentDocumentsKeepsOtherApplications) { testing::runOnDisplay("RecentDocuments"); }
TEST(DesktopScenario, DISABLED_RecentDocuments) {
  testing::desk d;
  GtkRecentManager* m = gtk_recent_manager_get_default();
  // Another application's item, and one both registered.
  GtkRecentData other{};
  // The C structure has non-const char pointers, hence the casts; the fields not set here stay
  // zero.
  other.mime_type = const_cast<char*>("text/plain");
  other.app_name = const_cast<char*>("another-editor");
  other.app_exec = const_cast<char*>("another-editor %u");
  // The recent manager works with URIs while the controller below is given plain paths, so each
  // file appears in both forms.
  const std::string theirs = "file:///tmp/theirs.txt", shared = "file:///tmp/shared.txt", mine = "file:///tmp/mine.txt";
  ASSERT_TRUE(gtk_recent_manager_add_full(m, theirs.c_str(), &other));
  ASSERT_TRUE(gtk_recent_manager_add_full(m, shared.c_str(), &other));
  platform::AppController& b = d.b->App();
  ASSERT_TRUE(b.AddRecentDocument("/tmp/shared.txt"));
  ASSERT_TRUE(b.AddRecentDocument("/tmp/mine.txt"));
  // The toolkit adds an item once it has asked for the file's type.
  ASSERT_TRUE(d.settle([&] { return listed(mine) && listed(shared); }));
  // The shared item was listed before this application added it, so being listed proves nothing.
  // Waiting for this application's name on it makes sure the clearing starts with both
  // registrations in place. The looked-up info is a reference the caller must release.
  ASSERT_TRUE(d.settle([&] {
    GtkRecentInfo* info = gtk_recent_manager_lookup_item(m, shared.c_str(), nullptr);
    bool both = info != nullptr && gtk_recent_info_has_application(info, g_get_application_name());
    if (info != nullptr) gtk_recent_info_unref(info);
    return both;
  }));
  ASSERT_TRUE(b.ClearRecentDocuments());
  EXPECT_FALSE(listed(mine)) << "this application's item goes";
  EXPECT_TRUE(listed(theirs)) << "another application's item stays";
  EXPECT_TRUE(listed(shared)) << "an item another application registered too stays";
}

}  // namespace
}  // namespace vexa::gtkb
