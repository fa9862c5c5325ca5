"""A tool's command line as one tree, read from the tool's own source of
truth: ktsim's command table (`ktsim help --json`) or ktstat's argparse
parser. The manual page and the shell completion are both made from it, so
neither can say what the tool does not take.

A node is a dict:
  name      the program or command word
  summary   one line
  usage     the usage line(s), without "usage: "
  text      the help text, as the tool lays it out
  options   [{"names": [...], "value": "METAVAR" or "", "help": str,
              "choices": [...]}]
  arguments [{"name": "VALUE", "help": str, "choices": [...]}]   positional words
  commands  [node, ...]
The root also has "version" and "sections": [(title, text)].
"""
import argparse
import json
import re
import subprocess
import sys

# "a | b | c" at the start of a help text: the words an argument takes.
_CHOICES = re.compile(r"^([a-z][\w-]*(?: \| [a-z][\w-]*)+)(?:\s|$)")
# An option and its value in a usage line: "--chip N", "--interval MS".
_USAGE_OPTION = re.compile(r"(--[a-z][a-z-]*)(?:[ =]([A-Z][A-Z0-9-]*))?")


def node(name, summary="", usage="", text=""):
    return {"name": name, "summary": summary, "usage": usage, "text": text,
            "options": [], "arguments": [], "commands": []}


def _choices(help_text):
    match = _CHOICES.match(help_text or "")
    return match.group(1).split(" | ") if match else []


# --- ktsim -------------------------------------------------------------------


def _alternatives(usage):
    """A usage line split at its top-level " | ", with one pair of brackets
    around the whole taken off."""
    if usage.startswith("[") and usage.endswith("]"):
        usage = usage[1:-1]
    parts, depth, start = [], 0, 0
    for i, c in enumerate(usage):
        depth += c == "["
        depth -= c == "]"
        if c == "|" and depth == 0:
            parts.append(usage[start:i].strip())
            start = i + 1
    parts.append(usage[start:].strip())
    return parts


def _usage_options(usage):
    options = {}
    for name, value in _USAGE_OPTION.findall(usage):
        options.setdefault(name, {"names": [name], "value": value or "", "help": "",
                                  "choices": []})
    return list(options.values())


# Every ktsim command takes --json and --help (tools/ktsim/options.h, main.cpp);
# the program's options say what they do.
_KTSIM_COMMAND_OPTIONS = ["--json", "--help"]


def _with_common_options(options):
    known = {o["names"][0] for o in options}
    return options + [{"names": [name], "value": "", "help": "", "choices": []}
                      for name in _KTSIM_COMMAND_OPTIONS if name not in known]


def _ktsim_command(entry):
    command = node(entry["name"], entry["summary"], f"ktsim {entry['name']} {entry['usage']}",
                   entry["help"])
    alternatives = _alternatives(entry["usage"])
    words = [alt.split()[0] for alt in alternatives if alt]
    if len(alternatives) > 1 and all(re.fullmatch(r"[a-z][a-z-]*", w) for w in words):
        for alt, word in zip(alternatives, words):
            sub = node(word, usage=f"ktsim {entry['name']} {alt}")
            sub["options"] = _with_common_options(_usage_options(alt))
            command["commands"].append(sub)
    command["options"] = _with_common_options(_usage_options(entry["usage"]))
    return command


def ktsim(program):
    table = json.loads(subprocess.run([program, "help", "--json"], check=True,
                                      capture_output=True, text=True).stdout)
    synopsis = table["synopsis"].replace("usage: ", "", 1)
    root = node("ktsim", table["summary"], re.sub(r"\n\s+", "\n", synopsis).strip(),
                table["description"])
    root["version"] = table["version"]
    for option in table["options"]:
        root["options"].append({"names": option["names"].split(", "), "value": option["value"],
                                "help": option["help"], "choices": []})
    root["commands"] = [_ktsim_command(entry) for entry in table["commands"]]
    root["sections"] = [("NOTES", table["closing"])]
    return root


# --- ktstat ------------------------------------------------------------------


def _argparse_node(parser, name, summary):
    usage = " ".join(parser.format_usage().replace("usage: ", "", 1).split())
    result = node(name, summary, usage, parser.description or "")
    for action in parser._actions:
        if isinstance(action, argparse._SubParsersAction):
            helps = {a.dest: a.help or "" for a in action._choices_actions}
            for word, sub in action.choices.items():
                result["commands"].append(_argparse_node(sub, word, helps.get(word, "")))
        elif action.option_strings:
            value = "" if action.nargs == 0 else (action.metavar or action.dest.upper())
            result["options"].append({
                "names": list(action.option_strings), "value": value,
                "help": (action.help or "").replace("%(default)s", str(action.default)),
                "choices": list(action.choices or _choices(action.help))})
        else:
            result["arguments"].append({"name": action.metavar or action.dest,
                                        "help": action.help or "",
                                        "choices": list(action.choices or _choices(action.help))})
    return result


def _epilog_sections(epilog):
    """The closing text's parts ("title:" lines) as manual page sections."""
    sections = []
    for part in re.split(r"\n(?=\S)", (epilog or "").strip()):
        title, _, body = part.partition("\n")
        title = re.sub(r"\s*[(,].*", "", title.rstrip(":"))
        sections.append((title.upper(), body))
    return sections


def ktstat(python_dir):
    sys.path.insert(0, python_dir)
    from kt import __version__
    from kt.ktstat import _parser
    parser = _parser()
    root = _argparse_node(parser, "ktstat", parser.description.rstrip(".").lower())
    root["version"] = __version__
    root["sections"] = _epilog_sections(parser.epilog)
    return root
