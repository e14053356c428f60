#!/usr/bin/python3
"""Reads a display page (Shift_JIS HTML) as a browser does, with scripting off and on (the two
ways a browser reads <noscript>), and prints every active part it finds: a script element, an
element that loads or runs something of its own, an event-handler attribute, a script URL.
Prints nothing when the page is inert.
    /usr/bin/python3 tests/tools/html_active_check.py PAGE
"""
import sys

import html5lib

ACTIVE_ELEMENTS = {"script", "iframe", "frame", "frameset", "object", "embed", "applet", "form", "base",
                   "link", "meta"}


def findings(page, scripting):
    doc = html5lib.parse(page, treebuilder="etree", namespaceHTMLElements=False, scripting=scripting)
    for element in doc.iter():
        if not isinstance(element.tag, str):
            continue
        name = element.tag.split("}")[-1].lower()
        if name in ACTIVE_ELEMENTS:
            yield "element %s" % name
        for attribute, value in element.attrib.items():
            attribute = attribute.split("}")[-1].lower()
            scheme = "".join(c for c in value if c > " ").lower()
            if attribute.startswith("on"):
                yield "attribute %s=%s on %s" % (attribute, value, name)
            elif scheme.startswith("javascript:") or scheme.startswith("vbscript:"):
                yield "script URL %s=%s on %s" % (attribute, value, name)


def main():
    with open(sys.argv[1], "rb") as f:
        page = f.read().decode("cp932", errors="replace")
    for scripting in (False, True):
        for finding in findings(page, scripting):
            print(("scripting on: " if scripting else "scripting off: ") + finding)


if __name__ == "__main__":
    main()
