/*
 * Runs the kelvo program and turns what it prints and how it ends into results for callers.
 * runKelvo starts the executable that Kelvo() names and returns the captured text with an optional
 * error; SkillStates parses that text as JSON, while Output and run hand text and error on in
 * their own way. The path is read at each run, so a change counts from the next one.
 */
#include "internal/dravo/cli/cli.h"

#include "base/json.h"
#include "internal/childproc/childproc.h"

namespace dravo::cli {

namespace {

struct statusRow {
  std::string harness;
  std::string name;
  std::string path;
  bool config_dir_exists = false;
  bool installed = false;
  bool current = false;
};
BASE_JSON_FIELDS(statusRow, (harness, "harness"), (name, "name"), (path, "path"),
                 (config_dir_exists, "config_dir_exists"), (installed, "installed"),
                 (current, "current"))

// Kept of kelvo's output; the rest is read and dropped, like the other readers of programs.
constexpr size_t kOutputMax = 64 << 10;

struct ran {
  std::string out;
  std::optional<base::Error> err;
};

ran runKelvo(const std::vector<std::string>& args, bool combined) {
  kelvo::childproc::Command cmd = kelvo::childproc::CommandContext(std::nullopt, Kelvo(), args);
  // Without combined, standard error is dropped so that a message there cannot spoil the JSON on
  // standard output.
  cmd.stderr_mode = combined ? base::ProcessOutput::kToStdout : base::ProcessOutput::kDiscard;
  cmd.stdout_limit = kOutputMax;
  auto r = cmd.Run();
  ran out;
  if (r) out.out = r->stdout_data;
  out.err = kelvo::childproc::RunError(r);
  return out;
}

}  // namespace

std::string& Kelvo() {
  // Never freed, so the reference stays valid even while the process exits.
  static auto* path = new std::string("kelvo");
  return *path;
}

std::vector<SkillState> SkillStates() {
  ran r = runKelvo({"integration", "status", "--json"}, false);
  if (r.err) return {};
  std::vector<statusRow> rows;
  if (!base::json::Unmarshal(r.out, rows)) return {};
  std::vector<SkillState> out;
  for (const statusRow& row : rows) {
    if (!row.config_dir_exists) continue;
    // installed is tested first: a row with installed false and current true is "missing".
    std::string state = !row.installed ? "missing" : row.current ? "current" : "outdated";
    out.push_back({row.harness, row.name, row.path, state});
  }
  return out;
}

OutputResult Output(const std::vector<std::string>& args) {
  ran r = runKelvo(args, true);
  OutputResult out;
  out.out = std::move(r.out);
  if (r.err) out.err = base::Err(*r.err);
  return out;
}

base::Status run(const std::vector<std::string>& args) {
  ran r = runKelvo(args, true);
  if (!r.err) return base::Ok();
  if (!r.out.empty()) return base::Err(base::Error(r.out));
  return base::Err(*r.err);
}

}  // namespace dravo::cli
