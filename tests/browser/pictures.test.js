// The library rows' pictures and a profile card's picture in a real browser: the page asks
// the program for them, the program fetches them from the (fake) image host with the
// service's Referer, and one the host does not have shows the placeholder.
//   node pictures.test.js <kelomi binary> <fake service binary> <kelomi-library binary> <screenshot path>
'use strict';
const assert = require('assert/strict');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { run } = require('./harness');
const { startFake, stopFake } = require('./fake');

const [binary, fakeBinary, libraryTool, screenshot] = process.argv.slice(2);

// A library of two rows per category whose pictures live on the fake image host; the second
// women's row has one picture the host does not have.
function buildLibrary(imageHost) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelomi-library-'));
  const pic = (name) => 'https://wx1.' + imageHost + '/bmiddle/' + name + '.jpg';
  const row = (name, uid, pictures) => [name, uid, '1万', '[样例内容] ' + name, pictures.map(pic).join('|')].join('\t');
  fs.writeFileSync(path.join(dir, 'women.tsv'), [
    row('图片行甲', '5000000001', ['a1', 'a2', 'a3']),
    row('图片行乙', '5000000002', ['b1', 'gone', 'b3']),
  ].join('\n') + '\n');
  fs.writeFileSync(path.join(dir, 'men.tsv'), row('图片行丙', '6000000001', ['c1', 'c2', 'c3']) + '\n');
  fs.writeFileSync(path.join(dir, 'links.txt'), 'https://kelomi.example/library/\n');
  const db = path.join(dir, 'library.db');
  execFileSync(libraryTool, ['build', db, path.join(dir, 'women.tsv'), path.join(dir, 'men.tsv'), path.join(dir, 'links.txt')]);
  return { dir, db };
}

// The natural width of every picture of the library rows, in page order, once all have loaded.
async function rowPictureWidths(page) {
  const pictures = page.locator('img[width="300"]:not([src^="./app/"])');
  await page.waitForFunction(() => [...document.querySelectorAll('img[width="300"]')].every((i) => i.complete), null, { timeout: 30000 });
  return pictures.evaluateAll((all) => all.map((i) => [i.getAttribute('src'), i.naturalWidth]));
}

async function main() {
  const fake = await startFake(fakeBinary);
  const { NAME: name, FIXTURE_UID: fixtureUid, HOSTILE_UID: _uid, HOSTILE_NAME: _name, ...env } = fake.settings;
  const library = buildLibrary(env.KELOMI_IMAGE_HOST);
  try {
    const prepare = (dir) => fs.copyFileSync(library.db, path.join(dir, 'Kelomi库.db'));
    await run(binary, env, async (page, program) => {
      await page.goto(program.base + '/');
      const widths = await rowPictureWidths(page);
      assert.equal(widths.length, 6, JSON.stringify(widths));
      for (const [src] of widths) assert.ok(src.startsWith('/tupian?u=https%3A%2F%2Fwx1.'), 'served by the program: ' + src);
      // The fake image host gives its 3-pixel-wide picture only with the service's Referer;
      // the placeholder is 300 wide.
      for (const [src, width] of widths) assert.equal(width, src.includes('gone') ? 300 : 3, src);
      await page.screenshot({ path: screenshot });

      // The profile card of a lookup shows the account's picture the same way.
      await page.locator('input[name="SouYongHu"]').fill(name);
      await page.locator('input[value*="搜微博用户"]').click();
      await page.waitForLoadState('load');
      assert.equal(await page.locator('input[value="下载图"][name$="&' + fixtureUid + '"]').count(), 1, 'the card of the account');
      const card = page.locator('img[src^="/tupian?u="]').first();
      await page.waitForFunction(() => { const i = document.querySelector('img[src^="/tupian?u="]'); return i && i.complete; });
      assert.equal(await card.evaluate((i) => i.naturalWidth), 3, 'the profile picture loads');

      // The fetched pictures are kept in the cache beside the library; the placeholder is not.
      const cached = fs.readdirSync(path.join(program.dir, '图片缓存'));
      assert.equal(cached.filter((f) => !f.startsWith('.')).length, 6, 'five row pictures and the profile picture: ' + cached);
      console.log('browser pictures test passed; screenshot at ' + screenshot);
    }, prepare);
  } finally {
    fs.rmSync(library.dir, { recursive: true, force: true });
    await stopFake(fake.child);
  }
}

main().catch((error) => { console.error(error); process.exitCode = 1; });
