// A page window's web view: made from the options, and the engine's signals as the window
// handler's events and questions (navigations, responses, downloads, new windows, messages,
// permissions, page dialogs, authentication and server trust).

#include "vexa/internal/linux/webview.h"

#include "base/log.h"
#include "vexa/internal/linux/backend.h"
#include "vexa/internal/linux/surface.h"
#include "vexa/internal/linux/webstore.h"
#include "vexa/internal/linux/window.h"

namespace vexa::gtkb {

namespace {

std::string str(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

// The largest bridge message taken from a page.
constexpr size_t kMaxMessage = size_t{64} << 20;

// A download the framework gave a destination, until it finishes or fails.
struct download {
  std::weak_ptr<window> w;
  std::string url, path;
  bool placed = false;
};

void forgetDownload(gpointer p) { delete static_cast<download*>(p); }

window* liveWindow(download* d) {
  auto w = d->w.lock();
  return w && !w->closed ? w.get() : nullptr;
}

gboolean onDecideDestination(WebKitDownload* dl, gchar* suggested, gpointer p) {
  auto* d = static_cast<download*>(p);
  window* w = liveWindow(d);
  if (w == nullptr) {
    WK(webkit_download_cancel)(dl);
    return TRUE;
  }
  d->url = str(WK(webkit_uri_request_get_uri)(WK(webkit_download_get_request)(dl)));
  std::string path = w->handler().DownloadStarted(d->url, str(suggested));
  // An empty answer cancels without a report.
  if (path.empty()) {
    WK(webkit_download_cancel)(dl);
    return TRUE;
  }
  if (auto ok = checkDownloadPath(path); !ok) {
    WK(webkit_download_cancel)(dl);
    if ((w = liveWindow(d)) != nullptr) w->handler().DownloadFinished(d->url, path, ok.error());
    return TRUE;
  }
  // An existing file is replaced by the engine as it writes, never removed first.
  WK(webkit_download_set_allow_overwrite)(dl, TRUE);
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  WK(webkit_download_set_destination)(dl, uri);
  g_free(uri);
  d->path = path;
  d->placed = true;
  return TRUE;
}

void onDownloadFailed(WebKitDownload*, GError* err, gpointer p) {
  auto* d = static_cast<download*>(p);
  if (!d->placed) return;
  d->placed = false;
  if (window* w = liveWindow(d)) w->handler().DownloadFinished(d->url, d->path, base::Error(str(err->message)));
}

void onDownloadFinished(WebKitDownload*, gpointer p) {
  auto* d = static_cast<download*>(p);
  if (!d->placed) return;
  d->placed = false;
  if (window* w = liveWindow(d)) w->handler().DownloadFinished(d->url, d->path, std::nullopt);
}

void onDownloadStarted(WebKitWebContext*, WebKitDownload* dl, gpointer) {
  auto* d = new download;
  if (WebKitWebView* v = WK(webkit_download_get_web_view)(dl)) {
    if (auto* w = static_cast<window*>(g_object_get_data(G_OBJECT(v), "vexa-window"))) d->w = w->weak_from_this();
  }
  g_object_set_data_full(G_OBJECT(dl), "vexa-download", d, forgetDownload);
  g_signal_connect(dl, "decide-destination", G_CALLBACK(onDecideDestination), d);
  g_signal_connect(dl, "failed", G_CALLBACK(onDownloadFailed), d);
  g_signal_connect(dl, "finished", G_CALLBACK(onDownloadFinished), d);
}

}  // namespace

void prepareContext(WebKitWebContext* c) { g_signal_connect(c, "download-started", G_CALLBACK(onDownloadStarted), nullptr); }

WebKitWebContext* sharedContext() {
  static WebKitWebContext* ctx = [] {
    WebKitWebContext* c = WK(webkit_web_context_get_default)();
    prepareContext(c);
    return c;
  }();
  return ctx;
}

webPage* pageOf(WebKitWebView* v) {
  return v != nullptr ? static_cast<webPage*>(g_object_get_data(G_OBJECT(v), "vexa-page")) : nullptr;
}

webPage::webPage(window& w) : w_(w) {
  const platform::WindowOptions& o = w.options();
  uaSuffix_ = o.UserAgentSuffix;
  scripts_ = o.UserScripts;
  ucm_ = WK(webkit_user_content_manager_new)();
  WebKitSettings* settings = WK(webkit_settings_new)();
  configure(settings);
  // A session's pages share its context. A page of a session already closed keeps nothing:
  // it gets an ephemeral context of its own, never another session's data.
  auto* store = dynamic_cast<dataStore*>(o.DataStore.get());
  WebKitWebContext* own = nullptr;
  if (store != nullptr && store->closed()) {
    own = WK(webkit_web_context_new_ephemeral)();
    prepareContext(own);
  }
  WebKitWebContext* ctx = own != nullptr ? own : store != nullptr ? store->context() : sharedContext();
  auto* related = reinterpret_cast<WebKitWebView*>(o.Native);
  GObject* v = related != nullptr && WEBKIT_IS_WEB_VIEW(related)
                   ? G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", settings,
                                           "user-content-manager", ucm_, nullptr))
                   : G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "settings", settings,
                                           "user-content-manager", ucm_, nullptr));
  g_object_unref(settings);
  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(v));
  // The view does not keep its context alive, and a session may close while its pages live.
  context_ = WEBKIT_WEB_CONTEXT(g_object_ref(WK(webkit_web_view_get_context)(view_)));
  if (own != nullptr) g_object_unref(own);
  registerSchemes(WK(webkit_web_view_get_context)(view_), o.Schemes);
  g_object_set_data(G_OBJECT(view_), "vexa-page", this);
  g_object_set_data(G_OBJECT(view_), "vexa-window", &w_);

  // The bridge's messages stay open for an answer: call replies can travel back on them.
  WK(webkit_user_content_manager_register_script_message_handler_with_reply)(ucm_, "vexa", nullptr);
  WK(webkit_user_content_manager_register_script_message_handler)(ucm_, "vexaDownload");
  token_.next(randomToken());
  installScripts();

  if (o.Transparent) {
    setBackground({0, 0, 0, 0});
  } else if (o.BackgroundColor) {
    setBackground(*o.BackgroundColor);
  }
  if (o.Zoom > 0 && o.Zoom != 1) WK(webkit_web_view_set_zoom_level)(view_, o.Zoom);
  inspector_ = WK(webkit_web_view_get_inspector)(view_);
  connectSignals();
}

