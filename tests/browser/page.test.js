// The page in a real browser: headless Chromium driven by playwright-core against the real
// program, started on a free port in a temporary folder.
//   node page.test.js <kelomi binary> <screenshot path>
'use strict';
const { chromium } = require(process.env.KELOMI_NODE_MODULES + '/playwright-core');
const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');
const assert = require('assert/strict');

const [binary, screenshot] = process.argv.slice(2);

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
  throw new Error('the program did not listen');
}

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelomi-browser-'));
  const opener = path.join(dir, 'opener.sh');
  fs.writeFileSync(opener, '#!/bin/sh\nexit 0\n', { mode: 0o755 });
  const port = await freePort();
  const program = spawn(binary, [], {
    cwd: dir,
    // The service is pointed at a closed port: a download started here fails fast.
    env: { ...process.env, KELOMI_PORT: String(port), KELOMI_OPENER: opener,
           KELOMI_MOBILE_HOST: '127.0.0.1:1', KELOMI_SITE_HOST: '127.0.0.1:1' },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  const exited = new Promise((resolve) => program.on('exit', (code) => resolve(code)));
  let browser = null;
  try {
    // playwright gives the browser a fresh, empty profile folder of its own.
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
             '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
    await waitForPort(port);
    const page = await browser.newPage();
    const base = `http://localhost:${port}`;
    await page.goto(base + '/');
    await page.waitForLoadState('load');

    // The first page: both images, ten rows, previous greyed, next active.
    const images = await page.$$eval('img[src^="./app/"]', (imgs) => imgs.map((i) => i.naturalWidth));
    assert.equal(images.length, 1, 'the title image');
    assert.ok(images[0] > 0, 'the title image loads');
    const icon = await page.request.get(base + '/app/82.png');
    assert.equal(icon.status(), 200);
    assert.equal(await page.locator('input[value="下载图"]').count(), 10);
    assert.equal(await page.locator('input[value*="上页"]').getAttribute('class'), 'L-AnNiu-NO');
    assert.equal(await page.locator('input[value*="下页"]').getAttribute('class'), 'L-AnNiu');
    await page.screenshot({ path: screenshot, fullPage: false });

    // Next page: the jump field shows 2.
    await page.locator('input[value*="下页"]').click();
    await page.waitForLoadState('load');
    assert.equal(await page.locator('input[name="TiaoYe"]').getAttribute('placeholder'), '2页');
    assert.equal(await page.locator('input[value*="上页"]').getAttribute('class'), 'L-AnNiu');

    // Category buttons switch, and show which is current.
    await page.locator('input[value*="男图"]').click();
    await page.waitForLoadState('load');
    assert.equal(await page.locator('input[value*="男图"]').getAttribute('class'), 'L-AnNiu-NO');
    assert.equal(await page.locator('input[value*="Kelomi"]').getAttribute('class'), 'L-AnNiu');
    assert.ok((await page.content()).includes('样例男图号'));

    // A download click records the account; the stop notice is shown once.
    const firstAccount = await page.locator('input[value="下载图"]').first().getAttribute('name');
    await page.locator('input[value="下载图"]').first().click();
    await page.waitForLoadState('load');
    assert.ok((await page.content()).includes('正在下载图片....'));
    await page.locator('input[value="停止下载"]').click();
    await page.waitForLoadState('load');
    assert.ok((await page.content()).includes('已经停止下载图片'));
    await page.goto(base + '/');
    assert.ok(!(await page.content()).includes('已经停止下载图片'), 'a notice is shown once');

    // The downloaded list shows the account; deleting removes its row.
    const name = firstAccount.split('&')[1];
    await page.locator('input[value*="已下载"]').click();
    await page.waitForLoadState('load');
    assert.equal(await page.locator('input[value="删除"]').count(), 1);
    assert.ok((await page.content()).includes(name));
    await page.locator('input[value="删除"]').click();
    await page.waitForLoadState('load');
    assert.equal(await page.locator('input[value="删除"]').count(), 0);
    assert.ok((await page.content()).includes('已经删除'));

    // The exit button ends the program.
    await page.locator('input[value="退出"]').click().catch(() => {});
    const code = await Promise.race([exited, new Promise((r) => setTimeout(() => r('timeout'), 10000))]);
    assert.equal(code, 0);
    console.log('browser test passed; screenshot at ' + screenshot);
  } finally {
    program.kill('SIGKILL');
    if (browser) await browser.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
