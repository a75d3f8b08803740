#!/usr/bin/env python3
"""Compiles and runs every example program of the documentation.

Usage: run_snippets.py LIBRARY INCLUDE_DIR DOCS_DIR CSHARP_BINDING

Every fenced block tagged c, cpp, python (and csharp, where mcs and mono are installed) in the
Markdown files under DOCS_DIR is written to a temporary folder and run; blocks with any other tag
are documentation only. A block whose first line is a comment containing "not a complete program"
is skipped. C is compiled with `cc -std=c99 -Wall -Werror`, C++ with `c++ -std=c++17 -Wall
-Werror`, both against INCLUDE_DIR and LIBRARY; Python blocks run under /usr/bin/python3 with
QUORBEL_LIBRARY set to LIBRARY, and are skipped when numpy is not importable there; C# blocks
are compiled together with the binding source CSHARP_BINDING. A program fails the run when it
does not build or exits non-zero.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

FENCE = re.compile(r"^```\s*([^\s`]*)\s*$")
LANGUAGES = {"c": "c", "cpp": "cpp", "c++": "cpp", "python": "python", "csharp": "csharp",
             "cs": "csharp", "c#": "csharp"}
COMMENT_PREFIXES = ("//", "/*", "#")
PYTHON = "/usr/bin/python3"
TIMEOUT_SECONDS = 300


def extract_blocks(markdown):
    """Yields (tag, first line number, text) for every fenced block of a Markdown file."""
    lines = markdown.read_text(encoding="utf-8").splitlines()
    i = 0
    while i < len(lines):
        opening = FENCE.match(lines[i])
        if not opening:
            i += 1
            continue
        tag, start, body = opening.group(1).lower(), i + 2, []
        i += 1
        while i < len(lines) and not lines[i].startswith("```"):
            body.append(lines[i])
            i += 1
        if i == len(lines):
            raise SystemExit(f"{markdown}:{start - 1}: unterminated code block")
        i += 1
        yield tag, start, "\n".join(body) + "\n"


def is_fragment(text):
    first = text.lstrip().splitlines()[0] if text.strip() else ""
    return first.startswith(COMMENT_PREFIXES) and "not a complete program" in first


def numpy_available():
    if not os.access(PYTHON, os.X_OK):
        return False
    return subprocess.run([PYTHON, "-c", "import numpy"], capture_output=True).returncode == 0


def run(command, env=None, cwd=None):
    """Runs a command; returns None on success, else a message with its output."""
    try:
        done = subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True,
                              timeout=TIMEOUT_SECONDS)
    except subprocess.TimeoutExpired:
        return f"timed out after {TIMEOUT_SECONDS} s: {' '.join(command)}"
    if done.returncode != 0:
        return (f"exit {done.returncode}: {' '.join(command)}\n{done.stdout}{done.stderr}").rstrip()
    return None


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    library = Path(sys.argv[1]).resolve()
    include_dir = Path(sys.argv[2]).resolve()
    docs_dir = Path(sys.argv[3]).resolve()
    csharp_binding = Path(sys.argv[4]).resolve()
    if not library.is_file():
        raise SystemExit(f"no library at {library}")

    work = Path(tempfile.mkdtemp(prefix="quorbel-snippets-"))
    # The library under its link name too, so that -lQuorbel style loaders (mono's DllImport)
    # find it whatever the file is called.
    libdir = work / "lib"
    libdir.mkdir()
    (libdir / "libQuorbel.so").symlink_to(library)
    env = dict(os.environ)
    env["LD_LIBRARY_PATH"] = os.pathsep.join(
        p for p in (str(libdir), str(library.parent), env.get("LD_LIBRARY_PATH", "")) if p)
    env["QUORBEL_LIBRARY"] = str(library)

    have_numpy = numpy_available()
    have_mono = shutil.which("mcs") is not None and shutil.which("mono") is not None
    passed, failed, skipped = 0, 0, 0
    try:
        for markdown in sorted(docs_dir.rglob("*.md")):
            for tag, line, text in extract_blocks(markdown):
                language = LANGUAGES.get(tag)
                if language is None:
                    continue
                name = f"{markdown.relative_to(docs_dir)}:{line} ({tag})"
                if is_fragment(text):
                    print(f"skip {name}: not a complete program")
                    skipped += 1
                    continue
                if language == "python" and not have_numpy:
                    print(f"skip {name}: numpy is not importable by {PYTHON}")
                    skipped += 1
                    continue
                if language == "csharp" and not have_mono:
                    print(f"skip {name}: mcs and mono are not installed")
                    skipped += 1
                    continue
                stem = work / f"snippet{passed + failed + skipped}"
                error = build_and_run(language, text, stem, library, include_dir,
                                      csharp_binding, env)
                if error is None:
                    print(f"ok   {name}")
                    passed += 1
                else:
                    print(f"FAIL {name}\n{error}")
                    failed += 1
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print(f"{passed} passed, {failed} failed, {skipped} skipped")
    if passed + failed == 0:
        print(f"no example program found under {docs_dir}")
        return 1
    return 1 if failed else 0


def build_and_run(language, text, stem, library, include_dir, csharp_binding, env):
    if language in ("c", "cpp"):
        source = stem.with_suffix(".c" if language == "c" else ".cpp")
        source.write_text(text, encoding="utf-8")
        compiler = (["cc", "-std=c99"] if language == "c" else ["c++", "-std=c++17"])
        executable = stem.with_suffix(".out")
        error = run(compiler + ["-Wall", "-Werror", f"-I{include_dir}", str(source), str(library),
                                "-o", str(executable)])
        return error or run([str(executable)], env=env, cwd=stem.parent)
    if language == "python":
        source = stem.with_suffix(".py")
        source.write_text(text, encoding="utf-8")
        return run([PYTHON, str(source)], env=env, cwd=stem.parent)
    source = stem.with_suffix(".cs")
    source.write_text(text, encoding="utf-8")
    executable = stem.with_suffix(".exe")
    error = run(["mcs", "-warnaserror+", f"-out:{executable}", str(csharp_binding), str(source)])
    return error or run(["mono", str(executable)], env=env, cwd=stem.parent)


if __name__ == "__main__":
    sys.exit(main())
