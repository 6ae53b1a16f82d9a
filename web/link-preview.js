// link-preview.js: the preview's link, the agent simulated in the browser's local storage.
'use strict';

// The same operations as link-agent.js, for a page opened from a file or with
// ?demo: nothing leaves the browser.
(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { state, config, isRecord, clone } = app;

  function persistDemo() {
    try {
      localStorage.setItem(config.PREVIEW_KEY, JSON.stringify({ events: state.events, profiles: state.profileData }));
    } catch (err) {
      // Storage may be full or switched off; the preview keeps working in memory.
    }
  }

  function entrySteps(entry) {
    if (Array.isArray(entry)) return entry;
    if (isRecord(entry) && Array.isArray(entry.events)) return entry.events;
    return null;
  }

  function loadDemo() {
    let stored;
    try {
      stored = JSON.parse(localStorage.getItem(config.PREVIEW_KEY) || 'null');
    } catch (err) {
      return;
    }
    if (!isRecord(stored)) return;
    if (Array.isArray(stored.events)) state.events = stored.events.filter(isRecord);
    if (isRecord(stored.profiles)) {
      for (const [name, entry] of Object.entries(stored.profiles)) {
        if (entrySteps(entry)) state.profileData[name] = entry;
      }
    }
  }

  app.previewLink = {
    simulated: true,

    async start() {
      loadDemo();
      state.screen = config.PREVIEW_SCREEN;
      app.$('demoNotice').hidden = false;
      app.setConnection('demo', T.previewing);
      await app.libraryNames();
    },

    allowed: () => true,
    autosaves: () => false,
    store: persistDemo,
    status: async () => null,
    fetchEvents: async () => null,
    saveEvents: async () => persistDemo(),
    flush() {},
    names: async () => Object.keys(state.profileData).sort(),

    async record() {
      return T.previewRecord;
    },

    // Stopping a simulated recording leaves the sample steps behind.
    async stop(was) {
      if (was === 'recording') {
        state.events = clone(config.SAMPLE_STEPS);
        state.dirty = true;
        persistDemo();
        return T.previewSample;
      }
      persistDemo();
      return T.previewStopped;
    },

    async play() {
      const run = ++state.demoRun;
      // Only the run that set the timer may end it: a stop and a new run within
      // the two seconds must not be cut short by the earlier timer.
      setTimeout(() => {
        if (state.mode !== 'playing' || run !== state.demoRun) return;
        state.mode = 'idle';
        app.statusUI();
        app.toast(T.previewRunEnded);
      }, config.DEMO_RUN_MS);
      return { message: T.previewPlaying, mode: 'playing', warnings: [] };
    },

    // No screen to show: the preview screen on the page stands for it.
    async overlay() {
      if (!app.clickSteps().length) app.addPoint();
      const card = app.$('demoCanvasCard');
      card.hidden = false;
      card.scrollIntoView({ behavior: 'smooth', block: 'center' });
      return { message: T.previewOverlay, mode: null };
    },

    async saveNamed(name, settings) {
      state.profileData[name] = { events: clone(state.events), settings };
      persistDemo();
    },

    async loadNamed(name) {
      const entry = state.profileData[name];
      const steps = entrySteps(entry);
      if (!steps) throw new Error(T.previewNotSaved);
      return { events: clone(steps), settings: Array.isArray(entry) ? null : entry.settings };
    },

    async deleteNamed(name) {
      delete state.profileData[name];
      persistDemo();
    },

    lastRun: async () => null,
    hooksRestored: async () => 0,
  };
})();
