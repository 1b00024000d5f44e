/*
 * Carries out desktop requests through GIO, GTK and D-Bus, and turns their failures into the
 * application's own errors. External addresses, paths and most application files end in one shared
 * open step, which checks the path, may put a question to the person, and only then hands a URI to
 * the default handler. When it asks, the call returns at once with a waiting error and the real
 * outcome arrives later in the caller's callback. The free functions keep no state: login and
 * scheme registration live in desktop entry files, which are written, removed or looked up anew on
 * each call.
 */
#include "vexa/internal/linux/shell.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <set>
#include <thread>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/textutil.h"
#include "base/xdg.h"
#include "vexa/internal/linux/pixbufs.h"
#include "vexa/internal/linux/shellrules.h"
#include "vexa/internal/linux/webdata.h"
#include "vexa/internal/platform/openquestion.h"

namespace vexa::gtkb {

namespace {

std::string fileURI(const std::string& path) {
  gchar* u = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = u != nullptr ? u : "";
  g_free(u);
  return out;
}

// The launch context ties the new program to the display; without a display the launch goes ahead
// with no context. The caller learns only yes or no, so the error is freed here.
bool defaultLaunch(GdkDisplay* d, const std::string& uri) {
  GdkAppLaunchContext* ctx = d != nullptr ? gdk_display_get_app_launch_context(d) : nullptr;
  GError* err = nullptr;
  bool ok = g_app_info_launch_default_for_uri(uri.c_str(), ctx != nullptr ? G_APP_LAUNCH_CONTEXT(ctx) : nullptr, &err);
  if (err != nullptr) g_error_free(err);
  if (ctx != nullptr) g_object_unref(ctx);
  return ok;
}

// The freedesktop file manager's ShowItems, on the session bus; false without an answer.
bool fileManagerShow(const std::string& uri) {
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (bus == nullptr) {
    if (err != nullptr) g_error_free(err);
    return false;
  }
  // The "^as" format reads the array up to its null end. The empty string after it is the startup
  // ID that ShowItems expects.
  const gchar* uris[] = {uri.c_str(), nullptr};
  // The call takes over the floating parameter tuple, so it is not released here. It blocks the
  // caller for at most 2000 ms, after which the missing reply counts as no file manager.
  GVariant* r = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                            "org.freedesktop.FileManager1", "ShowItems",
                                            g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 2000,
                                            nullptr, &err);
  g_object_unref(bus);
  if (r == nullptr) {
    if (err != nullptr) g_error_free(err);
    return false;
  }
  g_variant_unref(r);
  return true;
}

}  // namespace

