"""The bash completions of ktsim and ktstat, driven as bash drives them:
COMP_WORDS and COMP_CWORD set, the function that `complete -p` names
called, COMPREPLY read."""
import subprocess

import pytest

from conftest import COMPLETION_DIR

DRIVE = r'''
source "$1"; shift
function=$(complete -p "$1" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
[[ -n $function ]] || { echo "no completion function for $1" >&2; exit 1; }
COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
"$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
'''


def complete(*words, cwd=None):
    """The completions of the last word of the command line `words`."""
    program = words[0]
    done = subprocess.run(["bash", "--norc", "-c", DRIVE, "drive",
                           str(COMPLETION_DIR / program), *words],
                          capture_output=True, text=True, timeout=60, cwd=cwd)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    return set(done.stdout.split())


# A command line, its last word being completed, and exactly what it completes to.
CASES = [
    (["ktstat", ""], {"set", "plot", "export", "serve"}),
    (["ktstat", "set", "genlock-"], {"genlock-method"}),
    (["ktstat", "set", "genlock", ""], {"slave", "master", "slave-external"}),
    (["ktstat", "set", "gamma", "--o"], {"--output"}),
    (["ktstat", "set", "gamma", "--output", ""], {"primary", "secondary"}),
    (["ktstat", "plot", "sensors", "--i"], {"--interval"}),
    (["ktstat", "--watch", ""], set()),  # a number, not a command
    (["ktstat", "-i", "set", "se"], {"set", "serve"}),  # -i's value is no command
    (["ktstat", "--dis"], {"--display"}),
    (["ktsim", "re"], {"reg"}),
    (["ktsim", "reg", ""], {"get", "set", "list", "delete"}),
    (["ktsim", "init", "--"], {"--preset", "--force", "--json", "--help"}),
    (["ktsim", "bus", "join", "--"], {"--interval", "--once", "--json", "--help"}),
    (["ktsim", "--home", "/nowhere", "t"], {"trace", "timing"}),
    (["ktsim", "--"], {"--home", "--json", "--version", "--help"}),
]


@pytest.mark.parametrize("words,expected", CASES, ids=[" ".join(c[0]) for c in CASES])
def test_completes(words, expected):
    assert complete(*words) == expected


@pytest.mark.parametrize("words", [["ktstat", "plot", "gamma", "-o", "pl"],
                                   ["ktstat", "plot", "sensors", "--out", "pl"]])
def test_a_file_option_completes_file_names(tmp_path, words):
    (tmp_path / "plot.png").write_text("")
    (tmp_path / "other.png").write_text("")
    assert complete(*words, cwd=tmp_path) == {"plot.png"}


def test_a_folder_option_completes_folder_names(tmp_path):
    (tmp_path / "home-a").mkdir()
    (tmp_path / "home-file").write_text("")
    assert complete("ktsim", "--home", "home", cwd=tmp_path) == {"home-a"}
