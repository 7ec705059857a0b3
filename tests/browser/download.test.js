// Searching an account and pressing "下载图" on the real page, with the program pointed at the
// fake service: the progress panel follows the task by itself (its back-off countdown
// included), a second account waits in the queue and runs after the first, the account's
// folder tree fills and the downloaded list shows both finished; "全部更新" queues every
// account of the record and "停止下载" empties the queue. An account whose files fail: the panel
// shows how far the walk is against the account's post count, lists the failed files with
// their reasons behind the failure count, and the download notice at the top becomes the end
// notice when the task ends.
//   node download.test.js <kelomi binary> <fake service binary> <screenshot path>
'use strict';
const assert = require('assert/strict');
const fs = require('fs');
const path = require('path');
const { run, waitUntilIdle } = require('./harness');
const { startFake, stopFake } = require('./fake');

const [binary, fakeBinary, screenshot] = process.argv.slice(2);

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

// Looks an account up on the page and presses its "下载图"; the notice the page then shows.
async function lookUpAndDownload(page, input, uid) {
  await page.locator('input[name="SouYongHu"]').fill(input);
  await page.locator('input[value*="搜微博用户"]').click();
  await page.waitForLoadState('load');
  await page.locator('input[value="下载图"][name$="&' + uid + '"]').click();
  await page.waitForLoadState('load');
  return (await page.locator('h4.LuZi').first().textContent()).trim();
}

