// check-steps.js: the agent's checks of typing steps and picture waits, as
// the preview applies them (check.js asks these for their steps), in the
// agent's own words. The agent's checks are the original.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const P = T.steps.agentPicture;

  const MAX_TYPED = 10000;
  const PICTURE_BYTES = 128 * 1024;
  const PICTURE_TEXT = Math.floor((PICTURE_BYTES + 2) / 3) * 4;
  const PICTURE_SIDE = 512;
  const MAX_PICTURES = 200;
  const PICTURE_DATA = 1024 * 1024;
  const COORDINATE = 100000;
  const outside = (value, low, high) => !(value >= low && value <= high);
  const or = (value, def) => (value === undefined ? def : value);

  // C0, DEL and C1, but for a line break and a tab.
  const isControl = (code) => (code < 0x20 || (code >= 0x7f && code <= 0x9f)) && code !== 0x0a && code !== 0x09;

  function typingRefusal(e) {
    if (outside(or(e.char_delay_ms, 0), 0, 1000)) return T.steps.agentTyping.delay;
    let count = 0;
    for (const char of or(e.text, '')) {
      const code = char.codePointAt(0);
      if (code >= 0xd800 && code <= 0xdfff) return T.steps.agentTyping.encoding;
      if (++count > MAX_TYPED) return T.steps.agentTyping.tooLong;
      if (isControl(code)) return T.steps.agentTyping.control(count);
    }
    return '';
  }

  // The picture's own checks: its text, its bytes and its size as its
  // header gives them (the agent decodes it all; the preview reads the header).
  function pictureFileRefusal(text) {
    if (!text) return P.none;
    if (text.length > PICTURE_TEXT) return P.file;
    if (text.length % 4 || !/^[A-Za-z0-9+/]*={0,2}$/.test(text)) return P.text;
    const bytes = atob(text.slice(0, 32));
    if (atob(text).length > PICTURE_BYTES) return P.file;
    const at = (i) => bytes.charCodeAt(i);
    const word = (i) => ((at(i) << 24) | (at(i + 1) << 16) | (at(i + 2) << 8) | at(i + 3)) >>> 0;
    if (bytes.length < 24 || !bytes.startsWith('\x89PNG\r\n\x1a\n') || bytes.slice(12, 16) !== 'IHDR') return P.damaged;
    if (!word(16) || !word(20)) return P.damaged;
    if (word(16) > PICTURE_SIDE || word(20) > PICTURE_SIDE) return P.size;
    return '';
  }

  function pictureRefusal(e) {
    if (outside(e.ms, 1, 600000)) return T.agentChecks.badWait;
    const w = or(e.w, 0);
    const h = or(e.h, 0);
    if ([e.x, e.y, or(e.dx, 0), or(e.dy, 0)].some((v) => outside(v, -COORDINATE, COORDINATE))) return T.agentChecks.badPoint;
    if (outside(w, 0, COORDINATE) || outside(h, 0, COORDINATE) || (w === 0) !== (h === 0)) return P.area;
    if (outside(or(e.threshold, 90), 50, 100)) return P.threshold;
    const low = or(e.scale_min, 100);
    const high = or(e.scale_max, 100);
    if (outside(low, 50, 200) || outside(high, 50, 200) || low > high) return P.scale;
    if (e.until !== 'appears' && e.until !== 'disappears') return P.until;
    const action = or(e.action, 'none');
    if (!Object.keys(T.steps.actions).includes(action)) return P.action;
    if (e.until === 'disappears' && action !== 'none') return P.actionGone;
    return pictureFileRefusal(e.image);
  }

  // Why the agent refuses step `e` of a family, or null for a step of none.
  function familyRefusal(e) {
    if (e.type === 'type_text') return typingRefusal(e);
    if (e.type === 'wait_image') return pictureRefusal(e);
    return null;
  }

  // The limits of a whole macro's pictures.
  function picturesRefusal(steps) {
    let count = 0;
    let data = 0;
    for (const step of steps) {
      if (!step.image) continue;
      count++;
      data += step.image.length;
    }
    if (count > MAX_PICTURES) return P.count;
    if (data > PICTURE_DATA) return P.data;
    return '';
  }

  // ---- marks, jumps and outcomes ----

  const FL = () => T.flow.agent;
  const MAX_LABEL = 40;
  const takesOutcome = (e, raw) => e.type === 'wait_color' || e.type === 'wait_image' || app.isRecord(raw && raw.window);

  function outcomeRefusal(value, to, allowed, what) {
    if (!allowed.includes(value)) return FL().outcome(what);
    if (value === 'jump' && !to) return FL().noMark;
    if (value !== 'jump' && to) return FL().markNotUsed;
    return '';
  }

  // A step's own marks, jump and outcomes (`raw`: the step as given, for its window).
  function flowStepRefusal(e, raw) {
    let count = 0;
    for (const char of or(e.label, '')) {
      const code = char.codePointAt(0);
      if ((code >= 0xd800 && code <= 0xdfff) || isControl(code) || code === 0x0a || code === 0x09) return FL().badLabel;
      if (++count > MAX_LABEL) return FL().longLabel;
    }
    const times = or(e.times, 1);
    if (e.type === 'jump') {
      if (!e.to) return FL().noMark;
      if (outside(times, 0, 10000)) return FL().times;
    } else if (e.to || times !== 1) {
      return FL().noJump;
    }
    const [timeout, found] = [or(e.on_timeout, 'fail'), or(e.on_found, 'next')];
    if (timeout === 'fail' && !e.on_timeout_to && found === 'next' && !e.on_found_to) return '';
    if (!takesOutcome(e, raw)) return FL().noOutcome;
    return outcomeRefusal(timeout, e.on_timeout_to, ['fail', 'next', 'end', 'jump'], '못 찾았을 때')
      || outcomeRefusal(found, e.on_found_to, ['next', 'jump'], '찾았을 때');
  }

  // A time-out that has waited: a colour or picture wait's, or a window's own wait.
  function timeoutTakesTime(e, raw) {
    if (e.type === 'wait_color' || e.type === 'wait_image') return true;
    return Boolean(raw) && app.isRecord(raw.window) && or(raw.window.wait_ms, 10000) > 0;
  }

  // The whole macro's marks and jumps: marks once each, every jump to a
  // mark, and no loop without a step that takes time.
  function flowRefusal(steps, raws) {
    const marks = new Map();
    for (const [i, e] of steps.entries()) {
      if (!e.label) continue;
      if (marks.has(e.label)) return `${i + 1}: ${FL().twice(marks.get(e.label) + 1, e.label)}`;
      marks.set(e.label, i);
    }
    const edges = [];
    for (const [i, e] of steps.entries()) {
      if (e.type === 'jump') edges.push([i, e.to, false]);
      if (e.on_found === 'jump') edges.push([i, e.on_found_to, false]);
      if (e.on_timeout === 'jump') edges.push([i, e.on_timeout_to, timeoutTakesTime(e, raws[i])]);
    }
    for (const [from, to] of edges) if (!marks.has(to)) return `${from + 1}: ${FL().noSuchMark(to)}`;
    const timed = [0];
    for (const e of steps) timed.push(timed.at(-1) + (or(e.delay_ms, 0) > 0 || (e.type === 'wait' && or(e.ms, 0) > 0) ? 1 : 0));
    for (const [from, to, waits] of edges) {
      const target = marks.get(to);
      if (waits || target > from || timed[from + 1] !== timed[target]) continue;
      return `${from + 1}: ${FL().spins(to)}`;
    }
    return '';
  }

  // ---- the window of a step's point ----

  const WINDOWED = ['click', 'move', 'mouse_down', 'mouse_up', 'scroll', 'wait_color', 'wait_image', 'key_down', 'key_up', 'type_text'];
  const bytes = (text) => new TextEncoder().encode(or(text, '')).length;

  // A step's window target as the agent checks it once read (a member of the
  // wrong kind is the agent's reader's to refuse; the preview lets it be).
  function windowRefusal(e, raw) {
    const w = raw && raw.window;
    if (!app.isRecord(w)) return '';
    const Wc = T.windows.agent;
    if (!WINDOWED.includes(e.type)) return Wc.notHere;
    if (bytes(w.exe) > 1024 || bytes(w.class) > 1024 || bytes(w.title) > 4096) return Wc.long;
    const match = or(w.title_match, 'any');
    if (!['any', 'exact', 'contains'].includes(match)) return Wc.titleMatch;
    if (!w.exe && !w.class && (match === 'any' || !w.title)) return Wc.which;
    if (outside(or(w.wait_ms, 10000), 0, 600000)) return Wc.wait;
    const origin = app.isRecord(w.origin) ? w.origin : null;
    if (origin && (outside(or(origin.x, 0), -COORDINATE, COORDINATE) || outside(or(origin.y, 0), -COORDINATE, COORDINATE))) return Wc.origin;
    return '';
  }

  const takesWindow = (type) => WINDOWED.includes(type);

  Object.assign(app, { familyRefusal, picturesRefusal, flowStepRefusal, flowRefusal, windowRefusal, takesWindow });
})();
