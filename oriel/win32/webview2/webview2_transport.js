// The page end of the engine's message channel, run at the start of every document before the
// bridge script, which takes `__oriel_post` from here: a call goes out through the engine's
// postMessage, and the host's answer comes back as a message event addressed to this script.
// Only a top-level document's calls go out: the engine names the top-level document as the
// sender of every message, so a frame's call could pass for its parent's. A frame's calls are
// refused at once, so that its promises settle instead of waiting for a transport that never
// comes.
(() => {
  'use strict';
  if (self !== self.top) {
    const parse = JSON.parse;
    const stringify = JSON.stringify;
    const later = self.setTimeout.bind(self);
    Object.defineProperty(self, '__oriel_post', {
      value: (message, callback) => {
        const call = parse(message);
        later(() => callback(call.error, 'application/json',
          stringify('calls to the host can only be made from the top-level document, not from a frame')));
      },
      configurable: true,
      writable: true,
      enumerable: false,
    });
    return;
  }
  const webview = self.chrome && self.chrome.webview;
  if (!webview) return;
  const postMessage = webview.postMessage.bind(webview);
  const addListener = webview.addEventListener.bind(webview);
  const decodeBase64 = self.atob.bind(self);
  const charCodeAt = Function.prototype.call.bind(String.prototype.charCodeAt);
  const Bytes = Uint8Array;
  let onAnswer = null;
  addListener('message', (event) => {
    const answer = event.data;
    if (!onAnswer || answer === null || typeof answer !== 'object' || answer.oriel !== 1) return;
    let payload = answer.body;
    if (answer.contentType === 'application/octet-stream') {
      const text = decodeBase64(payload);
      const bytes = new Bytes(text.length);
      for (let i = 0; i < text.length; i++) bytes[i] = charCodeAt(text, i);
      payload = bytes.buffer;
    }
    onAnswer(answer.id, answer.contentType, payload);
  });
  Object.defineProperty(self, '__oriel_post', {
    value: (message, callback) => {
      onAnswer = callback;
      postMessage(message);
    },
    configurable: true,
    writable: true,
    enumerable: false,
  });
})();
