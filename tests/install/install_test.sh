#!/usr/bin/env bash
# The installed tree as a C user and a Python user meet it. Five steps, each one ctest test:
#
#   install_test.sh install BUILD_DIR PREFIX LIBDIR   cmake --install, then check what it put in place
#   install_test.sh cmake PREFIX SOURCE WORK          build the consumer with find_package(kt) and run it
#   install_test.sh pkgconfig PREFIX SOURCE WORK      build the consumer with pkg-config and run it
#   install_test.sh python PREFIX PYTHONDIR PYTHON WORK   run the installed ktstat and package kt
#   install_test.sh standalone BUILD_DIR SOURCE_DIR LIBDIR WORK
#                     install into a scratch prefix outside both trees and use it without them
#
# The consumer and ktstat run against their own simulated machine in WORK,
# the default Vantix 720q.
set -euo pipefail

fail() { echo "install_test: $*" >&2; exit 1; }

# The dynamic section entries of an ELF file: "SONAME libzant.so.0" and the like.
dynamic() { readelf -d "$1" | sed -n 's/.*(\([A-Z]*\)).*\[\(.*\)\]$/\1 \2/p'; }

check_installed() { # build_dir prefix libdir
    local build=$1 prefix=$2 libdir=$3
    rm -rf "$prefix"
    cmake --install "$build" --prefix "$prefix" >/dev/null
    for f in include/kt/zant.h include/kt/obx.h "$libdir/cmake/kt/ktConfig.cmake" \
             "$libdir/cmake/kt/ktConfigVersion.cmake"; do
        [[ -f $prefix/$f ]] || fail "$f was not installed"
    done
    for p in ktsim Tarnwick Quillon; do
        [[ -x $prefix/bin/$p ]] || fail "bin/$p was not installed"
    done
    check_library "$prefix/$libdir" zant
    check_library "$prefix/$libdir" obx
}

# lib<name>.so -> lib<name>.so.MAJOR -> lib<name>.so.MAJOR.MINOR.PATCH, named by
# its SONAME, exporting only the library's own functions.
check_library() { # libdir name
    local dir=$1 name=$2
    local lib=$dir/lib$name.so
    [[ -L $lib ]] || fail "lib$name.so is not the development link"
    local soname
    soname=$(dynamic "$lib" | sed -n 's/^SONAME //p')
    [[ $soname =~ ^lib$name\.so\.[0-9]+$ ]] || fail "lib$name.so has SONAME '$soname'"
    [[ -L $dir/$soname ]] || fail "no $soname link"
    [[ $(readlink -f "$lib") =~ /lib$name\.so\.[0-9]+\.[0-9]+\.[0-9]+$ ]] \
        || fail "lib$name.so leads to $(readlink -f "$lib"), not a versioned file"
    local foreign
    foreign=$(nm -D --defined-only "$lib" | awk -v own="^$name" '$3 !~ own {print $3}')
    [[ -z $foreign ]] || fail "lib$name.so exports more than its functions: $foreign"
    [[ -f $dir/pkgconfig/$name.pc ]] || fail "pkgconfig/$name.pc was not installed"
}

run_consumer() { # program work
    local out
    out=$(KTSIM_HOME=$2/home "$1") || fail "the consumer failed"
    [[ $out == "device 0x508 with 4 chips; video processor present" ]] || fail "the consumer printed '$out'"
    local name
    for name in zant obx; do
        dynamic "$1" | grep -qx "NEEDED lib$name\\.so\\.[0-9]*" \
            || fail "the consumer does not need lib$name by its SONAME"
    done
}

build_with_cmake() { # prefix source work
    local prefix=$1 source=$2 work=$3
    rm -rf "$work" && mkdir -p "$work"
    cmake -S "$source" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
    cmake --build "$work/build" >/dev/null
    # The imported target carries the library's place: no search path needed.
    run_consumer "$work/build/consumer" "$work"
}

build_with_pkgconfig() { # prefix source work
    local prefix=$1 source=$2 work=$3
    rm -rf "$work" && mkdir -p "$work"
    local pcdir
    pcdir=$(dirname "$(find "$prefix" -name zant.pc -print -quit)")
    local flags
    flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs zant obx) || fail "pkg-config does not know zant and obx"
    # shellcheck disable=SC2086 # the flags are words
    ${CC:-cc} -Wall -Wextra -Werror -o "$work/consumer" "$source/consumer.c" $flags
    LD_LIBRARY_PATH=$(PKG_CONFIG_PATH=$pcdir pkg-config --variable=libdir zant) \
        run_consumer "$work/consumer" "$work"
}

