// A page window's operations: loads, history, script, zoom, user agent, audio and capture,
// session state, the inspector, page images and printing to PDF. The window forwards them to
// its page; a Surface window (no page) answers as an absent page would.

#include <sys/stat.h>
#include <unistd.h>

#include <cairo.h>
#include <gtk/gtkunixprint.h>

#include "base/file.h"
#include "base/format.h"
#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/webstore.h"
#include "vexa/internal/linux/webview.h"
#include "vexa/internal/linux/window.h"

namespace vexa::gtkb {

namespace {

// Many GLib and WebKit getters return null for "no value", and building a std::string from null is
// undefined, so their results pass through here. Null and an empty text both come out empty. The
// text is copied; freeing the original stays with the caller.
std::string str(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

base::Error destroyed() { return base::Error("vexa: window has been destroyed"); }

// Only Err is set, so a receiver can tell an evaluation that never ran from a script that threw,
// which eval reports through Threw and Message.
platform::EvalResult failedEval(base::Error e) {
  platform::EvalResult r;
  r.Err = std::move(e);
  return r;
}

// The answer of an engine call, kept while it runs.
template <class F>
struct pending {
  // The engine's C callbacks carry a single pointer, so the std::function is moved into a heap
  // slot passed as that pointer. The finishing callback takes it into a unique_ptr, which frees it
  // on every path.
  F done;
};

}  // namespace

// --- loads and history -------------------------------------------------------------------------

void webPage::loadURL(const std::string& url) {
  if (gone()) return;
  // A file load still waiting for its rules is overtaken.
  ++fileLoads_;
  loading();
  WK(webkit_web_view_load_uri)(view_, url.c_str());
}

namespace {

std::string fileURI(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string out = str(uri);
  g_free(uri);
  return out;
}

}  // namespace

// Starts in two steps: the folder's rule list is compiled asynchronously, and only its callback
// starts the load. Until then the page keeps what it shows, and any later loadURL, loadHTML or
// loadFile cancels this one by raising fileLoads_.
void webPage::loadFile(const std::string& path, const std::string& folder) {
  if (gone()) return;
  const std::string uri = fileURI(path);
  if (uri.empty()) return;
  std::string dir = fileURI(folder);
  if (!dir.empty() && !dir.ends_with("/")) dir += "/";
  // This load's own number. If it is 4 and loadHTML runs while the rules compile, fileLoads_
  // becomes 5 and the callback below, still holding 4, gives up.
  const uint64_t gen = ++fileLoads_;
  // The engine reads any file a file page names: the page gets the folder only through a
  // rule list that blocks every other file, in place before the load starts and kept for
  // the page's life (its history may go back to the file). Without it the page does not
  // load.
  auto failed = [uri](webPage& p, const std::string& why) {
    // Takes the page as a parameter instead of capturing it, because the lambda is copied into a
    // callback that may run after the page is gone. Code 0 goes with failures that did not come
    // from an engine load.
    p.h().LoadFailed(uri, 0, "vexa: cannot load " + uri + ": " + why);
  };
  auto rules = folderRules(dir);
  auto home = w_.backend().contentRulesHome();
  if (!rules || !home) {
    // The conditional reads home's error only when the rules exist, since at least one of the two
    // is missing here and home may well hold a value when the rules do not.
    failed(*this, rules ? home.error().Message() : std::string("the folder has no file address"));
    return;
  }
  const std::string id = "vexa-folder";
  // The compile callback may outlive the window, so it holds a weak pointer and finds the page
  // again through it; capturing this or a shared pointer would risk a dangling page or keep a
  // closed window alive.
  std::weak_ptr<window> weak = w_.weak_from_this();
  // The identifier is derived from the rule text as well as the name, so two folders with
  // different rules are not compiled under one fixed name.
  compileContentRules(*home, id, platform::ContentRulesIdentifier(id, *rules), *rules,
                      [weak, gen, uri, failed](std::shared_ptr<void> list, std::optional<base::Error> err) {
                        auto w = weak.lock();
                        webPage* self = w && !w->closed ? w->page() : nullptr;
                        // Silent when the window or page is gone or a newer load took over: a
                        // failure reported now would concern a load nobody waits for any more.
                        if (self == nullptr || self->gone() || self->fileLoads_ != gen) return;
                        if (!list) {
                          failed(*self, err ? err->Message() : std::string("no rule list"));
                          return;
                        }
                        // The page takes ownership of the list and applies it before the file
                        // access setting is opened and the load begins. In another order the
                        // file's first requests could run without the rules.
                        self->folderRules_ = std::move(list);
                        self->applyRules();
                        // The rules keep the page inside its folder: it may read the files there.
                        WK(webkit_settings_set_allow_file_access_from_file_urls)(
                            WK(webkit_web_view_get_settings)(self->view_), TRUE);
                        self->loading();
                        WK(webkit_web_view_load_uri)(self->view_, uri.c_str());
                      });
}

void webPage::loadHTML(const std::string& html, const std::string& base) {
  if (gone()) return;
  ++fileLoads_;
  loading();
  // An empty base becomes null, the engine's way of saying there is none; relative links in the
  // HTML then have no address of the caller's to resolve against.
  WK(webkit_web_view_load_html)(view_, html.c_str(), base.empty() ? nullptr : base.c_str());
}

void webPage::reload(bool ignoreCache) {
  if (gone()) return;
  if (ignoreCache) {
    WK(webkit_web_view_reload_bypass_cache)(view_);
  } else {
    WK(webkit_web_view_reload)(view_);
  }
}

void webPage::stop() {
  if (!gone()) WK(webkit_web_view_stop_loading)(view_);
}
void webPage::goBack() {
  if (!gone()) WK(webkit_web_view_go_back)(view_);
}
void webPage::goForward() {
  if (!gone()) WK(webkit_web_view_go_forward)(view_);
}
bool webPage::canGoBack() { return !gone() && WK(webkit_web_view_can_go_back)(view_); }
bool webPage::canGoForward() { return !gone() && WK(webkit_web_view_can_go_forward)(view_); }
std::string webPage::url() { return gone() ? std::string() : str(WK(webkit_web_view_get_uri)(view_)); }
bool webPage::isLoading() { return !gone() && WK(webkit_web_view_is_loading)(view_); }

void webPage::setZoom(double z) {
  // The test refuses zero and negative factors, and NaN too, since comparing NaN with 0 is false.
  // The zoom then stays as it was.
  if (!gone() && z > 0) WK(webkit_web_view_set_zoom_level)(view_, z);
}
// 1 is the neutral factor, and the same answer window::Zoom gives when there is no page.
double webPage::zoom() { return gone() ? 1 : WK(webkit_web_view_get_zoom_level)(view_); }

void webPage::setUserAgent(const std::string& ua) {
  if (gone()) return;
  WebKitSettings* s = WK(webkit_web_view_get_settings)(view_);
  // An empty text returns to the engine's own agent, suffix or not.
  std::string v = userAgentWith(ua, uaSuffix_);
  WK(webkit_settings_set_user_agent)(s, v.empty() ? nullptr : v.c_str());
}

std::string webPage::userAgent() {
  return gone() ? std::string() : str(WK(webkit_settings_get_user_agent)(WK(webkit_web_view_get_settings)(view_)));
}

void webPage::openDevTools() {
  if (gone() || !w_.options().DevTools) return;
  WK(webkit_web_inspector_show)(inspector_);
  inspecting_ = true;
}

void webPage::closeDevTools() {
  if (gone() || !w_.options().DevTools) return;
  WK(webkit_web_inspector_close)(inspector_);
  inspecting_ = false;
}

namespace {

// The system's print dialog for a page, answered asynchronously; a modal session of the
// backend, so a quit ends it as cancelled.
struct printDialog {
  std::weak_ptr<window> w;
  Backend* b = nullptr;
  GtkWidget* dlg = nullptr;
  uint64_t session = 0;
  bool done = false;
};

// The one way out for the dialog, reached from its "response" signal and from the backend ending
// the modal session. It prints only on OK and only if the page still exists, then destroys the
// dialog and frees p, so nobody may use p afterwards.
void endPrintDialog(printDialog* p, int response) {
  if (p->done) return;
  // Set before anything else so that a second call made while this one is still running returns at
  // once instead of printing twice or freeing p twice.
  p->done = true;
  auto w = p->w.lock();
  if (response == GTK_RESPONSE_OK && w && !w->closed && w->page() != nullptr) {
    WebKitPrintOperation* op = WK(webkit_print_operation_new)(w->page()->view());
    // The dialog hands out a new reference to its settings, released below once the operation has
    // them. The page setup it returns is borrowed and must not be released here.
    GtkPrintSettings* ps = gtk_print_unix_dialog_get_settings(GTK_PRINT_UNIX_DIALOG(p->dlg));
    WK(webkit_print_operation_set_print_settings)(op, ps);
    g_object_unref(ps);
    WK(webkit_print_operation_set_page_setup)(op, gtk_print_unix_dialog_get_page_setup(GTK_PRINT_UNIX_DIALOG(p->dlg)));
    // Printing goes on after this function returns, so the operation's reference is dropped by its
    // own "finished" signal rather than here.
    g_signal_connect(op, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer) { g_object_unref(op); }), nullptr);
    WK(webkit_print_operation_print)(op);
  }
  gtk_widget_destroy(p->dlg);
  // Copied out because p is deleted before endModal runs; the session is ended last, when dialog
  // and state are already gone.
  Backend* b = p->b;
  uint64_t s = p->session;
  delete p;
  b->endModal(s);
}

}  // namespace

