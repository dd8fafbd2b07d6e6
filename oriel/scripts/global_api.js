// The shell's global page API: window.__ORIEL__, built on the bridge's internal invoke.
(() => {
  const internals = window.__ORIEL_INTERNALS__;
  if (!internals || Object.prototype.hasOwnProperty.call(window, '__ORIEL__')) return;
  const core = Object.freeze({
    invoke: (cmd, args = {}, options) => internals.invoke(cmd, args, options),
    // Objects whose class defines this method are sent as what it returns.
    SERIALIZE_TO_IPC: internals.serializeHook,
  });
  // Read-only like the modules' members, which the page scripts of the modules add later, so
  // that no script of the page can put its own function in the place of everyone's invoke.
  const api = Object.defineProperty({}, 'core', {
    value: core,
    enumerable: true,
    configurable: false,
    writable: false,
  });
  Object.defineProperty(window, '__ORIEL__', {
    value: api,
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
