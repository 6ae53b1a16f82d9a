// Starts the test agent (the real API over a fake desktop backend) on a free
// loopback port with its own data folder, and stops it again.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { ROOT, until, sleep } from './harness.mjs';

export const AGENT = process.env.ORVANE_TEST_AGENT || path.join(ROOT, 'build', 'linux', 'tests', 'orvane-test-agent');

export function agentMissing() {
  return fs.existsSync(AGENT) ? false : `the test agent is not built (${path.relative(ROOT, AGENT)} is missing)`;
}

export async function freePort() {
  const probe = net.createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

// `workspace` (text) is written as the workspace file before the agent starts;
// `args` are further flags of the test agent (--session-warning, --elevated).
export async function startAgent({ workspace, args = [] } = {}) {
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'orvane-web-live-'));
  if (workspace !== undefined) fs.writeFileSync(path.join(data, 'workspace.json'), workspace);
  const port = await freePort();
  const child = spawn(AGENT, ['--data', data, '--port', String(port), ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
  let stderr = '';
  let exited = false;
  child.stderr.on('data', (chunk) => { stderr += chunk; });
  const exit = new Promise((resolve) => child.on('exit', () => { exited = true; resolve(); }));
  const base = `http://127.0.0.1:${port}/`;

  const get = async (route) => {
    const reply = await fetch(base + route);
    if (!reply.ok) throw new Error(`${route}: ${reply.status} ${await reply.text()}`);
    return reply.json();
  };
  try {
    await until(async () => {
      if (exited) throw new Error(`the test agent ended at start: ${stderr}`);
      try {
        return (await fetch(base + 'api/health')).ok;
      } catch {
        return false;
      }
    }, { timeout: 15000, what: "the test agent's /api/health" });
  } catch (err) {
    child.kill('SIGKILL');
    throw err;
  }
  const { token } = await get('api/boot');

  // A client of the agent beside the page, as the installer would be.
  const post = async (route, body = {}) => {
    const reply = await fetch(base + route, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Macro-Token': token },
      body: JSON.stringify(body),
    });
    const text = await reply.text();
    if (!reply.ok) throw new Error(`${route}: ${reply.status} ${text}`);
    return JSON.parse(text);
  };

  const quit = async () => {
    if (exited) return;
    await post('api/quit').catch(() => {});
    await Promise.race([exit, sleep(5000)]);
  };

  const stop = async () => {
    await quit();
    if (!exited) {
      child.kill('SIGKILL');
      await exit;
    }
    fs.rmSync(data, { recursive: true, force: true });
  };

  return {
    base, port, token, data, get, post, quit, stop,
    events: async () => (await get('api/events')).events,
    status: () => get('api/status'),
    hasExited: () => exited,
  };
}
