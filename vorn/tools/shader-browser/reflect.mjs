// node reflect.mjs SOURCES GOLDENS: reads every SOURCES/NAME.wgsl with the wgsl_reflect package and
// writes GOLDENS/NAME.json in the form WgslReflect.EveryModuleReadsAsAnotherReaderReadsIt compares
// the framework's own reflection in: entries by name with the resources each reaches (through the
// functions it calls), resources by group and binding, overrides in declaration order.
import fs from "node:fs";
import path from "node:path";
import { WgslReflect } from "wgsl_reflect/wgsl_reflect.module.js";

const [sources, goldens] = process.argv.slice(2);
if (!sources || !goldens) {
  console.error("usage: node reflect.mjs SOURCES GOLDENS");
  process.exit(2);
}

// The WGSL spelling of a type: its name with its template argument.
function typeText(type) {
  if (!type) return "";
  if (type.name === "array") {
    const count = type.count ? `, ${type.count}` : "";
    return `array<${typeText(type.format)}${count}>`;
  }
  return type.format ? `${type.name}<${typeText(type.format)}>` : type.name;
}

// The element stride of a runtime-sized array, at the end of a struct or on its own.
function runtimeArray(type) {
  if (type.name === "array" && !type.count) return type;
  const last = type.members?.[type.members.length - 1];
  return last && last.type.name === "array" && !last.type.count ? last.type : null;
}

function reflect(source) {
  const r = new WgslReflect(source);
  const entries = ["vertex", "fragment", "compute"].flatMap((stage) =>
    r.entry[stage].map((f) => ({
      name: f.name,
      stage,
      workgroup: f.workgroupSize ? [...f.workgroupSize, 1, 1].slice(0, 3) : [1, 1, 1],
      resources: [...new Set(f.resources.map((v) => v.name))].sort(),
    })),
  );
  entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
  const kinds = [["uniforms", "uniform"], ["storage", "storage"], ["textures", "texture"], ["samplers", "sampler"]];
  const resources = kinds.flatMap(([list, kind]) =>
    r[list].map((v) => {
      const tail = kind === "uniform" || kind === "storage" ? runtimeArray(v.type) : null;
      return {
        name: v.name,
        group: v.group,
        binding: v.binding,
        kind,
        access: kind === "storage" ? v.access : "",
        type: typeText(v.type),
        size: kind === "uniform" || kind === "storage" ? v.type.size : 0,
        runtime_sized: tail !== null,
        stride: tail ? tail.stride : 0,
      };
    }),
  );
  resources.sort((a, b) => a.group - b.group || a.binding - b.binding);
  const overrides = r.overrides.map((o) => ({ name: o.name, type: typeText(o.type) }));
  return { entries, resources, overrides };
}

for (const file of fs.readdirSync(sources).filter((f) => f.endsWith(".wgsl")).sort()) {
  const name = path.basename(file, ".wgsl");
  const text = JSON.stringify(reflect(fs.readFileSync(path.join(sources, file), "utf8"))) + "\n";
  fs.writeFileSync(path.join(goldens, `${name}.json`), text);
  console.log(`${name}.json`);
}
