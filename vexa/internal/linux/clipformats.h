#pragma once

// The framework's transfer formats as X selection targets and back, for the clipboard and
// for drags, toolkit-free. X targets are MIME types already, so most formats are their own
// target; text, file lists and images have the extra names other programs use.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "vexa/transfer/transfer.h"

namespace vexa::gtkb {

// The format every dragged item carries its drag's session text in.
inline constexpr std::string_view kSessionFormat = "application/x-vexa-drag-session";
// The targets file managers use for copied files: "copy" or "cut", then one URL a line.
inline constexpr std::string_view kGnomeFiles = "x-special/gnome-copied-files";
// A representation larger than this is refused when read from another program.
inline constexpr size_t kMaxClipRepresentation = size_t{64} << 20;

// The targets one format is offered under, its own first.
std::vector<std::string> targetsOfFormat(std::string_view format);

// The targets of data: each item's formats in order, each target once; with `session`, the
// session target last.
std::vector<std::string> targetsOfData(const transfer::Data& data, bool session);

// The format a target is read as; empty for targets that carry no data of their own (TARGETS,
// TIMESTAMP, ...), for the session target and for names a format cannot hold.
std::string formatOfTarget(std::string_view target);

// The formats another program offers through its targets, first seen first. The file list is
// offered by its own targets, and by a URI list that no web browser put there (a browser's
// link drag names itself with its own URL targets); the URI list follows the file list. An
// image in any format counts as PNG, converted on reading.
struct offeredFormats {
  std::vector<transfer::Format> formats;
  bool hasFiles = false;
};
offeredFormats formatsOfTargets(const std::vector<std::string>& targets);

// The targets to try, in order, to read a format from a program offering `targets`; each is
// one of the offered targets.
std::vector<std::string> readOrder(std::string_view format, const std::vector<std::string>& targets);

// The bytes of a format read through a target: Latin-1 text becomes UTF-8, the file
// managers' list loses its first line, a URI list read as the file list keeps its file URLs
// (an error when it has none). Images other than PNG are left to the caller to convert
// (`needsImageConversion`). Too large a representation is an error.
base::Result<std::string> bytesFromTarget(std::string_view format, std::string_view target, std::string bytes);
bool needsImageConversion(std::string_view format, std::string_view target);

// The bytes data serves for one of its targets.
base::Result<std::string> bytesForTarget(const transfer::Data& data, std::string_view target,
                                         std::string_view session = {});

// "vexa: clipboard representation exceeds 64 MiB"
const base::Error& ErrClipTooLarge();

}  // namespace vexa::gtkb
