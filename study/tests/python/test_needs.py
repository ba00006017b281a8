"""test_needs.py: a missing command named with its Debian package where nothing
can install it, and looked for again after apt-get, which may bring nothing."""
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
        needs.require_commands({"no-such-tool": "no-such-package"})
        assert (bin_folder / installs).exists()
        return
    with pytest.raises(Failure) as refused:
        needs.require_commands({"no-such-tool": "no-such-package"})
    assert refused.value.status == TROUBLE
    assert "missing no-such-tool (Debian packages: no-such-package)" in str(refused.value)
