// run-length.js: how long a run goes on, on the click and record screens:
// by its repeat count, until stopped, or for some minutes. What a play
// request carries of it, the rows saved with the macro, and how a run
// without a count is told while it plays.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const L = T.length;
  const { $, num, finiteOr, isRecord } = app;

  const KINDS = ['click', 'record'];
  // The minutes the field offers (it starts on 10).
  const MINUTES = { min: 1, max: 1440 };

  function chosen(kind) {
    const on = document.querySelector(`input[name="${kind}Length"]:checked`);
    return on ? on.value : 'count';
  }

  function typedMinutes(kind) {
    return Math.round(num($(kind + 'MinutesField').value, MINUTES.min, MINUTES.min, MINUTES.max));
  }

  // The saved rows follow the choice: until stopped 1, the minutes as
  // typed, and 0 for what is not chosen (a run by its count has both 0).
  function writeRows(kind) {
    const how = chosen(kind);
    $(kind + 'UntilStopped').value = how === 'stopped' ? '1' : '0';
    $(kind + 'Minutes').value = how === 'minutes' ? String(typedMinutes(kind)) : '0';
  }

  function showParts(kind) {
    const how = chosen(kind);
    $(kind + 'CountPart').hidden = how !== 'count';
    $(kind + 'MinutesPart').hidden = how !== 'minutes';
    $(kind + 'StoppedNote').hidden = how !== 'stopped';
  }

  // The choices as the saved rows say them, once settings have been put into
  // the rows' fields. Both set (a file written by hand): until stopped, as
  // the agent plays it.
  function renderLengths() {
    for (const kind of KINDS) {
      const stopped = Math.round(finiteOr($(kind + 'UntilStopped').value, 0)) === 1;
      const minutes = Math.round(finiteOr($(kind + 'Minutes').value, 0));
      let how = 'count';
      if (stopped) how = 'stopped';
      else if (minutes > 0) how = 'minutes';
      if (how === 'minutes') $(kind + 'MinutesField').value = String(Math.min(MINUTES.max, minutes));
      for (const option of document.querySelectorAll(`input[name="${kind}Length"]`)) option.checked = option.value === how;
      writeRows(kind);
      showParts(kind);
    }
  }

  function onLengthChange(kind) {
    writeRows(kind);
    showParts(kind);
    if (kind === 'click') app.renderClickSummary();
  }

  // What a play request carries of the length; nothing for a run by its count.
  function playLength(kind) {
    const how = chosen(kind);
    if (how === 'stopped') return { until_stopped: true };
    if (how === 'minutes') return { minutes: typedMinutes(kind) };
    return {};
  }

  // The length in the click summary's words ("멈출 때까지", "10분 동안"), or
  // null for a run by its count.
  function lengthWords(kind) {
    const how = chosen(kind);
    if (how === 'stopped') return L.untilStopped;
    if (how === 'minutes') return L.forMinutes(typedMinutes(kind));
    return null;
  }

  // Time left in words: "45초", "12분" (whole minutes rounded up, as a
  // countdown counts), "1시간 30분".
  function leftWords(ms) {
    const seconds = Math.max(0, Math.ceil(finiteOr(ms, 0) / 1000));
    if (seconds < 60) return L.seconds(seconds);
    const minutes = Math.ceil(seconds / 60);
    return minutes < 60 ? L.minutes(minutes) : L.hours(Math.floor(minutes / 60), minutes % 60);
  }

  // The macro holds a loop until stopped: the agent's plan counts it as no
  // time, so a run with a count cannot say how long it has left.
  function loopsUntilStopped() {
    return app.state.events.some((step) => isRecord(step) && step.type === 'jump' && step.times === 0);
  }

  // Where a run without a count is, in two lines, and a run whose loop goes
  // on until stopped without the time left; null for the usual lines.
  // `n` reads a whole number of the run, `clock` writes m:ss.
  function lengthProgress(run, n, clock) {
    const minutes = n('minutes');
    if (run.untilStopped !== true && minutes <= 0) {
      if (!loopsUntilStopped()) return null;
      return [T.progressPass(n('pass'), n('passes'), n('step'), n('steps')), L.progressPlayed(clock(run.playedMs))];
    }
    const how = minutes > 0 ? L.forMinutes(minutes) : L.untilStopped;
    const first = L.progressPass(n('pass'), n('step'), n('steps'), how);
    if (minutes > 0) return [first, T.progressTime(clock(run.playedMs), leftWords(run.leftMs))];
    return [first, L.progressPlayed(clock(run.playedMs))];
  }

  // Where the length's own settings check would refuse a run, as the agent says it, or ''.
  function lengthRefusal(settings) {
    const { minutes } = settings;
    if (minutes === undefined) return '';
    if (minutes !== 0 && settings.until_stopped === true) return L.agentBoth;
    return Number.isInteger(minutes) && minutes >= MINUTES.min && minutes <= MINUTES.max ? '' : L.agentMinutes;
  }

  Object.assign(app, {
    renderLengths, onLengthChange, playLength, lengthWords, lengthProgress, lengthRefusal,
  });
})();
