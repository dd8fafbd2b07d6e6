// Runs the opener's two page scripts against a small stand-in for a page: a window with the
// bridge's internal invoke, click events with composed paths, and the page API's promises.
// Usage: node page_scripts_test.js <folder of the scripts>
"use strict";

const assert = require("assert");
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const folder = process.argv[2];
const linkScript = fs.readFileSync(path.join(folder, "link_interception.js"), "utf8");
const apiScript = fs.readFileSync(path.join(folder, "page_api.js"), "utf8");

// A page at `origin` with the interception script loaded; `answer` is what invoke resolves to.
function page(
  origin,
  { withBridge = true, answer = () => Promise.resolve(null), baseURI = origin + "/index.html" } = {},
) {
  const listeners = [];
  const calls = [];
  const opened = [];
  const window = {
    location: { origin },
    addEventListener(type, listener, options) {
      listeners.push({ type, listener, options });
    },
    open(...args) {
      opened.push(args);
      return "native window";
    },
  };
  Object.defineProperty(window, "__ORIEL_INTERNALS__", {
    value: Object.freeze({
      invoke(command, args, options) {
        calls.push({ command, args, json: JSON.parse(JSON.stringify(args)), options });
        return answer(command, args);
      },
    }),
  });
  if (withBridge) window.__ORIEL__ = { core: {} };
  const context = vm.createContext({ window, document: { baseURI }, URL });
  return { window, listeners, calls, opened, context };
}

function element(nodeName, properties = {}) {
  return Object.assign({ nodeName }, properties);
}

function anchor(href, target = "") {
  return element("A", { href, target });
}

function click(anchorOrPath, options = {}) {
  const composed = Array.isArray(anchorOrPath)
    ? anchorOrPath
    : [element("SPAN"), anchorOrPath, element("BODY"), element("HTML"), element("#document")];
  return {
    type: "click",
    defaultPrevented: false,
    button: 0,
    metaKey: false,
    altKey: false,
    ctrlKey: false,
    shiftKey: false,
    ...options,
    composedPath() {
      // The window itself ends every composed path; it has no node name.
      return [...composed, {}];
    },
    preventDefault() {
      this.defaultPrevented = true;
    },
  };
}

function interceptionPage(origin, pageOptions) {
  const p = page(origin, pageOptions);
  vm.runInContext(linkScript, p.context);
  assert.deepStrictEqual(p.listeners.map((l) => l.type), ["click", "auxclick"], "its listeners");
  for (const { options } of p.listeners) {
    // The bubbling phase: no capture.
    assert.ok(options === undefined || options === false || options.capture !== true);
  }
  p.dispatch = (event) => {
    for (const { type, listener } of p.listeners) if (type === event.type) listener(event);
    return event;
  };
  return p;
}

function auxclick(anchorOrPath, options = {}) {
  return { ...click(anchorOrPath, { button: 1, ...options }), type: "auxclick" };
}

const local = "oriel://localhost";
const cases = [
  // [name, event, expected address or null]
  ["blank target to another site", click(anchor("https://example.com/a?b=c", "_blank")), "https://example.com/a?b=c"],
  ["plain link is left to the web view", click(anchor("https://example.com/")), null],
  ["ctrl opens a plain link", click(anchor("https://example.com/"), { ctrlKey: true }), "https://example.com/"],
  ["shift opens a plain link", click(anchor("https://example.com/"), { shiftKey: true }), "https://example.com/"],
  ["alt is left alone", click(anchor("https://example.com/", "_blank"), { altKey: true }), null],
  ["meta is left alone", click(anchor("https://example.com/", "_blank"), { metaKey: true }), null],
  ["middle button is left alone", click(anchor("https://example.com/", "_blank"), { button: 1 }), null],
  ["secondary button is left alone", click(anchor("https://example.com/", "_blank"), { button: 2 }), null],
  ["an already cancelled click is left alone", click(anchor("https://example.com/", "_blank"), { defaultPrevented: true }), null],
  ["own origin is left to the web view", click(anchor(local + "/other.html", "_blank")), null],
  ["file address is left alone", click(anchor("file:///etc/passwd", "_blank")), null],
  ["ftp address is left alone", click(anchor("ftp://example.com/", "_blank")), null],
  ["javascript address is left alone", click(anchor("javascript:alert(1)", "_blank")), null],
  ["mailto opens", click(anchor("mailto:someone@example.com", "_blank")), "mailto:someone@example.com"],
  ["tel opens", click(anchor("tel:+15550100", "_blank")), "tel:+15550100"],
  ["http opens", click(anchor("http://127.0.0.1:3000/", "_blank")), "http://127.0.0.1:3000/"],
  ["the parsed form is sent", click(anchor("HTTPS://EXAMPLE.COM", "_blank")), "https://example.com/"],
  ["no anchor", click([element("SPAN"), element("BODY")]), null],
  ["anchor without an address", click(anchor("", "_blank")), null],
  ["an address that does not parse", click(anchor("http://[", "_blank")), null],
  ["another target name needs a modifier", click(anchor("https://example.com/", "frame")), null],
  ["lower-case node name", click(element("a", { href: "https://example.com/", target: "_blank" })), "https://example.com/"],
  [
    "anchor inside an open shadow tree",
    click([
      element("SPAN"),
      anchor("https://example.com/shadow", "_blank"),
      element("#document-fragment"),
      element("MY-WIDGET"),
      element("BODY"),
    ]),
    "https://example.com/shadow",
  ],
  [
    "the first anchor on the path counts",
    click([anchor("https://example.com/inner", "_blank"), anchor("https://example.com/outer", "_blank")]),
    "https://example.com/inner",
  ],
  [
    "an SVG link's relative address to the own origin",
    click(element("a", { href: { baseVal: "/page" }, target: "_blank" })),
    null,
  ],
  ["a middle click to another site opens", auxclick(anchor("https://example.com/m")), "https://example.com/m"],
  ["a middle click with a blank target opens", auxclick(anchor("https://example.com/", "_blank")), "https://example.com/"],
  ["a middle click on the own origin is left alone", auxclick(anchor(local + "/other.html")), null],
  ["a middle click on a file address is left alone", auxclick(anchor("file:///etc/passwd")), null],
  ["a middle click with alt is left alone", auxclick(anchor("https://example.com/"), { altKey: true }), null],
  ["a secondary auxclick is left alone", auxclick(anchor("https://example.com/"), { button: 2 }), null],
  ["an already cancelled middle click is left alone", auxclick(anchor("https://example.com/"), { defaultPrevented: true }), null],
  [
    "an SVG link to another site",
    click(element("a", { href: { baseVal: "https://example.com/svg" }, target: "_blank" })),
    "https://example.com/svg",
  ],
];