webPage::~webPage() {
  releaseMessage();
  if (view_ != nullptr) {
    g_signal_handlers_disconnect_by_data(view_, this);
    if (inspector_ != nullptr) g_signal_handlers_disconnect_by_data(inspector_, this);
    g_object_set_data(G_OBJECT(view_), "vexa-page", nullptr);
    g_object_set_data(G_OBJECT(view_), "vexa-window", nullptr);
    g_object_unref(view_);
  }
  if (ucm_ != nullptr) {
    g_signal_handlers_disconnect_by_data(ucm_, this);
    g_object_unref(ucm_);
  }
  if (context_ != nullptr) g_object_unref(context_);
}

void webPage::configure(WebKitSettings* s) {
  const platform::WindowOptions& o = w_.options();
  WK(webkit_settings_set_enable_developer_extras)(s, o.DevTools);
  WK(webkit_settings_set_enable_tabs_to_links)(s, o.TabFocusesLinks);
  WK(webkit_settings_set_media_playback_requires_user_gesture)(s, !o.Autoplay);
  // A file page reads other files only once LoadFile has put its folder's rule list in
  // place (which blocks every file outside the folder); until then it reads none.
  WK(webkit_settings_set_allow_file_access_from_file_urls)(s, FALSE);
  WK(webkit_settings_set_allow_universal_access_from_file_urls)(s, FALSE);
  // A document restored from the page cache would keep the token of its first load, which
  // no longer counts: such pages load again instead.
  WK(webkit_settings_set_enable_page_cache)(s, FALSE);
  WK(webkit_settings_set_enable_fullscreen)(s, TRUE);
  WK(webkit_settings_set_enable_back_forward_navigation_gestures)(s, o.SwipeNavigation);
  std::string ua = userAgentWith(o.UserAgent, uaSuffix_);
  if (ua.empty() && !uaSuffix_.empty()) ua = str(WK(webkit_settings_get_user_agent)(s)) + " " + uaSuffix_;
  if (!ua.empty()) WK(webkit_settings_set_user_agent)(s, ua.c_str());
}

