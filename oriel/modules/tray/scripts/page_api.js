// Gives the global bridge object the read-only member `tray`: the class TrayIcon, made with
// an async `new(options)`. An icon's `action` runs with each `tray` event of that icon. Does
// nothing in a page without the bridge object.
(() => {
  'use strict';
  const bridge = window.__ORIEL__;
  const internals = window.__ORIEL_INTERNALS__;
  if (!bridge || !internals || Object.prototype.hasOwnProperty.call(bridge, 'tray')) return;
  const invoke = internals.invoke;
  const MapClass = Map;
  const call = (command, args) => invoke('plugin:tray|' + command, args);

  const actions = new MapClass();
  let listening = null;
  const listenForActions = () => {
    if (listening || !bridge.event) return listening;
    listening = bridge.event.listen('tray', (message) => {
      const action = message.payload && actions.get(message.payload.id);
      if (action) action(message.payload);
    });
    return listening;
  };

  class TrayIcon {
    constructor(rid, id) {
      this.rid = rid;
      this.id = id;
    }
    // Options: id, icon (an Image or {width, height, rgba}), menu (a Menu), tooltip, title,
    // showMenuOnLeftClick, and action, run with each click.
    static async new(options) {
      const opts = {...(options || {})};
      delete opts.action;
      const [rid, id] = await call('new', {options: opts});
      if (options && typeof options.action === 'function') {
        actions.set(id, options.action);
        await listenForActions();
      }
      return new TrayIcon(rid, id);
    }
    static async getById(id) {
      const found = await call('get_by_id', {id});
      return found ? new TrayIcon(found[0], found[1]) : null;
    }
    static removeById(id) { return call('remove_by_id', {id}); }
    setIcon(icon) { return call('set_icon', {rid: this.rid, icon: icon ?? null}); }
    setMenu(menu) { return call('set_menu', {rid: this.rid, menu: menu ?? null}); }
    setTooltip(tooltip) { return call('set_tooltip', {rid: this.rid, tooltip: tooltip ?? null}); }
    setTitle(title) { return call('set_title', {rid: this.rid, title: title ?? null}); }
    setVisible(visible) { return call('set_visible', {rid: this.rid, visible}); }
    setTempDirPath(path) { return call('set_temp_dir_path', {rid: this.rid, path: path ?? null}); }
    setIconAsTemplate(asTemplate) { return call('set_icon_as_template', {rid: this.rid, asTemplate}); }
    setShowMenuOnLeftClick(onLeft) { return call('set_show_menu_on_left_click', {rid: this.rid, onLeft}); }
    // Takes the icon out of the tray.
    async close() {
      actions.delete(this.id);
      await invoke('plugin:resources|close', {rid: this.rid});
    }
    [internals.serializeHook]() {
      return this.rid;
    }
  }
  Object.freeze(TrayIcon.prototype);
  Object.freeze(TrayIcon);

  Object.defineProperty(bridge, 'tray', {
    value: Object.freeze({TrayIcon}),
    enumerable: true,
    configurable: false,
    writable: false,
  });
})();
