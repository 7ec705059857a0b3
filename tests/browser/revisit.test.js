// The page a person comes back to, in Chromium against the fake service. After each action the
// address bar holds the plain page, so that F5 and the back button act no more (a download,
// 全部更新, 打开目录, 删除 and its confirmation); the tab's title follows a run; a queue of three
// leaves three runs in 下载记录 and an account taken out of the queue leaves none; the rows of
// 已下载 count what the tree holds; 看图 shows an account's pictures, serves its files and
// refuses "../", an absolute path, a link out of the tree and a .txt/.db name; a second start
// opens the page of the running program and ends with status 0; the login line turns red when
// the pasted cookie lapses, without a download or a reload.
//   node revisit.test.js <kelomi binary> <fake service binary> <screenshot folder>
'use strict';
const assert = require('assert/strict');
const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { run, waitUntilIdle } = require('./harness');
const { startFake, stopFake, fakeCommand } = require('./fake');

const [binary, fakeBinary, shots] = process.argv.slice(2);
const media = /\.(jpg|jpeg|png|gif|webp|heic|bmp|mov|mp4|m4v|webm)$/i;

// What an account's folder holds, counted as the page counts it.
function held(account) {
  let posts = 0, files = 0, bytes = 0;
  for (const entry of fs.readdirSync(account, { withFileTypes: true })) {
    const full = path.join(account, entry.name);
    if (entry.name === '无图') {
      posts += fs.readdirSync(full).filter((n) => n.endsWith('.txt')).length;
    } else if (entry.isDirectory()) {
      posts += 1;
      for (const f of fs.readdirSync(full).filter((n) => media.test(n))) {
        files += 1;
        bytes += fs.statSync(path.join(full, f)).size;
      }
    }
  }
  return { posts, files, bytes };
}

// The lines of a file, or none.
function lines(file) {
  return fs.existsSync(file) ? fs.readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
}

async function load(page, action) {
  await action();
  await page.waitForLoadState('load');
}

async function lookUpAndDownload(page, input, uid) {
  await page.locator('input[name="SouYongHu"]').fill(input);
  await load(page, () => page.locator('input[value*="搜微博用户"]').click());
  await load(page, () => page.locator('input[value="下载图"][name$="&' + uid + '"]').click());
}

async function progress(page) {
  return page.evaluate(async () => (await fetch('/jindu', { cache: 'no-store' })).json());
}

async function status(page, address) {
  return page.evaluate(async (a) => (await fetch(a, { cache: 'no-store' })).status, address);
}

