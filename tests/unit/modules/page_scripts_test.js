// Runs the page scripts of the shell's modules against a small stand-in for a page: a window
// with the bridge's internal invoke, which records each call and answers from a table.
// Usage: node page_scripts_test.js <oriel/modules folder>
"use strict";

const assert = require("assert");
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const folder = process.argv[2];
const script = (module) => fs.readFileSync(path.join(folder, module, "scripts", "page_api.js"), "utf8");
// In the order the shell registers them: the window script builds on the event script.
const modules = ["app", "path", "event", "window", "webview", "image", "menu", "tray"];

// A page with every module script loaded; `answers` maps a command to what invoke resolves to
// (a function of the arguments, or a value).
function page(answers = {}) {
  const calls = [];
  const window = {};
  Object.defineProperty(window, "__ORIEL_INTERNALS__", {
    value: Object.freeze({
      serializeHook: "__ORIEL_SERIALIZE__",
      invoke(command, args) {
        calls.push({ command, json: JSON.parse(JSON.stringify(args === undefined ? null : args)), args });
        const answer = answers[command];
        return Promise.resolve(typeof answer === "function" ? answer(args) : answer === undefined ? null : answer);
      },
    }),
  });
  window.__ORIEL__ = { core: {} };
  const context = vm.createContext({ window, self: {}, Uint8Array, ArrayBuffer, Promise, Map, Object, JSON });
  for (const module of modules) vm.runInContext(script(module), context);
  return { api: window.__ORIEL__, window, calls };
}

const tests = [];
const test = (name, body) => tests.push([name, body]);

test("each module's member is frozen, read-only and not configurable", () => {
  const { api } = page();
  for (const name of modules) {
    const descriptor = Object.getOwnPropertyDescriptor(api, name);
    assert.ok(descriptor, name);
    assert.strictEqual(descriptor.writable, false, name);
    assert.strictEqual(descriptor.configurable, false, name);
    assert.ok(Object.isFrozen(api[name]), name);
  }
});

test("a page without the bridge object gets nothing and no error", () => {
  const context = vm.createContext({ window: {}, self: {} });
  for (const module of modules) vm.runInContext(script(module), context);
  assert.strictEqual(context.window.__ORIEL__, undefined);
});

test("app and path calls name their command and arguments", async () => {
  const { api, calls } = page();
  await api.app.getShellVersion();
  await api.path.basename("/a/b.txt", ".txt");
  await api.path.join("a", "b", "c");
  await api.path.resolve();
  await api.path.resolveDirectory("AppConfig", "x.json");
  assert.deepStrictEqual(calls.map((c) => [c.command, c.json]), [
    ["plugin:app|shell_version", null],
    ["plugin:path|basename", { path: "/a/b.txt", ext: ".txt" }],
    ["plugin:path|join", { paths: ["a", "b", "c"] }],
    ["plugin:path|resolve", { paths: [] }],
    ["plugin:path|resolve_directory", { directory: "AppConfig", path: "x.json" }],
  ]);
});

test("the current window has no label; windows of getAll carry theirs", async () => {
  const { api, calls } = page({ "plugin:window|get_all_windows": ["main", "tools"] });
  await api.window.getCurrent().innerSize();
  await api.window.getCurrent().monitorFromPoint(3, 4);
  const [, tools] = await api.window.getAll();
  await tools.toggleMaximize();
  assert.strictEqual(tools.label, "tools");
  assert.deepStrictEqual(calls.map((c) => [c.command, c.json]), [
    ["plugin:window|inner_size", {}],
    ["plugin:window|monitor_from_point", { x: 3, y: 4 }],
    ["plugin:window|get_all_windows", null],
    ["plugin:window|internal_toggle_maximize", { label: "tools" }],
  ]);
});

test("a listener is called through the dispatcher until it stops listening", async () => {
  const { api, window, calls } = page({ "plugin:event|listen": 41 });
  const seen = [];
  const stop = await api.event.listen("chat", (event) => seen.push(event.payload));
  const { handler } = calls[0].json;
  assert.deepStrictEqual(calls[0].json, { event: "chat", target: { kind: "Any" }, handler });
  window.__ORIEL_EVENTS__.dispatch(handler, { event: "chat", id: 41, payload: "hi" });
  await stop();
  await stop();
  window.__ORIEL_EVENTS__.dispatch(handler, { event: "chat", id: 41, payload: "late" });
  assert.deepStrictEqual(seen, ["hi"]);
  assert.deepStrictEqual(calls.slice(1).map((c) => [c.command, c.json]), [
    ["plugin:event|unlisten", { event: "chat", eventId: 41 }],
  ]);
});

