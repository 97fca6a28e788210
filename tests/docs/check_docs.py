#!/usr/bin/python3
"""Checks that the project's documents name only what exists.

    tests/docs/check_docs.py [--root DIR] [DOCUMENT...]
    tests/docs/check_docs.py --self-test

Reads README.md and docs/*.md (or the documents named) and complains, one line
each as "FILE:LINE: ...", about every name that does not exist in the checkout:
a file or folder of the tree (in a code span, a code block or a link), a link's
heading in another document, a step of ./test.sh (its ALL_STEPS), a CMake preset
(CMakePresets.json), a CTest label (the LABELS of the tests' CMakeLists.txt
files) or a command-line option of the demo, run.sh, package.sh or
tools/on_debian.sh. Exits 1 when it complained, 0 otherwise. Needs no build.

--self-test runs the check over a scratch document that names things that do
not exist, and fails unless each of them is reported.
"""

import argparse
import glob
import json
import os
import re
import sys
import tempfile
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# Names a document may give in a code span that exist only once something has
# run: what the build, the program or the tests make. Anything under a build
# folder (build*/) or the caches is left alone without being listed here.
MADE_AT_RUN_TIME = {
    "particle-corvane.js", "stdout.txt", "stderr.txt", "README.txt", "LICENSE.txt",
    "SDL-LICENSE.txt", "SHA256SUMS", "ThisRun.log",
}
# File name endings of the tree's own sources; a bare name ending so (no folder)
# must be the name of some file of the tree.
SOURCE_ENDINGS = (".sh", ".py", ".cpp", ".h", ".cmake", ".mjs", ".js", ".nsi", ".json", ".in")
# Commands whose options are checked, and where each one's options are read.
COMMANDS = ("particle-corvane", "particle-corvane.exe", "./run.sh", "./package.sh",
            "./test.sh", "tools/on_debian.sh")


class Facts:
    """What the checkout holds: the names a document may use."""

    def __init__(self, root):
        self.root = root
        self.steps = self._steps()
        presets = self._read_json("CMakePresets.json")
        self.presets = {
            kind: {p["name"] for p in presets.get(kind, []) if not p.get("hidden")}
            for kind in ("configurePresets", "buildPresets", "testPresets")
        }
        self.labels = self._labels()
        self.options = {
            "particle-corvane": self._demo_options(),
            "./run.sh": self._case_options("run.sh"),
            "./package.sh": self._case_options("package.sh"),
            "./test.sh": set(),
            "tools/on_debian.sh": self._case_options("tools/on_debian.sh"),
        }
        self.options["particle-corvane.exe"] = self.options["particle-corvane"]
        self.top = {name for name in os.listdir(root)
                    if not name.startswith("build") and name not in ("node_modules", ".git")}
        self.basenames = set()
        for folder, dirs, files in os.walk(root):
            rel = os.path.relpath(folder, root)
            if rel != "." and rel.split(os.sep)[0] not in self.top:
                dirs[:] = []
                continue
            dirs[:] = [d for d in dirs if d != ".git"]
            self.basenames.update(files)

    def _read(self, path):
        with open(os.path.join(self.root, path), encoding="utf-8") as f:
            return f.read()

    def _read_json(self, path):
        return json.loads(self._read(path))

    def _steps(self):
        match = re.search(r"^ALL_STEPS=\(([^)]*)\)", self._read("test.sh"), re.M)
        if not match:
            raise SystemExit("check_docs.py: test.sh has no ALL_STEPS=(...) line to read")
        return set(match.group(1).split())

    def _labels(self):
        labels = set()
        files = glob.glob(os.path.join(self.root, "tests", "**", "CMakeLists.txt"), recursive=True)
        files += glob.glob(os.path.join(self.root, "fuzz", "CMakeLists.txt"))
        for path in files:
            with open(path, encoding="utf-8") as f:
                text = re.sub(r"#.*", "", f.read())
            for match in re.finditer(r"\bLABELS\s+((?:[a-z][a-z0-9_.-]*\s*)+)", text):
                labels.update(match.group(1).split())
            # Labels given through a list variable: set(block_labels browser).
            for match in re.finditer(r"\bset\(\s*\w*labels\s+((?:[a-z][a-z0-9_.-]*\s*)+)\)", text):
                labels.update(match.group(1).split())
        if not labels:
            raise SystemExit("check_docs.py: no LABELS found in the tests' CMakeLists.txt files")
        return labels

    def _case_options(self, script):
        """The options a script's case patterns accept, as `1:--web)` or
        `1:--web | 1:--arm64)`."""
        options = set()
        for pattern in re.findall(r"^\s*([^()\n]*)\)", self._read(script), re.M):
            for alternative in pattern.split("|"):
                match = re.fullmatch(r"\s*(?:[^:\s]*:)?(--?[a-z][a-z0-9-]*)\s*", alternative)
                if match:
                    options.add(match.group(1))
        return options

    def _demo_options(self):
        """The demo's options: the arguments the command line is compared with."""
        options = set()
        for path in ["src/arguments.cpp"] + glob.glob(os.path.join(self.root, "src", "platform", "*.cpp")):
            text = self._read(os.path.relpath(path, self.root) if os.path.isabs(path) else path)
            options.update(re.findall(r'Is\(\w+(?:\[\w+\])?, "([^"]+)"\)', text))
            options.update(re.findall(r'strcmp\(argument, "([^"]+)"\)', text))
        options.discard("--")
        return options

    def path_exists(self, name):
        """Whether `name`, relative to the checkout's top, names something in it."""
        if any(c in name for c in "*?["):
            return bool(glob.glob(os.path.join(self.root, name)))
        return os.path.lexists(os.path.join(self.root, name))


