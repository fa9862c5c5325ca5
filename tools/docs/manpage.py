"""A tool's tree (describe.py) as a manual page in roff, man(7) macros."""
import datetime
import os
import time


def _escape(text):
    """Text as roff prints it: backslashes and dashes literal, no line that
    starts with a control character."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\n".join("\\&" + line if line.startswith((".", "'")) else line
                     for line in text.split("\n"))


def _preformatted(text):
    """Text the tool laid out by hand (tables, examples) kept as it is."""
    return [".nf", _escape(text.rstrip("\n")), ".fi"] if text.strip() else []


def _spelled(option):
    value = f" \\fI{_escape(option['value'])}\\fR" if option["value"] else ""
    return ", ".join(f"\\fB{_escape(name)}\\fR{value}" for name in option["names"])


def _options(options):
    lines = []
    for option in options:
        lines += [".TP", _spelled(option), _escape(option["help"]) or "\\&"]
    return lines


def _synopsis(usage):
    """Each usage line a paragraph of its own, filled to the page's width."""
    lines = []
    for line in usage.split("\n"):
        lines += ["\\fB" + _escape(line.strip()) + "\\fR", ".br"]
    return lines[:-1]


# Said once, for the program: every command takes it too.
_HELP_OPTION = {"-h", "--help"}


def _command(command, path):
    lines = [".SS " + _escape(" ".join(path + [command["name"]])),
             _escape(command["summary"]) if command["summary"] else "",
             ".PP"] + _synopsis(command["usage"])
    lines += [".PP"] + _preformatted(command["text"]) if command["text"].strip() else []
    arguments = [a for a in command["arguments"] if a.get("help")]
    for argument in arguments:
        lines += [".TP", f"\\fI{_escape(argument['name'])}\\fR", _escape(argument["help"])]
    # Options without a text of their own are in the usage line already.
    options = [o for o in command["options"]
               if o["help"] and not set(o["names"]) <= _HELP_OPTION]
    if options:
        lines += [".PP", "Options:", ".RS"] + _options(options) + [".RE"]
    for sub in command["commands"]:
        lines += _command(sub, path + [command["name"]])
    return [line for line in lines if line != ""]


def render(root, section="1"):
    """The page. Its date is SOURCE_DATE_EPOCH's when set, so that a package
    build is reproducible."""
    stamp = int(os.environ.get("SOURCE_DATE_EPOCH", time.time()))
    date = datetime.datetime.fromtimestamp(stamp, datetime.timezone.utc).strftime("%Y-%m-%d")
    name = root["name"]
    lines = [f'.TH {name.upper()} {section} "{date}" "{name} {root["version"]}" "User Commands"',
             ".SH NAME", f"{_escape(name)} \\- {_escape(root['summary'])}",
             ".SH SYNOPSIS"] + _synopsis(root["usage"]) + [
             ".SH DESCRIPTION"] + _preformatted(root["text"])
    lines += [".SH OPTIONS"] + _options(root["options"])
    if root["commands"]:
        lines.append(".SH COMMANDS")
        for command in root["commands"]:
            lines += _command(command, [name])
    for title, text in root.get("sections", []):
        lines += [".SH " + _escape(title)] + _preformatted(text)
    return "\n".join(lines) + "\n"
