/*
 * Loads a tape from disk as one joined text, with the contents of other tapes in place of the
 * Source lines that name them, and parses the result. LoadFile drives this: inlineFile builds the
 * text recursively and notes the origin of each line, ParseFile reads it, and positions are then
 * mapped back to the files. The mapping rests on origins_ holding one entry per line of the text.
 * A Source that cannot be followed is listed in Errors and loading goes on, while a first file
 * that cannot be read fails the load.
 */
#include "internal/tape/script.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "base/file.h"
#include "base/filepath.h"
#include "base/format.h"
#include "base/regex.h"
#include "internal/tape/parser.h"

namespace kelvo::tape {
namespace {

using base::Sprintf;

// Anchored at the start, so a line number quoted later in a message is not taken for its position.
constinit base::LazyRegex linePrefix(R"(^line (\d+), column (\d+))");

// The path made absolute against the working folder and cleaned, without resolving links;
// empty when the working folder is unknown.
std::string absolutePath(const std::string& path) {
  if (path.starts_with("/")) return base::filepath::Clean(path);
  std::string cwd(PATH_MAX, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return "";
  // getcwd ends the path with a NUL; the rest of the buffer has to go before the path is joined.
  cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  return base::filepath::Join({cwd, path});
}

// Only regular files of bounded size are read: a tape naming a pipe, a device or a huge
// file would otherwise hang or fill memory while it loads.
base::Result<std::string> readTapeFile(const std::string& path) {
  auto st = base::Stat(path);
  if (!st) return base::ReadFile(path);  // the system's reason, as any read gives it
  if (st->IsDir()) return base::Err(base::PathErr("read", path, EISDIR));
  if (!st->IsRegular()) return base::Err(base::Errorf("read %s: not a regular file", path));
  if (st->size > static_cast<int64_t>(kMaxTapeFileBytes)) {
    return base::Err(base::Errorf("read %s: larger than %d bytes", path, kMaxTapeFileBytes));
  }
  // Checked again on the open file, which may have been swapped or grown meanwhile.
  return base::ReadRegularFile(path, kMaxTapeFileBytes);
}

}  // namespace

// Runs the parser on the single line, so Source is recognised by the same spelling and quoting
// rules as in the final parse.
std::optional<std::string> sourceTarget(std::string_view line) {
  ParseResult r = ParseFile(line);
  if (!r.Errors.empty() || r.Commands.size() != 1) return std::nullopt;
  const Command& c = r.Commands[0];
  if (c.Type != "Source" || c.Args.size() != 1) return std::nullopt;
  return c.Args[0];
}

// Appends content to buf and replaces each Source line by the lines of its file. The stack holds
// the absolute paths of the files now being read, the first tape at the bottom.
void Script::inlineFile(std::string& buf, std::string_view content, const std::string& displayName,
                        const std::string& folder, std::vector<std::string>& stack) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (true) {
    size_t nl = content.find('\n', start);
    if (nl == std::string_view::npos) {
      // A final newline adds no empty line: a\nb and a\nb\n both have two lines.
      if (start < content.size()) lines.push_back(content.substr(start));
      break;
    }
    lines.push_back(content.substr(start, nl - start));
    start = nl + 1;
  }

  // Text and origin are added together, which keeps origins_[n - 1] describing line n of buf. The
  // newline is added even where the file had none, so an included file cannot run into the line
  // after it.
  auto copyLine = [&](std::string_view line, int number) {
    buf.append(line);
    buf += '\n';
    origins_.push_back({displayName, number});
  };

