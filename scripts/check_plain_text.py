#!/usr/bin/env python3
"""Checks that no text of the client can be read as rich text by accident.

Server data and what people type (sample codes, names, pest names, messages)
are shown as plain text. Qt reads a label's, a tooltip's or a text view's
text as HTML when it looks like HTML, and `<img src="/dev/zero">` in a sample
code then makes the label read that file for ever. So:

  - every label is a PlainLabel (ui/widgets/common/plain_label.h), whose
    format is Qt::PlainText; `new QLabel`, a QLabel by value, a class derived
    from QLabel or a QLabel constructor call anywhere else is refused;
  - no text format other than Qt::PlainText is set, anywhere;
  - tooltips go through the application's one filter (PlainToolTips):
    QToolTip::showText and per-tab tooltips are refused;
  - widgets and calls that read text as rich text are refused: QTextEdit,
    QTextBrowser, QMessageBox, QErrorMessage, QProgressDialog, QInputDialog,
    QGraphicsTextItem, QStaticText, QWhatsThis, setHtml, insertHtml,
    fromHtml, setMarkdown, setWhatsThis.

A line may carry the marker `plain-text-check: allow (<reason>)` for a text
the program writes itself; the reason is required.

Usage: check_plain_text.py [SRC]       check the sources (default: ../src)
       check_plain_text.py --self-test  show that each rule catches its case
Prints every offence as file:line: rule and exits 1 when there is one.
"""
import os
import re
import sys
import tempfile

# Files that make the plain labels and tooltips themselves.
OWN = {"ui/widgets/common/plain_label.h", "ui/widgets/common/plain_label.cpp"}

RULES = [
    (re.compile(r"\bnew\s+QLabel\b"), "a QLabel made directly: use PlainLabel"),
    (re.compile(r"(?<![\w:<*&])QLabel\s*[({]"), "a QLabel constructed directly: use PlainLabel"),
    (re.compile(r"(?<![\w:<])QLabel\s+\w+\s*[({;=]"), "a QLabel by value: use PlainLabel"),
    (re.compile(r"\b(public|protected|private)\s+QLabel\b"), "a class derived from QLabel: derive from PlainLabel"),
    (re.compile(r"\bQt::(RichText|AutoText|MarkdownText)\b"), "a text format other than Qt::PlainText"),
    (re.compile(r"\bQToolTip::showText\b"), "a tooltip shown directly: PlainToolTips shows them"),
    (re.compile(r"\bsetTabToolTip\b"), "a tab tooltip, which Qt reads as rich text"),
    (re.compile(r"\b(QTextEdit|QTextBrowser|QMessageBox|QErrorMessage|QProgressDialog|QInputDialog|"
                r"QGraphicsTextItem|QStaticText|QWhatsThis)\b"),
     "a class that reads its text as rich text"),
    (re.compile(r"\b(setHtml|insertHtml|fromHtml|setMarkdown|setWhatsThis)\s*\("), "text read as HTML"),
]

ALLOW = re.compile(r"plain-text-check:\s*allow\s*\(\s*\S[^)]*\)")
COMMENT = re.compile(r"//.*$")


RAW_STRING = re.compile(r'R"([^(\s]*)\((.*?)\)\1"', re.DOTALL)


def offences(text):
    # Raw string literals (style sheets) are texts: blanked, lines kept.
    text = RAW_STRING.sub(lambda m: '""' + "\n" * m.group(0).count("\n"), text)
    found = []
    in_block = False
    for number, raw in enumerate(text.splitlines(), 1):
        if ALLOW.search(raw):
            continue
        line = raw
        # Comments explain; they do not make labels.
        if in_block:
            if "*/" not in line:
                continue
            line = line.split("*/", 1)[1]
            in_block = False
        while "/*" in line:
            before, after = line.split("/*", 1)
            if "*/" in after:
                line = before + after.split("*/", 1)[1]
            else:
                line = before
                in_block = True
        line = COMMENT.sub("", line)
        line = re.sub(r'"(?:\\.|[^"\\])*"', '""', line)  # string literals are texts, not code
        for pattern, rule in RULES:
            if pattern.search(line):
                found.append((number, rule))
                break
    return found


