// view-hotkeys.js: the global keys: a key named from a press, the "단축키" panel, each saved macro's key field, and the hints of the click and record screens.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { state, config, $, el } = app;

  // Written in this order before the key, as the agent writes them.
  const MODIFIERS = [['ctrlKey', 'Ctrl+'], ['altKey', 'Alt+'], ['shiftKey', 'Shift+'], ['metaKey', 'Win+']];
  // The keys that can be global keys, by their place on the keyboard, and
  // the key code each stands for; the name is the key table's (text.js).
  const BASE_KEYS = [
    [/^F([1-9]|1[0-9]|2[0-4])$/, (m) => 111 + Number(m[1])],
    [/^Key([A-Z])$/, (m) => m[1].charCodeAt(0)],
    [/^Digit([0-9])$/, (m) => 48 + Number(m[1])],
    [/^Numpad([0-9])$/, (m) => 96 + Number(m[1])],
  ];
  const MODIFIER_CODES = /^(Control|Alt|Shift|Meta|OS)(Left|Right)?$/;

  // The agent's name of the key pressed (by its place on the keyboard, so
  // the layout and the input language do not matter), or '' for a key that
  // cannot be a global key.
  function keyName(event) {
    for (const [pattern, code] of BASE_KEYS) {
      const match = pattern.exec(event.code);
      if (match) return modifierPrefix(event) + T.keyNames[code(match)];
    }
    return '';
  }

  // The modifiers held during `event`, as the agent writes them before a key ("Ctrl+Shift+").
  function modifierPrefix(event) {
    return MODIFIERS.filter(([flag]) => event[flag]).map(([, prefix]) => prefix).join('');
  }

  function keys() {
    return state.hotkeys ? state.hotkeys.hotkeys : null;
  }

  // The key that stops everything (F8 while the agent does not say).
  function stopKey() {
    const current = keys();
    return current && current.stop ? current.stop : config.DEFAULT_HOTKEYS.stop;
  }

  // The agent keeps its one-time notice until the page says it was shown.
  async function loadHotkeys() {
    const { keys: loaded, notice, warnings, unheard } = await app.link.hotkeys();
    state.hotkeys = loaded;
    state.hotkeyWarnings = warnings;
    state.keysUnheard = unheard || '';
    if (notice) {
      $('hotkeyNotice').textContent = notice;
      $('hotkeyNotice').hidden = false;
      if (notice !== state.shownNotice) app.toast(notice);
      state.shownNotice = notice;
      app.link.noticeSeen();
    }
    renderHotkeys();
  }

  // Why a stored key would be refused now, from the agent; '' for none.
  function warningFor(key) {
    const warnings = state.hotkeyWarnings;
    return key && warnings && app.has(warnings, key) ? T.keysShownIn(warnings[key]) : '';
  }

  function warningLine(key) {
    const text = warningFor(key);
    if (!text) return null;
    const line = el('span', 'key-warning', text);
    line.prepend(el('strong', '', T.keyWarningLabel + ' '));
    return line;
  }

  // Sends one change; the answer (every key) replaces the page's. A refusal
  // (a key another program holds, one used twice) is shown as the agent words it.
  async function changeKey(change, done) {
    const line = $('hotkeyMessage');
    try {
      const { keys: changed, warnings, unheard } = await app.link.setHotkeys(change);
      state.hotkeys = changed;
      if (warnings) state.hotkeyWarnings = warnings;
      state.keysUnheard = unheard || '';
      line.hidden = true;
      app.toast(done);
    } catch (err) {
      const shown = new Error(T.keysShownIn(err.message));
      line.textContent = shown.message;
      line.hidden = false;
      app.toastFailure(T.keyFailed, shown);
    }
    renderHotkeys();
  }

  // A button that shows a key and takes the next key pressed while it waits
  // for one. Escape gives up, Backspace or Delete clears, a lone modifier
  // waits for the key it goes with, Tab moves on and gives up. While it
  // waits the agent's keys rest, so pressing the current play key to move it
  // starts nothing; they come back when it stops waiting, however it stops.
  function keyField(label, key, onKey) {
    const shown = key ? T.keyShown(key) : T.noKey;
    const field = app.button('key-field', shown, { 'aria-label': T.keyFieldLabel(label, key && shown), 'data-focus-key': label });
    field.classList.toggle('empty', !key);
    let endButtons = null;
    const stopWaiting = () => {
      if (!field.dataset.waiting) return;
      delete field.dataset.waiting;
      field.textContent = shown;
      endButtons();
      if (state.keyCapture === stopWaiting) state.keyCapture = null;
      app.link.captureKeys(false);
    };
    // A mouse button is taken by its press, as a key is.
    const onButton = (chosen, refusal) => {
      if (!chosen) {
        app.toast(refusal);
        return;
      }
      stopWaiting();
      if (chosen !== key) onKey(chosen);
    };
    field.addEventListener('click', () => {
      if (field.dataset.waiting) return;
      if (state.keyCapture) state.keyCapture();
      field.dataset.waiting = 'true';
      field.textContent = T.pressKey;
      state.keyCapture = stopWaiting;
      endButtons = app.chooseButtons(onButton);
      app.link.captureKeys(true);
    });
    field.addEventListener('blur', stopWaiting);
    field.addEventListener('keydown', (event) => {
      if (!field.dataset.waiting || (event.code === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey)) return;
      // The press is the key being chosen: it neither stops a preview run
      // nor moves the focus.
      event.preventDefault();
      event.stopPropagation();
      if (event.repeat || MODIFIER_CODES.test(event.code)) return;
      if (event.code === 'Escape') return stopWaiting();
      const clearing = event.code === 'Backspace' || event.code === 'Delete';
      const chosen = clearing ? '' : keyName(event);
      if (!clearing && !chosen) {
        app.toast(T.keyNotAllowed);
        return;
      }
      stopWaiting();
      if (chosen !== key) onKey(chosen);
    });
    return field;
  }

  function clearButton(label, onClear) {
    const clear = app.button('icon-button', '×', { title: T.clearKey, 'aria-label': T.clearKeyOf(label) });
    clear.addEventListener('click', onClear);
    return clear;
  }

  function setAction(action, key) {
    const label = T.hotkeyActions[action];
    changeKey({ hotkeys: { [action]: key } }, key ? T.keySet(label, T.keyShown(key)) : T.keyCleared(label));
  }

  function setMacroKey(name, key) {
    const label = T.macroKey(name);
    changeKey({ macros: { [name]: key } }, key ? T.keySet(label, T.keyShown(key)) : T.keyCleared(label));
  }

  // The panel: each action with its key. The stop key is never left empty
  // (the agent refuses that), so it has no clear button.
  function renderPanel() {
    // The fields are built anew: one waiting for a key stops waiting first.
    if (state.keyCapture) state.keyCapture();
    const list = $('hotkeyList');
    const current = keys();
    $('hotkeyUnavailable').hidden = !!current;
    if (!current) {
      list.replaceChildren();
      return;
    }
    app.rebuildKeepingFocus(list, () => list.replaceChildren(...config.HOTKEY_ACTIONS.map((action) => {
      const label = T.hotkeyActions[action];
      const row = el('div', 'hotkey-row');
      row.append(el('span', 'hotkey-label', label), keyField(label, current[action], (key) => setAction(action, key)));
      if (action !== 'stop' && current[action]) row.append(clearButton(label, () => setAction(action, '')));
      if (action === 'play') row.append(app.holdChoice(null, current.play, label));
      const warning = warningLine(current[action]);
      if (warning) row.append(warning);
      return row;
    })));
  }

  // A saved macro's key field, for its row in the library; null without keys.
  function macroKeyField(name) {
    if (!state.hotkeys) return null;
    const key = state.hotkeys.macros[name] || '';
    const label = T.macroKey(name);
    const box = el('span', 'macro-key');
    box.append(keyField(label, key, (chosen) => setMacroKey(name, chosen)));
    if (key) box.append(clearButton(label, () => setMacroKey(name, '')), app.holdChoice(name, key, label));
    const warning = warningLine(key);
    if (warning) box.append(warning);
    return box;
  }

  // Which key starts and stops the click run, a replay and a recording.
  // The play key in hold mode plays only while it is held.
  function renderKeyHints() {
    const current = keys() || {};
    const play = app.holdsKey(state.hotkeys, null) ? T.keyHoldsRun : T.keyStartsAndStops;
    const hints = [
      ['clickKeyHint', current.play, play],
      ['recordPlayKeyHint', current.play, play],
      ['recordKeyHint', current.record, T.keyRecords],
    ];
    for (const [id, key, text] of hints) {
      $(id).textContent = key ? text(T.keyShown(key)) : '';
      $(id).hidden = !key;
    }
    const stop = T.keyShown(stopKey());
    for (const node of document.querySelectorAll('[data-stop-key], [data-stop-name]')) node.textContent = stop;
    for (const node of document.querySelectorAll('[data-stop-ro]')) node.textContent = T.ro(stop);
    // Where the desktop delivers no key, the lines that promise the stop key
    // give way to how to stop instead.
    for (const node of document.querySelectorAll('[data-stop-hint]')) node.hidden = Boolean(state.keysUnheard);
    for (const node of document.querySelectorAll('[data-stop-unheard]')) {
      node.textContent = state.keysUnheard ? T.stopUnheard(state.keysUnheard) : '';
      node.hidden = !state.keysUnheard;
    }
  }

  function renderHotkeys() {
    renderPanel();
    renderKeyHints();
    app.renderStopKeyWarning();
    app.statusUI();
    if (state.route === 'saved') app.renderLibrary();
  }

  // The preview stands in for the agent's keys while the page has the focus:
  // the stop key stops, the play and record keys start and stop their run, a
  // macro's key loads it and plays it with its saved settings. A letter or
  // digit typed into a field stays the field's.
  function onPreviewKey(event) {
    if (!event.repeat) onPreviewKeyName(keyName(event), event);
  }

  // The preview's stand-in for the agent's key `name` (pressed with
  // `event`, a key's or a mouse button's): true when it was one of them.
  function onPreviewKeyName(name, event) {
    const current = state.hotkeys;
    if (!name || !current || state.keysResting) return false;
    const action = config.HOTKEY_ACTIONS.find((item) => current.hotkeys[item] === name);
    const macro = action ? null : Object.keys(current.macros).find((item) => current.macros[item] === name);
    if (!action && !macro) return false;
    const typing = event.target.closest && event.target.closest('input, select, textarea');
    if (typing && !/^(.*\+)?(F\d+|Mouse[A-Za-z]+)$/.test(name) && !/^(Ctrl|Alt|Win)\+/.test(name)) return false;
    event.preventDefault();
    const busy = { play: 'playing', record: 'recording', stop: state.mode }[action];
    if (state.mode !== 'idle') {
      if (state.mode === busy) app.stop();
      return true;
    }
    if (macro) playMacro(macro);
    else if (action === 'play') app.play(app.runKind());
    else if (action === 'record') app.startRecord();
    return true;
  }

  async function playMacro(name) {
    if (await app.loadNamed(name)) await app.play(app.runKind());
  }

  Object.assign(app, {
    keyName, modifierPrefix, stopKey, loadHotkeys, renderHotkeys, macroKeyField, onPreviewKey, onPreviewKeyName, changeKey,
  });
})();
