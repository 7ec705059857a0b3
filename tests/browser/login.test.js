// "扫码登录" on the real page, with the program pointed at the fake service behind the login
// wall: the code the page shows, read back by a QR reader (zbarimg) from a screenshot, is
// exactly the address the fake gave for the phone, with modules of at least 4 pixels; the
// fake's scan and confirmation show on the page without a reload, ending with the account's
// name and the login's date; a download then walks the account past the login wall with no
// cookie pasted. An expired code offers a new one.
//   node login.test.js <kelomi binary> <fake service binary> <screenshot folder>
'use strict';
const assert = require('assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const { run, waitUntilIdle } = require('./harness');
const { startFake, stopFake, fakeCommand, nextQrCode } = require('./fake');

const [binary, fakeBinary, shots] = process.argv.slice(2);

// What the QR reader reads in a picture.
function readCode(file) {
  return execFileSync('zbarimg', ['--raw', '-q', file], { encoding: 'utf8' }).trim();
}

async function main() {
  const fake = await startFake(fakeBinary);
  const { WALL_UID: wallUid, WALL_NAME: wallName, USER_NAME: userName, ...env } = fake.settings;
  try {
    await fakeCommand(fake, 'gate loginwall');
    await run(binary, env, async (page, program) => {
      await page.setViewportSize({ width: 1280, height: 900 });
      await page.goto(program.base + '/');
      await page.locator('input[value*="扫码登录"]').click();
      await page.waitForLoadState('load');
      const address = await nextQrCode(fake);
      const code = page.locator('#ErWeiMa');
      await code.waitFor({ state: 'visible', timeout: 15000 });
      await page.waitForFunction(() => {
        const img = document.getElementById('ErWeiMa');
        return img && img.complete && img.naturalWidth > 0;
      });
      await page.locator('#SaoMaZhuangTai', { hasText: '请用微博App扫描二维码' }).waitFor({ timeout: 10000 });
      await page.evaluate(() => { window.notReloaded = true; });

      // Read back from the screen as a phone would: the very address, at 4 px a module or more.
      const codeShot = path.join(shots, 'login-code.png');
      await code.screenshot({ path: codeShot });
      assert.equal(readCode(codeShot), address);
      const modules = await page.evaluate(async () => {
        const svg = await (await fetch(document.getElementById('ErWeiMa').getAttribute('src'))).text();
        return Number(/viewBox="0 0 (\d+) /.exec(svg)[1]);
      });
      const box = await code.boundingBox();
      assert.ok(box.width / modules >= 4, 'a module is ' + box.width / modules + ' px');

      await fakeCommand(fake, 'scan');
      await page.locator('#SaoMaZhuangTai', { hasText: '已扫码，请在手机上确认' }).waitFor({ timeout: 10000 });
      await fakeCommand(fake, 'confirm');
      const line = page.locator('#DengLuZhuangTai');
      await line.filter({ hasText: '已登录：' + userName }).waitFor({ timeout: 15000 });
      const said = (await line.textContent()).trim();
      const until = /^已登录：.+（有效至 (\d{4}-\d{2}-\d{2})）$/.exec(said);
      assert.ok(until, said);
      const days = (Date.parse(until[1]) - Date.now()) / 86400000;
      assert.ok(days > 28 && days < 31, 'the login lasts about 30 days: ' + said);
      assert.equal(await page.evaluate(() => window.notReloaded), true, 'no reload');
      assert.equal(await code.isVisible(), false, 'the code is gone once used');
      await page.locator('form', { has: line }).screenshot({ path: path.join(shots, 'login-line.png') });

      // The account behind the login wall, with no cookie pasted: past its first page.
      await page.locator('input[name="SouYongHu"]').fill(wallUid);
      await page.locator('input[value*="搜微博用户"]').click();
      await page.waitForLoadState('load');
      await page.locator('input[value="下载图"][name$="&' + wallUid + '"]').click();
      await page.waitForLoadState('load');
      await waitUntilIdle(page, 120000);
      await page.goto(program.base + '/');
      const textPosts = fs.readdirSync(path.join(program.dir, '下载图', wallName, '无图'));
      assert.ok(textPosts.length > 2, 'text posts past the first page: ' + textPosts.join(', '));

      // A code that expires offers a new one, which the page shows in its place.
      await page.locator('input[value*="扫码登录"]').click();
      await page.waitForLoadState('load');
      await nextQrCode(fake);
      await page.locator('#SaoMaZhuangTai', { hasText: '请用微博App扫描二维码' }).waitFor({ timeout: 15000 });
      const firstSource = await code.getAttribute('src');
      await fakeCommand(fake, 'expire');
      const again = page.locator('#SaoMaZaiLai');
      await page.locator('#SaoMaZhuangTai', { hasText: '二维码已过期' }).waitFor({ timeout: 10000 });
      await again.waitFor({ state: 'visible' });
      await again.click();
      await page.waitForLoadState('load');
      const renewed = await nextQrCode(fake);
      await page.locator('#SaoMaZhuangTai', { hasText: '请用微博App扫描二维码' }).waitFor({ timeout: 15000 });
      await page.waitForFunction((first) => {
        const img = document.getElementById('ErWeiMa');
        return img && !img.hidden && img.getAttribute('src') !== first && img.complete && img.naturalWidth > 0;
      }, firstSource);
      await code.screenshot({ path: codeShot });
      assert.equal(readCode(codeShot), renewed);
    });
  } finally {
    await stopFake(fake.child);
  }
}

main().then(() => { console.log('ok'); }, (error) => { console.error(error); process.exit(1); });
