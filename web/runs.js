// runs.js: starting and stopping recordings, runs and the overlay, and what the agent tells about runs.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { state, config, $, isRecord, finiteOr, num, limit, toast } = app;

  // Keeps the run, record and stop controls disabled while one of their
  // requests is under way, so a second click cannot start a second request
  // that the busy agent would refuse while the first is in fact running.
  async function whileRequesting(flow) {
    state.requesting = true;
    app.statusUI();
    try {
      await flow();
    } finally {
      state.requesting = false;
      app.statusUI();
    }
  }

  async function startRecord() {
    if (state.requesting || !app.requireIdle() || !app.liveAllowed()) return;
    if (app.recordingRefusal()) {
      toast(T.sentence(app.recordingRefusal()));
      return;
    }
    if (state.events.length && !window.confirm(T.confirmRecord)) return;
    await whileRequesting(async () => {
      try {
        const message = await app.link.record($('recordWindowRelative').checked);
        state.mode = 'recording';
        state.liveCount = 0;
        app.replaceEvents([]);
        app.showRecordNotice(0);
        toast(message);
      } catch (err) {
        if (state.dirty) app.scheduleAutoSave();
        app.toastFailure(T.recordFailed, err);
      }
    });
  }

  // A stop that succeeded is reported as such even when the macro could not
  // be fetched after it; the page then says what failed instead.
  async function stop() {
    if (state.mode === 'idle' || state.requesting) return;
    const was = state.mode;
    await whileRequesting(async () => {
      let message;
      try {
        message = await app.link.stop(was);
      } catch (err) {
        app.toastFailure(T.stopFailed, err);
        return;
      }
      state.mode = 'idle';
      const failed = await app.reloadAfterChange();
      app.statusUI();
      toast(failed ? T.stoppedNoList + failed.message : message);
      await app.followRun(was);
    });
  }

  // A setting's control read as a whole number within its limits.
  function wholeSetting(key) {
    const item = limit(key);
    return Math.round(num($(key).value, item.def, item.min, item.max));
  }

  function playSettings(kind) {
    const prefix = kind === 'click' ? 'click' : 'record';
    const repeat = limit(prefix + 'Repeat');
    return {
      repeat: Math.round(num($(repeat.key).value, repeat.min, repeat.min, repeat.max)),
      speed: kind === 'record' ? Number($('recordSpeed').value) : 1,
      countdown: kind === 'click' ? Number($('clickCountdown').value) : config.RECORD_COUNTDOWN,
      jitter: wholeSetting(prefix + 'Jitter'),
      scatter: wholeSetting(prefix + 'Scatter'),
      ...app.playLength(kind),
      ...(kind === 'click' ? app.keySettings() : {}),
    };
  }

  // Which run the macro makes: clicks, with or without colour waits between
  // them, make the clicker's.
  function runKind() {
    return app.macroKind(state.events);
  }

  function prepareClickRun() {
    app.prepareKeyRun();
    if (!app.clickRunSteps().length) {
      toast(T.noPoints);
      return false;
    }
    const kept = app.clickRunKept();
    if (kept.length !== state.events.length) {
      if (!window.confirm(T.confirmClicksOnly)) return false;
      const before = JSON.stringify(state.events);
      const dropped = state.events.length - kept.length;
      state.events = kept;
      state.dirty = true;
      app.offerMacroBack(T.reducedToClicks(dropped), before);
    }
    app.updateIntervals();
    return true;
  }

  async function play(kind) {
    if (state.requesting || !app.requireIdle() || !app.liveAllowed()) return;
    if (kind === 'click' && !prepareClickRun()) return;
    if (kind === 'record' && !state.events.length) {
      toast(T.nothingRecorded);
      return;
    }
    const settings = playSettings(kind);
    // The run button is disabled while the run plays: the keyboard's focus
    // goes on to the stop control beside it rather than to the page.
    const button = $(kind === 'click' ? 'runClicks' : 'recordPlay');
    const focused = document.activeElement === button;
    showWarnings(kind, []);
    await whileRequesting(async () => {
      try {
        const started = await app.link.play(settings);
        state.mode = started.mode;
        showRunReport(null);
        showWarnings(kind, started.warnings);
        toast(started.message);
      } catch (err) {
        app.toastFailure(T.playFailed, err);
      }
    });
    if (state.mode === 'playing' && (focused || document.activeElement === document.body)) {
      $(kind === 'click' ? 'stopClicks' : 'recordStopPlay').focus();
    }
  }

  async function startOverlay() {
    if (state.requesting || !app.requireIdle() || !app.liveAllowed()) return;
    await whileRequesting(async () => {
      try {
        const opened = await app.link.overlay();
        if (opened.mode) state.mode = opened.mode;
        toast(opened.message);
      } catch (err) {
        app.toastFailure(T.overlayFailed, err);
      }
    });
  }

  function seconds(ms) {
    const s = finiteOr(ms, 0) / 1000;
    return s.toFixed(s < 60 ? 2 : 1);
  }

  function wholeNumber(value) {
    return String(Math.round(finiteOr(value, 0)));
  }

  // One line about the last run. While a run goes on, only why it waits.
  function runReportText(run) {
    if (!isRecord(run)) return '';
    if (run.ended === 'running') return run.waiting === 'modifiers' ? T.waitingForModifiers : '';
    if (state.mode === 'playing') return '';
    const took = seconds(run.actualMs);
    const planned = seconds(run.nominalMs);
    const late = T.latest(finiteOr(run.maxLateMs, 0).toFixed(1)) + variation(run);
    if (run.ended === 'failed') {
      const error = typeof run.error === 'string' ? run.error.slice(0, config.ERROR_CHARS) : '';
      return T.runFailed(took, error);
    }
    if (run.ended === 'stopped') {
      if (!finiteOr(run.steps, 0)) return T.stoppedBeforeStart;
      return T.runStopped(took, planned, late);
    }
    return T.runDone(took, planned, late);
  }

  // The variation a run had, when it had any (agents before it say nothing).
  function variation(run) {
    const jitter = Math.round(finiteOr(run.jitter, 0));
    const scatter = Math.round(finiteOr(run.scatter, 0));
    return jitter > 0 || scatter > 0 ? ' ' + T.variedBy(jitter, scatter) : '';
  }

  // m:ss, or h:mm:ss from an hour on.
  function clock(ms) {
    const total = Math.max(0, Math.round(finiteOr(ms, 0) / 1000));
    const two = (n) => String(n).padStart(2, '0');
    const [h, m, s] = [Math.floor(total / 3600), Math.floor(total / 60) % 60, total % 60];
    return h ? `${h}:${two(m)}:${two(s)}` : `${m}:${two(s)}`;
  }

  // Where a run is, in a line or two; null when there is nothing to tell.
  function progressLines(run) {
    if (!isRecord(run) || run.ended !== false) return null;
    const n = (key) => Math.max(0, Math.round(finiteOr(run[key], 0)));
    if (n('pass') === 0) return n('countdown') > 0 ? [T.progressCountdown(n('countdown'))] : null;
    const unbounded = app.lengthProgress(run, n, clock);
    if (unbounded) return unbounded;
    return [T.progressPass(n('pass'), n('passes'), n('step'), n('steps')), T.progressTime(clock(run.playedMs), clock(run.leftMs))];
  }

  function showProgress(run) {
    const lines = state.mode === 'playing' ? progressLines(run) : null;
    for (const id of ['clickProgress', 'recordProgress']) {
      $(id).replaceChildren(...(lines || []).map((line) => app.el('span', 'progress-line', line)));
      $(id).hidden = !lines;
    }
  }

  async function updateProgress() {
    if (state.progressBusy) return;
    state.progressBusy = true;
    try {
      showProgress(await app.link.progress());
    } finally {
      state.progressBusy = false;
    }
  }

  // Where the run is, asked from the moment it plays until it ends; the
  // status poll keeps its own pace.
  function followProgress() {
    const playing = state.mode === 'playing';
    if (playing && !state.progressTimer) {
      state.progressTimer = setInterval(updateProgress, config.PROGRESS_MS);
      updateProgress();
    } else if (!playing && state.progressTimer) {
      clearInterval(state.progressTimer);
      state.progressTimer = null;
      showProgress(null);
    }
  }

  function showRunReport(run) {
    const line = runReportText(run);
    // What the flow and the step families add: jumps and outcomes taken,
    // pictures missed, windows waited for.
    const text = line ? [line, ...app.flowReportNotes(run), ...app.runReportNotes(run)].join(' ') : line;
    for (const id of ['clickRunReport', 'recordRunReport']) {
      $(id).textContent = text;
      $(id).hidden = !text;
    }
    if (app.showMissedPicture) app.showMissedPicture(text ? run : null, ['clickRunPicture', 'recordRunPicture']);
  }

  async function updateRunReport() {
    showRunReport(await app.link.lastRun());
  }

  // A warning's step (from 1); a picture warning's best score and whether
  // its places are in the step's window; the session's reason for steps it
  // cannot play, a window's name and the stop key's (the agent's texts, of
  // bounded length).
  function detailsOf(w) {
    const step = Math.max(1, Math.round(finiteOr(w.step, 1)));
    const made = state.events[step - 1];
    const bounded = (text) => (typeof text === 'string' ? text.slice(0, config.ERROR_CHARS).trim() : '');
    const window = isRecord(w.window) && app.windowName
      ? bounded(app.windowName({ exe: bounded(w.window.exe), class: bounded(w.window.class), title: bounded(w.window.title) }))
      : '';
    return {
      step: String(step), score: wholeNumber(w.score), inWindow: isRecord(made) && isRecord(made.window),
      reason: bounded(w.reason), window, key: bounded(w.key),
    };
  }

  // Warnings before a run: shown beside the run button, never in its way.
  function showWarnings(kind, warnings) {
    const list = $(kind === 'click' ? 'clickWarnings' : 'recordWarnings');
    const texts = warnings
      .filter((w) => isRecord(w) && app.has(T.warnings, w.code))
      .map((w) => T.warnings[w.code](wholeNumber(w.count), wholeNumber(w.x), wholeNumber(w.y), detailsOf(w)));
    list.replaceChildren(...texts.map((text) => app.el('li', '', text)));
    list.hidden = !texts.length;
    if (app.showCheckedPicture) app.showCheckedPicture(warnings, [kind === 'click' ? 'clickCheckPicture' : 'recordCheckPicture']);
  }

  Object.assign(app, { startRecord, stop, play, runKind, startOverlay, updateRunReport, followProgress });
})();
