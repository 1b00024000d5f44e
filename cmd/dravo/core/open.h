#pragma once

// Opening a path, a URL or a text file with the person's default application. UI thread;
// a failure becomes the app's pending toast with the platform's reason.

#include <string>

namespace dravo::app {

class App;

// Where a path to open comes from. Paths and links that programs print in a pane are outside
// text: a program or a desktop launcher among them is refused instead of opened.
enum class openFrom { app, pane };

// Opens a file or folder with its default application.
void openPath(App& a, const std::string& path, openFrom from = openFrom::app);
// Opens a URL of one of the shell's allowed schemes with its default application.
void openExternal(App& a, const std::string& url);
// Opens a file in the default text editor.
void openTextFile(App& a, const std::string& path);
// The file manager's name for menu texts: the desktop's default application for folders
// when there is one, else the catalog's name.
std::string fileManager();

}  // namespace dravo::app
