#pragma once

// The road of a person at the Files tab, on an X server of the test's own: a new session whose
// shell stands in a folder, a click on a row until the tree took it, the viewer card's text,
// and edits typed into it.

#include <gtest/gtest.h>

#include <string>

#include "cmd/dravo/side/side.h"
#include "cmd/dravo/testing/desk_test.h"
#include "cmd/dravo/testing/road_test.h"

namespace dravo::app::road {

// A person's road at the files tab: a click on a row until the tree took it, and the viewer
// card's text.
struct filesRoad {
  App& a;
  std::string window, session, dir;

  // A new session whose shell goes into dir, and the Files tab by its keys.
  void begin(roadRun& r) {
    session = newSession(a, r, window);
    ASSERT_FALSE(session.empty());
    const std::string pane = panesShown(a)[0];
    ASSERT_TRUE(typeLine(window, "cd " + dir.substr(dir.rfind('/') + 1)));
    ASSERT_TRUE(waitFor([&] { return paneStandsIn(a, session, pane, dir); })) << "the pane stands in the folder";
    ASSERT_TRUE(press(window, "super+alt+e"));
  }
  bool click(const std::string& name, const std::string& path) {
    for (int i = 0; i < 3; i++) {
      RectF row;
      if (!waitFor([&] { return (row = fileRow(name)).W > 0; })) return false;
      if (!clickOn(window, row)) return false;
      if (base::testutil::Eventually([&] { return ask<std::string>([&] { return a.side.files.cursor; }) == path; }, 10s)) {
        return true;
      }
    }
    return false;
  }
  // The text of the viewer card's editor while it shows path; "\x01" otherwise.
  std::string viewer(const std::string& path) {
    return ask<std::string>([&] {
      auto it = a.side.views.find(session);
      if (it == a.side.views.end() || !it->second.file || it->second.file->path != path || !it->second.file->st) {
        return std::string("\x01");
      }
      return it->second.file->st->Buffer->String();
    });
  }
  bool modified(const std::string& path) {
    return ask<bool>([&] {
      auto it = a.side.views.find(session);
      return it != a.side.views.end() && it->second.file && it->second.file->path == path && it->second.file->modified();
    });
  }
  // Opens the file by a click and types text at its start.
  void edit(const std::string& name, const std::string& was, const std::string& typed) {
    const std::string path = dir + "/" + name;
    ASSERT_TRUE(click(name, path)) << name;
    ASSERT_TRUE(waitFor([&] { return viewer(path) == was; })) << name << ": " << viewer(path);
    RectF text;
    const std::string firstLine = was.substr(0, was.find('\n'));
    ASSERT_TRUE(waitFor([&] { return (text = nodeBounds(firstLine, true)).W > 0; })) << "the editor's text";
    ASSERT_TRUE(clickAt(window, text.X + 40, text.Y + 8));
    ASSERT_TRUE(xdo(window, {"key", "ctrl+Home", "type", "--delay", "30", typed}));
    ASSERT_TRUE(waitFor([&] { return viewer(path) == typed + was; })) << viewer(path);
  }
  // The same, then saves with Ctrl+S.
  void editAndSave(const std::string& name, const std::string& was, const std::string& typed) {
    edit(name, was, typed);
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_TRUE(press(window, "ctrl+s"));
  }
};

}  // namespace dravo::app::road
