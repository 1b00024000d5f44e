#pragma once

// The process-wide lexer registry: the stored definitions plus the lexers written in code.

#include <optional>
#include <string>
#include <string_view>

#include "base/embed.h"
#include "base/error.h"
#include "internal/diffview/lexer.h"
#include "internal/diffview/xml.h"

namespace kelvo::diffview {

// The compressed definitions compiled into the program ("dict.z" and "*.xml.z").
const base::embed::FS& lexerFiles();

// An inflated file in memory.
struct memFile {
  std::string name;
  std::string content;
  struct Info {
    std::string name;
    int64_t size = 0;
    unsigned mode = 0444;  // read-only regular file
    int64_t modTime = 0;
    bool isDir = false;
  };
  Info Stat() const { return Info{name, static_cast<int64_t>(content.size())}; }
};

// Reads raw DEFLATE data with an optional preset dictionary.
base::Result<std::string> inflate(const base::embed::FS& fs, std::string_view name, std::string_view dict);

// The view over the stored definitions: Open("bash.xml") inflates "bash.xml.z" with the
// shared dictionary.
class deflateFS {
 public:
  explicit deflateFS(const base::embed::FS* fs) : fs_(fs) {}
  base::Result<memFile> Open(std::string_view name) const;
  // Keeps the inflated dictionary while many files are opened.
  base::Status HoldDictionary();
  void DropDictionary() { dict_.reset(); }

 private:
  const base::embed::FS* fs_;
  std::optional<std::string> dict_;
};

// Built on the first call, by one caller while others wait.
const Registry& GetRegistry();

// The three coded lexers (Go, its template sub-lexer and markdown) added to r; a failure to
// create one is returned.
base::Status registerCodedLexers(Registry& r, const OpenFn& open);
base::Result<Rules> goRules(LexerPtr templateLexer);
Rules markdownRules();
// Splits "---" front matter off a text: (front matter, rest), or nullopt when there is none.
std::optional<std::pair<std::string_view, std::string_view>> splitFrontmatter(std::string_view text);

}  // namespace kelvo::diffview
