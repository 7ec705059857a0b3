// Searching an account and pressing "下载图" on the real page, with the program pointed at the
// fake service: the account's folder tree fills and the downloaded list shows it finished.
//   node download.test.js <kelomi binary> <fake service binary>
'use strict';
const assert = require('assert/strict');
const { spawn } = require('child_process');
const fs = require('fs');
const path = require('path');
const readline = require('readline');
const { run } = require('./harness');

const [binary, fakeBinary] = process.argv.slice(2);

// Starts the fake service and reads the settings it prints.
function startFake() {
  const child = spawn(fakeBinary, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const settings = {};
    const lines = readline.createInterface({ input: child.stdout });
    lines.on('line', (line) => {
      if (line === 'READY') resolve({ child, settings });
      const eq = line.indexOf('=');
      if (eq > 0) settings[line.slice(0, eq)] = line.slice(eq + 1);
    });
    child.on('exit', () => reject(new Error('the fake service ended')));
  });
}

// Every file below a folder, as paths relative to it.
function filesBelow(root, dir = root) {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) out.push(...filesBelow(root, full));
    else out.push(path.relative(root, full));
  }
  return out;
}

// Reloads the page until it shows the finish notice, at most `tries` times `ms` apart.
async function reloadUntilFinished(page, base, tries, ms) {
  for (let i = 0; i < tries; i++) {
    await new Promise((r) => setTimeout(r, ms));
    await page.goto(base + '/');
    if ((await page.content()).includes('图片已经下载完成.')) return true;
  }
  return false;
}

async function main() {
  const fake = await startFake();
  const { NAME: name, HOSTILE_UID: hostileUid, HOSTILE_NAME: hostileName, ...env } = fake.settings;
  try {
    await run(binary, env, async (page, program) => {
      await page.goto(program.base + '/');
      await page.locator('input[name="SouYongHu"]').fill(name);
      await page.locator('input[value*="搜微博用户"]').click();
      await page.waitForLoadState('load');
      const card = await page.content();
      assert.ok(card.includes(name), 'the profile card names the account');
      await page.locator('input[value="下载图"]').first().click();
      await page.waitForLoadState('load');
      assert.ok((await page.content()).includes('正在下载图片....'));

      // The download paces itself: about 20 s.
      assert.ok(await reloadUntilFinished(page, program.base, 120, 1000), 'the download finishes');

      const account = path.join(program.dir, '下载图', name);
      const files = filesBelow(account);
      const media = files.filter((f) => /\/\d+\.(jpg|mov|mp4)$/.test(f));
      const texts = files.filter((f) => f.endsWith('.txt'));
      assert.ok(media.length >= 12, 'the pictures and videos: ' + files.join(', '));
      assert.ok(texts.some((f) => f.startsWith('无图/')), 'a text-only post in 无图');
      assert.ok(!files.some((f) => f.endsWith('.part')), 'no half-written file');

      await page.locator('input[value*="已下载"]').click();
      await page.waitForLoadState('load');
      const listing = await page.content();
      assert.ok(listing.includes(name));
      assert.ok(/更新：\d{4}-\d{2}-\d{2} \d{2}:\d{2}/.test(listing), 'finished with its time');
      console.log('browser download test passed: ' + media.length + ' media files');

      // A screen name that is markup stays text through lookup, download, listing and update.
      const dialogs = [];
      page.on('dialog', async (dialog) => { dialogs.push(dialog.message()); await dialog.dismiss(); });
      await page.locator('input[name="SouYongHu"]').fill('https://' + env.KELOMI_SITE_HOST + '/u/' + hostileUid);
      await page.locator('input[value*="搜微博用户"]').click();
      await page.waitForLoadState('load');
      await page.locator('input[value="下载图"][name$="&' + hostileUid + '"]').click();
      await page.waitForLoadState('load');
      assert.ok((await page.locator('h4.LuZi').first().textContent()).includes(hostileName), 'the name shows as text');
      assert.ok(await reloadUntilFinished(page, program.base, 30, 500), 'the hostile account finishes (it has no posts)');
      // Another category first: the listing of the current one is the page built before.
      await page.locator('input[value*="男图"]').click();
      await page.waitForLoadState('load');
      await page.locator('input[value*="已下载"]').click();
      await page.waitForLoadState('load');
      await page.locator('input[value="更新下载图"][name$="&' + hostileUid + '"]').click();
      await page.waitForLoadState('load');
      const key = await page.locator('input[name^="KaiMuLu&"]').first().getAttribute('name');
      assert.equal(key, 'KaiMuLu&' + hostileName, 'the key the browser sends back is the same name');
      assert.equal(await page.locator('img[src="x"]').count(), 0, 'no image element was made of the name');
      assert.deepEqual(dialogs, [], 'no script of the name ran');
      console.log('browser test of a markup name passed');
    });
  } finally {
    await stopFake(fake.child);
  }
}

// Ends the fake service by closing its input, so that it removes its temporary folder (the
// test CA); killed when it has not ended within ten seconds.
function stopFake(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) return resolve();
    const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
    child.on('exit', () => {
      clearTimeout(timer);
      resolve();
    });
    child.stdin.end();
  });
}

main().catch((error) => { console.error(error); process.exitCode = 1; });
