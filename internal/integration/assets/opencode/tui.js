// installed by kelvo
// kelvo manages this file: "kelvo integration install __KELVO_HARNESS__" overwrites it and
// "kelvo integration uninstall __KELVO_HARNESS__" removes it. Put your own plugins beside it
// rather than editing it.
// KELVO_INTEGRATION_ID=__KELVO_HARNESS__
// KELVO_INTEGRATION_VERSION=__KELVO_VERSION__
//
// __KELVO_NAME__'s version 2 terminal plugin: translates the event stream of the session shown
// in this terminal into the reporter's events. The agent's plugin interface is only sketched.

import { KelvoAgentState } from "../kelvo-agent-state.js";

const MAX_SESSIONS = 64;
const MAX_REQUESTS = 256;

export default {
  id: "kelvo-agent-state",
  async tui(api) {
    const requests = new Map();
    // Answers go back through the version 2 permission interface, and only for requests still
    // open here: one forgotten since belongs to a session this terminal no longer shows.
    const reply = async (requestID, r) => {
      if (!requests.has(requestID)) return;
      await api.client.permission.reply({ requestID, reply: r.reply, message: r.message });
    };
    const hooks = await KelvoAgentState(api, { reply });
    if (!hooks.event) return;
    let shown = "";
    let queue = Promise.resolve();
    // Aborted when the shown session changes: what was pending for the old one is dropped.
    let work = new AbortController();
    const totals = new Map();
    const children = new Set();
    const feed = (type, properties) => hooks.event({ event: { type, properties }, signal: work.signal });
    const push = (fn) => { queue = queue.then(fn).catch(() => {}); };
    const track = (map, key, value, max) => {
      map.delete(key);
      map.set(key, value);
      while (map.size > max) map.delete(map.keys().next().value);
    };
    const usage = (sid, model, cost) => {
      track(totals, sid, { model, cost }, MAX_SESSIONS);
      return feed("message.updated", { info: { id: "session-total", role: "assistant", sessionID: sid, modelID: model, cost } });
    };

    const enter = async (sid) => {
      if (shown && shown !== sid) {
        work.abort();
        work = new AbortController();
        requests.clear();
        if (!sid) await feed("session.deleted", { sessionID: shown });
      }
      shown = sid;
      if (!sid) return;
      let s = {};
      try { s = (await api.client.session.get({ sessionID: sid })) || {}; } catch {}
      await feed("session.created", { sessionID: sid, info: { id: sid } });
      if (s.model || s.cost) await usage(sid, s.model || "", Number(s.cost) || 0);
      if (s.status === "failed") await feed("session.error", { sessionID: sid, error: { message: s.error || "" } });
      else if (s.status === "running" && !(s.permissions || []).length && !(s.forms || []).length) {
        await feed("session.status", { sessionID: sid, status: { type: "busy" } });
      }
      for (const p of s.permissions || []) {
        track(requests, p.id, p, MAX_REQUESTS);
        await feed("permission.asked", { ...p, sessionID: sid });
      }
      for (const f of s.forms || []) await feed("question.asked", { sessionID: sid, title: f.title || "" });
    };

    const onEvent = async (e) => {
      const p = e.properties || {};
      if (e.type === "route.changed") return enter(p.sessionID || "");
      const sid = p.sessionID || "";
      if (p.parentID) children.add(p.id);
      if (!shown || sid !== shown || children.has(sid)) return;
      switch (e.type) {
        case "execution.started": return feed("session.status", { sessionID: sid, status: { type: "busy" } });
        case "execution.succeeded":
        case "execution.interrupted": return feed("session.status", { sessionID: sid, status: { type: "idle" } });
        case "execution.failed": return feed("session.error", { sessionID: sid, error: { message: p.message || "" } });
        case "form.created": return feed("question.asked", { sessionID: sid, title: p.title || "" });
        case "form.replied": return feed("question.replied", { sessionID: sid });
        case "form.cancelled": return feed("question.rejected", { sessionID: sid });
        case "usage.updated": return usage(sid, p.model || "", Number(p.cost) || 0);
        case "permission.asked":
          if (requests.has(p.id)) return feed("permission.updated", { sessionID: sid, title: p.title || "" });
          track(requests, p.id, p, MAX_REQUESTS);
          if (p.tool && !p.tool.streaming) {
            await hooks["tool.execute.before"]({ sessionID: sid, tool: p.tool.name, callID: p.tool.callID, signal: work.signal }, { args: p.tool.input });
          }
          return feed("permission.asked", p);
        default:
      }
    };
    try {
      api.event.on((e) => push(() => onEvent(e)));
    } catch {}
  },
};
