/*
 * Edits the "statusLine" entry of an agent's settings file so that it runs kelvo, and takes that
 * edit back. Install and removal both go through writeStatusLine, which reads the file, lets
 * editStatusLine compute the new text, and writes only if the text differs. No separate record is
 * kept: the command line itself says whether kelvo wrote it, so StatusLineCommand and
 * managedStatusLine must stay exact inverses, with the chained command carried as one quoted word.
 * StatusLineState reads the same slot without writing.
 */
#include "internal/integration/statusline.h"

#include <charconv>

#include "base/file.h"
#include "base/format.h"
#include "internal/integration/install.h"
#include "internal/integration/ordered.h"

namespace kelvo::integration {
namespace {

// Describes four cases: not present, present but not an object (obj empty), an object that is no
// usable command (isCmd false), and a command.
struct statusLineSlot {
  bool present = false;
  std::optional<orderedObject> obj;
  std::string command;
  bool isCmd = false;
};

std::optional<std::string> stringOf(std::optional<std::string_view> raw) {
  std::string s;
  // The raw value must start with a quote, so a JSON null or number gives nullopt and not an empty
  // string.
  if (!raw || !raw->starts_with('"') || !base::json::Unmarshal(*raw, s)) return std::nullopt;
  return s;
}

statusLineSlot readSlot(const orderedObject& root) {
  statusLineSlot s;
  auto raw = root.get("statusLine");
  // An explicit null counts as no status line, which lets install fill it.
  if (!raw || *raw == "null") return s;
  s.present = true;
  auto obj = parseObject(*raw);
  if (!obj || !raw->starts_with('{')) return s;
  s.obj = std::move(*obj);
  s.command = stringOf(s.obj->get("command")).value_or("");
  auto type = s.obj->get("type");
  // A missing type is taken as a command. A type that is not a string yields nullopt, which does
  // not equal "command".
  bool cmdType = !type || stringOf(type) == "command";
  s.isCmd = cmdType && !s.command.empty();
  return s;
}

base::Result<std::string> renderIfChanged(const orderedObject& root, std::string_view old) {
  std::string out = TRY(root.render());
  // When only the layout would differ, the old text is returned as it was, so the caller sees
  // equal strings and skips the write.
  return sameJSON(old, out) ? std::string(old) : out;
}

base::Result<std::string> editStatusLine(const std::string& path, std::string_view have,
                                         const std::string& kelvo, const std::string& then,
                                         bool install) {
  orderedObject root = TRY(parseObject(have));
  statusLineSlot slot = readSlot(root);
  std::optional<managedLine> managed;
  if (slot.isCmd) managed = managedStatusLine(slot.command);
  if (install) {
    orderedObject obj;
    std::string chain = then;
    if (!slot.present) {
      obj.set("type", "\"command\"");
    } else if (managed) {
      obj = *slot.obj;
      // Installing again without a chained command keeps the one already there; a new one replaces
      // it.
      if (chain.empty()) chain = managed->then;
    } else if (slot.isCmd) {
      // The person's own line is taken over only if the caller repeats it exactly. With "my-line"
      // in place, both an empty then and "other" are refused, so no command is lost unseen.
      if (then != slot.command) {
        return base::Err(base::Error::Make<StatusLineOwnedError>(path, slot.command));
      }
      // Starting from the existing object keeps its other keys, such as padding.
      obj = *slot.obj;
    } else {
      return base::Err(base::Error::Make<StatusLineOwnedError>(path, ""));
    }
    obj.set("command", plainString(StatusLineCommand(kelvo, chain)));
    root.set("statusLine", TRY(obj.compact()));
  } else {
    // A line kelvo did not write, or none at all, comes back unchanged, so removal is harmless to
    // repeat.
    if (!managed) return std::string(have);
    if (!managed->then.empty()) {
      orderedObject obj = *slot.obj;
      // The chained command returns to its old place in the same object. Without one, the whole
      // entry is deleted.
      obj.set("command", plainString(managed->then));
      root.set("statusLine", TRY(obj.compact()));
    } else {
      root.del("statusLine");
    }
  }
  return renderIfChanged(root, have);
}

outcome writeStatusLine(const Target& t, const Env& env, Result res, const std::string& kelvo,
                        const std::string& then, bool install) {
  auto have = readOptional(res.Path);
  if (!have) return {res, have.error()};
  if (!install && !*have) return {res, std::nullopt};
  auto out = editStatusLine(res.Path, have->value_or(""), kelvo, then, install);
  if (!out) {
    // This error already names the path in its message, so it is passed on without the prefix;
    // callers can also still find it by type.
    if (out.error().As<StatusLineOwnedError>()) return {res, out.error()};
    return {res, base::Errorf("%s: %w. It was left unchanged", res.Path, out.error())};
  }
  // An absent file is kept apart from an empty one here: only a file that was there can count as
  // unchanged.
  if (*have && **have == *out) return {res, std::nullopt};
  if (auto w = writeAtomic(res.Path, *have, *out, rootsOf(env), 0600); !w) {
    res.notWritten.push_back(res.Path);
    return {res, w.error()};
  }
  (void)t;
  res.Changed = true;
  res.Paths = {res.Path};
  if (*have) res.Backup = res.Path + ".kelvo.bak";
  if (!install && base::FileExists(res.Path + ".kelvo.bak")) res.Notes.push_back(backupNote(res.Path));
  return {res, std::nullopt};
}

Result startResult(const Target& t, const Env& env) {
  Result res;
  res.Harness = t.ID;
  // A folder error becomes an empty path at this point. InstallStatusLine asks for the folder
  // again and reports the error itself.
  res.Path = t.Path(env).value_or("");
  return res;
}

}  // namespace

std::string StatusLineOwnedError::Message() const {
  // An empty Command marks a line that cannot be chained, so the advice about --then is left out.
  if (!Command.empty()) {
    return Path + " has a status line of your own, so it is left alone. To keep it and feed "
                  "kelvo too, install with --then and your command";
  }
  return Path + " has a status line kelvo did not write, and it is not a command kelvo can "
                "chain to, so it is left alone";
}

bool SupportsStatusLine(const Target& t) { return t.ID == "claude-code"; }

// shellWord already quotes every control character, the line feed among them.
std::string quoteWord(std::string_view text) { return shellWord(text); }

std::string StatusLineCommand(std::string_view kelvo, std::string_view then) {
  std::string out = shellWord(kelvo) + " agent-statusline claude-code --integration " +
                    std::to_string(kStatusLineVersion);
  // The chained command becomes a single word whatever it holds: "my-line -x" is written as --then
  // 'my-line -x'.
  if (!then.empty()) out += " --then " + quoteWord(then);
  return out;
}

base::Result<std::vector<std::string>> splitWords(std::string_view s) {
  std::vector<std::string> words;
  std::string cur;
  // Tracked apart from cur so that '' still produces an empty word.
  bool inWord = false;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words.push_back(std::move(cur));
      // A moved-from string has no specified content, so it is cleared before the next word.
      cur.clear();
      inWord = false;
    } else if (c == '\'') {
      size_t end = s.find('\'', i + 1);
      if (end == std::string_view::npos) return base::Err("unterminated single quote");
      cur.append(s.substr(i + 1, end - i - 1));
      i = end;
      inWord = true;
    } else if (c == '"') {
      size_t j = i + 1;
      for (; j < s.size() && s[j] != '"'; ++j) {
        // Inside double quotes a backslash escapes only these five characters. Before any other it
        // stays, so "e\x" keeps its backslash.
        if (s[j] == '\\' && j + 1 < s.size() &&
            std::string_view("\"\\$`\n").find(s[j + 1]) != std::string_view::npos) {
          cur.push_back(s[++j]);
        } else {
          cur.push_back(s[j]);
        }
      }
      if (j >= s.size()) return base::Err("unterminated double quote");
      i = j;
      inWord = true;
    } else if (c == '\\') {
      // Outside quotes the next character is taken literally; a backslash at the very end stands
      // for itself.
      cur.push_back(i + 1 < s.size() ? s[++i] : '\\');
      inWord = true;
    } else {
      cur.push_back(c);
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(cur));
  return words;
}