  for (size_t i = 0; i < lines.size(); ++i) {
    const int number = static_cast<int>(i) + 1;
    std::string_view line = lines[i];
    auto target = sourceTarget(line);
    if (!target) {
      copyLine(line, number);
      continue;
    }
    // A relative target is resolved against the folder of the tape that names it, not the working
    // folder.
    const std::string full =
        target->starts_with("/") ? *target : base::filepath::Join({folder, *target});
    const std::string abs = absolutePath(full);
    std::string failure;
    std::string included;
    // These checks come before any read. The stack is searched for files still open, so naming one
    // tape twice in a row is allowed but a loop is not. Links are not resolved, and a loop hidden
    // behind them ends at the depth limit.
    if (stack.size() >= kMaxSourceDepth) {
      failure = Sprintf("Source nests deeper than %d files", kMaxSourceDepth);
    } else if (std::find(stack.begin(), stack.end(), abs) != stack.end()) {
      failure = Sprintf("%s is already being read, so this Source would never end", *target);
    } else if (buf.size() >= kMaxTapeBytes) {
      failure = Sprintf("Source would make the tape larger than %d bytes", kMaxTapeBytes);
    } else if (files_read_ >= kMaxSourceFiles) {
      failure = Sprintf("Source reads at most %d files for one tape", kMaxSourceFiles);
    } else {
      // Counted before the read, so failed attempts use up the limit too.
      ++files_read_;
      auto data = readTapeFile(full);
      if (!data) {
        failure = Sprintf("cannot read %s: %v", *target, data.error());
      } else if (buf.size() + data->size() > kMaxTapeBytes) {
        failure = Sprintf("Source would make the tape larger than %d bytes", kMaxTapeBytes);
      } else {
        included = std::move(*data);
      }
    }
    if (!failure.empty()) {
      // The line stays, so the parser also sees it as a Source command.
      copyLine(line, number);
      // Must follow copyLine: the size of origins_ is then the number of this line in the joined
      // text.
      source_errs_.push_back({static_cast<int>(origins_.size()), std::move(failure)});
      continue;
    }
    // Names are built from the including file's name, so c.tape named in sub/b.tape is shown as
    // sub/c.tape.
    const std::string name =
        displayName.empty() ? *target
                            : base::filepath::Join({base::filepath::Dir(displayName), *target});
    stack.push_back(abs);
    inlineFile(buf, included, name, base::filepath::Dir(full), stack);
    stack.pop_back();
  }
}

std::string Script::Locate(std::string_view msg) const {
  auto m = linePrefix->FindSubmatch(msg);
  if (!m) return std::string(msg);
  auto n = parseWholeNumber((*m)[1].text);
  if (!n || *n < 1 || *n > static_cast<int64_t>(origins_.size())) return std::string(msg);
  const lineOrigin& o = origins_[static_cast<size_t>(*n - 1)];
  std::string out = o.file.empty() ? "" : o.file + " ";
  out += Sprintf("line %d, column %s", o.line, (*m)[2].text);
  out += msg.substr((*m)[0].end);
  return out;
}

base::Result<Script> LoadFile(const std::string& path) {
  std::string content = TRY(readTapeFile(path));
  Script s;
  // The first tape is on the stack from the start, so it cannot source itself.
  std::vector<std::string> stack{absolutePath(path)};
  std::string buf;
  s.inlineFile(buf, content, "", base::filepath::Dir(path), stack);
  s.Text = std::move(buf);

  ParseResult r = ParseFile(s.Text);
  const auto lines = static_cast<int>(s.origins_.size());
  for (Command& c : r.Commands) {
    if (c.Line >= 1 && c.Line <= lines) {
      const auto& o = s.origins_[static_cast<size_t>(c.Line - 1)];
      c.Line = o.line;
      c.File = o.file;
    }
  }
  s.Commands = std::move(r.Commands);

  std::vector<std::string> msgs = std::move(r.Errors);
  // These line numbers still refer to the joined text, like those of the parser, so Locate below
  // can treat both alike. Source errors come after the parser's, not in line order.
  for (const auto& e : s.source_errs_)
    msgs.push_back(Sprintf("line %d, column 1: %s", e.line, e.msg));
  for (const auto& m : msgs) s.Errors.push_back(s.Locate(m));
  return s;
}

}  // namespace kelvo::tape
