// Writes HTML pages that show each formula rendered by KaTeX next to quenda-render's PNGs, light
// and dark. Usage: node make_page.js FORMULAS OUT_DIR ROWS_PER_PAGE
const fs = require('fs');
const path = require('path');
const root = path.resolve(__dirname, '../../..');
const katex = require(path.join(root, 'node_modules/katex'));
// Chemistry (\\ce, \\pu) as KaTeX draws it with its mhchem extension.
require(path.resolve(__dirname, '../../../node_modules/katex/dist/contrib/mhchem.js'));
const [formulasFile, outDir, perPageArg] = process.argv.slice(2);
const perPage = Number(perPageArg || 10);
const lines = fs.readFileSync(formulasFile, 'utf8').split('\n');
const css = 'file://' + path.join(root, 'node_modules/katex/dist/katex.min.css');
const rows = [];
lines.forEach((line, i) => {
  if (!line.trim()) return;
  const n = String(i + 1).padStart(3, '0');
  const html = katex.renderToString(line, { displayMode: true, throwOnError: false });
  rows.push({ n, line, html });
});
const esc = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;');
for (let p = 0; p * perPage < rows.length; ++p) {
  const body = rows.slice(p * perPage, (p + 1) * perPage).map((r) => `
<tr><td class="n">${r.n}<div class="src">${esc(r.line)}</div></td>
<td class="light">${r.html}</td><td class="light"><img src="light/${r.n}.png" onload="this.width=this.naturalWidth/2"></td>
<td class="dark">${r.html}</td><td class="dark"><img src="dark/${r.n}.png" onload="this.width=this.naturalWidth/2"></td></tr>`).join('');
  fs.writeFileSync(path.join(outDir, `compare-${p + 1}.html`), `<!doctype html><html><head><meta charset="utf-8">
<link rel="stylesheet" href="${css}"><style>
body { margin: 0; font: 18px sans-serif; } table { border-collapse: collapse; }
td { border: 1px solid #bbb; padding: 0 8px; vertical-align: middle; }
td.n { font: 11px monospace; width: 150px; } .src { color: #666; word-break: break-all; }
.light { background: #fff; color: #000; } .dark { background: #1c1b1f; color: #e6e0e9; }
.katex-display { margin: 8px 0; }
</style></head><body><table>
<tr><td class="n">#</td><td>KaTeX</td><td>Quenda</td><td class="dark">KaTeX</td><td class="dark">Quenda</td></tr>${body}
</table></body></html>`);
}
console.log(Math.ceil(rows.length / perPage));
