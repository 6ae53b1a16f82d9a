// runs-steps.js: what the run report tells of the step families: each picture
// the run did not find, with the best score and where it was, and the windows
// it looked for.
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

  // Lines after the report's own; none while a run goes on.
  function runReportNotes(run) {
    if (!isRecord(run) || run.ended === 'running') return [];
    return [...pictureNotes(run), ...windowNotes(run)];
  }

  Object.assign(app, { runReportNotes });
})();