test("once stops listening after the first event", async () => {
  const { api, window, calls } = page({ "plugin:event|listen": 5 });
  let count = 0;
  await api.event.once("ready", () => count++);
  const { handler } = calls[0].json;
  window.__ORIEL_EVENTS__.dispatch(handler, { event: "ready", id: 5, payload: null });
  window.__ORIEL_EVENTS__.dispatch(handler, { event: "ready", id: 5, payload: null });
  await new Promise((resolve) => setImmediate(resolve));
  assert.strictEqual(count, 1);
  assert.deepStrictEqual(calls[1].json, { event: "ready", eventId: 5 });
});

test("a refused listen leaves no handler behind", async () => {
  const { api, window } = page({ "plugin:event|listen": () => Promise.reject("refused") });
  await assert.rejects(api.event.listen("x", () => {}), (error) => error === "refused");
  assert.doesNotThrow(() => window.__ORIEL_EVENTS__.dispatch(1, { event: "x", id: 1, payload: 1 }));
});

test("a close request is answered after the listener, prevented or not", async () => {
  for (const prevent of [true, false]) {
    const { api, window, calls } = page({ "plugin:event|listen": 9 });
    await api.window.getCurrent().onCloseRequested(async (event) => {
      await Promise.resolve();
      if (prevent) event.preventDefault();
    });
    assert.deepStrictEqual(calls[0].json.target, { kind: "Window" });
    window.__ORIEL_EVENTS__.dispatch(calls[0].json.handler, { event: "oriel://close-requested", id: 9, payload: null });
    await new Promise((resolve) => setImmediate(resolve));
    assert.strictEqual(calls[1].command, "plugin:event|emit");
    assert.deepStrictEqual(calls[1].json, { event: "oriel://close-answer", payload: { id: 9, prevented: prevent } });
  }
});

test("a close listener that throws still lets the close through", async () => {
  const { api, window, calls } = page({ "plugin:event|listen": 3 });
  await api.event.listen("oriel://close-requested", () => {
    throw new Error("broken");
  });
  window.__ORIEL_EVENTS__.dispatch(calls[0].json.handler, { event: "oriel://close-requested", id: 3, payload: null });
  await new Promise((resolve) => setImmediate(resolve));
  assert.deepStrictEqual(calls[1].json, { event: "oriel://close-answer", payload: { id: 3, prevented: false } });
});

test("emitTo takes a window label or a target", async () => {
  const { api, calls } = page();
  await api.event.emitTo("main", "e", 1);
  await api.event.emitTo({ kind: "WebView", label: "v" }, "e", 2);
  assert.deepStrictEqual(calls.map((c) => c.json.target), [
    { kind: "Window", label: "main" },
    { kind: "WebView", label: "v" },
  ]);
});

test("images are made from bytes and read back as bytes", async () => {
  const { api, calls } = page({
    "plugin:image|new": 7,
    "plugin:image|from_bytes": 8,
    "plugin:image|rgba": new Uint8Array([1, 2, 3, 4]).buffer,
  });
  const { Image } = api.image;
  const image = await Image.new(new Uint8Array([1, 2, 3, 4]), 1, 1);
  assert.strictEqual(image.rid, 7);
  const fromBuffer = await Image.fromBytes(new Uint8Array([9, 8, 7]).buffer);
  assert.strictEqual(fromBuffer.rid, 8);
  await Image.fromBytes([5, 6]);
  const rgba = await image.rgba();
  assert.ok(rgba instanceof Uint8Array);
  assert.deepStrictEqual([...rgba], [1, 2, 3, 4]);
  await image.close();
  assert.deepStrictEqual(calls.map((c) => [c.command, c.args && c.args.rgba ? [...c.args.rgba] : c.args && c.args.bytes ? [...c.args.bytes] : c.json]), [
    ["plugin:image|new", [1, 2, 3, 4]],
    ["plugin:image|from_bytes", [9, 8, 7]],
    ["plugin:image|from_bytes", [5, 6]],
    ["plugin:image|rgba", { rid: 7 }],
    ["plugin:resources|close", { rid: 7 }],
  ]);
  assert.strictEqual(image.__ORIEL_SERIALIZE__(), 7);
  assert.ok(Object.isFrozen(Image) && Object.isFrozen(Image.prototype));
});