std::string executablePath() {
  char buf[PATH_MAX];
  // readlink writes no terminating zero, so the string is built from the returned length. A failed
  // read gives an empty path.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

// Takes ownership of the error: the message is copied before the error that holds it is freed, and
// the caller must not use the pointer again.
std::string errorText(GError* e, std::string_view fallback) {
  std::string out = e != nullptr && e->message != nullptr ? e->message : std::string(fallback);
  if (e != nullptr) g_error_free(e);
  return out;
}

void shell::Beep() { gdk_display_beep(display_); }

// Every URI open in this class passes here, so setting the hook diverts them all; unset, the
// desktop's default handler is used.
bool shell::launchURI(const std::string& uri) { return launch ? launch(uri) : defaultLaunch(display_, uri); }

// There are two ways to answer. Without a question the returned status is final and asked is never
// called. With one, ErrOpenAsked is returned and asked later gets the outcome.
base::Status shell::openFile(const std::string& path, Asked asked) {
  struct stat st;
  // stat follows links, so a link whose target is gone is refused here, before a question is shown
  // about it.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return base::Err(errCannotOpen(path));
  std::string uri = fileURI(path);
  if (uri.empty()) return base::Err(errCannotOpen(path));
  if (needsConfirmation(path)) {
    auto texts = platform::CurrentTexts();
    const platform::OpenQuestion asks = platform::CurrentOpenQuestion();
    // Cleaning drops a trailing slash, which would otherwise leave an empty name. For
    // "/repo/run.sh" the last slash is at 5, so the name starts at 6: "run.sh". With no slash,
    // npos + 1 wraps to 0 and the whole text is kept.
    std::string name = base::filepath::Clean(path);
    name = name.substr(name.rfind('/') + 1);
    platform::MessageBoxOptions o;
    o.Type = "warning";
    o.Message = asks.Title;
    // A zero byte in the translated title marks where the file name goes, so each language can
    // place it freely. Only the first is replaced, and a title without one is shown unchanged.
    if (size_t at = o.Message.find('\0'); at != std::string::npos) o.Message.replace(at, 1, name);
    o.Detail = asks.Detail;
    // The order of the buttons fixes the numbers below and in the callback: 0 opens, 1 cancels.
    // Cancel is also the default, so opening takes a deliberate choice.
    o.Buttons = {texts.Open, texts.Cancel};
    o.DefaultID = 1;
    o.CancelID = 1;
    o.DestructiveIDs = {0};
    // The question is not modal to the caller (a nested loop would run frames inside the
    // click that asked): the call says it waits, and the choice reaches asked.
    confirm_.ShowMessageBox(nullptr, o, [this, uri, path, asked = std::move(asked)](platform::MessageBoxResult r,
                                                                                    std::optional<base::Error>) {
      // Runs when the person answers, after openFile has returned. It therefore holds its own
      // copies of uri and path, and the shell itself must still exist by then.
      base::Status st = base::Ok();
      // Only response 0 opens the file; every other answer counts as cancelled.
      if (r.Response != 0) {
        st = base::Err(platform::ErrOpenCancelled());
      } else if (!launchURI(uri)) {
        st = base::Err(errCannotOpen(path));
      }
      if (asked) asked(st);
    });
    // Not a failure to open: it tells the caller that the result is still to come.
    return base::Err(platform::ErrOpenAsked());
  }
  if (!launchURI(uri)) return base::Err(errCannotOpen(path));
  return base::Ok();
}

// The URL check comes first, so text that is no URL never reaches a handler. A file URL leaves
// through openFile and may thus end in a question; other addresses are launched at once and leave
// asked unused.
base::Status shell::OpenExternal(const std::string& url, Asked asked) {
  if (!isURL(url)) return base::Err(errInvalidURL(url));
  // A file URL opens as the file it names, with the same care.
  if (auto p = filePathOfURL(url)) return openFile(*p, std::move(asked));
  if (!launchURI(url)) return base::Err(errNoApplication(url));
  return base::Ok();
}

base::Status shell::OpenPath(const std::string& path, Asked asked) { return openFile(path, std::move(asked)); }

// Asks for the text/plain application whatever the file's own type is, so a script is opened for
// editing rather than given to the handler of scripts. Folders are refused along with missing
// files.
base::Status shell::OpenTextFile(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return base::Err(errCannotOpen(path));
  std::string uri = fileURI(path);
  if (uri.empty()) return base::Err(errCannotOpen(path));
  // FALSE also admits applications that take only local paths, such as an entry with "%f"; GIO
  // turns the URI into a path for them.
  GAppInfo* app = g_app_info_get_default_for_type("text/plain", FALSE);
  if (app == nullptr) return base::Err(errNoApplication(path));
  // The editor gets the file as a document; GLib reaps the child when it ends.
  std::string why;
  // An empty why means success on both branches, so a replacement must return some text to report
  // a failure.
  if (launchWith) {
    why = launchWith(app, uri);
  } else {
    GdkAppLaunchContext* ctx = display_ != nullptr ? gdk_display_get_app_launch_context(display_) : nullptr;
    // A list of one element on the stack is enough because the launch only reads it. The cast is
    // needed as GList holds a plain void pointer.
    GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
    GError* err = nullptr;
    if (!g_app_info_launch_uris(app, &uris, ctx != nullptr ? G_APP_LAUNCH_CONTEXT(ctx) : nullptr, &err)) {
      why = errorText(err, "cannot start the text editor");
    } else if (err != nullptr) {
      g_error_free(err);
    }
    if (ctx != nullptr) g_object_unref(ctx);
  }
  g_object_unref(app);
  if (!why.empty()) return base::Err(base::Error("vexa: " + why));
  return base::Ok();
}

std::string shell::DefaultApplicationName(const std::string& contentType) {
  GAppInfo* app = g_app_info_get_default_for_type(contentType.c_str(), FALSE);
  if (app == nullptr) return {};
  const char* name = g_app_info_get_display_name(app);
  // The name belongs to app, so it is copied before the reference is dropped.
  std::string out = name != nullptr ? name : "";
  g_object_unref(app);
  return out;
}

base::Status shell::OpenApplication(const std::string& path, Asked asked) {
  // An entry of the installed applications starts its program; anything else opens as a
  // file.
  if (path.ends_with(".desktop") && !fromOutside(path)) {
    // An entry GIO cannot load gives null and falls through to openFile. So does one that
    // fromOutside reports, where the question may be asked first.
    if (GDesktopAppInfo* app = g_desktop_app_info_new_from_filename(path.c_str())) {
      GError* err = nullptr;
      bool ok = g_app_info_launch(G_APP_INFO(app), nullptr, nullptr, &err);
      if (err != nullptr) g_error_free(err);
      g_object_unref(app);
      if (!ok) return base::Err(errCannotOpen(path));
      return base::Ok();
    }
  }
  return openFile(path, std::move(asked));
}

void shell::ShowItemInFolder(const std::string& path) {
  std::string uri = fileURI(path);
  if (uri.empty()) return;
  bool shown = showItems ? showItems(uri) : fileManagerShow(uri);
  if (!shown) launchURI(fileURI(base::filepath::Dir(base::filepath::Clean(path))));
}

base::Status shell::TrashItem(const std::string& path) {
  GFile* f = g_file_new_for_path(path.c_str());
  GError* err = nullptr;
  bool ok = g_file_trash(f, nullptr, &err);
  g_object_unref(f);
  if (!ok) {
    // A failure without a GLib error still needs a message, so it gets the general one; otherwise
    // errorText passes on GLib's words and frees the error.
    if (err == nullptr) return base::Err(errCannotTrash());
    return base::Err(base::Error("vexa: " + errorText(err, "")));
  }
  return base::Ok();
}

base::Result<std::string> shell::FileIcon(const std::string& path, int size) {
  // Links are resolved first, so a link shows its target's icon and a missing path fails with the
  // system's own error. The size is checked only afterwards, so a bad path is reported before a
  // bad size.
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return base::Err(base::PathErr("realpath", path, errno));
  std::string resolved = real;
  std::free(real);
  if (size <= 0) return base::Err(errNoIcon(resolved));
  GFile* f = g_file_new_for_path(resolved.c_str());
  GFileInfo* info = g_file_query_info(f, G_FILE_ATTRIBUTE_STANDARD_ICON, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  g_object_unref(f);
  GdkPixbuf* pix = nullptr;
  if (info != nullptr) {
    if (GIcon* icon = g_file_info_get_icon(info)) {
      GtkIconTheme* theme = gtk_icon_theme_get_for_screen(gdk_display_get_default_screen(display_));
      if (GtkIconInfo* ii = gtk_icon_theme_lookup_by_gicon(theme, icon, size, GTK_ICON_LOOKUP_FORCE_SIZE)) {
        pix = gtk_icon_info_load_icon(ii, nullptr);
        g_object_unref(ii);
      }
    }
    g_object_unref(info);
  }
  if (pix == nullptr) return base::Err(errNoIcon(resolved));
  // The loaded image is not relied on to have the requested size; this step makes the result
  // exactly size by size pixels.
  if (gdk_pixbuf_get_width(pix) != size || gdk_pixbuf_get_height(pix) != size) {
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pix, size, size, GDK_INTERP_HYPER);
    g_object_unref(pix);
    pix = scaled;
  }
  // Scaling gives null when memory runs out, so pix is tested again before it is encoded and
  // before it is released.
  auto png = pix != nullptr ? pngOf(pix) : base::Result<std::string>(base::Err(errNoIcon(resolved)));
  if (pix != nullptr) g_object_unref(pix);
  if (!png) return base::Err(errNoIcon(resolved));
  return png;
}

std::vector<platform::Application> installedApplications() {
  std::vector<platform::Application> out;
  std::set<std::string> seen;
  GList* all = g_app_info_get_all();
  for (GList* l = all; l != nullptr; l = l->next) {
    auto* app = G_APP_INFO(l->data);
    if (!g_app_info_should_show(app) || !G_IS_DESKTOP_APP_INFO(app)) continue;
    const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(app));
    if (file == nullptr) continue;
    // The resolved path is the key for duplicates: two entries that link to one file count once,
    // and the first in GIO's list wins. If resolving fails, the listed path serves as the key.
    char* real = ::realpath(file, nullptr);
    std::string key = real != nullptr ? real : file;
    std::free(real);
    if (!seen.insert(key).second) continue;
    platform::Application a;
    a.Name = g_app_info_get_display_name(app) != nullptr ? g_app_info_get_display_name(app) : "";
    a.ID = g_app_info_get_id(app) != nullptr ? g_app_info_get_id(app) : file;
    // The suffix ".desktop" has 8 characters, so "nuvi-probe.desktop" becomes "nuvi-probe".
    if (a.ID.ends_with(".desktop")) a.ID.resize(a.ID.size() - 8);
    // Keeps the path as GIO lists it, not the resolved key.
    a.Path = file;
    out.push_back(std::move(a));
  }
  g_list_free_full(all, g_object_unref);
  return out;
}

