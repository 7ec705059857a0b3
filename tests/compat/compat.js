// Compatibility of our encrypted files with an independent SQLCipher 4 (npm @journeyapps/sqlcipher,
// installed into tests/node), both ways: files, keys decoded by the connection-text rules, wrong
// keys, and hot journals left by a killed writer.
//
//   node tests/compat/compat.js <path of compat_tool>
//
// compat_tool (compat_tool.cpp) does our side through the storage layer; this script does the
// reference side. Both fill table t by the same rule: row x holds v = "row <x> " followed by
// x % 97 + 100 zeros, and r = x * 0.25.
'use strict';

const { spawn, spawnSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

let sqlcipher;
try {
  sqlcipher = require('@journeyapps/sqlcipher');
} catch (e) {
  console.error('compat: @journeyapps/sqlcipher is not installed (run scripts/npm-install.sh): ' + e.message);
  process.exit(1);
}

const ROWS = 2000;
const PAGE = 4096;
const CREATE = 'CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT NOT NULL, r REAL NOT NULL); CREATE INDEX t_v ON t(v);';
const INSERT =
  'WITH RECURSIVE c(x) AS (SELECT ?1 UNION ALL SELECT x + 1 FROM c WHERE x < ?2) ' +
  "INSERT INTO t(id, v, r) SELECT x, 'row ' || x || ' ' || substr(hex(zeroblob(200)), 1, x % 97 + 100), x * 0.25 " +
  'FROM c;';

// --- the reference side ---

const openDb = (file) =>
  new Promise((resolve, reject) => {
    const db = new sqlcipher.Database(file, (e) => (e ? reject(e) : resolve(db)));
  });
const run = (db, sql, params = []) =>
  new Promise((resolve, reject) => db.run(sql, params, (e) => (e ? reject(e) : resolve())));
const exec = (db, sql) => new Promise((resolve, reject) => db.exec(sql, (e) => (e ? reject(e) : resolve())));
const all = (db, sql, params = []) =>
  new Promise((resolve, reject) => db.all(sql, params, (e, rows) => (e ? reject(e) : resolve(rows))));
const closeDb = (db) => new Promise((resolve, reject) => db.close((e) => (e ? reject(e) : resolve())));

async function keyed(file, passphrase) {
  const db = await openDb(file);
  await run(db, `PRAGMA key = '${passphrase.replace(/'/g, "''")}'`);
  await run(db, `PRAGMA cipher_page_size = ${PAGE}`);
  return db;
}

async function refCreate(file, passphrase) {
  const db = await keyed(file, passphrase);
  try {
    await exec(db, CREATE);
    await run(db, INSERT, [1, ROWS]);
  } finally {
    await closeDb(db);
  }
}

const expectedV = (x) => `row ${x} ` + '0'.repeat((x % 97) + 100);

// Reads t whole through the reference and checks every row and the file's integrity.
async function refVerify(file, passphrase) {
  const db = await keyed(file, passphrase);
  try {
    const rows = await all(db, 'SELECT id, v, r FROM t ORDER BY id');
    if (rows.length !== ROWS) throw new Error(`${rows.length} rows, expected ${ROWS}`);
    rows.forEach((row, i) => {
      const x = i + 1;
      if (row.id !== x || row.v !== expectedV(x) || row.r !== x * 0.25) throw new Error(`row ${x} differs`);
    });
    const check = await all(db, 'PRAGMA integrity_check');
    if (check.length !== 1 || check[0].integrity_check !== 'ok') throw new Error('integrity_check failed');
  } finally {
    await closeDb(db);
  }
}

// --- our side, through compat_tool ---

const tool = process.argv[2];
// A Windows build's compat_tool.exe runs through the program that KELOMI_COMPAT_RUNNER names
// (wine); the runner's own arguments follow it, separated by ';'.
const runner = (process.env.KELOMI_COMPAT_RUNNER || '').split(';').filter(Boolean);
const toolCommand = (args) => (runner.length ? [runner[0], [...runner.slice(1), tool, ...args]] : [tool, args]);
const connectionText = (file, key) => `${file}?_pragma_key=${key}&_pragma_cipher_page_size=${PAGE}`;

function ours(command, file, key) {
  const r = spawnSync(...toolCommand([command, connectionText(file, key), String(ROWS)]), { encoding: 'utf8' });
  if (r.error) throw r.error;
  return { status: r.status, stderr: r.stderr.trim() };
}

function oursOk(command, file, key) {
  const r = ours(command, file, key);
  if (r.status !== 0) throw new Error(`compat_tool ${command} exited ${r.status}: ${r.stderr}`);
}

// --- killed writers ---

function waitReady(child) {
  return new Promise((resolve, reject) => {
    let out = '';
    let err = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('ready')) resolve();
    });
    child.stderr.on('data', (d) => (err += d));
    child.on('exit', (code) => reject(new Error(`writer exited (${code}) before it was ready: ${err.trim()}`)));
  });
}

// Starts a writer, waits until its large transaction has spilled into the file, then kills it.
async function killMidTransaction(command, args, file) {
  const before = sha256(file);
  const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  try {
    await waitReady(child);
  } finally {
    child.kill('SIGKILL');
    await exited;
  }
  const journal = file + '-journal';
  if (!fs.existsSync(journal) || fs.statSync(journal).size === 0) throw new Error('the writer left no journal');
  if (sha256(file) === before) throw new Error('the writer changed nothing in the file before it was killed');
}

