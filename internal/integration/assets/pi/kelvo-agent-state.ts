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
import { watch } from "node:fs";
import { dirname, basename } from "node:path";

const KELVO = __KELVO_COMMAND__;
const HARNESS = "__KELVO_HARNESS__";
const VERSION = "__KELVO_VERSION__";
const MAX_QUEUE = 32;
const LIMIT_MS = 2000;
const MAX_REPORT = 64 * 1024;
const SHUTDOWN_MS = 1000;

type Report = { key: string; body: string };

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

export default function kelvoAgentState(pi: any): void {
  if (!inPane() || (pi.mode && pi.mode !== "tui")) return;
  const queue: Report[] = [];
  let running: ChildProcess | null = null;
  let last = "";
  let idle = () => {};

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
    pi.on("subagent_start", (e: any) => send("subagent_start", { agent_id: e?.background ? e.id : fgId(e?.toolCallId || ""), agent_type: e?.type || "", text: line(e?.task) }));
    pi.on("subagent_update", (e: any) => send("subagent_update", { agent_id: e?.background ? e.id : fgId(e?.toolCallId || ""), tool: e?.tool || "", target: e?.target || "", text: line(e?.text), outcome: e?.outcome }, "sub:" + (e?.id || e?.toolCallId)));
    pi.on("subagent_stop", (e: any) => send("subagent_stop", { agent_id: e?.background ? e.id : fgId(e?.toolCallId || ""), text: e?.stopped ? "" : line(e?.summary || "done") }));
    pi.on("shutdown", () => new Promise<void>((resolve) => {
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
