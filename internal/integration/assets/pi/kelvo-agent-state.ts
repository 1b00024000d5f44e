// installed by kelvo
// kelvo manages this file: "kelvo integration install __KELVO_HARNESS__" overwrites it and
// "kelvo integration uninstall __KELVO_HARNESS__" removes it. Put your own plugins beside it
// rather than editing it.
// KELVO_INTEGRATION_ID=__KELVO_HARNESS__
// KELVO_INTEGRATION_VERSION=__KELVO_VERSION__
//
// Reports __KELVO_NAME__'s session, turns, prompts and subagents to the kelvo pane it runs in,
// in TUI mode only. The agent's extension interface is only sketched here.

import { Buffer } from "node:buffer";
import { spawn, type ChildProcess } from "node:child_process";
import { closeSync, openSync, readSync, watch } from "node:fs";
import { dirname, basename, join } from "node:path";
import { fileURLToPath } from "node:url";

const KELVO = __KELVO_COMMAND__;
const HARNESS = "__KELVO_HARNESS__";
const VERSION = "__KELVO_VERSION__";
const MAX_QUEUE = 32;
const LIMIT_MS = 2000;
const MAX_REPORT = 64 * 1024;
const SHUTDOWN_MS = 1000;
const POLL_MS = 2000;
const MAX_STATUS = 64 * 1024;

type Report = { key: string; body: string };
// A background or workflow run of the subagent extension: its row's id, the status file it
// writes, the last tool and path read there, and for a workflow child its parent and step.
type Run = {
  agentId: string;
  agent: string;
  statusFile: string;
  seen: string;
  timer: ReturnType<typeof setInterval> | null;
  parent: string;
  step: number | null;
};

function inPane(): boolean {
  return process.env.KELVO_ENV === "1" || !!process.env.KELVO_AGENT;
}

// A subagent's text as the pane shows it: its first line, at most 200 characters.
function line(text: unknown): string {
  return Array.from(String(text ?? "").split("\n")[0]).slice(0, 200).join("");
}

function fgId(callId: string): string {
  return "fg:" + callId.replace(/[^A-Za-z0-9_.:@-]/g, "_").slice(0, 125);
}

// A small file's text, or null when it is missing, unreadable or larger than max bytes.
function readSmall(path: string, max: number): string | null {
  let fd = -1;
  try {
    fd = openSync(path, "r");
    const buf = Buffer.alloc(max + 1);
    let got = 0;
    for (;;) {
      const n = readSync(fd, buf, got, buf.length - got, null);
      if (n <= 0) break;
      got += n;
      if (got > max) return null;
    }
    return buf.subarray(0, got).toString("utf8");
  } catch {
    return null;
  } finally {
    if (fd >= 0) try { closeSync(fd); } catch {}
  }
}

function readJSON(path: string): any {
  const text = readSmall(path, MAX_STATUS);
  if (text === null) return null;
  try { return JSON.parse(text); } catch { return null; }
}

// The subagent extension keeps its settings in "config.json" of its folder beside this file;
// runs go to the background unless it says "background": false.
function backgroundByDefault(): boolean {
  try {
    const config = readJSON(join(dirname(fileURLToPath(import.meta.url)), "subagent", "config.json"));
    return !(config && config.background === false);
  } catch {
    return true;
  }
}

