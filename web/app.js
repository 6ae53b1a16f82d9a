// app.js: the page's script. It adds the page's parts, classic scripts that
// share window.Orvane, and they run in this order (async off keeps the order
// of scripts added from a script). Relative names load them beside the page,
// from the agent or from a file alike; each part stays served by its own name.
'use strict';

(() => {
  const PARTS = [
    'text.js', // every text the script shows
    'store.js', // the state, constants and run-setting limits
    'shell.js', // DOM helpers, toast, navigation, the mode display
    'link-agent.js', // the agent's JSON API
    'link-preview.js', // the preview's simulation of it
    'check.js', // the agent's checks of a macro, for the preview
    'check-steps.js', // the same for typing and picture steps
    'link-preview-steps.js', // the preview's simulated run, step by step
    'sync.js', // autosave, reloads, the status poll
    'undo.js', // undo and redo of the working macro
    'runs.js', // record, run, stop, overlay; the run report
    'runs-steps.js', // what the report tells of the step families
    'runs-flow.js', // what the report tells of jumps and outcomes
    'run-length.js', // by the count, until stopped, or for some minutes
    'view-click.js',
    'view-click-key.js', // a key pressed instead of a click
    'view-record.js',
    'view-library.js',
    'view-editor.js',
    'view-steps.js', // what the step families below share
    'view-steps-text.js', // typing, double-clicks
    'view-steps-picture.js', // picture waits
    'view-steps-flow.js', // marks, jumps, outcomes
    'view-steps-window.js', // the window of a step's point
    'view-hotkeys.js',
    'view-wayland.js', // what a Wayland session cannot do, and its keys
    'hotkey-buttons.js', // mouse buttons as global keys
    'hotkey-modes.js', // keys that play while held
    'main.js', // the wiring, last
  ];
  for (const name of PARTS) {
    const script = document.createElement('script');
    script.src = name;
    script.async = false;
    script.defer = true;
    document.head.append(script);
  }
})();
