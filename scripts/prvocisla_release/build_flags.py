"""build_flags.py: whether a build tree compiles what its options say. Every
source of the project's own folders gets -Wall -Wextra, and -Werror when the
cache has PRVOCISLA_WERROR on; every C++ source of a sanitized build its
sanitizer, one that stops at the first finding, and the debug information
that lets a report name file and line; as compile_commands.json records
each command."""
import json
import os
import shlex

from .status import TROUBLE, Failure, unreadable

# The folders whose sources the project writes; anything else (a compiler's
# probe, a generated file in the build tree) is not held to its warnings.
OWN_FOLDERS = ("src", "verify", "tools", "common", "tests", "study")
WARNINGS = ("-Wall", "-Wextra")
# What each sanitizer option asks of a C++ source (the C shims the tests
# preload stay without: a sanitizer's runtime must come first).
SANITIZED = {"PRVOCISLA_SANITIZE": ("-fsanitize=address,undefined", "-fno-sanitize-recover=all", "-g"),
             "PRVOCISLA_TSAN": ("-fsanitize=thread", "-g")}


def cache_values(text):
    """The NAME:TYPE=VALUE entries of a CMakeCache.txt, by name."""
    values = {}
    for line in text.splitlines():
        if line.startswith(("#", "//")) or "=" not in line:
            continue
        key, value = line.split("=", 1)
        values[key.split(":", 1)[0]] = value
    return values


def is_on(value):
    """CMake's truth of a cache value."""
    return value.upper() in ("1", "ON", "YES", "TRUE", "Y")


def required_flags(cache, source):
    """The flags the cache asks of the source's command."""
    flags = WARNINGS + (("-Werror",) if is_on(cache.get("PRVOCISLA_WERROR", "OFF")) else ())
    if source.endswith(".cpp"):
        for option, asked in SANITIZED.items():
            if is_on(cache.get(option, "OFF")):
                flags += asked
    return flags


def own_commands(commands, source_dir):
    """(the source relative to source_dir, its arguments) for each command that
    compiles a source of the project's own folders."""
    for command in commands:
        source = os.path.relpath(os.path.join(command["directory"], command["file"]), source_dir)
        if source.split(os.sep, 1)[0] in OWN_FOLDERS:
            yield source, command.get("arguments") or shlex.split(command["command"])


def build_faults(build_dir):
    """One line for each own source the build compiles without its flags, or
    for a build that records none: a build tree must export its commands."""
    cache = cache_values(read(os.path.join(build_dir, "CMakeCache.txt")))
    if "CMAKE_HOME_DIRECTORY" not in cache:
        raise Failure(f"{build_dir}/CMakeCache.txt: no CMAKE_HOME_DIRECTORY", TROUBLE)
    path = os.path.join(build_dir, "compile_commands.json")
    try:
        commands = list(own_commands(json.loads(read(path)), cache["CMAKE_HOME_DIRECTORY"]))
    except (ValueError, TypeError, KeyError) as error:
        raise Failure(f"{path}: not a compile_commands.json ({error})", TROUBLE) from error
    if not commands:
        return [f"{path}: no command compiles a source of {', '.join(OWN_FOLDERS)}"]
    faults = []
    for source, arguments in commands:
        lacking = [flag for flag in required_flags(cache, source) if flag not in arguments]
        if lacking:
            faults.append(f"{path}: {source} is compiled without {' '.join(lacking)}")
    return faults


def read(path):
    try:
        with open(path, encoding="utf-8") as file:
            return file.read()
    except OSError as error:
        raise unreadable(path, error) from error