def slug(heading):
    """The anchor a Markdown heading gets, as the usual renderers make it."""
    text = re.sub(r"[`*_]|\[([^\]]*)\]\([^)]*\)", lambda m: m.group(1) or "", heading).strip().lower()
    kept = "".join(c for c in text
                   if c in " -_" or unicodedata.category(c)[0] in "LN")
    return kept.replace(" ", "-")


def anchors(path):
    found, seen = set(), {}
    in_code = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("```"):
                in_code = not in_code
            match = None if in_code else re.match(r"#{1,6}\s+(.*?)\s*#*\s*$", line)
            if match:
                base = slug(match.group(1))
                count = seen.get(base, 0)
                seen[base] = count + 1
                found.add(base if count == 0 else f"{base}-{count}")
    return found


class Checker:
    def __init__(self, facts):
        self.facts = facts
        self.complaints = []

    def say(self, where, text):
        self.complaints.append(f"{where}: {text}")

    def check_document(self, path):
        shown = os.path.relpath(path, self.facts.root) if path.startswith(self.facts.root) else path
        folder = os.path.dirname(os.path.abspath(path))
        try:
            with open(path, encoding="utf-8") as f:
                lines = f.read().split("\n")
        except (OSError, UnicodeDecodeError) as error:
            self.say(shown, f"cannot be read as UTF-8 text ({error})")
            return
        in_code = False
        table_columns = None  # what each column of the table being read names
        for number, line in enumerate(lines, 1):
            where = f"{shown}:{number}"
            if line.startswith("```"):
                in_code = not in_code
                continue
            if in_code:
                self.check_code(where, line, block=True)
                continue
            for span in re.findall(r"`([^`]+)`", line):
                self.check_code(where, span, block=False)
            for target in re.findall(r"\]\(([^)\s]+)\)", line):
                self.check_link(where, folder, target)
            self.check_prose(where, line)
            table_columns = self.check_table(where, line, table_columns)

    def check_code(self, where, text, block):
        words = [w.strip("\"'(),;:") for w in re.split(r"[\s=]+", text)]
        for word in words:
            self.check_path(where, word)
        self.check_command(where, text)

    def check_path(self, where, word):
        facts = self.facts
        word = word.rstrip(".")
        if not word or word.startswith(("-", "$", "~", "%", "http", "/", "<", ".")) or "..." in word:
            return
        if not re.fullmatch(r"[\w.*/+-]+", word):
            return
        if "/" in word:
            top = word.split("/")[0]
            if top in (".", ".."):
                return
            if top in facts.top and os.path.isdir(os.path.join(facts.root, top)):
                if not facts.path_exists(word.rstrip("/")):
                    self.say(where, f"names {word}, which does not exist")
            return
        if word in facts.top or not word.endswith(SOURCE_ENDINGS) or word in MADE_AT_RUN_TIME:
            return
        if "BUILD" in word or "VERSION" in word or "*" in word:
            return  # a name with a placeholder in it
        if word not in facts.basenames:
            self.say(where, f"names the file {word}, which no folder of the tree holds")

    def check_command(self, where, text):
        for segment in re.split(r"&&|\|\||[;|]", text):
            self.check_one_command(where, segment)

    def check_one_command(self, where, text):
        facts = self.facts
        words = text.split()
        for i, word in enumerate(words):
            if word in COMMANDS:
                for arg in words[i + 1:]:
                    if arg in ("|", "&&", "||", ";", "#", ">", "2>&1") or arg.startswith("#"):
                        break
                    if word == "./test.sh":
                        if re.fullmatch(r"[a-z][a-z0-9-]*", arg) and arg not in facts.steps:
                            self.say(where, f"names the step `{arg}` of ./test.sh, which is not "
                                            f"among its steps ({' '.join(sorted(facts.steps))})")
                    elif word == "tools/on_debian.sh" and not arg.startswith("-"):
                        break  # the command it runs, with options of its own
                    elif arg.startswith("-") and arg not in facts.options[word]:
                        self.say(where, f"gives {word} the option {arg}, which it does not take "
                                        f"(it takes: {' '.join(sorted(facts.options[word])) or 'none'})")
            if word == "--preset" and i + 1 < len(words):
                kind = "configurePresets"
                if "--build" in words[:i]:
                    kind = "buildPresets"
                elif "ctest" in words[:i]:
                    kind = "testPresets"
                self.check_preset(where, words[i + 1], kind)
            if word.startswith("--preset="):
                self.check_preset(where, word.split("=", 1)[1], "configurePresets")
            if word in ("-L", "--label-regex") and i + 1 < len(words):
                self.check_label(where, words[i + 1])

    def check_preset(self, where, name, kind="configurePresets"):
        name = name.strip("\"'`")
        if re.fullmatch(r"[A-Za-z0-9_-]+", name) and name not in self.facts.presets[kind]:
            self.say(where, f"names the preset `{name}`, which CMakePresets.json's {kind} "
                            f"do not hold ({' '.join(sorted(self.facts.presets[kind]))})")

    def check_label(self, where, name):
        name = name.strip("\"'`")
        if re.fullmatch(r"[a-z][a-z0-9_.-]*", name) and name not in self.facts.labels:
            self.say(where, f"names the CTest label `{name}`, which no test has "
                            f"({' '.join(sorted(self.facts.labels))})")

    def check_prose(self, where, line):
        for name in re.findall(r"\b[Tt]he `([a-z][a-z0-9-]*)` step\b", line):
            if name not in self.facts.steps:
                self.say(where, f"names the step `{name}`, which is not among test.sh's steps "
                                f"({' '.join(sorted(self.facts.steps))})")
        for names in re.findall(r"\blabels? ((?:`[^`]+`(?:,\s*|\s+and\s+|\s+or\s+)?)+)", line):
            for name in re.findall(r"`([^`]+)`", names):
                self.check_label(where, name)
        for name in re.findall(r"\bthe `([A-Za-z0-9_-]+)` preset\b", line):
            self.check_preset(where, name)

    def check_table(self, where, line, columns):
        """A table's columns headed Step, Preset (or "Preset and ...") and
        Label(s) (or "CTest labels") name steps, presets and labels."""
        if not line.startswith("|"):
            return None
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if columns is None:
            return [self.column_kind(c) for c in cells]
        if all(set(c) <= set("-: ") for c in cells):
            return columns
        for kind, cell in zip(columns, cells):
            names = re.findall(r"`([^`]+)`", cell)
            if kind == "step":
                for name in names[:1] if names else []:
                    if name not in self.facts.steps:
                        self.say(where, f"lists the step `{name}`, which is not among test.sh's "
                                        f"steps ({' '.join(sorted(self.facts.steps))})")
            elif kind == "preset" and names:
                self.check_preset(where, names[0])
            elif kind == "label":
                for name in names:
                    self.check_label(where, name)
        return columns

    @staticmethod
    def column_kind(heading):
        heading = heading.lower()
        if heading == "step":
            return "step"
        if heading == "preset" or heading.startswith("preset "):
            return "preset"
        if heading in ("label", "labels", "ctest label", "ctest labels"):
            return "label"
        return ""

    def check_link(self, where, folder, target):
        if re.match(r"[a-z]+:", target):
            return
        file_part, _, anchor = target.partition("#")
        path = os.path.normpath(os.path.join(folder, file_part)) if file_part else None
        if path is not None and not os.path.lexists(path):
            self.say(where, f"links to {file_part}, which does not exist")
            return
        if anchor:
            document = path or where.rsplit(":", 1)[0]
            if not os.path.isabs(document):
                document = os.path.join(self.facts.root, document)
            if document.endswith(".md") and anchor not in anchors(document):
                shown = file_part or "this document"
                self.say(where, f"links to the heading #{anchor} of {shown}, which has none of that name")


