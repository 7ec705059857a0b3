// The fake service of the browser tests (fake_main.cpp), as a child process.
'use strict';
const { spawn } = require('child_process');
const readline = require('readline');

// Starts the fake service and reads the settings it prints, up to its "READY".
function startFake(binary) {
  const child = spawn(binary, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    const settings = {};
    const lines = readline.createInterface({ input: child.stdout });
    lines.on('line', (line) => {
      if (line === 'READY') resolve({ child, settings });
      const eq = line.indexOf('=');
      if (eq > 0) settings[line.slice(0, eq)] = line.slice(eq + 1);
    });
    child.on('exit', () => reject(new Error('the fake service ended')));
  });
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

module.exports = { startFake, stopFake };
