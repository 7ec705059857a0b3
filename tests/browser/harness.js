// Shared by the browser tests: free ports, the program in a temporary folder, the browser.
'use strict';
const { chromium } = require(process.env.KELOMI_NODE_MODULES + '/playwright-core');
const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForPort(port) {
  for (let i = 0; i < 400; i++) {
    const ok = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.end(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (ok) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('the program did not listen on ' + port);
}

// Starts the program on a free port in a fresh folder, with a silent opener and extra settings;
// prepare(dir), when given, puts files into the folder first.
async function startProgram(binary, env, prepare) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelomi-browser-'));
  if (prepare) prepare(dir);
  const opener = path.join(dir, 'opener.sh');
  fs.writeFileSync(opener, '#!/bin/sh\nexit 0\n', { mode: 0o755 });
  const port = await freePort();
  const child = spawn(binary, [], {
    cwd: dir,
    env: { ...process.env, KELOMI_PORT: String(port), KELOMI_OPENER: opener, ...env },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  await waitForPort(port);
  return {
    dir, port, child, exited,
    base: `http://localhost:${port}`,
    stop() { child.kill('SIGKILL'); fs.rmSync(dir, { recursive: true, force: true }); },
  };
}

// Headless Chromium from Debian; playwright gives it a fresh, empty profile of its own.
function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
}

// Runs a test body with a browser and the program, cleaning both up; exits 1 on failure.
async function run(binary, env, body, prepare) {
  let browser = null;
  let program = null;
  try {
    program = await startProgram(binary, env, prepare);
    browser = await launchBrowser();
    const page = await browser.newPage();
    // The page's Content-Security-Policy must never stand in its own way: a refused script,
    // style or load is a console error naming the policy. (A frame refused to another site is
    // the policy at work: the page test provokes it.)
    const refused = [];
    page.on('console', (message) => {
      const text = message.text();
      if (/Content Security Policy/i.test(text) && !/frame-ancestors/.test(text)) refused.push(text);
    });
    await body(page, program);
    if (refused.length) throw new Error('the page broke its own policy:\n' + refused.join('\n'));
  } catch (error) {
    console.error(error);
    process.exitCode = 1;
  } finally {
    if (program) program.stop();
    if (browser) await browser.close();
  }
}

// Waits until the download task and its queue are idle, asking the progress answer as the page
// does: idle on two answers a second apart, since a task reports its end a moment before its
// thread has handed the task slot back.
async function waitUntilIdle(page, ms) {
  const idle = () => page.evaluate(async () => {
    const p = await (await fetch('/jindu', { cache: 'no-store' })).json();
    return !p.running && p.queue.length === 0;
  });
  for (const end = Date.now() + ms; Date.now() < end;) {
    if ((await idle()) && (await new Promise((r) => setTimeout(r, 1000)), await idle())) return;
    await new Promise((r) => setTimeout(r, 500));
  }
  throw new Error('the task did not end within ' + ms + ' ms');
}

module.exports = { run, startProgram, launchBrowser, waitUntilIdle };