// A refused call is the expected outcome on a page that may not use the Opener: it must not
// reach the page as an unhandled rejection.
const unhandled = [];
process.on("unhandledRejection", (reason) => unhandled.push(reason));

let failures = 0;
const pendingLinks = [];
function check(name, body) {
  try {
    const result = body();
    if (result && typeof result.then === "function") {
      return result.then(
        () => console.log("ok " + name),
        (error) => {
          failures++;
          console.log("FAIL " + name + ": " + (error && error.stack ? error.stack : error));
        },
      );
    }
    console.log("ok " + name);
  } catch (error) {
    failures++;
    console.log("FAIL " + name + ": " + error.stack);
  }
  return Promise.resolve();
}

for (const [name, event, expected] of cases) {
  check("link: " + name, () => {
    const p = interceptionPage(local);
    p.dispatch(event);
    if (expected === null) {
      assert.strictEqual(p.calls.length, 0, "no call");
      assert.strictEqual(event.defaultPrevented, name.includes("already cancelled"), "default untouched");
    } else {
      assert.strictEqual(event.defaultPrevented, true, "default cancelled");
      assert.strictEqual(p.calls.length, 1);
      assert.strictEqual(p.calls[0].command, "plugin:opener|open_url");
      assert.deepStrictEqual(p.calls[0].json, { url: expected });
    }
  });
}

check("link: on a remote page a qualifying click is still cancelled and sent", () => {
  const p = interceptionPage("http://localhost:3000");
  const event = p.dispatch(click(anchor("https://example.com/", "_blank")));
  assert.strictEqual(event.defaultPrevented, true);
  assert.strictEqual(p.calls.length, 1);
  assert.deepStrictEqual(p.calls[0].json, { url: "https://example.com/" });
});

check("link: a page with an opaque origin still sends mailto links", () => {
  const p = interceptionPage("null", { baseURI: "about:blank" });
  p.dispatch(click(anchor("mailto:a@example.com", "_blank")));
  assert.strictEqual(p.calls.length, 1);
});

check("link: a failed call is not waited for", () => {
  const p = page(local, { answer: () => Promise.reject("Command plugin:opener|open_url not allowed by ACL") });
  vm.runInContext(linkScript, p.context);
  const event = click(anchor("https://example.com/", "_blank"));
  // Nothing may throw here, whatever the answer.
  p.listeners[0].listener(event);
  assert.strictEqual(event.defaultPrevented, true);
});

pendingLinks.push(check("link: a refused call leaves no unhandled rejection", async () => {
  const p = interceptionPage("http://localhost:3000", {
    answer: () => Promise.reject("Command plugin:opener|open_url not allowed by ACL"),
  });
  p.dispatch(click(anchor("https://example.com/", "_blank")));
  p.dispatch(auxclick(anchor("https://example.com/")));
  vm.runInContext("window.open('https://example.com/w')", p.context);
  await new Promise((resolve) => setTimeout(resolve, 20));
  assert.strictEqual(p.calls.length, 3);
  assert.deepStrictEqual(unhandled, []);
}));