base::Status setOpenAtLogin(bool on, const std::string& id, const std::string& name, const std::string& arg) {
  auto path = autostartPath(base::xdg::ConfigHome(), id);
  if (!path) return base::Err(path.error());
  if (!on) {
    // An entry that is already gone counts as turned off, so turning off twice succeeds.
    if (::unlink(path->c_str()) != 0 && errno != ENOENT) return base::Err(base::PathErr("remove", *path, errno));
    return base::Ok();
  }
  auto text = autostartEntry(name, executablePath(), arg);
  if (!text) return base::Err(text.error());
  // The autostart folder may not exist yet in a new home, and the entry cannot be written without
  // it.
  if (auto st = base::MkdirAll(base::filepath::Dir(*path), 0755); !st) return st;
  return base::ReplaceFile(*path, *text, 0644);
}

// Only the presence of the entry counts; its contents are not read. An ID from which no path can
// be made reads as off.
bool openAtLogin(const std::string& id) {
  auto path = autostartPath(base::xdg::ConfigHome(), id);
  return path && base::FileExists(*path);
}

base::Status registerURLScheme(const std::string& scheme, const std::string& declared, const std::string& id,
                               const std::string& name, const std::string& executable) {
  if (!declaresScheme(declared, scheme)) return base::Err(errUndeclaredScheme(scheme));
  auto path = schemeEntryPath(base::xdg::DataHome(), id);
  if (!path) return base::Err(path.error());
  std::vector<std::string> all;
  // The one entry file of this ID names every declared scheme, not just the requested one, so
  // registering a second scheme does not drop the first. Blank parts are skipped: "a, ,b" gives
  // "a" and "b".
  for (const auto& s : base::text::Split(declared, ',')) {
    std::string t(base::text::TrimSpace(s));
    if (!t.empty()) all.push_back(std::move(t));
  }
  auto text = schemeEntry(name, executable, all);
  if (!text) return base::Err(text.error());
  if (auto st = base::MkdirAll(base::filepath::Dir(*path), 0755); !st) return st;
  if (auto st = base::ReplaceFile(*path, *text, 0644); !st) return st;
  // By its ID, so that the default names it. GIO learns of a new entry from a file monitor
  // of its own, a moment after the write; an entry read from its path instead has no ID, and
  // GIO would make the default a copy under a name of its own.
  const std::string desktopID = id + ".desktop";
  GDesktopAppInfo* app = g_desktop_app_info_new(desktopID.c_str());
  // Looks again every 10 ms for up to 5 seconds and blocks the calling thread meanwhile. An entry
  // that is found at once skips the loop.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       app == nullptr && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    app = g_desktop_app_info_new(desktopID.c_str());
  }
  if (app == nullptr) return base::Err(base::Errorf("vexa: the desktop does not read %q", *path));
  // Scheme names ignore case while the type is looked up as text, so "Nuvi" is registered as
  // "x-scheme-handler/nuvi".
  std::string type = "x-scheme-handler/" + base::text::ToLowerASCII(scheme);
  GError* e = nullptr;
  bool ok = g_app_info_set_as_default_for_type(G_APP_INFO(app), type.c_str(), &e);
  g_object_unref(app);
  if (!ok) return base::Err(base::Errorf("vexa: cannot handle the URL scheme %q: %s", scheme, errorText(e, "refused")));
  g_clear_error(&e);
  return base::Ok();
}

