// Gives the global bridge object the read-only member `opener`. Does nothing in a page
// without that object.
(function () {
  "use strict";

  const bridge = window.__ORIEL__;
  if (!bridge) return;

  function invoke(command, args) {
    return window.__ORIEL_INTERNALS__.invoke(command, args);
  }

  const opener = Object.freeze({
    // A `program` left undefined disappears from the arguments, so the default handler opens.
    async openUrl(url, program) {
      await invoke("plugin:opener|open_url", { url: url, with: program });
    },
    async openPath(path, program) {
      await invoke("plugin:opener|open_path", { path: path, with: program });
    },
    async revealItemInDir(path) {
      const paths = typeof path === "string" ? [path] : path;
      return invoke("plugin:opener|reveal_item_in_dir", { paths: paths });
    },
  });

  Object.defineProperty(bridge, "opener", {
    value: opener,
    enumerable: true,
    configurable: false,
    writable: false,
  });
})();
