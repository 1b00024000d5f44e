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

// Runs one hook; resolves with its output (only kept when asked for) once it has exited. An
// abort of `signal` kills it, and one that came before it started keeps it from starting;
// either way it counts as no output, as does whatever a hook printed before its limit
// killed it.
function runHook(args, payload, limitMs, keepOutput, signal) {
  return new Promise((resolve) => {
    if (signal && signal.aborted) {
      resolve("");
      return;
    }
    let out = "";
    let child;
    try {
      child = spawn(KELVO, args, { stdio: ["pipe", keepOutput ? "pipe" : "ignore", "ignore"] });
    } catch {
      resolve("");
      return;
    }
    let aborted = false;
    const kill = () => {
      aborted = true;
      try { child.kill("SIGKILL"); } catch {}
    };
    const timer = setTimeout(kill, limitMs);
    if (signal) signal.addEventListener("abort", kill, { once: true });
    const done = (text) => {
      clearTimeout(timer);
      if (signal) signal.removeEventListener("abort", kill);
      resolve(aborted ? "" : text);
    };
    if (keepOutput) {
      child.stdout.on("data", (d) => {
        if (out.length < MAX_OUTPUT) out += String(d).slice(0, MAX_OUTPUT - out.length);
      });
    }
    child.on("error", () => done(""));
    child.on("close", () => done(out));
    try {
      child.stdin.on("error", () => {});
      child.stdin.end(JSON.stringify(payload));
    } catch {}
  });
}

function hookArgs(extra = []) {
  return ["agent-hook", HARNESS, "--integration", VERSION, ...extra];
}

// `options.reply(requestID, reply)`, when given, sends the answers to held requests in place of
// the routes below (opencode's version 2 terminal plugin has a route of its own). An event may
// come with an AbortSignal: its abort drops the reports not started yet and kills a held
// request's hook.
export async function KelvoAgentState(ctx, options = {}) {
  if (!inPane()) return {};
  const children = new Set();
  const calls = new Map();
  const usage = new Map();
  // Held requests still waiting for the person: request id -> the abort that ends its hook
  // and the signal it came with.
  const waiting = new Map();
  // One listener per signal, not one per request, ends the held requests that came with it.
  const linked = new WeakSet();
  const link = (signal) => {
    if (!signal || linked.has(signal)) return;
    linked.add(signal);
    signal.addEventListener("abort", () => {
      for (const w of waiting.values()) if (w.signal === signal) w.over.abort();
    }, { once: true });
  };
  let chain = Promise.resolve();
  let turnEnded = false;

  // Reports start one at a time in event order.
  const report = (payload, signal) => {
    chain = chain.then(() => runHook(hookArgs(), payload, REPORT_LIMIT_MS, false, signal)).catch(() => {});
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
    if (options.reply) {
      await options.reply(id, reply);
      return;
    }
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

  const held = (props, signal) => {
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
    // The agent ending its request (an abort, or its own answer) ends the wait for ours.
    const over = new AbortController();
    if (signal && signal.aborted) over.abort();
    link(signal);
    waiting.get(props.id)?.over.abort();
    const mine = { over, signal };
    waiting.set(props.id, mine);
    // Takes its place in the order only for its start; later reports do not wait.
    chain = chain.then(() => {
      runHook(hookArgs(), payload, HELD_LIMIT_MS, true, over.signal).then((out) => {
        if (waiting.get(props.id) === mine) waiting.delete(props.id);
        if (over.signal.aborted) return;
        let reply;
        try { reply = JSON.parse(out); } catch { return; }
        if (!reply || !["once", "always", "reject"].includes(reply.reply)) return;
        answer(props.id, reply).catch(() => {});
      });
    });
  };

  const plain = new Set([
    "chat.message", "session.created", "session.idle", "session.deleted",
    "permission.replied", "question.replied", "question.rejected",
  ]);

  return {
    event: async ({ event, signal }) => {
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
          report(payload, signal);
          if (status === "idle") endTurn(sid);
        } else if (event.type === "session.idle") {
          report(payload, signal);
          endTurn(sid);
        } else if (event.type === "permission.asked" && p.id) {
          held(p, signal);
        } else if (event.type === "permission.updated") {
          payload.title = p.title || "";
          report(payload, signal);
        } else if (event.type === "question.asked") {
          payload.title = p.title || (p.questions && p.questions[0] && p.questions[0].question) || "";
          report(payload, signal);
        } else if (event.type === "session.error") {
          const e = p.error || {};
          payload.error = e.name || e.message || "";
          report(payload, signal);
        } else if (plain.has(event.type)) {
          if (event.type === "permission.replied") {
            waiting.get(p.requestID || p.permissionID || p.id)?.over.abort();
          }
          report(payload, signal);
        }
      } catch {}
    },
    "tool.execute.before": async (input, output) => {
      try {
        if (children.has(input.sessionID)) return;
        remember(calls, input.callID, { tool: input.tool, args: output && output.args }, MAX_CALLS);
        report({ hook_event_name: "tool.execute.before", session_id: input.sessionID || "", tool: input.tool }, input.signal);
      } catch {}
    },
  };
}
