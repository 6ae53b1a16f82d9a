// sync.js: keeping the page's macro and the agent's in step: autosave, reloads and the status poll.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { state, config, isRecord, clone } = app;

  function markEdited() {
    app.noteChange();
    state.dirty = true;
    app.link.store();
    app.renderRecordSummary();
    app.renderPoints();
    if (state.route === 'timeline') app.renderStopKeyWarning();
    scheduleAutoSave();
  }

  function cancelAutoSave() {
    clearTimeout(state.autoSaveTimer);
    state.autoSaveTimer = null;
  }

  function scheduleAutoSave() {
    if (!app.link.autosaves()) return;
    cancelAutoSave();
    state.autoSaveTimer = setTimeout(autoSave, config.AUTOSAVE_MS);
  }

  // A list the page knows to be older than the agent's (its reload failed)
  // is never sent on its own; the next poll fetches the agent's again.
  async function autoSave() {
    state.autoSaveTimer = null;
    if (state.mode !== 'idle' || !state.dirty || state.stale) return;
    try {
      await syncEvents();
    } catch (err) {
      app.toastFailure(T.autosaveFailed, err);
    }
  }

  // A stale list is not sent on request either: the agent's newer macro
  // would be lost. Polling fetches it again, and the request can be repeated.
  async function syncEvents() {
    cancelAutoSave();
    if (state.stale) throw new Error(T.staleList);
    const copy = clone(state.events);
    const sent = JSON.stringify(copy);
    state.savesUnderWay++;
    try {
      await app.link.saveEvents(copy);
    } finally {
      state.savesUnderWay--;
    }
    if (JSON.stringify(state.events) === sent) state.dirty = false;
    else scheduleAutoSave();
  }

  // Lets pending and scheduled saves of the working macro finish before the
  // agent's macro is replaced from elsewhere, so none lands on top of it.
  async function settleSaves() {
    cancelAutoSave();
    await state.saveChain.catch(() => {});
  }

  // When the tab goes away with an edit still waiting for its autosave, or
  // with a save under way (it may wait behind an earlier one, or never leave
  // the closing page): the newest list goes out on a request that outlives it.
  function flushPendingSave() {
    if (!state.autoSaveTimer && !state.savesUnderWay) return;
    cancelAutoSave();
    if (state.mode !== 'idle' || !state.dirty || state.stale) return;
    app.link.flush(clone(state.events));
  }

  function replaceEvents(events) {
    state.events = events;
    app.noteChange();
    app.renderPoints();
    app.renderRecordSummary();
    if (state.route === 'timeline') app.renderTimeline();
  }

  async function loadEvents() {
    const events = await app.link.fetchEvents();
    if (events === null) return;
    state.dirty = false;
    state.stale = false;
    replaceEvents(events);
  }

  // After the agent changed its macro on the page's request: fetch it. A
  // failed fetch leaves the page's list marked stale (never autosaved; the
  // next poll tries again) and is answered, not thrown.
  async function reloadAfterChange() {
    if (app.link.simulated) {
      replaceEvents(state.events);
      return null;
    }
    state.stale = true;
    try {
      await loadEvents();
      return null;
    } catch (err) {
      return err;
    }
  }

  // Another tab may have loaded or imported a macro while this one was in the
  // background: coming back to a tab with no edits of its own fetches the
  // agent's macro first. An edit made while the fetch is under way wins.
  async function reloadOnReturn() {
    const quiet = () => state.started && state.online && state.mode === 'idle' && !state.dirty && !state.requesting
      && !state.autoSaveTimer;
    if (document.visibilityState === 'hidden' || state.reloadingOnReturn || !quiet()) return;
    state.reloadingOnReturn = true;
    try {
      const events = await app.link.fetchEvents();
      if (events !== null && quiet()) {
        state.stale = false;
        replaceEvents(events);
      }
    } catch (err) {
      // The next poll tells whether the agent is still there.
    } finally {
      state.reloadingOnReturn = false;
    }
  }

  // The library's names, and the keys that go with them.
  async function libraryNames() {
    state.profiles = await app.link.names();
    await app.loadHotkeys();
    // What the macros hold comes after, without holding up the names.
    app.learnLibrary();
  }

  async function refresh() {
    if (!state.online || state.refreshBusy) return;
    state.refreshBusy = true;
    // The mode before this answer; read again once it is in, as a flow may
    // have set it while the request was under way.
    let previous = state.mode;
    try {
      const status = await app.link.status();
      previous = state.mode;
      const mode = isRecord(status) && typeof status.mode === 'string' ? status.mode : '';
      state.mode = mode || 'idle';
      takeStatus(status);
      if (state.mode === 'idle' && (previous !== 'idle' || state.stale)) await reloadStale();
      app.statusUI();
      const error = isRecord(status) && typeof status.error === 'string' ? status.error : '';
      if (error && error !== state.lastAgentError) {
        state.lastAgentError = error;
        app.toast(T.agentError + error.slice(0, config.ERROR_CHARS));
      }
    } catch (err) {
      state.online = false;
      app.setConnection('offline', T.notConnected);
    }
    try {
      await followRun(previous);
    } finally {
      state.refreshBusy = false;
    }
  }

  // The parts of the agent's status that screens show: the steps recorded so
  // far, and the screen's size and place (a nonsensical one is ignored).
  function takeStatus(status) {
    if (!isRecord(status)) return;
    state.liveCount = Math.max(0, Math.round(app.finiteOr(status.count, 0)));
    const screen = status.screen;
    if (!isRecord(screen)) return;
    const [left, top, width, height] = ['left', 'top', 'width', 'height'].map((key) => screen[key]);
    if (![left, top, width, height].every(Number.isInteger) || width <= 0 || height <= 0) return;
    const known = state.screen;
    if (known && known.left === left && known.top === top && known.width === width && known.height === height) return;
    state.screen = { left, top, width, height };
    app.renderPoints();
  }

  // The return to idle brings the agent's macro (a finished recording,
  // playback or overlay run); failing to fetch it fails the poll. A list
  // already known to be stale is fetched again quietly on every poll.
  async function reloadStale() {
    if (!state.stale) return loadEvents();
    try {
      await loadEvents();
    } catch (err) {
      // Still stale: the next poll tries again.
    }
  }

  // What polling adds while a run or a recording goes on and once it ends.
  async function followRun(previous) {
    if (!state.online) return;
    if (state.mode === 'playing' || previous === 'playing') await app.updateRunReport();
    if (state.mode === 'recording' || previous === 'recording') await app.updateRecordNotice();
  }

  Object.assign(app, {
    markEdited, scheduleAutoSave, syncEvents, settleSaves, flushPendingSave, replaceEvents,
    loadEvents, reloadAfterChange, reloadOnReturn, libraryNames, refresh, followRun,
  });
})();
