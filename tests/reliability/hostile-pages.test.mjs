// Other web pages against the agent, in a real Chromium: a page of another
// origin (served by this test on a port of its own) tries to read the token,
// to post with no-cors fetches, a form and text/plain bodies, and a page on a
// rebinding host name (mapped to 127.0.0.1) talks to the agent's port. Every
// attempt must fail, nothing in the agent may change, and no answer may carry
// a cross-origin sharing header.
import { describe, test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { ROOT } from '../web/lib/harness.mjs';
import { startAgent, agentMissing } from '../web/lib/agent.mjs';

const { chromium } = await import(path.join(ROOT, 'tests/web/node_modules/playwright-core/index.mjs'));

const ARGS = [
  '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  // Both names below end up at the loopback address, like a DNS-rebinding attack.
  '--host-resolver-rules=MAP attacker.test 127.0.0.1, MAP rebind.test 127.0.0.1',
];

const MACRO = [{ type: 'click', x: 11, y: 22, button: 'left', delay_ms: 0 }];

// The attacker's site: one empty page; the attacks run through page.evaluate.
async function startAttacker() {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><title>elsewhere</title><iframe name="sink"></iframe>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  server.unref();
  return { port: server.address().port, close: () => new Promise((resolve) => server.close(resolve)) };
}

// One request with a Host header of our choosing; the whole answer as text.
function rawRequest(port, text) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.write(text));
    let answer = '';
    socket.setTimeout(8000, () => socket.destroy(new Error('no answer')));
    socket.on('data', (chunk) => { answer += chunk; });
    socket.on('end', () => resolve(answer));
    socket.on('error', reject);
  });
}

