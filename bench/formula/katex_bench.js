// Times KaTeX's renderToString over the benchmark formulas (one per line) and prints
// {"msPerPass": <mean milliseconds to render every formula once>, "passes": <n>, "formulas": <count>}.
// Usage: node katex_bench.js FORMULAS_FILE [PASSES]
const fs = require('fs');
const path = require('path');
const katex = require(path.resolve(__dirname, '../../node_modules/katex'));
// Chemistry (\\ce, \\pu) as KaTeX draws it with its mhchem extension.
require(path.resolve(__dirname, '../../node_modules/katex/dist/contrib/mhchem.js'));

const [file, passesArg] = process.argv.slice(2);
const formulas = fs.readFileSync(file, 'utf8').split('\n').filter((line) => line.trim() !== '');
const passes = Number(passesArg || 50);

const renderAll = () => {
  let length = 0;
  for (const formula of formulas)
    length += katex.renderToString(formula, { displayMode: true, throwOnError: false }).length;
  return length;
};

for (let i = 0; i < 10; ++i) renderAll(); // warm-up: let the JIT settle
const start = process.hrtime.bigint();
let sink = 0;
for (let i = 0; i < passes; ++i) sink += renderAll();
const elapsed = Number(process.hrtime.bigint() - start) / 1e6;
console.log(JSON.stringify({ msPerPass: elapsed / passes, passes, formulas: formulas.length, sink }));
