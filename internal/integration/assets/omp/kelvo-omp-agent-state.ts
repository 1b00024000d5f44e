// installed by kelvo
// kelvo manages this file: "kelvo integration install __KELVO_HARNESS__" overwrites it and
// "kelvo integration uninstall __KELVO_HARNESS__" removes it. Put your own plugins beside it
// rather than editing it.
// KELVO_INTEGRATION_ID=__KELVO_HARNESS__
// KELVO_INTEGRATION_VERSION=__KELVO_VERSION__
//
// Reports __KELVO_NAME__'s main agent to the kelvo pane it runs in, in TUI mode only. The
// agent's extension interface is only sketched here.

import { spawn } from "node:child_process";

const KELVO = __KELVO_COMMAND__;
const HARNESS = "__KELVO_HARNESS__";
const VERSION = "__KELVO_VERSION__";

function inPane(): boolean {
  return process.env.KELVO_ENV === "1" || !!process.env.KELVO_AGENT;
}

export default function kelvoOmpAgentState(omp: any): void {
  if (!inPane() || (omp.mode && omp.mode !== "tui") || omp.isSubagent) return;
  const send = (event: string, fields: Record<string, unknown> = {}) => {
    try {
      const s = omp.session || {};
      const child = spawn(KELVO, ["agent-hook", HARNESS, "--integration", VERSION], { stdio: ["pipe", "ignore", "ignore"] });
      child.on("error", () => {});
      child.stdin.on("error", () => {});
      child.stdin.end(JSON.stringify({ hook_event_name: event, session_id: s.id || "", transcript_path: s.file || "", ...fields }));
    } catch {}
  };
  try {
    omp.on("session_start", () => send("session_start", { busy: !!omp.busy }));
    omp.on("agent_start", () => send("agent_start"));
    omp.on("agent_end", (e: any) => { if (!e?.willContinue) send("agent_end"); });
    omp.on("tool_approval_requested", (e: any) => send("tool_approval_requested", { tool_name: e?.toolName || "", reason: e?.reason || "" }));
    omp.on("tool_approval_resolved", () => send("tool_approval_resolved"));
  } catch {}
}