async function main() {
  const fake = await startFake(fakeBinary);
  const {
    NAME: name, FIXTURE_UID: uid, HOSTILE_UID: hostileUid, FAILING_UID: failingUid, LOGIN_COOKIE: loginCookie, ...env
  } = fake.settings;
  const logs = fs.mkdtempSync(path.join(os.tmpdir(), 'kelomi-opened-'));
  const openerLog = path.join(logs, 'opened.log');
  const opener = path.join(logs, 'opener.sh');
  fs.writeFileSync(opener, '#!/bin/sh\necho "$1" >> "' + openerLog + '"\n', { mode: 0o755 });
  try {
    await run(binary, { ...env, KELOMI_BACKOFF_SECONDS: '1', KELOMI_OPENER: opener, KELOMI_LOGIN_CHECK_SECONDS: '1' }, async (page, program) => {
      const { base } = program;
      const plain = () => assert.equal(new URL(page.url()).pathname + new URL(page.url()).search, '/', page.url());
      await page.setViewportSize({ width: 1280, height: 900 });
      await page.goto(base + '/');

      // A download: the address is the page's own; a reload starts nothing and shows no refusal.
      await lookUpAndDownload(page, name, uid);
      plain();
      assert.ok((await page.locator('h4.LuZi').first().textContent()).includes('正在下载图片'));
      await page.waitForFunction((n) => /^\(\d+%\) 正在下载：/.test(document.title) && document.title.endsWith(n), name,
                                 { timeout: 30000 });
      await load(page, () => page.reload());
      assert.equal(await page.locator('h4', { hasText: '只允许一个下载任务' }).count(), 0, 'F5 after a download');
      assert.equal(await page.locator('h4', { hasText: '正在下载图片' }).count(), 0, 'its notice was shown once');

      // Two more accounts wait in the queue: three runs in all, each with its row in the history.
      await lookUpAndDownload(page, 'https://' + env.KELOMI_SITE_HOST + '/u/' + hostileUid, hostileUid);
      await lookUpAndDownload(page, 'https://' + env.KELOMI_SITE_HOST + '/u/' + failingUid, failingUid);
      assert.equal((await progress(page)).queue.length, 2);
      await waitUntilIdle(page, 180000);
      await page.waitForFunction(() => /^(完成|下载未完成)：/.test(document.title), null, { timeout: 10000 });
      await load(page, () => page.goto(base + '/jilu'));
      assert.equal(await page.locator('tbody tr').count(), 3, 'three runs, three rows');
      await page.screenshot({ path: path.join(shots, 'revisit-history.png'), fullPage: true });
      await load(page, () => page.goto(base + '/'));

      // The rows of 已下载 count what the tree holds.
      await load(page, () => page.locator('input[value*="已下载"]').click());
      const tree = held(path.join(program.dir, '下载图', name));
      assert.ok(tree.files > 0);
      const listing = await page.content();
      assert.ok(listing.includes('已存：' + tree.posts + '条微博，' + tree.files + '个文件（' + tree.bytes + '字节）'),
                JSON.stringify(tree));
      assert.ok(/上次：.*完成/.test(await page.locator('main').textContent()));
      await page.screenshot({ path: path.join(shots, 'revisit-downloaded.png'), fullPage: true });

      // 全部更新 queues the three; F5 queues nothing again and shows its notice no more. One
      // queued account taken out never runs: four more runs, not five.
      await load(page, () => page.locator('input[name="QuanBuGengXin"]').click());
      plain();
      assert.ok((await page.content()).includes('全部更新：已加入下载队列3个账号'));
      await load(page, () => page.reload());
      assert.ok(!(await page.content()).includes('全部更新：已加入'), 'F5 after 全部更新');
      assert.equal((await progress(page)).queue.length, 2);
      await load(page, () => page.locator('input[value*="已下载"]').click());
      await load(page, () => page.locator('input[value="移出队列"]').first().click());
      plain();
      assert.ok((await page.content()).includes('已移出下载队列'));
      assert.equal((await progress(page)).queue.length, 1);
      await load(page, () => page.reload());
      assert.equal((await progress(page)).queue.length, 1, 'F5 takes out no other');
      await waitUntilIdle(page, 180000);
      await load(page, () => page.goto(base + '/jilu'));
      assert.equal(await page.locator('tbody tr').count(), 5, 'the account taken out left no run');
      await load(page, () => page.goto(base + '/'));

      // 打开目录 opens once: neither F5 nor the back button opens it again.
      await load(page, () => page.locator('input[value*="已下载"]').click());
      const openedBefore = lines(openerLog).length;
      await load(page, () => page.locator('input[value="打开目录"]').first().click());
      plain();
      for (let i = 0; i < 100 && lines(openerLog).length === openedBefore; i++) await new Promise((r) => setTimeout(r, 20));
      assert.equal(lines(openerLog).length, openedBefore + 1);
      await load(page, () => page.reload());
      await load(page, () => page.goBack());
      await load(page, () => page.goForward());
      assert.equal(lines(openerLog).length, openedBefore + 1, 'F5 and back open nothing');

      // 看图: the pictures of the account, each a link to its file; files only from the tree.
      await load(page, () => page.locator('input[value="看图"][name$="&' + uid + '"]').click());
      assert.equal(new URL(page.url()).pathname, '/kantu');
      const thumbs = page.locator('.Tu img, .Tu video');
      assert.ok((await thumbs.count()) > 0);
      const first = await page.locator('.Tu img').first().getAttribute('src');
      assert.equal(await status(page, first), 200);
      await page.screenshot({ path: path.join(shots, 'revisit-gallery.png'), fullPage: true });
      const account = path.join(program.dir, '下载图', name);
      const post = fs.readdirSync(account).find((d) => d !== '无图' && fs.statSync(path.join(account, d)).isDirectory());
      const text = fs.readdirSync(path.join(account, post)).find((f) => f.endsWith('.txt'));
      fs.writeFileSync(path.join(program.dir, 'outside.jpg'), 'not in the tree');
      fs.symlinkSync(path.join(program.dir, 'outside.jpg'), path.join(account, post, '99.jpg'));
      const file = (rel) => '/wenjian?f=' + encodeURIComponent(rel);
      for (const refused of ['../outside.jpg', name + '/../../outside.jpg', path.join(program.dir, 'outside.jpg'),
                             name + '/' + post + '/99.jpg', name + '/' + post + '/' + text, '已下载库.db']) {
        assert.equal(await status(page, file(refused)), 404, refused);
      }
      // Another site cannot read them.
      const foreign = await page.request.get(base + first, { headers: { 'Sec-Fetch-Site': 'cross-site' } });
      assert.equal(foreign.status(), 403);
      await load(page, () => page.goto(base + '/'));

      // 删除 asks; F5 on the question deletes nothing; 确定 deletes once, and F5 and back after it
      // show the page as it is.
      await load(page, () => page.locator('input[value*="已下载"]').click());
      const rows = await page.locator('input[value="删除"]').count();
      await load(page, () => page.locator('input[value="删除"]').first().click());
      plain();
      assert.ok((await page.content()).includes('的下载记录吗？'));
      await load(page, () => page.reload());
      assert.ok(!(await page.content()).includes('的下载记录吗？'), 'F5 on the question');
      assert.equal(await page.locator('input[value="删除"]').count(), rows);
      await load(page, () => page.locator('input[value="删除"]').first().click());
      await load(page, () => page.locator('input[value="确定"]').click());
      plain();
      assert.ok((await page.content()).includes('已经删除'));
      await load(page, () => page.reload());
      assert.ok(!(await page.content()).includes('已经删除'), 'shown once');
      await load(page, () => page.locator('input[value*="已下载"]').click());
      assert.equal(await page.locator('input[value="删除"]').count(), rows - 1);
      await load(page, () => page.goBack());
      await load(page, () => page.goBack());
      await load(page, () => page.goto(base + '/?YiXia2Zai='));
      assert.equal(await page.locator('input[value="删除"]').count(), rows - 1, 'back deletes no other');

      // A second start opens the running program's page and ends with status 0.
      const other = fs.mkdtempSync(path.join(os.tmpdir(), 'kelomi-second-'));
      const second = spawn(binary, [], { cwd: other, env: { ...process.env, ...env, KELOMI_PORT: String(program.port),
                                                            KELOMI_OPENER: opener }, stdio: 'ignore' });
      const code = await new Promise((resolve) => second.on('exit', resolve));
      assert.equal(code, 0);
      const redirect = path.join(other, 'Kelomi-首页.html');
      for (let i = 0; i < 100 && !lines(openerLog).includes(redirect); i++) await new Promise((r) => setTimeout(r, 20));
      assert.ok(lines(openerLog).includes(redirect), 'the browser is sent to the page');
      await page.goto('file://' + redirect);
      await page.waitForURL(base + '/', { timeout: 10000 });
      assert.ok((await page.locator('input[value*="已下载"]').count()) > 0, 'the running program\'s page');
      fs.rmSync(other, { recursive: true, force: true });

      // A pasted login that lapses: the line under the field says so while the page stays open
      // (checked again every second here, every ten minutes by default).
      await page.locator('input[name="CookieWenBen"]').fill(loginCookie);
      await load(page, () => page.locator('input[name="BaoCunCookie"]').click());
      assert.ok((await page.locator('h4.LuZi').first().textContent()).includes('已保存登录Cookie'));
      await fakeCommand(fake, 'login-expires');
      await page.evaluate(() => { window.notReloaded = true; });
      await page.locator('#DengLuZhuangTai', { hasText: '登录Cookie已失效' }).waitFor({ timeout: 15000 });
      assert.equal(await page.evaluate(() => window.notReloaded), true);
      console.log('browser revisit test passed');
    });
  } finally {
    fs.rmSync(logs, { recursive: true, force: true });
    await stopFake(fake.child);
  }
}

main().catch((error) => { console.error(error); process.exitCode = 1; });
