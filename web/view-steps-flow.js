// view-steps-flow.js: marks, jumps and what a wait does when it succeeds or
// times out, in the step editor. Jumps name marks, never step numbers, so
// moving steps never breaks one; a step picked without a mark is given one.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const F = T.flow;
  const { state, el, isRecord, partField, numberInput, choiceInput, finiteOr } = app;

  const PART = 'flow';
  const MAX_LABEL = 40;
  const TIMES = { min: 0, max: 10000, def: 1 };
  // Up to this many steps, each one without a mark is offered as a target
  // by its number; in longer macros "번호로 고르기…" asks for the number.
  const OFFERED_STEPS = 60;
  const PICK = '#pick';
  const TARGETS = ['to', 'on_timeout_to', 'on_found_to'];

  const steps = () => state.events;
  const labelOf = (step) => (isRecord(step) && typeof step.label === 'string' ? step.label : '');

  // The wait steps that take outcomes: colour and picture waits, and a
  // step that waits for its window.
  function takesOutcome(step) {
    return step.type === 'wait_color' || step.type === 'wait_image' || isRecord(step.window);
  }

  // The choices of where to go: marks by name, then steps without one by number.
  function targetOptions(current) {
    const options = [];
    const list = steps();
    list.forEach((step, index) => {
      const label = labelOf(step);
      if (label) options.push(['=' + label, F.toLabel(label)]);
      else if (list.length <= OFFERED_STEPS) options.push(['#' + index, F.toStep(index + 1)]);
    });
    if (current && !list.some((step) => labelOf(step) === current)) options.unshift(['=' + current, F.missingLabel(current)]);
    if (list.length > OFFERED_STEPS) options.push([PICK, F.pickByNumber]);
    return options;
  }

  function labelField(step, index) {
    const input = el('input', 'step-input step-label-input');
    input.type = 'text';
    input.maxLength = MAX_LABEL;
    input.value = labelOf(step);
    return partField(PART, 'label', F.label, input, index, 'step-label');
  }

  // A jump goes back to repeat, or ahead to skip, as its mark stands.
  function jumpLine(to, times, index) {
    const ahead = steps().findIndex((step) => labelOf(step) === to) > index;
    return ahead ? F.skipLine(to, times) : F.jumpLine(to, times);
  }

  function jumpFields(step, index) {
    const box = el('div', 'step-part-group step-jump');
    const to = typeof step.to === 'string' ? step.to : '';
    box.append(el('span', 'step-flow-line', jumpLine(to, finiteOr(step.times, 1), index)));
    box.append(partField(PART, 'to', F.jumpTo, choiceInput(targetOptions(to), '=' + to), index));
    const times = numberInput(finiteOr(step.times, 1), TIMES.min, TIMES.max);
    box.append(partField(PART, 'times', F.times, times, index));
    return box;
  }

  function outcomeChoice(key, step, index) {
    const value = step[key] || (key === 'on_timeout' ? 'fail' : 'next');
    const to = typeof step[key + '_to'] === 'string' ? step[key + '_to'] : '';
    const plain = Object.entries(key === 'on_timeout' ? F.onTimeout : F.onFound);
    const targets = targetOptions(value === 'jump' ? to : '');
    const select = choiceInput([...plain, ...targets], value === 'jump' ? '=' + to : value);
    const waits = step.type === 'wait_color' || step.type === 'wait_image';
    const words = key === 'on_timeout' ? (waits ? F.timedOut : F.windowTimedOut) : (waits ? F.found : F.windowFound);
    return partField(PART, key, words, select, index, 'step-outcome');
  }

  function render(step, index) {
    const nodes = [];
    if (labelOf(step)) nodes.push(labelField(step, index));
    if (step.type === 'jump') nodes.push(jumpFields(step, index));
    if (takesOutcome(step)) nodes.push(outcomeChoice('on_timeout', step, index), outcomeChoice('on_found', step, index));
    if (!nodes.length) return null;
    const box = el('div', 'step-part-group step-flow');
    box.append(...nodes);
    return box;
  }

  // The first free "구간 N".
  function freshLabel() {
    const taken = new Set(steps().map(labelOf));
    for (let n = 1; ; n++) if (!taken.has(F.autoLabel(n))) return F.autoLabel(n);
  }

  // The mark a chosen target stands for: a step's own, or one given to it.
  function chosenLabel(value) {
    if (value.startsWith('=')) return value.slice(1);
    let index = value === PICK ? askStep() : Number(value.slice(1));
    if (!Number.isInteger(index) || index < 0 || index >= steps().length) return '';
    const target = steps()[index];
    if (!labelOf(target)) target.label = freshLabel();
    return target.label;
  }

  function askStep() {
    const answer = window.prompt(F.askStep(steps().length));
    return answer === null ? -1 : Math.round(Number(answer)) - 1;
  }

  function setOutcome(step, key, value) {
    const plain = key === 'on_timeout' ? F.onTimeout : F.onFound;
    const def = key === 'on_timeout' ? 'fail' : 'next';
    if (app.has(plain, value)) {
      if (value === def) delete step[key];
      else step[key] = value;
      delete step[key + '_to'];
      return;
    }
    const label = chosenLabel(value);
    if (!label) return;
    step[key] = 'jump';
    step[key + '_to'] = label;
  }

  // A mark renamed: every jump to it follows. Taken or empty while a jump
  // names it, the old mark stays, and the toast says why.
  function renameLabel(step, value) {
    const old = labelOf(step);
    const next = value.trim().slice(0, MAX_LABEL);
    if (next === old) return;
    const used = steps().some((other) => TARGETS.some((key) => other[key] === old));
    if (next && steps().some((other) => other !== step && labelOf(other) === next)) {
      app.toast(F.labelTaken(next));
      return;
    }
    if (!next && used) {
      app.toast(F.labelInUse(old));
      return;
    }
    if (next) step.label = next;
    else delete step.label;
    for (const other of steps()) for (const key of TARGETS) if (old && other[key] === old) other[key] = next;
  }

  function change(input, step) {
    const key = input.dataset.key;
    if (key === 'label') renameLabel(step, input.value);
    else if (key === 'to' && step.type === 'jump') {
      const label = chosenLabel(input.value);
      if (label) step.to = label;
    } else if (key === 'times' && step.type === 'jump') {
      // "times" 0 (until stopped) is always written; 1 never.
      const times = Math.round(app.num(input.value, finiteOr(step.times, 1), TIMES.min, TIMES.max));
      if (times === 1) delete step.times;
      else step.times = times;
    } else if ((key === 'on_timeout' || key === 'on_found') && takesOutcome(step)) {
      setOutcome(step, key, input.value);
    }
    return true;
  }

  // A step about to be deleted hands its mark to the step after it (at the
  // end, the one before) when that one has none, so jumps still land there.
  function passLabelOn(list, index) {
    const label = labelOf(list[index]);
    if (!label) return;
    const heir = index + 1 < list.length ? list[index + 1] : list[index - 1];
    if (isRecord(heir) && !labelOf(heir)) heir.label = label;
  }

  // "+ 되돌아가기": a jump back to the first step, once.
  function addJump() {
    if (!steps().length) {
      app.toast(F.nothingToRepeat);
      return;
    }
    const first = steps()[0];
    if (isRecord(first) && !labelOf(first)) first.label = freshLabel();
    app.appendSteps({ type: 'jump', to: labelOf(first), delay_ms: 0 });
  }

  app.stepParts.push({ name: PART, render, change });
  app.addStepButton('addTimelineJump', F.addJump, addJump);
  Object.assign(app, { passLabelOn });
})();
