// The page for people who use a screen reader, a keyboard or a phone: axe-core runs inside
// the real Chromium page on the library, a lookup card, a running download and the downloaded
// list, and finds nothing serious or critical; the page reflows without horizontal scrolling
// at a phone's width and at 200% zoom; focus stays visible.
//   node accessibility.test.js <kelomi binary> <fake service binary> <screenshot folder>
'use strict';
const assert = require('assert/strict');
const path = require('path');
const { run } = require('./harness');
const { startFake, stopFake } = require('./fake');

const [binary, fakeBinary, shots] = process.argv.slice(2);
const axePath = require.resolve(process.env.KELOMI_NODE_MODULES + '/axe-core/axe.min.js');

// Runs axe on the page as it stands; the violations by impact, and the serious ones listed.
// axe goes in through the browser's own channel: the page's policy runs no script tag added to it.
const axeSource = require('fs').readFileSync(axePath, 'utf8');
async function audit(page, where) {
  await page.evaluate(axeSource);
  const result = await page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({ id: v.id, impact: v.impact, nodes: v.nodes.length,
                                      target: v.nodes[0] && v.nodes[0].target.join(' ') }));
  });
  const counts = {};
  for (const v of result) counts[v.impact] = (counts[v.impact] || 0) + v.nodes;
  console.log('axe ' + where + ': ' + JSON.stringify(counts) + ' ' + result.map((v) => v.id + '(' + v.nodes + ')').join(' '));
  const grave = result.filter((v) => v.impact === 'serious' || v.impact === 'critical');
  assert.deepEqual(grave, [], 'no serious or critical violation on ' + where);
}

// Nothing wider than the window: the page scrolls only down.
async function assertReflows(page, where) {
  const { scroll, client } = await page.evaluate(() => ({
    scroll: document.documentElement.scrollWidth, client: document.documentElement.clientWidth }));
  assert.ok(scroll <= client, where + ': the page is ' + scroll + ' px wide in a window of ' + client);
}

async function load(page, action) {
  await action();
  await page.waitForLoadState('load');
}

async function main() {
  const fake = await startFake(fakeBinary);
  const { NAME: name, FIXTURE_UID: fixtureUid, HOSTILE_UID: _h, HOSTILE_NAME: _n, ...env } = fake.settings;
  try {
    await run(binary, env, async (page, program) => {
      await page.setViewportSize({ width: 1280, height: 900 });
      await page.goto(program.base + '/');
      assert.equal(await page.getAttribute('html', 'lang'), 'zh-CN');
      await audit(page, 'the library');
      await page.screenshot({ path: path.join(shots, 'a11y-library.png') });

      // Keyboard: the first control that takes focus shows a visible outline.
      await page.keyboard.press('Tab');
      const outline = await page.evaluate(() => {
        const s = getComputedStyle(document.activeElement);
        return { tag: document.activeElement.tagName, style: s.outlineStyle, width: parseFloat(s.outlineWidth) };
      });
      assert.ok(outline.style !== 'none' && outline.width >= 2, 'focus is visible: ' + JSON.stringify(outline));

      await load(page, async () => {
        await page.getByLabel('微博用户', { exact: false }).first().fill(name);
        await page.locator('input[value*="搜微博用户"]').click();
      });
      assert.equal(await page.locator('img[alt="' + name + '"]').count() >= 1, true, 'the card picture is named');
      await audit(page, 'a lookup card');

      await load(page, () => page.locator('input[value="下载图"][name$="&' + fixtureUid + '"]').click());
      const panel = page.locator('#JinDu');
      assert.equal(await panel.getAttribute('aria-live'), 'polite');
      await panel.getByText('正在下载：' + name).waitFor({ timeout: 30000 });
      await audit(page, 'a running download');
      await page.screenshot({ path: path.join(shots, 'a11y-download.png') });

      await load(page, () => page.locator('input[value*="已下载"]').click());
      assert.equal(await page.locator('strong', { hasText: '下载中' }).count(), 1, 'the running account says so');
      await audit(page, 'the downloaded list');

      // The switches say their state to those who do not see the slider.
      assert.ok(['true', 'false'].includes(await page.locator('button[name="ShiPin"]').getAttribute('aria-pressed')));

      // A phone's width and 200% zoom (a 1280 px window at zoom 2 lays out 640 px): the page, the
      // gallery and the history of runs.
      for (const [width, where] of [[375, 'a 375 px phone'], [640, '200% zoom of a 1280 px window']]) {
        await page.setViewportSize({ width, height: 800 });
        await page.goto(program.base + '/?WeiTu=1');
        await assertReflows(page, where);
        await audit(page, 'the library at ' + where);
        if (width === 375) await page.screenshot({ path: path.join(shots, 'a11y-phone.png'), fullPage: false });
        for (const [address, what] of [['/kantu?uid=' + fixtureUid, 'the gallery'], ['/jilu', 'the history']]) {
          await page.goto(program.base + address);
          await assertReflows(page, what + ' at ' + where);
          await audit(page, what + ' at ' + where);
        }
      }
      await page.goto(program.base + '/');
      const video = await page.locator('button[name="ShiPin"]').boundingBox();
      assert.ok(video.height < 80, 'the video button stays on one or two lines at 200%: ' + video.height + ' px');
      await page.locator('input[value="停止下载"]').click();
      console.log('browser accessibility test passed; screenshots in ' + shots);
    });
  } finally {
    await stopFake(fake.child);
  }
}

main().catch((error) => { console.error(error); process.exitCode = 1; });