export default function kelvoAgentState(pi: any): void {
  if (!inPane() || (pi.mode && pi.mode !== "tui")) return;
  const queue: Report[] = [];
  let running: ChildProcess | null = null;
  let last = "";
  let idle = () => {};
  const background = backgroundByDefault();
  // Background and workflow runs by the extension's run id.
  const runs = new Map<string, Run>();

  const pump = () => {
    if (running || !queue.length) {
      if (!running) idle();
      return;
    }
    const r = queue.shift()!;
    try {
      const child = spawn(KELVO, ["agent-hook", HARNESS, "--integration", VERSION], { stdio: ["pipe", "ignore", "ignore"] });
      running = child;
      const timer = setTimeout(() => { try { child.kill("SIGKILL"); } catch {} }, LIMIT_MS);
      const done = () => { clearTimeout(timer); running = null; pump(); };
      child.on("error", done);
      child.on("close", done);
      child.stdin.on("error", () => {});
      child.stdin.end(r.body);
    } catch {
      running = null;
      pump();
    }
  };

  const send = (event: string, fields: Record<string, unknown>, key = "") => {
    const s = pi.session || {};
    const payload: Record<string, unknown> = { hook_event_name: event, session_id: s.id || "", transcript_path: s.file || "", ...fields };
    if (s.leaf) payload.transcript_leaf = s.leaf;
    const body = JSON.stringify(payload);
    // The limit is in bytes, as the hook reads them; a string's length counts UTF-16 units.
    if (Buffer.byteLength(body, "utf8") > MAX_REPORT) return;
    if (key && queue.length && queue[queue.length - 1].key === key) {
      queue[queue.length - 1] = { key, body };
    } else {
      if (queue.length >= MAX_QUEUE) {
        const i = queue.findIndex((q) => q.key);
        queue.splice(i >= 0 ? i : 0, 1);
      }
      queue.push({ key, body });
    }
    pump();
  };

  const agentOf = (e: any): string => runs.get(String(e?.id || ""))?.agentId
    ?? ((e?.background ?? background) && e?.id ? String(e.id) : fgId(e?.toolCallId || ""));

  // A run's status file is read at most every POLL_MS for the tool it runs and the path it
  // works on; a change is reported as an update of its row.
  const follow = (id: string, agentId: string, e: any) => {
    const run: Run = {
      agentId,
      agent: String(e?.type || ""),
      statusFile: typeof e?.statusFile === "string" ? e.statusFile : "",
      seen: "",
      timer: null,
      parent: String(e?.parentId || ""),
      step: Number.isInteger(e?.step) ? e.step : null,
    };
    unfollow(id);
    runs.set(id, run);
    if (!run.statusFile) return;
    run.timer = setInterval(() => {
      const status = readJSON(run.statusFile);
      if (!status || typeof status !== "object") return;
      const tool = typeof status.tool === "string" ? status.tool : "";
      const path = typeof status.path === "string" ? status.path : "";
      const seen = tool + "\n" + path;
      if (seen === run.seen) return;
      run.seen = seen;
      send("subagent_update", { agent_id: run.agentId, tool, target: path }, "sub:" + id);
    }, POLL_MS);
    (run.timer as any)?.unref?.();
  };

  const unfollow = (id: string) => {
    const run = runs.get(id);
    if (run?.timer) clearInterval(run.timer);
    runs.delete(id);
  };

  const transcript = () => {
    const s = pi.session || {};
    const id = `${s.id}|${s.file}|${s.leaf}`;
    if (id === last) return;
    last = id;
    send("transcript_update", {}, "transcript");
  };

  try {
    const busy = () => !!pi.busy;
    pi.on("session_start", () => {
      send("session_start", { busy: busy() });
      const file = pi.session?.file;
      if (file) {
        try {
          watch(dirname(file), (_e, name) => { if (name === basename(file)) transcript(); });
        } catch {}
      }
    });
    pi.on("agent_start", () => send("agent_start", {}));
    pi.on("agent_end", () => { if (!busy()) send("agent_settled", {}); });
    pi.on("ui_prompt_start", (e: any) => send("ui_prompt_start", { kind: e?.kind || "", title: e?.title || "", busy: busy() }));
    pi.on("ui_prompt_end", (e: any) => send("ui_prompt_end", { kind: e?.kind || "", busy: busy() }));
    for (const ev of ["tree_change", "compaction", "turn_end"]) pi.on(ev, transcript);
    pi.on("subagent_start", (e: any) => {
      const id = String(e?.id || "");
      const run = !!id && (e?.workflow || !!e?.parentId || (e?.background ?? background));
      const agentId = run ? id : fgId(e?.toolCallId || "");
      send("subagent_start", { agent_id: agentId, agent_type: e?.type || "", text: line(e?.task) });
      if (run) follow(id, agentId, e);
    });
    pi.on("subagent_update", (e: any) => send("subagent_update", { agent_id: agentOf(e), tool: e?.tool || "", target: e?.target || "", text: line(e?.text), outcome: e?.outcome }, "sub:" + (e?.id || e?.toolCallId)));
    pi.on("subagent_stop", (e: any) => {
      const agentId = agentOf(e);
      const id = String(e?.id || "");
      if (runs.has(id)) unfollow(id);
      send("subagent_stop", { agent_id: agentId, text: e?.stopped ? "" : line(e?.summary || "done") });
      // A workflow's steps end with it.
      const results: any[] = Array.isArray(e?.results) ? e.results : [];
      for (const [childId, child] of [...runs]) {
        if (child.parent !== id || !id) continue;
        unfollow(childId);
        let result = child.step !== null ? results[child.step] : undefined;
        if (!result) result = results.find((r) => r && r.agent === child.agent);
        send("subagent_stop", { agent_id: child.agentId, text: e?.stopped ? "" : line(result?.summary || "done") });
      }
    });
    pi.on("shutdown", () => new Promise<void>((resolve) => {
      for (const id of [...runs.keys()]) unfollow(id);
      const t = setTimeout(() => {
        queue.length = 0;
        try { running?.kill("SIGKILL"); } catch {}
        resolve();
      }, SHUTDOWN_MS);
      idle = () => { clearTimeout(t); resolve(); };
      pump();
    }));
  } catch {}
}
