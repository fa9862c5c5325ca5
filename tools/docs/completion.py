"""A tool's tree (describe.py) as a bash completion script: the tree's
words in associative arrays, and one function that walks the command line
through them."""

# The tables are keyed by the command path, the program's name first
# ("ktstat set gamma"), and for option values by the path and the option
# ("ktstat set gamma|--output").

# What a value of this name completes to: file names, folder names.
_VALUE_KINDS = {"FILE": "@file", "DIR": "@dir", "FOLDER": "@dir"}

_FUNCTION = r'''
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local path=@NAME@ word i
    # The command words given so far, skipping the value of every option.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ -v "values[$path|$word]" ]]; then
            ((i++))
        elif [[ $word != -* && " ${commands[$path]} " == *" $word "* ]]; then
            path="$path $word"
        fi
    done
    if ((COMP_CWORD > 1)) && [[ -v "values[$path|$prev]" ]]; then
        case ${values[$path|$prev]} in
            @file) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- "$cur") ;;
            @dir) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "$cur") ;;
            *) mapfile -t COMPREPLY < <(compgen -W "${values[$path|$prev]}" -- "$cur") ;;
        esac
    elif [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${options[$path]}" -- "$cur")
    else
        mapfile -t COMPREPLY < <(compgen -W "${commands[$path]} ${arguments[$path]}" -- "$cur")
    fi
'''


def _quoted(text):
    return "'" + text.replace("'", "'\\''") + "'"


def _walk(node, path, tables):
    key = " ".join(path)
    tables["commands"][key] = " ".join(c["name"] for c in node["commands"])
    tables["options"][key] = " ".join(n for o in node["options"] for n in o["names"])
    tables["arguments"][key] = " ".join(w for a in node["arguments"] for w in a["choices"])
    for option in node["options"]:
        if option["value"]:
            kind = _VALUE_KINDS.get(option["value"], " ".join(option["choices"]))
            for name in option["names"]:
                tables["values"][f"{key}|{name}"] = kind
    for command in node["commands"]:
        _walk(command, path + [command["name"]], tables)


def render(root):
    name = root["name"]
    tables = {"commands": {}, "options": {}, "arguments": {}, "values": {}}
    _walk(root, [name], tables)
    lines = [f"# bash completion for {name}, made from {name}'s own command line by",
             "# tools/docs/generate.py when the project builds: not edited by hand.",
             f"_{name}_complete() {{"]
    for table, entries in tables.items():
        lines.append(f"    local -A {table}=(")
        lines += [f"        [{_quoted(k)}]={_quoted(v)}" for k, v in sorted(entries.items())]
        lines.append("    )")
    lines.append(_FUNCTION.strip("\n").replace("@NAME@", name))
    lines += ["}", f"complete -F _{name}_complete {name}"]
    return "\n".join(lines) + "\n"
