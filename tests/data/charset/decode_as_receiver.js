// Decodes a Shift_JIS file and an ISO-2022-JP file the way mail clients do (WHATWG
// TextDecoder) and compares them line by line. Lines whose Shift_JIS form does not decode
// cleanly are left out. Prints "compared N mismatched M" and the first mismatches.
const fs = require('fs');
const [sjisPath, jisPath] = process.argv.slice(2);
const sjis = new TextDecoder('shift_jis').decode(fs.readFileSync(sjisPath)).split('\n');
const jis = new TextDecoder('iso-2022-jp').decode(fs.readFileSync(jisPath)).split('\n');
let compared = 0, mismatched = 0;
const shown = [];
for (let i = 0; i < sjis.length; i++) {
  if (sjis[i].includes('\uFFFD')) continue;
  compared++;
  if (sjis[i] !== jis[i]) {
    mismatched++;
    if (shown.length < 5) shown.push(`line ${i}: ${JSON.stringify(sjis[i])} vs ${JSON.stringify(jis[i])}`);
  }
}
console.log(`compared ${compared} mismatched ${mismatched}`);
for (const s of shown) console.log(s);
