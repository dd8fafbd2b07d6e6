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

  // The address of a link that leads to another site with one of the schemes above, or null.
  function otherSite(address) {
    let url;
    try {
      url = new URL(address, document.baseURI);
    } catch (error) {
      return null;
    }
    // An opaque origin ("null") never equals another one, whatever the text says.
    if (url.origin !== "null" && url.origin === window.location.origin) return null;
    if (!schemes.includes(url.protocol)) return null;
    return url;
  }

  // The call is made and forgotten: on a page that may not use the Opener it is refused, and
  // that refusal is the expected outcome, not a fault of the page.
  function open(url) {
    const call = window.__ORIEL_INTERNALS__.invoke("plugin:opener|open_url", { url: url });
    if (call && typeof call.catch === "function") call.catch(function () {});
  }

  function linkOf(event) {
    // The composed path reaches into open shadow trees, where the anchor may sit.
    const anchor = event.composedPath().find(isAnchor);
    if (!anchor) return null;
    const address = addressOf(anchor);
    return address ? { anchor: anchor, address: address } : null;
  }

  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = linkOf(event);
    if (!link) return;
    if (link.anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    const url = otherSite(link.address);
    if (!url) return;
    event.preventDefault();
    open(url);
  });

  // A middle click opens a link elsewhere in a browser; to another site it goes where a
  // Ctrl-click goes, and never into this window.
  window.addEventListener("auxclick", function (event) {
    if (event.defaultPrevented || event.button !== 1 || event.metaKey || event.altKey) return;
    const link = linkOf(event);
    if (!link) return;
    const url = otherSite(link.address);
    if (!url) return;
    event.preventDefault();
    open(url);
  });

  // window.open() of another site follows the same rules; of the own site it loads in this
  // window (the shell has only one).
  const nativeOpen = window.open;
  window.open = function (address) {
    const url = address === undefined || address === null ? null : otherSite(String(address));
    if (!url) return nativeOpen.apply(window, arguments);
    open(url);
    return null;
  };
})();
