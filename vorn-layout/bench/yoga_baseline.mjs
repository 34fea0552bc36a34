// The peer baseline of layout_bench: builds the same trees (a root row of 20 columns, each a
// column of 2, 20 or 200 rows of 24 text-like leaves, gaps of 4) with the same measure rule in
// the yoga-layout WebAssembly build and times it under node. The package is installed into a
// scratch folder outside the repository, never vendored:
//
//   mkdir -p /tmp/yoga && (cd /tmp/yoga && npm install yoga-layout)
//   node vorn-layout/bench/yoga_baseline.mjs
//
// (YOGA_DIR names another scratch folder). It prints, per size: from scratch (tree built
// and laid out), one leaf resized, identity only (the leaf marked dirty with an unchanged size),
// in milliseconds of CPU time, and the geometry checksum layout_bench reports.
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const scratch = process.env.YOGA_DIR || '/tmp/yoga';
const main = path.join(scratch, 'node_modules/yoga-layout/dist/src/index.js');
const { default: Yoga, Direction, FlexDirection, Gutter, MeasureMode } = await import(pathToFileURL(main).href);

const COLUMNS = 20;
const LEAVES = 24;

// layout_bench's TextMeasure: `index` is the leaf's preorder index.
function textMeasure(index, extra) {
  return (width, widthMode, height, heightMode) => {
    const natural = 40 + (index % 17) * 9 + extra.value(index);
    let w = natural;
    if (widthMode === MeasureMode.Exactly) w = width;
    else if (widthMode === MeasureMode.AtMost) w = Math.min(natural, Math.max(width, 0));
    const lines = Math.ceil(natural / Math.max(w, 1));
    return { width: w, height: heightMode === MeasureMode.Exactly ? height : lines * 16 };
  };
}

function build(rows, extra) {
  let index = 0;
  const container = (direction) => {
    const n = Yoga.Node.create();
    n.setFlexDirection(direction);
    n.setFlexShrink(0);
    n.setGap(Gutter.All, 4);
    index++;
    return n;
  };
  const root = container(FlexDirection.Row);
  let probe = null;
  for (let c = 0; c < COLUMNS; c++) {
    const col = container(FlexDirection.Column);
    root.insertChild(col, c);
    for (let r = 0; r < rows; r++) {
      const line = container(FlexDirection.Row);
      col.insertChild(line, r);
      for (let l = 0; l < LEAVES; l++) {
        const leaf = Yoga.Node.create();
        leaf.setFlexShrink(1);
        if (c === 7 && r === Math.floor(rows / 4) && l === 0) probe = { node: leaf, index };
        leaf.setMeasureFunc(textMeasure(index++, extra));
        line.insertChild(leaf, l);
      }
    }
  }
  return { root, probe, nodes: index };
}

function checksum(node) {
  const l = node.getComputedLayout();
  let sum = l.left + l.top + l.width + l.height;
  for (let i = 0; i < node.getChildCount(); i++) sum += checksum(node.getChild(i));
  return sum;
}

// The tree is laid out in a width of 4000 with its height left to the content, as layout_bench
// offers it: a definite width and a height of 3000 that an auto height does not fill.
// Milliseconds of CPU time per run (user and system), comparable with layout_bench's CPU column
// on a loaded machine.
function time(fn, minMs = 500) {
  for (let i = 0; i < 3; i++) fn();  // warm the JIT and the WebAssembly tiers
  const cpuMs = () => { const u = process.cpuUsage(); return (u.user + u.system) / 1000; };
  let runs = 0;
  const start = cpuMs();
  do { fn(); runs++; } while (cpuMs() - start < minMs);
  return (cpuMs() - start) / runs;
}

for (const rows of [2, 20, 200]) {
  const none = { value: () => 0 };
  let geometry = 0;
  let nodes = 0;
  const scratch = time(() => {
    const t = build(rows, none);
    t.root.calculateLayout(4000, undefined, Direction.LTR);
    t.root.freeRecursive();
  });
  {
    const t = build(rows, none);
    t.root.calculateLayout(4000, undefined, Direction.LTR);
    geometry = checksum(t.root);
    nodes = t.nodes;
    t.root.freeRecursive();
  }
  const incremental = (resize) => {
    let flip = false;
    const extra = { value: (i) => (flip && resize && i === t.probe.index ? 300 : 0) };
    const t = build(rows, extra);
    t.root.calculateLayout(4000, undefined, Direction.LTR);
    const ms = time(() => {
      flip = !flip;
      t.probe.node.markDirty();
      t.root.calculateLayout(4000, undefined, Direction.LTR);
    });
    t.root.freeRecursive();
    return ms;
  };
  console.log(`yoga ${nodes} nodes: from scratch ${scratch.toFixed(3)} ms, one leaf resized ${incremental(true).toFixed(4)} ms, ` +
    `identity only ${incremental(false).toFixed(4)} ms, geometry ${geometry.toFixed(1)}`);
}
