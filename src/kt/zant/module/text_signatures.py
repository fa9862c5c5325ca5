"""Writes the text signatures of _zant's functions, as C string literals, from
the module's type stubs: one line `{"name", "name($module, a, b, /)\\n--\\n\\n"},`
per function. The stubs name the parameters; the module carries the same
names in each function's docstring, so help() and inspect.signature show them
and stubtest compares the stubs with what the module really takes.

  text_signatures.py STUBS OUTPUT
"""
import ast
import sys


def signature(function):
    arguments = function.args
    if arguments.args or arguments.vararg or arguments.kwonlyargs or arguments.kwarg:
        raise SystemExit(f"{function.name}: _zant's functions take positional-only "
                         "arguments, closed by '/'")
    names = ["$module"] + [a.arg for a in arguments.posonlyargs] + ["/"]
    return f"{function.name}({', '.join(names)})"


def main(stubs, output):
    with open(stubs, encoding="utf-8") as source:
        tree = ast.parse(source.read(), stubs)
    lines = ["// Made from _zant.pyi by text_signatures.py when the module builds."]
    for statement in tree.body:
        if isinstance(statement, ast.FunctionDef):
            lines.append(f'{{"{statement.name}", "{signature(statement)}\\n--\\n\\n"}},')
    text = "\n".join(lines) + "\n"
    try:
        with open(output, encoding="utf-8") as old:
            if old.read() == text:
                return 0
    except FileNotFoundError:
        pass
    with open(output, "w", encoding="utf-8") as new:
        new.write(text)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__.strip())
    sys.exit(main(sys.argv[1], sys.argv[2]))
