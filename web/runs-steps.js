// runs-steps.js: what the run report tells of the step families: the key a
// key run pressed, each picture the run did not find, with the best score and
// where it was (the last one beside what its area showed), and the windows it
// looked for.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { isRecord, finiteOr, config } = app;

  const whole = (value) => String(Math.round(finiteOr(value, 0)));

  // A failed run's message already tells of the picture it ended at.
  function pictureNotes(run) {
    if (!Array.isArray(run.images)) return [];
    const told = run.ended === 'failed' && typeof run.error === 'string' ? run.error : '';
    return run.images
      .filter((image) => isRecord(image) && image.found === false && !told.startsWith(`${whole(image.step)}: `))
      .slice(0, config.REPORT_NOTES)
      .map((image) => T.steps.pictureMissed(whole(image.step), whole(image.score), whole(image.x), whole(image.y)));
  }

  // Each window looked for: found or not, moved since the macro was made,
  // how long the run waited for it.
  function windowNotes(run) {
    if (!Array.isArray(run.windows)) return [];
    return run.windows.filter(isRecord).slice(0, config.REPORT_NOTES).map((w) => {
      const name = app.windowName({ exe: w.exe, class: w.class });
      const waited = finiteOr(w.waited_ms, 0);
      return T.windows.seen(name, w.found === true, w.moved === true, waited > 0 ? (waited / 1000).toFixed(2) : '');
    });
  }

  // The key a key run pressed instead of clicking, as the agent names it.
  function keyNote(run) {
    return typeof run.key === 'string' && run.key ? [T.reportKey(run.key.slice(0, config.ERROR_CHARS))] : [];
  }

  // Lines after the report's own; none while a run goes on.
  function runReportNotes(run) {
    if (!isRecord(run) || run.ended === 'running') return [];
    return [...keyNote(run), ...pictureNotes(run), ...windowNotes(run)];
  }

  // ---- a missed picture beside what its area showed ----

  // The agent is asked once per run (and once per check) what its missed
  // pictures saw: {picture, check}, each a record or null.
  const asked = { run: null, reply: null };

  function missedPictures(run) {
    if (asked.run !== run.id) {
      asked.run = run.id;
      asked.reply = app.link.missedPictures ? app.link.missedPictures() : Promise.resolve(null);
    }
    return asked.reply;
  }

  // A PNG's width and height from its header, or null.
  function pngSize(base64) {
    try {
      const head = atob(base64.slice(0, 32));
      if (head.slice(12, 16) !== 'IHDR') return null;
      const at = (i) => ((head.charCodeAt(i) << 24) >>> 0) + (head.charCodeAt(i + 1) << 16) + (head.charCodeAt(i + 2) << 8) + head.charCodeAt(i + 3);
      return { width: at(16), height: at(20) };
    } catch (err) {
      return null;
    }
  }

  function figure(className, caption, base64) {
    const box = app.el('figure', `run-picture-figure ${className}`);
    const img = app.el('img', 'run-picture-image');
    img.alt = caption;
    img.src = 'data:image/png;base64,' + base64;
    const frame = app.el('div', 'run-picture-frame');
    frame.append(img);
    box.append(frame, app.el('figcaption', 'run-picture-caption', caption));
    return box;
  }

  // The best place as a box over the capture, in shares of the area (the
  // picture's own size: a place found at another scale is drawn at 100 %).
  function markBest(seen, picture, best, template) {
    const size = template ? pngSize(template) : null;
    const w = finiteOr(picture.w, 0);
    const h = finiteOr(picture.h, 0);
    if (!isRecord(best) || !size || w <= 0 || h <= 0) return;
    const share = (value, whole) => `${Math.max(0, Math.min(100, (value / whole) * 100)).toFixed(2)}%`;
    const mark = app.el('span', 'run-picture-mark');
    mark.style.left = share(finiteOr(best.x, 0) - finiteOr(picture.x, 0), w);
    mark.style.top = share(finiteOr(best.y, 0) - finiteOr(picture.y, 0), h);
    mark.style.width = share(size.width, w);
    mark.style.height = share(size.height, h);
    seen.querySelector('.run-picture-frame').append(mark);
  }

  // The step's template and what its area showed side by side, the best
  // place ({score, x, y}, or null) boxed, in `words`; null without a capture.
  function pictureView(picture, best, words) {
    if (!isRecord(picture) || typeof picture.image !== 'string' || !picture.image) return null;
    const step = app.state.events[finiteOr(picture.step, 0) - 1];
    const template = isRecord(step) && step.type === 'wait_image' && typeof step.image === 'string' ? step.image : '';
    const box = app.el('div', 'run-picture');
    box.append(app.el('p', 'run-picture-title', words.title(whole(picture.step))));
    const pair = app.el('div', 'run-picture-pair');
    if (template) pair.append(figure('run-picture-wanted', words.wanted, template));
    const seen = figure('run-picture-seen', isRecord(best) ? words.seenBest(whole(best.score)) : words.seen, picture.image);
    markBest(seen, picture, best, template);
    pair.append(seen);
    box.append(pair);
    return box;
  }

  function showIn(ids, view) {
    for (const id of ids) {
      app.$(id).replaceChildren(...(view ? [view.cloneNode(true)] : []));
      app.$(id).hidden = !view;
    }
  }

  // Shows beside the report what the run's last missed picture saw; nothing
  // while a run goes on or when every picture was found.
  async function showMissedPicture(run, ids) {
    const missed = isRecord(run) && run.ended !== 'running' && Array.isArray(run.images)
      && run.images.some((i) => isRecord(i) && i.found === false);
    if (!missed) return showIn(ids, null);
    const reply = await missedPictures(run);
    const picture = isRecord(reply) && isRecord(reply.picture) && reply.picture.run === run.id ? reply.picture : null;
    const best = picture && run.images.find((i) => isRecord(i) && i.found === false && i.step === picture.step);
    showIn(ids, picture && pictureView(picture, best, T.steps.missed));
  }

  // Shows beside the warnings before a run what the check saw where the
  // first picture it warned of should (or should not) be.
  async function showCheckedPicture(warnings, ids) {
    const told = warnings.filter((w) => isRecord(w) && (w.code === 'image_missing' || w.code === 'image_present'));
    if (!told.length || !app.link.missedPictures) return showIn(ids, null);
    const reply = await app.link.missedPictures();
    const check = isRecord(reply) && isRecord(reply.check) ? reply.check : null;
    const best = check && told.find((w) => w.step === check.step);
    showIn(ids, best ? pictureView(check, best, T.steps.checked) : null);
  }

  Object.assign(app, { runReportNotes, showMissedPicture, showCheckedPicture });
})();