// Reference writer, run as a child of this script: one large transaction, then it waits.
async function refCrashWriter(file, passphrase) {
  const db = await keyed(file, passphrase);
  await run(db, 'PRAGMA cache_size = 5');
  await run(db, 'BEGIN');
  await run(db, "UPDATE t SET v = 'changed ' || v, r = -r");
  await run(db, INSERT, [ROWS + 1, 2 * ROWS]);
  process.stdout.write('ready\n');
  setInterval(() => {}, 1 << 30);
}

// --- the checks ---

const sha256 = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');

// Connection-text keys and the passphrase each gives: text before "&", "+" as a space, "=" kept.
const KEYS = [
  { name: 'plain key', key: 'Tq7#Lm2@Wx9!', passphrase: 'Tq7#Lm2@Wx9!' },
  { name: 'key with "&"', key: 'Hn5#Yd8!&Qe2*', passphrase: 'Hn5#Yd8!' },
  { name: 'key with "="', key: 'ab=cd=ef', passphrase: 'ab=cd=ef' },
  { name: 'key with "+"', key: 'ab+cd', passphrase: 'ab cd' },
  { name: 'key with "+", "=" and "&"', key: 'x+y=z&w=v', passphrase: 'x y=z' },
];

function checks(dir) {
  let n = 0;
  const fresh = () => path.join(dir, `f${++n}.db`);
  const list = [];
  for (const k of KEYS) {
    list.push([`ours -> SQLCipher, ${k.name}`, async () => {
      const file = fresh();
      oursOk('create', file, k.key);
      if (fs.statSync(file).size < 50 * PAGE) throw new Error('the file is smaller than 50 pages');
      await refVerify(file, k.passphrase);
    }]);
    list.push([`SQLCipher -> ours, ${k.name}`, async () => {
      const file = fresh();
      await refCreate(file, k.passphrase);
      oursOk('verify', file, k.key);
    }]);
  }
  list.push(['SQLCipher refuses a file of ours under a wrong passphrase and leaves it unchanged', async () => {
    const file = fresh();
    oursOk('create', file, KEYS[0].key);
    const before = sha256(file);
    await refVerify(file, 'not the passphrase').then(
      () => { throw new Error('read with a wrong passphrase'); },
      (e) => { if (!/not a database/.test(e.message)) throw e; });
    if (sha256(file) !== before) throw new Error('the file changed');
  }]);
  list.push(['ours refuses a SQLCipher file under a wrong passphrase and leaves it unchanged', async () => {
    const file = fresh();
    await refCreate(file, KEYS[0].passphrase);
    const before = sha256(file);
    const r = ours('verify', file, 'not the passphrase');
    if (r.status !== 2) throw new Error(`compat_tool verify exited ${r.status}: ${r.stderr}`);
    if (sha256(file) !== before) throw new Error('the file changed');
  }]);
  list.push(['a journal left by our killed writer rolls back in SQLCipher', async () => {
    const file = fresh();
    oursOk('create', file, KEYS[0].key);
    await killMidTransaction(...toolCommand(['crash', connectionText(file, KEYS[0].key), String(ROWS)]), file);
    await refVerify(file, KEYS[0].passphrase);
    if (fs.existsSync(file + '-journal')) throw new Error('the journal is still there');
  }]);
  list.push(['a journal left by a killed SQLCipher writer rolls back in ours, not under a wrong key', async () => {
    const file = fresh();
    await refCreate(file, KEYS[0].passphrase);
    await killMidTransaction(process.execPath, [__filename, '--crash-writer', file, KEYS[0].passphrase], file);
    const spilled = sha256(file);
    const wrong = ours('verify', file, 'not the passphrase');
    if (wrong.status !== 2) throw new Error(`a wrong key read the file: ${wrong.stderr}`);
    if (!fs.existsSync(file + '-journal') || sha256(file) !== spilled) {
      throw new Error('a wrong key played back or threw away the journal');
    }
    oursOk('verify', file, KEYS[0].key);
    if (fs.existsSync(file + '-journal')) throw new Error('the journal is still there');
  }]);
  return list;
}

async function versions() {
  const db = await openDb(':memory:');
  try {
    const [c] = await all(db, 'PRAGMA cipher_version');
    const [s] = await all(db, 'SELECT sqlite_version() AS v');
    return `SQLCipher ${c.cipher_version} on SQLite ${s.v}`;
  } finally {
    await closeDb(db);
  }
}

async function main() {
  if (process.argv[2] === '--crash-writer') return refCrashWriter(process.argv[3], process.argv[4]);
  if (!tool || !fs.existsSync(tool)) {
    console.error('usage: node compat.js <path of compat_tool>');
    process.exit(64);
  }
  console.log(`reference: ${await versions()}`);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kelomi-compat-'));
  let failed = 0;
  try {
    for (const [name, check] of checks(dir)) {
      try {
        await check();
        console.log(`ok - ${name}`);
      } catch (e) {
        failed++;
        console.log(`not ok - ${name}: ${e.message}`);
      }
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
