// view-editor.js: the step editor: one row of fields per step, moving, adding and removing steps.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { state, config, $, el, isRecord, finiteOr, num } = app;

  // A colour is written "#rrggbb", in lower case.
  const COLOR = /^#[0-9a-f]{6}$/;

  function fieldInput(def, step) {
    if (def.kind === 'choice') {
      const select = el('select', 'step-input');
      for (const [value, text] of def.options) {
        const option = el('option', '', text);
        option.value = value;
        select.append(option);
      }
      select.value = String(step[def.key] ?? def.options[0][0]);
      return select;
    }
    const input = el('input', 'step-input');
    if (def.kind === 'color') {
      input.type = 'color';
      input.value = COLOR.test(step[def.key]) ? step[def.key] : '#000000';
      return input;
    }
    input.type = 'number';
    input.min = String(def.min);
    input.max = String(def.max);
    input.value = String(step[def.key] ?? 0);
    return input;
  }

  function stepField(def, step, index) {
    const label = el('label', 'step-field');
    const input = fieldInput(def, step);
    input.dataset.key = def.key;
    input.dataset.focusKey = `${index}-${def.key}`;
    if (def.kind === 'color') label.classList.add('color-field');
    label.append(el('span', 'step-field-label', def.label), input);
    if (def.key === 'key') label.append(el('span', 'step-key-name', keyNameText(step.key)));
    return label;
  }

  // A key field's code named beside it: "· Enter" (nothing for a code the table lacks).
  function keyNameText(code) {
    const label = app.keyLabel(code);
    const at = label.indexOf(' · ');
    return at < 0 ? '' : label.slice(at + 1);
  }

  // The stop key stops whatever runs, also when the run presses it itself.
  function renderStopKeyWarning() {
    const stop = app.stopKey();
    const code = app.keyCode(stop);
    const pressed = code && state.events.some((step) => isRecord(step) && step.type === 'key_down' && step.key === code);
    $('timelineWarning').textContent = pressed ? T.stopKeyInMacro(stop) : '';
    $('timelineWarning').hidden = !pressed;
  }

  function fieldsOf(type) {
    return config.STEP_FIELDS.filter((def) => !def.types || def.types.includes(type));
  }

  function stepRow(step, index) {
    const row = el('div', 'step-row');
    row.dataset.index = String(index);
    const fields = el('div', 'step-fields');
    for (const def of fieldsOf(step.type)) fields.append(stepField(def, step, index));
    for (const part of stepParts()) {
      const node = part.render(step, index);
      if (node) fields.append(node);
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
    renderStopKeyWarning();
    if (focusKey) {
      const target = list.querySelector(`[data-focus-key="${CSS.escape(focusKey)}"]`);
      if (target) target.focus();
    }
  }

  // The step families beyond the plain fields (view-steps-*.js) add their
  // own controls to a row: render(step, index) gives a node or null, and
  // change(input, step) takes an edit of one of them, telling whether the
  // rows are to be drawn again (its words or other rows changed with it).
  function stepParts() {
    return app.stepParts || [];
  }

  function onPartChange(input, step) {
    const part = stepParts().find((item) => item.name === input.dataset.part);
    if (!part) return;
    const redraw = part.change(input, step);
    app.markEdited();
    if (redraw) renderTimeline(input.dataset.focusKey);
  }

  function onStepChange(event) {
    const input = event.target;
    const row = input.closest('.step-row');
    const step = row && state.events[Number(row.dataset.index)];
    if (!isRecord(step)) return;
    if (input.dataset.part) {
      onPartChange(input, step);
      return;
    }
    const def = fieldsOf(step.type).find((item) => item.key === input.dataset.key);
    if (!def) return;
    if (def.kind === 'color') {
      const color = input.value.toLowerCase();
      if (!COLOR.test(color)) return;
      step[def.key] = color;
    } else if (def.kind === 'choice') {
      if (!def.options.some(([value]) => value === input.value)) return;
      step[def.key] = input.value;
    } else {
      const current = finiteOr(step[def.key], 0);
      step[def.key] = Math.round(num(input.value, current, def.min, def.max));
      input.value = String(step[def.key]);
      const name = input.parentNode.querySelector('.step-key-name');
      if (name) name.textContent = keyNameText(step[def.key]);
    }
    app.markEdited();
  }

  // A button of a step family's controls: act(control, step, index) tells,
  // as change does, whether the rows are drawn again.
  function onPartAction(control) {
    const index = Number(control.closest('.step-row').dataset.index);
    const part = stepParts().find((item) => item.name === control.dataset.part);
    const step = state.events[index];
    if (!part || !part.act || !isRecord(step)) return;
    const redraw = part.act(control, step, index);
    if (redraw === null) return;
    app.markEdited();
    if (redraw) renderTimeline(control.dataset.focusKey);
  }

  function onStepAction(event) {
    const partControl = event.target.closest('[data-part-action]');
    if (partControl) {
      onPartAction(partControl);
      return;
    }
    const control = event.target.closest('[data-action]');
    if (!control) return;
    const index = Number(control.closest('.step-row').dataset.index);
    const action = control.dataset.action;
    const steps = state.events;
    let target = index;
    const before = JSON.stringify(steps);
    if (action === 'up' || action === 'down') {
      target = action === 'up' ? index - 1 : index + 1;
      if (target < 0 || target >= steps.length) return;
      [steps[index], steps[target]] = [steps[target], steps[index]];
    } else if (action === 'delete') {
      if (app.passLabelOn) app.passLabelOn(steps, index);
      steps.splice(index, 1);
      target = Math.min(index, steps.length - 1);
    } else {
      return;
    }
    app.markEdited();
    renderTimeline(target >= 0 ? `${target}-${action}` : null);
    if (action === 'delete') app.offerMacroBack(T.stepDeleted(index + 1), before);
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

  Object.assign(app, { renderStopKeyWarning, renderTimeline, onStepChange, onStepAction, appendSteps, applyTimeline, clearTimeline });
})();
