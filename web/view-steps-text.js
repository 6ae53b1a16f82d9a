// view-steps-text.js: typing steps (their text and the gap between its
// characters) and the double-click of click steps, in the step editor.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { el, partField, numberInput, keepNumber } = app;

  const PART = 'text';
  const CHAR_DELAY = { min: 0, max: 1000, def: 0 };
  const COUNTED = ['click', 'click_here'];

  // A text as the agent types it: lines end in "\n" only, as pasted text
  // from Windows would otherwise carry "\r\n".
  function typedText(value) {
    return String(value).replace(/\r\n?/g, '\n');
  }

  function textFields(step, index) {
    const box = el('div', 'step-part-group step-typing');
    const area = el('textarea', 'step-input step-text');
    area.rows = 2;
    area.value = typeof step.text === 'string' ? step.text : '';
    area.placeholder = T.steps.textPlaceholder;
    box.append(partField(PART, 'text', T.steps.text, area, index, 'step-part-wide'));
    const delay = numberInput(app.finiteOr(step.char_delay_ms, 0), CHAR_DELAY.min, CHAR_DELAY.max);
    box.append(partField(PART, 'char_delay_ms', T.steps.charDelay, delay, index));
    return box;
  }

  function countField(step, index) {
    // An editor field like the others: the label around it is the tap target.
    const box = el('input', 'step-input step-check');
    box.type = 'checkbox';
    box.checked = step.count === 2;
    return partField(PART, 'count', T.steps.doubleClick, box, index, 'step-part-check');
  }

  function render(step, index) {
    if (step.type === 'type_text') return textFields(step, index);
    if (COUNTED.includes(step.type)) return countField(step, index);
    return null;
  }

  function change(input, step) {
    const key = input.dataset.key;
    if (key === 'text' && step.type === 'type_text') {
      step.text = typedText(input.value);
      input.value = step.text;
    } else if (key === 'char_delay_ms' && step.type === 'type_text') {
      keepNumber(input, step, key, CHAR_DELAY);
    } else if (key === 'count' && COUNTED.includes(step.type)) {
      // One click is what a step without "count" means: it is not written.
      if (input.checked) step.count = 2;
      else delete step.count;
    }
    return false;
  }

  app.stepParts.push({ name: PART, render, change });
  app.addStepButton('addTimelineText', T.steps.addText, () => app.appendSteps({ ...app.config.NEW_TYPED_TEXT }));
  Object.assign(app, { typedText });
})();
