// Highlights every corpus file with highlight.js itself and prints the class-name trees as JSON:
// { "<file>": [node...] } with node = { scope, start, length, children } (UTF-16 offsets, as the
// native highlighter reports them). A file "<language>.<ext>" is highlighted as <language>.
import { createRequire } from 'node:module';
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(join(process.cwd(), 'package.json'));
const hljs = require('highlight.js/lib/common');
const dir = dirname(fileURLToPath(import.meta.url));

function convert(node, at, out) {
  // returns the end offset
  if (typeof node === 'string') return at + node.length;
  const start = at;
  const children = [];
  for (const child of node.children) at = convert(child, at, children);
  const scope = node.scope && !node.scope.startsWith('language:') ? node.scope : '';
  if (scope) out.push({ scope, start, length: at - start, children });
  else out.push(...children); // a sub-language's root only groups its nodes
  return at;
}

const result = {};
for (const file of readdirSync(dir).sort()) {
  if (file.endsWith('.mjs') || file.endsWith('.md') && file.startsWith('README')) continue;
  const language = file.slice(0, file.indexOf('.'));
  const code = readFileSync(join(dir, file), 'utf8');
  const r = hljs.highlight(code, { language });
  const nodes = [];
  convert(r._emitter.rootNode, 0, nodes);
  result[file] = { language, nodes };
}
process.stdout.write(JSON.stringify(result));
