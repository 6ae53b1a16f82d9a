// check.js: the agent's checks of a macro and of a run's settings, as the
// preview applies them, in the agent's own words: its reader's first, then
// its rules for each step. The agent's checks are the original; a live test
// holds these to them.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { isRecord, has } = app;

  // The members of a step in the order the agent reads them: a whole number
  // or a text (anything else is refused with the reader's message).
  const MEMBERS = [
    ['type', 's'], ['x', 'i'], ['y', 'i'], ['button', 's'], ['key', 'i'], ['delta', 'i'], ['delay_ms', 'i'],
    ['ms', 'i'], ['color', 's'], ['tolerance', 'i'], ['until', 's'], ['text', 's'], ['char_delay_ms', 'i'],
    ['count', 'i'], ['image', 's'], ['w', 'i'], ['h', 'i'], ['threshold', 'i'], ['scale_min', 'i'],
    ['scale_max', 'i'], ['action', 's'], ['dx', 'i'], ['dy', 'i'], ['label', 's'], ['to', 's'], ['times', 'i'],
    ['on_timeout', 's'], ['on_timeout_to', 's'], ['on_found', 's'], ['on_found_to', 's'],
  ];
  const LIMIT = { pause: 600000, key: 254, wheel: 12000, coordinate: 100000, tolerance: 255, steps: 20000 };
  const POINTED = ['click', 'move', 'mouse_down', 'mouse_up', 'scroll', 'wait_color'];
  const BUTTONED = ['click', 'mouse_down', 'mouse_up', 'click_here'];

  function typeName(value) {
    if (value === null) return 'null';
    if (Array.isArray(value)) return 'array';
    return typeof value === 'object' ? 'object' : typeof value;
  }

  // A member by its exact name, else by its name in any case; null is absent.
  function member(step, key) {
    let value = has(step, key) ? step[key] : undefined;
    if (value === undefined) {
      const found = Object.keys(step).find((name) => name.toLowerCase() === key);
      if (found !== undefined) value = step[found];
    }
    return value === null ? undefined : value;
  }

  // The step as the agent reads it, or the reader's message.
  function read(step) {
    if (step !== null && !isRecord(step)) return { error: `json: a step must be an object, not ${typeName(step)}` };
    const got = { x: 0, y: 0, button: '', key: 0, delta: 0, delay_ms: 0, ms: 0, color: '', tolerance: 0, until: '', count: 1, image: '' };
    for (const [key, kind] of MEMBERS) {
      const value = step ? member(step, key) : undefined;
      if (value === undefined) continue;
      if (kind === 's' && typeof value !== 'string') return { error: `json: "${key}" must be a string, not ${typeName(value)}` };
      if (kind === 'i' && typeof value === 'number' && !(Number.isInteger(value) && Math.abs(value) < 2 ** 63)) {
        return { error: `json: "${key}" must be an integer without fraction or exponent that fits in 64 bits` };
      }
      if (kind === 'i' && typeof value !== 'number') return { error: `json: "${key}" must be an integer, not ${typeName(value)}` };
      got[key] = value;
    }
    got.type = got.type || '';
    got.color = got.color.toLowerCase();
    return { step: got };
  }

  const outside = (value, low, high) => value < low || value > high;

  // Why the agent refuses step `n` (from 1), or ''.
  function stepRefusal(e, n) {
    const why = (text) => `${n}: ${text}`;
    if (!app.config.STEP_TYPES.includes(e.type)) return why(T.agentChecks.unknownType(e.type));
    if (outside(e.delay_ms, 0, LIMIT.pause)) return why(T.agentChecks.badWait);
    if (e.type === 'wait' && outside(e.ms, 0, LIMIT.pause)) return why(T.agentChecks.badWait);
    if (e.type === 'wait_color' && outside(e.ms, 1, LIMIT.pause)) return why(T.agentChecks.badWait);
    if ((e.type === 'key_down' || e.type === 'key_up') && outside(e.key, 1, LIMIT.key)) return why(T.agentChecks.badKey);
    if (BUTTONED.includes(e.type) && !['left', 'right', 'middle'].includes(e.button)) return why(T.agentChecks.badButton);
    if (outside(e.delta, -LIMIT.wheel, LIMIT.wheel)) return why(T.agentChecks.badWheel);
    if (POINTED.includes(e.type) && (outside(e.x, -LIMIT.coordinate, LIMIT.coordinate) || outside(e.y, -LIMIT.coordinate, LIMIT.coordinate))) {
      return why(T.agentChecks.badPoint);
    }
    if ((e.type === 'click' || e.type === 'click_here') && outside(e.count, 1, 2)) return why(T.agentChecks.badCount);
    const family = app.familyRefusal(e);
    if (family !== null) return family ? why(family) : '';
    if (e.image) return why(T.agentChecks.noPicture);
    if (e.type !== 'wait_color') return '';
    if (!/^#[0-9a-f]{6}$/.test(e.color)) return why(T.agentChecks.badColor);
    if (outside(e.tolerance, 0, LIMIT.tolerance)) return why(T.agentChecks.badTolerance);
    if (!['appears', 'disappears'].includes(e.until)) return why(T.agentChecks.badUntil);
    return '';
  }

  // Why the agent would refuse the macro `steps`, or ''.
  function macroRefusal(steps) {
    const parsed = [];
    for (const step of steps) {
      const { error, step: got } = read(step);
      if (error) return error;
      parsed.push(got);
    }
    if (parsed.length > LIMIT.steps) return T.agentChecks.tooMany;
    const pictures = app.picturesRefusal(parsed);
    if (pictures) return pictures;
    for (const [index, step] of parsed.entries()) {
      const why = stepRefusal(step, index + 1);
      if (why) return why;
      const flow = app.flowStepRefusal(step, steps[index]) || app.windowRefusal(step, steps[index]);
      if (flow) return `${index + 1}: ${flow}`;
    }
    return app.flowRefusal(parsed, steps);
  }

  // Why the agent would refuse a run with `settings`, or ''.
  function playRefusal(settings) {
    const limit = (key) => app.limit(key);
    const within = (item, value) => Number.isFinite(value) && value >= item.min && value <= item.max;
    if (!within(limit('recordRepeat'), settings.repeat) || !within(limit('recordSpeed'), settings.speed)
      || !within(limit('clickCountdown'), settings.countdown)) return T.agentChecks.badPlay;
    if (!within(limit('clickJitter'), settings.jitter)) return T.agentChecks.badJitter;
    if (!within(limit('clickScatter'), settings.scatter)) return T.agentChecks.badScatter;
    return app.lengthRefusal(settings);
  }

  Object.assign(app, { macroRefusal, playRefusal });
})();
