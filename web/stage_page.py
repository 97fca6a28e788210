#!/usr/bin/env python3
"""Makes the page's folder as it is installed and served.

  stage_page.py --version V --html index.html --page-script page.js --out DIR \
                PROGRAM.js PROGRAM.wasm PROGRAM.data

Every part gets one build name, made of the version and the bytes of all the
parts: particle-corvane.BUILD.js, .wasm and .data, and page.BUILD.js. A new
build has new names, so no cache can hand a visitor one part of it and
another of an older build, and the parts can be cached for good; index.html,
the one file with a fixed name, names them (with their sizes) and must be
revalidated on each visit.

Each part also ends with its own mark, "particle-corvane VERSION BUILD" and a
newline (in the .js a comment, in the .wasm a custom section, after the data
in the .data), so that the page tells a whole part of another build, which a
misconfigured server or cache can still hand out, from a damaged one, which
has lost its end or its bytes.

The same inputs give the same bytes."""
import argparse
import hashlib
import os
import shutil


def leb128(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def wasm_custom_section(name, payload):
    content = leb128(len(name)) + name + payload
    return b"\x00" + leb128(len(content)) + content


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--version", required=True)
    parser.add_argument("--html", required=True)
    parser.add_argument("--page-script", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("program", nargs=3, metavar="PROGRAM.js PROGRAM.wasm PROGRAM.data")
    args = parser.parse_args()

    parts = [open(path, "rb").read() for path in args.program]
    page_script = open(args.page_script, "rb").read()
    summary = " ".join([args.version] + [hashlib.sha256(b).hexdigest()
                                          for b in parts + [page_script]])
    build = hashlib.sha256(summary.encode()).hexdigest()[:16]

    mark = f"particle-corvane {args.version} {build}\n".encode()
    script, wasm, data = parts
    script += b"\n// " + mark
    name, _, payload = mark.partition(b" ")
    wasm += wasm_custom_section(name, b" " + payload)
    data += mark

    stem = os.path.splitext(os.path.basename(args.program[0]))[0]
    named = [(f"{stem}.{build}.data", data), (f"{stem}.{build}.wasm", wasm),
             (f"{stem}.{build}.js", script), (f"page.{build}.js", page_script)]
    html = open(args.html, encoding="utf-8").read()
    for key, value in {"@VERSION@": args.version, "@BUILD@": build,
                       "@PAGE_SCRIPT@": named[3][0],
                       "@PARTS@": " ".join(f"{n} {len(b)}" for n, b in named[:3])}.items():
        html = html.replace(key, value)

    # Each file whole or not at all, index.html, which names the rest, last:
    # whatever serves or installs the folder meanwhile sees one build or the
    # other. Then the parts of an earlier build go: they are not installed with these.
    os.makedirs(args.out, exist_ok=True)
    files = named + [("index.html", html.encode("utf-8"))]
    for file_name, content in files:
        temporary = os.path.join(args.out, f".{file_name}.staging")
        with open(temporary, "wb") as out:
            out.write(content)
        os.replace(temporary, os.path.join(args.out, file_name))
    kept = {file_name for file_name, _ in files}
    for entry in os.scandir(args.out):
        if entry.name not in kept:
            if entry.is_dir(follow_symlinks=False):
                shutil.rmtree(entry.path)
            else:
                os.remove(entry.path)


if __name__ == "__main__":
    main()
