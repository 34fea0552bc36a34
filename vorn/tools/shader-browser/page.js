// Runs in the browser page: compiles the renderer's WGSL modules and draws record lists with the
// renderer's pipelines, as its frame pass and straight-alpha pass do on a GPU.
//
// Frame pass: the uber module, one 128-byte record per instance (seven float32x4 attributes and
// a uint32x4 at byte 112), four-vertex triangle strips, premultiplied "over" blending into a
// target cleared to transparent. Group 0 holds the globals uniform (viewport, flags.x = sRGB
// blend), the R8 glyph atlas page, the sRGB image page and the projection uniform (zero: the
// whole viewport), both uniforms in one buffer as the renderer binds them. The straight-alpha
// pass then converts the target into a second texture of the same format, which is read back.
'use strict';

const GLYPH_PAGE_SIDE = 2048;
const RECORD_BYTES = 128;
const UNIFORM_ALIGN = 256;

let device = null;
const modules = new Map();
let glyphTexture = null, imageTexture = null, layerTexture = null;
const pipelines = new Map();

async function init() {
  const adapter = await navigator.gpu.requestAdapter();
  if (!adapter) throw new Error('no WebGPU adapter');
  device = await adapter.requestDevice();
  return { vendor: adapter.info.vendor, architecture: adapter.info.architecture };
}

// Compiles one module; answers its error and warning messages (an empty list when clean).
async function compile(name, source) {
  device.pushErrorScope('validation');
  const module = device.createShaderModule({ label: name, code: source });
  const info = await module.getCompilationInfo();
  const error = await device.popErrorScope();
  const problems = info.messages
    .filter((m) => m.type === 'error' || m.type === 'warning')
    .map((m) => `${name}:${m.lineNum}:${m.linePos}: ${m.type}: ${m.message}`);
  if (error && problems.length === 0) problems.push(`${name}: ${error.message}`);
  modules.set(name, module);
  return problems;
}

function texture(format, width, height) {
  return device.createTexture({ size: [width, height], format, usage: GPUTextureUsage.TEXTURE_BINDING | GPUTextureUsage.COPY_DST });
}

// The glyph atlas page (2048 x 2048 R8, the given tiles at its top-left) and the image page.
function setAtlases(glyphs, images) {
  glyphTexture = texture('r8unorm', GLYPH_PAGE_SIDE, GLYPH_PAGE_SIDE);
  device.queue.writeTexture({ texture: glyphTexture }, Uint8Array.from(atob(glyphs.pixels), (c) => c.charCodeAt(0)),
    { bytesPerRow: glyphs.width }, [glyphs.width, glyphs.height]);
  imageTexture = texture('rgba8unorm-srgb', images.width, images.height);
  device.queue.writeTexture({ texture: imageTexture }, Uint8Array.from(atob(images.rgba), (c) => c.charCodeAt(0)),
    { bytesPerRow: images.width * 4 }, [images.width, images.height]);
}

// A layer target (16-bit float RGBA, half bits base64) for composite records, bound in place of
// the image page as the renderer binds a layer's target when compositing it.
function setLayer(layer) {
  layerTexture = texture('rgba16float', layer.width, layer.height);
  const bytes = Uint8Array.from(atob(layer.halves), (c) => c.charCodeAt(0));
  device.queue.writeTexture({ texture: layerTexture }, bytes, { bytesPerRow: layer.width * 8 }, [layer.width, layer.height]);
}

function pipelinesFor(format) {
  if (pipelines.has(format)) return pipelines.get(format);
  const uber = modules.get('uber'), alpha = modules.get('straight_alpha');
  const both = GPUShaderStage.VERTEX | GPUShaderStage.FRAGMENT;
  const group0 = device.createBindGroupLayout({
    entries: [
      { binding: 0, visibility: both, buffer: { type: 'uniform' } },
      { binding: 1, visibility: GPUShaderStage.FRAGMENT, texture: { sampleType: 'float' } },
      { binding: 2, visibility: GPUShaderStage.FRAGMENT, texture: { sampleType: 'float' } },
      { binding: 3, visibility: both, buffer: { type: 'uniform' } },
    ],
  });
  const attributes = [];
  for (let i = 0; i < 7; i++) attributes.push({ format: 'float32x4', offset: 16 * i, shaderLocation: i });
  attributes.push({ format: 'uint32x4', offset: 112, shaderLocation: 7 });
  const over = { srcFactor: 'one', dstFactor: 'one-minus-src-alpha', operation: 'add' };
  const frame = device.createRenderPipeline({
    label: 'uber',
    layout: device.createPipelineLayout({ bindGroupLayouts: [group0] }),
    vertex: { module: uber, entryPoint: 'vs', buffers: [{ arrayStride: RECORD_BYTES, stepMode: 'instance', attributes }] },
    primitive: { topology: 'triangle-strip', frontFace: 'ccw', cullMode: 'none' },
    fragment: { module: uber, entryPoint: 'fs', targets: [{ format, blend: { color: over, alpha: over }, writeMask: 0xf }] },
  });
  const alphaGroup = device.createBindGroupLayout({
    entries: [{ binding: 0, visibility: GPUShaderStage.FRAGMENT, texture: { sampleType: 'float' } }],
  });
  const straight = device.createRenderPipeline({
    label: 'straight alpha',
    layout: device.createPipelineLayout({ bindGroupLayouts: [alphaGroup] }),
    vertex: { module: alpha, entryPoint: 'vs' },
    primitive: { topology: 'triangle-list', frontFace: 'ccw', cullMode: 'none' },
    fragment: { module: alpha, entryPoint: 'fs', targets: [{ format, writeMask: 0xf }] },
  });
  const out = { group0, frame, alphaGroup, straight };
  pipelines.set(format, out);
  return out;
}