// Returns at once: the dialog's state lives on the heap, owned by endPrintDialog, and the window
// is held weakly so that it may close while the dialog is open.
void webPage::print() {
  if (gone()) return;
  auto* p = new printDialog;
  p->w = w_.weak_from_this();
  p->b = &w_.backend();
  // A hidden window is not used as parent; the dialog then stands alone.
  p->dlg = gtk_print_unix_dialog_new(nullptr, w_.isVisible() ? w_.gtk() : nullptr);
  g_signal_connect(p->dlg, "response", G_CALLBACK(+[](GtkDialog*, gint r, gpointer d) {
                     endPrintDialog(static_cast<printDialog*>(d), r);
                   }),
                   p);
  // The session number is stored before the dialog is shown, so a user's response finds it filled
  // in when endPrintDialog passes it to endModal.
  p->session = p->b->beginModal([p] { endPrintDialog(p, GTK_RESPONSE_CANCEL); });
  gtk_window_set_modal(GTK_WINDOW(p->dlg), TRUE);
  gtk_widget_show_all(p->dlg);
  gtk_window_present(GTK_WINDOW(p->dlg));
}

// --- script ----------------------------------------------------------------------------------

void webPage::eval(const std::string& script, std::function<void(platform::EvalResult)> done) {
  if (gone()) {
    // Posted to the backend rather than called here, so the caller does not get its answer from
    // inside its own call. The other asynchronous operations answer a destroyed window the same
    // way.
    if (done) w_.backend().post([done] { done(failedEval(destroyed())); });
    return;
  }
  // Counted until finished: replies answered on a message must not overtake what they run.
  evals_++;
  // Messages to the page want no answer: nothing is read back for them.
  if (!done) {
    WK(webkit_web_view_evaluate_javascript)(
        view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        +[](GObject* o, GAsyncResult* res, gpointer) {
          // Passing null for the error drops a script's failure, as nobody asked for it. The
          // finish call is still needed to collect the value, which is ours to release.
          JSCValue* v = WK(webkit_web_view_evaluate_javascript_finish)(WEBKIT_WEB_VIEW(o), res, nullptr);
          if (v != nullptr) g_object_unref(v);
          evalFinished(o);
        },
        nullptr);
    return;
  }
  using slot = pending<std::function<void(platform::EvalResult)>>;
  WK(webkit_web_view_evaluate_javascript)(
      view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      +[](GObject* o, GAsyncResult* res, gpointer p) {
        std::unique_ptr<slot> s(static_cast<slot*>(p));
        // Counted down before done runs, so that an answer() made from within done is not held
        // back by this very script.
        evalFinished(o);
        GError* err = nullptr;
        JSCValue* v = WK(webkit_web_view_evaluate_javascript_finish)(WEBKIT_WEB_VIEW(o), res, &err);
        platform::EvalResult r;
        if (err != nullptr) {
          // An exception in the script is a result of the script: Threw is set and Message holds
          // the engine's text unprefixed. Any other failure, such as a page that went away, lands
          // in Err with the "vexa: " prefix.
          if (err->domain == WEBKIT_JAVASCRIPT_ERROR && err->code == WEBKIT_JAVASCRIPT_ERROR_SCRIPT_FAILED) {
            r.Threw = true;
            r.Message = str(err->message);
          } else {
            r.Err = base::Error("vexa: " + str(err->message));
          }
          g_error_free(err);
        } else if (v != nullptr) {
          // Undefined and values without a JSON form give no value.
          if (!WK(jsc_value_is_undefined)(v)) {
            // Yields null for values JSON cannot express, which str turns into an empty JSON
            // field. So 1+1 gives "2", the text a gives "\"a\"", and a function gives "".
            gchar* json = WK(jsc_value_to_json)(v, 0);
            r.JSON = str(json);
            g_free(json);
          }
          g_object_unref(v);
        }
        s->done(std::move(r));
      },
      new slot{std::move(done)});
}