void webPage::setBackground(platform::Color c) {
  if (gone()) return;
  GdkRGBA rgba{c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0};
  WK(webkit_web_view_set_background_color)(view_, &rgba);
}

bool webPage::gone() const { return w_.closed || view_ == nullptr; }

platform::WindowHandler& webPage::h() { return w_.handler(); }

void webPage::destroy() {
  if (view_ == nullptr) return;
  releaseMessage();
  g_signal_handlers_disconnect_by_data(view_, this);
  if (inspector_ != nullptr) g_signal_handlers_disconnect_by_data(inspector_, this);
  g_signal_handlers_disconnect_by_data(ucm_, this);
  WK(webkit_user_content_manager_remove_all_scripts)(ucm_);
  WK(webkit_user_content_manager_unregister_script_message_handler)(ucm_, "vexa");
  WK(webkit_user_content_manager_unregister_script_message_handler)(ucm_, "vexaDownload");
  WK(webkit_web_view_stop_loading)(view_);
  stopSchemeRequests(view_, UINT64_MAX);
  failPrintJobs(w_.id);
}

void webPage::installScripts() {
  WK(webkit_user_content_manager_remove_all_scripts)(ucm_);
  auto add = [&](const std::string& source, bool allFrames, bool atEnd) {
    WebKitUserScript* us = WK(webkit_user_script_new)(
        source.c_str(), allFrames ? WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES : WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        atEnd ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
        nullptr);
    WK(webkit_user_content_manager_add_script)(ucm_, us);
    WK(webkit_user_script_unref)(us);
  };
  // Before any script of the page or of the framework, so that theirs post through it.
  add(bridgeScript(token_.latest()), false, false);
  add(downloadLinkScript(), true, false);
  for (const auto& s : scripts_) add(s.Source, s.AllFrames, s.AtDocumentEnd);
}

void webPage::setUserScripts(const std::vector<platform::UserScript>& scripts) {
  if (gone()) return;
  scripts_ = scripts;
  installScripts();
}

void webPage::setContentRules(const std::vector<std::shared_ptr<void>>& lists) {
  if (gone()) return;
  rules_ = lists;
  applyRules();
}

void webPage::applyRules() {
  std::vector<std::shared_ptr<void>> all = rules_;
  if (folderRules_) all.push_back(folderRules_);
  applyContentRules(ucm_, all);
}

bool webPage::takeBack(GdkEventKey* ev) {
  if (gone() || !handed_.takeBack(ev->type, ev->time, ev->hardware_keycode)) return false;
  takingBack_ = true;
  gtk_widget_event(widget(), reinterpret_cast<GdkEvent*>(ev));
  takingBack_ = false;
  return true;
}

