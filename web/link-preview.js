// link-preview.js: the preview's link, the agent simulated in the browser's local storage.
'use strict';

// The same operations as link-agent.js, for a page opened from a file or with
// ?demo: nothing leaves the browser.
(() => {
  const app = window.Orvane || (window.Orvane = {});
  const T = app.text;
  const { state, config, isRecord, clone, has } = app;

  let restingTimer = null;

  function persistDemo() {
    try {
      const stored = { events: state.events, profiles: state.profileData, hotkeys: state.hotkeys };
      localStorage.setItem(config.PREVIEW_KEY, JSON.stringify(stored));
      state.storeFailed = false;
    } catch (err) {
      // Storage may be full or switched off; the preview keeps working in
      // memory, and a flow that must say so looks at this.
      state.storeFailed = true;
    }
  }

  function entrySteps(entry) {
    if (Array.isArray(entry)) return entry;
    if (isRecord(entry) && Array.isArray(entry.events)) return entry.events;
    return null;
  }

  function defaultHotkeys() {
    return { hotkeys: { ...config.DEFAULT_HOTKEYS }, macros: Object.create(null) };
  }

  function loadDemo() {
    state.hotkeys = defaultHotkeys();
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
    const keys = app.readHotkeys(stored.hotkeys);
    if (keys) {
      for (const name of Object.keys(keys.macros)) if (!has(state.profileData, name)) delete keys.macros[name];
      state.hotkeys = keys;
    }
  }

  // The agent's checks of a change of keys that the page can make: a key
  // used twice, no stop key, a macro that is not saved.
  function checkedHotkeys(change) {
    const next = { hotkeys: { ...state.hotkeys.hotkeys, ...change.hotkeys }, macros: Object.assign(Object.create(null), state.hotkeys.macros) };
    for (const [name, key] of Object.entries(change.macros || {})) {
      if (!has(state.profileData, name)) throw new Error(T.notInLibrary(name));
      if (key) next.macros[name] = key;
      else delete next.macros[name];
    }
    for (const [action, key] of Object.entries(change.hotkeys || {})) if (key !== state.hotkeys.hotkeys[action]) refuseKey(key);
    for (const [name, key] of Object.entries(change.macros || {})) if (key !== state.hotkeys.macros[name]) refuseKey(key);
    if (!next.hotkeys.stop) throw new Error(T.stopKeyNeeded);
    const modes = app.checkedModes(change, next);
    if (modes) next.modes = modes;
    const used = [...Object.values(next.hotkeys), ...Object.values(next.macros)].filter(Boolean);
    const twice = used.find((key, index) => used.indexOf(key) !== index);
    if (twice) throw new Error(T.keyTwice(twice));
    // The stop key stops whatever modifiers are held: no other key on its key.
    const stop = next.hotkeys.stop;
    const onStop = used.find((key) => key !== stop && app.keyCode(key) === app.keyCode(stop));
    if (onStop) throw new Error(T.keyOnStopKey(onStop, stop));
    return next;
  }

  // A new key that would take typing or a system shortcut away, as the agent refuses it.
  function refuseKey(key) {
    const refusal = app.refusedKey(key);
    if (refusal) throw new Error(refusal);
  }

  // The stored keys that would be refused now, each with what it is for, as the agent warns of them.
  function keyWarnings() {
    const warnings = Object.create(null);
    const { hotkeys, macros } = state.hotkeys;
    for (const key of [...Object.values(hotkeys), ...Object.values(macros)]) {
      const use = key ? app.stolenUse(key) : '';
      if (use) warnings[key] = use;
    }
    return warnings;
  }

  // The agent's checks of the macro, and of a run's settings: the preview
  // refuses what the agent would, with its words.
  function checkMacro() {
    const refusal = app.macroRefusal(state.events);
    if (refusal) throw new Error(refusal);
  }

  // A simulated run as it will be told: when it began and how long it lasts;
  // its passes spread over that time, or, until stopped or for some minutes,
  // one after another, each as long as its waits and typing (a second at least).
  function demoProgress(settings, plan) {
    const untilStopped = settings.until_stopped === true;
    const minutes = settings.minutes > 0 ? settings.minutes : 0;
    const steps = (!plan.endless && plan.played) || state.events.length;
    const begun = Date.now();
    // A flow that never ends (a jump until stopped) plays until stopped, or for its minutes.
    if (!untilStopped && !minutes) {
      return { begun, ms: plan.endless ? Infinity : config.DEMO_RUN_MS + plan.ms, passes: settings.repeat, steps };
    }
    const passMs = plan.endless ? Infinity : Math.max(plan.ms, config.DEMO_PASS_MS);
    return { begun, ms: minutes ? minutes * 60000 : Infinity, passes: 0, steps, untilStopped, minutes, passMs };
  }

  function unboundedProgress(run) {
    const played = Math.min(run.ms, Math.max(0, Date.now() - run.begun));
    const into = run.passMs === Infinity ? played : played % run.passMs;
    const progress = {
      countdown: 0, ended: state.mode !== 'playing', pass: Math.floor(played / run.passMs) + 1, passes: 0,
      step: run.passMs === Infinity ? 0 : Math.floor((into / run.passMs) * run.steps), steps: run.steps,
      playedMs: played, leftMs: run.minutes ? run.ms - played : 0,
    };
    if (run.minutes) progress.minutes = run.minutes;
    else progress.untilStopped = true;
    return progress;
  }

  // A simulated recording that follows windows: its mouse steps relative to
  // the preview's first window, as the agent records them.
  let followsWindow = false;
  function inPreviewWindow(step) {
    if (!('x' in step)) return;
    const target = clone(config.PREVIEW_WINDOWS[0]);
    step.x -= target.origin.x;
    step.y -= target.origin.y;
    step.window = target;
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
    async saveEvents() {
      checkMacro();
      persistDemo();
    },
    flush() {},
    // The preview's desktop: two programs' windows.
    windows: async () => clone(config.PREVIEW_WINDOWS),
    names: async () => Object.keys(state.profileData).sort(),

    async record(windowRelative) {
      followsWindow = Boolean(windowRelative);
      return T.previewRecord;
    },

    // Stopping a simulated recording leaves the sample steps behind, in the
    // preview's first window when the recording follows windows.
    async stop(was) {
      if (was === 'recording') {
        state.events = clone(config.SAMPLE_STEPS);
        if (followsWindow) state.events.forEach(inPreviewWindow);
        state.dirty = true;
        persistDemo();
        return T.previewSample;
      }
      persistDemo();
      return T.previewStopped;
    },

    async play(settings) {
      checkMacro();
      const refusal = app.playRefusal(settings);
      if (refusal) throw new Error(refusal);
      const run = ++state.demoRun;
      const plan = app.previewPlan(state.events, settings.speed);
      state.demoProgress = demoProgress(settings, plan);
      const { ms } = state.demoProgress;
      // Only the run that set the timer may end it: a stop and a new run within
      // the two seconds must not be cut short by the earlier timer.
      if (ms !== Infinity) setTimeout(() => {
        if (state.mode !== 'playing' || run !== state.demoRun) return;
        state.mode = 'idle';
        app.statusUI();
        app.toast(T.previewRunEnded);
      }, ms);
      setTimeout(() => {
        app.showPreviewTyping(run, plan);
        app.showPreviewPresses(run, settings);
      });
      return { message: app.previewRunMessage(state.events, settings), mode: 'playing', warnings: [] };
    },

    // No screen to show: the preview screen on the page stands for it.
    async overlay() {
      checkMacro();
      if (!app.clickSteps().length) app.addPoint();
      const card = app.$('demoCanvasCard');
      card.hidden = false;
      card.scrollIntoView({ behavior: 'smooth', block: 'center' });
      return { message: T.previewOverlay, mode: null };
    },

    async saveNamed(name, settings) {
      checkMacro();
      state.profileData[name] = { events: clone(state.events), settings };
      persistDemo();
    },

    async loadNamed(name) {
      const entry = state.profileData[name];
      const steps = entrySteps(entry);
      if (!steps) throw new Error(T.previewNotSaved);
      return { events: clone(steps), settings: Array.isArray(entry) ? null : entry.settings };
    },

    async keepNamed(name) {
      if (!has(state.profileData, name)) throw new Error(T.previewNotSaved);
      return { entry: clone(state.profileData[name]), key: state.hotkeys.macros[name] || '', hold: app.holdsKey(state.hotkeys, name) };
    },

    // Renamed with its settings and its key, refused onto a name in use as the agent refuses it.
    async renameNamed(name, to) {
      if (!has(state.profileData, name)) throw new Error(T.previewNotSaved);
      if (has(state.profileData, to)) throw new Error(T.nameTaken(to));
      state.profileData[to] = state.profileData[name];
      delete state.profileData[name];
      if (state.hotkeys.macros[name]) {
        state.hotkeys.macros[to] = state.hotkeys.macros[name];
        delete state.hotkeys.macros[name];
      }
      const held = state.hotkeys.modes && state.hotkeys.modes.macros;
      if (held && held[name]) {
        held[to] = held[name];
        delete held[name];
      }
      persistDemo();
    },

    async saveBack(name, kept) {
      state.profileData[name] = clone(kept.entry);
      if (kept.key && !Object.values(state.hotkeys.macros).includes(kept.key)) {
        state.hotkeys.macros[name] = kept.key;
        if (kept.hold) {
          const modes = state.hotkeys.modes || (state.hotkeys.modes = {});
          modes.macros = Object.assign(Object.create(null), modes.macros, { [name]: 'hold' });
        }
      }
      persistDemo();
    },

    // A macro's key goes with it.
    async deleteNamed(name) {
      delete state.profileData[name];
      delete state.hotkeys.macros[name];
      state.hotkeys = app.readHotkeys(state.hotkeys);
      persistDemo();
    },

    // The simulated run told as the agent tells a run: its passes spread over its time.
    async progress() {
      const run = state.demoProgress;
      if (!run) return null;
      if (run.passes === 0) return unboundedProgress(run);
      const played = Math.min(run.ms, Math.max(0, Date.now() - run.begun));
      const done = (played / run.ms) * run.passes;
      const pass = Math.min(run.passes, Math.floor(done) + 1);
      const step = pass === run.passes && played >= run.ms ? run.steps : Math.floor((done % 1) * run.steps);
      return {
        countdown: 0, ended: state.mode !== 'playing', pass, passes: run.passes, step, steps: run.steps,
        playedMs: played, leftMs: run.ms - played,
      };
    },

    lastRun: async () => null,
    missedPictures: async () => null,
    hooksRestored: async () => 0,

    hotkeys: async () => ({ keys: state.hotkeys, notice: '', warnings: keyWarnings() }),

    async setHotkeys(change) {
      state.hotkeys = checkedHotkeys(change);
      persistDemo();
      return { keys: state.hotkeys, warnings: keyWarnings() };
    },

    noticeSeen() {},

    // The page's own keys rest while a field waits, and come back by
    // themselves after as long as the agent's would.
    captureKeys(on) {
      clearTimeout(restingTimer);
      state.keysResting = on;
      if (on) restingTimer = setTimeout(() => { state.keysResting = false; }, config.KEY_CAPTURE_MS);
    },
  };
})();
