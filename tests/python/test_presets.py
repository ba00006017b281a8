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
        {"name": "sanitize", "inherits": ["strict"], "cacheVariables": {"PRVOCISLA_SANITIZE": "ON"}},
        {"name": "release", "inherits": "base", "cacheVariables": {"BUILD_TESTING": "OFF"}},
    ],
    "testPresets": [
        {"name": "dev", "configurePreset": "dev", "environment": {"PRVOCISLA_PROMISED_SANITIZER": "none"}},
        {"name": "sanitize", "configurePreset": "sanitize",
         "environment": {"PRVOCISLA_PROMISED_SANITIZER": "address"}},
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
      "the test preset sanitize builds sanitize without PRVOCISLA_REQUIRE_TEST_LIBRARIES=ON"]),
    (broken(lambda p: configure(p, "dev").update(cacheVariables={"PRVOCISLA_WERROR": "OFF"})),
     ["the test preset dev builds dev without PRVOCISLA_WERROR=ON"]),
    (broken(lambda p: configure(p, "sanitize").pop("cacheVariables")),
     ["the test preset sanitize promises the sanitizer address, its build sanitize has none"]),
    (broken(lambda p: p["testPresets"][0]["environment"].update(PRVOCISLA_PROMISED_SANITIZER="thread")),
     ["the test preset dev promises the sanitizer thread, its build dev has none"]),
    (broken(lambda p: p["testPresets"].append({"name": "quick", "configurePreset": "release"})),
     ["the test preset quick builds release without PRVOCISLA_WERROR=ON",
      "the test preset quick builds release without PRVOCISLA_REQUIRE_TEST_LIBRARIES=ON",
      "the test preset quick builds release without PRVOCISLA_STUDY=ON",
      "the test preset quick promises the sanitizer None, its build release has none"]),
], ids=["sound", "no required libraries", "warnings not errors", "sanitizer dropped", "a false promise",
        "a lax test preset"])
def test_every_test_preset_builds_strictly_and_promises_its_sanitizer(made, expected):
    assert presets.mismatches(made) == expected


def test_an_unknown_parent_is_refused():
    with pytest.raises(presets.Failure):
        presets.mismatches(broken(lambda p: configure(p, "dev").update(inherits="nowhere")))


def test_the_projects_presets_build_strictly():
    with open(os.path.join(ROOT, "CMakePresets.json"), encoding="utf-8") as text:
        assert presets.mismatches(json.load(text)) == []
