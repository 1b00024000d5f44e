// Runs the installed Pi extension (typescript's folder in argv[2]) against a stand-in for Pi
// on a clock of its own, by the script on standard input: a JSON object with "file", the
// extension, and "steps", each one of
//   {"on": EVENT, "event": {...}}  fires the extension's handler of EVENT,
//   {"write": PATH, "text": TEXT}  writes a file,
//   {"advance": MS}                moves the clock on, firing the timers that come due;
// and then shuts it down, which waits for the reports. After every step the hooks that it
// started have exited. Prints "done".
import { createRequire, syncBuiltinESMExports } from "node:module";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { pathToFileURL } from "node:url";

const require = createRequire(process.argv[2] + "/");
const ts = require("typescript");
const script = JSON.parse(readFileSync(0, "utf8"));

// Every hook the extension starts, until it has exited.
const childProcess = createRequire(import.meta.url)("node:child_process");
const spawn = childProcess.spawn;
const live = new Set();
let wake = () => {};
childProcess.spawn = (...args) => {
  const child = spawn(...args);
  live.add(child);
  child.on("close", () => {
    live.delete(child);
    setImmediate(() => wake());
  });
  return child;
};
syncBuiltinESMExports();

// Resolves once no hook runs and none follows at once.
function settle() {
  return new Promise((resolve) => {
    const check = () => setImmediate(() => {
      if (live.size === 0) {
        wake = () => {};
        resolve();
      } else {
        wake = check;
      }
    });
    check();
  });
}

// The clock the extension's timers run on.
let now = 0;
let nextTimer = 1;
const timers = new Map();
const handle = (id) => ({ id, unref() { return this; }, ref() { return this; }, hasRef: () => false, [Symbol.toPrimitive]: () => id });
const add = (fn, ms, every, args) => {
  const id = nextTimer++;
  timers.set(id, { at: now + Math.max(0, Number(ms) || 0), fn, every, args });
  return handle(id);
};
const clear = (h) => { timers.delete(typeof h === "object" && h ? h.id : h); };
globalThis.setTimeout = (fn, ms, ...args) => add(fn, ms, 0, args);
globalThis.setInterval = (fn, ms, ...args) => add(fn, ms, Math.max(1, Number(ms) || 0), args);
globalThis.clearTimeout = clear;
globalThis.clearInterval = clear;

async function advance(ms) {
  const end = now + ms;
  for (;;) {
    let due = null;
    for (const [id, t] of timers) {
      if (t.at <= end && (due === null || t.at < timers.get(due).at)) due = id;
    }
    if (due === null) break;
    const t = timers.get(due);
    now = t.at;
    if (t.every) t.at += t.every;
    else timers.delete(due);
    t.fn(...t.args);
    await settle();
  }
  now = end;
}

const js = ts.transpileModule(readFileSync(script.file, "utf8"), {
  compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
}).outputText;
const out = join(dirname(script.file), "run-extension.mjs");
writeFileSync(out, js);
process.env.KELVO_ENV = "1";
const { default: extension } = await import(pathToFileURL(out).href);
const on = {};
extension({ mode: "tui", session: { id: "s1", file: "" }, busy: true, on: (ev, fn) => { on[ev] = fn; } });
for (const step of script.steps) {
  if (step.on) await on[step.on](step.event);
  if (step.write) {
    mkdirSync(dirname(step.write), { recursive: true });
    writeFileSync(step.write, step.text);
  }
  if (step.advance) await advance(step.advance);
  await settle();
}
await on.shutdown();
console.log("done");
