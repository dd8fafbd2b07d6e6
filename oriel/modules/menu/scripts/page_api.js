// Gives the global bridge object the read-only member `menu`: the classes Menu, Submenu,
// MenuItem, CheckMenuItem, IconMenuItem and PredefinedMenuItem, each made with an async
// `new(options)`. An item's `action` runs when the user chooses it. Does nothing in a page
// without the bridge object.
(() => {
  'use strict';
  const bridge = window.__ORIEL__;
  const internals = window.__ORIEL_INTERNALS__;
  if (!bridge || !internals || Object.prototype.hasOwnProperty.call(bridge, 'menu')) return;
  const invoke = internals.invoke;
  const MapClass = Map;
  const call = (command, args) => invoke('plugin:menu|' + command, args);

  // The actions of this document's items by item id, run from the `menu` event.
  const actions = new MapClass();
  let listening = null;
  const listenForActions = () => {
    if (listening || !bridge.event) return listening;
    listening = bridge.event.listen('menu', (message) => {
      const action = actions.get(message.payload);
      if (action) action(message.payload);
    });
    return listening;
  };

  const optionsFor = (options) => {
    const out = {...(options || {})};
    delete out.action;
    return out;
  };

  const classes = {};

  const wrap = (description) => {
    const Kind = {
      Menu: classes.Menu, Submenu: classes.Submenu, MenuItem: classes.MenuItem,
      Check: classes.CheckMenuItem, Icon: classes.IconMenuItem, Predefined: classes.PredefinedMenuItem,
    }[description.kind] || classes.MenuItem;
    return new Kind(description.rid, description.id);
  };

  // Items given as instances, or as options from which items are made first.
  const toItems = async (items) => {
    const list = Array.isArray(items) ? items : [items];
    const made = [];
    for (const item of list) {
      if (item instanceof Base) {
        made.push([item.rid, item.kind]);
        continue;
      }
      let Kind = classes.MenuItem;
      if (item && item.item !== undefined) Kind = classes.PredefinedMenuItem;
      else if (item && item.items !== undefined) Kind = classes.Submenu;
      else if (item && item.checked !== undefined) Kind = classes.CheckMenuItem;
      else if (item && item.icon !== undefined) Kind = classes.IconMenuItem;
      const instance = await Kind.new(item);
      made.push([instance.rid, instance.kind]);
    }
    return made;
  };

  class Base {
    constructor(rid, id, kind) {
      this.rid = rid;
      this.id = id;
      this.kind = kind;
    }
    static async create(kind, options) {
      const opts = optionsFor(options);
      if (opts.items !== undefined) opts.items = await toItems(opts.items);
      const [rid, id] = await call('new', {kind, options: opts});
      if (options && typeof options.action === 'function') {
        actions.set(id, options.action);
        await listenForActions();
      }
      return new this(rid, id);
    }
    // Frees the host's side of this item; menus that hold it keep it.
    async close() {
      await invoke('plugin:resources|close', {rid: this.rid});
    }
    // An item passed to a command travels as its resource id and kind.
    [internals.serializeHook]() {
      return [this.rid, this.kind];
    }
  }

  const withText = (Class) => {
    Class.prototype.text = function () { return call('text', {rid: this.rid, kind: this.kind}); };
    Class.prototype.setText = function (text) { return call('set_text', {rid: this.rid, kind: this.kind, text}); };
    Class.prototype.isEnabled = function () { return call('is_enabled', {rid: this.rid, kind: this.kind}); };
    Class.prototype.setEnabled = function (enabled) {
      return call('set_enabled', {rid: this.rid, kind: this.kind, enabled});
    };
  };
  const withAccelerator = (Class) => {
    Class.prototype.setAccelerator = function (accelerator) {
      return call('set_accelerator', {rid: this.rid, kind: this.kind, accelerator: accelerator ?? null});
    };
  };
  const withItems = (Class) => {
    const p = Class.prototype;
    p.append = async function (items) { return call('append', {rid: this.rid, kind: this.kind, items: await toItems(items)}); };
    p.prepend = async function (items) { return call('prepend', {rid: this.rid, kind: this.kind, items: await toItems(items)}); };
    p.insert = async function (items, position) {
      return call('insert', {rid: this.rid, kind: this.kind, items: await toItems(items), position});
    };
    p.remove = function (item) { return call('remove', {rid: this.rid, kind: this.kind, item: [item.rid, item.kind]}); };
    p.removeAt = async function (position) {
      const removed = await call('remove_at', {rid: this.rid, kind: this.kind, position});
      return removed ? wrap(removed) : null;
    };
    p.items = async function () { return (await call('items', {rid: this.rid, kind: this.kind})).map(wrap); };
    p.get = async function (id) {
      const found = await call('get', {rid: this.rid, kind: this.kind, id});
      return found ? wrap(found) : null;
    };
    // At the cursor, or at {x, y} in the web view; in the calling window unless a window
    // label is given.
    p.popup = function (at, window) {
      const args = {rid: this.rid, kind: this.kind};
      if (at) args.at = {x: at.x, y: at.y};
      if (window) args.window = typeof window === 'string' ? window : window.label;
      return call('popup', args);
    };
  };

  class Menu extends Base {
    constructor(rid, id) { super(rid, id, 'Menu'); }
    static new(options) { return Base.create.call(Menu, 'Menu', options); }
    // The default bar: the application's submenu, Edit and Window.
    static async default() {
      const [rid, id] = await call('create_default', {});
      return new Menu(rid, id);
    }
    setAsWindowMenu(window) {
      const args = {rid: this.rid, kind: this.kind};
      if (window) args.window = typeof window === 'string' ? window : window.label;
      return call('set_as_window_menu', args);
    }
    setAsAppMenu() { return call('set_as_app_menu', {rid: this.rid, kind: this.kind}); }
  }
  withItems(Menu);

  class Submenu extends Base {
    constructor(rid, id) { super(rid, id, 'Submenu'); }
    static new(options) { return Base.create.call(Submenu, 'Submenu', options); }
    setAsWindowsMenuForNSApp() { return call('set_as_windows_menu_for_nsapp', {rid: this.rid}); }
    setAsHelpMenuForNSApp() { return call('set_as_help_menu_for_nsapp', {rid: this.rid}); }
  }
  withItems(Submenu);
  withText(Submenu);

  class MenuItem extends Base {
    constructor(rid, id) { super(rid, id, 'MenuItem'); }
    static new(options) { return Base.create.call(MenuItem, 'MenuItem', options); }
  }
  withText(MenuItem);
  withAccelerator(MenuItem);

  class CheckMenuItem extends Base {
    constructor(rid, id) { super(rid, id, 'Check'); }
    static new(options) { return Base.create.call(CheckMenuItem, 'Check', options); }
    isChecked() { return call('is_checked', {rid: this.rid, kind: this.kind}); }
    setChecked(checked) { return call('set_checked', {rid: this.rid, kind: this.kind, checked}); }
  }
  withText(CheckMenuItem);
  withAccelerator(CheckMenuItem);

  class IconMenuItem extends Base {
    constructor(rid, id) { super(rid, id, 'Icon'); }
    static new(options) { return Base.create.call(IconMenuItem, 'Icon', options); }
    // {width, height, rgba}, or null to show none.
    setIcon(icon) { return call('set_icon', {rid: this.rid, kind: this.kind, icon: icon ?? null}); }
  }
  withText(IconMenuItem);
  withAccelerator(IconMenuItem);

  class PredefinedMenuItem extends Base {
    constructor(rid, id) { super(rid, id, 'Predefined'); }
    static new(options) { return Base.create.call(PredefinedMenuItem, 'Predefined', options); }
  }
  withText(PredefinedMenuItem);

  Object.assign(classes, {Menu, Submenu, MenuItem, CheckMenuItem, IconMenuItem, PredefinedMenuItem});
  for (const Class of Object.values(classes)) Object.freeze(Class.prototype);

  Object.defineProperty(bridge, 'menu', {
    value: Object.freeze({...classes}),
    enumerable: true,
    configurable: false,
    writable: false,
  });
})();
