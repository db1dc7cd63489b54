#!/usr/bin/env python3
"""Writes one offline HTML page per .mmd file that draws it with the npm package mermaid.

usage: make_pages.py SOURCE_DIR OUT_DIR MERMAID_JS
"""
import html
import os
import sys

src_dir, out_dir, mermaid = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
os.makedirs(out_dir, exist_ok=True)
for name in sorted(os.listdir(src_dir)):
    if not name.endswith(".mmd"):
        continue
    with open(os.path.join(src_dir, name), encoding="utf-8") as f:
        text = f.read()
    page = f"""<!doctype html><html><head><meta charset="utf-8">
<style>body{{margin:0;background:#fff}} #d{{display:inline-block;padding:8px}}</style>
<script src="file://{mermaid}"></script></head><body>
<pre class="mermaid" id="d">{html.escape(text)}</pre>
<script>mermaid.initialize({{startOnLoad:true, theme:'default', flowchart:{{htmlLabels:true, useMaxWidth:false}}}});</script>
</body></html>"""
    with open(os.path.join(out_dir, name[:-4] + ".html"), "w", encoding="utf-8") as f:
        f.write(page)
