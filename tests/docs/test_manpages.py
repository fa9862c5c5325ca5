"""Each manual page says what the program's --help says: the same options,
and for ktsim and ktstat every command the help lists."""
import re
import subprocess

import pytest

from conftest import MAN_DIR, PROGRAMS

# An option where it is named: "-q", "--watch", "--opt" in "--opt=value";
# not the dash inside a word ("non-loopback") or before a number.
OPTION = re.compile(r"(?<![\w-])--?[A-Za-z][\w-]*")


def run_help(*words):
    done = subprocess.run(list(words), capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout


def roff_text(name):
    """The page's text without roff's escapes and macros' names."""
    text = (MAN_DIR / f"{name}.1").read_text()
    text = re.sub(r"\\f[BIRP]", "", text).replace("\\-", "-").replace("\\&", "")
    text = text.replace("\\e", "\\")
    return "\n".join(line for line in text.splitlines() if not re.match(r"\.(?!SS )\w+", line))


def sections(text):
    """The command paths of the page's ".SS ktstat set genlock" headings."""
    return [line[4:].split() for line in text.splitlines() if line.startswith(".SS ")]


def help_options(program, path):
    """The options --help names for the program, and for each command path."""
    options = set(OPTION.findall(run_help(program, "--help")))
    for words in path:
        if program.endswith("ktsim"):
            options |= set(OPTION.findall(run_help(program, "help", words[0])))
        else:
            options |= set(OPTION.findall(run_help(program, *words, "--help")))
    return options


def listed_commands(help_text):
    """The command words a help lists: ktsim's below "commands:", argparse's
    below "COMMAND" or "WHAT", each at the start of a line of its own."""
    block = re.search(r"^(?:commands:|  COMMAND|  WHAT)\n((?: .*\n)+)", help_text, re.M)
    if block is None:
        return set()
    return set(re.findall(r"^(?: {2}| {4})([a-z][\w-]*)", block.group(1), re.M))


def children(page, path):
    return {words[len(path)] for words in sections(page)
            if len(words) == len(path) + 1 and words[:-1] == path}


def listed_options(help_text):
    """The options a help lists, one entry a line: "  -l SECONDS, --watch SECONDS"."""
    names = set()
    for line in help_text.splitlines():
        if re.match(r" {1,4}-", line):
            names |= set(OPTION.findall(re.split(r"\s{2,}", line.strip())[0]))
    return names


def described_options(page_part):
    """The options the page describes: the heads of its ".TP" paragraphs."""
    lines = page_part.splitlines()
    return {name for i, line in enumerate(lines[:-1]) if line == ".TP"
            for name in OPTION.findall(lines[i + 1])}


def roff_source(name):
    """The page with its escapes undone but its macros kept."""
    text = (MAN_DIR / f"{name}.1").read_text()
    return re.sub(r"\\f[BIRP]", "", text).replace("\\-", "-").replace("\\&", "")


@pytest.mark.parametrize("name", sorted(PROGRAMS))
def test_the_page_names_every_option_the_help_names(name):
    page = roff_text(name)
    paths = [words[1:] for words in sections(page) if words[0] == name]
    assert set(OPTION.findall(page)) == help_options(PROGRAMS[name], paths)


@pytest.mark.parametrize("name", sorted(PROGRAMS))
def test_the_page_describes_the_options_the_help_lists(name):
    page = roff_source(name).split("\n.SH COMMANDS")[0]  # the program's own, not its commands'
    assert described_options(page) == listed_options(run_help(PROGRAMS[name], "--help"))


def test_the_ktstat_page_describes_the_options_of_every_command():
    page = roff_source("ktstat")
    for part in page.split("\n.SS ")[1:]:
        path = part.splitlines()[0].split()
        listed = listed_options(run_help(PROGRAMS["ktstat"], *path[1:], "--help"))
        assert described_options(part.split("\n.SH ")[0]) == listed - {"-h", "--help"}, path


def test_the_ktsim_page_has_a_section_for_every_command_of_the_help():
    assert children(roff_text("ktsim"), ["ktsim"]) == listed_commands(
        run_help(PROGRAMS["ktsim"], "--help"))


def test_the_ktstat_page_has_a_section_for_every_command_of_every_help():
    page = roff_text("ktstat")
    paths = [["ktstat"]] + sections(page)
    for path in paths:
        listed = listed_commands(run_help(PROGRAMS["ktstat"], *path[1:], "--help"))
        assert children(page, path) == listed, path
    assert ["ktstat", "set", "genlock"] in paths  # the commands of commands are there too


@pytest.mark.parametrize("name", sorted(PROGRAMS))
def test_the_page_names_the_version_of_the_program(name):
    version = run_help(PROGRAMS[name], "--version").split()[-1]
    header = next(line for line in (MAN_DIR / f"{name}.1").read_text().splitlines()
                  if line.startswith(".TH "))
    assert version in header
