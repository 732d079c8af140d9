#!/usr/bin/env python3
"""Writes the built-in Word templates (System/Languages/<code>/Templates/<name>.docx) from the built-in HTML
templates beside them: the same headings, facts, notes and signature lines, with the placeholders written as
the aliases Word documents know. Run after changing an HTML template; the .docx files are kept in the tree."""
import html
import re
import sys
import zipfile
from pathlib import Path

ALIASES = {
    "person.name": "Person", "person.dept": "PersonDept", "person.number": "PersonNumber",
    "item.name": "Key", "item.keysystem": "System", "item.copyid": "Identification",
    "handover.quantity": "KeyCount", "doors": "Doors", "handover.date": "Date",
    "handover.returndeadline": "Deadline", "handover.remark": "Notes2", "handover.user": "User",
    "doc.licensee": "general:Licensee", "doc.documentnumber": "SeqNumber", "now.date": "Today",
    "handover.actionverb": "ActionVerb", "list": "KeyTable",
}
LIST_TITLE = {"de": "Liste", "en": "List"}
# Values Word documents have no alias for, written as the word they stand for most often.
FIXED_WORDS = {"item.class": {"de": "Schlüssel", "en": "Key"}}
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"


def aliased(text, code):
    text = re.sub(r'<span class="licensee"><!doc\.licensee /></span>', "#general:Licensee#  ", text)
    text = text.replace("<!doc.title />", LIST_TITLE[code])
    text = re.sub(r"<!([a-z.]+)[^>]*/>",
                  lambda m: FIXED_WORDS[m.group(1)][code] if m.group(1) in FIXED_WORDS else "#" + ALIASES[m.group(1)] + "#",
                  text)
    return html.unescape(re.sub(r"<[^>]+>", "", text)).strip()


def run(text, bold=False, size=None):
    props = ""
    if bold or size:
        props = "<w:rPr>" + ("<w:b/>" if bold else "") + (f'<w:sz w:val="{size}"/>' if size else "") + "</w:rPr>"
    return f'<w:r>{props}<w:t xml:space="preserve">{html.escape(text, quote=False)}</w:t></w:r>'


def para(text, bold=False, size=None, after=120, color=None):
    ppr = f'<w:pPr><w:spacing w:after="{after}"/></w:pPr>'
    return f"<w:p>{ppr}{run(text, bold, size) if text else ''}</w:p>"


def facts_table(rows):
    out = ['<w:tbl><w:tblPr><w:tblW w:w="9638" w:type="dxa"/><w:tblBorders>'
           '<w:insideH w:val="single" w:sz="4" w:space="0" w:color="C0C0C0"/>'
           '<w:bottom w:val="single" w:sz="4" w:space="0" w:color="C0C0C0"/></w:tblBorders>'
           '</w:tblPr><w:tblGrid><w:gridCol w:w="3373"/><w:gridCol w:w="6265"/></w:tblGrid>']
    for label, value in rows:
        out.append("<w:tr>")
        for width, text in ((3373, label), (6265, value)):
            out.append(f'<w:tc><w:tcPr><w:tcW w:w="{width}" w:type="dxa"/></w:tcPr>'
                       f'<w:p><w:pPr><w:spacing w:before="60" w:after="60"/></w:pPr>{run(text)}</w:p></w:tc>')
        out.append("</w:tr>")
    out.append("</w:tbl>")
    return "".join(out)


def sign_table(left, right):
    cell = ('<w:tc><w:tcPr><w:tcW w:w="{w}" w:type="dxa"/>{b}</w:tcPr>'
            '<w:p><w:pPr><w:spacing w:after="0"/></w:pPr>{r}</w:p></w:tc>')
    top = '<w:tcBorders><w:top w:val="single" w:sz="4" w:space="0" w:color="000000"/></w:tcBorders>'
    return ('<w:tbl><w:tblPr><w:tblW w:w="9638" w:type="dxa"/></w:tblPr>'
            '<w:tblGrid><w:gridCol w:w="4000"/><w:gridCol w:w="1638"/><w:gridCol w:w="4000"/></w:tblGrid><w:tr>'
            + cell.format(w=4000, b=top, r=run(left, size=18)) + cell.format(w=1638, b="", r="")
            + cell.format(w=4000, b=top, r=run(right, size=18)) + "</w:tr></w:tbl>")


def body_of(source, code):
    text = source.read_text(encoding="utf-8")
    body = text[text.index("<body>") + 6:text.index("</body>")]
    parts = []
    for block in re.finditer(r'<h1>(.*?)</h1>|<p class="head">(.*?)</p>|<table class="Facts">(.*?)</table>'
                             r'|(<!list[^>]*/>)|<p class="note">(.*?)</p>|<table class="Sign">(.*?)</table>',
                             body, re.S):
        h1, head, facts, lst, note, sign = block.groups()
        if h1 is not None:
            parts.append(para(aliased(h1, code), bold=True, size=32, after=80))
        elif head is not None:
            parts.append(para(aliased(head, code), after=240))
        elif facts is not None:
            rows = re.findall(r'<td class="label">(.*?)</td><td>(.*?)</td>', facts)
            parts.append(facts_table([(aliased(a, code), aliased(b, code)) for a, b in rows]))
            parts.append(para("", after=240))
        elif lst is not None:
            parts.append(para("#KeyTable#", after=240))
        elif note is not None:
            parts.append(para(aliased(note, code), after=720))
        elif sign is not None:
            labels = re.findall(r'<td class="line">(.*?)</td>', sign)
            parts.append(sign_table(aliased(labels[0], code), aliased(labels[1], code)))
    return "".join(parts)


def write_docx(target, body, landscape, code):
    size = '<w:pgSz w:w="16838" w:h="11906" w:orient="landscape"/>' if landscape else '<w:pgSz w:w="11906" w:h="16838"/>'
    document = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
                f'<w:document xmlns:w="{W}"><w:body>{body}<w:sectPr>{size}'
                '<w:pgMar w:top="907" w:right="850" w:bottom="907" w:left="1247" w:header="567" w:footer="567" '
                'w:gutter="0"/></w:sectPr></w:body></w:document>')
    styles = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
              f'<w:styles xmlns:w="{W}"><w:docDefaults><w:rPrDefault><w:rPr>'
              '<w:rFonts w:ascii="Liberation Sans" w:hAnsi="Liberation Sans" w:cs="Liberation Sans"/>'
              f'<w:sz w:val="22"/><w:lang w:val="{"de-DE" if code == "de" else "en-GB"}"/></w:rPr></w:rPrDefault></w:docDefaults></w:styles>')
    types = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
             '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
             '<Default Extension="xml" ContentType="application/xml"/>'
             '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.'
             'wordprocessingml.document.main+xml"/>'
             '<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.'
             'wordprocessingml.styles+xml"/></Types>')
    rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
            'officeDocument" Target="word/document.xml"/></Relationships>')
    document_rels = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
                     '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
                     '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/'
                     'relationships/styles" Target="styles.xml"/></Relationships>')
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in (("[Content_Types].xml", types), ("_rels/.rels", rels),
                           ("word/document.xml", document), ("word/_rels/document.xml.rels", document_rels),
                           ("word/styles.xml", styles)):
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, data.encode("utf-8"))


def main():
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent
    for code in ("de", "en"):
        folder = root / "System" / "Languages" / code / "Templates"
        for name in ("IssueKey", "ReturnKey", "Lost", "ReturnOverview", "HandoverOverview", "List"):
            write_docx(folder / f"{name}.docx", body_of(folder / f"{name}.html", code), name == "List", code)


if __name__ == "__main__":
    main()