void webPage::connectSignals() {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onPolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoad), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(onTLSFailed), this);
  g_signal_connect(view_, "authenticate", G_CALLBACK(onAuthenticate), this);
  g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(onPermission), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(onScriptDialog), this);
  g_signal_connect(view_, "run-file-chooser", G_CALLBACK(onFileChooser), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer p) {
                     auto* self = static_cast<webPage*>(p);
                     if (!self->gone()) self->h().TitleChanged(str(WK(webkit_web_view_get_title)(self->view_)));
                   }),
                   this);
  g_signal_connect(view_, "notify::is-playing-audio", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer p) {
                     auto* self = static_cast<webPage*>(p);
                     if (!self->gone()) self->h().AudibleChanged(self->audible());
                   }),
                   this);
  for (const char* n : {"notify::camera-capture-state", "notify::microphone-capture-state",
                        "notify::display-capture-state"}) {
    g_signal_connect(view_, n, G_CALLBACK(onCapture), this);
  }
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer p) {
                     auto* self = static_cast<webPage*>(p);
                     if (!self->gone()) self->h().ClosedByPage();
                   }),
                   this);
  // The application menu's shortcuts come before the page, as over the drawn content: ahead
  // of the engine's own handler, which would hand the page every key. The keys the engine
  // gets are noted, for those it hands back late (takeBack).
  g_signal_connect(view_, "key-press-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* ev, gpointer p) -> gboolean {
                     auto* self = static_cast<webPage*>(p);
                     if (self->gone() || self->takingBack_) return FALSE;
                     if (auto* s = surface::around(GTK_WIDGET(self->view_)); s != nullptr && s->menuKey(ev)) return TRUE;
                     if (self->w_.backend().menuService().keyEquivalent(ev)) return TRUE;
                     self->handed_.handed(ev->type, ev->time, ev->hardware_keycode);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(view_, "key-release-event", G_CALLBACK(+[](GtkWidget*, GdkEventKey* ev, gpointer p) -> gboolean {
                     auto* self = static_cast<webPage*>(p);
                     if (self->gone() || self->takingBack_) return FALSE;
                     self->handed_.handed(ev->type, ev->time, ev->hardware_keycode);
                     return FALSE;
                   }),
                   this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer p) {
                     auto* self = static_cast<webPage*>(p);
                     if (!self->gone()) self->h().RenderProcessGone("terminated");
                   }),
                   this);
  g_signal_connect(ucm_, "script-message-with-reply-received::vexa", G_CALLBACK(onMessage), this);
  g_signal_connect(ucm_, "script-message-received::vexaDownload", G_CALLBACK(onDownloadLink), this);
  g_signal_connect(inspector_, "closed", G_CALLBACK(+[](WebKitWebInspector*, gpointer p) {
                     static_cast<webPage*>(p)->inspecting_ = false;
                   }),
                   this);
  // Files dropped on the page: the list the drop brought, or the last one seen over it.
  g_signal_connect(view_, "drag-drop", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer p) -> gboolean {
                     auto* self = static_cast<webPage*>(p);
                     self->dropping_ = true;
                     if (!self->dragged_.empty()) self->dropped_ = self->dragged_;
                     return FALSE;
                   }),
                   this);
  g_signal_connect(view_, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* data, guint, guint,
                                  gpointer p) {
                     auto* self = static_cast<webPage*>(p);
                     gchar** uris = gtk_selection_data_get_uris(data);
                     std::vector<std::string> paths;
                     for (gchar** u = uris; u != nullptr && *u != nullptr; u++) {
                       if (gchar* f = g_filename_from_uri(*u, nullptr, nullptr)) {
                         if (*f != '\0') paths.emplace_back(f);
                         g_free(f);
                       }
                     }
                     g_strfreev(uris);
                     self->dragged_ = paths;
                     if (self->dropping_) {
                       self->dropping_ = false;
                       self->dropped_ = std::move(paths);
                     }
                   }),
                   this);
}

// --- navigation and responses --------------------------------------------------------------

gboolean webPage::onPolicy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType t, gpointer p) {
  auto* self = static_cast<webPage*>(p);
  if (self->gone()) {
    WK(webkit_policy_decision_ignore)(d);
    return TRUE;
  }
  switch (t) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: self->navigationDecision(d); return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: self->responseDecision(d); return TRUE;
    default:
      // A new window is the handler's to answer, when the engine asks for the view.
      WK(webkit_policy_decision_use)(d);
      return TRUE;
  }
}

