// installed by kelvo
// kelvo manages this file: "kelvo integration install __KELVO_HARNESS__" overwrites it and
// "kelvo integration uninstall __KELVO_HARNESS__" removes it. Put your own plugins beside it
// rather than editing it.
// KELVO_INTEGRATION_ID=__KELVO_HARNESS__
// KELVO_INTEGRATION_VERSION=__KELVO_VERSION__
//
// Reports __KELVO_NAME__'s session events to the kelvo pane it runs in by running
// "kelvo agent-hook" with one JSON object on standard input. The agent's plugin interface is
// only sketched here from its documentation; every call is guarded so that a change there
// silences the reporter instead of disturbing the agent.

import { spawn } from "node:child_process";

const KELVO = __KELVO_COMMAND__;
const HARNESS = "__KELVO_HARNESS__";
const VERSION = "__KELVO_VERSION__";
const REPORT_LIMIT_MS = 5000;
const HELD_LIMIT_MS = 310000;
const MAX_OUTPUT = 65536;
const MAX_CALLS = 256;
const MAX_SESSIONS = 64;

function inPane() {
  return process.env.KELVO_ENV === "1" || !!process.env.KELVO_AGENT;
}

// Runs one hook; resolves with its output (only kept when asked for) once it has exited.
function runHook(args, payload, limitMs, keepOutput) {
  return new Promise((resolve) => {
    let out = "";
    let child;
    try {
      child = spawn(KELVO, args, { stdio: ["pipe", keepOutput ? "pipe" : "ignore", "ignore"] });
    } catch {
      resolve("");
      return;
    }
    const timer = setTimeout(() => {
      try { child.kill("SIGKILL"); } catch {}
    }, limitMs);
    if (keepOutput) {
      child.stdout.on("data", (d) => {
        if (out.length < MAX_OUTPUT) out += String(d).slice(0, MAX_OUTPUT - out.length);
      });
    }
    child.on("error", () => { clearTimeout(timer); resolve(""); });
    child.on("close", () => { clearTimeout(timer); resolve(out); });
    try {
      child.stdin.on("error", () => {});
      child.stdin.end(JSON.stringify(payload));
    } catch {}
  });
}

function hookArgs(extra = []) {
  return ["agent-hook", HARNESS, "--integration", VERSION, ...extra];
}

export async function KelvoAgentState(ctx) {
  if (!inPane()) return {};
  const children = new Set();
  const calls = new Map();
  const usage = new Map();
  let chain = Promise.resolve();
  let turnEnded = false;

  // Reports start one at a time in event order.
  const report = (payload) => {
    chain = chain.then(() => runHook(hookArgs(), payload, REPORT_LIMIT_MS, false)).catch(() => {});
  };

  const remember = (map, key, value, max) => {
    map.delete(key);
    map.set(key, value);
    while (map.size > max) map.delete(map.keys().next().value);
  };

  const sendUsage = (sid, turnEnd) => {
    const u = usage.get(sid);
    if (!u) return;
    const cost = [...u.costs.values()].reduce((a, b) => a + b, 0);
    const payload = { session_id: sid, modelID: u.model || "", cost };
    const args = ["agent-statusline", HARNESS, "--integration", VERSION];
    if (turnEnd) args.push("--turn-end");
    chain = chain.then(() => runHook(args, payload, REPORT_LIMIT_MS, false)).catch(() => {});
  };

  const noteUsage = (info) => {
    const sid = info.sessionID || "";
    const u = usage.get(sid) || { costs: new Map(), model: "", sent: "" };
    if (info.id) u.costs.set(info.id, Number(info.cost) || 0);
    if (info.modelID) u.model = info.modelID;
    remember(usage, sid, u, MAX_SESSIONS);
    const total = [...u.costs.values()].reduce((a, b) => a + b, 0);
    const key = u.model + "|" + Math.round(total * 100);
    if (key !== u.sent) {
      u.sent = key;
      sendUsage(sid, false);
    }
  };

  const endTurn = (sid) => {
    if (turnEnded) return;
    turnEnded = true;
    sendUsage(sid, true);
  };

  const answer = async (id, reply) => {
    const body = { reply: reply.reply, message: reply.message };
    const routes = [
      () => ctx.client._client.post({ url: `/permission/${id}/reply`, body }),
      () => ctx.client.permission.reply({ requestID: id, ...body }),
      () => ctx.client.postSessionIdPermissionsPermissionId({ path: { permissionID: id }, body: { response: body.reply } }),
    ];
    for (const route of routes) {
      try {
        await route();
        return;
      } catch {}
    }
  };

  const held = (props) => {
    const call = calls.get(props.callID || (props.tool && props.tool.callID)) || {};
    const payload = {
      hook_event_name: "permission.asked",
      session_id: props.sessionID || "",
      title: props.title || "",
      permission_id: props.id,
      permission: props.permission || props.type || "",
      always: props.always || props.patterns || [],
    };
    if (call.tool) payload.tool = call.tool;
    if (call.args) payload.tool_input = call.args;
    // Takes its place in the order only for its start; later reports do not wait.
    chain = chain.then(() => {
      runHook(hookArgs(), payload, HELD_LIMIT_MS, true).then((out) => {
        let reply;
        try { reply = JSON.parse(out); } catch { return; }
        if (!reply || !["once", "always", "reject"].includes(reply.reply)) return;
        answer(props.id, reply);
      });
    });
  };

  const plain = new Set([
    "chat.message", "session.created", "session.idle", "session.deleted",
    "permission.replied", "question.replied", "question.rejected",
  ]);

  return {
    event: async ({ event }) => {
      try {
        const p = event.properties || {};
        const info = p.info || {};
        const sid = p.sessionID || info.sessionID || info.id || "";
        if (info.parentID) children.add(info.id);
        if (children.has(sid)) return;
        if (event.type === "message.updated" && info.role === "assistant") {
          noteUsage(info);
          return;
        }
        const payload = { hook_event_name: event.type, session_id: sid };
        if (event.type === "session.status") {
          const status = (p.status && p.status.type) || "";
          payload.status = status;
          if (status === "retry") payload.retry_message = p.status.message || "";
          if (status === "busy" || status === "retry") turnEnded = false;
          report(payload);
          if (status === "idle") endTurn(sid);
        } else if (event.type === "session.idle") {
          report(payload);
          endTurn(sid);
        } else if (event.type === "permission.asked" && p.id) {
          held(p);
        } else if (event.type === "permission.updated") {
          payload.title = p.title || "";
          report(payload);
        } else if (event.type === "question.asked") {
          payload.title = p.title || (p.questions && p.questions[0] && p.questions[0].question) || "";
          report(payload);
        } else if (event.type === "session.error") {
          const e = p.error || {};
          payload.error = e.name || e.message || "";
          report(payload);
        } else if (plain.has(event.type)) {
          report(payload);
        }
      } catch {}
    },
    "tool.execute.before": async (input, output) => {
      try {
        if (children.has(input.sessionID)) return;
        remember(calls, input.callID, { tool: input.tool, args: output && output.args }, MAX_CALLS);
        report({ hook_event_name: "tool.execute.before", session_id: input.sessionID || "", tool: input.tool });
      } catch {}
    },
  };
}
