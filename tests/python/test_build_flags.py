"""test_build_flags.py: a build tree's compile commands held to its options, on
hand-made trees one fault a row, and on the build under test when CTest names it."""
import json
import os

import pytest

from prvocisla_release.build_flags import build_faults
from prvocisla_release.status import TROUBLE, Failure

SOURCE = "/src/prvocisla"
STRICT = ["-Wall", "-Wextra", "-Werror"]


def tree(folder, werror, commands, sanitizers=""):
    """A build tree in folder: its cache (with the sanitizer options' lines
    given) and one compile command a (file, flags) pair."""
    (folder / "CMakeCache.txt").write_text(
        "# This is the CMakeCache file.\n//Treat warnings as errors\n"
        f"PRVOCISLA_WERROR:BOOL={werror}\n{sanitizers}CMAKE_HOME_DIRECTORY:INTERNAL={SOURCE}\n")
    (folder / "compile_commands.json").write_text(json.dumps([
        {"directory": f"{SOURCE}/build", "file": file, "output": "x.o",
         "command": " ".join(["/usr/bin/c++", "-DX=\"a b\"", *flags, "-c", file])}
        for file, flags in commands]))
    return str(folder)


@pytest.mark.parametrize("werror, commands, faults", [
    ("ON", [(f"{SOURCE}/src/main.cpp", STRICT), (f"{SOURCE}/study/bench/b.cpp", STRICT)], []),
    ("ON", [(f"{SOURCE}/src/main.cpp", STRICT), (f"{SOURCE}/tests/fail_close.c", ["-O2"])],
     ["tests/fail_close.c is compiled without -Wall -Wextra -Werror"]),
    ("ON", [(f"{SOURCE}/verify/v.cpp", ["-Wall", "-Wextra", "-Werror=format"])],
     ["verify/v.cpp is compiled without -Werror"]),                    # a narrower flag is not -Werror
    ("ON", [("../common/c.cpp", ["-Wall", "-Werror"])],                 # relative to its directory
     ["common/c.cpp is compiled without -Wextra"]),
    ("OFF", [(f"{SOURCE}/tools/t.cpp", ["-Wall", "-Wextra"])], []),      # no -Werror asked for
    ("TRUE", [(f"{SOURCE}/tools/t.cpp", ["-Wall", "-Wextra"])],         # CMake's other words for on
     ["tools/t.cpp is compiled without -Werror"]),
    ("yes", [(f"{SOURCE}/tools/t.cpp", ["-Wall", "-Wextra"])], ["tools/t.cpp is compiled without -Werror"]),
    ("OFF", [(f"{SOURCE}/tools/t.cpp", ["-Wextra"])], ["tools/t.cpp is compiled without -Wall"]),
    ("ON", [(f"{SOURCE}/src/main.cpp", STRICT),                          # not the project's own sources
            (f"{SOURCE}/build/CMakeFiles/CompilerIdCXX/id.cpp", []), ("/usr/src/googletest/gtest.cc", [])], []),
    ("ON", [(f"{SOURCE}/build/gen.cpp", [])], ["no command compiles a source of src, verify, tools, common, "
                                                 "tests, study"]),
])
def test_each_own_source_lacking_a_flag_its_options_ask_for_is_named(tmp_path, werror, commands, faults):
    build = tree(tmp_path, werror, commands)
    assert build_faults(build) == [f"{build}/compile_commands.json: {fault}" for fault in faults]


ASAN = ["-fsanitize=address,undefined", "-fno-sanitize-recover=all", "-g"]


@pytest.mark.parametrize("sanitizers, commands, faults", [
    ("PRVOCISLA_SANITIZE:BOOL=ON\n", [(f"{SOURCE}/src/main.cpp", STRICT + ASAN + ["-O2"]),
                                      (f"{SOURCE}/tests/fail_malloc.c", STRICT)], []),
    ("PRVOCISLA_SANITIZE:BOOL=ON\n", [(f"{SOURCE}/src/main.cpp", STRICT + ["-fsanitize=address,undefined", "-g"])],
     ["src/main.cpp is compiled without -fno-sanitize-recover=all"]),      # findings reported, not failed
    ("PRVOCISLA_SANITIZE:BOOL=ON\n", [(f"{SOURCE}/verify/v.cpp", STRICT + ASAN[:2] + ["-O3"])],
     ["verify/v.cpp is compiled without -g"]),                            # reports without file and line
    ("PRVOCISLA_SANITIZE:BOOL=ON\n", [(f"{SOURCE}/src/main.cpp", STRICT + ["-g"])],
     ["src/main.cpp is compiled without -fsanitize=address,undefined -fno-sanitize-recover=all"]),
    ("PRVOCISLA_TSAN:BOOL=ON\n", [(f"{SOURCE}/src/main.cpp", STRICT + ["-fsanitize=thread", "-g"])], []),
    ("PRVOCISLA_TSAN:BOOL=ON\n", [(f"{SOURCE}/src/main.cpp", STRICT + ["-fsanitize=thread", "-O2"])],
     ["src/main.cpp is compiled without -g"]),
    ("PRVOCISLA_SANITIZE:BOOL=OFF\nPRVOCISLA_TSAN:BOOL=OFF\n", [(f"{SOURCE}/src/main.cpp", STRICT)], []),
], ids=["sanitized, the shims aside", "recovering", "no debug information", "no sanitizer", "races",
        "races without debug information", "no sanitizer asked for"])
def test_each_source_of_a_sanitized_build_lacking_its_sanitizer_is_named(tmp_path, sanitizers, commands, faults):
    build = tree(tmp_path, "ON", commands, sanitizers)
    assert build_faults(build) == [f"{build}/compile_commands.json: {fault}" for fault in faults]


def test_a_command_given_as_arguments_is_read_as_well(tmp_path):
    build = tree(tmp_path, "ON", [])
    (tmp_path / "compile_commands.json").write_text(json.dumps([
        {"directory": SOURCE, "file": "src/a.cpp", "arguments": ["c++", "-Wall", "-Wextra", "-c", "src/a.cpp"]}]))
    assert build_faults(build) == [f"{build}/compile_commands.json: src/a.cpp is compiled without -Werror"]


@pytest.mark.parametrize("remove, content, reason", [
    ("compile_commands.json", None, "compile_commands.json: No such file or directory"),
    (None, "[{\"file\": 1", "compile_commands.json: not a compile_commands.json"),
    ("CMakeCache.txt", None, "CMakeCache.txt: No such file or directory"),
    (None, "# This is the CMakeCache file.\nPRVOCISLA_WERROR:BOOL=ON\n", "CMakeCache.txt: no CMAKE_HOME_DIRECTORY"),
])
def test_a_tree_that_cannot_be_read_is_refused_naming_the_file(tmp_path, remove, content, reason):
    build = tree(tmp_path, "ON", [(f"{SOURCE}/src/main.cpp", STRICT)])
    if remove:
        os.remove(os.path.join(build, remove))
    if content and content.startswith("#"):
        (tmp_path / "CMakeCache.txt").write_text(content)
    elif content:
        (tmp_path / "compile_commands.json").write_text(content)
    with pytest.raises(Failure) as refusal:
        build_faults(build)
    assert refusal.value.status == TROUBLE
    assert str(refusal.value).startswith(f"{build}/{reason}")


@pytest.mark.skipif("PRVOCISLA_BUILD" not in os.environ, reason="CTest names the build under test")
def test_the_build_under_test_compiles_every_own_source_as_its_options_say():
    assert build_faults(os.environ["PRVOCISLA_BUILD"]) == []
