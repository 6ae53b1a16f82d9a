// link-preview-steps.js: the preview's simulated run of a macro, step by
// step: how long it lasts and what it shows on the way (text typed, waits met).
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { state, config, isRecord, finiteOr } = app;

  // The steps' part of a simulated run, from its start: each colour or
  // picture wait is met after a second, and each text is typed a character per gap (its
  // char_delay_ms divided by the speed). The rest takes no time here.
  // The flow follows jumps and outcomes: a wait that says what follows its
  // time-out times out (so that the way it takes is seen), any other is met.
  // A flow that never ends (a jump until stopped) plays until stopped.
  function previewPlan(events, speed) {
    const plan = { ms: 0, typing: [], played: 0, endless: false };
    const pace = speed > 0 ? speed : 1;
    const labels = new Map();
    events.forEach((step, index) => { if (isRecord(step) && typeof step.label === 'string') labels.set(step.label, index); });
    const taken = new Map();
    for (let at = 0; at < events.length;) {
      if (++plan.played > PREVIEW_VISITS) {
        plan.endless = true;
        break;
      }
      const step = events[at];
      const next = isRecord(step) ? playStep(step, at, plan, pace, labels, taken) : at + 1;
      if (next < 0) break;
      at = next;
    }
    return plan;
  }

  // Plays one step into the plan; the index of the next, or -1 to end.
  function playStep(step, at, plan, pace, labels, taken) {
    const go = (label) => (labels.has(label) ? labels.get(label) : at + 1);
    if (step.type === 'wait_color' || step.type === 'wait_image') plan.ms += config.DEMO_COLOR_WAIT_MS;
    if (step.type === 'type_text' && typeof step.text === 'string') {
      const chars = Array.from(step.text);
      const gap = Math.max(0, finiteOr(step.char_delay_ms, 0)) / pace;
      plan.typing.push({ at: plan.ms, chars, gap });
      plan.ms += chars.length * gap;
    }
    if (step.type === 'jump') {
      const times = finiteOr(step.times, 1);
      const count = taken.get(at) || 0;
      if (times !== 0 && count >= times) {
        // Taken its times: the count starts again once the flow goes past it.
        taken.delete(at);
        return at + 1;
      }
      taken.set(at, count + 1);
      return go(step.to);
    }
    const timesOut = step.on_timeout && step.on_timeout !== 'fail';
    if (timesOut && step.on_timeout === 'end') return -1;
    if (timesOut && step.on_timeout === 'jump') return go(step.on_timeout_to);
    if (!timesOut && step.on_found === 'jump') return go(step.on_found_to);
    return at + 1;
  }

  // The steps a simulated run plays at most before it counts as endless.
  const PREVIEW_VISITS = 100000;

  // What has been typed `played` ms into the run.
  function typedSoFar(plan, played) {
    let text = '';
    for (const { at, chars, gap } of plan.typing) {
      if (played < at) break;
      const count = gap > 0 ? Math.min(chars.length, Math.floor((played - at) / gap) + 1) : chars.length;
      text += chars.slice(0, count).join('');
    }
    return text;
  }

  function typedLine() {
    let node = app.$('previewTyped');
    if (!node) {
      node = app.el('p', 'preview-typed');
      node.id = 'previewTyped';
      node.hidden = true;
      app.$('recordProgress').after(node);
    }
    return node;
  }

  // Shows the text typed so far while the simulated run `run` plays.
  function showTyping(run, plan) {
    const node = typedLine();
    if (!plan.typing.length) {
      node.hidden = true;
      return;
    }
    const tick = () => {
      const playing = state.mode === 'playing' && run === state.demoRun;
      const begun = state.demoProgress ? state.demoProgress.begun : Date.now();
      node.textContent = T.steps.previewTyping + ': ' + typedSoFar(plan, Date.now() - begun);
      node.hidden = !playing;
      if (!playing) clearInterval(timer);
    };
    const timer = setInterval(tick, 50);
    tick();
  }

  // A key run's presses so far, under the click screen's progress: one per
  // click of each pass, spread over the simulated run.
  function showPresses(run, settings) {
    let node = app.$('previewPresses');
    if (!node) {
      node = app.el('p', 'preview-typed');
      node.id = 'previewPresses';
      app.$('clickProgress').after(node);
    }
    node.hidden = true;
    if (!settings.press_key) return;
    const name = app.pressName(settings.press_key, settings.press_key_mods || 0);
    const tick = () => {
      const playing = state.mode === 'playing' && run === state.demoRun && state.demoProgress;
      if (playing) {
        const { begun, ms, passes, steps } = state.demoProgress;
        const total = passes * steps;
        node.textContent = T.previewKeyPresses(name, Math.min(total, Math.floor(((Date.now() - begun) / ms) * total) + 1));
      }
      node.hidden = !playing;
      if (!playing) clearInterval(timer);
    };
    const timer = setInterval(tick, 100);
    tick();
  }

  // What the preview says as its run begins: which waits it counts as met.
  function previewRunMessage(events, settings = {}) {
    if (settings.press_key) return T.previewKeyRun(app.pressName(settings.press_key, settings.press_key_mods || 0));
    const count = (type) => events.filter((step) => isRecord(step) && step.type === type).length;
    const [colors, pictures] = [count('wait_color'), count('wait_image')];
    const timeouts = events.filter((step) => isRecord(step) && step.on_timeout && step.on_timeout !== 'fail').length;
    if (timeouts) return T.flow.previewTimeouts(timeouts);
    const windows = events.filter((step) => isRecord(step) && isRecord(step.window)).length;
    if (windows && !colors && !pictures) return T.windows.previewWindows(windows);
    if (pictures) return T.steps.previewWaits(colors, pictures);
    return colors ? T.previewColorWaits(colors) : T.previewPlaying;
  }

  Object.assign(app, { previewPlan, previewRunMessage, showPreviewTyping: showTyping, showPreviewPresses: showPresses });
})();
