/*
 * Turns a list of arguments into an exit status: the arguments are parsed first, then the source
 * is read, rendered and delivered, and the first step that fails ends the run. Messages and any
 * SVG meant for standard output are appended to the caller's Io, which must print them afterwards.
 * Just an -o path other than "-" makes Run write a file itself.
 */
#include "quilan/cmd/quilan/command.h"

#include <sys/stat.h>

#include "base/file.h"
#include "quilan/internal/types/errors.h"

namespace quilan::cmd {

namespace {

constexpr const char* kUsage = "usage: quilan [-o OUT] [FILE]\n";

std::string where(const std::string& name, const types::OrvyError* e) {
  if (!e || e->Line <= 0) return name;
  return name + ":" + std::to_string(e->Line) + ":" + std::to_string(e->Column);
}

// An error's lines as a terminal may show them: text from the source (a name, a token) never
// reaches it as control characters.
std::string printableLines(std::string_view text) {
  std::string out;
  size_t start = 0;
  while (true) {
    size_t nl = text.find('\n', start);
    out += types::Printable(text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
    if (nl == std::string_view::npos) return out;
    out += '\n';
    start = nl + 1;
  }
}

// Device and inode are compared, so links and other spellings of one path match. A path that
// cannot be stat'ed, such as an output not yet created, counts as different.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

int Run(const std::vector<std::string>& args, const engine::Table& table, Io& io) {
  std::string out, file;
  bool haveFile = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o") {
      if (i + 1 >= args.size()) {
        io.Err += "quilan: -o needs a file name\n";
        io.Err += kUsage;
        return 2;
      }
      out = args[++i];
    } else if (a == "-h" || a == "--help") {
      io.Out += kUsage;
      return 0;
    } else if (a.size() > 1 && a[0] == '-') {
      io.Err += "quilan: unknown option " + a + "\n";
      io.Err += kUsage;
      return 2;
    } else if (haveFile) {
      io.Err += "quilan: only one FILE may be given\n";
      io.Err += kUsage;
      return 2;
    } else {
      file = a;
      haveFile = true;
    }
  }
  // Done after the loop, so "-" still counts as a FILE there: "- x" is refused as two files, while
  // "-" alone reads standard input.
  if (haveFile && file == "-") haveFile = false;
  std::string name = haveFile ? file : "<stdin>";
  if (haveFile && !out.empty() && (out == file || sameFile(out, file))) {
    io.Err += "quilan: " + out + ": the output would replace the input\n";
    return 1;
  }
  // One byte over the cap tells an over-long input from one that just fits.
  size_t limit = engine::kDefaultLimit;
  base::Result<std::string> source = haveFile ? base::ReadRegularFile(file, limit) : io.ReadStdin(limit);
  if (!source) {
    io.Err += "quilan: " + source.error().Message() + "\n";
    return 1;
  }
  types::RenderOptions options;
  // A generated file with millions of relations would take minutes to lay out.
  if (options.MaxEdges <= 0) options.MaxEdges = 20000;
  auto rendered = engine::Render(table, *source, options);
  if (!rendered) {
    const types::OrvyError* e = rendered.error().As<types::OrvyError>();
    std::string msg = printableLines(rendered.error().Message());
    io.Err += "quilan: " + printableLines(where(name, e)) + ": " + msg + "\n";
    // A parse error's message already quotes its source line; others, such as an unknown diagram
    // type, get the snippet on lines of its own.
    if (e && !e->Snippet.empty() && msg.find(e->Snippet) == std::string::npos) io.Err += printableLines(e->Snippet) + "\n";
    return 1;
  }
  std::string svg = rendered->SVG + "\n";
  if (out.empty() || out == "-") {
    io.Out += svg;
    return 0;
  }
  if (auto st = base::ReplaceFile(out, svg); !st) {
    io.Err += "quilan: " + st.error().Message() + "\n";
    return 1;
  }
  return 0;
}

}  // namespace quilan::cmd