bool urlSchemeRegistered(const std::string& scheme, const std::string& id) {
  GAppInfo* app = g_app_info_get_default_for_uri_scheme(scheme.c_str());
  if (app == nullptr) return false;
  const char* got = g_app_info_get_id(app);
  // The ID belongs to app, so the comparison must come before the release. ASCII case is ignored,
  // and a handler without an ID is not ours.
  bool ours = got != nullptr && g_ascii_strcasecmp(got, (id + ".desktop").c_str()) == 0;
  g_object_unref(app);
  return ours;
}

platform::Color themeAccent() {
  // Theme colours are read through a widget's style context. The offscreen window supplies one
  // without appearing on the screen, and is destroyed once the colour has been copied out.
  GtkWidget* probe = gtk_offscreen_window_new();
  GdkRGBA c;
  bool found = gtk_style_context_lookup_color(gtk_widget_get_style_context(probe), "theme_selected_bg_color", &c);
  gtk_widget_destroy(probe);
  // Without the named colour c was never filled in, so it must not be read.
  if (!found) return {};
  return accentOf(c.red, c.green, c.blue);
}

std::vector<platform::Display> monitorDisplays(GdkDisplay* d) {
  std::vector<monitorInfo> ms;
  int n = gdk_display_get_n_monitors(d);
  for (int i = 0; i < n; i++) {
    // The display owns the monitor, so it is not released here.
    GdkMonitor* m = gdk_display_get_monitor(d, i);
    GdkRectangle g, wa;
    gdk_monitor_get_geometry(m, &g);
    gdk_monitor_get_workarea(m, &wa);
    monitorInfo mi;
    // The geometry is the whole monitor; the work area leaves out space that panels reserve. Both
    // go on as GDK gives them, and displaysOf makes the final list from them.
    mi.geometry = {g.x, g.y, g.width, g.height};
    mi.workarea = {wa.x, wa.y, wa.width, wa.height};
    mi.scale = gdk_monitor_get_scale_factor(m);
    mi.primary = gdk_monitor_is_primary(m);
    // On X the model is the output's name ("eDP-1", "HDMI-1").
    if (const char* model = gdk_monitor_get_model(m)) mi.model = mi.connector = model;
    ms.push_back(std::move(mi));
  }
  return displaysOf(ms);
}

}  // namespace vexa::gtkb
