// The engine refuses window.close() in a window that it did not open by script once the
// window has history, and this window always has some (the loading page comes first). Here
// the page's close goes to the shell, which closes the window as its close button does:
// the page's own beforeunload may still ask to stay.
(() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.orielClose;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  Object.defineProperty(window, 'close', {
    configurable: true,
    writable: true,
    value: function close() {
      post(null);
    },
  });
})();
