/*
 * Checks the role table from both ends: the lookups for labels, submenus and zoom steps run
 * directly, while the actions run in a started application against a headless backend. The actions
 * use two windows, one with a page and one with native content, because the same role takes a
 * different path in each. Document kinds are registered for the whole process, so each test that
 * sets them also clears them.
 */
#include "vexa/menu_roles.h"

#include <gtest/gtest.h>

#include "vexa/app.h"
#include "vexa/test_app_test.h"
#include "vexa/window.h"
#include "vexa/window_internal.h"

namespace vexa {
namespace {

using testing::expectChild;
using testing::runApp;

// Flattens items to names that can be compared; separators carry no role, so they are recognised
// by type.
std::vector<std::string> rolesOf(const std::vector<MenuItemPtr>& items) {
  std::vector<std::string> out;
  for (const auto& it : items) out.push_back(it->Type == "separator" ? "---" : it->Role);
  return out;
}

TEST(VexaMenuRoles, ZoomSteps) {
  struct Case {
    double at, in, out;
  };
  // 1.1004 lies within the 0.001 margin of 1.1 and must behave like it. 5 is the top step and
  // stays there going in. 0.2 is below the first step, so both directions give 0.25.
  const Case cases[] = {{1.1, 1.25, 1.0}, {1.1004, 1.25, 1.0}, {5, 5, 4}, {0.2, 0.25, 0.25}, {1, 1.1, 0.9}};
  for (const auto& c : cases) {
    // Exact comparison of doubles works because the functions return entries of the table, not
    // computed values.
    EXPECT_EQ(nextZoom(c.at), c.in) << c.at;
    EXPECT_EQ(previousZoom(c.at), c.out) << c.at;
  }
}

TEST(VexaMenuRoles, DefaultsAndSubmenus) {
  testing::testBackend();
  EXPECT_EQ(roleDefaults("copy"), (std::pair<std::string, std::string>{"Copy", "CmdOrCtrl+C"}));
  EXPECT_EQ(roleDefaults("alignCenter").second, "Cmd+|");
  EXPECT_EQ(roleDefaults("print"), (std::pair<std::string, std::string>{"print", ""})) << "not a role";
  EXPECT_EQ(roleDefaults("appMenu").first, App().Name());
  EXPECT_EQ(roleDefaults("close").first, "Close Window");
  EXPECT_EQ(rolesOf(*roleSubmenu("fileMenu")), (std::vector<std::string>{"close"}));
  // One kind is enough to change the close label and the file menu. The two functions may be null
  // because lookups do not call them.
  setDocumentSystem({{{"Text", {"txt"}}}, nullptr, nullptr});
  EXPECT_EQ(roleDefaults("close").first, "Close");
  // Nine roles and one separator.
  EXPECT_EQ(roleSubmenu("fileMenu")->size(), 10u);
  setDocumentSystem({});
  auto edit = *roleSubmenu("editMenu");
  EXPECT_EQ(edit.back()->Label, "Speech");
  ASSERT_TRUE(edit.back()->Submenu);
  EXPECT_EQ(rolesOf(*edit.back()->Submenu), (std::vector<std::string>{"startSpeaking", "stopSpeaking"}));
  EXPECT_EQ(rolesOf(*roleSubmenu("windowMenu")), (std::vector<std::string>{"minimize", "zoom", "---", "front"}));
  // The role copy has a row but no submenu, which must look the same as having no row.
  EXPECT_FALSE(roleSubmenu("copy"));
  auto m = defaultMenu();
  EXPECT_EQ(rolesOf(m->Items()), (std::vector<std::string>{"appMenu", "fileMenu", "editMenu", "viewMenu", "windowMenu"}));
  auto texts = platformTexts("en");
  EXPECT_EQ(texts.OK, "OK");
  // The NUL is added as a character; inside a literal it would end the text when converted to a
  // string.
  EXPECT_EQ(texts.About, std::string("About ") + '\0');
  EXPECT_EQ(texts.Minimize, "Minimize");
  EXPECT_EQ(texts.Zoom, "Zoom");
  EXPECT_EQ(texts.BringAllToFront, "Bring All to Front");
  EXPECT_EQ(texts.StopPageDialogs, platform::DefaultTexts().StopPageDialogs);
}

// Native content that records the commands it is sent and counts the requests for developer tools.
struct commands : surface::Content {
  std::vector<std::string> got;
  int devTools = 0;
  void AttachContent(std::shared_ptr<surface::Conn> c) override {
    // Both callbacks hold a bare this, so the object must live as long as the connection may call
    // them.
    c->Event = [this](platform::SurfaceEvent& ev) {
      if (ev.Kind == 15) got.push_back(ev.Text);
      return true;
    };
    c->ToggleDevTools = [this] { devTools++; };
  }
};

// GoogleTest passes over names that start with DISABLED_ in a normal run; the Actions test at the
// end starts this one through expectChild.
TEST(VexaMenuRolesChild, DISABLED_Actions) {
  runApp([](headless::Backend& hb) {
    auto page = NewWindow({});
    // Must be read before the next NewWindow, after which LastWindow refers to the other window.
    auto hp = hb.LastWindow();
    auto content = std::make_shared<commands>();
    auto native = NewWindow({.Content = content});
    auto hn = hb.LastWindow();

    performRole("pasteAndMatchStyle", page.get());
    performRole("bold", page.get());
    EXPECT_EQ(hp->state().evals,
              (std::vector<std::string>{"document.execCommand(\"paste\")", "document.execCommand(\"bold\")"}));
    performRole("pasteAndMatchStyle", native.get());
    EXPECT_EQ(content->got, (std::vector<std::string>{"pasteAndMatchStyle"}));

    // Steps 1.1 to 1.25, then back over 1.1 to 1.0.
    hp->state().zoom = 1.1;
    performRole("zoomIn", page.get());
    EXPECT_EQ(hp->state().zoom, 1.25);
    performRole("zoomOut", page.get());
    performRole("zoomOut", page.get());
    EXPECT_EQ(hp->state().zoom, 1.0);
    // Empties the log so that the count below covers just the next two calls.
    hb.Log().Clear();
    performRole("reload", native.get());
    performRole("zoomIn", native.get());
    EXPECT_EQ(hb.Log().Calls().size(), 0u) << "page roles do nothing on native content";
    performRole("toggleDevTools", native.get());
    EXPECT_EQ(content->devTools, 1);
    performRole("toggleDevTools", page.get());
    EXPECT_TRUE(hp->state().dev_tools);
    performRole("zoom", page.get());
    EXPECT_TRUE(hp->state().maximized);
    performRole("togglefullscreen", page.get());
    EXPECT_TRUE(hp->state().fullscreen);
    // An unknown role and a null window have no result to compare; they only have to return
    // quietly.
    performRole("print", page.get());
    performRole("minimize", nullptr);

    // A document role goes to the document system, also without a window.
    std::vector<std::string> docRoles;
    // The handler refers to the local docRoles, so it is withdrawn again before that vector goes
    // out of scope.
    setDocumentSystem({{{"Text", {"txt"}}}, [&](const std::string& r, Window*) { docRoles.push_back(r); }, nullptr});
    performRole("save", nullptr);
    EXPECT_EQ(docRoles, (std::vector<std::string>{"save"}));
    setDocumentSystem({});

    // The close role goes through the close listeners.
    int asked = 0;
    page->OnClose([&](CloseEvent& e) {
      if (++asked == 1) e.PreventDefault();  // later, the quit closes it
    });
    performRole("close", page.get());
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(page->IsDestroyed());
  });
}
TEST(VexaMenuRoles, Actions) { expectChild("VexaMenuRoles", "Actions"); }

}  // namespace
}  // namespace vexa
