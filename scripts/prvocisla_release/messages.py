"""messages.py: the program's messages and its tools' statuses as man/messages.json
defines them, turned into what the documents show: README's tables of messages
and of the verifier's statuses, and the manual pages' EXIT STATUS and
DIAGNOSTICS. scripts/release messages ... TEMPLATE OUT fills a page's sections in."""
import os
import re
import sys

from .facts import load_facts
from .status import TROUBLE, WRONG, Failure, Parser, read_json, run_tool, unreadable

# A text of the facts in a template: {NAME} or {NAME:fill,fill}.
REFERENCE = re.compile(r"\{([A-Z_]+)(?::([^{}]*))?\}")
# A format's conversions, which the fills replace in order.
CONVERSION = re.compile(r"%(?:lld|ld|d|s)")
CODE = re.compile(r"`([^`]+)`")

MESSAGE_FIELDS = ("name", "text", "stream", "status", "english", "means")
ANSWER_FIELDS = ("request", "status", "stream", "shows", "cause")
VERIFIER_FIELDS = ("status", "name", "means")


def fill(text, fills, where):
    """The format text with its conversions replaced by the fills in order."""
    conversions = CONVERSION.findall(text)
    if len(conversions) != len(fills):
        raise Failure(f"{where}: {len(fills)} fill(s) for the {len(conversions)} conversion(s) of {text!r}", TROUBLE)
    parts = CONVERSION.split(text)
    return "".join(part + (fills[k] if k < len(fills) else "") for k, part in enumerate(parts))


def expand(template, console, where):
    """The template with each {NAME:fill,...} replaced by the console text
    NAME, its conversions filled and its final newlines left out."""
    def text_of(match):
        name, fills = match.group(1), match.group(2)
        if name not in console:
            raise Failure(f"{where}: no console text {name} in the facts", TROUBLE)
        return fill(console[name].rstrip("\n"), fills.split(",") if fills else [], where)
    return REFERENCE.sub(text_of, template)


def load_definition(path):
    """The definition, every entry checked for its fields; a file that cannot
    be read or lacks a field is refused with status 2, naming it."""
    definition = read_json(path, "a definition of messages")
    for part, fields in (("messages", MESSAGE_FIELDS), ("answers", ANSWER_FIELDS), ("verifier", VERIFIER_FIELDS)):
        entries = definition.get(part) if isinstance(definition, dict) else None
        if not isinstance(entries, list) or not entries:
            raise Failure(f"{path}: no {part}", TROUBLE)
        for k, entry in enumerate(entries):
            missing = [field for field in fields if not isinstance(entry, dict) or field not in entry]
            if missing:
                raise Failure(f"{path}: {part} entry {k + 1} has no {', '.join(missing)}", TROUBLE)
            if part != "verifier" and entry["status"] is not None and "cause" not in entry:
                raise Failure(f"{path}: {part} entry {k + 1} has a status but no cause", TROUBLE)
    return definition


def unexplained_texts(definition, console):
    """The console texts of the facts that no entry of the definition names:
    a message the program gained without its meaning and status."""
    named = set()
    for entry in definition["messages"] + definition["answers"]:
        for field in ("text", "then", "means", "shows"):
            for template in entry.get(field, []) if field == "then" else [entry.get(field, "")]:
                named.update(match.group(1) for match in REFERENCE.finditer(template))
    return [name for name in console if name not in named]


def checked(definition, console, path="the definition"):
    """The definition, refused with status 1 when it leaves a console text unexplained."""
    missing = unexplained_texts(definition, console)
    if missing:
        raise Failure(f"{path} explains no message {', '.join(missing)} of the program's", WRONG)
    return definition


def markdown_cell(text):
    return text.replace("|", "\\|")


def message_lines(entry, console):
    """The lines a message is said in: its text, then the lines that follow it."""
    where = entry["name"]
    return [expand(line, console, where) for line in [entry["text"]] + entry.get("then", [])]


# The streams as README's table names them.
README_STREAMS = {"stdout": "output", "stderr": "error", "the other console stream": "the other"}


def readme_messages(definition, console):
    """README's table: each message, what it means and its status."""
    lines = ["| message | on | means | status |", "|---|---|---|---:|"]
    for entry in definition["messages"]:
        said = "<br>".join(f"`{markdown_cell(line)}`" for line in message_lines(entry, console))
        means = expand(entry["means"], console, entry["name"])
        status = "" if entry["status"] is None else str(entry["status"])
        lines.append(f"| {said} | {README_STREAMS.get(entry['stream'], entry['stream'])} | "
                     f"{markdown_cell(entry['english'])}: {markdown_cell(means)} | {status} |")
    for answer in definition["answers"]:
        shows = expand(answer["shows"], console, answer["request"])
        lines.append(f"| `{markdown_cell(shows)}` | {README_STREAMS.get(answer['stream'], answer['stream'])} | "
                     f"{markdown_cell(answer['cause'])} | {answer['status']} |")
    return lines


def readme_verifier(definition, _console):
    """README's table of the verifier's statuses."""
    lines = ["| status | means |", "|---:|---|"]
    for entry in definition["verifier"]:
        lines.append(f"| {entry['status']} | {markdown_cell(entry['means'])} |")
    return lines


TABLES = {"messages": readme_messages, "verifier-statuses": readme_verifier}


def roff_escape(text):
    """Text that roff prints as it is: backslashes and minus signs escaped,
    and no line that starts as a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text[:1] in (".", "'") else text


def roff_code(text):
    """Code in bold, its spaces unbreakable, so that a copy is the program's text."""
    return "\\fB" + roff_escape(text).replace(" ", "\\ ") + "\\fR"