# The installed modules, package and ktstat, from outside the build tree.
check_python() { # prefix pythondir python work
    local prefix=$1 site=$2 python=$3 work=$4
    [[ $site == /* ]] || site=$prefix/$site
    rm -rf "$work" && mkdir -p "$work"
    for f in _zant.pyi kt/__init__.py kt/ktstat.schema.json kt/py.typed; do
        [[ -f $site/$f ]] || fail "$f was not installed in $site"
    done
    compgen -G "$site/_zant.*.so" >/dev/null || fail "_zant was not installed in $site"
    [[ -x $prefix/bin/ktstat ]] || fail "bin/ktstat was not installed"
    local module
    for module in "$site"/kt/*.py; do
        module=$(basename "$module" .py)
        compgen -G "$site/kt/__pycache__/$module.*.pyc" >/dev/null || fail "kt/$module.py was not compiled"
    done
    cd "$work"
    # Only the installed tree: the build's copies are not on the path.
    local places
    places=$(PYTHONPATH=$site "$python" -c 'import _zant, kt.ktstat; print(_zant.__file__, kt.ktstat.__file__)')
    [[ $places == "$site/_zant."*" $site/kt/ktstat.py" ]] || fail "python loads $places"
    local json answer
    json=$(PYTHONPATH=$site KTSIM_HOME=$work/home "$prefix/bin/ktstat" --json) || fail "ktstat --json failed"
    answer=$(printf '%s' "$json" | "$python" -c \
        'import json, sys; board = json.load(sys.stdin)["board"]; print(board["model"], board["chips"])')
    [[ $answer == "Vantix 720q 4" ]] || fail "ktstat --json says '$answer'"
    # ktstat finds the package from its own place too.
    answer=$(env -u PYTHONPATH KTSIM_HOME="$work/home" "$prefix/bin/ktstat" --query board.chips --format csv,noheader) \
        || fail "ktstat without PYTHONPATH failed"
    [[ $answer == 4 ]] || fail "ktstat without PYTHONPATH says '$answer'"
}

# Nothing installed names the build or source tree, and a machine made by the
# installed ktsim links the installed Tarnwick, so genlock changes through the
# installed library and ktstat are whole (the cleanup program ran).
check_standalone() { # build_dir source_dir libdir work
    local build=$1 source=$2 libdir=$3 work=$4
    scratch=$(mktemp -d /tmp/kt-installed.XXXXXX)
    trap 'rm -rf "$scratch"' EXIT
    local prefix=$scratch
    cmake --install "$build" --prefix "$prefix" >/dev/null
    local file named=()
    while IFS= read -r -d '' file; do
        strings -a "$file" | grep -qF -e "$build" -e "$source" && named+=("${file#"$prefix"/}")
    done < <(find "$prefix" -type f -print0)
    ((${#named[@]} == 0)) || fail "installed files name the build or source tree: ${named[*]}"
    rm -rf "$work" && mkdir -p "$work"
    cd "$work"
    # Only the installed tree: no setting, no search path into the build.
    local run=(env -u KTSIM_CLEANUP_PROGRAM -u PYTHONPATH -u LD_LIBRARY_PATH KTSIM_HOME="$work/home"
               PATH="$prefix/bin:/usr/bin:/bin")
    "${run[@]}" ktsim init --preset 720q >/dev/null || fail "the installed ktsim could not make a machine"
    local link="$work/home/Program Files/Brenmoor/Corvalt/ktControl/Server/Tarnwick.exe"
    [[ $(readlink "$link") == "$(realpath "$prefix/bin/Tarnwick")" ]] \
        || fail "the machine links '$(readlink "$link")', not the installed Tarnwick"
    local out rc=0
    out=$("${run[@]}" ktstat set genlock slave 2>&1) || rc=$?
    [[ $rc -eq 0 ]] || fail "the installed ktstat's genlock change exited $rc: $out"
    out=$("${run[@]}" python3 -c '
import ctypes, sys
zant = ctypes.CDLL(sys.argv[1])
zant.zantInit.restype = ctypes.c_void_p
context = ctypes.c_void_p(zant.zantInit())
result = zant.zantSetGenlockMode(context, 1)  # master
mode = ctypes.c_uint32()
zant.zantGetGenlockMode(context, ctypes.byref(mode))
zant.zantTakedown(context)
print(result, mode.value)' "$prefix/$libdir/libzant.so.0") || fail "the installed library failed: $out"
    [[ $out == "0 1" ]] || fail "the installed library's genlock change answered '$out' (result, mode)"
    out=$("${run[@]}" ktstat --query sync.genlock_mode --format csv,noheader) \
        || fail "the installed ktstat could not read the mode"
    [[ $out == master ]] || fail "the genlock mode is '$out' after the changes"
}

case "${1:-}" in
    install) check_installed "$2" "$3" "$4" ;;
    cmake) build_with_cmake "$2" "$3" "$4" ;;
    pkgconfig) build_with_pkgconfig "$2" "$3" "$4" ;;
    python) check_python "$2" "$3" "$4" "$5" ;;
    standalone) check_standalone "$2" "$3" "$4" "$5" ;;
    *) sed -n '2,12p' "$0" >&2; exit 2 ;;
esac
