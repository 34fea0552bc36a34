#!/usr/bin/env python3
"""Regenerates chromium_breaks.json: where headless Chromium breaks the lines of each paragraph
of paragraphs.json, set in the same font files (Geist, then the CJK and the colour emoji fonts),
size, line height and width as the text tests use.

    python3 vorn/tests/text/engine/goldens/generate_chromium_breaks.py

Uses Debian's /usr/bin/chromium (headless, no network, fresh profile). Line starts are UTF-8
byte offsets of the first character of each line."""
import html
import json
import os
import pathlib
import re
import subprocess
import tempfile

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parents[3]
GEIST = ROOT / "deps/npm/node_modules/geist/dist/fonts/geist-sans/Geist-Regular.ttf"
CJK = pathlib.Path("/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc")
EMOJI = pathlib.Path("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf")
FLAGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
         "--disable-background-networking", "--disable-component-update", "--disable-sync"]

PAGE = """<!doctype html><html><head><meta charset="utf-8"><style>
@font-face { font-family: "ProbeSans"; src: url("%(geist)s"); }
@font-face { font-family: "ProbeCJK"; src: url("%(cjk)s"); }
@font-face { font-family: "ProbeEmoji"; src: url("%(emoji)s"); }
body { margin: 0; }
div { font-family: "ProbeSans", "ProbeCJK", "ProbeEmoji"; font-size: %(size)spx; line-height: %(line)spx;
      white-space: pre-wrap; overflow-wrap: normal; word-break: normal; margin: 0; padding: 0; }
</style></head><body>%(divs)s<pre id="out"></pre><script>
function starts(div) {
  const node = div.firstChild, text = node.data, range = document.createRange();
  const out = [0];
  let top = null;
  for (let i = 0; i < text.length; i++) {
    if (text.charCodeAt(i) >= 0xDC00 && text.charCodeAt(i) < 0xE000) continue;
    const len = (text.charCodeAt(i) >= 0xD800 && text.charCodeAt(i) < 0xDC00) ? 2 : 1;
    range.setStart(node, i); range.setEnd(node, i + len);
    const rects = range.getClientRects();
    if (!rects.length || /\\s/.test(text[i])) continue;
    const t = rects[0].top;
    if (top !== null && t > top + 1) out.push(new TextEncoder().encode(text.slice(0, i)).length);
    top = t;
  }
  return out;
}
document.fonts.ready.then(() => {
  const result = [...document.querySelectorAll('div')].map(d => ({
    width: parseFloat(d.style.width), text: d.firstChild.data, starts: starts(d)}));
  document.getElementById('out').textContent = JSON.stringify(result);
});
</script></body></html>"""


def main():
    fixture = json.loads((HERE / "paragraphs.json").read_text())
    divs = "".join('<div style="width:%spx">%s</div>' % (w, html.escape(p))
                   for p in fixture["paragraphs"] for w in fixture["widths"])
    page = PAGE % {"geist": GEIST.as_uri(), "cjk": CJK.as_uri(), "emoji": EMOJI.as_uri(), "size": fixture["size"],
                   "line": fixture["line_height"], "divs": divs}
    with tempfile.TemporaryDirectory() as tmp:
        path = pathlib.Path(tmp) / "page.html"
        path.write_text(page, encoding="utf-8")
        dom = subprocess.run(["/usr/bin/chromium", *FLAGS, "--user-data-dir=" + os.path.join(tmp, "profile"),
                              "--allow-file-access-from-files", "--virtual-time-budget=10000", "--dump-dom",
                              path.as_uri()], capture_output=True, text=True, check=True, timeout=300).stdout
    found = re.search(r'<pre id="out">(.*?)</pre>', dom, re.S)
    cases = json.loads(html.unescape(found.group(1)))
    out = {"font": "deps/npm/node_modules/geist/dist/fonts/geist-sans/Geist-Regular.ttf",
           "fallback": str(CJK), "emoji": str(EMOJI), "size": fixture["size"], "line_height": fixture["line_height"], "cases": cases}
    (HERE / "chromium_breaks.json").write_text(json.dumps(out, ensure_ascii=False, indent=1) + "\n", encoding="utf-8")
    print("wrote %d cases" % len(cases))


if __name__ == "__main__":
    main()
