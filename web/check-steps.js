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

  Object.assign(app, { familyRefusal, picturesRefusal });
})();
