/*
 * Moves images through gdk-pixbuf in memory: bytes become a pixbuf, a pixbuf becomes PNG bytes,
 * and the clipboard conversion chains the two.
 */
#include "vexa/internal/linux/pixbufs.h"

namespace vexa::gtkb {

GdkPixbuf* decodeImage(const std::string& bytes) {
  if (bytes.empty()) return nullptr;
  GdkPixbufLoader* l = gdk_pixbuf_loader_new();
  bool ok = gdk_pixbuf_loader_write(l, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr) != FALSE;
  // Closed even after a failed write, as a loader must be before its last unref. Closing also
  // fails on truncated data, so both results count.
  ok = gdk_pixbuf_loader_close(l, nullptr) != FALSE && ok;
  GdkPixbuf* p = ok ? gdk_pixbuf_loader_get_pixbuf(l) : nullptr;
  // The loader owns the pixbuf; this reference outlives it.
  if (p != nullptr) g_object_ref(p);
  g_object_unref(l);
  return p;
}

base::Result<std::string> pngOf(GdkPixbuf* p) {
  gchar* buf = nullptr;
  gsize n = 0;
  GError* err = nullptr;
  if (!gdk_pixbuf_save_to_buffer(p, &buf, &n, "png", &err, nullptr)) {
    std::string msg = err != nullptr ? err->message : "cannot write PNG";
    if (err != nullptr) g_error_free(err);
    return base::Err(base::Error("vexa: " + msg));
  }
  std::string out(buf, n);
  g_free(buf);
  return out;
}

base::Result<std::string> toPNG(const std::string& bytes) {
  GdkPixbuf* p = decodeImage(bytes);
  if (p == nullptr) return base::Err(base::Error("vexa: cannot convert clipboard image"));
  auto out = pngOf(p);
  g_object_unref(p);
  return out;
}

}  // namespace vexa::gtkb
