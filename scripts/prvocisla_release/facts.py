"""facts.py: the facts the scripts need from the shared header (the complete
search limit, the console's texts by name, the statuses), read from the
prvocisla-facts.json that the build writes: scripts/release facts FILE NAME..."""
import sys

from .status import TROUBLE, Failure, Parser, read_json, run_tool

# What the file must hold, and of which kind.
REQUIRED = {"COMPLETE_SEARCH_LIMIT": int, "console": dict, "status": dict}
STATUS_NAMES = ("WELL", "WRONG", "USAGE")


def load_facts(path):
    """The facts of the file, checked for every key the scripts read; a file
    that lacks one is refused with status 2, naming it."""
    facts = read_json(path, "a facts file")
    if not isinstance(facts, dict):
        raise Failure(f"{path}: not a facts file: no object", TROUBLE)
    for key, kind in REQUIRED.items():
        if not isinstance(facts.get(key), kind) or isinstance(facts.get(key), bool):
            raise Failure(f"{path}: no {key}", TROUBLE)
    for name in STATUS_NAMES:
        if not isinstance(facts["status"].get(name), int):
            raise Failure(f"{path}: no status {name}", TROUBLE)
    return facts


def fact(facts, name, path):
    """The fact NAME as a script takes it: a fact of the build (COMPLETE_SEARCH_LIMIT,
    SMALL_SEARCH_LIMIT, VERSION, RELEASE_DATE), a status by its name, or a
    console text without its final newlines (a format's conversions kept)."""
    if isinstance(facts.get(name), (int, str)) and not isinstance(facts.get(name), bool):
        return str(facts[name])
    if isinstance(facts.get(name), list) and all(isinstance(item, int) for item in facts[name]):
        return " ".join(map(str, facts[name]))
    if name in facts["status"]:
        return str(facts["status"][name])
    text = facts["console"].get(name)
    if not isinstance(text, str):
        raise Failure(f"{path}: no {name}", TROUBLE)
    return text.rstrip("\n")


def main(argv):
    parser = Parser(prog="facts", usage="scripts/release facts FILE (--console-names | NAME...)",
                    description="Prints each named fact of a prvocisla-facts.json, one a line: "
                                "COMPLETE_SEARCH_LIMIT, SMALL_SEARCH_LIMIT, VERSION, RELEASE_DATE, a status "
                                "(WELL, WRONG, USAGE) or a console text. "
                                "Status 2 when the file cannot be read or lacks a fact.")
    parser.add_argument("file")
    parser.add_argument("names", nargs="*", metavar="NAME")
    parser.add_argument("--console-names", action="store_true", help="the names of every console text")
    options = parser.parse_args(argv)
    if not options.names and not options.console_names:
        parser.error("give a NAME or --console-names")
    facts = load_facts(options.file)
    lines = list(facts["console"]) if options.console_names else []
    lines += [fact(facts, name, options.file) for name in options.names]
    for line in lines:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(run_tool("facts", main, sys.argv[1:]))
