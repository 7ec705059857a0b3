// The reference side of storage_bench: the same steps on SQLCipher 4 (npm @journeyapps/sqlcipher
// in tests/node), timing only the large statements, so that the Node binding's per-call cost
// stays out of the figures.
//
//   node reference.js <folder> <run number>
// reads the statements from <folder>/workload.json (written by storage_bench) and prints
// "version <text>", then one "<step> <milliseconds>" line per step of one run, keyed, and the
// same again without a key (the engine under the cipher) with the steps prefixed "engine-".
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const sqlcipher = require('@journeyapps/sqlcipher');

const openDb = (file) =>
  new Promise((resolve, reject) => {
    const db = new sqlcipher.Database(file, (e) => (e ? reject(e) : resolve(db)));
  });
const exec = (db, sql) => new Promise((resolve, reject) => db.exec(sql, (e) => (e ? reject(e) : resolve())));
const all = (db, sql) => new Promise((resolve, reject) => db.all(sql, (e, rows) => (e ? reject(e) : resolve(rows))));
const closeDb = (db) => new Promise((resolve, reject) => db.close((e) => (e ? reject(e) : resolve())));

async function timed(step, work) {
  const start = process.hrtime.bigint();
  const result = await work();
  console.log(`${step} ${Number(process.hrtime.bigint() - start) / 1e6}`);
  return result;
}

// The statements, as storage_bench wrote them.
let W;

// Opening as the program does: key, page size, modes; then the first read derives the key.
// Without a key the same build runs as plain SQLite, the engine under the reference's cipher.
async function openDatabase(file, keyed) {
  const db = await openDb(file);
  if (keyed) await exec(db, `PRAGMA key = '${W.passphrase}'; PRAGMA cipher_page_size = 4096;`);
  await exec(db, 'PRAGMA locking_mode = NORMAL; PRAGMA synchronous = NORMAL;');
  return db;
}

// One run of one engine, each line "<prefix><step> <milliseconds>".
async function measure(dir, run, keyed) {
  const prefix = keyed ? '' : 'engine-';
  const openFile = path.join(dir, `${prefix}reference-open.db`);
  if (run === 0) {
    const db = await openDatabase(openFile, keyed);
    await exec(db, W.setup);
    await closeDb(db);
  }
  const opened = await timed(`${prefix}open`, async () => {
    const d = await openDatabase(openFile, keyed);
    await all(d, W.firstRead);
    return d;
  });
  await closeDb(opened);
  const db = await openDatabase(path.join(dir, `${prefix}reference-${run}.db`), keyed);
  await exec(db, W.setup);
  await timed(`${prefix}insert`, () => exec(db, W.insert));
  await timed(`${prefix}index`, () => exec(db, W.index));
  await timed(`${prefix}scan`, () => all(db, W.scan));
  await timed(`${prefix}lookups`, () => all(db, W.lookups));
  await closeDb(db);
}

async function main() {
  const [dir, run] = [process.argv[2], Number(process.argv[3])];
  W = JSON.parse(fs.readFileSync(path.join(dir, 'workload.json'), 'utf8'));
  const db = await openDb(':memory:');
  const [v] = await all(db, 'PRAGMA cipher_version');
  const [s] = await all(db, 'SELECT sqlite_version() AS v');
  await closeDb(db);
  console.log(`version SQLCipher ${v.cipher_version} on SQLite ${s.v}`);
  await measure(dir, run, true);
  await measure(dir, run, false);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
