// Sends clicks on links to other sites to the system's browser instead of the web view.
(function () {
  "use strict";

  const schemes = ["http:", "https:", "mailto:", "tel:"];

  function isAnchor(target) {
    return (
      target !== null &&
      typeof target === "object" &&
      typeof target.nodeName === "string" &&
      target.nodeName.toUpperCase() === "A"
    );
  }

  // An SVG link keeps its address in an animated string.
  function addressOf(anchor) {
    const href = anchor.href;
    if (typeof href === "string") return href;
    if (href && typeof href.baseVal === "string") return href.baseVal;
    return "";
  }

  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;

    // The composed path reaches into open shadow trees, where the anchor may sit.
    const anchor = event.composedPath().find(isAnchor);
    if (!anchor) return;
    const address = addressOf(anchor);
    if (!address) return;
    if (anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;

    let url;
    try {
      url = new URL(address, document.baseURI);
    } catch (error) {
      return;
    }
    // An opaque origin ("null") never equals another one, whatever the text says.
    if (url.origin !== "null" && url.origin === window.location.origin) return;
    if (!schemes.includes(url.protocol)) return;

    event.preventDefault();
    window.__ORIEL_INTERNALS__.invoke("plugin:opener|open_url", { url: url });
  });
})();
