// main.js: chooses the link, wires every control to its action and starts the page.
'use strict';

// The page's scripts are classic deferred scripts, run in the order index.html
// lists them, so that the page also opens from a file as the preview. Each
// adds its part to one namespace object, window.Orvane: a file takes what the
// files before it defined when it loads, and reaches the rest through the
// namespace when it calls them.
(() => {
  const app = window.Orvane;
  const { state, config, $ } = app;

  const link = state.demo ? app.previewLink : app.agentLink;
  app.link = link;

  // Each preset button carries its value; a click elsewhere in the group is nothing.
  function onPreset(handler) {
    return (event) => {
      const preset = event.target.closest('.preset');
      if (preset) handler(preset);
    };
  }

  function openSaved() {
    app.navigate('saved');
    $('saveName').focus();
  }

  function saveOnEnter(event) {
    if (event.key === 'Enter' && !event.isComposing) app.saveNamed();
  }

  // Which control does what: a target (an element id, a selector for several,
  // or the window or document), the event, and the action.
  const WIRING = [
    ['[data-route]', 'click', (event, node) => {
      app.navigate(node.dataset.route);
      // After a card the keyboard goes on from the chosen view's heading.
      if (node.classList.contains('choice-card')) $('view-' + node.dataset.route).querySelector('.view-title').focus();
    }],
    ['#brandHome', 'click', () => app.navigate('home')],
    ['#openSavedHome', 'click', () => app.navigate('saved')],
    ['#helpButton, #footerHelp', 'click', () => $('helpDialog').showModal()],
    ['[data-close-dialog]', 'click', () => $('helpDialog').close()],

    ['#selectOnScreen', 'click', app.startOverlay],
    ['#addPoint', 'click', () => { if (app.requireIdle()) app.addPoint(); }],
    ['#clickWhere', 'change', app.onWhereChange],
    ['#pointList', 'change', app.onPointChange],
    ['#pointList', 'click', app.onPointClick],
    ['#clickInterval', 'change', app.updateIntervals],
    ['#intervalPresets', 'click', onPreset((preset) => {
      $('clickInterval').value = preset.dataset.interval;
      app.updateIntervals();
    })],
    ['#clickRepeat', 'input', () => {
      app.renderClickSummary();
      app.selectPreset('repeatPresets', 'repeat', $('clickRepeat').value);
    }],
    ['#repeatPresets', 'click', onPreset((preset) => {
      $('clickRepeat').value = preset.dataset.repeat;
      app.selectPreset('repeatPresets', 'repeat', preset.dataset.repeat);
      app.renderClickSummary();
    })],
    ['#clickLength', 'change', () => app.onLengthChange('click')],
    ['#recordLength', 'change', () => app.onLengthChange('record')],
    ['#clickMinutesField', 'input', () => app.onLengthChange('click')],
    ['#recordMinutesField', 'input', () => app.onLengthChange('record')],
    ['#runClicks', 'click', () => app.play('click')],
    ['#clickAction', 'change', app.onActionChange],
    ['#clickKeyField', 'click', app.onKeyFieldClick],
    ['#clickKeyField', 'keydown', app.onKeyFieldKey],
    ['#clickKeyField', 'blur', app.onClickKeyBlur],
    ['#stopClicks, #recordStopButton, #recordStopPlay', 'click', app.stop],
    ['#recordMainButton', 'click', () => (state.mode === 'recording' ? app.stop() : app.startRecord())],
    ['#recordPlay', 'click', () => app.play('record')],
    ['[data-copy]', 'click', app.copyLines],
    ['#clickSave, #recordSave', 'click', openSaved],
    ['#openTimelineClick, #openTimelineRecord', 'click', () => app.navigate('timeline')],

    ['#saveNamed', 'click', app.saveNamed],
    ['#saveName', 'keydown', saveOnEnter],
    ['#saveName', 'input', app.renderNameLeft],
    ['#exportJSON', 'click', app.downloadJSON],
    ['#importJSON', 'change', app.importJSON],

    ['#timelineBack', 'click', app.returnFromEditor],
    ['#timelineList', 'change', app.onStepChange],
    ['#timelineList', 'click', app.onStepAction],
    ['#addTimelineClick', 'click', () => app.appendSteps({
      type: 'click', x: config.DEFAULT_POINT.x, y: config.DEFAULT_POINT.y, button: 'left', delay_ms: app.getClickInterval(),
    })],
    ['#addTimelineWait', 'click', () => app.appendSteps({ type: 'wait', delay_ms: 0, ms: 500 })],
    ['#addTimelineKey', 'click', () => app.appendSteps(
      { type: 'key_down', key: 13, delay_ms: 50 },
      { type: 'key_up', key: 13, delay_ms: 50 },
    )],
    ['#addTimelineScroll', 'click', () => app.appendSteps({ type: 'scroll', x: 500, y: 350, delta: 120, delay_ms: 100 })],
    ['#addTimelineWaitColor', 'click', () => app.appendSteps({ ...config.NEW_COLOR_WAIT })],
    ['#applyTimeline', 'click', app.applyTimeline],
    ['#undoEdit', 'click', app.undo],
    ['#redoEdit', 'click', app.redo],
    ['#undoButton', 'click', app.takeOffer],
    [document, 'keydown', app.onUndoKey],
    ['#clearTimeline', 'click', app.clearTimeline],

    // The agent has its own global keys; the preview takes them in the page.
    [document, 'keydown', link.simulated ? app.onPreviewKey : null],
    [document, 'keyup', link.simulated ? app.onPreviewKeyUp : null],
    [document, 'visibilitychange', app.reloadOnReturn],
    [window, 'focus', app.reloadOnReturn],
    [window, 'pagehide', app.flushPendingSave],
    [window, 'pagehide', () => { if (state.keyCapture) state.keyCapture(); }],
  ];

  function attach() {
    for (const [target, type, action] of WIRING) {
      if (!action) continue;
      const nodes = typeof target === 'string' ? document.querySelectorAll(target) : [target];
      for (const node of nodes) node.addEventListener(type, (event) => action(event, node));
    }
  }

  async function init() {
    await link.start();
    state.started = true;
    app.renderLengths();
    app.noteChange();
    app.renderPoints();
    app.renderRecordSummary();
    app.renderLibrary();
    app.statusUI();
    app.navigate('home');
    document.body.dataset.ready = 'true';
  }

  attach();
  init();
})();
