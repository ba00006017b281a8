"""project.py: where the project is, and the facts the study takes from its
sources, each from the one place that defines it."""
import json
import os
import subprocess

from .status import TROUBLE, WRONG, Failure, unreadable

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# Where the tools build what they run, one folder a kind of build and limit (git ignores it).
SCRIPT_BUILDS = os.path.join(ROOT, "build-scripts")
# The facts of the shared header as the build writes them, where the scripts build them too.
FACTS_BUILD = os.path.join(SCRIPT_BUILDS, "facts")


def _build_facts(path):
    """Builds the facts file (only its small program) where the scripts build it."""
    steps = [["cmake", "--build", FACTS_BUILD, "--target", "prvocisla_facts_json"]]
    if not os.path.exists(os.path.join(FACTS_BUILD, "CMakeCache.txt")):
        steps.insert(0, ["cmake", "-S", ROOT, "-B", FACTS_BUILD, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                         "-DPRVOCISLA_WERROR=ON"])
    for step in steps:
        try:
            built = subprocess.run(step, stdin=subprocess.DEVNULL, capture_output=True, text=True, check=False)
        except OSError as error:
            raise Failure(f"cannot build {path}: {step[0]}: {error.strerror}", WRONG) from error
        if built.returncode != 0:
            tail = "\n".join((built.stdout + built.stderr).splitlines()[-5:])
            raise Failure(f"cannot build {path}:\n{tail}", WRONG)


def complete_search_limit(facts=None):
    """The complete program's search limit, from the prvocisla-facts.json that
    the build writes (PRVOCISLA_FACTS, or the argument, names another one),
    built first where the scripts build when none is named."""
    path = facts or os.environ.get("PRVOCISLA_FACTS")
    if not path:
        path = os.path.join(FACTS_BUILD, "prvocisla-facts.json")
        _build_facts(path)
    try:
        with open(path, encoding="utf-8") as text:
            limit = json.load(text).get("COMPLETE_SEARCH_LIMIT")
    except OSError as error:
        raise unreadable(path, error) from error
    except (ValueError, AttributeError) as error:
        raise Failure(f"{path}: not a facts file", TROUBLE) from error
    if not isinstance(limit, int) or isinstance(limit, bool):
        raise Failure(f"{path}: no COMPLETE_SEARCH_LIMIT", TROUBLE)
    return limit
