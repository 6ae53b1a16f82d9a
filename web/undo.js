// undo.js: undo and redo of every change to the working macro, and the
// toast's "되돌리기" after a change that removes something.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { state, config, $ } = app;

  // The macro's JSON text before each change, newest last. Bounded by the
  // text they hold (a macro may have 20,000 steps), oldest dropped first.
  const history = { undo: [], redo: [], seen: null, offer: null, offerTimer: null };

  function size(list) {
    return list.reduce((sum, text) => sum + text.length, 0);
  }

  function push(list, text) {
    list.push(text);
    while (list.length > config.UNDO_STEPS || (list.length > 1 && size(list) > config.UNDO_CHARS)) list.shift();
  }

  // After every change of the working macro, whoever made it: the text it
  // had before goes onto the undo list (nothing for a change to the same).
  function noteChange() {
    const now = JSON.stringify(state.events);
    if (history.seen !== null && now !== history.seen) {
      push(history.undo, history.seen);
      history.redo.length = 0;
    }
    history.seen = now;
    renderUndoButtons();
  }

  // The macro becomes `text` again: an edit like any other, saved as edits are.
  function restore(text) {
    state.events = JSON.parse(text);
    state.stale = false;
    history.seen = text;
    app.markEdited();
    if (state.route === 'timeline') app.renderTimeline();
    renderUndoButtons();
  }

  function step(from, to) {
    if (!from.length) return;
    push(to, JSON.stringify(state.events));
    restore(from.pop());
  }

  const undo = () => step(history.undo, history.redo);
  const redo = () => step(history.redo, history.undo);

  function renderUndoButtons() {
    $('undoEdit').disabled = !history.undo.length;
    $('redoEdit').disabled = !history.redo.length;
  }

  // Ctrl+Z and Ctrl+Shift+Z (or Ctrl+Y) where the focus is not in a field,
  // which keeps its own undo of what is typed into it.
  function onUndoKey(event) {
    if (!(event.ctrlKey || event.metaKey) || event.altKey || event.isComposing) return;
    const target = event.target;
    if (target.closest && target.closest('input, select, textarea, [contenteditable]')) return;
    const key = event.key.toLowerCase();
    if (key === 'z' && !event.shiftKey) undo();
    else if ((key === 'z' && event.shiftKey) || (key === 'y' && !event.shiftKey)) redo();
    else return;
    event.preventDefault();
  }

  // The toast's message, and beside it "되돌리기" for a while, which puts
  // back exactly what `revert` knows. Only the latest offer stands.
  function offerUndo(message, revert) {
    clearTimeout(history.offerTimer);
    history.offer = revert;
    $('undoText').textContent = message;
    $('undoBar').hidden = false;
    history.offerTimer = setTimeout(withdrawOffer, config.UNDO_OFFER_MS);
  }

  function withdrawOffer() {
    clearTimeout(history.offerTimer);
    history.offer = null;
    $('undoBar').hidden = true;
  }

  async function takeOffer() {
    const revert = history.offer;
    withdrawOffer();
    if (revert) await revert();
  }

  // A change of the macro offered back: while a run or a recording goes on
  // the agent's macro comes back when it ends, so the old one is put back
  // then (and saved as any edit).
  function offerMacroBack(message, before) {
    offerUndo(message, () => {
      if (state.mode === 'idle') {
        restore(before);
        app.toast(T.undone);
      } else {
        state.restoreAfterRun = before;
        app.toast(T.undoAfterRun);
      }
    });
  }

  function restoreAfterRun() {
    if (state.mode !== 'idle' || state.requesting || state.restoreAfterRun === null) return;
    const before = state.restoreAfterRun;
    state.restoreAfterRun = null;
    restore(before);
  }

  Object.assign(app, { noteChange, undo, redo, onUndoKey, offerUndo, offerMacroBack, takeOffer, restoreAfterRun, renderUndoButtons });
})();
