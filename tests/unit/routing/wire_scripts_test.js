// Runs the shell's page scripts with the names of oriel/core/wire_names.h on the other side: the
// message channel of WebView2 answers with the header's members, the close channel and the
// bridge's globals are looked up by the header's names, and the host's event dispatch is
// called as the event module writes it. A script that spells a name differently from the
// header fails here, whatever the build's check of its names let through.
// Usage: node wire_scripts_test.js <source folder>
"use strict";

const assert = require("assert");
const fs = require("fs");
const path = require("path");
const vm = require("vm");
const { webcrypto } = require("crypto");

const root = process.argv[2];
const read = (file) => fs.readFileSync(path.join(root, file), "utf8");

// The header's string and whole-number constants by their C++ names.
const wire = {};
for (const [, name, value] of read("oriel/core/wire_names.h").matchAll(
  /std::string_view\s+(\w+)\s*=\s*"([^"]*)"/g
))
  wire[name] = value;
for (const [, name, value] of read("oriel/core/wire_names.h").matchAll(/constexpr int\s+(\w+)\s*=\s*(\d+)/g))
  wire[name] = Number(value);

const key = "0123456789abcdef0123456789abcdef";

// A top-level document of WebView2 with the transport, the bridge and the global API in it, in
// the order the engine runs them, and, when asked, the event module's page script. `posted`
// holds each call as the host reads it; `answer` sends the host's answer to the page.
function page({ events = false, frame = false } = {}) {
  const posted = [];
  const listeners = {};
  const warnings = [];
  const context = vm.createContext({
    console: { warn: (text) => warnings.push(text) },
    setTimeout,
    btoa,
    atob,
    crypto: webcrypto,
    chrome: {
      webview: {
        postMessage: (text) => posted.push(JSON.parse(text)),
        addEventListener: (type, listener) => (listeners[type] = listener),
      },
    },
  });
  context.window = context.self = context;
  // A frame's top is the page above it.
  context.top = frame ? {} : context;
  vm.runInContext(read("oriel/win32/webview2/webview2_transport.js"), context);
  vm.runInContext(read("oriel/scripts/bridge.js").replace(wire.invocation_key_placeholder, key), context);
  vm.runInContext(read("oriel/scripts/global_api.js"), context);
  if (events) vm.runInContext(read("oriel/modules/event/scripts/page_api.js"), context);
  const answer = (id, contentType, body) =>
    listeners.message({
      data: {
        [wire.answer_marker]: wire.answer_marker_value,
        [wire.answer_id]: id,
        [wire.answer_content_type]: contentType,
        [wire.answer_body]: body,
      },
    });
  return { context, api: context[wire.page_api_global], posted, answer, warnings };
}

const tests = [];
const test = (name, body) => tests.push([name, body]);

test("a call carries the header's members in the header's order, and this run's key", () => {
  const { api, posted } = page();
  api.core.invoke("greet", { name: "World" }, { headers: { "X-One": "1" } });
  assert.strictEqual(posted.length, 1);
  const call = posted[0];
  assert.deepStrictEqual(Object.keys(call), [
    wire.call_command,
    wire.call_callback,
    wire.call_error,
    wire.call_key,
    wire.call_headers,
    wire.call_content_type,
    wire.call_body,
  ]);
  assert.strictEqual(call[wire.call_command], "greet");
  assert.strictEqual(call[wire.call_key], key);
  assert.deepStrictEqual(call[wire.call_headers], { "X-One": "1" });
  assert.strictEqual(call[wire.call_content_type], wire.json_content_type);
  assert.deepStrictEqual(call[wire.call_body], { name: "World" });
});

test("a frame's call is refused at once, and nothing is posted", async () => {
  const { api, posted } = page({ frame: true });
  await assert.rejects(api.core.invoke("greet", { name: "frame" }), (error) => {
    assert.match(String(error), /only be made from the top-level document/);
    return true;
  });
  assert.strictEqual(posted.length, 0);
});