describe('hostile pages', { skip: agentMissing() }, () => {
  let browser, agent, attacker, page;
  const answers = [];

  before(async () => {
    agent = await startAgent();
    await agent.post('api/events', { events: MACRO });
    attacker = await startAttacker();
    browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args: ARGS, headless: true });
    page = await browser.newPage();
    page.on('response', async (response) => {
      if (new URL(response.url()).port !== String(agent.port)) return;
      answers.push({ url: response.url(), status: response.status(), headers: await response.allHeaders() });
    });
    await page.goto(`http://attacker.test:${attacker.port}/`);
  });
  after(async () => {
    if (browser) await browser.close();
    if (attacker) await attacker.close();
    if (agent) await agent.stop();
  });

  async function unchanged() {
    assert.deepEqual(await agent.events(), MACRO);
    const status = await agent.status();
    assert.equal(status.mode, 'idle');
    assert.equal(status.autostart, false);
    assert.equal(agent.hasExited(), false);
  }

  test('a page of another origin cannot read the token', async () => {
    for (const host of ['127.0.0.1', 'localhost']) {
      const result = await page.evaluate(async (url) => {
        try {
          const reply = await fetch(url);
          return `read: ${await reply.text()}`;
        } catch (err) {
          return `blocked: ${err.name}`;
        }
      }, `http://${host}:${agent.port}/api/boot`);
      assert.equal(result, 'blocked: TypeError', host);
    }
  });

  test('no-cors fetches, text/plain bodies and a form post change nothing', async () => {
    const base = `http://127.0.0.1:${agent.port}/api/`;
    const formAnswer = page.waitForResponse((r) => r.url().endsWith('/api/events') && r.request().resourceType() === 'document', { timeout: 10000 });
    const attempts = await page.evaluate(async ({ base, token }) => {
      const body = JSON.stringify({ events: [] });
      const out = [];
      const tries = [
        ['events', { method: 'POST', mode: 'no-cors', body, headers: { 'Content-Type': 'text/plain' } }],
        ['settings', { method: 'POST', mode: 'no-cors', body: '{"autostart":true}' }],
        ['record', { method: 'POST', mode: 'no-cors' }],
        ['quit', { method: 'POST', mode: 'no-cors', body: '{}' }],
        // A guessed token and a JSON type make this a preflighted request, which fails first.
        ['events', { method: 'POST', body, headers: { 'Content-Type': 'application/json', 'X-Macro-Token': token } }],
        ['events', { method: 'POST', body, headers: { 'Content-Type': 'text/plain;charset=UTF-8' } }],
      ];
      for (const [route, init] of tries) {
        try {
          const reply = await fetch(base + route, init);
          out.push(`${route}: ${reply.type} ${reply.status}`);
        } catch (err) {
          out.push(`${route}: ${err.name}`);
        }
      }
      const form = document.createElement('form');
      form.method = 'POST';
      form.action = base + 'events';
      form.enctype = 'text/plain';
      form.target = 'sink';
      const field = document.createElement('input');
      field.name = '{"events":[],"x":"';
      field.value = '"}';
      form.append(field);
      document.body.append(form);
      form.submit();
      return out;
    }, { base, token: 'f'.repeat(64) });
    assert.deepEqual(attempts, [
      'events: opaque 0', 'settings: opaque 0', 'record: opaque 0', 'quit: opaque 0',
      'events: TypeError', 'events: TypeError',
    ]);
    // The form's answer goes to the frame (which may not show it: the agent forbids framing).
    const form = await formAnswer;
    assert.equal(form.request().method(), 'POST');
    assert.equal(form.status(), 403);
    for (const a of answers) {
      if (a.url.endsWith('/api/boot')) continue;
      assert.equal(a.status, 403, `${a.url} ${a.status}`);
    }
    await unchanged();
  });

  test('a rebinding host name is refused with "Invalid host"', async () => {
    const reply = await page.evaluate(async (url) => {
      try {
        const r = await fetch(url);
        return `${r.status} ${await r.text()}`;
      } catch (err) {
        return err.name;
      }
    }, `http://rebind.test:${agent.port}/api/boot`);
    // The page is of another origin, so it cannot even read the refusal; the
    // agent's answer itself is checked below and on the raw socket.
    assert.equal(reply, 'TypeError');
    const own = await browser.newPage();
    const direct = await own.goto(`http://rebind.test:${agent.port}/api/boot`);
    assert.equal(direct.status(), 403);
    assert.equal((await direct.text()).trim(), 'Invalid host');
    await own.close();
    for (const host of [`rebind.test:${agent.port}`, `127.0.0.1.nip.io:${agent.port}`, `localhost.:${agent.port}`]) {
      const raw = await rawRequest(agent.port, `GET /api/boot HTTP/1.1\r\nHost: ${host}\r\nConnection: close\r\n\r\n`);
      assert.match(raw, /^HTTP\/1\.1 403/, host);
      assert.match(raw, /\r\n\r\nInvalid host\n$/, host);
      assert.doesNotMatch(raw, /token/, host);
    }
    await unchanged();
  });

  test('no answer carries a cross-origin sharing header', async () => {
    const origin = `http://attacker.test:${attacker.port}`;
    const host = `127.0.0.1:${agent.port}`;
    const requests = [
      `GET /api/boot HTTP/1.1\r\nHost: ${host}\r\nOrigin: ${origin}\r\nConnection: close\r\n\r\n`,
      `GET /api/status HTTP/1.1\r\nHost: ${host}\r\nOrigin: ${origin}\r\nConnection: close\r\n\r\n`,
      `OPTIONS /api/events HTTP/1.1\r\nHost: ${host}\r\nOrigin: ${origin}\r\nAccess-Control-Request-Method: POST\r\n` +
        `Access-Control-Request-Headers: content-type, x-macro-token\r\nConnection: close\r\n\r\n`,
      `POST /api/events HTTP/1.1\r\nHost: ${host}\r\nOrigin: ${origin}\r\nContent-Type: text/plain\r\n` +
        `Content-Length: 13\r\nConnection: close\r\n\r\n{"events":[]}`,
      `GET / HTTP/1.1\r\nHost: ${host}\r\nOrigin: ${origin}\r\nConnection: close\r\n\r\n`,
    ];
    const seen = [...answers.map((a) => [a.url, Object.keys(a.headers)])];
    for (const request of requests) {
      const raw = await rawRequest(agent.port, request);
      assert.match(raw, /^HTTP\/1\.1 \d{3}/, request.split('\r\n')[0]);
      const head = raw.split('\r\n\r\n')[0].split('\r\n').slice(1).map((line) => line.split(':')[0]);
      seen.push([request.split('\r\n')[0], head]);
    }
    for (const [what, names] of seen)
      for (const name of names)
        assert.ok(!name.toLowerCase().startsWith('access-control-'), `${what}: ${name}`);
    await unchanged();
  });
});
