// The fake service of the browser tests (fake_main.cpp), as a child process.
'use strict';
const { spawn } = require('child_process');
const readline = require('readline');

// Starts the fake service and reads the settings it prints, up to its "READY". What it prints
// afterwards is kept for fakeCommand() and nextQrCode().
function startFake(binary) {
  const child = spawn(binary, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const fake = { child, settings: {}, codes: [], codeWaiters: [], replyWaiters: [], ready: false };
  return new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: child.stdout });
    lines.on('line', (line) => {
      if (fake.ready) return heard(fake, line);
      if (line === 'READY') {
        fake.ready = true;
        return resolve(fake);
      }
      const eq = line.indexOf('=');
      if (eq > 0) fake.settings[line.slice(0, eq)] = line.slice(eq + 1);
    });
    child.on('exit', () => {
      const gone = new Error('the fake service ended');
      for (const waiter of [...fake.codeWaiters, ...fake.replyWaiters]) waiter.reject(gone);
      fake.codeWaiters = [];
      fake.replyWaiters = [];
      reject(gone);
    });
  });
}

// A line the fake printed after its settings: a QR code's address or the reply to a command.
function heard(fake, line) {
  if (line.startsWith('QR ')) {
    const waiter = fake.codeWaiters.shift();
    if (waiter) waiter.resolve(line.slice(3));
    else fake.codes.push(line.slice(3));
    return;
  }
  const reply = /^(OK|ERR) (.*)$/.exec(line);
  if (!reply) return;
  const index = fake.replyWaiters.findIndex((w) => w.command === reply[2]);
  if (index < 0) return;
  const [waiter] = fake.replyWaiters.splice(index, 1);
  if (reply[1] === 'OK') waiter.resolve();
  else waiter.reject(new Error('the fake service does not know the command "' + reply[2] + '"'));
}

// Settles a promise by the waiter it is given, or rejects it after ms with what it waited for.
function waitFor(list, what, ms, fields = {}) {
  return new Promise((resolve, reject) => {
    const waiter = { ...fields };
    const timer = setTimeout(() => {
      const index = list.indexOf(waiter);
      if (index >= 0) list.splice(index, 1);
      reject(new Error('the fake service did not print ' + what + ' within ' + ms + ' ms'));
    }, ms);
    waiter.resolve = (value) => { clearTimeout(timer); resolve(value); };
    waiter.reject = (error) => { clearTimeout(timer); reject(error); };
    list.push(waiter);
  });
}

// Sends a command line ("scan", "xsrf on", "gate loginwall", ...; see fake_main.cpp) and
// waits until the fake has carried it out.
function fakeCommand(fake, command, ms = 10000) {
  const done = waitFor(fake.replyWaiters, '"OK ' + command + '"', ms, { command });
  fake.child.stdin.write(command + '\n');
  return done;
}

// The address the phone would open for the next QR code the fake hands out: the oldest one
// not yet taken by an earlier call, or the next to come.
function nextQrCode(fake, ms = 30000) {
  if (fake.codes.length > 0) return Promise.resolve(fake.codes.shift());
  return waitFor(fake.codeWaiters, 'a QR code', ms);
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

module.exports = { startFake, stopFake, fakeCommand, nextQrCode };
