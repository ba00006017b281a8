"""ci_lines.py: .ci/run held to what CI must run: it stops at the first failure,
no command of it is made to pass, every test preset of CMakePresets.json is
configured, built and tested, every preset that demands the test libraries is
configured and built, every checker script runs whole at least once, the
study's tools with each of their options, and a fresh machine gets every
package a build or a script demands."""
import glob
import os
import re
import subprocess

# The ways a shell line passes whatever its command did.
MADE_TO_PASS = re.compile(r"\|\|\s*(?:true|:|exit\s+0)(?![\w-])|;\s*(?:true|:)(?![\w-])"
                          r"|\bset\b[^;|&]*\s\+[a-z]*e|\bset\b[^;|&]*\+o\s+errexit")
# The options by which a checker skips part of its check or judges something
# other than the project (its own tests give those).
SKIPPING = {"scripts/check-install.sh": ("--no-deb",), "scripts/check-docs.sh": ("--write",),
            "scripts/check-acceptance.sh": ("--subject",), "scripts/check-readme-try.sh": ("--readme",)}
STRICT_START = "set -euo pipefail"
# The one "||" a line of CI may hold: the install step's list of what is missing.
ALLOWED_OR = re.compile(r"\|\|\s*missing\+=")
# The scripts that start runs, each of which CI sends TERM during one; and the
# benchmarks, run once briefly so that they cannot rot.
STOPPED = ("scripts/accept-full-run.sh", "study/run scaling", "study/run trace", "study/run projection")
BENCHMARKS = "build-bench/study/bench/prvocisla_bench"
# The study's tools that CI runs: each option of their usage must be given by
# a line that runs them whole, so that no path of them rots; a complete run
# (--full) would take CI's hours.
STUDY_TOOLS = tuple(script for script in STOPPED if script.startswith("study/run "))
NOT_RUN_IN_CI = ("--full", "--help")


def checker_scripts(root):
    """The checker scripts of the project at root, as .ci/run names them."""
    found = glob.glob(os.path.join(root, "scripts", "check-*.sh")) + [
        os.path.join(root, "scripts", name) for name in ("accept-full-run.sh", "windows-check.sh")]
    return sorted(os.path.relpath(path, root) for path in found if os.path.isfile(path))


def commands(text):
    """The command lines of a shell script: continuations joined, comments and
    blank lines dropped, each stripped."""
    lines = []
    for line in re.sub(r"\\\n", " ", text).split("\n"):
        line = re.sub(r"(^|\s)#.*", "", line).strip()
        if line:
            lines.append(re.sub(r"\s+", " ", line))
    return lines


def resolved_cache(configure_presets, name):
    """The cache variables of a configure preset with those it inherits, the
    first parent named winning, as CMake resolves them."""
    preset = configure_presets[name]
    parents = preset.get("inherits", [])
    cache = {}
    for parent in reversed([parents] if isinstance(parents, str) else parents):
        cache.update(resolved_cache(configure_presets, parent))
    cache.update(preset.get("cacheVariables", {}))
    return cache


def preset_lines(presets):
    """The lines .ci/run must run in this order, one sequence a preset: for each
    test preset its configure, build and test line; for each configure preset
    that demands the test libraries (the developers' builds) its configure and
    build line."""
    configure = {preset["name"]: preset for preset in presets.get("configurePresets", [])}
    builds = {}
    for preset in presets.get("buildPresets", []):
        if not preset.get("hidden"):
            builds.setdefault(preset["configurePreset"], preset["name"])
    sequences = []
    for preset in presets.get("testPresets", []):
        if not preset.get("hidden"):
            source = preset["configurePreset"]
            sequences.append([f"cmake --preset {source}", f"cmake --build --preset {builds.get(source, source)}",
                              f"ctest --preset {preset['name']}"])
    tested = {sequence[0] for sequence in sequences}
    for name, preset in configure.items():
        demanded = str(resolved_cache(configure, name).get("PRVOCISLA_REQUIRE_TEST_LIBRARIES", "OFF"))
        if not preset.get("hidden") and demanded.upper() == "ON" and f"cmake --preset {name}" not in tested:
            sequences.append([f"cmake --preset {name}", f"cmake --build --preset {builds.get(name, name)}"])
    return sequences


