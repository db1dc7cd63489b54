// Renders a Markdown reply to an HTML page the way a browser Markdown viewer shows it (marked for
// Markdown, KaTeX for formulas, mermaid for diagrams), for side-by-side comparison with
// `quenda-render markdown`. Usage: node render_html.mjs IN.md OUT.html [--dark]
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../..');
const { marked } = require(path.join(root, 'node_modules/marked'));
const katex = require(path.join(root, 'node_modules/katex'));

const [input, output, flag] = process.argv.slice(2);
const dark = flag === '--dark';
let text = fs.readFileSync(input, 'utf8');

// Formulas out first (outside code), back in after Markdown.
const formulas = [];
const hold = (tex, display) => {
  formulas.push(katex.renderToString(tex.trim(), { displayMode: display, throwOnError: false }));
  return `@@F${formulas.length - 1}@@`;
};
const parts = text.split(/(```[\s\S]*?```|`[^`\n]+`)/);
text = parts.map((p, i) => i % 2 ? p : p
  .replace(/\$\$([\s\S]+?)\$\$/g, (_, t) => hold(t, true))
  .replace(/\\\[([\s\S]+?)\\\]/g, (_, t) => hold(t, true))
  .replace(/\\\(([\s\S]+?)\\\)/g, (_, t) => hold(t, false))
  .replace(/(?<!\$)\$(?!\$)(.+?)\$(?!\$)/g, (_, t) => hold(t, false))).join('');
let html = marked.parse(text, { gfm: true });
html = html.replace(/@@F(\d+)@@/g, (_, i) => formulas[+i]);
html = html.replace(/<pre><code class="language-mermaid">([\s\S]*?)<\/code><\/pre>/g,
  (_, src) => `<pre class="mermaid">${src}</pre>`);

const katexCss = path.join(root, 'node_modules/katex/dist/katex.min.css');
const mermaidJs = path.join(root, 'node_modules/mermaid/dist/mermaid.min.js');
const page = `<!doctype html><html><head><meta charset="utf-8">
<link rel="stylesheet" href="file://${katexCss}">
<style>
body { font-family: "Noto Sans", "Noto Sans CJK SC", sans-serif; font-size: 16px; line-height: 1.6;
  max-width: 672px; margin: 24px; background: ${dark ? '#1E1F22' : '#fff'}; color: ${dark ? '#fff' : '#222'}; }
code { font-family: "DejaVu Sans Mono", monospace; font-size: 14px; background: ${dark ? '#2C313C' : '#F5F5F5'};
  padding: 2px 6px; border-radius: 4px; }
pre { background: ${dark ? '#282C34' : '#F5F5F5'}; padding: 16px; border-radius: 8px; overflow-x: auto; }
pre code { padding: 0; background: none; }
blockquote { margin: 0; padding: 16px; background: ${dark ? '#2C313C' : '#F9F9F9'};
  border-left: 4px solid ${dark ? '#61AFEF' : '#DDD'}; border-radius: 4px; }
table { border-collapse: collapse; } th, td { border: 1px solid ${dark ? '#3E4451' : '#DDD'}; padding: 8px 12px; }
th { background: ${dark ? '#2C313C' : '#F5F5F5'}; }
a { color: ${dark ? '#61AFEF' : '#2196F3'}; } mark { background: ${dark ? '#4A4A00' : '#FF0'}; color: inherit; }
hr { border: 0; border-top: 1px solid ${dark ? '#3E4451' : '#DDD'}; }
</style></head><body>${html}
<script src="file://${mermaidJs}"></script>
<script>mermaid.initialize({ startOnLoad: true, theme: '${dark ? 'dark' : 'default'}' });</script>
</body></html>`;
fs.writeFileSync(output, page);
