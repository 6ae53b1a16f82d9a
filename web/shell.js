// shell.js: building DOM nodes, the toast, the connection label, navigation and the mode display.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { state, config } = app;

  const $ = (id) => document.getElementById(id);

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function button(className, text, attrs = {}) {
    const node = el('button', className, text);
    node.type = 'button';
    for (const [name, value] of Object.entries(attrs)) node.setAttribute(name, value);
    return node;
  }

  // Keeps keyboard focus on the control that stood at the same place before
  // a list was rebuilt, so typing and tabbing through rows is not interrupted.
  function rebuildKeepingFocus(list, build) {
    const active = document.activeElement;
    const key = active && list.contains(active) ? active.dataset.focusKey : null;
    build();
    if (!key) return;
    const again = list.querySelector(`[data-focus-key="${CSS.escape(key)}"]`);
    if (again) again.focus();
  }

  function toast(message) {
    const box = $('toast');
    box.textContent = message;
    box.classList.add('show');
    clearTimeout(state.toastTimer);
    state.toastTimer = setTimeout(() => box.classList.remove('show'), config.TOAST_MS);
  }

  // "<what failed>: <why>", unless the reason already begins with what failed
  // (the agent words some of its refusals that way): each said once.
  function toastFailure(what, err) {
    const message = err.message;
    toast(message.startsWith(what) ? message : what + ': ' + message);
  }

  function setConnection(kind, label) {
    $('connection').dataset.kind = kind;
    $('connectionLabel').textContent = label;
  }

  // The page's own lines that name the desktop (marked data-desktop in
  // index.html) name the agent's, once it is known not to be Windows.
  function nameDesktop(name) {
    state.desktop = name;
    if (name === 'Windows') return;
    for (const node of document.querySelectorAll('[data-desktop]')) {
      const walker = document.createTreeWalker(node, NodeFilter.SHOW_TEXT);
      while (walker.nextNode()) walker.currentNode.data = walker.currentNode.data.replaceAll('Windows', name);
    }
  }

  function liveAllowed() {
    if (app.link.allowed()) return true;
    toast(T.installFirst(state.desktop));
    return false;
  }

  function requireIdle() {
    if (state.mode === 'idle') return true;
    toast(T.stopFirst);
    return false;
  }

  function navigate(route) {
    const routes = config.ROUTES;
    if (!routes.includes(route)) return;
    // Leaving the view ends a key field's wait for a press.
    if (state.keyCapture) state.keyCapture();
    if (route === 'timeline' && state.route !== 'timeline') state.previousRoute = state.route;
    state.route = route;
    for (const name of routes) $('view-' + name).hidden = name !== route;
    for (const item of document.querySelectorAll('.menu-item')) {
      const active = item.dataset.route === route;
      item.classList.toggle('active', active);
      if (active) item.setAttribute('aria-current', 'page');
      else item.removeAttribute('aria-current');
    }
    if (route === 'saved') app.renderLibrary();
    else if (route === 'timeline') app.renderTimeline();
    else if (route === 'click') app.renderPoints();
    else if (route === 'record') app.renderRecordSummary();
    window.scrollTo({ top: 0, left: 0, behavior: 'instant' });
  }

  function returnFromEditor() {
    const back = state.previousRoute;
    navigate(config.ROUTES.includes(back) && back !== 'timeline' ? back : 'home');
  }

  function statusUI() {
    const mode = state.mode;
    const busy = mode !== 'idle';
    const recording = mode === 'recording';
    const waiting = state.requesting;
    const texts = app.has(T.modes, mode) ? T.modes[mode] : T.modes.idle;
    const main = $('recordMainButton');
    main.disabled = (busy && !recording) || waiting;
    main.setAttribute('aria-label', recording ? T.endRecord : T.startRecord);
    $('recordStopButton').disabled = !busy || waiting;
    $('recordWindowRelative').disabled = busy || waiting;
    $('recordStopButton').querySelector('.stop-label').textContent = recording ? T.endRecord : T.stopRun;
    $('recordStopPlay').disabled = !busy || waiting;
    $('stopClicks').disabled = !busy || waiting;
    $('recordPlay').disabled = busy || waiting || state.events.length === 0;
    $('runClicks').disabled = busy || waiting;
    $('selectOnScreen').disabled = busy || waiting;
    $('recordStage').classList.toggle('live', recording);
    $('recordStatus').querySelector('.status-text').textContent = texts.status;
    $('recordHeadline').textContent = texts.headline;
    $('recordExplain').textContent = state.keysUnheard && mode === 'playing' ? T.playingStopByButton : texts.explain(app.stopKey());
    $('clickReadyText').textContent = busy ? T.busy : T.ready;
    app.showRecordRefusal();
    app.showLiveCount();
    app.followProgress();
    app.restoreAfterRun();
  }

  Object.assign(app, {
    $, el, button, rebuildKeepingFocus, toast, toastFailure, setConnection, nameDesktop,
    liveAllowed, requireIdle, navigate, returnFromEditor, statusUI,
  });
})();
