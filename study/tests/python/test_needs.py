"""test_needs.py: a missing command or module named with its Debian package
where nothing can install it, and looked for again after apt-get, which may
bring nothing."""
import os

import pytest

from prvocisla_study import needs
from prvocisla_study.status import TROUBLE, Failure

# A stand-in apt-get: "update" does nothing; "install" does what the case says.
APT_GET = """#!/bin/sh
[ "$1" = update ] && exit 0
{install}
"""


@pytest.mark.parametrize("apt_get, root, installs", [
    (None, True, None),                                                   # no apt-get
    ("exit 0", False, None),                                              # not root
    ("exit 0", True, None),                                               # brings nothing
    ("exit 100", True, None),                                             # fails
    ('printf "#!/bin/sh\\n" >"{bin}/no-such-tool"; chmod +x "{bin}/no-such-tool"', True, "no-such-tool"),
])
def test_a_missing_command_is_installed_only_where_it_can_be(tmp_path, monkeypatch, apt_get, root, installs):
    bin_folder = tmp_path / "bin"
    bin_folder.mkdir()
    if apt_get:
        (bin_folder / "apt-get").write_text(APT_GET.format(install=apt_get.format(bin=bin_folder)))
        (bin_folder / "apt-get").chmod(0o755)
    monkeypatch.setenv("PATH", f"{bin_folder}:/bin:/usr/bin" if apt_get else str(bin_folder))
    monkeypatch.setattr(os, "geteuid", lambda: 0 if root else 1000)
    if installs:
        needs.require({"no-such-tool": "no-such-package"})
        assert (bin_folder / installs).exists()
        return
    with pytest.raises(Failure) as refused:
        needs.require({"no-such-tool": "no-such-package"})
    assert refused.value.status == TROUBLE
    assert "missing no-such-tool (Debian packages: no-such-package)" in str(refused.value)


@pytest.mark.parametrize("commands, modules, said", [
    ({"sh": "dash"}, {"no_such_module_of_prvocisla": "python3-no-such"},
     "missing no_such_module_of_prvocisla (Debian packages: python3-no-such)"),
    ({"no-such-tool": "no-such-package"}, {"csv": "python3"},
     "missing no-such-tool (Debian packages: no-such-package)"),
    ({"no-such-tool": "no-such-package"}, {"no_such_module_of_prvocisla": "python3-no-such"},
     "missing no-such-tool no_such_module_of_prvocisla (Debian packages: no-such-package python3-no-such)"),
])
def test_commands_and_modules_are_named_together(monkeypatch, commands, modules, said):
    monkeypatch.setattr(os, "geteuid", lambda: 1000)
    with pytest.raises(Failure) as refused:
        needs.require(commands, modules)
    assert str(refused.value).startswith(said)



def test_a_header_is_looked_for_in_the_include_folders(tmp_path, monkeypatch):
    monkeypatch.setattr(needs, "INCLUDE_FOLDERS", (str(tmp_path / "none"), str(tmp_path / "include")))
    monkeypatch.setenv("PATH", str(tmp_path))  # no apt-get
    with pytest.raises(Failure) as refused:
        needs.require({}, headers={"benchmark/benchmark.h": "libbenchmark-dev"})
    assert "missing benchmark/benchmark.h (Debian packages: libbenchmark-dev)" in str(refused.value)
    (tmp_path / "include" / "benchmark").mkdir(parents=True)
    (tmp_path / "include" / "benchmark" / "benchmark.h").write_text("")
    needs.require({}, headers={"benchmark/benchmark.h": "libbenchmark-dev"})