def default_documents(root):
    return [os.path.join(root, "README.md")] + sorted(glob.glob(os.path.join(root, "docs", "*.md")))


def run(root, documents):
    checker = Checker(Facts(root))
    for document in documents:
        checker.check_document(os.path.abspath(document))
    return checker.complaints


SCRATCH = """# A scratch document

Run `./test.sh release nosuchstep` and see `tests/nosuch/missing_test.sh`.
The `bogus` step, the `nosuchpreset` preset and the label `nolabel`.
`./run.sh --nosuchoption`, `particle-corvane --colour`, `./package.sh --web`.

```sh
cmake --build --preset release -j && ctest --preset nosuchtest -L e2e
```

| Step | What | CTest labels |
|---|---|---|
| `release` | fine | `unit`, `e2e` |
| `madeup` | not a step | `unit`, `nosuchlabel` |

[a missing file](nosuch.md), [a missing heading](#nowhere), [a present one](#a-scratch-document).
"""
EXPECTED = [
    (3, "the step `nosuchstep` of ./test.sh"),
    (3, "names tests/nosuch/missing_test.sh, which does not exist"),
    (4, "the step `bogus`"),
    (4, "the preset `nosuchpreset`"),
    (4, "the CTest label `nolabel`"),
    (5, "./run.sh the option --nosuchoption"),
    (5, "particle-corvane the option --colour"),
    (8, "the preset `nosuchtest`, which CMakePresets.json's testPresets"),
    (14, "lists the step `madeup`"),
    (14, "the CTest label `nosuchlabel`"),
    (16, "links to nosuch.md, which does not exist"),
    (16, "links to the heading #nowhere"),
]


