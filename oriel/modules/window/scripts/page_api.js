// Gives the global bridge object the read-only member `window`: getCurrent() for the calling
// window and getAll() for every open one. Does nothing in a page without that object.
(() => {
  'use strict';
  const bridge = window.__ORIEL__;
  const internals = window.__ORIEL_INTERNALS__;
  if (!bridge || !internals || Object.prototype.hasOwnProperty.call(bridge, 'window')) return;
  const invoke = internals.invoke;

  // Each getter's page name and its command.
  const getters = [
    ['title', 'title'], ['innerSize', 'inner_size'], ['outerSize', 'outer_size'],
    ['innerPosition', 'inner_position'], ['outerPosition', 'outer_position'],
    ['scaleFactor', 'scale_factor'], ['isFullscreen', 'is_fullscreen'],
    ['isMaximized', 'is_maximized'], ['isMinimized', 'is_minimized'],
    ['isFocused', 'is_focused'], ['isDecorated', 'is_decorated'],
    ['isResizable', 'is_resizable'], ['isMaximizable', 'is_maximizable'],
    ['isMinimizable', 'is_minimizable'], ['isClosable', 'is_closable'],
    ['isVisible', 'is_visible'], ['isEnabled', 'is_enabled'],
    ['isAlwaysOnTop', 'is_always_on_top'], ['theme', 'theme'],
    ['currentMonitor', 'current_monitor'], ['primaryMonitor', 'primary_monitor'],
    ['availableMonitors', 'available_monitors'], ['cursorPosition', 'cursor_position'],
    ['toggleMaximize', 'internal_toggle_maximize'],
  ];

  // A window handle. Without a label it stands for the calling window, which the host
  // knows better than the page.
  const handle = (label) => {
    const args = (extra) => (label === undefined ? {...extra} : {...extra, label});
    const methods = {label};
    for (const [name, command] of getters)
      methods[name] = () => invoke('plugin:window|' + command, args());
    methods.monitorFromPoint = (x, y) => invoke('plugin:window|monitor_from_point', args({x, y}));
    // Window events, each resolving to a function that stops listening. The listener gets
    // {event, id, payload}; a close request's listener may call preventDefault() on it to
    // keep the window open.
    const on = (event) => (fn) =>
      bridge.event.listen(event, fn, {target: label === undefined ? {kind: 'Window'} : {kind: 'Window', label}});
    methods.onResized = on('oriel://resized');
    methods.onMoved = on('oriel://moved');
    methods.onFocus = on('oriel://focus');
    methods.onBlur = on('oriel://blur');
    methods.onScaleChanged = on('oriel://scale-change');
    methods.onThemeChanged = on('oriel://theme-changed');
    methods.onCloseRequested = on('oriel://close-requested');
    // Files dropped on the window: {paths, position: {x, y}} in physical pixels.
    methods.onDragDrop = on('oriel://drag-drop');
    return Object.freeze(methods);
  };

  const current = handle(undefined);

  Object.defineProperty(bridge, 'window', {
    value: Object.freeze({
      getCurrent: () => current,
      getAll: async () => (await invoke('plugin:window|get_all_windows')).map(handle),
    }),
    enumerable: true,
    configurable: false,
    writable: false,
  });
})();
