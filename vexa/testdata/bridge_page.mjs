// Runs the injected bridge script (standard input) in jsdom pages with a fake message
// handler, and prints "ok" or the failed checks, one a line.
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";

const require = createRequire(process.argv[2] + "/node_modules/");
const { JSDOM } = require("jsdom");
const script = readFileSync(0, "utf8");
const SECRET = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const failures = [];
function check(ok, what) { if (!ok) failures.push(what); }
const tick = () => new Promise((r) => setTimeout(r, 0));

// A canvas context that takes colours as a browser's does, for the theme-colour checks.
function fakeCanvas(window) {
  const named = { red: "#ff0000", white: "#ffffff", black: "#000000", rebeccapurple: "#663399" };
  window.HTMLCanvasElement.prototype.getContext = function () {
    let style = "#000000";
    return {
      get fillStyle() { return style; },
      set fillStyle(v) {
        v = String(v).trim().toLowerCase();
        if (named[v]) style = named[v];
        else if (/^#[0-9a-f]{6}$/.test(v)) style = v;
        else if (/^#[0-9a-f]{3}$/.test(v)) style = "#" + [...v.slice(1)].map((c) => c + c).join("");
        else if (/^rgba?\(/.test(v)) style = v.replace(/\s+/g, "").replace(/,/g, ", ");
      },
      clearRect() {}, fillRect() {},
      getImageData() { return { data: [1, 2, 3, 4] }; },
    };
  };
}

async function page(html, { handler = true, config = {}, answer = null } = {}) {
  const dom = new JSDOM(html, { runScripts: "outside-only", pretendToBeVisual: true });
  const w = dom.window;
  const posted = [];
  if (handler) {
    w.webkit = { messageHandlers: { vexa: { postMessage(m) { posted.push(m); return answer ? answer(w) : undefined; } } } };
  }
  fakeCanvas(w);
  w.matchMedia = (q) => ({ matches: q === "screen", addEventListener() {} });
  const cfg = Object.assign({ platform: "linux", windowId: 3, version: "0.7.4", secret: SECRET, locale: "en", dir: "ltr" }, config);
  w.eval(script.slice(0, script.lastIndexOf("})(")) + "})(" + JSON.stringify(cfg) + ");");
  const messages = () => posted.map((m) => {
    if (!m.startsWith(SECRET)) return { bad: m };
    return JSON.parse(m.slice(SECRET.length));
  });
  // The document finishes parsing in a later task.
  while (w.document.readyState === "loading") await tick();
  return { dom, w, posted, messages };
}

// Install, once, and only with a transport.
{
  const p = await page("<!doctype html><p>x");
  check(p.w.vexa && p.w.vexa.windowId === 3 && p.w.vexa.platform === "linux", "the global is set");
  check(Object.keys(p.w).includes("vexa") && !Object.keys(p.w).includes("__vexa"), "vexa enumerable, __vexa not");
  check(p.messages().some((m) => m.t === "dom-ready"), "dom-ready posted");
  const before = p.posted.length;
  p.w.eval(script);
  check(p.posted.length === before, "a second injection does nothing");
  const none = await page("<p>x", { handler: false });
  check(none.w.vexa === undefined, "no transport, no global");
}

// Calls: the exact prefix, replies, foreign tokens, errors; a page that wraps the
// transport and JSON.stringify afterwards never sees the secret.
{
  const p = await page("<p>x");
  const seen = [];
  const h = p.w.webkit.messageHandlers.vexa;
  const original = h.postMessage;
  h.postMessage = function (m) { seen.push(m); return original.call(this, m); };
  const origStringify = p.w.JSON.stringify;
  p.w.JSON.stringify = function (v) { seen.push("stringify"); return origStringify(v); };
  const call = p.w.vexa.call("svc.Add", 1, "two");
  const raw = p.posted[p.posted.length - 1];
  check(raw.startsWith(SECRET + '{"t":"call","id":1,"k":"'), "call prefix: " + raw);
  check(seen.length === 0, "the page's wrappers saw nothing");
  const msg = JSON.parse(raw.slice(SECRET.length));
  p.w.__vexa.receive({ t: "reply", id: 1, k: "other", ok: true, v: 9 });
  p.w.__vexa.receive([{ t: "reply", id: 1, k: msg.k, ok: true, v: 3 }]);
  check((await call) === 3, "reply resolves");
  const failed = p.w.vexa.call("svc.Fail");
  p.w.__vexa.receive({ t: "reply", id: 2, k: msg.k, ok: false, e: "no" });
  const err = await failed.catch((e) => e);
  check(err.name === "CallError" && err.method === "svc.Fail" && err.message === "no", "CallError");
  const unknown = p.w.vexa.call("svc.X");
  p.w.__vexa.receive({ t: "reply", id: 3, k: msg.k, ok: false });
  check((await unknown.catch((e) => e)).message === "unknown error", "unknown error");
  const wm = p.w.vexa.window.setTitle("T");
  const last = JSON.parse(p.posted[p.posted.length - 1].slice(SECRET.length));
  check(last.m === "vexa:window.SetTitle" && last.a[0] === "T", "window service");
  void wm;
}

// Answers to the bridge's messages: call replies come as the text of the error the engine
// rejects with; a null answer and the engine's own errors carry nothing.
{
  const answers = [];
  const p = await page("<p>x", { answer: (w) => (answers.length ? answers.shift()(w) : w.Promise.resolve(null)) });
  const first = p.w.vexa.call("svc.A");
  await tick();
  const k = JSON.parse(p.posted[p.posted.length - 1].slice(SECRET.length)).k;
  const reply = (id, v) => JSON.stringify({ t: "reply", id, k, ok: true, v });
  answers.push((w) => w.Promise.reject(new w.Error("[" + reply(1, "a") + "," + reply(2, "b") + "]")));
  const second = p.w.vexa.call("svc.B");
  check((await first) === "a" && (await second) === "b", "replies in an answer's error text");
  answers.push((w) => w.Promise.reject(new w.Error("the handler is gone")));
  const third = p.w.vexa.call("svc.C");
  await tick();
  p.w.__vexa.receive({ t: "reply", id: 3, k, ok: true, v: "c" });
  check((await third) === "c", "the engine's own error is no answer");
}

// Channels.
{
  const p = await page("<p>x");
  const ch = p.w.vexa.channel();
  const first = p.w.vexa.call("svc.Stream", ch);
  const sent = JSON.parse(p.posted[p.posted.length - 1].slice(SECRET.length));
  check(sent.a[0] === 1, "a channel travels as its id");
  const again = await p.w.vexa.call("svc.Other", ch).catch((e) => e);
  check(again.message === "vexa: a channel can be passed to one call, before it is closed", "one call per channel");
  const closed = p.w.vexa.channel();
  closed.close();
  check((await p.w.vexa.call("svc.Other", closed).catch((e) => e)) instanceof p.w.Error, "a closed channel is refused");
  p.w.__vexa.receive([{ t: "chan", c: 1, k: sent.k, p: "a" }, { t: "chan", c: 1, k: sent.k, a: 1, p: "b" }]);
  p.w.__vexa.receive({ t: "chan", c: 1, k: "foreign", p: "x" });
  const got = [];
  const acks = () => p.messages().filter((m) => m.t === "chan-ack");
  check(acks().length === 0, "queued messages wait for their ack");
  ch.onmessage = (v) => got.push(v);
  check(got.join() === "a,b", "queued messages in order: " + got.join());
  check(acks().length === 1 && acks()[0].n === 2 && acks()[0].c === 1, "the one that asked is acknowledged");
  let closedCalls = 0;
  ch.onclose = () => closedCalls++;
  p.w.__vexa.receive({ t: "reply", id: 1, k: sent.k, ok: true, v: null });
  await first;
  check(ch.closed && closedCalls === 1, "a reply ends the call's channels");
  // Iteration, and closing from the page.
  const it = p.w.vexa.channel();
  p.w.vexa.call("svc.Iter", it);
  const s2 = JSON.parse(p.posted[p.posted.length - 1].slice(SECRET.length));
  p.w.__vexa.receive({ t: "chan", c: s2.a[0], k: s2.k, p: 1 });
  const values = [];
  for await (const v of it) {
    values.push(v);
    break;
  }
  check(values[0] === 1 && it.closed, "iteration ends by closing");
  check(p.messages().some((m) => m.t === "chan-close" && m.c === s2.a[0]), "chan-close posted");
}

// Events: listeners, once, locale.
{
  const p = await page("<p>x");
  const heard = [];
  p.w.vexa.on("vexa:locale", (e) => heard.push(e.locale));
  p.w.vexa.once("tick", () => heard.push("once"));
  let threw = false;
  try { p.w.vexa.on("x", 5); } catch (e) { threw = e instanceof p.w.TypeError && e.message === "listener must be a function"; }
  check(threw, "a listener must be a function");
  p.w.__vexa.receive({ t: "event", n: "vexa:locale", p: { locale: "en", dir: "ltr" } });
  p.w.__vexa.receive({ t: "event", n: "vexa:locale", p: { locale: "ar", dir: "rtl" } });
  p.w.__vexa.receive([{ t: "event", n: "tick", p: 1 }, { t: "event", n: "tick", p: 2 }]);
  check(heard.join() === "ar,once", "locale and once: " + heard.join());
  check(p.w.vexa.locale === "ar" && p.w.vexa.dir === "rtl", "locale stored");
  p.w.__vexa.receive({ t: "event", n: "vexa:preferences", p: { accent: "#112233", textScale: 1.5 } });
  check(p.w.vexa.preferences.accent === "#112233" && Object.isFrozen(p.w.vexa.preferences), "preferences stored");
}

// Theme colours: resolution, media queries ignored while they do not match.
{
  const cases = [
    ['<meta name="theme-color" content="#ABCDEF">', "#abcdefff"],
    ['<meta name="Theme-Color" content="red">', "#ff0000ff"],
    ['<meta name="theme-color" content="rgba(10, 20, 30, 0.5)">', "#0a141e80"],
    ['<meta name="theme-color" content="nonsense">', ""],
    ['<meta name="theme-color" content="">', ""],
    ['<meta name="theme-color" content="#fff" media="print"><meta name="theme-color" content="#000">', "#000000ff"],
    ['<meta name="theme-color" content="#fff" media="screen"><meta name="theme-color" content="#000">', "#ffffffff"],
  ];
  for (const [head, want] of cases) {
    const p = await page("<!doctype html><head>" + head + "</head><body>x</body>");
    const colors = p.messages().filter((m) => m.t === "theme-color").map((m) => m.v);
    check(colors.length === 1 && colors[0] === want, head + " gave " + JSON.stringify(colors));
  }
  const p = await page('<!doctype html><head><meta name="theme-color" content="#000"></head><body>x</body>');
  p.w.document.querySelector("meta").setAttribute("content", "#ffffff");
  await tick();
  const colors = p.messages().filter((m) => m.t === "theme-color").map((m) => m.v);
  check(colors.join() === "#000000ff,#ffffffff", "a changed colour is reported: " + colors.join());
}

// Escape, and drag regions.
{
  const p = await page('<p id="bar" style="--app-region: drag">bar</p><button style="--app-region: drag">b</button>');
  p.w.document.dispatchEvent(new p.w.KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
  const prevented = new p.w.KeyboardEvent("keydown", { key: "Escape", bubbles: true, cancelable: true });
  p.w.document.addEventListener("keydown", (e) => e.preventDefault(), { once: true });
  await tick();
  p.w.document.dispatchEvent(prevented);
  await tick();
  check(p.messages().filter((m) => m.t === "escape").length === 1, "Escape reported unless prevented");
  p.w.document.getElementById("bar").dispatchEvent(new p.w.MouseEvent("mousedown", { button: 0, detail: 1, bubbles: true, cancelable: true }));
  p.w.document.querySelector("button").dispatchEvent(new p.w.MouseEvent("mousedown", { button: 0, detail: 1, bubbles: true }));
  check(p.messages().filter((m) => m.t === "drag").length === 1, "drag regions, not on controls");
}

// Find in page.
{
  const p = await page("<body><p>one Two one</p><script>one</script><p>ONE</p><p hidden>one</p></body>");
  // jsdom lays nothing out: hidden elements are the ones without boxes.
  p.w.Element.prototype.getClientRects = function () { return this.closest("[hidden]") ? [] : [{}]; };
  const r = p.w.__vexa.find("one", {});
  check(r.matches === 3 && r.active === 1, "find: " + JSON.stringify(r));
  const n = p.w.__vexa.find("one", { next: true, backward: true });
  check(n.active === 3, "backward wraps: " + JSON.stringify(n));
  const c = p.w.__vexa.find("ONE", { matchCase: true });
  check(c.matches === 1, "match case");
  check(p.w.__vexa.find("zzz", {}).matches === 0, "no match");
  p.w.__vexa.stopFind();
}

process.stdout.write(failures.length ? failures.join("\n") + "\n" : "ok\n");
