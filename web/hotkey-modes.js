// hotkey-modes.js: the hold mode of the play key and of each macro's key ("누르고 있는 동안만"): the run lasts while the key is held.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { state, el } = app;

  const MOUSE_KEY = /(^|\+)Mouse[A-Za-z]+$/;

  // Why `key` cannot be held for a run, or '': a run waits while a modifier
  // is down, so a key with one could never play; the buttons have no hold.
  function holdUnusable(key) {
    if (!key) return '';
    if (MOUSE_KEY.test(key)) return T.holdNoMouse;
    return key.includes('+') ? T.holdNeedsPlainKey : '';
  }

  // The change that sets the mode of the play key (`name` null) or of a macro's key.
  function modeChange(name, hold) {
    const mode = hold ? 'hold' : 'toggle';
    return { modes: name === null ? { play: mode } : { macros: { [name]: mode } } };
  }

  // The choice beside a key: a toggle, off and disabled with its reason
  // beside it for a key that cannot be held, none without a key.
  function holdChoice(name, key, label) {
    const box = el('span', 'hold-choice');
    if (!key) {
      box.hidden = true;
      return box;
    }
    const held = app.holdsKey(state.hotkeys, name);
    const why = holdUnusable(key);
    const toggle = app.button('hold-toggle', T.holdChoice, {
      'aria-pressed': held ? 'true' : 'false', 'aria-label': T.holdChoiceOf(label), 'data-focus-key': `${label}-hold`,
    });
    toggle.disabled = !!why && !held;
    box.append(toggle);
    if (toggle.disabled) box.append(el('span', 'hold-why', why));
    toggle.addEventListener('click', () => {
      const shown = T.keyShown(key);
      app.changeKey(modeChange(name, !held), held ? T.holdCleared(name, shown) : T.holdSet(name, shown));
    });
    return box;
  }

  // The preview's stand-in for a key in hold mode: its release stops the run it started.
  function onPreviewKeyUp(event) {
    const name = app.keyName(event);
    const current = state.hotkeys;
    if (!name || !current || state.mode !== 'playing') return;
    const macro = Object.keys(current.macros).find((item) => current.macros[item] === name);
    const held = current.hotkeys.play === name ? app.holdsKey(current, null) : !!macro && app.holdsKey(current, macro);
    if (held) app.stop();
  }

  // The agent's checks of the modes in a change, for the preview: a mode
  // for a macro without a key, a held key with modifiers or a mouse button.
  function checkedModes(change, next) {
    const modes = { ...(state.hotkeys.modes || {}) };
    const held = Object.assign(Object.create(null), modes.macros || {});
    for (const name of Object.keys(held)) if (!app.has(next.macros, name)) delete held[name];
    const given = change.modes || {};
    if (given.play) modes.play = given.play;
    for (const [name, mode] of Object.entries(given.macros || {})) {
      if (mode === 'hold' && !app.has(next.macros, name)) throw new Error(T.holdWithoutKey(name));
      if (mode === 'hold') held[name] = 'hold';
      else delete held[name];
    }
    if (modes.play !== 'hold') delete modes.play;
    if (Object.keys(held).length) modes.macros = held;
    else delete modes.macros;
    const keys = [...(modes.play ? [next.hotkeys.play] : []), ...Object.keys(held).map((name) => next.macros[name])];
    for (const key of keys) {
      if (MOUSE_KEY.test(key)) throw new Error(T.holdRefusedButton(key));
      if (key.includes('+')) throw new Error(T.holdRefused(key));
    }
    return Object.keys(modes).length ? modes : null;
  }

  Object.assign(app, { holdChoice, onPreviewKeyUp, checkedModes });
})();
