#pragma once

// The web page of a page window: a WebKitWebView (WebKitGTK for GTK 3) made from the
// window's options, whose signals become the window handler's events and policy questions
// (navigations and downloads are asked about before they start), and the page operations
// the window forwards to it. Main thread only; the engine's completions come back on it.
//
// Messages to the framework come only from the top frame: its document-start script keeps a
// fresh token per load in a closure and puts it in front of every text it posts, and the
// page answers only tokened texts (the engine tells the handler no frame).

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexa/internal/linux/webengine.h"
#include "vexa/internal/linux/webrules.h"
#include "vexa/internal/platform/window.h"

namespace vexa::gtkb {

class window;

class webPage {
 public:
  // Makes the web view for the window's options; with a Native handle, as a view related to
  // that one (a page's new window).
  explicit webPage(window& w);
  ~webPage();
  webPage(const webPage&) = delete;
  webPage& operator=(const webPage&) = delete;

  GtkWidget* widget() const { return GTK_WIDGET(view_); }
  WebKitWebView* view() const { return view_; }
  // The window is going: pending PDF jobs fail, the engine's signals stop reaching us.
  void destroy();
  void setBackground(platform::Color c);

  // --- page operations -----------------------------------------------------------------
  void loadURL(const std::string& url);
  // The page reads the folder and nothing else of the file system.
  void loadFile(const std::string& path, const std::string& folder);
  void loadHTML(const std::string& html, const std::string& base);
  void reload(bool ignoreCache);
  void stop();
  void goBack();
  void goForward();
  bool canGoBack();
  bool canGoForward();
  std::string url();
  bool isLoading();
  void setZoom(double z);
  double zoom();
  void setUserAgent(const std::string& ua);
  std::string userAgent();
  void openDevTools();
  void closeDevTools();
  bool devToolsOpen() const { return inspecting_; }
  void print();
  void eval(const std::string& script, std::function<void(platform::EvalResult)> done);
  // Call replies (a JSON array) as the answer to the page's latest message; false when that
  // is answered already or a script evaluated earlier has not finished.
  bool answer(const std::string& replies);
  void callAsync(const std::string& body, std::function<void(std::string, std::optional<base::Error>)> done);
  void capture(std::function<void(std::string png, std::optional<base::Error>)> done);
  bool audible();
  void setMuted(bool on);
  bool muted();
  platform::CaptureState captureState(platform::CaptureKind kind);
  void setCaptureState(platform::CaptureKind kind, platform::CaptureState state);
  std::optional<std::string> sessionState();
  bool restoreSessionState(const std::string& bytes);
  void setUserScripts(const std::vector<platform::UserScript>& scripts);
  void setContentRules(const std::vector<std::shared_ptr<void>>& lists);
  void printToPDF(const platform::PDFOptions& opts, std::function<void(std::string, std::optional<base::Error>)> done);
  std::vector<std::string> takeDropped() { return std::exchange(dropped_, {}); }
  // A key the engine hands back after the view lost the focus, which the engine still waits
  // to see: given to the view (and to nothing else); true when it was one.
  bool takeBack(GdkEventKey* ev);

 private:
  bool gone() const;
  platform::WindowHandler& h();
  void configure(WebKitSettings* s);
  void installScripts();
  void connectSignals();
  // A page operation that loads: the next main-frame decision counts as not asked.
  void loading() { programmatic_ = true; }
  // The window's content rules and the folder's, on the page.
  void applyRules();

  // Signal handlers; self is the page.
  static gboolean onPolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static void onLoad(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError*, gpointer self);
  static gboolean onTLSFailed(WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags, gpointer self);
  static gboolean onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest*, gpointer self);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static gboolean onPermission(WebKitWebView*, WebKitPermissionRequest*, gpointer self);
  static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
  static gboolean onFileChooser(WebKitWebView*, WebKitFileChooserRequest*, gpointer self);
  static gboolean onMessage(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer self);
  // Answers the held message with nothing; with v (taken), and forgets it.
  void releaseMessage();
  void answerMessage(JSCValue* v);
  void forgetMessage();
  static void evalFinished(GObject* view);
  static void onDownloadLink(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer self);
  static void onCapture(GObject*, GParamSpec*, gpointer self);
  // webcontext.cc
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer self);

  void navigationDecision(WebKitPolicyDecision* d);
  void responseDecision(WebKitPolicyDecision* d);
  // The page's own dialog: shown while the page is in sight, hidden with it; ended as
  // cancelled when the page goes.
  void scriptDialog(WebKitScriptDialog* d, WebKitScriptDialogType type, bool offerStop);
  void followDialog();
  void endDialog();

  window& w_;
  WebKitWebView* view_ = nullptr;
  WebKitUserContentManager* ucm_ = nullptr;
  WebKitWebContext* context_ = nullptr;
  WebKitWebInspector* inspector_ = nullptr;
  std::vector<platform::UserScript> scripts_;
  std::vector<std::shared_ptr<void>> rules_;  // the window's content rules
  std::shared_ptr<void> folderRules_;         // a file page's: the folder it may read
  uint64_t fileLoads_ = 0;                    // generation of file loads
  std::string uaSuffix_;
  bool programmatic_ = false;
  bool failed_ = false;  // the current load failed: no LoadFinished for it
  bool inspecting_ = false;
  bool dropping_ = false;
  std::string provisionalURL_;
  uint64_t navigatedAt_ = 0;  // the scheme serial when the latest navigation was allowed
  bridgeToken token_;
  downloadLinks downloadLinks_;
  handedKeys handed_;
  bool takingBack_ = false;  // a key taken back goes to the engine only
  std::array<bool, 3> captureMuted_{};
  pageDialogGate dialogGate_;
  GtkWidget* dialog_ = nullptr;  // the page's dialog while it is open
  std::vector<std::string> dropped_, dragged_;
  // The page's latest message, still open for an answer, and the script context its value
  // came in (the answer's is made there).
  WebKitScriptMessageReply* open_ = nullptr;
  JSCContext* openContext_ = nullptr;
  int evals_ = 0;  // scripts evaluated and not finished
};

// Fails the window's PDF jobs that are still running (the window is going).
void failPrintJobs(uint64_t window);

// The context of the pages without a session of their own.
WebKitWebContext* sharedContext();
// Makes a context report its downloads to the pages' windows.
void prepareContext(WebKitWebContext* c);

// The page of a web view the engine made, or null.
webPage* pageOf(WebKitWebView* v);

// Custom schemes (webscheme.cc). Serves the schemes on the context, each once; a request
// is answered only for a view whose own options list its scheme.
void registerSchemes(WebKitWebContext* ctx, const std::vector<std::string>& schemes);
// The serial the next scheme request gets.
uint64_t schemeSerial();
// Stops the view's running scheme requests that began before the serial.
void stopSchemeRequests(WebKitWebView* v, uint64_t before);
// A request body read whole in pieces; a failed read or more than the limit fails it.
base::Result<std::string> readSchemeBody(GInputStream* in, size_t limit);
// The Content-Disposition a scheme answer had for the address; none when not answered here.
const std::string* schemeDisposition(const std::string& url);

}  // namespace vexa::gtkb
