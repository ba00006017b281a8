"""test_presets.py: the test presets build strictly and promise the sanitizer
their build has, on small presets files broken one way a row and on the
project's own."""
import copy
import json
import os

import pytest

from prvocisla_release import presets

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SOUND = {
    "configurePresets": [
        {"name": "base", "hidden": True, "cacheVariables": {"CMAKE_BUILD_TYPE": "Release"}},
        {"name": "strict", "hidden": True, "inherits": "base",
         "cacheVariables": {"PRVOCISLA_WERROR": "ON", "PRVOCISLA_REQUIRE_TEST_LIBRARIES": "ON",
                            "PRVOCISLA_STUDY": "ON"}},
        {"name": "dev", "inherits": "strict"},
        {"name": "sanitize", "inherits": ["strict"],
         "cacheVariables": {"CMAKE_BUILD_TYPE": "RelWithDebInfo", "PRVOCISLA_SANITIZE": "ON"}},
        {"name": "tsan", "inherits": "strict",
         "cacheVariables": {"CMAKE_BUILD_TYPE": "Debug", "CMAKE_C_COMPILER": "clang", "CMAKE_CXX_COMPILER": "clang++",
                            "PRVOCISLA_TSAN": "ON"}},
        {"name": "release", "inherits": "base", "cacheVariables": {"BUILD_TESTING": "OFF"}},
        {"name": "windows", "inherits": "base", "cacheVariables": {"PRVOCISLA_WERROR": "ON"}},
    ],
    "buildPresets": [{"name": "dev", "configurePreset": "dev", "jobs": 2}],
    "testPresets": [
        {"name": "dev", "configurePreset": "dev", "environment": {"PRVOCISLA_PROMISED_SANITIZER": "none"}},
        {"name": "sanitize", "configurePreset": "sanitize",
         "environment": {"PRVOCISLA_PROMISED_SANITIZER": "address"}},
        {"name": "tsan", "configurePreset": "tsan", "environment": {"PRVOCISLA_PROMISED_SANITIZER": "thread"}},
    ],
}


def broken(change):
    made = copy.deepcopy(SOUND)
    change(made)
    return made


def configure(made, name):
    return next(preset for preset in made["configurePresets"] if preset["name"] == name)


