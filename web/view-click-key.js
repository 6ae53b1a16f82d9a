// view-click-key.js: the click screen's action: a mouse click, or a key pressed instead ("키 누르기"), the key chosen by pressing it.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { state, $, num, limit } = app;

  // The modifier bits a key run holds around its key, as the agent numbers them.
  const MOD_BITS = [['ctrlKey', 2, 'Ctrl+'], ['altKey', 1, 'Alt+'], ['shiftKey', 4, 'Shift+'], ['metaKey', 8, 'Win+']];
  const MODIFIER_CODES = /^(Control|Alt|Shift|Meta|OS)(Left|Right)?$/;
  // The Windows key code of each key by its place on the keyboard (so the
  // layout and the input language do not matter).
  const CODES = {
    Backspace: 8, Tab: 9, NumpadClear: 12, Enter: 13, NumpadEnter: 13, Pause: 19, CapsLock: 20, Lang1: 21, Lang2: 25,
    Space: 32, PageUp: 33, PageDown: 34, End: 35, Home: 36, ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40,
    PrintScreen: 44, Insert: 45, Delete: 46, ContextMenu: 93, NumpadMultiply: 106, NumpadAdd: 107,
    NumpadSubtract: 109, NumpadDecimal: 110, NumpadDivide: 111, NumLock: 144, ScrollLock: 145, Semicolon: 186,
    Equal: 187, Comma: 188, Minus: 189, Period: 190, Slash: 191, Backquote: 192, BracketLeft: 219, Backslash: 220,
    BracketRight: 221, Quote: 222,
  };
  const PATTERNS = [
    [/^F([1-9]|1[0-9]|2[0-4])$/, (m) => 111 + Number(m[1])],
    [/^Key([A-Z])$/, (m) => m[1].charCodeAt(0)],
    [/^Digit([0-9])$/, (m) => 48 + Number(m[1])],
    [/^Numpad([0-9])$/, (m) => 96 + Number(m[1])],
  ];

  // The key code of the key pressed, or 0 for one a run cannot press.
  function codeOf(event) {
    if (app.has(CODES, event.code)) return CODES[event.code];
    for (const [pattern, code] of PATTERNS) {
      const match = pattern.exec(event.code);
      if (match) return code(match);
    }
    return 0;
  }

  function whole(key) {
    const item = limit(key);
    return Math.round(num($(key).value, item.def, item.min, item.max));
  }

  function pressesKey() {
    return whole('clickAction') === 1;
  }

  // The key with its modifiers, as the page's key table and the run report name it.
  function pressName(code = whole('clickKey'), mods = whole('clickKeyMods')) {
    const prefix = MOD_BITS.filter(([, bit]) => mods & bit).map(([, , text]) => text).join('');
    return prefix + (app.has(T.keyNames, code) ? T.keyNames[code] : `VK${code}`);
  }

  function renderClickAction() {
    const field = $('clickKeyField');
    $('clickKeyPart').hidden = !pressesKey();
    if (field.dataset.waiting) return;
    field.textContent = pressName();
    field.setAttribute('aria-label', T.clickKeyFieldLabel(pressName()));
  }

  // What the summary says of a key run: its key, presses per pass, and its
  // count or `how` long it goes on (null for a run by its count).
  function keySummary(repeat, how) {
    return T.keySummary(pressName(), Math.max(1, app.clickRunSteps().length), how || T.repeatTimes(repeat));
  }

  // What a key run adds to the play request; nothing for clicks.
  function keySettings() {
    if (!pressesKey()) return {};
    const mods = whole('clickKeyMods');
    return mods ? { press_key: whole('clickKey'), press_key_mods: mods } : { press_key: whole('clickKey') };
  }

  // A key run presses its key at each click; a macro of no clicks and no
  // other steps gets one where the mouse is, which presses the key once per
  // interval (a recording is left as it is).
  function prepareKeyRun() {
    if (!pressesKey() || app.clickRunSteps().length || app.clickRunKept().length !== state.events.length) return;
    state.events.push({ type: 'click_here', button: 'left', delay_ms: app.getClickInterval() });
    app.markEdited();
  }

  // While the field waits, a mouse button is no key to press: it is said so,
  // and the browser neither goes back nor forward.
  let endButtons = () => {};

  function stopWaiting() {
    const field = $('clickKeyField');
    if (!field.dataset.waiting) return;
    delete field.dataset.waiting;
    endButtons();
    if (state.keyCapture === stopWaiting) state.keyCapture = null;
    app.link.captureKeys(false);
    renderClickAction();
  }

  // The field waits for a key as the 단축키 panel's fields do; the agent's
  // keys rest meanwhile, so the play key itself can be chosen.
  function onKeyFieldClick() {
    const field = $('clickKeyField');
    if (field.dataset.waiting) return;
    if (state.keyCapture) state.keyCapture();
    field.dataset.waiting = 'true';
    field.textContent = T.clickKeyWaiting;
    state.keyCapture = stopWaiting;
    endButtons = app.chooseButtons(() => app.toast(T.clickKeyNoButton));
    app.link.captureKeys(true);
  }

  // Escape gives up, Tab moves on, a lone modifier waits for its key.
  function onKeyFieldKey(event) {
    const field = $('clickKeyField');
    if (!field.dataset.waiting || (event.code === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey)) return;
    event.preventDefault();
    event.stopPropagation();
    if (event.repeat || MODIFIER_CODES.test(event.code)) return;
    if (event.code === 'Escape') return stopWaiting();
    const code = codeOf(event);
    if (!code) {
      app.toast(T.clickKeyNotAllowed);
      return;
    }
    $('clickKey').value = String(code);
    $('clickKeyMods').value = String(MOD_BITS.reduce((bits, [flag, bit]) => (event[flag] ? bits | bit : bits), 0));
    stopWaiting();
    app.renderClickSummary();
    app.toast(T.clickKeySet(pressName()));
  }

  function onActionChange() {
    renderClickAction();
    app.renderClickSummary();
  }

  Object.assign(app, {
    renderClickAction, keySummary, keySettings, prepareKeyRun, pressName, pressesKey,
    onKeyFieldClick, onKeyFieldKey, onClickKeyBlur: stopWaiting, onActionChange,
  });
})();
