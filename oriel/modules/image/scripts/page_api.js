// Gives the global bridge object the read-only member `image`, whose class Image stands for
// an image that the host holds for this window. Does nothing in a page without that object.
(() => {
  'use strict';
  const bridge = window.__ORIEL__;
  const internals = window.__ORIEL_INTERNALS__;
  if (!bridge || !internals || Object.prototype.hasOwnProperty.call(bridge, 'image')) return;
  const invoke = internals.invoke;
  const Uint8ArrayClass = Uint8Array;
  const ArrayBufferClass = ArrayBuffer;
  const isView = ArrayBuffer.isView;

  // A Uint8Array, an ArrayBuffer, another view or an array of byte values, as bytes.
  const toBytes = (value) => {
    if (value instanceof ArrayBufferClass) return new Uint8ArrayClass(value);
    if (isView(value)) return new Uint8ArrayClass(value.buffer, value.byteOffset, value.byteLength);
    return Uint8ArrayClass.from(value);
  };

  class Image {
    #rid;
    constructor(rid) {
      this.#rid = rid;
    }
    get rid() {
      return this.#rid;
    }
    static async new(rgba, width, height) {
      return new Image(await invoke('plugin:image|new', {rgba: toBytes(rgba), width, height}));
    }
    // PNG, JPEG or ICO data.
    static async fromBytes(bytes) {
      return new Image(await invoke('plugin:image|from_bytes', {bytes: toBytes(bytes)}));
    }
    static async fromPath(path) {
      return new Image(await invoke('plugin:image|from_path', {path}));
    }
    // The pixels, four bytes each, row by row.
    async rgba() {
      return new Uint8ArrayClass(await invoke('plugin:image|rgba', {rid: this.#rid}));
    }
    size() {
      return invoke('plugin:image|size', {rid: this.#rid});
    }
    close() {
      return invoke('plugin:resources|close', {rid: this.#rid});
    }
    // Sent as its id when it is part of a call's arguments.
    [internals.serializeHook]() {
      return this.#rid;
    }
  }
  Object.freeze(Image.prototype);
  Object.freeze(Image);

  Object.defineProperty(bridge, 'image', {
    value: Object.freeze({Image}),
    enumerable: true,
    configurable: false,
    writable: false,
  });
})();
