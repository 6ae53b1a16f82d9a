// view-steps.js: what the step families beyond the plain fields share: their
// list (each family adds itself, see view-editor.js) and their controls.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const { el, num, finiteOr } = app;

  app.stepParts = app.stepParts || [];

  // A labelled control of a family: "part" names the family, "key" what it
  // edits, and the focus key lets a redraw keep the keyboard where it was.
  function partField(part, key, label, control, index, extraClass = '') {
    const box = el('label', ('step-part ' + extraClass).trim());
    control.dataset.part = part;
    control.dataset.key = key;
    control.dataset.focusKey = `${index}-${part}-${key}`;
    box.append(el('span', 'step-part-label', label), control);
    return box;
  }

  function numberInput(value, min, max) {
    const input = el('input', 'step-input');
    input.type = 'number';
    input.min = String(min);
    input.max = String(max);
    input.value = String(value);
    return input;
  }

  function choiceInput(options, value) {
    const select = el('select', 'step-input');
    for (const [key, text] of options) {
      const option = el('option', '', text);
      option.value = key;
      select.append(option);
    }
    select.value = value;
    return select;
  }

  // A number typed into a family's field: within its range, whole, and shown
  // as kept. A default is left out of the step rather than written.
  function keepNumber(input, step, key, { min, max, def }) {
    const value = Math.round(num(input.value, finiteOr(step[key], def), min, max));
    if (value === def) delete step[key];
    else step[key] = value;
    input.value = String(value);
    return value;
  }

  // A family's "+ ..." button, after the editor's own.
  function addStepButton(id, label, onClick) {
    const control = app.button('btn soft', label, { id });
    control.addEventListener('click', onClick);
    document.querySelector('#view-timeline .timeline-add').append(control);
    return control;
  }

  Object.assign(app, { partField, numberInput, choiceInput, keepNumber, addStepButton });
})();
