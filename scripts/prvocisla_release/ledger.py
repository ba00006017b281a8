"""ledger.py: the digests of the results the tools publish into a folder, in
its published.sha256 (as sha256sum writes it, so `sha256sum -c` checks it
too), so that a result changed by hand after its tool made it is found.
scripts/release ledger record DIR FILE... gives the files' lines anew;
scripts/release ledger check DIR names each result of DIR that differs from
its line, that has none, or whose line names no file."""
import hashlib
import os
import sys

from .status import TROUBLE, WELL, WRONG, Failure, Parser, read_bytes, report, run_tool, unreadable

LEDGER = "published.sha256"


def digest(path):
    """The SHA-256 of a file's bytes, in hex; a refusal naming a file that is not there or cannot be read."""
    data = read_bytes(path)
    if data is None:
        raise Failure(f"{path}: no such file", TROUBLE)
    return hashlib.sha256(data).hexdigest()


def read_ledger(folder):
    """The ledger's digests by file name ({} when it has none yet); a line
    not as sha256sum writes it is refused naming the line."""
    path = os.path.join(folder, LEDGER)
    text = read_bytes(path)
    entries = {}
    for number, line in enumerate((text or b"").decode("utf-8", "replace").splitlines(), 1):
        hexdigest, _, name = line.partition("  ")
        if len(hexdigest) != 64 or not name or os.sep in name:
            raise Failure(f"{path}: line {number} is no \"DIGEST  NAME\" of sha256sum", TROUBLE)
        entries[name] = hexdigest
    return entries


def record(folder, paths):
    """Gives each published file (by its path in folder) its line in the
    folder's ledger, the other lines kept, under a temporary name first."""
    entries = read_ledger(folder)
    for path in paths:
        entries[os.path.basename(path)] = digest(os.path.join(folder, os.path.basename(path)))
    ledger = os.path.join(folder, LEDGER)
    partial = os.path.join(folder, f".{LEDGER}.partial")
    try:
        with open(partial, "w", encoding="utf-8") as out:
            out.writelines(f"{entries[name]}  {name}\n" for name in sorted(entries))
        os.replace(partial, ledger)
    except OSError as error:
        raise Failure(f"cannot write {ledger}: {error.strerror}", WRONG) from error


def results(folder):
    """The folder's results: its files but the ledger and hidden ones."""
    try:
        names = os.listdir(folder)
    except OSError as error:
        raise unreadable(folder, error) from error
    return sorted(name for name in names if not name.startswith(".") and name != LEDGER
                  and os.path.isfile(os.path.join(folder, name)))


def faults(folder):
    """Each result that differs from its line of the ledger or has none, and
    each line of a result that is gone."""
    entries = read_ledger(folder)
    found = []
    names = results(folder)
    for name in names:
        if name not in entries:
            found.append(f"{name}: no tool published it (it has no line in {LEDGER})")
        elif digest(os.path.join(folder, name)) != entries[name]:
            found.append(f"{name}: changed since its tool published it (its digest is not the one in {LEDGER})")
    found += [f"{name}: in {LEDGER}, but not in the folder" for name in sorted(entries) if name not in names]
    return found


def main(argv):
    parser = Parser(prog="ledger", usage="scripts/release ledger record DIR FILE... | scripts/release ledger check DIR",
                    description="record: gives each FILE published into DIR its digest in DIR/published.sha256. "
                                "check: names each result of DIR (all files but the ledger and hidden ones) that "
                                "differs from its digest or has none. Status 1 when one does, 2 when an input cannot "
                                "be read.")
    parser.add_argument("action", choices=("record", "check"))
    parser.add_argument("folder")
    parser.add_argument("files", nargs="*", metavar="FILE")
    options = parser.parse_args(argv)
    if options.action == "record":
        if not options.files:
            parser.error("record needs the files it publishes")
        record(options.folder, options.files)
        return WELL
    if options.files:
        parser.error("check takes the folder alone")
    found = [os.path.join(options.folder, fault) for fault in faults(options.folder)]
    return report(found, f"the {len(results(options.folder))} results of {options.folder} are as their tools "
                  "published them")


if __name__ == "__main__":
    sys.exit(run_tool("ledger", main, sys.argv[1:]))
