"""Which way the includes of src/ run between folders.

The library (src/kt/) reaches the system only through the seam (src/seam/),
the backends (src/platform/) implement the seam, and no two folders include
each other, directly or round a loop. Each file's folder is its unit: a
folder of the sim (src/platform/sim/driver/), of the library
(src/kt/zant/), a backend's folder, the seam.
"""
import os
import re
from collections import defaultdict

import pytest

SOURCE = os.path.join(os.path.dirname(__file__), "..", "..", "src")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def source_files():
    for folder, _, names in os.walk(SOURCE):
        for name in names:
            if name.endswith((".h", ".cpp", ".c")):
                yield os.path.relpath(os.path.join(folder, name), SOURCE)


def resolve(including, included):
    """The path below src/ of an include, as the build's search paths find it:
    beside the including file first, then from src/."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), included))
    if os.path.exists(os.path.join(SOURCE, beside)):
        return beside
    if os.path.exists(os.path.join(SOURCE, included)):
        return os.path.normpath(included)
    return None  # the public header or a system one: outside src/


def folder_graph(files):
    """{folder: {folder it includes from: [an include that shows it]}}."""
    graph = defaultdict(dict)
    for path in files:
        with open(os.path.join(SOURCE, path), encoding="utf-8") as source:
            text = source.read()
        for included in INCLUDE.findall(text):
            target = resolve(path, included)
            if target is None:
                continue
            here, there = os.path.dirname(path), os.path.dirname(target)
            if here != there:
                graph[here].setdefault(there, f"{path} includes {included}")
    return graph


def a_loop(graph):
    """One loop of folders as a list, or None when the graph has none."""
    state = {}

    def visit(folder, trail):
        state[folder] = "open"
        for other in sorted(graph.get(folder, {})):
            if state.get(other) == "open":
                return trail[trail.index(other):] + [other]
            if other not in state:
                loop = visit(other, trail + [other])
                if loop:
                    return loop
        state[folder] = "done"
        return None

    for folder in sorted(graph):
        if folder not in state:
            loop = visit(folder, [folder])
            if loop:
                return loop
    return None


@pytest.fixture(scope="module")
def graph():
    return folder_graph(list(source_files()))


def test_the_library_never_includes_a_backend(graph):
    reaches_up = [why for folder, targets in graph.items() if folder.startswith("kt")
                  for target, why in targets.items() if target.startswith("platform")]
    assert reaches_up == []


def test_the_seam_includes_nothing_above_it(graph):
    assert {target: why for target, why in graph.get("seam", {}).items()} == {}


def test_no_loop_between_folders(graph):
    loop = a_loop(graph)
    assert loop is None, " -> ".join(loop) + "\n" + "\n".join(
        graph[a][b] for a, b in zip(loop, loop[1:]))


@pytest.mark.parametrize("edges, loop", [
    ({"a": {"b": ""}, "b": {"c": ""}}, None),
    ({"a": {"b": ""}, "b": {"a": ""}}, ["a", "b", "a"]),
    ({"a": {"b": ""}, "b": {"c": ""}, "c": {"a": ""}}, ["a", "b", "c", "a"]),
    ({"a": {"b": "", "c": ""}, "c": {"b": ""}}, None),
])
def test_a_loop_is_found_exactly_when_there_is_one(edges, loop):
    assert a_loop(edges) == loop
