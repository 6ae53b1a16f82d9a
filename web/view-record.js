// view-record.js: the record screen: the recording's notices and the summary of the recorded steps.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { state, $, el, isRecord } = app;

  // The agent reinstalled its input hooks during the recording: some input
  // may be missing from it.
  function showRecordNotice(count) {
    const times = Math.max(0, Math.round(count));
    let text = '';
    if (times === 1) text = T.hooksRestoredOnce;
    else if (times > 1) text = T.hooksRestored(times);
    $('recordNotice').textContent = text;
    $('recordNotice').hidden = !text;
    if (times > state.shownHooksRestored) app.toast(text);
    state.shownHooksRestored = times;
  }

  async function updateRecordNotice() {
    showRecordNotice(await app.link.hooksRestored());
  }

  // While the agent records, how many steps it has so far (from the poll).
  function showLiveCount() {
    const line = $('recordLiveCount');
    const shown = state.mode === 'recording' && !app.link.simulated;
    line.textContent = shown ? T.liveCount(state.liveCount) : '';
    line.hidden = !shown;
  }

  function renderRecordSummary() {
    const count = state.events.length;
    $('recordCount').textContent = String(count);
    $('recordCountText').textContent = count ? T.recordedCount(count) : T.nothingYet;
    const lines = [];
    if (!count) lines.push(T.recordHint);
    state.events.slice(0, 4).forEach((step, index) => {
      const type = isRecord(step) ? step.type : undefined;
      let line = `${index + 1}. ${app.displayName(type)}`;
      if (type === 'click') line += ` (${step.x ?? 0}, ${step.y ?? 0})`;
      // A key's name stands beside what it does ("3. 키 누름 · Enter"),
      // drawn by the style sheet after the line's own text.
      const key = (type === 'key_down' || type === 'key_up') && app.has(T.keyNames, step.key) ? T.keyNames[step.key] : '';
      lines.push([line, key]);
    });
    if (count > 4) lines.push(T.moreSteps(count - 4));
    $('recentEvents').replaceChildren(...lines.map((line) => {
      const [text, key] = Array.isArray(line) ? line : [line, ''];
      const node = el('p', '', text);
      if (key) node.dataset.keyName = key;
      return node;
    }));
    $('recordPlay').disabled = state.mode !== 'idle' || state.requesting || count === 0;
  }

  Object.assign(app, { showRecordNotice, updateRecordNotice, showLiveCount, renderRecordSummary });
})();