// Draws `records` (the 128-byte records, base64) into a width x height target of `format`;
// answers the straight-alpha RGBA bytes, base64, rows top to bottom.
async function render(scene) {
  const { width, height, format, srgbBlend } = scene;
  const records = Uint8Array.from(atob(scene.records), (c) => c.charCodeAt(0));
  const count = records.length / RECORD_BYTES;
  const p = pipelinesFor(format);
  device.pushErrorScope('validation');

  const uniforms = device.createBuffer({ size: UNIFORM_ALIGN + 16, usage: GPUBufferUsage.UNIFORM | GPUBufferUsage.COPY_DST });
  device.queue.writeBuffer(uniforms, 0, new Float32Array([width, height, 0, 0, srgbBlend ? 1 : 0, 0, 0, 0]));
  const instances = device.createBuffer({ size: Math.max(records.length, RECORD_BYTES), usage: GPUBufferUsage.VERTEX | GPUBufferUsage.COPY_DST });
  if (count > 0) device.queue.writeBuffer(instances, 0, records);
  const group = device.createBindGroup({
    layout: p.group0,
    entries: [
      { binding: 0, resource: { buffer: uniforms, offset: 0 } },
      { binding: 1, resource: glyphTexture.createView() },
      { binding: 2, resource: (scene.composite ? layerTexture : imageTexture).createView() },
      { binding: 3, resource: { buffer: uniforms, offset: UNIFORM_ALIGN, size: 16 } },
    ],
  });
  const target = frameTarget(format, width, height);
  const encoder = device.createCommandEncoder();
  const frame = encoder.beginRenderPass({
    colorAttachments: [{ view: target.premultiplied.createView(), loadOp: 'clear', clearValue: CLEAR, storeOp: 'store' }],
  });
  if (count > 0) {
    frame.setPipeline(p.frame);
    frame.setVertexBuffer(0, instances);
    frame.setBindGroup(0, group);
    frame.draw(4, count, 0, 0);
  }
  frame.end();
  const rgba = await finish(target, encoder, p);
  for (const b of [uniforms, instances]) b.destroy();
  return rgba;
}

const CLEAR = { r: 0, g: 0, b: 0, a: 0 };

// The frame's premultiplied target, the straight-alpha texture it is converted into, and the
// read-back buffer.
function frameTarget(format, width, height) {
  const usage = GPUTextureUsage.RENDER_ATTACHMENT | GPUTextureUsage.TEXTURE_BINDING | GPUTextureUsage.COPY_SRC;
  const bytesPerRow = Math.ceil((width * 4) / 256) * 256;
  return {
    width, height, bytesPerRow,
    premultiplied: device.createTexture({ size: [width, height], format, usage }),
    straight: device.createTexture({ size: [width, height], format, usage }),
    readback: device.createBuffer({ size: bytesPerRow * height, usage: GPUBufferUsage.COPY_DST | GPUBufferUsage.MAP_READ }),
  };
}

// Encodes the straight-alpha pass after the frame pass, submits, checks the validation scope
// pushed before the frame was encoded and answers the straight-alpha RGBA bytes, base64, rows top
// to bottom.
async function finish(target, encoder, p) {
  const { width, height, bytesPerRow, premultiplied, straight, readback } = target;
  const convert = encoder.beginRenderPass({
    colorAttachments: [{ view: straight.createView(), loadOp: 'clear', clearValue: CLEAR, storeOp: 'store' }],
  });
  convert.setPipeline(p.straight);
  convert.setBindGroup(0, device.createBindGroup({ layout: p.alphaGroup, entries: [{ binding: 0, resource: premultiplied.createView() }] }));
  convert.draw(3, 1);
  convert.end();
  encoder.copyTextureToBuffer({ texture: straight }, { buffer: readback, bytesPerRow }, [width, height]);
  device.queue.submit([encoder.finish()]);
  const error = await device.popErrorScope();
  if (error) throw new Error(`render: ${error.message}`);

  await readback.mapAsync(GPUMapMode.READ);
  const mapped = new Uint8Array(readback.getMappedRange());
  let text = '';
  for (let y = 0; y < height; y++) {
    const row = mapped.subarray(y * bytesPerRow, y * bytesPerRow + width * 4);
    for (let i = 0; i < row.length; i += 0x8000) text += String.fromCharCode(...row.subarray(i, i + 0x8000));
  }
  readback.unmap();
  readback.destroy();
  premultiplied.destroy();
  straight.destroy();
  return btoa(text);
}

