// runs-flow.js: what the run report tells of a flow that jumped: how many
// steps it played, how often each section repeated, what each wait's rule
// did and, when there were several, in which order they came first; in
// words a reader takes in at a glance.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const R = T.flowReport;
  const { state, config, isRecord, finiteOr } = app;

  const whole = (value) => Math.max(0, Math.round(finiteOr(value, 0)));
  const named = (value) => (typeof value === 'string' ? value : '');

  // Where the mark `to` stands in the page's macro, or -1 (the run may have
  // been of a macro the page has not loaded).
  function markAt(to) {
    return state.events.findIndex((step) => isRecord(step) && step.label === to);
  }

  // A jump back repeats the section from its mark; a jump ahead skips to it.
  function loopNote(loop) {
    const to = named(loop.to);
    const passes = whole(loop.passes);
    if (!to || !passes) return '';
    const at = markAt(to);
    if (at < 0) return R.went(to, passes);
    return at < whole(loop.step) ? R.loop(to, passes) : R.skipped(to, passes);
  }

  function outcomeNote(outcome) {
    const n = whole(outcome.step);
    const to = named(outcome.to);
    const times = whole(outcome.times);
    if (!times) return '';
    if (outcome.on === 'found') return outcome.then === 'jump' && to ? R.foundJump(n, to, times) : '';
    if (outcome.on !== 'timeout') return '';
    if (outcome.then === 'jump' && to) return R.timeoutJump(n, to, times);
    if (outcome.then === 'next') return R.timeoutNext(n, times);
    return outcome.then === 'end' ? R.timeoutEnd(n) : '';
  }

  // One outcome in short, or '' for one this page does not know.
  function outcomeShort(outcome) {
    const n = whole(outcome.step);
    const to = named(outcome.to);
    let where = '';
    if (outcome.then === 'jump' && to) where = `'${to}'`;
    else if (outcome.then === 'next') where = R.next;
    else if (outcome.then === 'end') where = R.end;
    if (!where) return '';
    if (outcome.on === 'timeout') return R.timedOutTo(n, where);
    return outcome.on === 'found' ? R.foundTo(n, where) : '';
  }

  // The first outcomes in the order they came, when the counts name more
  // than one rule: which came first is then worth knowing.
  function orderNote(run, counted) {
    if (counted < 2 || !Array.isArray(run.firstOutcomes)) return [];
    const items = run.firstOutcomes.filter(isRecord).map(outcomeShort).filter(Boolean);
    if (!items.length) return [];
    return [R.inOrder(items.slice(0, config.REPORT_NOTES), items.length > config.REPORT_NOTES)];
  }

  // At most a few lines of each list; the rest counted.
  function firstFew(lines) {
    const told = lines.filter(Boolean);
    if (told.length <= config.REPORT_NOTES) return told;
    return [...told.slice(0, config.REPORT_NOTES), R.more(told.length - config.REPORT_NOTES)];
  }

  // The lines after the report's own; none for a run that never jumped
  // (the agent then sends none of these members) or while a run goes on.
  function flowReportNotes(run) {
    if (!isRecord(run) || run.ended === 'running' || !Array.isArray(run.loops)) return [];
    const loops = run.loops.filter(isRecord).map(loopNote);
    const outcomes = Array.isArray(run.outcomes) ? run.outcomes.filter(isRecord).map(outcomeNote) : [];
    const counted = outcomes.filter(Boolean).length;
    return [R.played(whole(run.played)), ...firstFew(loops), ...firstFew(outcomes), ...orderNote(run, counted)];
  }

  Object.assign(app, { flowReportNotes });
})();
