#!/usr/bin/python3
"""Reads a mail file with Python's email package and prints JSON of what a receiver sees:
subject, addresses, the part tree, and for every leaf part its type, names, decoded text
(UTF-8) or the SHA-256 and size of its bytes."""
import email
import email.header
import email.policy
import hashlib
import json
import sys


def jis_to_text(data):
    """ISO-2022-JP (with the CP932 extension rows, as Japanese mailers send them) to str."""
    out = bytearray()
    i, n, two = 0, len(data), False
    while i < n:
        if data[i] == 0x1B and i + 2 < n:
            seq = data[i + 1:i + 3]
            if seq in (b'$B', b'$@'):
                two = True
                i += 3
                continue
            if seq in (b'(B', b'(J'):
                two = False
                i += 3
                continue
        if two and data[i] not in (0x0D, 0x0A) and i + 1 < n:
            row, cell = data[i], data[i + 1]
            lead = (row - 0x21) // 2 + 0x81
            if lead > 0x9F:
                lead += 0x40
            if row % 2:
                trail = cell + 0x1F + (1 if cell >= 0x60 else 0)
            else:
                trail = cell + 0x7E
            out += bytes((lead, trail))
            i += 2
            continue
        out.append(data[i])
        i += 1
    return bytes(out).decode('cp932', errors='replace')


def decode_bytes(data, charset):
    cs = (charset or 'us-ascii').lower()
    if cs in ('iso-2022-jp', 'iso2022jp'):
        return jis_to_text(data)
    if cs in ('sjis', 'shift_jis'):
        return data.decode('cp932', errors='replace')
    return data.decode(cs, errors='replace')


def decode_header_text(value):
    if value is None:
        return None
    parts = email.header.decode_header(str(value))
    text = ''
    for data, charset in parts:
        text += decode_bytes(data, charset) if isinstance(data, bytes) else data
    return text


def structure(part):
    t = part.get_content_type()
    if part.is_multipart():
        return t + '(' + ','.join(structure(p) for p in part.get_payload()) + ')'
    return t


def leaves(part, out):
    if part.is_multipart():
        for p in part.get_payload():
            leaves(p, out)
        return
    payload = part.get_payload(decode=True) or b''
    name = part.get_param('name') or part.get_param('file') or part.get_filename()
    filename = part.get_filename()
    entry = {
        'type': part.get_content_type(),
        'charset': part.get_content_charset(),
        'encoding': (part.get('Content-Transfer-Encoding') or '').lower(),
        'name': decode_header_text(name) if name else None,
        'filename': decode_header_text(filename) if filename else None,
        'content_id': (part.get('Content-ID') or '').strip() or None,
        'size': len(payload),
        'sha256': hashlib.sha256(payload).hexdigest(),
    }
    if part.get_content_maintype() == 'text':
        entry['text'] = decode_bytes(payload, part.get_content_charset())
    out.append(entry)


def main():
    with open(sys.argv[1], 'rb') as f:
        msg = email.message_from_bytes(f.read(), policy=email.policy.compat32)
    parts = []
    leaves(msg, parts)
    result = {
        'subject': decode_header_text(msg.get('Subject')),
        'from': decode_header_text(msg.get('From')),
        'to': decode_header_text(msg.get('To')),
        'cc': decode_header_text(msg.get('Cc')),
        'reply_to': decode_header_text(msg.get('Reply-To')),
        'x_priority': msg.get('X-Priority'),
        'in_reply_to': msg.get('In-Reply-To'),
        'references': msg.get('References'),
        'header_names': list(msg.keys()),
        'structure': structure(msg),
        'boundary': msg.get_boundary(),
        'micalg': msg.get_param('micalg'),
        'defects': [type(d).__name__ for p in msg.walk() for d in p.defects],
        'parts': parts,
    }
    json.dump(result, sys.stdout, ensure_ascii=True)


if __name__ == '__main__':
    main()