// (name, the arguments given to window.open, the address sent to the Opener or null when the
// engine's own window.open gets the call)
const openCases = [
  ["another site goes to the Opener", ["https://example.com/w", "_blank"], "https://example.com/w"],
  ["mailto goes to the Opener", ["mailto:a@example.com"], "mailto:a@example.com"],
  ["the own site is left to the engine", [local + "/about"], null],
  ["a relative address is left to the engine", ["/about"], null],
  ["no address is left to the engine", [], null],
  ["a file address is left to the engine", ["file:///etc/passwd"], null],
];
for (const [name, args, expected] of openCases) {
  check("window.open: " + name, () => {
    const p = interceptionPage(local);
    const result = p.window.open(...args);
    if (expected === null) {
      assert.strictEqual(result, "native window");
      assert.deepStrictEqual(p.opened, [args]);
      assert.strictEqual(p.calls.length, 0);
    } else {
      assert.strictEqual(result, null);
      assert.deepStrictEqual(p.opened, []);
      assert.deepStrictEqual(p.calls[0].json, { url: expected });
    }
  });
}

function apiPage(options) {
  const p = page(local, options);
  vm.runInContext(apiScript, p.context);
  return p;
}

const pending = [];

pending.push(check("api: nothing without the global bridge object", () => {
  const p = apiPage({ withBridge: false });
  assert.strictEqual(p.window.__ORIEL__, undefined);
}));

pending.push(check("api: opener is a read-only member", () => {
  const p = apiPage();
  const opener = p.window.__ORIEL__.opener;
  assert.strictEqual(typeof opener.openUrl, "function");
  assert.strictEqual(typeof opener.openPath, "function");
  assert.strictEqual(typeof opener.revealItemInDir, "function");
  // This file is strict, where writing a read-only member throws; page script may be sloppy,
  // where the write is silently dropped.
  assert.throws(() => {
    p.window.__ORIEL__.opener = null;
  }, TypeError);
  vm.runInContext("window.__ORIEL__.opener = null; window.__ORIEL__.opener.openUrl = null;", p.context);
  assert.strictEqual(p.window.__ORIEL__.opener, opener);
  assert.strictEqual(typeof opener.openUrl, "function");
  assert.throws(() => Object.defineProperty(p.window.__ORIEL__, "opener", { value: 1 }), TypeError);
  assert.strictEqual(vm.runInContext("delete window.__ORIEL__.opener", p.context), false);
}));

pending.push(check("api: openUrl without a program", async () => {
  const p = apiPage();
  const result = await p.window.__ORIEL__.opener.openUrl("https://example.com/");
  assert.strictEqual(result, undefined);
  assert.strictEqual(p.calls[0].command, "plugin:opener|open_url");
  assert.deepStrictEqual(p.calls[0].json, { url: "https://example.com/" });
}));

pending.push(check("api: openUrl with a program", async () => {
  const p = apiPage();
  await p.window.__ORIEL__.opener.openUrl("https://example.com/", "firefox");
  assert.deepStrictEqual(p.calls[0].json, { url: "https://example.com/", with: "firefox" });
}));

pending.push(check("api: openPath", async () => {
  const p = apiPage();
  const result = await p.window.__ORIEL__.opener.openPath("/home/u/a.txt", "gedit");
  assert.strictEqual(result, undefined);
  assert.strictEqual(p.calls[0].command, "plugin:opener|open_path");
  assert.deepStrictEqual(p.calls[0].json, { path: "/home/u/a.txt", with: "gedit" });
  await p.window.__ORIEL__.opener.openPath("/x");
  assert.deepStrictEqual(p.calls[1].json, { path: "/x" });
}));

pending.push(check("api: revealItemInDir wraps a single path", async () => {
  const p = apiPage();
  const result = await p.window.__ORIEL__.opener.revealItemInDir("/home/u/a.txt");
  assert.strictEqual(result, null);
  assert.strictEqual(p.calls[0].command, "plugin:opener|reveal_item_in_dir");
  assert.deepStrictEqual(p.calls[0].json, { paths: ["/home/u/a.txt"] });
}));

pending.push(check("api: revealItemInDir passes a list unchanged", async () => {
  const p = apiPage();
  const list = ["/a", "/b"];
  await p.window.__ORIEL__.opener.revealItemInDir(list);
  assert.strictEqual(p.calls[0].args.paths, list);
  await p.window.__ORIEL__.opener.revealItemInDir([]);
  assert.deepStrictEqual(p.calls[1].json, { paths: [] });
}));

pending.push(check("api: failures reject with the host's text", async () => {
  const p = apiPage({ answer: () => Promise.reject("Not allowed to open url HTTPS://X") });
  await assert.rejects(p.window.__ORIEL__.opener.openUrl("HTTPS://X"), (error) => {
    assert.strictEqual(error, "Not allowed to open url HTTPS://X");
    return true;
  });
}));

Promise.all([...pending, ...pendingLinks]).then(() => {
  if (failures > 0) {
    console.log(failures + " failed");
    process.exit(1);
  }
  console.log("all passed");
});
