// Runs the installed opencode plugin against a stand-in for opencode, by the script on
// standard input: a JSON object with "plugins" (the installed plugins folder), "entry"
// ("tui" for the version 2 terminal plugin, "reporter" for the shared reporter alone),
// "sessions" (what the stand-in tells of each session id) and "steps", each one of
//   {"event": {"type": ..., "properties": {...}}}  an event of opencode's,
//   {"started": N}                                 waits until N hooks have been started,
//   {"closed": N}                                  waits until N hooks have closed their output,
//   {"release": FIFO}                              writes a line into a named pipe,
//   {"advance": MS}                                fires at once the plugin's timers that would
//                                                  come due within MS;
// and then waits for every hook to exit. Prints one JSON object: "replies", the answers sent
// to opencode through any of its routes, and "killed", how many hooks were killed.
import { createRequire, syncBuiltinESMExports } from "node:module";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const script = JSON.parse(readFileSync(0, "utf8"));

// Every hook the plugin starts, until it has exited.
const childProcess = createRequire(import.meta.url)("node:child_process");
const spawn = childProcess.spawn;
const live = new Set();
let started = 0;
let closed = 0;
let killed = 0;
let changed = () => {};
childProcess.spawn = (...args) => {
  const child = spawn(...args);
  live.add(child);
  started++;
  changed();
  child.stdout?.on("end", () => {
    closed++;
    setImmediate(() => changed());
  });
  child.on("close", (_code, signal) => {
    live.delete(child);
    if (signal === "SIGKILL") killed++;
    setImmediate(() => changed());
  });
  return child;
};
syncBuiltinESMExports();

// The plugin's timers, so that a step can let their time pass at once; the runner's own
// deadlines use the real ones.
const realSetTimeout = globalThis.setTimeout;
const realClearTimeout = globalThis.clearTimeout;
const timers = new Map();
globalThis.setTimeout = (fn, ms, ...args) => {
  const handle = realSetTimeout(() => {
    timers.delete(handle);
    fn(...args);
  }, ms);
  timers.set(handle, { at: Date.now() + (Number(ms) || 0), fire: () => fn(...args) });
  return handle;
};
globalThis.clearTimeout = (handle) => {
  timers.delete(handle);
  realClearTimeout(handle);
};

// Resolves once test(hooks running) holds; a hook that never ends fails the run instead of
// holding it for ever.
function until(test) {
  return new Promise((resolve, reject) => {
    const give = realSetTimeout(() => {
      for (const c of live) c.kill("SIGKILL");
      reject(new Error(`still ${live.size} hooks running`));
    }, 30000);
    const check = () => setImmediate(() => {
      if (test(live.size)) {
        changed = () => {};
        realClearTimeout(give);
        resolve();
      } else {
        changed = check;
      }
    });
    check();
  });
}

const replies = [];
const note = (route) => async (body) => { replies.push(route + " " + JSON.stringify(body)); };
let listener = () => {};
const api = {
  client: {
    session: { get: async ({ sessionID }) => (script.sessions || {})[sessionID] || {} },
    permission: { reply: note("permission.reply") },
    _client: { post: note("post") },
    postSessionIdPermissionsPermissionId: note("session"),
  },
  event: { on: (fn) => { listener = fn; } },
};

process.env.KELVO_ENV = "1";
let deliver;
if (script.entry === "tui") {
  const { default: plugin } = await import(pathToFileURL(join(script.plugins, "kelvo-agent-state", "tui.js")).href);
  await plugin.tui(api);
  deliver = async (e) => listener(e);
} else {
  const { KelvoAgentState } = await import(pathToFileURL(join(script.plugins, "kelvo-agent-state.js")).href);
  const hooks = await KelvoAgentState(api);
  deliver = (e) => hooks.event({ event: e });
}
for (const step of script.steps) {
  if (step.event) await deliver(step.event);
  if (step.started) await until(() => started >= step.started);
  if (step.closed) await until(() => closed >= step.closed);
  if (step.release) writeFileSync(step.release, "go\n");
  if (step.advance) {
    const end = Date.now() + step.advance;
    for (const [handle, t] of [...timers]) {
      if (t.at > end) continue;
      timers.delete(handle);
      realClearTimeout(handle);
      t.fire();
    }
  }
}
await until((n) => n === 0);
console.log(JSON.stringify({ replies, killed }));
