# Writes every JIS X 0208 character that Python's iso2022_jp codec knows, mixed with ASCII
# and CR LF, as ISO-2022-JP ("text.jis") and as Shift_JIS ("text.sjis") into the given folder.
import os
import sys

out = sys.argv[1]
chars = []
for row in range(0x21, 0x7F):
    for cell in range(0x21, 0x7F):
        try:
            chars.append((b'\x1b$B' + bytes([row, cell]) + b'\x1b(B').decode('iso2022_jp'))
        except UnicodeDecodeError:
            pass
parts = []
for i, c in enumerate(chars):
    parts.append(c)
    if i % 7 == 0:
        parts.append('Ab1 ')
    if i % 23 == 0:
        parts.append('\r\n')
text = ''.join(parts)
with open(os.path.join(out, 'text.jis'), 'wb') as f:
    f.write(text.encode('iso2022_jp'))
with open(os.path.join(out, 'text.sjis'), 'wb') as f:
    f.write(text.encode('shift_jis'))
print(len(chars))
