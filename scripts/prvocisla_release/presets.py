"""presets.py: the builds CMakePresets.json names are what the project's
checks rely on: every build CI makes with its tests turns warnings into
errors, fails when a test library is missing and builds the study; the
sanitizer builds carry their sanitizer, and each test preset promises the
one its build has: scripts/release presets [FILE]."""
import os
import sys

from .ci_lines import resolved_cache
from .status import TROUBLE, Failure, Parser, read_json, report, run_tool

# What every build with tests must set, and what each sanitizer's build sets.
STRICT = {"PRVOCISLA_WERROR": "ON", "PRVOCISLA_REQUIRE_TEST_LIBRARIES": "ON", "PRVOCISLA_STUDY": "ON"}
SANITIZERS = {"PRVOCISLA_SANITIZE": "address", "PRVOCISLA_TSAN": "thread"}


def cache_of(presets, name):
    """A configure preset's cache variables as CMake resolves them (ci_lines'
    rule: a preset's own win, then its first parent's)."""
    configure = {preset["name"]: preset for preset in presets["configurePresets"]}
    try:
        return resolved_cache(configure, name)
    except KeyError as missing:
        raise Failure(f"no configure preset {missing.args[0]}", TROUBLE) from missing


# The users' own build, which takes the compiler's warnings as they come.
USER_PRESETS = ("release",)
# The build presets' most jobs: the project's machines have 2 cores.
MOST_JOBS = 2


def compiler_of(cache):
    """The toolchain a build uses: clang when it names Clang's compiler, else g++."""
    return "clang" if "clang" in str(cache.get("CMAKE_CXX_COMPILER", "")) else "g++"


def c_compiler_of(cxx):
    """The C compiler of the toolchain whose C++ compiler is cxx (clang++:
    clang, g++: gcc, a cross prefix kept); None for one of no known toolchain."""
    for cxx_name, c_name in (("clang++", "clang"), ("g++", "gcc")):
        if cxx.endswith(cxx_name):
            return cxx[:-len(cxx_name)] + c_name
    return None


# The build types whose objects carry debug information.
DEBUG_INFO = ("RelWithDebInfo", "Debug")


def whole_presets(presets):
    """The rules over all presets together: every configure preset but the
    users' turns warnings into errors, and names both compilers of one
    toolchain or neither (the C test libraries are loaded into the C++
    programs, a sanitizer's runtime with them); the test presets run every test, cover
    both sanitizers and both toolchains, the race checker's with Clang; each
    build and test preset is of the configure preset of its name; no build
    runs more jobs than the cores; a build without a sanitizer is optimised
    as the shipped one is (Release), so that its timings are the program's."""
    found = []
    for preset in presets["configurePresets"]:
        if preset.get("hidden"):
            continue
        cache = cache_of(presets, preset["name"])
        sanitized = any(str(cache.get(variable, "OFF")).upper() == "ON" for variable in SANITIZERS)
        if not sanitized and cache.get("CMAKE_BUILD_TYPE") != "Release":
            found.append(f"the configure preset {preset['name']} builds {cache.get('CMAKE_BUILD_TYPE')}, not Release")
        if preset["name"] in USER_PRESETS:
            continue
        if str(cache.get("PRVOCISLA_WERROR", "OFF")).upper() != "ON":
            found.append(f"the configure preset {preset['name']} builds without PRVOCISLA_WERROR=ON")
        cxx, c = cache.get("CMAKE_CXX_COMPILER"), cache.get("CMAKE_C_COMPILER")
        if (cxx or c) and (not cxx or c_compiler_of(str(cxx)) != c):
            found.append(f"the configure preset {preset['name']} names the C++ compiler {cxx or 'none'} and the C "
                         f"compiler {c or 'none'}, not the two of one toolchain")
    carried, toolchains = set(), set()
    for test in presets.get("testPresets", []):
        if "filter" in test:
            found.append(f"the test preset {test['name']} runs only some of the tests (a filter)")
        cache = cache_of(presets, test["configurePreset"])
        toolchains.add(compiler_of(cache))
        for variable, sanitizer in SANITIZERS.items():
            if str(cache.get(variable, "OFF")).upper() == "ON":
                carried.add(sanitizer)
                if cache.get("CMAKE_BUILD_TYPE") not in DEBUG_INFO:
                    found.append(f"the test preset {test['name']} builds its sanitizer as "
                                 f"{cache.get('CMAKE_BUILD_TYPE')}, whose reports name no file and line")
                if sanitizer == "thread" and compiler_of(cache) != "clang":
                    found.append(f"the test preset {test['name']} checks races without Clang, whose libomp the "
                                 "race checker needs")
    for sanitizer in sorted(set(SANITIZERS.values()) - carried):
        found.append(f"no test preset builds with the {sanitizer} sanitizer")
    for toolchain in sorted({"g++", "clang"} - toolchains):
        found.append(f"no test preset builds with {toolchain}")
    # A preset's name is its build's: "--preset clang" builds and tests one tree.
    for kind in ("build", "test"):
        for preset in presets.get(f"{kind}Presets", []):
            if preset.get("configurePreset") != preset["name"]:
                found.append(f"the {kind} preset {preset['name']} is of the configure preset "
                             f"{preset.get('configurePreset')}, not of its namesake")
    for build in presets.get("buildPresets", []):
        if build.get("jobs", 1) > MOST_JOBS:
            found.append(f"the build preset {build['name']} runs {build['jobs']} jobs, more than {MOST_JOBS}")
    return found


def mismatches(presets):
    """What the test presets' builds lack: the strict settings, their
    sanitizer, and a promise of the sanitizer they have; then the rules
    over all presets."""
    found = []
    for test in presets.get("testPresets", []):
        name, build = test["name"], test["configurePreset"]
        cache = cache_of(presets, build)
        for variable, setting in STRICT.items():
            if str(cache.get(variable, "OFF")).upper() != setting:
                found.append(f"the test preset {name} builds {build} without {variable}={setting}")
        carried = [sanitizer for variable, sanitizer in SANITIZERS.items()
                   if str(cache.get(variable, "OFF")).upper() == "ON"]
        promised = test.get("environment", {}).get("PRVOCISLA_PROMISED_SANITIZER")
        if promised != (carried[0] if carried else "none"):
            found.append(f"the test preset {name} promises the sanitizer {promised}, its build {build} has "
                         f"{carried[0] if carried else 'none'}")
    return found + whole_presets(presets)


def main(argv):
    parser = Parser(prog="presets", usage="scripts/release presets [FILE]",
                    description="Checks that every test preset of FILE (default the project's CMakePresets.json) "
                                "builds with warnings as errors, required test libraries and the study, and "
                                "promises the sanitizer its build has. Status 1 naming each mismatch, 2 when FILE "
                                "cannot be read.")
    parser.add_argument("file", nargs="?", default=os.path.join(os.path.dirname(os.path.dirname(
        os.path.dirname(os.path.abspath(__file__)))), "CMakePresets.json"))
    options = parser.parse_args(argv)
    presets = read_json(options.file, "a presets file")
    return report(mismatches(presets),
                  f"the {len(presets.get('testPresets', []))} test presets build strictly and promise their sanitizers")


if __name__ == "__main__":
    sys.exit(run_tool("presets", main, sys.argv[1:]))