async function main() {
  const fake = await startFake(fakeBinary);
  const {
    NAME: name, FIXTURE_UID: fixtureUid, HOSTILE_UID: hostileUid, HOSTILE_NAME: hostileName,
    FAILING_UID: failingUid, FAILING_NAME: failingName, ...env
  } = fake.settings;
  try {
    // Back-off waits of 5 s, so that the refusal of the second page shows its countdown.
    await run(binary, { ...env, KELOMI_BACKOFF_SECONDS: '5' }, async (page, program) => {
      await page.goto(program.base + '/');
      const started = await lookUpAndDownload(page, name, fixtureUid);
      assert.ok(started.includes('正在下载图片....'), started);
      const panel = page.locator('#JinDu');
      await panel.getByText('正在下载：' + name).waitFor({ timeout: 30000 });

      // A second account pressed meanwhile waits in the queue; its name stays text.
      const dialogs = [];
      page.on('dialog', async (dialog) => { dialogs.push(dialog.message()); await dialog.dismiss(); });
      const queued = await lookUpAndDownload(page, 'https://' + env.KELOMI_SITE_HOST + '/u/' + hostileUid, hostileUid);
      assert.equal(queued, '已加入下载队列（第1个）：' + hostileName);

      // The panel moves on by itself, no reload in between: counts, the queue, and the
      // refused second page's back-off counting down in red.
      await page.evaluate(() => { window.notReloaded = true; });
      await panel.getByText('下载队列：' + hostileName).waitFor({ timeout: 5000 });
      const firstText = await panel.textContent();
      await page.waitForFunction((first) => document.getElementById('JinDu').textContent !== first, firstText, { timeout: 30000 });
      const backoff = panel.locator('.HongZI', { hasText: '微博服务正在限制访问' });
      await backoff.waitFor({ timeout: 60000 });
      const firstSeconds = Number(/等待(\d+)秒/.exec(await backoff.textContent())[1]);
      await page.screenshot({ path: screenshot });
      // The smaller count a later poll shows, taken in the same step that finds it: the line
      // goes when the wait ends.
      const { later: laterSeconds } = await (await page.waitForFunction((first) => {
        const line = [...document.querySelectorAll('#JinDu .HongZI')].find((e) => e.textContent.includes('限制访问'));
        const m = line && /等待(\d+)秒/.exec(line.textContent);
        return m && Number(m[1]) < first ? { later: Number(m[1]) } : false;
      }, firstSeconds, { timeout: 5000 })).jsonValue();
      assert.ok(firstSeconds <= 5 && firstSeconds > laterSeconds, 'the back-off counts down from 5 s');
      assert.ok(/文件：新存\d+个/.test(await panel.textContent()), 'the panel counts files: ' + (await panel.textContent()));

      // The queued account runs after the first; the panel ends on it, finished.
      await panel.getByText('上次下载：' + hostileName).waitFor({ timeout: 120000 });
      await panel.getByText('图片已经下载完成.').waitFor({ timeout: 5000 });
      assert.equal(await page.evaluate(() => window.notReloaded), true, 'the page was not reloaded');
      assert.equal(await panel.getByText('下载队列').count(), 0, 'the queue is empty');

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
      assert.equal(await page.locator('span.HongZI', { hasText: '半道' }).count(), 0, 'both accounts finished');
      assert.ok(/更新：\d{4}-\d{2}-\d{2} \d{2}:\d{2}/.test(listing), 'finished with its time');
      console.log('browser download test passed: ' + media.length + ' media files');

      // The markup name stays text through the listing and an update.
      // Another category first: the listing of the current one is the page built before.
      await page.locator('input[value*="男图"]').click();
      await page.waitForLoadState('load');
      await page.locator('input[value*="已下载"]').click();
      await page.waitForLoadState('load');
      await page.locator('input[value="更新下载图"][name$="&' + hostileUid + '"]').click();
      await page.waitForLoadState('load');
      assert.ok((await page.locator('h4.LuZi').first().textContent()).includes(hostileName), 'the name shows as text');
      const key = await page.locator('input[name^="KaiMuLu&"]').first().getAttribute('name');
      assert.equal(key, 'KaiMuLu&' + hostileName, 'the key the browser sends back is the same name');
      assert.equal(await page.locator('img[src="x"]').count(), 0, 'no image element was made of the name');
      assert.deepEqual(dialogs, [], 'no script of the name ran');
      console.log('browser test of a markup name passed');

      // "全部更新" queues both accounts, the least recently updated (the fixture account, whose
      // first page is now slow) first; "停止下载" stops it and drops the other.
      await waitUntilIdle(page, 30000);
      await page.locator('input[value*="已下载"]').click();
      await page.waitForLoadState('load');
      await page.locator('input[name="QuanBuGengXin"]').click();
      await page.waitForLoadState('load');
      const updateAll = await page.locator('h4').allTextContents();
      assert.ok(updateAll.some((t) => t.includes('全部更新：已加入下载队列2个账号')), updateAll.join(' / '));
      await panel.getByText('正在下载：' + name).waitFor({ timeout: 5000 });
      await panel.getByText('下载队列：' + hostileName).waitFor({ timeout: 5000 });
      await page.locator('input[value="停止下载"]').click();
      await page.waitForLoadState('load');
      assert.ok((await page.content()).includes('已取消下载队列中的1个账号'), 'the stop notice counts the dropped account');
      await panel.getByText('已经停止下载').waitFor({ timeout: 20000 });
      assert.equal(await panel.getByText('下载队列').count(), 0, 'the queue is empty');
      assert.ok((await panel.textContent()).includes('上次下载：' + name), 'the stopped update was the first account');
      console.log('browser test of the queue passed');
    });
    if (process.exitCode) return;

    await run(binary, env, async (page, program) => {
      await page.goto(program.base + '/');
      const started = await lookUpAndDownload(page, 'https://' + env.KELOMI_SITE_HOST + '/u/' + failingUid, failingUid);
      assert.ok(started.includes('正在下载图片....'), started);
      const panel = page.locator('#JinDu');
      assert.equal(await panel.getAttribute('aria-live'), 'polite');

      // The top notice becomes the end notice, in red, without a reload.
      await page.evaluate(() => { window.notReloaded = true; });
      const endNotice = page.locator('h4.HongZI', { hasText: '下载未完成' });
      await endNotice.waitFor({ timeout: 30000 });
      const ended = await endNotice.textContent();
      assert.ok(ended.includes('1条微博没有下载全（1个文件下载失败），1个文件在微博上已不存在'), ended);
      assert.equal(await page.locator('h4', { hasText: '正在下载图片' }).count(), 0, 'no stale words at the top');
      assert.equal(await page.evaluate(() => window.notReloaded), true, 'the page was not reloaded');
      await panel.locator('.HongZI', { hasText: '下载未完成' }).waitFor({ timeout: 5000 });

      // The horizon: the account's 95 posts are 10 pages, on a named progress bar.
      const text = await panel.textContent();
      assert.ok(text.includes('账号共95条微博'), text);
      assert.ok(/约第\d+页\/共10页/.test(text), text);
      assert.ok(/已用时 \d+分\d+秒/.test(text), text);
      const bar = page.getByRole('progressbar', { name: '下载进度' });
      assert.equal(await bar.getAttribute('max'), '10');

      // The failure count opens the list of failed files, from the keyboard.
      const summary = panel.locator('summary');
      assert.equal(await summary.textContent(), '失败1个文件：原因');
      assert.equal(await panel.locator('details').evaluate((d) => d.open), false);
      await summary.focus();
      await page.keyboard.press('Enter');
      assert.equal(await panel.locator('details').evaluate((d) => d.open), true, 'Enter opens the list');
      const items = await panel.locator('details li').allTextContents();
      assert.equal(items.length, 2, items.join(' / '));
      // A picture the service no longer has is listed with the failures, for what it is.
      assert.ok(/^2022-12-06 丢失的图\/1\.jpg　wx1\.sinaimg\.localhost　微博上已不存在$/.test(items[0]), items[0]);
      assert.equal(items[1], '2022-12-06 外站的图/1.jpg　elsewhere.localhost　网址不在允许的主机');
      // The list stays open while the panel takes two more answers.
      for (let i = 0; i < 2; i++) await page.waitForResponse((r) => r.url().endsWith('/jindu'), { timeout: 5000 });
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r())));
      assert.equal(await panel.locator('details').evaluate((d) => d.open), true, 'still open after polls');
      await page.screenshot({ path: screenshot.replace(/\.png$/, '-failures.png') });
      console.log('browser test of failures and the end notice passed: ' + failingName);
    });
  } finally {
    await stopFake(fake.child);
  }
}

main().catch((error) => { console.error(error); process.exitCode = 1; });
