// The search field in a real browser, with the program pointed at the fake service: it starts
// empty with a placeholder naming the forms it takes, a name the service does not know gets
// its own notice while the field keeps what was typed, and a bare uid finds the account.
//   node lookup.test.js <kelomi binary> <fake service binary>
'use strict';
const assert = require('assert/strict');
const { run } = require('./harness');
const { startFake, stopFake } = require('./fake');

const [binary, fakeBinary] = process.argv.slice(2);

async function lookUp(page, input) {
  await page.locator('input[name="SouYongHu"]').fill(input);
  await page.locator('input[value*="搜微博用户"]').click();
  await page.waitForLoadState('load');
}

async function main() {
  const fake = await startFake(fakeBinary);
  const { NAME: name, FIXTURE_UID: fixtureUid, HOSTILE_UID: _uid, HOSTILE_NAME: _name, ...env } = fake.settings;
  try {
    await run(binary, env, async (page, program) => {
      await page.goto(program.base + '/');
      const field = page.locator('input[name="SouYongHu"]');
      assert.equal(await field.inputValue(), '', 'the field starts empty');
      const placeholder = await field.getAttribute('placeholder');
      for (const form of ['微博名', 'uid', env.KELOMI_SITE_HOST + '/u/']) assert.ok(placeholder.includes(form), placeholder);
      // Every hint fits its field at 1280 px.
      await page.setViewportSize({ width: 1280, height: 800 });
      for (const name of ['SouYongHu', 'CookieWenBen', 'QiShiRiQi']) {
        const room = await page.locator('input[name="' + name + '"]').evaluate((f) => {
          const s = getComputedStyle(f);
          const pen = document.createElement('canvas').getContext('2d');
          pen.font = s.font;
          return f.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight) - pen.measureText(f.placeholder).width;
        });
        assert.ok(room >= 0, 'the hint of ' + name + ' fits its field: ' + room);
      }
      assert.ok((await field.getAttribute('aria-label')).length > 0, 'the field has a name for screen readers');

      // A name the service does not know: its own notice, and the field keeps the text.
      const typed = ' @无此人 ';
      await lookUp(page, typed);
      assert.equal((await page.locator('h4.HongZI').first().textContent()).trim(), '没有找到微博用户：无此人');
      assert.equal(await field.inputValue(), typed);

      // Markup typed stays text in the field, and the notice says the input names no account.
      const markup = '"><b>x</b>';
      await lookUp(page, markup);
      assert.equal((await page.locator('h4.HongZI').first().textContent()).trim(), '输入错误的用户网址id');
      assert.equal(await field.inputValue(), markup);
      assert.equal(await page.locator('b').count(), 0, 'nothing typed became markup');

      // A bare uid finds the account's card, and the field is empty again.
      await lookUp(page, fixtureUid);
      assert.equal(await page.locator('input[value="下载图"][name="XiaZaiTu&' + name + '&' + fixtureUid + '"]').count(), 1,
        'the card of the account');
      assert.equal(await field.inputValue(), '');
      console.log('browser lookup test passed');
    });
  } finally {
    await stopFake(fake.child);
  }
}

main().catch((error) => { console.error(error); process.exitCode = 1; });
