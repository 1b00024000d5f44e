#pragma once

// The pure parts of the markdown and HTML screen: tabs in fenced code, alert quotes, the
// pictures and text of raw HTML blocks, and where a document's links and pictures lead.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace dravo::preview {

// Tabs become spaces up to the next multiple of width columns (columns count characters).
std::string expandTabs(std::string_view s, int width);
// Tabs inside fenced code blocks expanded to 4 columns; everything else unchanged.
std::string detabFences(std::string_view text);

// An alert quote: its kind word (NOTE, TIP, IMPORTANT, WARNING or CAUTION) and its body.
struct alertParts {
  std::string kind;
  std::string body;
};
// The alert a quote block's source holds; nullopt for an ordinary quote.
std::optional<alertParts> alertOf(std::string_view quoteSource);

struct htmlPicture {
  std::string src, alt;
  int width = 0;  // points; 0 when not given
};
struct htmlBlock {
  bool centred = false;
  std::vector<htmlPicture> pictures;
  std::string text;  // tags as spaces, white space collapsed
};
// What a raw HTML block shows: comments, scripts and styles removed.
htmlBlock parseHTMLBlock(std::string_view html);

// The folder a document's links and pictures may reach: the nearest folder from the
// document's own upwards that holds ".git", else the document's folder.
std::string docRoot(const std::string& folder);
// The local file a picture source names, checked: web and data sources, and files whose
// real path (links resolved) lies outside the root, are refused; only regular files pass.
base::Result<std::string> docImagePath(const std::string& folder, const std::string& root, std::string_view src);

enum class linkKind { none, anchor, web, local };
struct linkTarget {
  linkKind kind = linkKind::none;
  std::string target;  // the anchor with its "#", the address, or the file's path
};
// Where a document link leads: an anchor, a web address safe to open, or an existing file or
// folder, taken from the document's folder when relative; none for anything else.
linkTarget linkTargetOf(const std::string& folder, std::string_view url);

}  // namespace dravo::preview
