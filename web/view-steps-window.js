// view-steps-window.js: the window a step's point belongs to, in the step
// editor: named as "메모장 · notepad.exe", changed field by field or cleared
// (the point then goes back to the screen, where the window was), or given
// to a step that has none from the windows open now ("창 지정").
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

  // A step with no window yet, of a type that takes one: "창 지정" asks the
  // agent (or the preview) which windows are open and offers them, with
  // one named by its program file as the last choice.
  let offer = null;  // { step, windows } while a step's choice is open

  function chooser(step, index) {
    if (!app.takesWindow(step.type)) return null;
    const box = el('div', 'step-part-group step-window-new');
    if (offer && offer.step === step) {
      const options = [['', W.pickFirst], ...offer.windows.map((w, i) => [String(i), windowName(w)]), ['typed', W.typed]];
      box.append(partField(PART, 'pick', W.pick, choiceInput(options, ''), index));
      return box;
    }
    const choose = app.button('btn quiet step-part-button', W.choose, { 'data-part': PART, 'data-part-action': 'choose' });
    choose.dataset.focusKey = `${index}-${PART}-choose`;
    box.append(choose);
    return box;
  }

  async function offerWindows(step, index) {
    let windows = [];
    try {
      windows = await app.link.windows();
    } catch (err) {
      app.toastFailure(W.listFailed, err);
    }
    if (!windows.length) app.toast(W.noneOpen);
    offer = { step, windows: windows.slice(0, 50) };
    app.renderTimeline(`${index}-${PART}-pick`);
  }

  // The chosen window as the step's target (its program, class and title,
  // any title matching; where its client area was), or null.
  function targetOf(chosen) {
    if (!isRecord(chosen)) return null;
    const target = {};
    for (const key of Object.keys(LENGTHS)) if (text(chosen[key])) target[key] = chosen[key].slice(0, LENGTHS[key]);
    if (!target.exe && !target.class) return null;
    if (isRecord(chosen.origin)) target.origin = { x: finiteOr(chosen.origin.x, 0), y: finiteOr(chosen.origin.y, 0) };
    return target;
  }

  // The step's point becomes relative to the window where it is now.
  function pick(value, step) {
    let target = null;
    if (value === 'typed') {
      const exe = (window.prompt(W.askExe) || '').trim().slice(0, LENGTHS.exe);
      if (exe) target = { exe };
    } else if (offer && /^\d+$/.test(value)) {
      target = targetOf(offer.windows[Number(value)]);
    }
    if (!target) return true;  // nothing chosen: the list again
    offer = null;
    if (target.origin && 'x' in step) step.x = finiteOr(step.x, 0) - target.origin.x;
    if (target.origin && 'y' in step) step.y = finiteOr(step.y, 0) - target.origin.y;
    step.window = target;
    app.toast(W.chosen);
    return true;
  }

  function render(step, index) {
    if (!isRecord(step.window)) return chooser(step, index);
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
    if (key === 'pick' && !isRecord(target)) return pick(input.value, step);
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
  function act(control, step, index) {
    if (control.dataset.partAction === 'choose' && !isRecord(step.window)) {
      offerWindows(step, index);
      return null;
    }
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
