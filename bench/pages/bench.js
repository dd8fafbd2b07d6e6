// Shared by the benchmark pages: the run they belong to, reporting back to the suite's
// loopback server, and one greeting call through whichever channel the program offers.
'use strict';
// The pages' own scripts call these.
/* exported fail, greeter, expected, median */

const params = new URLSearchParams(location.search);
const run = params.get('run');

function report(kind, data) {
  return fetch(`/report?run=${run}&kind=${kind}`, {
    method: 'POST',
    headers: {'Content-Type': 'text/plain'},
    body: JSON.stringify(data),
  });
}

function fail(error) {
  report('error', {message: String(error && error.stack || error)});
}

// The shell's bridge where there is one; otherwise the engine's raw reply channel, which
// the floor program answers.
function greeter() {
  const oriel = window.__ORIEL__ && window.__ORIEL__.core;
  if (oriel) return {channel: 'invoke', call: (name) => oriel.invoke('greet', {name})};
  const raw = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.greet;
  if (raw) return {channel: 'raw', call: (name) => raw.postMessage({name})};
  return null;
}

function expected(name) {
  return `Hello, ${name}! You've been greeted from C++!`;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}
