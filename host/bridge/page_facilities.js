(() => {
  'use strict';
  if (window.velumenHost) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.velumen;
  const dragHandlers = new Set();

  // Records and lists arrive as [1, key, value, ...] and [0, item, ...]: the host's objects would
  // lose their key order on the way.
  const revive = (value) => {
    if (!Array.isArray(value)) return value;
    if (value[0] !== 1) return value.slice(1).map(revive);
    const record = {};
    for (let i = 1; i < value.length; i += 2) {
      Object.defineProperty(record, value[i], {
        value: revive(value[i + 1]), writable: true, enumerable: true, configurable: true,
      });
    }
    return record;
  };

  // Every answer comes back as an envelope, {ok: value} or {err: text}, so that a failure
  // rejects with the plain error text. The host hands it over as script values: a file's text
  // arrives as a string, never as JSON to parse.
  // `textBeside` names a long text argument that travels beside the call's JSON as a string of
  // its own: it is then neither escaped here nor parsed by the host.
  // A file's text is read in the page's own process when the page reader is loaded: the same
  // read and decoding, the same answers, without carrying the text over from the program.
  const readers = {
    open_by_path: (read) => read,
    read_file: (read) => read.then((answer) => answer.content),
  };
  const callCommand = (name, args, textBeside) => {
    const readDecoded = window.__velumenReadDecoded;
    if (typeof readDecoded === 'function' && Object.prototype.hasOwnProperty.call(readers, name)
        && args !== null && typeof args === 'object' && typeof args.path === 'string'
        && args.path.isWellFormed()) {
      return readers[name](readDecoded(args.path));
    }
    if (!channel) return Promise.reject('the host bridge is not available');
    let message;
    try {
      const all = args === undefined ? {} : args;
      if (typeof textBeside === 'string' && all !== null && typeof all[textBeside] === 'string') {
        const rest = Object.assign({}, all);
        delete rest[textBeside];
        message = {
          call: JSON.stringify({ command: String(name), args: rest }),
          name: textBeside,
          text: all[textBeside],
        };
      } else {
        message = JSON.stringify({ command: String(name), args: all });
      }
    } catch (error) {
      return Promise.reject(String(error));
    }
    return channel.postMessage(message).then((answer) => {
      if (Object.prototype.hasOwnProperty.call(answer, 'ok')) return revive(answer.ok);
      throw answer.err;
    });
  };

  const subscribeDragDrop = (handler) => {
    if (typeof handler !== 'function') return Promise.reject('the handler must be a function');
    dragHandlers.add(handler);
    return Promise.resolve(() => { dragHandlers.delete(handler); });
  };

  const localFileAddress = (path) =>
    window.location.protocol + '//asset.localhost/' + encodeURIComponent(String(path));

  Object.defineProperty(window, '__velumenDeliverDragDrop', {
    value: (record) => {
      for (const handler of Array.from(dragHandlers)) {
        try {
          handler(record);
        } catch (error) {
          setTimeout(() => { throw error; });
        }
      }
    },
  });

  Object.defineProperty(window, 'velumenHost', {
    value: Object.freeze({ callCommand, subscribeDragDrop, localFileAddress }),
    enumerable: true,
  });
})();
