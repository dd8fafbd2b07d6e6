// Gives the global bridge object the read-only member `event`, and installs the dispatcher
// through which the host calls this document's listeners. Does nothing in a page without
// the bridge object.
(() => {
  'use strict';
  const bridge = window.__ORIEL__;
  const internals = window.__ORIEL_INTERNALS__;
  if (!bridge || !internals || Object.prototype.hasOwnProperty.call(bridge, 'event')) return;
  const invoke = internals.invoke;
  const MapClass = Map;
  const PromiseClass = Promise;
  // A listener's failure shows in the console as any uncaught error of the page would.
  const reportError = typeof self.reportError === 'function' ? self.reportError.bind(self) : () => {};

  const CLOSE_REQUESTED = 'oriel://close-requested';
  const CLOSE_ANSWER = 'oriel://close-answer';

  // The functions of this document's listeners by the number the host knows them by.
  const handlers = new MapClass();
  let nextHandler = 1;

  // {kind: 'Any'}, {kind: 'Window' | 'WebView', label}, or a window label.
  const targetOf = (target) => {
    if (target === undefined || target === null) return {kind: 'Any'};
    if (typeof target === 'string') return {kind: 'Window', label: target};
    return target;
  };

  // A close request waits for the listener's answer: it is let through unless the listener
  // called preventDefault, once its function (and the promise it returned) has finished.
  const answerClose = async (fn, message) => {
    let prevented = false;
    const event = {...message, preventDefault: () => { prevented = true; }};
    try {
      await fn(event);
    } finally {
      await invoke('plugin:event|emit', {event: CLOSE_ANSWER, payload: {id: message.id, prevented}});
    }
  };

  const dispatch = (handler, message) => {
    const fn = handlers.get(handler);
    if (!fn) return;
    if (message.event === CLOSE_REQUESTED) {
      answerClose(fn, message).catch(reportError);
      return;
    }
    fn(message);
  };

  const listen = async (event, fn, options) => {
    if (typeof fn !== 'function') throw 'the listener must be a function';
    const handler = nextHandler++;
    handlers.set(handler, fn);
    let eventId;
    try {
      eventId = await invoke('plugin:event|listen',
                             {event, target: targetOf(options && options.target), handler});
    } catch (error) {
      handlers.delete(handler);
      throw error;
    }
    let listening = true;
    return async () => {
      if (!listening) return;
      listening = false;
      handlers.delete(handler);
      await invoke('plugin:event|unlisten', {event, eventId});
    };
  };

  const once = async (event, fn, options) => {
    let unlisten = null;
    let fired = false;
    unlisten = await listen(event, (message) => {
      if (fired) return;
      fired = true;
      PromiseClass.resolve(unlisten && unlisten()).catch(() => {});
      return fn(message);
    }, options);
    return unlisten;
  };

  Object.defineProperty(window, '__ORIEL_EVENTS__', {
    value: Object.freeze({dispatch}),
    enumerable: false,
    configurable: false,
    writable: false,
  });

  Object.defineProperty(bridge, 'event', {
    value: Object.freeze({
      listen,
      once,
      emit: (event, payload) => invoke('plugin:event|emit', {event, payload}),
      emitTo: (target, event, payload) =>
        invoke('plugin:event|emit_to', {target: targetOf(target), event, payload}),
    }),
    enumerable: true,
    configurable: false,
    writable: false,
  });
})();