test("bytes go as base64 text under the header's bytes type", () => {
  const { api, posted } = page();
  api.core.invoke("upload", new Uint8Array([1, 2, 3]));
  assert.strictEqual(posted[0][wire.call_content_type], wire.bytes_content_type);
  assert.strictEqual(posted[0][wire.call_body], "AQID");
});

// Each answer as the host encodes it, and what the page's promise settles with.
const answers = [
  { name: "JSON success", to: "callback", type: "json_content_type", body: '"Hello"', resolves: "Hello" },
  { name: "JSON failure", to: "error", type: "json_content_type", body: '"no"', rejects: "no" },
  { name: "plain text", to: "callback", type: "text_content_type", body: "as is", resolves: "as is" },
  { name: "bytes", to: "callback", type: "bytes_content_type", body: "AQID", resolves: [1, 2, 3] },
];
for (const row of answers) {
  test(`an answer of the header's members settles the call: ${row.name}`, async () => {
    const { api, posted, answer } = page();
    const settled = api.core.invoke("greet", {}).then(
      (value) => ({ value }),
      (reason) => ({ reason })
    );
    const call = posted[0];
    answer(row.to === "callback" ? call[wire.call_callback] : call[wire.call_error], wire[row.type], row.body);
    const outcome = await settled;
    if ("rejects" in row) assert.strictEqual(outcome.reason, row.rejects);
    else if (Array.isArray(row.resolves))
      assert.deepStrictEqual(Array.from(new Uint8Array(outcome.value)), row.resolves);
    else assert.strictEqual(outcome.value, row.resolves);
  });
}

test("the serialisation hook is the header's member", () => {
  const { api, posted } = page();
  api.core.invoke("x", { item: { [wire.serialize_hook]: () => 7 } });
  assert.deepStrictEqual(posted[0][wire.call_body], { item: 7 });
});

test("window.close() posts to the header's close channel", () => {
  const closes = [];
  const context = vm.createContext({});
  context.window = context;
  context.webkit = { messageHandlers: { [wire.close_channel]: { postMessage: (m) => closes.push(m) } } };
  vm.runInContext(read("oriel/gtk/scripts/window_close.js"), context);
  context.window.close();
  assert.deepStrictEqual(closes, [null]);
});

test("a close request dispatched as the event module writes it is answered with the header's names", async () => {
  const { context, api, posted, answer } = page({ events: true });
  let seen = null;
  const listening = api.event.listen(wire.close_requested_event, (event) => {
    seen = event;
  });
  const listen = posted[0];
  answer(listen[wire.call_callback], wire.json_content_type, "5");
  await listening;
  const message = {
    [wire.event_name_member]: wire.close_requested_event,
    [wire.event_id_member]: 9,
    [wire.event_payload_member]: null,
  };
  context[wire.events_global][wire.events_dispatch](listen[wire.call_body].handler, message);
  await new Promise((resolve) => setTimeout(resolve, 0));
  assert.strictEqual(seen[wire.event_id_member], 9);
  const emitted = posted[1][wire.call_body];
  assert.strictEqual(emitted.event, wire.close_answer_event);
  assert.deepStrictEqual(emitted.payload, { [wire.close_answer_id]: 9, [wire.close_answer_prevented]: false });
});

// A call whose answer the page ignored never settles, and Node then ends with nothing left to
// run; that is a failure of the test that waited, not a pass.
let running = null;
process.on("exit", () => {
  if (running === null) return;
  console.log(`not ok - ${running}\nits page never settled the call`);
  process.exitCode = 1;
});

(async () => {
  assert.ok(Object.keys(wire).length > 0, "no names read from the header");
  let failed = 0;
  for (const [name, body] of tests) {
    running = name;
    try {
      await body();
      console.log(`ok - ${name}`);
    } catch (error) {
      failed++;
      console.log(`not ok - ${name}\n${error.stack}`);
    }
  }
  running = null;
  process.exit(failed ? 1 : 0);
})();