// Looks the page up from the view instead of keeping a pointer in the callback: the script may
// finish after the page is gone, and then there is no count left to lower.
void webPage::evalFinished(GObject* view) {
  if (webPage* page = pageOf(WEBKIT_WEB_VIEW(view))) page->evals_--;
}

// Sends replies as the answer to the page's open script message. False means nothing was sent: the
// page is gone, no message is open, or a script is still running. With two evals under way evals_
// is 2, and this answers false until both have finished.
bool webPage::answer(const std::string& replies) {
  if (gone() || open_ == nullptr || evals_ > 0) return false;
  // As the text of an error: text goes back as it is, where a value is first made in the
  // engine's script context here and encoded for the page.
  WK(webkit_script_message_reply_return_error_message)(open_, replies.c_str());
  forgetMessage();
  return true;
}

// Runs body as the body of an async function, so it may return or await a promise and done is
// called once that settles. These calls are not counted in evals_, so answer() does not wait for
// them. Error texts are passed on as the engine gives them, without the "vexa: " prefix eval uses.
void webPage::callAsync(const std::string& body, std::function<void(std::string, std::optional<base::Error>)> done) {
  if (gone()) {
    if (done) w_.backend().post([done] { done({}, destroyed()); });
    return;
  }
  using slot = pending<std::function<void(std::string, std::optional<base::Error>)>>;
  WK(webkit_web_view_call_async_javascript_function)(
      view_, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
      +[](GObject* o, GAsyncResult* res, gpointer p) {
        std::unique_ptr<slot> s(static_cast<slot*>(p));
        GError* err = nullptr;
        JSCValue* v = WK(webkit_web_view_call_async_javascript_function_finish)(WEBKIT_WEB_VIEW(o), res, &err);
        std::string text;
        std::optional<base::Error> e;
        if (err != nullptr) {
          e = base::Error(str(err->message));
          g_error_free(err);
        } else if (v != nullptr) {
          // The framework's bodies return texts; anything else comes as its JSON.
          if (WK(jsc_value_is_string)(v)) {
            // A text comes back without quotes, unlike in eval: returning "ok" gives ok, returning
            // {a: 1} gives {"a":1}, and undefined or null give an empty text with no error.
            gchar* t = WK(jsc_value_to_string)(v);
            text = str(t);
            g_free(t);
          } else if (!WK(jsc_value_is_undefined)(v) && !WK(jsc_value_is_null)(v)) {
            gchar* t = WK(jsc_value_to_json)(v, 0);
            text = str(t);
            g_free(t);
          }
          g_object_unref(v);
        }
        if (s->done) s->done(std::move(text), std::move(e));
      },
      new slot{std::move(done)});
}