void webPage::navigationDecision(WebKitPolicyDecision* d) {
  WebKitNavigationAction* a = WK(webkit_navigation_policy_decision_get_navigation_action)(WEBKIT_NAVIGATION_POLICY_DECISION(d));
  std::string url = str(WK(webkit_uri_request_get_uri)(WK(webkit_navigation_action_get_request)(a)));
  if (downloadLinks_.take(url, std::chrono::steady_clock::now())) {
    WK(webkit_policy_decision_download)(d);
    return;
  }
  WebKitNavigationType type = WK(webkit_navigation_action_get_navigation_type)(a);
  platform::Navigation nav;
  nav.URL = url;
  // The engine does not say which frame navigates: every navigation is asked about as the
  // top frame's, the stricter reading.
  nav.IsMainFrame = true;
  nav.UserInitiated = WK(webkit_navigation_action_is_user_gesture)(a);
  nav.Unasked = type == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD || type == WEBKIT_NAVIGATION_TYPE_RELOAD;
  nav.Reload = type == WEBKIT_NAVIGATION_TYPE_RELOAD;
  if (programmatic_) {
    programmatic_ = false;
    nav.Unasked = true;
  }
  bool allow = h().WillNavigate(nav);
  if (gone() || !allow) {
    WK(webkit_policy_decision_ignore)(d);
    return;
  }
  // The document this navigation brings gets a token of its own.
  token_.next(randomToken());
  installScripts();
  navigatedAt_ = schemeSerial();
  WK(webkit_policy_decision_use)(d);
}

void webPage::responseDecision(WebKitPolicyDecision* d) {
  auto* r = WEBKIT_RESPONSE_POLICY_DECISION(d);
  WebKitURIResponse* resp = WK(webkit_response_policy_decision_get_response)(r);
  std::string url = str(WK(webkit_uri_response_get_uri)(resp));
  const std::string* answered = schemeDisposition(url);
  std::string disposition;
  if (answered != nullptr) {
    disposition = *answered;
  } else if (SoupMessageHeaders* hs = WK(webkit_uri_response_get_http_headers)(resp)) {
    disposition = str(WK(soup_message_headers_get_one)(hs, "Content-Disposition"));
  }
  bool show = !isAttachment(disposition) && WK(webkit_response_policy_decision_is_mime_type_supported)(r);
  if (show) {
    WK(webkit_policy_decision_use)(d);
  } else if (answered != nullptr) {
    // The framework saves what its own scheme answers; the engine does not download it.
    WK(webkit_policy_decision_ignore)(d);
    h().SchemeDownload(url);
  } else {
    WK(webkit_policy_decision_download)(d);
  }
}

void webPage::onDownloadLink(WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer p) {
  auto* self = static_cast<webPage*>(p);
  JSCValue* v = WK(webkit_javascript_result_get_js_value)(r);
  if (self->gone() || !WK(jsc_value_is_string)(v)) return;
  gchar* s = WK(jsc_value_to_string)(v);
  std::string url = str(s);
  g_free(s);
  if (url.size() <= 8192) self->downloadLinks_.followed(std::move(url), std::chrono::steady_clock::now());
}

void webPage::onLoad(WebKitWebView*, WebKitLoadEvent e, gpointer p) {
  auto* self = static_cast<webPage*>(p);
  if (self->gone()) return;
  switch (e) {
    case WEBKIT_LOAD_STARTED:
      // The page that was there no longer wants its scheme answers; the new page's own
      // requests began after its navigation was allowed.
      stopSchemeRequests(self->view_, self->navigatedAt_);
      self->failed_ = false;
      self->provisionalURL_ = self->url();
      self->h().NavigationStarted(self->provisionalURL_);
      break;
    case WEBKIT_LOAD_REDIRECTED: break;
    case WEBKIT_LOAD_COMMITTED:
      // The document that posted it is gone.
      self->releaseMessage();
      self->token_.committed();
      self->h().NavigationCommitted(self->url());
      break;
    case WEBKIT_LOAD_FINISHED:
      if (!self->failed_) self->h().LoadFinished();
      break;
  }
}

gboolean webPage::onLoadFailed(WebKitWebView*, WebKitLoadEvent e, gchar* uri, GError* err, gpointer p) {
  auto* self = static_cast<webPage*>(p);
  if (self->gone()) return TRUE;
  // The engine reports the load as finished after this: not for us.
  self->failed_ = true;
  loadDomain dom = err->domain == WEBKIT_NETWORK_ERROR  ? loadDomain::Network
                   : err->domain == WEBKIT_POLICY_ERROR ? loadDomain::Policy
                                                        : loadDomain::Other;
  if (ignoredLoadFailure(dom, err->code)) return TRUE;
  std::string url = failedURL(str(uri), e == WEBKIT_LOAD_COMMITTED, self->url(), self->provisionalURL_);
  self->h().LoadFailed(url, err->code, str(err->message));
  // No engine error page: the framework shows what it wants.
  return TRUE;
}