def check(src):
    problems = []
    for root, _dirs, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            if rel in OWN:
                continue
            with open(full, encoding="utf-8") as f:
                for number, rule in offences(f.read()):
                    problems.append(f"{rel}:{number}: {rule}")
    for p in sorted(problems):
        print(p)
    if problems:
        print(f"{len(problems)} place(s) where a text could be read as rich text "
              "(see ui/widgets/common/plain_label.h)")
        return 1
    print("every label, tooltip and text view shows plain text")
    return 0


# Each case: a line that must be refused, or (None-prefixed) one that must pass.
SELF_TEST = [
    ("refused", "auto *l = new QLabel(record.kode, this);"),
    ("refused", "m_title = new QLabel;"),
    ("refused", "Badge::Badge(QWidget *parent) : QLabel(parent) {}"),
    ("refused", "QLabel caption(text);"),
    ("refused", "QLabel caption;"),
    ("refused", "class Badge : public QLabel"),
    ("refused", "label->setTextFormat(Qt::RichText);"),
    ("refused", "label->setTextFormat(Qt::AutoText);"),
    ("refused", "QToolTip::showText(pos, record.kode);"),
    ("refused", "tabs->setTabToolTip(0, name);"),
    ("refused", "auto *view = new QTextBrowser(this);"),
    ("refused", "QMessageBox::warning(this, title, message);"),
    ("refused", "document.setHtml(body);"),
    ("refused", "auto *p = new QProgressDialog(text, cancel, 0, 10, this);"),
    ("passes", "auto *l = new PlainLabel(record.kode, this);"),
    ("passes", "QLabel *value = findChild<QLabel *>(name);"),
    ("passes", "QPointer<QLabel> failure(label);"),
    ("passes", "return {0, QLabel::minimumSizeHint().height()};"),
    ("passes", "label->setTextFormat(Qt::PlainText);"),
    ("passes", "QStringLiteral(\"QLabel[role=title] { font-size: 20px; }\")"),
    ("passes", "// A QLabel made with new QLabel would guess rich text."),
    ("passes", "QString s = QStringLiteral(R\"(\nQFrame > QLabel { color: red; }\nQTextEdit { }\n)\");"),
    ("passes", "label->setTextFormat(Qt::RichText); // plain-text-check: allow (the program's own help text)"),
    ("refused", "label->setTextFormat(Qt::RichText); // plain-text-check: allow ()"),
]


def self_test():
    failures = []
    for expected, line in SELF_TEST:
        got = "refused" if offences(line) else "passes"
        if got != expected:
            failures.append(f"expected {expected}, {got}: {line}")
    # And through the file walk, with the plain label's own files exempt.
    with tempfile.TemporaryDirectory() as src:
        os.makedirs(os.path.join(src, "ui", "widgets", "common"))
        with open(os.path.join(src, "ui", "widgets", "common", "plain_label.cpp"), "w") as f:
            f.write("PlainLabel::PlainLabel(QWidget *parent) : QLabel(parent) {}\n")
        with open(os.path.join(src, "ui", "page.cpp"), "w") as f:
            f.write("void f()\n{\n    auto *l = new QLabel(name);\n}\n")
        if check(src) != 1:
            failures.append("a source tree with new QLabel passed")
        os.remove(os.path.join(src, "ui", "page.cpp"))
        if check(src) != 0:
            failures.append("the plain label's own files were refused")
    for f in failures:
        print("self-test: " + f)
    print(f"self-test: {len(SELF_TEST) + 2 - len(failures)} of {len(SELF_TEST) + 2} cases as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--self-test":
        sys.exit(self_test())
    sys.exit(check(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")))
