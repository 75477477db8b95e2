#!/usr/bin/env python3
"""Checks an HTML report: it parses with html.parser with every non-void element closed in
order, and every inline <svg> figure is well-formed XML. Exit status 0 when it is sound;
otherwise the first fault is printed. Usage: check_html_report.py REPORT.html"""
import re
import sys
import xml.etree.ElementTree as ET
from html.parser import HTMLParser

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
        "track", "wbr"}


class Checker(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.stack = []
        self.faults = []

    def handle_starttag(self, tag, attrs):
        if tag not in VOID:
            self.stack.append((tag, self.getpos()))

    def handle_startendtag(self, tag, attrs):
        pass

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if not self.stack or self.stack[-1][0] != tag:
            self.faults.append("unexpected </%s> at %s" % (tag, self.getpos()))
            return
        self.stack.pop()


def main(path):
    text = open(path, encoding="utf-8").read()
    if not text.startswith("<!DOCTYPE html>"):
        print("no doctype")
        return 1
    checker = Checker()
    checker.feed(text)
    checker.close()
    if checker.faults:
        print(checker.faults[0])
        return 1
    if checker.stack:
        print("unclosed <%s> at %s" % checker.stack[-1])
        return 1
    svgs = re.findall(r"<svg\b.*?</svg>", text, re.S)
    for k, svg in enumerate(svgs):
        try:
            ET.fromstring(svg)
        except ET.ParseError as error:
            print("figure %d: %s" % (k + 1, error))
            return 1
    print("%d figures" % len(svgs))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
