// Gives the global bridge object the read-only member `app`. Does nothing in a page without
// that object.
(() => {
  'use strict';
  const bridge = window.__ORIEL__;
  const internals = window.__ORIEL_INTERNALS__;
  if (!bridge || !internals || Object.prototype.hasOwnProperty.call(bridge, 'app')) return;
  const invoke = internals.invoke;
  const command = (name) => () => invoke('plugin:app|' + name);

  Object.defineProperty(bridge, 'app', {
    value: Object.freeze({
      getName: command('name'),
      getVersion: command('version'),
      getIdentifier: command('identifier'),
      getShellVersion: command('shell_version'),
      getBundleType: command('bundle_type'),
    }),
    enumerable: true,
    configurable: false,
    writable: false,
  });
})();
