// The page side of the bridge. Runs once per document, at document start, inside a function
// whose parameter __VEXA_CONFIG__ is the window's configuration.
"use strict";
(function () {
  var win = window;
  var doc = document;
  if (Object.prototype.hasOwnProperty.call(win, "__vexa")) return;
  var cfg = __VEXA_CONFIG__ || {};

  // Own references taken now: page scripts that wrap these later never see the secret.
  var stringify = JSON.stringify;
  var parse = JSON.parse;
  var NativePromise = Promise;
  var then = Promise.prototype.then;
  var freeze = Object.freeze;
  var defineProperty = Object.defineProperty;
  var postRaw = null;
  var postWithFiles = null;
  var handler = win.webkit && win.webkit.messageHandlers && win.webkit.messageHandlers.vexa;
  if (handler && typeof handler.postMessage === "function") {
    var handlerPost = handler.postMessage;
    // The engine may answer a message with call replies (a JSON array) as the text of the
    // error it rejects with: plain text travels back without the engine's value encoding.
    // Other answers (null, the engine's own errors) carry nothing.
    var answered = function () {};
    var unanswered = function (e) {
      var text = e && e.message;
      if (typeof text === "string" && text.charCodeAt(0) === 91) receive(parse(text));
    };
    postRaw = function (text) {
      var r = handlerPost.call(handler, text);
      if (r instanceof NativePromise) then.call(r, answered, unanswered);
    };
  } else if (win.chrome && win.chrome.webview && typeof win.chrome.webview.postMessage === "function") {
    var host = win.chrome.webview;
    var hostPost = host.postMessage;
    var hostPostFiles = host.postMessageWithAdditionalObjects;
    postRaw = function (text) { hostPost.call(host, text); };
    if (typeof hostPostFiles === "function") {
      postWithFiles = function (text, files) { hostPostFiles.call(host, text, files); };
    }
  }
  if (!postRaw) return;
  var secret = String(cfg.secret || "");
  function post(msg) { postRaw(secret + stringify(msg)); }
  function quietly(msg) { try { post(msg); } catch (e) { /* reports may fail */ } }
  function later(fn) { setTimeout(fn, 0); }
  function rethrow(e) { later(function () { throw e; }); }

  var token = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var nextCall = 1;
  var nextChannel = 1;
  var pending = new Map();
  var channels = new Map();
  var listeners = new Map();
  var preferences = freeze({ accent: null, reduceMotion: false, reduceTransparency: false, highContrast: false, textScale: 1 });
  var locale = cfg.locale ? String(cfg.locale) : "en";
  var dir = cfg.dir === "rtl" ? "rtl" : "ltr";

  // --- calls ----------------------------------------------------------------------------
  function CallError(method, message) {
    var e = new Error(message || "unknown error");
    e.name = "CallError";
    e.method = method;
    return e;
  }

  function call(method) {
    var args = Array.prototype.slice.call(arguments, 1);
    return new Promise(function (resolve, reject) {
      var id = nextCall++;
      var passed = [];
      for (var i = 0; i < args.length; i++) {
        var ch = args[i] && args[i].__vexaChannel;
        if (!ch) continue;
        if (ch.id !== 0 || ch.closed) {
          for (var j = 0; j < passed.length; j++) {
            channels.delete(passed[j].id);
            passed[j].id = 0;
          }
          reject(new Error("vexa: a channel can be passed to one call, before it is closed"));
          return;
        }
        ch.id = nextChannel++;
        channels.set(ch.id, ch);
        passed.push(ch);
      }
      pending.set(id, { method: method, resolve: resolve, reject: reject, channels: passed });
      try {
        post({ t: "call", id: id, k: token, m: method, a: args });
      } catch (e) {
        pending.delete(id);
        for (var k = 0; k < passed.length; k++) channels.delete(passed[k].id);
        reject(e);
      }
    });
  }

  // --- channels -------------------------------------------------------------------------
  function makeChannel(onmessage) {
    var ch = { id: 0, closed: false, count: 0, queue: [], waiting: [], onmessage: null, onclose: null };
    function ack(m) {
      if (m.ack) quietly({ t: "chan-ack", c: ch.id, k: token, n: m.n });
    }
    function deliver(fn, m) {
      try { fn.call(api, m.value); } catch (e) { rethrow(e); }
    }
    function finishWaiting() {
      while (ch.waiting.length) ch.waiting.shift()({ value: undefined, done: true });
    }
    function closedNow() {
      if (typeof ch.onclose === "function") {
        try { ch.onclose.call(api); } catch (e) { rethrow(e); }
      }
    }
    ch.push = function (value, wantAck) {
      if (ch.closed) return;
      var m = { value: value, n: ++ch.count, ack: wantAck };
      if (typeof ch.onmessage === "function") {
        deliver(ch.onmessage, m);
        ack(m);
      } else if (ch.waiting.length) {
        ch.waiting.shift()({ value: value, done: false });
        ack(m);
      } else {
        ch.queue.push(m);
      }
    };
    ch.end = function () {
      if (ch.closed) return;
      ch.closed = true;
      channels.delete(ch.id);
      if (!ch.queue.length) finishWaiting();
      closedNow();
    };
    ch.close = function () {
      if (ch.closed) return;
      ch.closed = true;
      ch.queue = [];
      if (ch.id !== 0) quietly({ t: "chan-close", c: ch.id, k: token });
      channels.delete(ch.id);
      finishWaiting();
      closedNow();
    };
    var api = {};
    defineProperty(api, "__vexaChannel", { value: ch });
    defineProperty(api, "onmessage", {
      enumerable: true,
      get: function () { return ch.onmessage; },
      set: function (fn) {
        ch.onmessage = fn;
        if (typeof fn !== "function") return;
        while (ch.queue.length && ch.onmessage === fn) {
          var m = ch.queue.shift();
          deliver(fn, m);
          ack(m);
        }
        if (ch.closed && !ch.queue.length) finishWaiting();
      },
    });
    defineProperty(api, "onclose", {
      enumerable: true,
      get: function () { return ch.onclose; },
      set: function (fn) { ch.onclose = fn; },
    });
    defineProperty(api, "closed", { enumerable: true, get: function () { return ch.closed; } });
    api.close = function () { ch.close(); };
    api.toJSON = function () { return ch.id; };
    api[Symbol.asyncIterator] = function () {
      return {
        next: function () {
          if (ch.queue.length) {
            var m = ch.queue.shift();
            ack(m);
            return Promise.resolve({ value: m.value, done: false });
          }
          if (ch.closed) return Promise.resolve({ value: undefined, done: true });
          return new Promise(function (resolve) { ch.waiting.push(resolve); });
        },
        return: function () {
          ch.close();
          return Promise.resolve({ value: undefined, done: true });
        },
      };
    };
    if (typeof onmessage === "function") api.onmessage = onmessage;
    return api;
  }

  // --- events -----------------------------------------------------------------------------
  function on(name, listener) {
    if (typeof listener !== "function") throw new TypeError("listener must be a function");
    var set = listeners.get(name);
    if (!set) {
      set = new Set();
      listeners.set(name, set);
    }
    var entry = { fn: listener };
    set.add(entry);
    return function () { set.delete(entry); };
  }

  function once(name, listener) {
    if (typeof listener !== "function") throw new TypeError("listener must be a function");
    var off = on(name, function (p) {
      off();
      return listener.call(this, p);
    });
    return off;
  }

  function emit(name, payload) {
    var set = listeners.get(name);
    if (!set) return;
    var copy = Array.from(set);
    for (var i = 0; i < copy.length; i++) {
      try { copy[i].fn.call(runtime, payload); } catch (e) { rethrow(e); }
    }
  }

  function receiveOne(m) {
    if (!m || typeof m !== "object") return;
    if (m.t === "event") {
      if (m.n === "vexa:preferences") {
        preferences = freeze(Object.assign({}, m.p));
      } else if (m.n === "vexa:locale") {
        if (!m.p || typeof m.p.locale !== "string" || m.p.locale === locale) return;
        locale = m.p.locale;
        dir = m.p.dir === "rtl" ? "rtl" : "ltr";
      }
      emit(m.n, m.p);
    } else if (m.t === "chan") {
      if (m.k !== token) return;
      var ch = channels.get(m.c);
      if (!ch) return;
      if (m.end) ch.end();
      else ch.push(m.p, m.a === 1);
    } else if (m.t === "reply") {
      if (m.k !== token) return;
      var p = pending.get(m.id);
      if (!p) return;
      pending.delete(m.id);
      for (var i = 0; i < p.channels.length; i++) p.channels[i].end();
      if (m.ok) p.resolve(m.v);
      else p.reject(CallError(p.method, m.e));
    }
  }

  function receive(messages) {
    if (Array.isArray(messages)) {
      for (var i = 0; i < messages.length; i++) receiveOne(messages[i]);
    } else {
      receiveOne(messages);
    }
  }

  // --- styles -----------------------------------------------------------------------------
  var props = new Map();
  var fitRule = "";
  var sheet = null;
  var styleEl = null;
  function sheetText() {
    var parts = [];
    props.forEach(function (v, k) { parts.push(k + ":" + v); });
    return (parts.length ? ":root{" + parts.join(";") + "}" : "") + fitRule;
  }
  function writeStyles() {
    var text = sheetText();
    if (typeof CSSStyleSheet === "function" && doc.adoptedStyleSheets !== undefined && CSSStyleSheet.prototype.replaceSync) {
      try {
        if (!sheet) {
          sheet = new CSSStyleSheet();
          doc.adoptedStyleSheets = doc.adoptedStyleSheets.concat([sheet]);
        }
        sheet.replaceSync(text);
        return;
      } catch (e) { sheet = null; }
    }
    if (!doc.documentElement) return;
    if (!styleEl) {
      styleEl = doc.createElement("style");
      (doc.head || doc.documentElement).appendChild(styleEl);
    }
    styleEl.textContent = text;
  }
  on("vexa:title-bar", function (p) {
    if (!p) return;
    props.set("--vexa-titlebar-height", p.height + "px");
    props.set("--vexa-titlebar-inset-left", p.left + "px");
    props.set("--vexa-titlebar-inset-right", p.right + "px");
    writeStyles();
  });
  on("vexa:preferences", function (p) {
    if (!p) return;
    if (p.accent === null || p.accent === undefined) props.delete("--vexa-accent");
    else props.set("--vexa-accent", p.accent);
    props.set("--vexa-text-scale", String(p.textScale));
    writeStyles();
  });

  // --- fit to content -----------------------------------------------------------------------
  var fit = cfg.fit ? Object.assign({}, cfg.fit) : null;
  var allowance = 0;
  var lastSize = null;
  function makeFitRule() {
    var rules = ["width:max-content"];
    if (fit.minWidth > 0) rules.push("min-width:" + Math.max(0, fit.minWidth - allowance) + "px");
    if (fit.maxWidth > 0) rules.push("max-width:" + Math.max(0, fit.maxWidth - allowance) + "px");
    if (fit.minHeight > 0) rules.push("min-height:" + fit.minHeight + "px");
    fitRule = ":where(:root){" + rules.join(";") + "}";
  }
  function measure(fromObserver) {
    var root = doc.documentElement;
    if (!fit || !root) return;
    var scroller = doc.scrollingElement || root;
    var sw = Math.max(0, win.innerWidth - scroller.clientWidth);
    var sh = Math.max(0, win.innerHeight - scroller.clientHeight);
    var rect = root.getBoundingClientRect();
    var want = fit.maxHeight > 0 && rect.height > fit.maxHeight ? sw : 0;
    if (want !== allowance) {
      allowance = want;
      var rewrite = function () { makeFitRule(); writeStyles(); };
      if (fromObserver && typeof win.requestAnimationFrame === "function") win.requestAnimationFrame(rewrite);
      else rewrite();
    }
    var body = doc.body;
    var size = { t: "content-size", w: rect.width, h: rect.height, sw: sw, sh: body && body.scrollWidth > body.clientWidth ? sh : 0 };
    if (lastSize && lastSize.w === size.w && lastSize.h === size.h && lastSize.sw === size.sw && lastSize.sh === size.sh) return;
    lastSize = size;
    quietly(size);
  }
  function startSizeWatch() {
    if (!fit) return;
    measure(false);
    if (typeof ResizeObserver === "function" && doc.documentElement) {
      new ResizeObserver(function () { measure(true); }).observe(doc.documentElement);
    }
    win.addEventListener("resize", function () { measure(false); });
  }
  on("vexa:fit-content", function (p) {
    if (!p) return;
    fit = Object.assign({}, p);
    makeFitRule();
    writeStyles();
    measure(false);
  });
  if (fit) {
    makeFitRule();
    writeStyles();
  }

  // --- theme colour -----------------------------------------------------------------------
  var canvasCtx = null;
  function hex2(n) {
    n = Math.max(0, Math.min(255, Math.round(n)));
    return (n < 16 ? "0" : "") + n.toString(16);
  }
  function resolveColor(text) {
    text = String(text || "").trim();
    if (!text) return "";
    if (!canvasCtx) {
      var c = doc.createElement("canvas");
      c.width = c.height = 1;
      canvasCtx = c.getContext && c.getContext("2d");
      if (!canvasCtx) return "";
    }
    canvasCtx.fillStyle = "#000000";
    canvasCtx.fillStyle = text;
    var onBlack = canvasCtx.fillStyle;
    canvasCtx.fillStyle = "#ffffff";
    canvasCtx.fillStyle = text;
    var onWhite = canvasCtx.fillStyle;
    if (onBlack === "#000000" && onWhite === "#ffffff") return "";
    var v = String(onBlack === "#000000" ? onWhite : onBlack);
    if (/^#[0-9a-fA-F]{6}$/.test(v)) return v.toLowerCase() + "ff";
    var m = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)$/.exec(v);
    if (m) return "#" + hex2(+m[1]) + hex2(+m[2]) + hex2(+m[3]) + hex2((m[4] === undefined ? 1 : +m[4]) * 255);
    canvasCtx.clearRect(0, 0, 1, 1);
    canvasCtx.fillStyle = v;
    canvasCtx.fillRect(0, 0, 1, 1);
    var d = canvasCtx.getImageData(0, 0, 1, 1).data;
    return "#" + hex2(d[0]) + hex2(d[1]) + hex2(d[2]) + hex2(d[3]);
  }
  var watchedQueries = new Map();
  var lastColor = null;
  var domReady = false;
  function currentColor() {
    var head = doc.head;
    if (!head) return "";
    var metas = head.querySelectorAll("meta[name]");
    for (var i = 0; i < metas.length; i++) {
      var meta = metas[i];
      if (String(meta.getAttribute("name")).toLowerCase() !== "theme-color") continue;
      var media = meta.getAttribute("media");
      if (media) {
        // A query that cannot be asked never matches.
        if (typeof win.matchMedia !== "function") continue;
        var q = watchedQueries.get(media);
        if (!q) {
          q = win.matchMedia(media);
          watchedQueries.set(media, q);
          if (q.addEventListener) q.addEventListener("change", reportColor);
        }
        if (!q.matches) continue;
      }
      var c = resolveColor(meta.getAttribute("content"));
      if (c) return c;
    }
    return "";
  }
  function reportColor() {
    if (!domReady) return;
    var c = currentColor();
    if (c === lastColor) return;
    lastColor = c;
    quietly({ t: "theme-color", v: c });
  }
  function watchColor() {
    if (typeof MutationObserver !== "function") return;
    new MutationObserver(function (records) {
      for (var i = 0; i < records.length; i++) {
        var r = records[i];
        var t = r.target;
        if (r.type === "attributes" || t === doc || t === doc.documentElement || t === doc.head ||
            (t && t.nodeName === "META") || (t && t.closest && doc.head && doc.head.contains(t))) {
          reportColor();
          return;
        }
      }
    }).observe(doc, { subtree: true, childList: true, attributes: true, attributeFilter: ["name", "content", "media"] });
  }

  // --- drag regions, drops, Escape, context menu ---------------------------------------------
  var interactive = "input,textarea,select,button,a[href],summary,label,[contenteditable]:not([contenteditable=false]),video[controls],audio[controls]";
  function appRegion(el) {
    var cs = win.getComputedStyle(el);
    var own = cs.getPropertyValue("--app-region").trim();
    if (own) return own;
    for (var e = el; e && e.nodeType === 1; e = e.parentElement) {
      var v = win.getComputedStyle(e).getPropertyValue("-webkit-app-region").trim();
      if (v === "drag" || v === "no-drag") return v;
    }
    return "";
  }
  win.addEventListener("mousedown", function (ev) {
    if (ev.button !== 0 || !(ev.target instanceof Element)) return;
    if (ev.target.closest(interactive) || ev.target.isContentEditable) return;
    if (appRegion(ev.target) !== "drag") return;
    ev.preventDefault();
    quietly({ t: ev.detail === 2 ? "dblclick" : "drag" });
  }, true);

  var innerDrag = false;
  win.addEventListener("dragstart", function () { innerDrag = true; }, true);
  win.addEventListener("dragend", function () { innerDrag = false; }, true);
  function hasFiles(ev) {
    var types = ev.dataTransfer && ev.dataTransfer.types;
    return !!types && Array.prototype.indexOf.call(types, "Files") >= 0;
  }
  win.addEventListener("dragover", function (ev) {
    if (innerDrag || !hasFiles(ev)) return;
    if (!ev.defaultPrevented) ev.preventDefault();
  });
  win.addEventListener("drop", function (ev) {
    if (innerDrag || !hasFiles(ev)) return;
    if (!ev.defaultPrevented) ev.preventDefault();
    var msg = { t: "drop", x: Math.round(ev.clientX), y: Math.round(ev.clientY) };
    try {
      if (postWithFiles && ev.dataTransfer.files) postWithFiles(secret + stringify(msg), ev.dataTransfer.files);
      else post(msg);
    } catch (e) { /* reports may fail */ }
  });

  win.addEventListener("keydown", function (ev) {
    if (ev.key !== "Escape" || ev.isComposing) return;
    later(function () {
      if (!ev.defaultPrevented) quietly({ t: "escape" });
    });
  });

  var notText = ["button", "checkbox", "color", "file", "hidden", "image", "radio", "range", "reset", "submit"];
  function textInput(el) {
    if (!el) return null;
    if (el.tagName === "TEXTAREA") return el;
    if (el.tagName === "INPUT" && notText.indexOf(String(el.type).toLowerCase()) < 0) return el;
    return null;
  }
  win.addEventListener("contextmenu", function (ev) {
    var msg = { t: "context-menu", x: ev.clientX, y: ev.clientY };
    var target = ev.target instanceof Element ? ev.target : null;
    var field = target ? textInput(target.closest("input,textarea")) : null;
    if ((field && !field.readOnly && !field.disabled) || (target && target.isContentEditable)) msg.e = true;
    if (field) {
      if (String(field.type).toLowerCase() !== "password" && field.selectionStart !== null && field.selectionEnd > field.selectionStart) {
        msg.s = field.value.slice(field.selectionStart, field.selectionEnd);
      }
    } else {
      var sel = win.getSelection && win.getSelection();
      var s = sel ? String(sel) : "";
      if (s) msg.s = s;
    }
    if (target) {
      var a = target.closest("a[href]");
      if (a) {
        msg.l = a.href;
        msg.lt = (a.textContent || "").trim();
      }
      var img = target.closest("img");
      if (img) msg.i = img.currentSrc || img.src;
      var media = target.closest("video,audio");
      if (media) msg.m = media.currentSrc || media.src;
    }
    quietly(msg);
  }, true);

  // --- find in page -----------------------------------------------------------------------
  var findState = { text: null, matchCase: false, ranges: [], active: -1 };
  var findSheet = null;
  var skip = { SCRIPT: 1, STYLE: 1, NOSCRIPT: 1, TEMPLATE: 1, TEXTAREA: 1 };
  function collect(text, matchCase) {
    var ranges = [];
    if (!doc.body || !text) return ranges;
    var needle = matchCase ? text : text.toLowerCase();
    var walker = doc.createTreeWalker(doc.body, NodeFilter.SHOW_TEXT, {
      acceptNode: function (n) {
        for (var p = n.parentNode; p && p !== doc.body; p = p.parentNode) {
          if (skip[p.nodeName]) return NodeFilter.FILTER_REJECT;
        }
        var parent = n.parentElement;
        if (parent && parent.getClientRects && parent.getClientRects().length === 0) return NodeFilter.FILTER_REJECT;
        return NodeFilter.FILTER_ACCEPT;
      },
    });
    for (var node = walker.nextNode(); node; node = walker.nextNode()) {
      var hay = matchCase ? node.data : node.data.toLowerCase();
      for (var at = hay.indexOf(needle); at >= 0; at = hay.indexOf(needle, at + needle.length)) {
        var r = doc.createRange();
        r.setStart(node, at);
        r.setEnd(node, at + needle.length);
        ranges.push(r);
      }
    }
    return ranges;
  }
  function clearShown() {
    if (win.CSS && CSS.highlights) {
      CSS.highlights.delete("vexa-find");
      CSS.highlights.delete("vexa-find-active");
    } else if (findState.ranges.length && win.getSelection) {
      win.getSelection().removeAllRanges();
    }
  }
  function show() {
    var active = findState.ranges[findState.active];
    if (win.CSS && CSS.highlights && typeof Highlight === "function") {
      if (!findSheet && typeof CSSStyleSheet === "function" && doc.adoptedStyleSheets !== undefined) {
        findSheet = new CSSStyleSheet();
        findSheet.replaceSync("::highlight(vexa-find){background:#fdeb62;color:black}::highlight(vexa-find-active){background:#ff9632;color:black}");
        doc.adoptedStyleSheets = doc.adoptedStyleSheets.concat([findSheet]);
      }
      CSS.highlights.set("vexa-find", new Highlight(...findState.ranges));
      CSS.highlights.set("vexa-find-active", new Highlight(active));
    } else if (win.getSelection) {
      var sel = win.getSelection();
      sel.removeAllRanges();
      sel.addRange(active);
    }
    var el = active.startContainer.parentElement;
    if (el && el.scrollIntoView) el.scrollIntoView({ block: "center", inline: "nearest" });
  }
  function find(text, options) {
    options = options || {};
    text = String(text);
    var matchCase = !!options.matchCase;
    var fresh = !(options.next && text === findState.text && matchCase === findState.matchCase);
    if (fresh) {
      clearShown();
      findState = { text: text, matchCase: matchCase, ranges: collect(text, matchCase), active: -1 };
    }
    var n = findState.ranges.length;
    if (n === 0) {
      clearShown();
      return { matches: 0, active: 0 };
    }
    if (findState.active < 0) findState.active = options.backward ? n - 1 : 0;
    else findState.active = options.backward ? (findState.active + n - 1) % n : (findState.active + 1) % n;
    show();
    return { matches: n, active: findState.active + 1 };
  }
  function stopFind() {
    clearShown();
    findState = { text: null, matchCase: false, ranges: [], active: -1 };
  }

  // --- globals ------------------------------------------------------------------------------
  function windowCall(name) { return function () { return call("vexa:window." + name); }; }
  var runtime = {
    call: call,
    channel: makeChannel,
    on: on,
    once: once,
    platform: cfg.platform,
    windowId: cfg.windowId,
    version: cfg.version,
    window: freeze({
      minimize: windowCall("Minimize"),
      maximize: windowCall("Maximize"),
      unmaximize: windowCall("Unmaximize"),
      toggleMaximize: windowCall("ToggleMaximize"),
      isMaximized: windowCall("IsMaximized"),
      toggleFullScreen: windowCall("ToggleFullScreen"),
      close: windowCall("Close"),
      setTitle: function (title) { return call("vexa:window.SetTitle", title); },
    }),
  };
  defineProperty(runtime, "preferences", { enumerable: true, get: function () { return preferences; } });
  defineProperty(runtime, "locale", { enumerable: true, get: function () { return locale; } });
  defineProperty(runtime, "dir", { enumerable: true, get: function () { return dir; } });
  freeze(runtime);
  defineProperty(win, "vexa", { value: runtime, enumerable: true, writable: false, configurable: false });
  defineProperty(win, "__vexa", { value: freeze({ receive: receive, find: find, stopFind: stopFind }), enumerable: false, writable: false, configurable: false });

  watchColor();
  function ready() {
    domReady = true;
    reportColor();
    startSizeWatch();
    quietly({ t: "dom-ready" });
  }
  if (doc.readyState === "loading") doc.addEventListener("DOMContentLoaded", ready, { once: true });
  else ready();
})();
