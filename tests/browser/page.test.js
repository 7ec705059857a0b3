// The page in a real browser: headless Chromium driven by playwright-core against the real
// program, started on a free port in a temporary folder.
//   node page.test.js <kelomi binary> <screenshot path>
'use strict';
const assert = require('assert/strict');
const { run } = require('./harness');

const [binary, screenshot] = process.argv.slice(2);
// The service is pointed at a closed port: a download started here fails fast.
const closedService = { KELOMI_MOBILE_HOST: '127.0.0.1:1', KELOMI_SITE_HOST: '127.0.0.1:1' };

run(binary, closedService, async (page, program) => {
  const { base } = program;

  // Another site cannot show the page in a frame, where a click would press its buttons: the
  // frame stays empty, while the same page loads on its own.
  await page.setContent('<iframe id="f" src="' + base + '/" width="800" height="600"></iframe>', { waitUntil: 'load' });
  const framed = page.frames().find((f) => f !== page.mainFrame());
  assert.ok(framed, 'the frame is there');
  const framedControls = await framed.evaluate(() => document.querySelectorAll('input').length).catch(() => 0);
  assert.equal(framedControls, 0, 'the framed page renders nothing');

  await page.goto(base + '/');
  assert.ok((await page.locator('input').count()) > 0, 'the page itself renders');

  // The first page: both images, ten rows, previous greyed, next active.
  const title = await page.$eval('img[src="./app/BiaoTi.png"]', (i) => i.naturalWidth);
  assert.ok(title > 0, 'the title image loads');
  const icon = await page.request.get(base + '/app/82.png');
  assert.equal(icon.status(), 200);
  assert.equal(await page.locator('input[value="下载图"]').count(), 10);
  assert.equal(await page.locator('input[value*="上页"]').getAttribute('class'), 'L-AnNiu-NO');
  assert.equal(await page.locator('input[value*="下页"]').getAttribute('class'), 'L-AnNiu');
  await page.screenshot({ path: screenshot });

  // Next page: the jump field shows 2.
  await page.locator('input[value*="下页"]').click();
  await page.waitForLoadState('load');
  assert.equal(await page.locator('input[name="TiaoYe"]').getAttribute('placeholder'), '2页');
  assert.equal(await page.locator('input[value*="上页"]').getAttribute('class'), 'L-AnNiu');

  // The jump field jumps.
  await page.locator('input[name="TiaoYe"]').fill('3');
  await page.locator('input[value*="Go"]').click();
  await page.waitForLoadState('load');
  assert.equal(await page.locator('input[name="TiaoYe"]').getAttribute('placeholder'), '3页');

  // Category buttons switch, and show which is current.
  await page.locator('input[value*="男图"]').click();
  await page.waitForLoadState('load');
  assert.equal(await page.locator('input[value*="男图"]').getAttribute('class'), 'L-AnNiu-NO');
  assert.equal(await page.locator('input[value*="Kelomi"]').getAttribute('class'), 'L-AnNiu');
  assert.ok((await page.content()).includes('样例男图号'));

  // A switch works under the page's policy: a click turns it on, the button and a notice say so.
  await page.locator('button[name="ZiLiao"]').click();
  await page.waitForLoadState('load');
  assert.equal((await page.locator('button[name="ZiLiao"]').textContent()).trim(), '保存资料：开');
  assert.equal((await page.locator('h4.LuZi').first().textContent()).trim(), '保存资料：开');
  assert.equal(await page.locator('button[name="ZiLiao"]').getAttribute('aria-pressed'), 'true');
  assert.equal(await page.locator('button[name="ZiLiao"]').getAttribute('value'), '开');

  // The first use: what the program does, open until an account was downloaded.
  assert.equal(await page.locator('details#ZenMeYong').evaluate((d) => d.open), true);

  // A refused date keeps what was typed, marked invalid; the address holds no action.
  await page.locator('#QiShiRiQi').fill('2023-02-30');
  await page.locator('input[name="BaoCunRiQi"]').click();
  await page.waitForLoadState('load');
  assert.equal(new URL(page.url()).search, '');
  assert.equal(await page.locator('#QiShiRiQi').inputValue(), '2023-02-30');
  assert.equal(await page.locator('#QiShiRiQi').getAttribute('aria-invalid'), 'true');

  // A download click records the account. The service is closed, so the task soon ends
  // unfinished: the notice at the top follows it there without a reload, and no "正在下载" is
  // left standing. With nothing running, the stop button says so, once.
  const firstAccount = await page.locator('input[value="下载图"]').first().getAttribute('name');
  await page.locator('input[value="下载图"]').first().click();
  await page.waitForLoadState('load');
  await page.locator('h4.HongZI', { hasText: '下载未完成' }).waitFor({ timeout: 60000 });
  assert.equal(await page.locator('h4', { hasText: '正在下载图片' }).count(), 0);
  await page.locator('input[value="停止下载"]').click();
  await page.waitForLoadState('load');
  await page.waitForFunction(() => !document.title.startsWith('('), null, { timeout: 10000 });
  assert.ok((await page.content()).includes('没有正在进行的下载'));
  assert.equal(new URL(page.url()).search, '', 'the address holds no action');
  await page.reload();
  assert.ok(!(await page.content()).includes('没有正在进行的下载'), 'a notice is shown once');

  // The downloaded list shows the account, unfinished in red; deleting removes its row.
  const name = firstAccount.split('&')[1];
  await page.locator('input[value*="已下载"]').click();
  await page.waitForLoadState('load');
  assert.equal(await page.locator('input[value="删除"]').count(), 1);
  assert.ok((await page.content()).includes(name));
  assert.equal(await page.locator('details#ZenMeYong').evaluate((d) => d.open), false, 'folded after a download');
  assert.equal(await page.locator('span.HongZI', { hasText: '半道' }).textContent(), '\u00a0半道');
  // 删除 asks first; 取消 keeps the row, 确定 deletes it and says the pictures stay.
  await page.locator('input[value="删除"]').click();
  await page.waitForLoadState('load');
  assert.equal((await page.locator('h4.HongZI').first().textContent()).trim(),
               '确定删除' + name + '的下载记录吗？已下载的图片会保留。');
  await page.locator('input[value="取消"]').click();
  await page.waitForLoadState('load');
  assert.equal(await page.locator('input[value="删除"]').count(), 1, 'cancel keeps the row');
  await page.locator('input[value="删除"]').click();
  await page.waitForLoadState('load');
  await page.locator('input[value="确定"]').click();
  await page.waitForLoadState('load');
  assert.equal(await page.locator('input[value="删除"]').count(), 0);
  assert.ok((await page.content()).includes('已经删除'));

  // The login cookie form posts its text: the names come back in green, the value never.
  await page.locator('input[name="CookieWenBen"]').fill('SUB=BrowserSecretValue; SUBP=x');
  await page.locator('input[name="BaoCunCookie"]').click();
  await page.waitForLoadState('load');
  assert.equal((await page.locator('h4.LuZi').first().textContent()).trim(), '已保存登录Cookie：SUB, SUBP');
  assert.ok(!(await page.content()).includes('BrowserSecretValue'), 'the value is not put back into the page');
  assert.ok(!page.url().includes('BrowserSecretValue'), 'nor into the address, where history would keep it');
  assert.equal(await page.locator('input[name="CookieWenBen"]').inputValue(), '');
  await page.locator('input[name="QingChuCookie"]').click();
  await page.waitForLoadState('load');
  assert.equal((await page.locator('h4.LuZi').first().textContent()).trim(), '已清除登录Cookie和访客Cookie');

  // The exit button asks first; 确定 shows the ended page, then the program ends.
  await page.locator('input[value="退出"]').click();
  await page.waitForLoadState('load');
  assert.ok((await page.content()).includes('确定退出Kelomi下载吗？'));
  assert.equal(program.child.exitCode, null, 'asking does not end the program');
  await page.locator('input[value="确定"]').click();
  await page.waitForLoadState('load');
  assert.equal(await page.locator('h1').textContent(), 'Kelomi下载已退出');
  const code = await Promise.race([program.exited, new Promise((r) => setTimeout(() => r('timeout'), 10000))]);
  assert.equal(code, 0);
  console.log('browser page test passed; screenshot at ' + screenshot);
});
