// Gives the global bridge object the read-only member `webview`: getCurrent() for the calling
// web view and getAll() for every open one. Does nothing in a page without that object.
(() => {
  'use strict';
  const bridge = window.__ORIEL__;
  const internals = window.__ORIEL_INTERNALS__;
  if (!bridge || !internals || Object.prototype.hasOwnProperty.call(bridge, 'webview')) return;
  const invoke = internals.invoke;

  const handle = (label, windowLabel) => {
    const args = () => (label === undefined ? {} : {label});
    return Object.freeze({
      label,
      windowLabel,
      position: () => invoke('plugin:webview|webview_position', args()),
      size: () => invoke('plugin:webview|webview_size', args()),
      toggleDevtools: () => invoke('plugin:webview|internal_toggle_devtools', args()),
    });
  };

  const current = handle(undefined, undefined);

  Object.defineProperty(bridge, 'webview', {
    value: Object.freeze({
      getCurrent: () => current,
      getAll: async () =>
        (await invoke('plugin:webview|get_all_webviews')).map((v) => handle(v.label, v.windowLabel)),
    }),
    enumerable: true,
    configurable: false,
    writable: false,
  });
})();
