// hotkey-buttons.js: the mouse's middle, back and forward buttons as global keys: named from a press, and kept from the browser while a key field waits for one.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;

  // The buttons that can be keys, by the number a mouse event gives them.
  const BUTTONS = { 1: 'MouseMiddle', 3: 'MouseBack', 4: 'MouseForward' };
  // Buttons pressed for a key field (or for a key of the preview): their
  // release and the click after it are the key's too, so the browser goes
  // neither back nor forward, pastes nothing and starts no scrolling.
  const swallowed = new Set();
  // The key field waiting for a press: called with the button's key name,
  // or with '' and why not.
  let chooser = null;

  // The agent's name of the button pressed with its modifiers
  // ("Ctrl+MouseMiddle"), '' for a button that is no key; `refusal` says
  // why the middle button alone is not one.
  function buttonKey(event) {
    const button = app.has(BUTTONS, event.button) ? BUTTONS[event.button] : '';
    if (!button) return { name: '', refusal: '' };
    const prefix = app.modifierPrefix(event);
    if (button === 'MouseMiddle' && !prefix) return { name: '', refusal: T.middleAlone };
    return { name: prefix + button, refusal: '' };
  }

  function swallow(event) {
    event.preventDefault();
    event.stopPropagation();
  }

  function onPress(event) {
    swallowed.delete(event.button);
    const { name, refusal } = buttonKey(event);
    if (!name && !refusal) return;
    if (chooser) {
      swallow(event);
      swallowed.add(event.button);
      chooser(name, refusal);
    } else if (name && app.link.simulated && app.onPreviewKeyName(name, event)) {
      swallowed.add(event.button);
    }
  }

  function onRelease(event) {
    if (!swallowed.has(event.button)) return;
    swallow(event);
    if (event.type === 'auxclick') swallowed.delete(event.button);
  }

  // While a key field waits, a button press goes to `choose` instead of the
  // page; the returned function ends that.
  function chooseButtons(choose) {
    chooser = choose;
    return () => {
      if (chooser === choose) chooser = null;
    };
  }

  // Caught before the page's own handlers, on the way down.
  window.addEventListener('mousedown', onPress, true);
  window.addEventListener('mouseup', onRelease, true);
  window.addEventListener('auxclick', onRelease, true);

  Object.assign(app, { chooseButtons, buttonKey });
})();
