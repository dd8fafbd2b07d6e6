// The page side of the command bridge. It runs at the start of every document, before the
// document's own scripts, and keeps everything that matters (the transport function the
// web-process extension installed for this document, the per-run invocation key, the
// built-ins it relies on) in this closure, out of reach of page script.
((key) => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__ORIEL_INTERNALS__')) return;

  const global = self;
  let post = global.__oriel_post;
  delete global.__oriel_post;

  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const toBase64 = global.btoa.bind(global);
  const fromCharCode = String.fromCharCode;
  const getRandomValues = global.crypto.getRandomValues.bind(global.crypto);
  const isView = ArrayBuffer.isView;
  const isArray = Array.isArray;
  const fromEntries = Object.fromEntries;
  const arrayFrom = Array.from;
  const warn = console.warn.bind(console);
  const setTimer = global.setTimeout.bind(global);
  const MapClass = Map;
  const Uint8ArrayClass = Uint8Array;
  const ArrayBufferClass = ArrayBuffer;
  const PromiseClass = Promise;

  // Objects that define a method under this name are sent as what the method returns.
  const SERIALIZE_HOOK = '__ORIEL_SERIALIZE__';

  const pending = new MapClass();
  const queued = [];
  let retrying = false;

  const replacer = (_key, value) => {
    if (value instanceof MapClass) return fromEntries(value);
    if (value instanceof Uint8ArrayClass) return arrayFrom(value);
    if (value instanceof ArrayBufferClass) return arrayFrom(new Uint8ArrayClass(value));
    if (value !== null && typeof value === 'object' && typeof value[SERIALIZE_HOOK] === 'function')
      return value[SERIALIZE_HOOK]();
    return value;
  };

  const bytesOf = (value) => {
    if (value instanceof ArrayBufferClass) return new Uint8ArrayClass(value);
    if (isView(value)) return new Uint8ArrayClass(value.buffer, value.byteOffset, value.byteLength);
    return Uint8ArrayClass.from(value);
  };

  const base64 = (bytes) => {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      binary += fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return toBase64(binary);
  };

  const headerObject = (headers) => {
    const out = {};
    if (headers == null) return out;
    const pairs = typeof headers[Symbol.iterator] === 'function' ? headers : Object.entries(headers);
    for (const [name, value] of pairs) out[String(name)] = String(value);
    return out;
  };

  // Both identifiers of a call come from one draw into one array that lives as long as the
  // document, so that a call allocates nothing for them. Zero is never used: it marks the
  // host's answer to a refused message.
  const ids = new Uint32Array(2);
  const drawIds = () => {
    do getRandomValues(ids);
    while (ids[0] === 0 || ids[1] === 0 || ids[0] === ids[1] || pending.has(ids[0]) || pending.has(ids[1]));
  };

  const decode = (contentType, payload) => {
    if (contentType === 'application/json') return parse(payload);
    if (contentType === 'text/plain') return payload;
    return payload;
  };

  // Called by the extension with the answer to one call.
  const onAnswer = (id, contentType, payload) => {
    // The host answers with id 0 only when it refused a message that this script would
    // never send; no call of this document waits for it.
    if (id === 0) {
      warn(`[oriel] the host refused a bridge message: ${payload}`);
      return;
    }
    const call = pending.get(id);
    if (!call) {
      warn(`[oriel] an answer arrived for call ${id}, which no longer waits for it; dropped`);
      return;
    }
    pending.delete(call.callback);
    pending.delete(call.error);
    let value;
    try {
      value = decode(contentType, payload);
    } catch (error) {
      call.reject(String(error));
      return;
    }
    (id === call.callback ? call.resolve : call.reject)(value);
  };

  const flush = () => {
    if (!post) post = global.__oriel_post, delete global.__oriel_post;
    if (!post) {
      if (!retrying) {
        retrying = true;
        setTimer(() => {
          retrying = false;
          flush();
        }, 50);
      }
      return;
    }
    while (queued.length) post(queued.shift(), onAnswer);
  };

  const invoke = (cmd, args = {}, options) =>
    new PromiseClass((resolve, reject) => {
      let contentType, body;
      try {
        if (args instanceof ArrayBufferClass || isView(args) || isArray(args)) {
          contentType = 'application/octet-stream';
          body = stringify(base64(bytesOf(args)));
        } else {
          contentType = 'application/json';
          body = stringify(args, replacer);
          if (body === undefined) body = 'null';
        }
      } catch (error) {
        reject(String(error));
        return;
      }
      const given = options && options.headers;
      const headers = given == null ? '{}' : stringify(headerObject(given));
      drawIds();
      const callback = ids[0];
      const error = ids[1];
      const call = {callback, error, resolve, reject};
      pending.set(callback, call);
      pending.set(error, call);
      // The page's values were serialised above; nothing of the page runs from here on, so
      // the key never passes through page code.
      queued.push('{"cmd":' + stringify(String(cmd)) + ',"callback":' + callback + ',"error":' +
                  error + ',"key":"' + key + '","headers":' + headers + ',"contentType":"' +
                  contentType + '","body":' + body + '}');
      flush();
    });

  Object.defineProperty(window, '__ORIEL_INTERNALS__', {
    value: Object.freeze({
      invoke,
      serializeHook: SERIALIZE_HOOK,
      pattern: Object.freeze({pattern: 'brownfield'}),
    }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
})('__ORIEL_INVOCATION_KEY__');
