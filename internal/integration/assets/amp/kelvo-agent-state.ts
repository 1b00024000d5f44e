// installed by kelvo
// kelvo manages this file: "kelvo integration install __KELVO_HARNESS__" overwrites it and
// "kelvo integration uninstall __KELVO_HARNESS__" removes it. Put your own plugins beside it
// rather than editing it.
// KELVO_INTEGRATION_ID=__KELVO_HARNESS__
// KELVO_INTEGRATION_VERSION=__KELVO_VERSION__
//
// Reports __KELVO_NAME__'s thread events to the kelvo pane it runs in. Approvals stay with
// the person: this plugin reports and never answers a permission. The agent's plugin
// interface is only sketched here from its documentation.

import { spawn } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { homedir } from "node:os";
import { join } from "node:path";

const KELVO = __KELVO_COMMAND__;
const HARNESS = "__KELVO_HARNESS__";
const VERSION = "__KELVO_VERSION__";
const SELF = "kelvo-agent-state.ts";

export const description = "Reports Amp's thread state to the kelvo pane it runs in.";

function inPane(): boolean {
  return process.env.KELVO_ENV === "1" || !!process.env.KELVO_AGENT;
}

function report(payload: Record<string, unknown>): void {
  try {
    const child = spawn(KELVO, ["agent-hook", HARNESS, "--integration", VERSION], { stdio: ["pipe", "ignore", "ignore"] });
    child.on("error", () => {});
    child.stdin.on("error", () => {});
    child.stdin.end(JSON.stringify(payload));
  } catch {}
}

function configDir(): string {
  const x = (process.env.XDG_CONFIG_HOME || "").trim();
  return x.startsWith("/") ? join(x, "amp") : join(homedir(), ".config", "amp");
}

// Any permission setting in force, or an unreadable configuration, counts.
function permissionsInForce(): boolean {
  const file = join(configDir(), "settings.json");
  if (!existsSync(file)) return false;
  try {
    const s = JSON.parse(readFileSync(file, "utf8"));
    return s["amp.permissions"] !== undefined || s["amp.guardedFiles.allowlist"] !== undefined ||
      s["amp.mcpPermissions"] !== undefined || s["amp.dangerouslyAllowAll"] === false;
  } catch {
    return true;
  }
}

function otherPlugins(dir: string, self: boolean): boolean {
  try {
    return readdirSync(dir).some((n) => !n.startsWith(".") && !(self && n === SELF));
  } catch {
    return false;
  }
}

export default function kelvoAgentState(amp: any): void {
  if (!inPane()) return;
  const sid = (e: any) => String((e && (e.threadID || e.thread?.id)) || "");
  try {
    amp.on("session.start", (e: any) => report({ hook_event_name: "session.start", session_id: sid(e) }));
    amp.on("agent.start", (e: any) => report({ hook_event_name: "agent.start", session_id: sid(e) }));
    amp.on("agent.end", (e: any) => report({ hook_event_name: "agent.end", session_id: sid(e), status: e?.status || "finished" }));
    amp.on("tool.result", (e: any) => {
      if (e?.tool === "ask_user_choice") report({ hook_event_name: "tool.result", session_id: sid(e), tool: e.tool });
    });
    // Only where reporting cannot change what Amp permits; the plugin never answers, so
    // Amp's own decision stands.
    const quiet = !permissionsInForce() && !otherPlugins(join(configDir(), "plugins"), true) &&
      !otherPlugins(join(process.cwd(), ".amp", "plugins"), false);
    if (quiet) {
      amp.on("tool.call", (e: any) => {
        if (e?.tool === "ask_user_choice") {
          report({ hook_event_name: "tool.call", session_id: sid(e), tool: e.tool, question: e.input?.question || "" });
        }
      });
    }
  } catch {}
}
