// Decodes header values and ISO-2022-JP bodies the way mail clients do (WHATWG TextDecoder)
// and prints each as one JSON string per line. Input records, one per line: "H " and a header
// value (encoded words by their own character sets, folding already undone), or "B " and the
// Base64 of a body's bytes. A byte of 0x80 or above in a record is reported as "8BIT".
const fs = require('fs');
const lines = fs.readFileSync(process.argv[2], 'latin1').split('\n').filter((l) => l.length > 0);
for (const line of lines) {
  const kind = line.slice(0, 2);
  const rest = line.slice(2);
  let bytes;
  let text;
  if (kind === 'B ') {
    bytes = Buffer.from(rest, 'base64');
    text = new TextDecoder('iso-2022-jp').decode(bytes);
  } else {
    bytes = Buffer.from(rest, 'latin1');
    // Blanks between two encoded words are not part of the text (RFC 2047, 6.2).
    text = rest.replace(/\?=\s+=\?/g, '?==?').replace(/=\?([^?]+)\?B\?([^?]*)\?=/gi,
      (_, charset, b64) => new TextDecoder(charset.toLowerCase()).decode(Buffer.from(b64, 'base64')));
  }
  console.log(bytes.some((b) => b >= 0x80) ? '8BIT' : JSON.stringify(text));
}