def ci_faults(text, presets, checkers):
    """One line for each way the CI script `text` falls short, given the presets
    (CMakePresets.json, read) and the checker scripts' paths."""
    lines = commands(text)
    faults = []
    if STRICT_START not in lines:
        faults.append(f"no line \"{STRICT_START}\"")
    faults += [f"\"{line}\" passes whatever its command did" for line in lines
               if MADE_TO_PASS.search(line) or ("||" in line and not ALLOWED_OR.search(line))]
    for script in STOPPED:
        if not any(line.startswith(f"scripts/check-stops.sh -- {script} ") for line in lines):
            faults.append(f"no line stops {script} with scripts/check-stops.sh")
    if not any(line.startswith(BENCHMARKS + " ") for line in lines):
        faults.append(f"the benchmarks ({BENCHMARKS}) never run")
    for sequence in preset_lines(presets):
        place = -1
        for before, line in zip([None] + sequence, sequence):
            if line not in lines[place + 1:]:
                faults.append(f"no line \"{line}\"" + (f" after \"{before}\"" if line in lines else ""))
                break
            place = lines.index(line, place + 1)
    faults += undrawn_results(lines)
    for checker in checkers:
        runs = [line.split()[1:] for line in lines if line.split()[0] == checker]
        whole = [options for options in runs
                 if not {option.split("=")[0] for option in options} & set(SKIPPING.get(checker, ()))]
        if not whole:
            faults.append(f"{checker} never runs" + (" whole" if runs else ""))
    return faults


# A study tool's line that only draws what an earlier run of it left.
DRAWS_ONLY = ("--chart-only", "--redraw")


def undrawn_results(lines):
    """Each line that only draws a study tool's results (its folder by --out,
    or the tool's own) with no earlier run of that tool into that folder: in
    a fresh clone it has nothing to draw."""
    def folder(words):
        return words[words.index("--out") + 1] if "--out" in words[:-1] else None
    found, made = [], set()
    for line in lines:
        words = line.split()
        if words[:1] != ["study/run"] or len(words) < 2:
            continue
        key = (words[1], folder(words))
        if set(words) & set(DRAWS_ONLY):
            if key not in made:
                found.append(f"\"{line}\" draws results no earlier line makes")
        else:
            made.add(key)
    return found


def usage_options(help_text):
    """The long options of a --help's usage lines (up to its first blank line)."""
    return sorted(set(re.findall(r"--[a-z][a-z-]*", help_text.split("\n\n", 1)[0])))


def unrun_options(text, tool, help_text):
    """The options of the study tool `tool` (study/run NAME, its --help given)
    that no line of the CI script `text` runs it with; a stopped run does not
    count."""
    used = {option.split("=")[0] for line in commands(text) if line.startswith(tool + " ")
            for option in line.split()[2:]}
    return [f"no line runs {tool} {option}" for option in usage_options(help_text)
            if option not in NOT_RUN_IN_CI and option not in used]


def unchecked_shell(text, root):
    """The project's shell files that the shellcheck line of CI leaves out."""
    checked = set()
    for line in commands(text):
        words = line.split()
        if words and words[0] == "shellcheck":
            for word in words[1:]:
                checked.update(os.path.relpath(path, root) for path in glob.glob(os.path.join(root, word)))
    return [path for path in shell_files(root) if path not in checked]


def shell_files(root):
    """The project's shell files: every *.sh, and each script whose first line
    starts bash, in the folders that hold them."""
    found = []
    for folder in ("scripts", "tests", "study", ".ci"):
        for path in glob.glob(os.path.join(root, folder, "**", "*"), recursive=True):
            if not os.path.isfile(path) or "__pycache__" in path:
                continue
            with open(path, "rb") as file:
                first = file.readline()
            if path.endswith(".sh") or first.startswith(b"#!") and b"bash" in first:
                found.append(os.path.relpath(path, root))
    return sorted(found)


# A script's line that counts a mismatch (common.sh's mismatch and judged),
# and the line that ends the count.
COUNTS = re.compile(r"(?:^|[\s;(&|{])(?:mismatch|judged)\s")
QUOTED = re.compile(r'"(?:[^"\\]|\\.)*"|\'[^\']*\'')   # words in quotes are no commands
ENDS_COUNT = re.compile(r"(?:^|[\s;(&|{])stop_at_mismatches(?:\s|$)")


