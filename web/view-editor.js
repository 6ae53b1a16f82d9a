// view-editor.js: the step editor: one row of fields per step, moving, adding and removing steps.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { state, config, $, el, isRecord, finiteOr, num } = app;

  function stepField(def, step, index) {
    const label = el('label', 'step-field');
    const input = el('input', 'step-input');
    input.type = 'number';
    input.min = String(def.min);
    input.max = String(def.max);
    input.value = String(step[def.key] ?? 0);
    input.dataset.key = def.key;
    input.dataset.focusKey = `${index}-${def.key}`;
    label.append(el('span', 'step-field-label', def.label), input);
    return label;
  }

  function stepRow(step, index) {
    const row = el('div', 'step-row');
    row.dataset.index = String(index);
    const fields = el('div', 'step-fields');
    for (const def of config.STEP_FIELDS) {
      if (!def.types || def.types.includes(step.type)) fields.append(stepField(def, step, index));
    }
    const actions = el('div', 'step-actions');
    for (const [glyph, action] of [['↑', 'up'], ['↓', 'down'], ['×', 'delete']]) {
      const title = T.stepActions[action];
      const control = app.button('icon-button', glyph, { title, 'aria-label': T.numbered(index + 1, title), 'data-action': action });
      control.dataset.focusKey = `${index}-${action}`;
      actions.append(control);
    }
    row.append(el('span', 'step-badge-small', String(index + 1)), el('span', 'step-type', app.displayName(step.type)), fields, actions);
    return row;
  }

  function renderTimeline(focusKey) {
    const list = $('timelineList');
    const steps = state.events;
    const maxRows = config.MAX_ROWS;
    app.rebuildKeepingFocus(list, () => {
      if (!steps.length) {
        list.replaceChildren(el('p', 'empty-note', T.noSteps));
        return;
      }
      const rows = steps.slice(0, maxRows).map((step, index) => stepRow(isRecord(step) ? step : {}, index));
      if (steps.length > maxRows) rows.push(el('p', 'timeline-note', T.firstRows(maxRows, steps.length)));
      list.replaceChildren(...rows);
    });
    if (focusKey) {
      const target = list.querySelector(`[data-focus-key="${CSS.escape(focusKey)}"]`);
      if (target) target.focus();
    }
  }

  function onStepChange(event) {
    const input = event.target;
    const row = input.closest('.step-row');
    const def = config.STEP_FIELDS.find((item) => item.key === input.dataset.key);
    const step = row && state.events[Number(row.dataset.index)];
    if (!def || !isRecord(step)) return;
    const current = finiteOr(step[def.key], 0);
    step[def.key] = Math.round(num(input.value, current, def.min, def.max));
    input.value = String(step[def.key]);
    app.markEdited();
  }

  function onStepAction(event) {
    const control = event.target.closest('[data-action]');
    if (!control) return;
    const index = Number(control.closest('.step-row').dataset.index);
    const action = control.dataset.action;
    const steps = state.events;
    let target = index;
    if (action === 'up' || action === 'down') {
      target = action === 'up' ? index - 1 : index + 1;
      if (target < 0 || target >= steps.length) return;
      [steps[index], steps[target]] = [steps[target], steps[index]];
    } else if (action === 'delete') {
      steps.splice(index, 1);
      target = Math.min(index, steps.length - 1);
    } else {
      return;
    }
    app.markEdited();
    renderTimeline(target >= 0 ? `${target}-${action}` : null);
  }

  function appendSteps(...steps) {
    state.events.push(...steps);
    app.markEdited();
    renderTimeline();
  }

  async function applyTimeline() {
    if (!app.liveAllowed()) return;
    try {
      await app.syncEvents();
      app.toast(T.applied);
      app.returnFromEditor();
    } catch (err) {
      app.toastFailure(T.applyFailed, err);
    }
  }

  function clearTimeline() {
    if (!window.confirm(T.confirmClear)) return;
    state.events = [];
    app.markEdited();
    renderTimeline();
  }

  Object.assign(app, { renderTimeline, onStepChange, onStepAction, appendSteps, applyTimeline, clearTimeline });
})();
