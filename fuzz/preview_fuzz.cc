// Previews read whatever files sit in a person's folders: the zip listing and the image
// decoders must answer any bytes with a result or an error, within their limits.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>

#include "internal/session/preview.h"
#include "internal/session/preview_internal.h"

namespace pi = kelvo::session::preview_internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (size == 0) return 0;
  // The first byte picks the reader so that one corpus covers them all.
  std::string_view rest = bytes.substr(1);
  switch (data[0] % 5) {
    case 0: {
      int fd = memfd_create("zip", MFD_CLOEXEC);
      if (fd < 0) return 0;
      if (write(fd, rest.data(), rest.size()) == static_cast<ssize_t>(rest.size())) {
        (void)kelvo::session::previewZip(fd, static_cast<int64_t>(rest.size()));
      }
      close(fd);
      break;
    }
    case 1:
      (void)pi::decodePNG(rest, 512, 512);
      (void)pi::pngSize(rest);
      break;
    case 2:
      (void)pi::decodeJPEG(rest, 512, 512);
      (void)pi::jpegSize(rest);
      break;
    case 3:
      (void)pi::decodeGIF(rest, false);
      break;
    case 4:
      (void)kelvo::session::previewZipFindEnd(rest);
      break;
  }
  return 0;
}
