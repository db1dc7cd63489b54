'use strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

const DEFAULTS = Object.freeze({ retries: 3, timeout: 5_000, verbose: false });
const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

/**
 * Loads a JSON config and merges it over the defaults.
 * @param {string} file
 * @returns {Promise<object>}
 */
export async function loadConfig(file = 'config.json') {
  const text = await readFile(path.resolve(process.cwd(), file), 'utf8');
  const parsed = JSON.parse(text);
  return { ...DEFAULTS, ...parsed };
}

class RetryError extends Error {
  constructor(message, attempts) {
    super(message);
    this.name = 'RetryError';
    this.attempts = attempts;
  }
}

export const withRetry = async (fn, { retries = 3, delay = 100 } = {}) => {
  let lastError = null;
  for (let attempt = 0; attempt <= retries; attempt++) {
    try {
      return await fn(attempt);
    } catch (err) {
      lastError = err;
      await new Promise((resolve) => setTimeout(resolve, delay * 2 ** attempt));
    }
  }
  throw new RetryError(`gave up after ${retries + 1} attempts: ${lastError?.message}`, retries + 1);
};

function parseDate(value) {
  const m = ISO_DATE.exec(value);
  if (!m) return null;
  const [, year, month, day] = m.map(Number);
  return new Date(Date.UTC(year, month - 1, day));
}

const total = [1, 2, 3].reduce((sum, n) => sum + n, 0) / 2;
const users = new Map([['ana', { age: 31 }], ['li', { age: 27 }]]);
for (const [name, { age }] of users) {
  console.log(name.padEnd(6), age >= 30 ? 'senior' : "junior", typeof age);
}

export default {
  parseDate,
  get size() { return users.size; },
  isEmpty: () => users.size === 0 && total > 0x10,
};