test("menus make their plain items first and run an item's action on its menu event", async () => {
  let next = 10;
  const { api, calls, window } = page({
    "plugin:menu|new": () => [next, "id" + next++],
    "plugin:event|listen": 1,
    "plugin:menu|items": [{ rid: 10, id: "id10", kind: "Check" }],
  });
  const chosen = [];
  const save = await api.menu.MenuItem.new({ id: "save", text: "Save", action: (id) => chosen.push(id) });
  const bar = await api.menu.Menu.new({
    items: [{ text: "File", items: [save, { item: "Separator" }, { text: "Wrap", checked: true }] }],
  });
  await bar.setAsWindowMenu();
  const [first] = await bar.items();
  assert.ok(first instanceof api.menu.CheckMenuItem);
  await first.setChecked(false);
  await save.setAccelerator("CmdOrCtrl+S");
  await bar.popup({ x: 5, y: 6 });
  const listen = calls.find((c) => c.command === "plugin:event|listen");
  window.__ORIEL_EVENTS__.dispatch(listen.json.handler, { event: "menu", id: 1, payload: "id10" });
  assert.deepStrictEqual(chosen, ["id10"]);
  assert.deepStrictEqual(calls.filter((c) => c.command.startsWith("plugin:menu|")).map((c) => [c.command, c.json]), [
    ["plugin:menu|new", { kind: "MenuItem", options: { id: "save", text: "Save" } }],
    ["plugin:menu|new", { kind: "Predefined", options: { item: "Separator" } }],
    ["plugin:menu|new", { kind: "Check", options: { text: "Wrap", checked: true } }],
    ["plugin:menu|new", { kind: "Submenu", options: { text: "File", items: [[10, "MenuItem"], [11, "Predefined"], [12, "Check"]] } }],
    ["plugin:menu|new", { kind: "Menu", options: { items: [[13, "Submenu"]] } }],
    ["plugin:menu|set_as_window_menu", { rid: 14, kind: "Menu" }],
    ["plugin:menu|items", { rid: 14, kind: "Menu" }],
    ["plugin:menu|set_checked", { rid: 10, kind: "Check", checked: false }],
    ["plugin:menu|set_accelerator", { rid: 10, kind: "MenuItem", accelerator: "CmdOrCtrl+S" }],
    ["plugin:menu|popup", { rid: 14, kind: "Menu", at: { x: 5, y: 6 } }],
  ]);
});

test("tray icons send their image and menu by resource id and run their action on clicks", async () => {
  const { api, calls, window } = page({
    "plugin:tray|new": [3, "status"],
    "plugin:menu|new": [2, "2"],
    "plugin:image|new": 1,
    "plugin:event|listen": 1,
    "plugin:tray|get_by_id": [3, "status"],
  });
  const clicks = [];
  const icon = await api.image.Image.new(new Uint8Array([1, 2, 3, 4]), 1, 1);
  const menu = await api.menu.Menu.new({});
  const status = await api.tray.TrayIcon.new({ icon, menu, tooltip: "Hi", action: (e) => clicks.push(e.button) });
  await status.setTitle("Notes");
  await status.setShowMenuOnLeftClick(false);
  const again = await api.tray.TrayIcon.getById("status");
  assert.strictEqual(again.rid, 3);
  const listen = calls.find((c) => c.command === "plugin:event|listen");
  window.__ORIEL_EVENTS__.dispatch(listen.json.handler, { event: "tray", id: 1, payload: { id: "status", button: "Left" } });
  window.__ORIEL_EVENTS__.dispatch(listen.json.handler, { event: "tray", id: 1, payload: { id: "other", button: "Right" } });
  assert.deepStrictEqual(clicks, ["Left"]);
  const made = calls.find((c) => c.command === "plugin:tray|new");
  assert.strictEqual(made.args.options.icon, icon);
  assert.strictEqual(made.args.options.menu, menu);
  assert.strictEqual(made.args.options.action, undefined);
  assert.deepStrictEqual(calls.filter((c) => c.command.startsWith("plugin:tray|") && c.command !== "plugin:tray|new").map((c) => [c.command, c.json]), [
    ["plugin:tray|set_title", { rid: 3, title: "Notes" }],
    ["plugin:tray|set_show_menu_on_left_click", { rid: 3, onLeft: false }],
    ["plugin:tray|get_by_id", { id: "status" }],
  ]);
});

(async () => {
  let failed = 0;
  for (const [name, body] of tests) {
    try {
      await body();
      console.log("ok - " + name);
    } catch (error) {
      failed++;
      console.log("not ok - " + name + "\n" + (error && error.stack ? error.stack : error));
    }
  }
  process.exit(failed ? 1 : 0);
})();