// --- new windows, messages, permissions --------------------------------------------------------

GtkWidget* webPage::onCreate(WebKitWebView* v, WebKitNavigationAction* a, gpointer p) {
  auto* self = static_cast<webPage*>(p);
  if (self->gone()) return nullptr;
  platform::NewWindowRequest req;
  req.URL = str(WK(webkit_uri_request_get_uri)(WK(webkit_navigation_action_get_request)(a)));
  // The engine gives the new window's features to the new view only, later: none here.
  req.UserInitiated = WK(webkit_navigation_action_is_user_gesture)(a);
  req.Native = reinterpret_cast<uintptr_t>(v);
  platform::Window* got = self->h().NewWindow(req);
  auto* nw = dynamic_cast<window*>(got);
  if (nw == nullptr || nw->closed || nw->page() == nullptr) return nullptr;
  WebKitWebView* nv = nw->page()->view();
  // Only a view made related to this one can take the page's new window.
  if (WK(webkit_web_view_get_context)(nv) != WK(webkit_web_view_get_context)(v)) return nullptr;
  return GTK_WIDGET(nv);
}

gboolean webPage::onMessage(WebKitUserContentManager*, JSCValue* v, WebKitScriptMessageReply* reply, gpointer p) {
  auto* self = static_cast<webPage*>(p);
  std::optional<std::string> msg;
  if (!self->gone() && WK(jsc_value_is_string)(v)) {
    gchar* s = WK(jsc_value_to_string)(v);
    std::string_view text = s != nullptr ? s : "";
    // A page that posts more than this is not talking to the framework.
    if (text.size() <= kMaxMessage) msg = self->token_.accept(text);
    g_free(s);
  }
  if (!msg) {
    JSCValue* none = WK(jsc_value_new_null)(WK(jsc_value_get_context)(v));
    WK(webkit_script_message_reply_return_value)(reply, none);
    g_object_unref(none);
    return TRUE;
  }
  // Only the bridge's own messages (the top frame's, with the window's secret) are held for
  // an answer, one at a time: the latest. Held while the bridge reads it, so a call's reply
  // can go back on it before the turn ends.
  self->releaseMessage();
  self->open_ = WK(webkit_script_message_reply_ref)(reply);
  self->openContext_ = static_cast<JSCContext*>(g_object_ref(WK(jsc_value_get_context)(v)));
  bool took = self->h().Message(*msg);
  if (!took && self->open_ == reply) self->releaseMessage();
  return TRUE;
}

void webPage::releaseMessage() {
  if (open_ != nullptr) answerMessage(WK(jsc_value_new_null)(openContext_));
}

void webPage::answerMessage(JSCValue* v) {
  WK(webkit_script_message_reply_return_value)(open_, v);
  g_object_unref(v);
  forgetMessage();
}

void webPage::forgetMessage() {
  WK(webkit_script_message_reply_unref)(std::exchange(open_, nullptr));
  g_object_unref(std::exchange(openContext_, nullptr));
}

gboolean webPage::onPermission(WebKitWebView*, WebKitPermissionRequest* req, gpointer p) {
  auto* self = static_cast<webPage*>(p);
  if (self->gone() || !WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(req)) {
    WK(webkit_permission_request_deny)(req);
    return TRUE;
  }
  auto* m = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(req);
  std::vector<std::string> kinds = mediaKinds(WK(webkit_user_media_permission_is_for_audio_device)(m),
                                              WK(webkit_user_media_permission_is_for_video_device)(m));
  std::string origin;
  if (WebKitSecurityOrigin* o = WK(webkit_security_origin_new_for_uri)(self->url().c_str())) {
    origin = securityOrigin(str(WK(webkit_security_origin_get_protocol)(o)), str(WK(webkit_security_origin_get_host)(o)),
                            WK(webkit_security_origin_get_port)(o));
    WK(webkit_security_origin_unref)(o);
  }
  bool allow = self->h().PermissionRequested(kinds, origin);
  if (allow && !self->gone()) {
    WK(webkit_permission_request_allow)(req);
  } else {
    WK(webkit_permission_request_deny)(req);
  }
  return TRUE;
}

