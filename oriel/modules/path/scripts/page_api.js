// Gives the global bridge object the read-only member `path`. Does nothing in a page without
// that object.
(() => {
  'use strict';
  const bridge = window.__ORIEL__;
  const internals = window.__ORIEL_INTERNALS__;
  if (!bridge || !internals || Object.prototype.hasOwnProperty.call(bridge, 'path')) return;
  const invoke = internals.invoke;
  const call = (command, args) => invoke('plugin:path|' + command, args);

  Object.defineProperty(bridge, 'path', {
    value: Object.freeze({
      basename: (path, ext) => call('basename', {path, ext}),
      dirname: (path) => call('dirname', {path}),
      extname: (path) => call('extname', {path}),
      isAbsolute: (path) => call('is_absolute', {path}),
      join: (...paths) => call('join', {paths}),
      normalize: (path) => call('normalize', {path}),
      resolve: (...paths) => call('resolve', {paths}),
      // `directory` is a base-directory name such as 'AppConfig' or 'Download'.
      resolveDirectory: (directory, path) => call('resolve_directory', {directory, path}),
    }),
    enumerable: true,
    configurable: false,
    writable: false,
  });
})();
