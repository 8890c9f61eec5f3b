"""The command line: "--version" and "--help" answer at once and exit without reading standard
input; any other argument leaves the engine reading UCI commands as it does without one. The
manual page names every option that "uci" announces and every word of "debug"."""
import os
import re
import shutil
import subprocess

from uci_engine import DATA, Engine, main, skip

MANUAL = os.path.join(DATA, "..", "..", "docs", "quorvane.6")


def run(binary, *args):
    # Standard input stays open: an engine that read it would hang and time out here.
    p = subprocess.Popen([binary, *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    try:
        out, err = p.communicate(timeout=10)
    finally:
        if p.poll() is None:
            p.kill()
    return p.returncode, out, err


def uci_lines(binary, *args):
    engine = Engine(binary, argv=[binary, *args])
    try:
        engine.send("uci")
        return engine.read_until(lambda l: l == "uciok")
    finally:
        engine.close()


def test_version_and_help_answer_and_exit(binary):
    status, out, err = run(binary, "--version")
    assert (status, err) == (0, ""), (status, err)
    assert "id name " + out.rstrip("\n") in uci_lines(binary), out
    status, out, err = run(binary, "--help")
    assert (status, err) == (0, ""), (status, err)
    assert out.startswith("Usage: quorvane [bench | --version | --help]\n"), out
    for word in ("bench", "--version", "--help", "quorvane(6)"):
        assert word in out, word


def test_other_arguments_are_ignored(binary):
    for args in (("--verbose",), ("uci", "extra"), ("-h",)):
        assert uci_lines(binary, *args) == uci_lines(binary), args


def manual_items():
    """The tags of the manual's items (the line after each .TP) as a reader sees them: without
    the macro, the quotes, the font escapes and the backslash of a minus."""
    with open(MANUAL) as f:
        lines = f.read().splitlines()
    tags = []
    for tag in (lines[i + 1] for i, l in enumerate(lines[:-1]) if l == ".TP"):
        tag = re.sub(r"^\.[A-Z]+ ", "", tag)
        tag = re.sub(r"\\f[BIRP]", "", tag).replace("\\-", "-").replace('"', "")
        tags.append(" ".join(tag.split()))
    return tags


def test_manual_names_every_option_and_debug_word(binary):
    tags = manual_items()
    options = [re.match(r"option name (.+?) type ", l).group(1)
               for l in uci_lines(binary) if l.startswith("option name ")]
    assert options, "uci announced no option"
    named = {name.strip() for tag in tags for name in tag.split(",")}
    missing = [o for o in options if o not in named]
    assert not missing, "docs/quorvane.6 has no item for the options %s" % missing
    engine = Engine(binary)
    try:
        engine.send("debug")
        engine.send("isready")
        syntax = engine.read_until(lambda l: l == "readyok")
    finally:
        engine.close()
    words = set()
    for line in syntax:
        m = re.match(r"info string Sintax: debug (\S+)", line)
        if m:
            words.update(m.group(1).split("|"))
    assert "perft" in words and "dumptree" in words, syntax
    missing = sorted(w for w in words if not any(re.search(r"\bdebug %s\b" % re.escape(w), t) for t in tags))
    assert not missing, "docs/quorvane.6 has no item for debug %s" % missing


def test_manual_formats_without_warnings(binary):
    groff = shutil.which("groff")
    if not groff:
        skip("groff is not installed")
    p = subprocess.run([groff, "-man", "-t", "-ww", "-z", "-Tutf8", MANUAL], capture_output=True,
                       text=True, timeout=60)
    assert p.returncode == 0 and p.stderr == "", p.stderr


if __name__ == "__main__":
    main([test_version_and_help_answer_and_exit, test_other_arguments_are_ignored,
          test_manual_names_every_option_and_debug_word, test_manual_formats_without_warnings])
