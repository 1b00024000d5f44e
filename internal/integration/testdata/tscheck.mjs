// Parses each TypeScript file named on standard input with npm's typescript (folder in
// argv[2]) and prints its syntax errors, then "checked N bad M".
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";

const require = createRequire(process.argv[2] + "/");
const ts = require("typescript");
const files = readFileSync(0, "utf8").split("\n").filter(Boolean);
let bad = 0;
for (const f of files) {
  const out = ts.transpileModule(readFileSync(f, "utf8"), {
    reportDiagnostics: true,
    fileName: f,
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
  });
  for (const d of out.diagnostics || []) {
    bad++;
    console.log(f + ": " + ts.flattenDiagnosticMessageText(d.messageText, "\n"));
  }
}
console.log(`checked ${files.length} bad ${bad}`);
