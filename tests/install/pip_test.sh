#!/usr/bin/env bash
# `pip install .` as a Python user runs it: a fresh virtual environment that
# sees the system's packages (Debian's setuptools and wheel build it, offline:
# no package index is asked), the sources copied without their build trees,
# then the package kt, _zant, _obx and ktstat used from the environment alone.
#
#   pip_test.sh SOURCE WORK PYTHON
set -euo pipefail

fail() { echo "pip_test: $*" >&2; exit 1; }

source=$1 work=$2 python=$3
rm -rf "$work"
mkdir -p "$work/src" "$work/elsewhere"
tar -C "$source" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$work/src" -xf -

"$python" -m venv --system-site-packages "$work/venv"
venv_python=$work/venv/bin/python
"$venv_python" -m pip install --no-build-isolation --no-index --no-deps --quiet "$work/src" \
    || fail "pip install failed"

# From a folder of its own, so that nothing is found in the sources.
cd "$work/elsewhere"
export KTSIM_HOME=$work/home
unset PYTHONPATH
"$venv_python" - "$work/venv" <<'PY' || fail "the installed package does not work"
import inspect, os, sys
import _obx, _zant, kt
venv = os.path.realpath(sys.argv[1])
for module in (kt, _zant, _obx):
    assert os.path.realpath(module.__file__).startswith(venv + os.sep), module.__file__
assert os.path.isfile(os.path.join(os.path.dirname(_zant.__file__), "_zant.pyi"))
assert str(inspect.signature(_zant.zantSetGenlockMode)) == "(ctx, value, /)"
with kt.open() as board:
    assert board.num_chips > 0
PY
"$work/venv/bin/ktstat" --version | grep -qx "ktstat $("$venv_python" -c 'import kt; print(kt.__version__)')" \
    || fail "ktstat --version does not name the package's version"
"$work/venv/bin/ktstat" >/dev/null || fail "ktstat did not show the board"
echo "pip_test: kt, _zant, _obx and ktstat work from the virtual environment"
