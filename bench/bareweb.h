#pragma once

// The bare engine the web benchmarks compare with: a shown window holding one WebKitWebView,
// nothing of ours between, with a message handler "bare" that counts the bytes posted to it.

#include <cstring>
#include <string>

#include "vexa/internal/linux/webengine.h"

namespace bench {

struct bareWebView {
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  WebKitWebView* view = WEBKIT_WEB_VIEW(WK(webkit_web_view_new)());
  int loads = 0;
  size_t posted = 0;  // bytes of the strings the page posted to "bare"

  bareWebView() {
    gtk_window_set_default_size(GTK_WINDOW(win), 480, 360);
    gtk_container_add(GTK_CONTAINER(win), GTK_WIDGET(view));
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer p) {
                       if (e == WEBKIT_LOAD_FINISHED) static_cast<bareWebView*>(p)->loads++;
                     }),
                     this);
    WebKitUserContentManager* ucm = WK(webkit_web_view_get_user_content_manager)(view);
    WK(webkit_user_content_manager_register_script_message_handler)(ucm, "bare");
    g_signal_connect(ucm, "script-message-received::bare",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* r, gpointer p) {
                       gchar* s = WK(jsc_value_to_string)(WK(webkit_javascript_result_get_js_value)(r));
                       static_cast<bareWebView*>(p)->posted += std::strlen(s);
                       g_free(s);
                     }),
                     this);
    gtk_widget_show_all(win);
  }
  ~bareWebView() { gtk_widget_destroy(win); }
  bareWebView(const bareWebView&) = delete;
  bareWebView& operator=(const bareWebView&) = delete;

  static void pump() { g_main_context_iteration(nullptr, TRUE); }
  void load(const std::string& url) {
    int want = loads + 1;
    WK(webkit_web_view_load_uri)(view, url.c_str());
    while (loads < want) pump();
  }
  // One round trip, the value read as JSON as ours does.
  void eval(const std::string& script) {
    bool done = false;
    WK(webkit_web_view_evaluate_javascript)(
        view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        +[](GObject* o, GAsyncResult* r, gpointer p) {
          JSCValue* v = WK(webkit_web_view_evaluate_javascript_finish)(WEBKIT_WEB_VIEW(o), r, nullptr);
          if (v != nullptr) {
            g_free(WK(jsc_value_to_json)(v, 0));
            g_object_unref(v);
          }
          *static_cast<bool*>(p) = true;
        },
        &done);
    while (!done) pump();
  }
};

}  // namespace bench
