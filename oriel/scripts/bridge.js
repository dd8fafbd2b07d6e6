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

  // Every built-in used below is taken now, before any script of the page runs, and called
  // without looking anything up on a prototype later: a page that replaces a method (an
  // array's push, a map's get, a function's call) or puts a setter on Array.prototype sees
  // nothing of a call that passes through here, the key included.
  const uncurry = Function.prototype.bind.bind(Function.prototype.call);
  const apply = Reflect.apply;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const toBase64 = global.btoa.bind(global);
  const fromCharCode = String.fromCharCode;
  const getRandomValues = global.crypto.getRandomValues.bind(global.crypto);
  const isView = ArrayBuffer.isView;
  const isArray = Array.isArray;
  const fromEntries = Object.fromEntries;
  const entries = Object.entries;
  const arrayFrom = Array.from;
  const warn = console.warn.bind(console);
  const setTimer = global.setTimeout.bind(global);
  const iteratorSymbol = Symbol.iterator;
  const StringClass = String;
  const MapClass = Map;
  const mapGet = uncurry(Map.prototype.get);
  const mapSet = uncurry(Map.prototype.set);
  const mapHas = uncurry(Map.prototype.has);
  const mapDelete = uncurry(Map.prototype.delete);
  const Uint8ArrayClass = Uint8Array;
  const uint8From = Uint8Array.from.bind(Uint8Array);
  const subarray = uncurry(Object.getPrototypeOf(Uint8Array.prototype).subarray);
  const ArrayBufferClass = ArrayBuffer;
  const PromiseClass = Promise;

  // Objects that define a method under this name are sent as what the method returns.
  const SERIALIZE_HOOK = '__ORIEL_SERIALIZE__';

  const pending = new MapClass();
  // Messages waiting for the transport, in order. An object without a prototype, indexed by
  // counters, so that no array method or inherited setter ever holds a message.
  const queued = Object.create(null);
  let queueHead = 0;
  let queueTail = 0;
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
    return uint8From(value);
  };

  const base64 = (bytes) => {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      binary += apply(fromCharCode, null, subarray(bytes, i, i + 0x8000));
    return toBase64(binary);
  };

  const headerObject = (headers) => {
    const out = {};
    if (headers == null) return out;
    const pairs = typeof headers[iteratorSymbol] === 'function' ? headers : entries(headers);
    for (const [name, value] of pairs) out[StringClass(name)] = StringClass(value);
    return out;
  };

  // Both identifiers of a call come from one draw into one array that lives as long as the
  // document, so that a call allocates nothing for them. Zero is never used: it marks the
  // host's answer to a refused message.
  const ids = new Uint32Array(2);
  const drawIds = () => {
    do getRandomValues(ids);
    while (ids[0] === 0 || ids[1] === 0 || ids[0] === ids[1] || mapHas(pending, ids[0]) ||
           mapHas(pending, ids[1]));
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
    const call = mapGet(pending, id);
    if (!call) {
      warn(`[oriel] an answer arrived for call ${id}, which no longer waits for it; dropped`);
      return;
    }
    mapDelete(pending, call.callback);
    mapDelete(pending, call.error);
    let value;
    try {
      value = decode(contentType, payload);
    } catch (error) {
      call.reject(StringClass(error));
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
    while (queueHead < queueTail) {
      const message = queued[queueHead];
      delete queued[queueHead++];
      post(message, onAnswer);
    }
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
        reject(StringClass(error));
        return;
      }
      const given = options && options.headers;
      let headers, name;
      try {
        headers = given == null ? '{}' : stringify(headerObject(given));
        name = stringify(StringClass(cmd));
      } catch (error) {
        reject(StringClass(error));
        return;
      }
      drawIds();
      const callback = ids[0];
      const error = ids[1];
      const call = {callback, error, resolve, reject};
      mapSet(pending, callback, call);
      mapSet(pending, error, call);
      // The page's values were serialised above; nothing of the page runs from here on, so
      // the key never passes through page code.
      queued[queueTail++] = '{"cmd":' + name + ',"callback":' + callback + ',"error":' + error +
                            ',"key":"' + key + '","headers":' + headers + ',"contentType":"' +
                            contentType + '","body":' + body + '}';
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