def unfinished_counts(root):
    """The scripts that count mismatches but do not end with their count
    (stop_at_mismatches after the last line that counts one): they would
    report a failed check as a success."""
    unfinished = []
    for path in sorted(glob.glob(os.path.join(root, "scripts", "*.sh"))):
        if path.endswith("common.sh"):
            continue
        with open(path, encoding="utf-8") as text:
            lines = commands(text.read())
        lines = [QUOTED.sub('""', line) for line in lines]
        counting = [place for place, line in enumerate(lines) if COUNTS.search(line)]
        ending = [place for place, line in enumerate(lines) if ENDS_COUNT.search(line)]
        if counting and (not ending or ending[-1] < counting[-1]):
            unfinished.append(os.path.relpath(path, root))
    return unfinished


def unmade_judgements(text, tool, kinds):
    """The judgements of scripts/release's tool (its kinds given) that the
    script `text` never makes, by judged or by the tool itself."""
    made = set(re.findall(rf"(?:\bjudged|scripts/release\"?)\s+{re.escape(tool)}\s+([a-z-]+)",
                          "\n".join(commands(text))))
    return [f"{tool} {kind} is never judged" for kind in kinds if kind not in made]


# The files that name the Debian packages a build or a script demands.
DEMANDING = ("CMakeLists.txt", "cmake/*.cmake", "*/CMakeLists.txt", "*/*/CMakeLists.txt", "scripts/*.sh")
# Packages demanded that CI's list need not hold, and why.
THERE_ANYWAY = {"git": "CI runs in a clone", "apt": "it installs the list", "gcc": "g++ depends on it"}


def demanded_packages(text):
    """The Debian packages a CMake file's messages ("Debian package X",
    "Debian packages X and Y"), its prvocisla_find_optional calls or a
    script's require_commands (NAME or NAME:PACKAGE) demand."""
    found = []
    for listed in re.findall(r"\(Debian packages? ([^)]*)\)", text):
        found += [word for word in re.split(r"[\s,\"]+", listed) if word and word != "and" and "$" not in word]
    found += re.findall(r"prvocisla_find_optional\(\s*\S+\s+([a-z0-9.+-]+)", text)
    for line in commands(text):
        if line.startswith("require_commands ") and "()" not in line:
            found += [item.split(":")[-1] for item in line.split()[1:]]
    return found


def uninstalled_packages(ci_text, root):
    """The packages a build or a script of the project at root demands that
    CI's list of what a fresh machine lacks leaves out."""
    listed = set()
    for line in commands(ci_text):
        match = re.match(r"for package in (.*?); do", line)
        if match:
            listed.update(match.group(1).split())
    demanded = {}
    for pattern in DEMANDING:
        for path in sorted(glob.glob(os.path.join(root, pattern))):
            with open(path, encoding="utf-8") as text:
                for package in demanded_packages(text.read()):
                    demanded.setdefault(package, os.path.relpath(path, root))
    return [f"CI never installs {package}, which {where} demands" for package, where in sorted(demanded.items())
            if package not in listed and package not in THERE_ANYWAY]


# A line of a script that says why it lets its command fail: a comment of its own.
SAYS_WHY = re.compile(r"\s#\s*\S")
# A command that runs one of the project's tools by its path, or one of its
# programs, whose status is its verdict; prvocisla.txt is no program.
RUNS_A_TOOL = re.compile(r"\$\{?root\}?/scripts/(?:release|[\w-]+\.sh)\b|"
                         r"\bprvocisla(?:_small|-verify)?(?:\.exe)?(?![\w.-])")