void webPage::onCapture(GObject*, GParamSpec* spec, gpointer p) {
  auto* self = static_cast<webPage*>(p);
  if (self->gone()) return;
  std::string_view n = g_param_spec_get_name(spec);
  platform::CaptureKind kind = n.starts_with("camera") ? 0 : n.starts_with("microphone") ? 1 : 2;
  platform::CaptureState st = self->captureState(kind);
  if (st == 0) self->captureMuted_[static_cast<size_t>(kind)] = false;
  self->h().CaptureStateChanged(kind, st);
}

// --- page dialogs -----------------------------------------------------------------------------

gboolean webPage::onScriptDialog(WebKitWebView*, WebKitScriptDialog* d, gpointer p) {
  auto* self = static_cast<webPage*>(p);
  WebKitScriptDialogType type = WK(webkit_script_dialog_get_dialog_type)(d);
  if (self->gone()) {
    if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
      WK(webkit_script_dialog_confirm_set_confirmed)(d, FALSE);
    }
    return TRUE;
  }
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    self->promptDialog(d);
    return TRUE;
  }
  platform::Texts t = platform::CurrentTexts();
  platform::MessageBoxOptions o;
  o.Type = "info";
  o.Message = str(WK(webkit_script_dialog_get_message)(d));
  if (type == WEBKIT_SCRIPT_DIALOG_ALERT) {
    o.Buttons = {t.OK};
    o.CancelID = 0;
  } else {
    o.Buttons = {t.OK, t.Cancel};
    o.CancelID = 1;
  }
  o.DefaultID = 0;
  // Answered later: the engine waits for the close.
  WK(webkit_script_dialog_ref)(d);
  self->w_.backend().Dialogs().ShowMessageBox(&self->w_, o, [d, type](platform::MessageBoxResult r, std::optional<base::Error>) {
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT) WK(webkit_script_dialog_confirm_set_confirmed)(d, r.Response == 0);
    WK(webkit_script_dialog_close)(d);
    WK(webkit_script_dialog_unref)(d);
  });
  return TRUE;
}

void webPage::promptDialog(WebKitScriptDialog* d) {
  // Answered later: the engine waits for the close. Cancelled, no text at all, which the page
  // reads as null.
  WK(webkit_script_dialog_ref)(d);
  w_.backend().dialogBoxes().ShowPrompt(&w_, str(WK(webkit_script_dialog_get_message)(d)),
                                        str(WK(webkit_script_dialog_prompt_get_default_text)(d)),
                                        [d](std::optional<std::string> text) {
                                          if (text) WK(webkit_script_dialog_prompt_set_text)(d, text->c_str());
                                          WK(webkit_script_dialog_close)(d);
                                          WK(webkit_script_dialog_unref)(d);
                                        });
}

gboolean webPage::onFileChooser(WebKitWebView*, WebKitFileChooserRequest* req, gpointer p) {
  auto* self = static_cast<webPage*>(p);
  if (self->gone()) {
    WK(webkit_file_chooser_request_cancel)(req);
    return TRUE;
  }
  platform::OpenDialogOptions o;
  o.OpenFiles = true;
  o.Multiple = WK(webkit_file_chooser_request_get_select_multiple)(req);
  g_object_ref(req);
  self->w_.backend().Dialogs().ShowOpenDialog(&self->w_, o, [req](std::vector<std::string> paths, std::optional<base::Error>) {
    if (paths.empty()) {
      WK(webkit_file_chooser_request_cancel)(req);
    } else {
      std::vector<const gchar*> list;
      for (const auto& x : paths) list.push_back(x.c_str());
      list.push_back(nullptr);
      WK(webkit_file_chooser_request_select_files)(req, list.data());
    }
    g_object_unref(req);
  });
  return TRUE;
}

