// view-steps-window.js: the window a step's point belongs to, in the step
// editor: named as "메모장 · notepad.exe", changed field by field or cleared
// (the point then goes back to the screen, where the window was).
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const W = T.windows;
  const { el, isRecord, partField, numberInput, choiceInput, finiteOr } = app;

  const PART = 'window';
  const WAIT = { min: 0, max: 600000, def: 10000 };
  const LENGTHS = { exe: 1024, class: 1024, title: 4096 };

  const text = (value) => (typeof value === 'string' ? value : '');

  // "메모장 · notepad.exe": the program's part of the title ("제목 없음 - 메모장"),
  // else the title or the class, and the program's file.
  function windowName(target) {
    const title = text(target.title);
    const short = title.includes(' - ') ? title.slice(title.lastIndexOf(' - ') + 3) : title;
    return [short || text(target.class), text(target.exe)].filter(Boolean).join(' · ') || W.unnamed;
  }

  function textField(target, index, key, label) {
    const input = el('input', 'step-input step-window-input');
    input.type = 'text';
    input.maxLength = LENGTHS[key];
    input.value = text(target[key]);
    return partField(PART, key, label, input, index);
  }

  function render(step, index) {
    if (!isRecord(step.window)) return null;
    const target = step.window;
    const box = el('div', 'step-part-group step-window');
    box.append(el('span', 'step-window-name', W.line(windowName(target))));
    box.append(textField(target, index, 'exe', W.exe), textField(target, index, 'class', W.cls), textField(target, index, 'title', W.title));
    box.append(partField(PART, 'title_match', W.titleMatch, choiceInput(Object.entries(W.titleMatches), text(target.title_match) || 'any'), index));
    box.append(partField(PART, 'wait_ms', W.waitMs, numberInput(finiteOr(target.wait_ms, WAIT.def), WAIT.min, WAIT.max), index));
    const background = el('input', 'step-input step-check');
    background.type = 'checkbox';
    background.checked = target.background === true;
    box.append(partField(PART, 'background', W.background, background, index, 'step-part-check'));
    const clear = app.button('btn quiet step-part-button', W.clear, { 'data-part': PART, 'data-part-action': 'clear' });
    clear.dataset.focusKey = `${index}-${PART}-clear`;
    box.append(clear);
    return box;
  }

  function change(input, step) {
    const target = step.window;
    const key = input.dataset.key;
    if (!isRecord(target)) return false;
    if (key in LENGTHS) {
      const value = input.value.slice(0, LENGTHS[key]);
      if (value) target[key] = value;
      else delete target[key];
    } else if (key === 'title_match') {
      if (input.value === 'exact' || input.value === 'contains') target.title_match = input.value;
      else delete target.title_match;
    } else if (key === 'wait_ms') {
      // 10,000 is what a target without "wait_ms" means; 0 is written.
      const value = Math.round(app.num(input.value, finiteOr(target.wait_ms, WAIT.def), WAIT.min, WAIT.max));
      if (value === WAIT.def) delete target.wait_ms;
      else target.wait_ms = value;
    } else if (key === 'background') {
      if (input.checked) target.background = true;
      else delete target.background;
    }
    return true;
  }

  // The point was relative to the window; where the window stood when the
  // step was made puts it back on the screen.
  function act(control, step) {
    if (control.dataset.partAction !== 'clear' || !isRecord(step.window)) return null;
    const origin = isRecord(step.window.origin) ? step.window.origin : null;
    if (origin && 'x' in step) step.x = finiteOr(step.x, 0) + finiteOr(origin.x, 0);
    if (origin && 'y' in step) step.y = finiteOr(step.y, 0) + finiteOr(origin.y, 0);
    delete step.window;
    app.toast(W.cleared);
    return true;
  }

  app.stepParts.push({ name: PART, render, change, act });
  Object.assign(app, { windowName });
})();