// --- audio and capture -----------------------------------------------------------------------

bool webPage::audible() { return !gone() && WK(webkit_web_view_is_playing_audio)(view_); }

// Muting the page's audio leaves capture devices as they are in this engine, so a camera
// the application muted and a microphone it did not stay that way.
void webPage::setMuted(bool on) {
  if (!gone()) WK(webkit_web_view_set_is_muted)(view_, on);
}
bool webPage::muted() { return !gone() && WK(webkit_web_view_get_is_muted)(view_); }

// Kinds are 0 for the camera, 1 for the microphone and 2 for the display. The engine's state
// values are passed through unchanged: 0 none, 1 active, 2 muted. A missing page and an unknown
// kind both read as 0.
platform::CaptureState webPage::captureState(platform::CaptureKind kind) {
  if (gone()) return 0;
  switch (kind) {
    case 0: return static_cast<platform::CaptureState>(WK(webkit_web_view_get_camera_capture_state)(view_));
    case 1: return static_cast<platform::CaptureState>(WK(webkit_web_view_get_microphone_capture_state)(view_));
    case 2: return static_cast<platform::CaptureState>(WK(webkit_web_view_get_display_capture_state)(view_));
    default: return 0;
  }
}

void webPage::setCaptureState(platform::CaptureKind kind, platform::CaptureState state) {
  // A device that is not capturing cannot be muted or resumed, so state 0 ends the call. As
  // captureState also gives 0 for a page that is gone, this test protects the use of view_ below,
  // and the range check keeps the index into captureMuted_ within 0 to 2.
  if (kind < 0 || kind > 2 || captureState(kind) == 0) return;
  // Remembers whether the application asked for the mute; state 1 clears the mark again. It is
  // written before the engine call, so anything that runs because of the change already sees the
  // new value.
  captureMuted_[static_cast<size_t>(kind)] = state == 2;
  auto s = static_cast<WebKitMediaCaptureState>(state);
  switch (kind) {
    case 0: WK(webkit_web_view_set_camera_capture_state)(view_, s); break;
    case 1: WK(webkit_web_view_set_microphone_capture_state)(view_, s); break;
    default: WK(webkit_web_view_set_display_capture_state)(view_, s); break;
  }
}

