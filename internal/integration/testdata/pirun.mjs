// Runs the installed Pi extension named on the first line of standard input (typescript's
// folder in argv[2]) against a stand-in for Pi: in a pane, in TUI mode, it fires the event
// named on the second line ("subagent_start" with the rest of the input as its task, or
// "ui_prompt_start" with it as the prompt's title), then shuts down, which waits for the
// reports.
import { createRequire } from "node:module";
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { pathToFileURL } from "node:url";

const require = createRequire(process.argv[2] + "/");
const ts = require("typescript");
const input = readFileSync(0, "utf8");
const at = input.indexOf("\n");
const file = input.slice(0, at);
const at2 = input.indexOf("\n", at + 1);
const event = input.slice(at + 1, at2);
const text = input.slice(at2 + 1);
const js = ts.transpileModule(readFileSync(file, "utf8"), {
  compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
}).outputText;
const out = join(dirname(file), "run-extension.mjs");
writeFileSync(out, js);
process.env.KELVO_ENV = "1";
const { default: extension } = await import(pathToFileURL(out).href);
const on = {};
extension({ mode: "tui", session: { id: "s1", file: "" }, busy: true, on: (ev, fn) => { on[ev] = fn; } });
if (event === "ui_prompt_start") on.ui_prompt_start({ kind: "confirm", title: text });
else on.subagent_start({ toolCallId: "c1", type: "worker", task: text });
await on.shutdown();
console.log("done");
