// Prints the Material colour roles of a seed colour as computed by the reference implementation,
// @material/material-color-utilities: tonal-spot scheme, standard contrast.
// Usage: node material_scheme_reference.mjs <node_modules> <#RRGGBB> <light|dark>
import { register } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

// Some of the package's own imports omit the ".js" extension, which Node's ES module resolution
// refuses; this hook adds it.
const hook = `export async function resolve(specifier, context, next) {
  try { return await next(specifier, context); }
  catch (e) { if (specifier.startsWith('.') && !specifier.endsWith('.js')) return next(specifier + '.js', context); throw e; }
}`;
register('data:text/javascript,' + encodeURIComponent(hook));

const [modules, seed, brightness] = process.argv.slice(2);
const lib = await import(pathToFileURL(path.join(modules, '@material/material-color-utilities/index.js')).href);
const { Hct, SchemeTonalSpot, MaterialDynamicColors, argbFromHex } = lib;

const scheme = new SchemeTonalSpot(Hct.fromInt(argbFromHex(seed)), brightness === 'dark', 0.0);
const colors = new MaterialDynamicColors();
const out = {};
for (const name of Object.getOwnPropertyNames(Object.getPrototypeOf(colors))) {
  if (name === 'constructor' || name === 'highestSurface' || name.endsWith('PaletteKeyColor')) continue;
  const fn = colors[name];
  if (typeof fn !== 'function' || fn.length !== 0) continue;
  const color = fn.call(colors);
  if (!color || typeof color.getArgb !== 'function') continue;
  out[color.name] = (color.getArgb(scheme) >>> 0) & 0xffffff;
}
console.log(JSON.stringify(out));
