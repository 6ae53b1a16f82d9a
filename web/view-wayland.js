// view-wayland.js: what a Wayland session cannot do, as the agent tells it (GET /api/about "limits"):
// the permission line at the run buttons, the desktop's own keys for orvane --stop and --play with
// lines to copy, and the record button's reason.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { state, config, $, isRecord } = app;

  const KINDS = ['recording', 'colors', 'pictures', 'windows'];

  // The agent's reasons by kind, each a text of bounded length; null when
  // the agent names no limit (X11, Windows, an older agent).
  function readLimits(about) {
    if (!isRecord(about) || !isRecord(about.limits)) return null;
    const limits = {};
    for (const kind of KINDS) {
      const reason = about.limits[kind];
      limits[kind] = typeof reason === 'string' ? reason.slice(0, config.ERROR_CHARS).trim() : '';
    }
    return limits;
  }

  function showLimits(limits) {
    state.limits = limits;
    const wayland = limits !== null;
    for (const node of document.querySelectorAll('[data-wayland-permission]')) node.hidden = !wayland;
    $('waylandKeys').hidden = !wayland;
  }

  // Why this session cannot record ('' where it can).
  function recordingRefusal() {
    return state.limits ? state.limits.recording : '';
  }

  // The record screen while idle on a session that cannot record: the
  // button stays off, and its line says why and where recording works.
  function showRecordRefusal() {
    const reason = recordingRefusal();
    const main = $('recordMainButton');
    if (!reason || state.mode !== 'idle') {
      main.removeAttribute('aria-describedby');
      return;
    }
    main.disabled = true;
    // Its choice of how to record has nothing to apply to either.
    $('recordWindowRelative').disabled = true;
    main.setAttribute('aria-describedby', 'recordExplain');
    $('recordHeadline').textContent = T.cannotRecord;
    $('recordExplain').textContent = T.sentence(reason);
  }

  // Copies a block of lines; where the browser refuses the clipboard the
  // lines are selected for the user to copy.
  async function copyLines(event, button) {
    const block = $(button.dataset.copy);
    if (!block) return;
    try {
      await navigator.clipboard.writeText(block.textContent);
      app.toast(T.copied);
    } catch (err) {
      const range = document.createRange();
      range.selectNodeContents(block);
      const selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
      app.toast(T.copyByHand);
    }
  }

  Object.assign(app, { readLimits, showLimits, recordingRefusal, showRecordRefusal, copyLines });
})();