// --- session state ---------------------------------------------------------------------------

std::optional<std::string> webPage::sessionState() {
  if (gone()) return std::nullopt;
  WebKitWebViewSessionState* st = WK(webkit_web_view_get_session_state)(view_);
  if (st == nullptr) return std::nullopt;
  GBytes* b = WK(webkit_web_view_session_state_serialize)(st);
  WK(webkit_web_view_session_state_unref)(st);
  if (b == nullptr) return std::nullopt;
  gsize n = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(b, &n));
  // The length is passed explicitly because the bytes are binary and may contain zeros, at which a
  // plain C string would end.
  std::string out(data != nullptr ? data : "", n);
  g_bytes_unref(b);
  return out;
}

// True only if a page load was started. Bytes the engine cannot read give false before the view is
// touched.
bool webPage::restoreSessionState(const std::string& bytes) {
  if (gone()) return false;
  GBytes* b = g_bytes_new(bytes.data(), bytes.size());
  WebKitWebViewSessionState* st = WK(webkit_web_view_session_state_new)(b);
  g_bytes_unref(b);
  if (st == nullptr) return false;
  WK(webkit_web_view_restore_session_state)(view_, st);
  WK(webkit_web_view_session_state_unref)(st);
  WebKitBackForwardListItem* cur = WK(webkit_back_forward_list_get_current_item)(WK(webkit_web_view_get_back_forward_list)(view_));
  // A restored state may have an empty history; there is then no current page to load.
  if (cur == nullptr) return false;
  // The restored history is only a list until its current page loads.
  loading();
  WK(webkit_web_view_go_to_back_forward_list_item)(view_, cur);
  return true;
}

// --- page image ------------------------------------------------------------------------------