// ---- native surfaces ----------------------------------------------------------------------------

const videoPipelines = new Map();

// The surface renderer's pipeline for the "video" module: one uniform block, two planes (the BGRA
// texture bound twice, or R8 luma and RG8 chroma), a linear sampler clamped to the edge, a
// four-vertex strip, premultiplied "over" blending.
function videoPipelineFor(format) {
  if (videoPipelines.has(format)) return videoPipelines.get(format);
  const video = modules.get('video');
  const both = GPUShaderStage.VERTEX | GPUShaderStage.FRAGMENT;
  const layout = device.createBindGroupLayout({
    entries: [
      { binding: 0, visibility: both, buffer: { type: 'uniform' } },
      { binding: 1, visibility: GPUShaderStage.FRAGMENT, texture: { sampleType: 'float' } },
      { binding: 2, visibility: GPUShaderStage.FRAGMENT, texture: { sampleType: 'float' } },
      { binding: 3, visibility: GPUShaderStage.FRAGMENT, sampler: { type: 'filtering' } },
    ],
  });
  const over = { srcFactor: 'one', dstFactor: 'one-minus-src-alpha', operation: 'add' };
  const pipeline = device.createRenderPipeline({
    label: 'video',
    layout: device.createPipelineLayout({ bindGroupLayouts: [layout] }),
    vertex: { module: video, entryPoint: 'vs' },
    primitive: { topology: 'triangle-strip', frontFace: 'ccw', cullMode: 'none' },
    fragment: { module: video, entryPoint: 'fs', targets: [{ format, blend: { color: over, alpha: over }, writeMask: 0xf }] },
  });
  const out = { layout, pipeline };
  videoPipelines.set(format, out);
  return out;
}

const bytesOf = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));

// Draws one native surface: `uniforms` (the 144-byte block, base64), `kind` ('bgra' or 'nv12'),
// the picture's `planeWidth` x `planeHeight` and its planes (BGRA bytes, or luma and CbCr
// pairs at half size, base64) into a width x height target cleared to transparent; answers the
// straight-alpha RGBA bytes as `render` does.
async function renderVideo(scene) {
  const { width, height, format, planeWidth: w, planeHeight: h } = scene;
  const v = videoPipelineFor(format), p = pipelinesFor(format);
  device.pushErrorScope('validation');
  const uniformBytes = bytesOf(scene.uniforms);
  const uniforms = device.createBuffer({ size: uniformBytes.length, usage: GPUBufferUsage.UNIFORM | GPUBufferUsage.COPY_DST });
  device.queue.writeBuffer(uniforms, 0, uniformBytes);
  const planes = [];
  if (scene.kind === 'bgra') {
    planes.push(texture('bgra8unorm', w, h));
    device.queue.writeTexture({ texture: planes[0] }, bytesOf(scene.plane0), { bytesPerRow: w * 4 }, [w, h]);
    planes.push(planes[0]);
  } else {
    planes.push(texture('r8unorm', w, h), texture('rg8unorm', w / 2, h / 2));
    device.queue.writeTexture({ texture: planes[0] }, bytesOf(scene.plane0), { bytesPerRow: w }, [w, h]);
    device.queue.writeTexture({ texture: planes[1] }, bytesOf(scene.plane1), { bytesPerRow: w }, [w / 2, h / 2]);
  }
  const sampler = device.createSampler({ magFilter: 'linear', minFilter: 'linear' });
  const group = device.createBindGroup({
    layout: v.layout,
    entries: [
      { binding: 0, resource: { buffer: uniforms } },
      { binding: 1, resource: planes[0].createView() },
      { binding: 2, resource: planes[1].createView() },
      { binding: 3, resource: sampler },
    ],
  });
  const target = frameTarget(format, width, height);
  const encoder = device.createCommandEncoder();
  const frame = encoder.beginRenderPass({
    colorAttachments: [{ view: target.premultiplied.createView(), loadOp: 'clear', clearValue: CLEAR, storeOp: 'store' }],
  });
  frame.setPipeline(v.pipeline);
  frame.setBindGroup(0, group);
  frame.draw(4, 1);
  frame.end();
  const rgba = await finish(target, encoder, p);
  uniforms.destroy();
  for (const t of new Set(planes)) t.destroy();
  return rgba;
}

window.harness = { init, compile, setAtlases, setLayer, render, renderVideo };