std::optional<managedLine> managedStatusLine(std::string_view command) {
  auto w = splitWords(command);
  // Only five words, or seven with --then, are accepted. Extra words mean someone changed the
  // line, and it is then treated as the person's own.
  if (!w || w->size() < 5) return std::nullopt;
  const auto& v = *w;
  if (v[1] != "agent-statusline" || v[2] != "claude-code" || v[3] != "--integration") {
    return std::nullopt;
  }
  int version = 0;
  auto [p, ec] = std::from_chars(v[4].data(), v[4].data() + v[4].size(), version);
  // The number must fill the whole word, so "1x" is rejected.
  if (ec != std::errc() || p != v[4].data() + v[4].size()) return std::nullopt;
  if (v.size() == 5) return managedLine{v[0], version, ""};
  if (v.size() == 7 && v[5] == "--then") return managedLine{v[0], version, v[6]};
  return std::nullopt;
}

outcome InstallStatusLine(const Target& t, const Env& env, const std::string& kelvo,
                          const std::string& then) {
  Result res = startResult(t, env);
  if (auto bad = checkProgram(kelvo)) return {res, bad};
  if (!SupportsStatusLine(t)) {
    return {res, base::Errorf("%s has no status line command kelvo can feed from. Only Claude "
                              "Code does",
                              t.Name)};
  }
  auto dir = t.ConfigDir(env);
  if (!dir) return {res, dir.error()};
  if (!base::IsDir(*dir)) {
    return {res, base::Errorf("%w: %s. Install %s and run it once, then try again",
                              ErrNoConfigDir(), *dir, t.Name)};
  }
  // The result is passed by value, so each attempt begins with the same untouched one.
  return retryChanged([&] { return writeStatusLine(t, env, res, kelvo, then, true); });
}

outcome UninstallStatusLine(const Target& t, const Env& env) {
  Result res = startResult(t, env);
  if (!SupportsStatusLine(t)) return {res, std::nullopt};
  return retryChanged([&] { return writeStatusLine(t, env, res, "", "", false); });
}

StatusLineStatus StatusLineState(const Target& t, const Env& env, const std::string& kelvo) {
  StatusLineStatus s;
  if (!SupportsStatusLine(t)) return s;
  s.Supported = true;
  auto path = t.Path(env);
  if (!path) return s;
  auto have = readOptional(*path);
  if (!have || !*have) return s;
  auto root = parseObject(**have);
  if (!root) return s;
  statusLineSlot slot = readSlot(*root);
  if (!slot.present) return s;
  std::optional<managedLine> m;
  if (slot.isCmd) m = managedStatusLine(slot.command);
  if (m) {
    s.Installed = true;
    s.Version = m->version;
    s.Then = m->then;
    // The program is compared after unquoting. A line that runs another kelvo path is installed
    // but not current.
    s.Current = m->program == kelvo && m->version == kStatusLineVersion;
  } else {
    s.Foreign = true;
    if (slot.isCmd) s.Command = slot.command;
  }
  return s;
}

}  // namespace kelvo::integration