void webPage::capture(std::function<void(std::string, std::optional<base::Error>)> done) {
  if (gone()) {
    if (done) w_.backend().post([done] { done({}, destroyed()); });
    return;
  }
  using slot = pending<std::function<void(std::string, std::optional<base::Error>)>>;
  WK(webkit_web_view_get_snapshot)(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* o, GAsyncResult* res, gpointer p) {
        std::unique_ptr<slot> s(static_cast<slot*>(p));
        GError* err = nullptr;
        cairo_surface_t* img = WK(webkit_web_view_get_snapshot_finish)(WEBKIT_WEB_VIEW(o), res, &err);
        std::string png;
        std::optional<base::Error> e;
        if (err != nullptr) {
          e = base::Error("vexa: " + str(err->message));
          g_error_free(err);
        }
        if (img != nullptr) {
          // Cairo hands over the PNG in pieces, each appended to png through the out pointer. The
          // call is synchronous, so the local text outlives it.
          cairo_surface_write_to_png_stream(
              img,
              +[](void* out, const unsigned char* data, unsigned int n) -> cairo_status_t {
                static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), n);
                return CAIRO_STATUS_SUCCESS;
              },
              &png);
          cairo_surface_destroy(img);
        }
        // An error always comes with an empty image. The two arguments may be evaluated in either
        // order; a moved-from optional still counts as holding a value, so the test of e stays
        // right.
        if (s->done) s->done(e ? std::string() : std::move(png), std::move(e));
      },
      new slot{std::move(done)});
}

// --- printing to PDF ------------------------------------------------------------------------------

namespace {

// PDFs larger than this are not read back.
constexpr size_t kMaxPDF = size_t{1} << 30;

// Allocated once and never deleted, so it is still usable while the process exits and other static
// objects are being destroyed. printToPDF and failPrintJobs share it.
printJobs& jobs() {
  static auto* j = new printJobs();
  return *j;
}

// A job's private folder and file, and the engine's objects it keeps.
struct pdfJob {
  // The callback is not kept here but in jobs() under this number, so that a closing window can
  // take it and answer early while the job runs on to clean up.
  uint64_t number = 0;
  std::string folder, file;
  std::weak_ptr<window> w;
  bool backgrounds = false;  // the view's setting before the job
  bool failed = false;
};

// The file goes first, as rmdir removes only empty folders. A file that was never written makes
// unlink fail, which does no harm.
void removeJobFiles(const pdfJob& j) {
  ::unlink(j.file.c_str());
  ::rmdir(j.folder.c_str());
}

}  // namespace

// Answers the window's waiting PDF callbacks at once and removes them from jobs(). When such a job
// finishes later it finds no callback, so each one is answered a single time.
void failPrintJobs(uint64_t window) {
  for (auto& cb : jobs().takeWindow(window)) cb({}, destroyed());
}