// --- authentication and server trust -----------------------------------------------------------

gboolean webPage::onAuthenticate(WebKitWebView*, WebKitAuthenticationRequest* req, gpointer p) {
  auto* self = static_cast<webPage*>(p);
  auto name = authSchemeName(static_cast<authScheme>(WK(webkit_authentication_request_get_scheme)(req)));
  // Never the engine's own dialog: whatever the handler does not take goes on without
  // credentials.
  if (self->gone() || !name) {
    WK(webkit_authentication_request_authenticate)(req, nullptr);
    return TRUE;
  }
  platform::AuthRequest ar;
  ar.Host = str(WK(webkit_authentication_request_get_host)(req));
  ar.Port = static_cast<int>(WK(webkit_authentication_request_get_port)(req));
  ar.Realm = str(WK(webkit_authentication_request_get_realm)(req));
  ar.Scheme = *name;
  ar.IsProxy = WK(webkit_authentication_request_is_for_proxy)(req);
  platform::AuthResponse r = self->h().AuthRequested(ar);
  if (r.Default || (r.Username.empty() && r.Password.empty())) {
    WK(webkit_authentication_request_authenticate)(req, nullptr);
    return TRUE;
  }
  WebKitCredential* c =
      WK(webkit_credential_new)(r.Username.c_str(), r.Password.c_str(), WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
  WK(webkit_authentication_request_authenticate)(req, c);
  WK(webkit_credential_free)(c);
  return TRUE;
}

namespace {

std::string tlsErrorText(GTlsCertificateFlags f) {
  std::string s;
  auto add = [&](GTlsCertificateFlags bit, const char* text) {
    if ((f & bit) == 0) return;
    if (!s.empty()) s += "; ";
    s += text;
  };
  add(G_TLS_CERTIFICATE_UNKNOWN_CA, "the certificate's issuer is not trusted");
  add(G_TLS_CERTIFICATE_BAD_IDENTITY, "the certificate does not match the site");
  add(G_TLS_CERTIFICATE_NOT_ACTIVATED, "the certificate is not valid yet");
  add(G_TLS_CERTIFICATE_EXPIRED, "the certificate has expired");
  add(G_TLS_CERTIFICATE_REVOKED, "the certificate has been revoked");
  add(G_TLS_CERTIFICATE_INSECURE, "the certificate's algorithm is insecure");
  add(G_TLS_CERTIFICATE_GENERIC_ERROR, "the certificate could not be checked");
  return s.empty() ? "the certificate is not trusted" : s;
}

}  // namespace

gboolean webPage::onTLSFailed(WebKitWebView*, gchar* uri, GTlsCertificate* cert, GTlsCertificateFlags flags, gpointer p) {
  auto* self = static_cast<webPage*>(p);
  if (self->gone() || !self->h().HandlesCertificateErrors()) return FALSE;
  std::string failing = str(uri);
  GUri* u = g_uri_parse(failing.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (u == nullptr) return FALSE;
  std::string host = str(g_uri_get_host(u));
  int port = g_uri_get_port(u);
  g_uri_unref(u);
  if (port < 0) port = 443;
  platform::CertificateError ce;
  ce.URL = certificateURL(host, port);
  ce.Host = host;
  ce.Error = tlsErrorText(flags);
  GByteArray* der = nullptr;
  g_object_get(cert, "certificate", &der, nullptr);
  if (der != nullptr) {
    ce.Certificate.assign(reinterpret_cast<const char*>(der->data), der->len);
    g_byte_array_unref(der);
  }
  bool proceed = self->h().CertificateError(ce);
  // Declined: the engine fails the load as usual.
  if (!proceed || self->gone()) return FALSE;
  // This certificate for this host, for the life of the context.
  WK(webkit_web_context_allow_tls_certificate_for_host)(WK(webkit_web_view_get_context)(self->view_), cert, host.c_str());
  self->loading();
  WK(webkit_web_view_load_uri)(self->view_, failing.c_str());
  return TRUE;
}

}  // namespace vexa::gtkb