def self_test(root):
    """The check over a scratch document: every planted name must be reported,
    and nothing else."""
    with tempfile.TemporaryDirectory() as scratch:
        document = os.path.join(scratch, "scratch.md")
        with open(document, "w", encoding="utf-8") as f:
            f.write(SCRATCH)
        complaints = run(root, [document])
    failures = []
    for line, words in EXPECTED:
        if not any(c.startswith(f"{document}:{line}: ") and words in c for c in complaints):
            failures.append(f"not reported: line {line}, {words!r}")
    unexpected = [c for c in complaints
                  if not any(c.startswith(f"{document}:{line}: ") and words in c
                             for line, words in EXPECTED)]
    failures += [f"reported, but nothing is wrong there: {c}" for c in unexpected]
    for c in complaints:
        print(c)
    if failures:
        print("\n".join(["check_docs.py --self-test FAILED:"] + failures), file=sys.stderr)
        return 1
    print(f"check_docs.py --self-test: all {len(EXPECTED)} planted faults reported")
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--root", default=ROOT, help="the checkout (default: this one)")
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("documents", nargs="*")
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    if args.self_test:
        return self_test(root)
    documents = args.documents or default_documents(root)
    complaints = run(root, documents)
    for complaint in complaints:
        print(complaint)
    if complaints:
        print(f"check_docs.py: {len(complaints)} name(s) in the documents that do not exist",
              file=sys.stderr)
        return 1
    print(f"check_docs.py: {len(documents)} documents name only what exists")
    return 0


if __name__ == "__main__":
    sys.exit(main())
