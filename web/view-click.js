// view-click.js: the click screen: interval and repeat presets, the point list and the point picture.
'use strict';

(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { state, config, $, el, num, finiteOr, isRecord, limit } = app;

  function getClickInterval() {
    const interval = limit('clickInterval');
    return Math.round(num($(interval.key).value, interval.def, interval.min, interval.max) * 1000);
  }

  function selectPreset(groupId, attribute, text) {
    for (const preset of $(groupId).querySelectorAll('.preset')) {
      const on = preset.dataset[attribute] === text;
      preset.classList.toggle('selected', on);
      preset.setAttribute('aria-pressed', on ? 'true' : 'false');
    }
  }

  function updatePresets() {
    selectPreset('intervalPresets', 'interval', $('clickInterval').value);
    selectPreset('repeatPresets', 'repeat', $('clickRepeat').value);
  }

  function renderClickSummary() {
    const count = app.clickSteps().length;
    const repeat = $('clickRepeat').value || String(limit('clickRepeat').def);
    // A run until stopped or for some minutes says so instead of its count;
    // a key run names its key.
    const how = app.lengthWords('click');
    app.renderClickAction();
    let text = T.addPoints;
    if (app.pressesKey()) text = app.keySummary(repeat, how);
    else if (clicksHere()) text = how ? T.length.hereSummary(how) : T.clickHereSummary(repeat);
    else if (count) text = how ? T.length.clickSummary(count, how) : T.clickSummary(count, repeat);
    $('clickSummary').textContent = text;
  }

  // A macro that holds recorded steps beside its clicks says so, with the
  // way to the screen that plays all of it.
  function renderRecorded() {
    const others = state.events.length - app.clickRunKept().length;
    $('recordedNoteText').textContent = others > 0 ? T.recordedAlongside(others) : '';
    $('recordedNote').hidden = others <= 0;
  }

  // The clicker clicks where the mouse is while the macro holds such a click.
  function clicksHere() {
    return state.events.some((step) => isRecord(step) && step.type === 'click_here');
  }

  // The choice follows the macro; clicks where the mouse is land on no
  // point, so they take no scatter.
  function renderWhere() {
    const here = clicksHere();
    for (const option of document.querySelectorAll('input[name="clickWhere"]')) option.checked = option.value === (here ? 'here' : 'points');
    $('pointsPart').hidden = here;
    $('hereNote').hidden = !here;
    $('clickScatter').disabled = here;
  }

  // Where the mouse is: the macro becomes one such click per pass (asking
  // first when that drops steps). The points: the clicks where the mouse is go.
  function onWhereChange(event) {
    const here = event.target.value === 'here';
    if (here === clicksHere()) return;
    const others = state.events.filter((step) => !isRecord(step) || step.type !== 'click_here');
    if (!app.requireIdle() || (here && others.length && !window.confirm(T.confirmClickHere))) {
      renderWhere();
      return;
    }
    state.events = here ? [{ type: 'click_here', button: 'left', delay_ms: getClickInterval() }] : others;
    app.markEdited();
  }

  function coordField(index, axis, value) {
    const n = index + 1;
    const label = el('label', 'coord');
    const input = el('input', 'coord-input');
    input.type = 'number';
    input.min = '-100000';
    input.max = '100000';
    setFieldValue(input, value);
    input.dataset.axis = axis;
    input.dataset.focusKey = `${index}-${axis}`;
    input.setAttribute('aria-label', T.coordinate(n, axis.toUpperCase()));
    label.append(el('span', 'coord-label', axis.toUpperCase()), input);
    return label;
  }

  function pointRow(step, index) {
    const n = index + 1;
    const row = el('div', 'point-row');
    row.dataset.index = String(index);
    const remove = app.button('icon-button', '×', { title: T.deletePoint, 'aria-label': T.deleteNumbered(n), 'data-action': 'delete' });
    remove.dataset.focusKey = `${index}-delete`;
    row.append(el('span', 'point-num', String(n)), coordField(index, 'x', step.x), coordField(index, 'y', step.y), remove);
    return row;
  }

  function setFieldValue(input, value) {
    const text = String(finiteOr(value, 0));
    if (input.value !== text) input.value = text;
  }

  function renderPoints() {
    const list = $('pointList');
    const points = app.clickSteps();
    const rows = list.querySelectorAll('.point-row');
    if (points.length && rows.length === points.length) {
      // Same rows as before: refresh the values in place so that a field
      // keeps its focus and Tab moves on to the next one as usual.
      points.forEach((step, index) => {
        setFieldValue(rows[index].querySelector('[data-axis="x"]'), step.x);
        setFieldValue(rows[index].querySelector('[data-axis="y"]'), step.y);
      });
    } else {
      app.rebuildKeepingFocus(list, () => {
        if (!points.length) list.replaceChildren(el('p', 'empty-note', T.noPointsYet));
        else list.replaceChildren(...points.map(pointRow));
      });
    }
    renderClickSummary();
    renderRecorded();
    renderWhere();
    renderPicture();
    // Clicks where the mouse is have no points to picture.
    if (clicksHere()) $('demoCanvasCard').hidden = true;
  }

  function onPointChange(event) {
    const input = event.target;
    const row = input.closest('.point-row');
    const step = row && app.clickSteps()[Number(row.dataset.index)];
    if (!step || !input.dataset.axis) return;
    step[input.dataset.axis] = Math.round(num(input.value, 0, -100000, 100000));
    app.markEdited();
  }

  function onPointClick(event) {
    const remove = event.target.closest('[data-action="delete"]');
    if (!remove) return;
    const n = Number(remove.closest('.point-row').dataset.index);
    const step = app.clickSteps()[n];
    const at = state.events.indexOf(step);
    if (at < 0) return;
    const before = JSON.stringify(state.events);
    state.events.splice(at, 1);
    app.markEdited();
    app.offerMacroBack(T.pointDeleted(n + 1), before);
  }

  function addPoint(x = config.DEFAULT_POINT.x, y = config.DEFAULT_POINT.y) {
    state.events.push({ type: 'click', x, y, button: 'left', delay_ms: getClickInterval() });
    app.markEdited();
  }

  function updateIntervals() {
    const ms = getClickInterval();
    for (const step of app.clickRunSteps()) step.delay_ms = ms;
    app.markEdited();
    selectPreset('intervalPresets', 'interval', $('clickInterval').value);
  }

  // A point's place on the picture, as a share of the screen it stands for.
  function markerPosition(marker, step) {
    const screen = state.screen;
    const left = Math.min(100, Math.max(0, ((finiteOr(step.x, 0) - screen.left) / screen.width) * 100));
    const top = Math.min(100, Math.max(0, ((finiteOr(step.y, 0) - screen.top) / screen.height) * 100));
    marker.style.left = left + '%';
    marker.style.top = top + '%';
  }

  // The point picture, drawn in the proportions of the screen it stands for:
  // the preview's, or the agent's once it is known (hidden until then).
  function renderPicture() {
    const screen = state.screen;
    const layer = $('screenMarkers');
    $('demoCanvasCard').hidden = !screen;
    if (!screen) {
      layer.replaceChildren();
      return;
    }
    const picture = $('demoScreen');
    picture.querySelector('.screen-label').textContent = T.screenLabel(screen.width, screen.height);
    if (screen !== config.PREVIEW_SCREEN) {
      // Exactly in proportion, however wide: no minimum height for the agent's screen.
      picture.style.aspectRatio = `${screen.width} / ${screen.height}`;
      picture.style.minHeight = '0';
    }
    app.rebuildKeepingFocus(layer, () => layer.replaceChildren(...app.clickSteps().map((step, index) => {
      const marker = el('div', 'marker', String(index + 1));
      marker.setAttribute('role', 'button');
      marker.setAttribute('aria-label', T.dragMarker(index + 1));
      marker.tabIndex = 0;
      marker.dataset.focusKey = `marker-${index}`;
      markerPosition(marker, step);
      wireMarker(marker, step);
      return marker;
    })));
  }

  // The arrow keys move a marker by a pixel of the screen it stands for,
  // with Shift by ten, within the screen; each move is an edit like a drag.
  const ARROWS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };

  function onMarkerKey(event, step) {
    if (!app.has(ARROWS, event.key) || event.altKey || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    const [dx, dy] = ARROWS[event.key].map((d) => d * (event.shiftKey ? 10 : 1));
    const screen = state.screen;
    step.x = Math.round(num(finiteOr(step.x, 0) + dx, screen.left, screen.left, screen.left + screen.width));
    step.y = Math.round(num(finiteOr(step.y, 0) + dy, screen.top, screen.top, screen.top + screen.height));
    app.markEdited();
  }

  function wireMarker(marker, step) {
    let moved = false;
    marker.addEventListener('keydown', (event) => onMarkerKey(event, step));
    marker.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      marker.setPointerCapture(event.pointerId);
    });
    marker.addEventListener('pointermove', (event) => {
      if (!marker.hasPointerCapture(event.pointerId)) return;
      const box = $('demoScreen').getBoundingClientRect();
      const screen = state.screen;
      const x = Math.round(num(((event.clientX - box.left) / box.width) * screen.width, 0, 0, screen.width));
      const y = Math.round(num(((event.clientY - box.top) / box.height) * screen.height, 0, 0, screen.height));
      step.x = screen.left + x;
      step.y = screen.top + y;
      markerPosition(marker, step);
      moved = true;
      state.dirty = true;
      app.link.store();
    });
    // A point dragged on the agent's picture is saved like any other edit.
    marker.addEventListener('lostpointercapture', () => {
      if (moved && app.link.autosaves()) app.markEdited();
      else {
        if (moved) app.noteChange();
        renderPoints();
      }
    });
  }

  Object.assign(app, {
    getClickInterval, selectPreset, updatePresets, renderClickSummary, renderPoints,
    onPointChange, onPointClick, onWhereChange, addPoint, updateIntervals,
  });
})();
