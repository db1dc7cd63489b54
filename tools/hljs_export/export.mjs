// Exports the compiled mode graphs of highlight.js's "common" languages as data for the native
// highlighter (src/markdown/highlight/). highlight.js compiles each grammar in place the first
// time it highlights with it; this script triggers that, then walks the compiled modes and writes
// them out by node id (shared and self references stay ids). The few functions the grammars carry
// are written as the names of the behaviours the native engine implements.
//
//   node tools/hljs_export/export.mjs [out.json]
//
// Default output: src/markdown/highlight/grammars/hljs_grammars.json
import { createRequire } from 'node:module';
import { writeFileSync, mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const hljs = require('highlight.js/lib/common');
const { version } = require('highlight.js/package.json');

const root = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const out = process.argv[2] || resolve(root, 'src/markdown/highlight/grammars/hljs_grammars.json');

const source = (re) => (re == null ? null : typeof re === 'string' ? re : re.source);

// The function hooks, recognised by their code.
function behaviour(fn, where) {
  const text = fn.toString().replace(/\s+/g, ' ');
  if (fn.name === 'skipIfHasPrecedingDot') return 'skipIfPrecedingDot';
  if (text.includes('resp.data._beginMatch = m[1] || m[2]')) return 'storeBeginFirstOrSecond';
  if (text.includes('resp.data._beginMatch = m[1]')) return 'storeBegin';
  if (text.includes('resp.data._beginMatch !== m[1]')) return 'endMatchesBegin';
  if (text.includes('m.index !== 0')) return 'onlyAtStart';
  if (text.includes('afterMatchIndex') && text.includes('nextChar')) return 'jsxOpeningTag';
  throw new Error(`unknown hook in ${where}: ${text.slice(0, 200)}`);
}

function scopeSpec(spec) {
  if (!spec) return undefined;
  if (spec._wrap) return { wrap: spec._wrap };
  if (spec._multi) {
    const groups = {};
    for (const k of Object.keys(spec._emit)) groups[k] = spec[k] ?? null;
    return { groups };
  }
  throw new Error('unexpected scope object');
}

function exportLanguage(name) {
  hljs.highlight('x', { language: name, ignoreIllegals: true });
  const lang = hljs.getLanguage(name);
  const ids = new Map();
  const modes = [];
  const keywordTables = [];
  const tableIds = new Map();

  const tableOf = (kw) => {
    const byScope = {};
    for (const word of Object.keys(kw)) {
      const [scope, rel] = kw[word];
      ((byScope[scope] ??= {})[rel] ??= []).push(word);
    }
    const key = JSON.stringify(byScope);
    if (!tableIds.has(key)) {
      tableIds.set(key, keywordTables.length);
      keywordTables.push(byScope);
    }
    return tableIds.get(key);
  };

  const visit = (m) => {
    if (ids.has(m)) return ids.get(m);
    const id = modes.length;
    ids.set(m, id);
    const o = {};
    modes.push(o);
    if (typeof m.scope === 'string') o.scope = m.scope;
    const bs = scopeSpec(m.beginScope);
    if (bs) o.beginScope = bs;
    const es = scopeSpec(m.endScope);
    if (es) o.endScope = es;
    if (m !== lang) o.begin = source(m.begin);
    if (m.endRe) o.end = source(m.endRe);
    if (m.terminatorEnd) o.terminatorEnd = m.terminatorEnd;
    if (m.illegal) o.illegal = source(m.illegal);
    if (m.keywords) {
      o.keywords = tableOf(m.keywords);
      const pattern = source(m.keywordPatternRe);
      if (pattern !== '\\w+') o.keywordPattern = pattern;
    }
    if (m.relevance !== 1) o.relevance = m.relevance;
    for (const flag of ['endsWithParent', 'endsParent', 'returnBegin', 'returnEnd', 'excludeBegin',
      'excludeEnd', 'skip']) {
      if (m[flag]) o[flag] = true;
    }
    if (m.subLanguage != null) o.subLanguage = m.subLanguage;
    if (m.__beforeBegin) o.beforeBegin = behaviour(m.__beforeBegin, name);
    if (m['on:begin']) o.onBegin = behaviour(m['on:begin'], name);
    if (m['on:end']) o.onEnd = behaviour(m['on:end'], name);
    if (m.starts) o.starts = visit(m.starts);
    o.contains = (m.contains || []).map(visit);
    if (o.contains.length === 0) delete o.contains;
    return id;
  };
  visit(lang);

  const result = {
    aliases: lang.aliases || [],
    caseInsensitive: !!lang.case_insensitive,
    unicode: !!lang.unicodeRegex,
    classNameAliases: { ...lang.classNameAliases },
    modes,
    keywords: keywordTables,
  };
  if (lang.disableAutodetect) result.disableAutodetect = true;
  if (lang.supersetOf) result.supersetOf = lang.supersetOf;
  return result;
}

const languages = {};
for (const name of hljs.listLanguages().sort()) languages[name] = exportLanguage(name);
mkdirSync(dirname(out), { recursive: true });
writeFileSync(out, JSON.stringify({ version, languages }) + '\n');
const count = Object.values(languages).reduce((n, l) => n + l.modes.length, 0);
console.log(`highlight.js ${version}: ${Object.keys(languages).length} languages, ${count} modes -> ${out}`);