def roff_prose(text):
    """Prose with its `code` in bold; a plain hyphen stays a hyphen."""
    parts = CODE.split(text)
    return "".join(roff_code(part) if k % 2 else part.replace("\\", "\\e") for k, part in enumerate(parts))


# The words of a message text that stand for what the program fills in.
PLACEHOLDERS = ("N", "REASON", "OPTION")


def roff_message(text):
    """A message on a line of its own, bold, with a placeholder in italics."""
    pieces = re.split(r"\b(" + "|".join(PLACEHOLDERS) + r")\b", text)
    line = "".join(("\\fI" + piece.lower() + "\\fB") if k % 2 else roff_escape(piece).replace(" ", "\\ ")
                   for k, piece in enumerate(pieces))
    return "\\fB" + line + "\\fR"


def sentence(text):
    return text[:1].upper() + text[1:] + ("" if text.endswith(".") else ".")


def listed(causes):
    """Causes joined as a sentence says them: a, b, or c."""
    if len(causes) <= 2:
        return " or ".join(causes)
    return ", ".join(causes[:-1]) + ", or " + causes[-1]


def program_statuses(definition):
    """Each status of the program, ascending, with the causes that end a run with it."""
    causes = {}
    for entry in definition["messages"] + definition["answers"]:
        if entry["status"] is not None:
            causes.setdefault(entry["status"], []).append(entry["cause"])
    return sorted(causes.items())


def roff_exit_status(definition, _console):
    """prvocisla(1)'s EXIT STATUS: every status with every cause that gives it."""
    lines = []
    for status, causes in program_statuses(definition):
        lines += [".TP", f".B {status}", roff_prose(sentence(listed(causes)))]
    return lines


def roff_verifier_exit_status(definition, _console):
    lines = []
    for entry in definition["verifier"]:
        lines += [".TP", f".B {entry['status']}", roff_prose(sentence(entry["means"]))]
    return lines


STREAM_HEADINGS = {"stdout": "On standard output:", "stderr": "On standard error:"}


def roff_diagnostics(definition, console):
    """prvocisla(1)'s DIAGNOSTICS: every message that ends a run but the
    complete one's, under the stream it is said on (the streams in the order
    the definition first names them), with its meaning and its status."""
    by_stream = {}
    for entry in definition["messages"]:
        if entry["status"] not in (None, 0):
            by_stream.setdefault(entry["stream"], []).append(entry)
    lines = []
    for stream, entries in by_stream.items():
        lines += [".PP", STREAM_HEADINGS.get(stream, f"On {stream}:")]
        for entry in entries:
            means = expand(entry["means"], console, entry["name"])
            lines += [".PP", ".nf"] + [roff_message(line) for line in message_lines(entry, console)]
            lines += [".fi", ".RS", roff_prose(sentence(f"{entry['english']}: {means} (status {entry['status']})")),
                      ".RE"]
    return lines


# The sections each page is made with, and the placeholder each fills.
PAGE_SECTIONS = {
    "prvocisla": {"@PRVOCISLA_EXIT_STATUS@": roff_exit_status, "@PRVOCISLA_DIAGNOSTICS@": roff_diagnostics},
    "prvocisla-verify": {"@PRVOCISLA_EXIT_STATUS@": roff_verifier_exit_status},
    "prvocisla_small": {},
}


def fill_page(page, template, definition, console):
    """The page's template with its sections made; a placeholder that is
    missing, or left over for another page, is refused."""
    text = template
    for placeholder, make in PAGE_SECTIONS[page].items():
        if placeholder not in text:
            raise Failure(f"the template of {page}.1 has no {placeholder}", TROUBLE)
        text = text.replace(placeholder, "\n".join(make(definition, console)))
    left = re.findall(r"@PRVOCISLA_(?:EXIT_STATUS|DIAGNOSTICS)@", text)
    if left:
        raise Failure(f"the template of {page}.1 holds {left[0]}, which is no section of that page", TROUBLE)
    return text


def main(argv):
    parser = Parser(prog="messages", usage="scripts/release messages --facts FILE --messages FILE --page NAME TEMPLATE OUT",
                    description="Writes the manual page NAME.1 from its TEMPLATE into OUT (under a temporary name "
                                "first), its EXIT STATUS and DIAGNOSTICS made from the messages' definition and the "
                                "facts. Status 2 when an input cannot be read or the template lacks a section.")
    parser.add_argument("--facts", required=True)
    parser.add_argument("--messages", required=True)
    parser.add_argument("--page", required=True, choices=sorted(PAGE_SECTIONS))
    parser.add_argument("template")
    parser.add_argument("out")
    options = parser.parse_args(argv)
    console = load_facts(options.facts)["console"]
    definition = checked(load_definition(options.messages), console, options.messages)
    try:
        with open(options.template, encoding="utf-8") as source:
            template = source.read()
    except OSError as error:
        raise unreadable(options.template, error) from error
    text = fill_page(options.page, template, definition, console)
    partial = options.out + ".partial"
    try:
        with open(partial, "w", encoding="utf-8") as page:
            page.write(text)
        os.replace(partial, options.out)
    except OSError as error:
        raise Failure(f"cannot write {options.out}: {error.strerror}", 1) from error
    return 0


if __name__ == "__main__":
    sys.exit(run_tool("messages", main, sys.argv[1:]))