@pytest.mark.parametrize("made, expected", [
    (SOUND, []),
    (broken(lambda p: configure(p, "strict")["cacheVariables"].pop("PRVOCISLA_REQUIRE_TEST_LIBRARIES")),
     ["the test preset dev builds dev without PRVOCISLA_REQUIRE_TEST_LIBRARIES=ON",
      "the test preset sanitize builds sanitize without PRVOCISLA_REQUIRE_TEST_LIBRARIES=ON",
      "the test preset tsan builds tsan without PRVOCISLA_REQUIRE_TEST_LIBRARIES=ON"]),
    (broken(lambda p: configure(p, "dev").update(cacheVariables={"PRVOCISLA_WERROR": "OFF"})),
     ["the test preset dev builds dev without PRVOCISLA_WERROR=ON",
      "the configure preset dev builds without PRVOCISLA_WERROR=ON"]),
    (broken(lambda p: configure(p, "sanitize").pop("cacheVariables")),
     ["the test preset sanitize promises the sanitizer address, its build sanitize has none",
      "no test preset builds with the address sanitizer"]),
    # Consistently without its sanitizer: the promise agrees, but no build has it.
    (broken(lambda p: (configure(p, "sanitize").pop("cacheVariables"),
                       p["testPresets"][1]["environment"].update(PRVOCISLA_PROMISED_SANITIZER="none"))),
     ["no test preset builds with the address sanitizer"]),
    (broken(lambda p: configure(p, "tsan")["cacheVariables"].pop("CMAKE_CXX_COMPILER")),
     ["the configure preset tsan names the C++ compiler none and the C compiler clang, not the two of one toolchain",
      "the test preset tsan checks races without Clang, whose libomp the race checker needs",
      "no test preset builds with clang"]),
    (broken(lambda p: configure(p, "tsan")["cacheVariables"].pop("CMAKE_C_COMPILER")),
     ["the configure preset tsan names the C++ compiler clang++ and the C compiler none, not the two of one "
      "toolchain"]),
    (broken(lambda p: configure(p, "dev").update(cacheVariables={"CMAKE_C_COMPILER": "gcc",
                                                                 "CMAKE_CXX_COMPILER": "clang++"})),
     ["the configure preset dev names the C++ compiler clang++ and the C compiler gcc, not the two of one toolchain"]),
    (broken(lambda p: configure(p, "windows")["cacheVariables"].update(
        CMAKE_C_COMPILER="x86_64-w64-mingw32-gcc", CMAKE_CXX_COMPILER="x86_64-w64-mingw32-g++")), []),
    (broken(lambda p: p["testPresets"][2].update(filter={"exclude": {"label": "end-to-end"}})),
     ["the test preset tsan runs only some of the tests (a filter)"]),
    (broken(lambda p: configure(p, "windows")["cacheVariables"].pop("PRVOCISLA_WERROR")),
     ["the configure preset windows builds without PRVOCISLA_WERROR=ON"]),
    (broken(lambda p: p["buildPresets"][0].update(jobs=4)), ["the build preset dev runs 4 jobs, more than 2"]),
    (broken(lambda p: configure(p, "tsan")["cacheVariables"].pop("CMAKE_BUILD_TYPE")),
     ["the test preset tsan builds its sanitizer as Release, whose reports name no file and line"]),
    (broken(lambda p: p["configurePresets"].append({"name": "bench", "inherits": "strict", "cacheVariables": {
        "BUILD_TESTING": "OFF", "CMAKE_BUILD_TYPE": "Debug"}})), ["the configure preset bench builds Debug, not Release"]),
    (broken(lambda p: configure(p, "release")["cacheVariables"].update(CMAKE_BUILD_TYPE="RelWithDebInfo")),
     ["the configure preset release builds RelWithDebInfo, not Release"]),
    (broken(lambda p: p["buildPresets"].append({"name": "tsan", "configurePreset": "dev"})),
     ["the build preset tsan is of the configure preset dev, not of its namesake"]),
    (broken(lambda p: p["testPresets"][1].update(configurePreset="tsan")),
     ["the test preset sanitize promises the sanitizer address, its build tsan has thread",
      "no test preset builds with the address sanitizer",
      "the test preset sanitize is of the configure preset tsan, not of its namesake"]),
    (broken(lambda p: p["testPresets"][0]["environment"].update(PRVOCISLA_PROMISED_SANITIZER="thread")),
     ["the test preset dev promises the sanitizer thread, its build dev has none"]),
    (broken(lambda p: p["testPresets"].append({"name": "quick", "configurePreset": "release"})),
     ["the test preset quick builds release without PRVOCISLA_WERROR=ON",
      "the test preset quick builds release without PRVOCISLA_REQUIRE_TEST_LIBRARIES=ON",
      "the test preset quick builds release without PRVOCISLA_STUDY=ON",
      "the test preset quick promises the sanitizer None, its build release has none",
      "the test preset quick is of the configure preset release, not of its namesake"]),
], ids=["sound", "no required libraries", "warnings not errors", "sanitizer dropped", "sanitizer dropped whole",
        "race check with g++", "no C compiler of Clang", "two toolchains", "a cross pair", "a filter", "windows without -Werror", "too many jobs", "no debug information",
        "a benchmark unoptimised", "the users' build unoptimised",
        "a build of another",
        "a test of another", "a false promise",
        "a lax test preset"])
def test_every_test_preset_builds_strictly_and_promises_its_sanitizer(made, expected):
    assert presets.mismatches(made) == expected


def test_an_unknown_parent_is_refused():
    with pytest.raises(presets.Failure):
        presets.mismatches(broken(lambda p: configure(p, "dev").update(inherits="nowhere")))


def test_the_projects_presets_build_strictly():
    with open(os.path.join(ROOT, "CMakePresets.json"), encoding="utf-8") as text:
        assert presets.mismatches(json.load(text)) == []