// Prints without a dialog into a file in a private folder, then reads it back when the operation
// finishes. Until then the pdfJob belongs to the "finished" handler, which restores the view's
// setting, removes the files and gives the answer.
void webPage::printToPDF(const platform::PDFOptions& opts,
                         std::function<void(std::string, std::optional<base::Error>)> done) {
  auto fail = [&](base::Error e) {
    // Refers to the local done, so it may be used only before done is moved into jobs() further
    // down.
    if (done) w_.backend().post([done, e] { done({}, e); });
  };
  if (gone()) return fail(destroyed());
  // Checked before the folder is made, so options that cannot be used leave nothing on disk.
  auto setup = pageSetupFor(opts);
  if (!setup) return fail(setup.error());
  // A folder only we can read, removed with the file when the job ends.
  std::string tmpl = str(g_get_tmp_dir()) + "/vexa-pdf-XXXXXX";
  // Replaces the X's in tmpl itself, hence the writable data(), and creates the folder with access
  // for its owner only. tmpl afterwards holds the real path.
  if (::mkdtemp(tmpl.data()) == nullptr) return fail(base::ErrnoErr(errno));
  auto* job = new pdfJob;
  job->folder = tmpl;
  job->file = tmpl + "/vexa-page.pdf";
  job->w = w_.weak_from_this();

  GtkPrintSettings* ps = gtk_print_settings_new();
  gtk_print_settings_set_printer(ps, "Print to File");
  gtk_print_settings_set(ps, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gchar* uri = g_filename_to_uri(job->file.c_str(), nullptr, nullptr);
  gtk_print_settings_set(ps, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  const pageSetup& s = *setup;
  GtkPageSetup* page = gtk_page_setup_new();
  // The paper is described in inches as a custom size, so any dimensions work and not just the
  // standard formats.
  GtkPaperSize* paper = gtk_paper_size_new_custom("vexa", "vexa", s.paperWidth, s.paperHeight, GTK_UNIT_INCH);
  gtk_page_setup_set_paper_size(page, paper);
  gtk_paper_size_free(paper);
  gtk_page_setup_set_orientation(page, s.landscape ? GTK_PAGE_ORIENTATION_LANDSCAPE : GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(page, s.top, GTK_UNIT_INCH);
  gtk_page_setup_set_right_margin(page, s.right, GTK_UNIT_INCH);
  gtk_page_setup_set_bottom_margin(page, s.bottom, GTK_UNIT_INCH);
  gtk_page_setup_set_left_margin(page, s.left, GTK_UNIT_INCH);
  // The orientation is stored in the settings as well as in the page setup, so the two agree.
  gtk_print_settings_set_orientation(ps, gtk_page_setup_get_orientation(page));

  WebKitSettings* ws = WK(webkit_web_view_get_settings)(view_);
  // Background printing is a setting of the whole view, not of one operation, so the old value is
  // kept in the job and put back at the end.
  job->backgrounds = WK(webkit_settings_get_print_backgrounds)(ws);
  WK(webkit_settings_set_print_backgrounds)(ws, opts.Background);

  WebKitPrintOperation* op = WK(webkit_print_operation_new)(view_);
  WK(webkit_print_operation_set_print_settings)(op, ps);
  WK(webkit_print_operation_set_page_setup)(op, page);
  // The operation holds its own references to both, so ours can go.
  g_object_unref(ps);
  g_object_unref(page);
  // Registered before printing starts, so the "finished" handler and failPrintJobs can both find
  // the callback from the first moment.
  job->number = jobs().add(w_.id, std::move(done));

  // Only leaves a mark: the engine emits "finished" after "failed" too, and all cleanup and the
  // answer happen there.
  g_signal_connect(op, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError*, gpointer p) {
                     static_cast<pdfJob*>(p)->failed = true;
                   }),
                   job);
  g_signal_connect(op, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer p) {
                     // Takes the job over, so it is freed however the handler returns.
                     std::unique_ptr<pdfJob> j(static_cast<pdfJob*>(p));
                     if (auto w = j->w.lock(); w && !w->closed && w->page() != nullptr) {
                       WK(webkit_settings_set_print_backgrounds)(WK(webkit_web_view_get_settings)(w->page()->view()), j->backgrounds);
                     }
                     // Must come before removeJobFiles, which deletes the file being read.
                     auto data = base::ReadRegularFile(j->file, kMaxPDF);
                     removeJobFiles(*j);
                     auto cb = jobs().finish(j->number);
                     // Both handlers carry the job pointer, which is about to be freed, so they
                     // are disconnected before the operation's reference is dropped.
                     g_signal_handlers_disconnect_by_data(op, p);
                     g_object_unref(op);
                     // Its window went first: its callback has had its answer.
                     if (!cb) return;
                     // A read error, such as a file that was never written, is reported first. A
                     // job marked as failed, or one with an empty file, gets the general error
                     // along with whatever bytes were read.
                     if (!data) {
                       cb({}, data.error());
                     } else if (j->failed || data->empty()) {
                       cb(std::move(*data), base::Error("vexa: printing to PDF failed"));
                     } else {
                       cb(std::move(*data), std::nullopt);
                     }
                   }),
                   job);
  WK(webkit_print_operation_print)(op);
}

// --- the window's page operations ---------------------------------------------------------------

