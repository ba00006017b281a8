"""project.py: where the project is, and the facts the study takes from its
sources, each from the one place that defines it."""
import os
import re

from .status import TROUBLE, Failure, unreadable

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Where the tools build what they run, one folder a kind of build and limit (git ignores it).
SCRIPT_BUILDS = os.path.join(ROOT, "build-scripts")


def complete_search_limit(header=os.path.join(ROOT, "src", "prvocisla.h")):
    """The complete program's search limit, from the shared header."""
    try:
        with open(header, encoding="utf-8") as text:
            found = re.search(r"^constexpr long long COMPLETE_SEARCH_LIMIT = ([0-9]+)LL;$", text.read(), re.M)
    except OSError as error:
        raise unreadable(header, error) from error
    if not found:
        raise Failure(f"{header}: no COMPLETE_SEARCH_LIMIT", TROUBLE)
    return int(found.group(1))