def unexplained_passes(root):
    """Each line of a script (scripts/, study/) that passes whatever its command
    did without a comment on that line saying why: a swallowed failure is
    told apart from one meant. A command that runs one of the project's tools
    (its lines joined where they continue) may not pass whatever the tool
    judged, whatever its comment says: a verdict is never swallowed."""
    found = []
    for path in shell_files(root):
        if not path.startswith(("scripts/", "study/")):
            continue
        with open(os.path.join(root, path), encoding="utf-8") as text:
            command = ""
            for number, line in enumerate(text.read().split("\n"), 1):
                code = QUOTED.sub('""', line)
                command += line.split(" #")[0]   # quoted: the tool's path is a quoted word
                if MADE_TO_PASS.search(code.split(" #")[0]):
                    if RUNS_A_TOOL.search(command):
                        found.append(f"{path}:{number}: passes whatever a program or tool of the project ended with: {line.strip()}")
                    elif not SAYS_WHY.search(code):
                        found.append(f"{path}:{number}: passes whatever its command did, and says not why: "
                                     f"{line.strip()}")
                command = command[:-1] if command.endswith("\\") else ""
    return found


# A status a script keeps for judging, and the judgements that take it.
KEPT_STATUS = re.compile(r"\|\|\s*status=\$\?")
JUDGES_STATUS = re.compile(r'expect_status|\[\[ \$status\b|\(\( status\b|--status "\$status"')
# A status held to a range: every status a script expects is one value, but
# a tool's trouble (above 1) may be passed on as the script's own.
STATUS_RANGE = re.compile(r"\$status -(?:lt|le|gt|ge)\b|\bstatus (?:<|>)=? ?\d")
PASSES_ON = re.compile(r'\|\|\s*exit "\$status"\s*$')


def unjudged_statuses(root):
    """Each status a script keeps (`|| status=$?`) whose next command does not
    judge it, or judges it by a range: a status only echoed, or a 1 taken
    with a 0, is a failure reported as a success."""
    found = []
    for path in sorted(glob.glob(os.path.join(root, "scripts", "*.sh"))):
        with open(path, encoding="utf-8") as text:
            lines = text.read().split("\n")
        for number, line in enumerate(lines):
            if not KEPT_STATUS.search(line.split(" #")[0]):
                continue
            after = [later for later in lines[number + 1:] if later.strip() and not later.strip().startswith("#")]
            if not after or not JUDGES_STATUS.search(after[0]):
                found.append(f"{os.path.relpath(path, root)}:{number + 1}: the status it keeps is not judged next: "
                             f"{(after or ['(the end)'])[0].strip()}")
            elif STATUS_RANGE.search(after[0]) and not PASSES_ON.search(after[0]):
                found.append(f"{os.path.relpath(path, root)}:{number + 1}: the status it keeps is judged by a range, "
                             f"not by the one expected: {after[0].strip()}")
    return found


# A script's default output folder, as it sets it: out="$root/results/accept".
DEFAULT_OUT = re.compile(r'^\s*out="\$root/([^"$]+)"\s*$', re.MULTILINE)


def unignored_outputs(root):
    """The scripts whose default output folder git does not ignore: unless
    asked (--out), a script writes where nothing it leaves can be committed.
    Git itself says what it ignores, by the root's .gitignore as it reads it."""
    found = []
    for path in sorted(glob.glob(os.path.join(root, "scripts", "*.sh"))):
        with open(path, encoding="utf-8") as text:
            for folder in DEFAULT_OUT.findall(text.read()):
                asked = subprocess.run(["git", "-C", root, "check-ignore", "-q", "--no-index", folder.rstrip("/") + "/"],
                                       capture_output=True, text=True)
                if asked.returncode == 1:
                    found.append(f"{os.path.relpath(path, root)}: its default output {folder} is not ignored by git")
                elif asked.returncode != 0:
                    found.append(f"{os.path.relpath(path, root)}: git cannot say whether {folder} is ignored: "
                                 f"{asked.stderr.strip()}")
    return found


def lax_scripts(root):
    """The scripts that would go on past a failed command: each that is run
    (not sourced, as common.sh is) must say set -euo pipefail."""
    scripts = [path for path in glob.glob(os.path.join(root, "scripts", "*.sh")) if not path.endswith("common.sh")]
    scripts += [os.path.join(root, name) for name in ("scripts/release", "study/run", ".ci/run")]
    lax = []
    for path in sorted(scripts):
        if not os.path.isfile(path):
            continue
        with open(path, encoding="utf-8") as text:
            if STRICT_START not in commands(text.read()):
                lax.append(os.path.relpath(path, root))
    return lax