void window::LoadURL(const std::string& url) {
  if (web_) web_->loadURL(url);
}
void window::LoadFile(const std::string& file, const std::string& readable_folder) {
  if (web_) web_->loadFile(file, readable_folder);
}
void window::LoadHTML(const std::string& html, const std::string& base_url) {
  if (web_) web_->loadHTML(html, base_url);
}
void window::Reload(bool ignore_cache) {
  if (web_) web_->reload(ignore_cache);
}
void window::StopLoading() {
  if (web_) web_->stop();
}
void window::GoBack() {
  if (web_) web_->goBack();
}
void window::GoForward() {
  if (web_) web_->goForward();
}
bool window::CanGoBack() { return web_ && web_->canGoBack(); }
bool window::CanGoForward() { return web_ && web_->canGoForward(); }
std::string window::URL() { return web_ ? web_->url() : std::string(); }
bool window::IsLoading() { return web_ && web_->isLoading(); }
void window::SetZoom(double factor) {
  if (web_) web_->setZoom(factor);
}
double window::Zoom() { return web_ ? web_->zoom() : 1; }
void window::SetUserAgent(const std::string& ua) {
  if (web_) web_->setUserAgent(ua);
}
std::string window::UserAgent() { return web_ ? web_->userAgent() : std::string(); }
void window::OpenDevTools() {
  if (web_) web_->openDevTools();
}
void window::CloseDevTools() {
  if (web_) web_->closeDevTools();
}
// Tests closed here as well, so a closed window reports no open tools whatever its page last
// recorded.
bool window::IsDevToolsOpened() { return web_ && !closed && web_->devToolsOpen(); }
void window::Print() {
  if (web_) web_->print();
}

void window::Eval(const std::string& script, std::function<void(platform::EvalResult)> done) {
  if (web_) return web_->eval(script, std::move(done));
  // Without a page the callback still gets its answer, posted like the others, but the error is
  // "unsupported" rather than "destroyed": the window may be alive and simply have no page to run
  // scripts.
  if (done) b_.post([done] { done(failedEval(platform::ErrUnsupported())); });
}

bool window::AnswerPage(const std::string& replies) { return web_ && web_->answer(replies); }

void window::CapturePage(std::function<void(std::string png, std::optional<base::Error>)> done) {
  if (web_) return web_->capture(std::move(done));
  if (done) b_.post([done] { done({}, platform::ErrUnsupported()); });
}

bool window::IsAudible() { return web_ && web_->audible(); }
void window::SetAudioMuted(bool muted) {
  if (web_) web_->setMuted(muted);
}
bool window::IsAudioMuted() { return web_ && web_->muted(); }
platform::CaptureState window::GetCaptureState(platform::CaptureKind kind) {
  return web_ ? web_->captureState(kind) : 0;
}
void window::SetCaptureState(platform::CaptureKind kind, platform::CaptureState state) {
  if (web_) web_->setCaptureState(kind, state);
}

// WebKitGTK has no picture in picture (its API has no such window or state), so nothing is
// ever in it. Nor is a title-bar script added: a hidden title bar here is an undecorated
// window, with no system buttons over the page for it to keep clear of (TitleBar is empty).
void window::PictureInPictureActive(std::function<void(bool)> done) {
  if (done) b_.post([done] { done(false); });
}

bool window::RestoreSessionState(const std::string& state) { return web_ && web_->restoreSessionState(state); }
void window::SetUserScripts(const std::vector<platform::UserScript>& scripts) {
  if (web_) web_->setUserScripts(scripts);
}

// Lists are dropped without notice when content rules are disabled on this platform. The folder
// rules of loadFile do not pass through here and are not affected by this test.
void window::SetContentRules(const std::vector<std::shared_ptr<void>>& lists) {
  if (web_ && platform::ContentRulesEnabled()) web_->setContentRules(lists);
}

void window::CallAsyncFunction(const std::string& body, std::function<void(std::string, std::optional<base::Error>)> done) {
  if (web_) return web_->callAsync(body, std::move(done));
  if (done) b_.post([done] { done({}, platform::ErrUnsupported()); });
}

std::optional<std::string> window::SessionState() { return web_ ? web_->sessionState() : std::nullopt; }

void window::PrintToPDF(const platform::PDFOptions& opts, std::function<void(std::string, std::optional<base::Error>)> done) {
  if (web_) return web_->printToPDF(opts, std::move(done));
  if (done) b_.post([done] { done({}, platform::ErrUnsupported()); });
}

std::vector<std::string> window::DroppedFiles() { return web_ ? web_->takeDropped() : std::vector<std::string>{}; }

}  // namespace vexa::gtkb
