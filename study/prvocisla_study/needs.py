"""needs.py: what a tool needs, commands and Python modules, found before the
long part; installed with apt-get only where apt-get exists and the user is
root, else named with their Debian packages."""
import importlib
import importlib.util
import os
import shutil
import subprocess

from .status import TROUBLE, Failure


def header_found(header, probe):
    """Whether the compiler command probe (a list, e.g. ["clang++", "-fopenmp"]) finds the header."""
    if shutil.which(probe[0]) is None:
        return False
    return subprocess.run([*probe, "-x", "c++", "-fsyntax-only", "-"], input=f"#include <{header}>\n", text=True,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False).returncode == 0


def missing_needs(commands, modules, headers=None, probe=("c++",)):
    """The needs, {name: Debian package}, that no command on PATH, module or
    header that the probe compiler finds answers."""
    missing = {name: package for name, package in commands.items() if shutil.which(name) is None}
    importlib.invalidate_caches()
    missing.update({name: package for name, package in modules.items() if importlib.util.find_spec(name) is None})
    missing.update({name: package for name, package in (headers or {}).items() if not header_found(name, probe)})
    return missing


def require(commands, modules=None, headers=None, probe=("c++",)):
    """Makes sure every command, module and header is there, or fails with
    status 2 naming the missing."""
    modules = modules or {}
    missing = missing_needs(commands, modules, headers, probe)
    if missing and shutil.which("apt-get") and os.geteuid() == 0:
        packages = sorted(set(missing.values()))
        print(f"installing {' '.join(packages)} with apt-get", flush=True)
        environment = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        installed = subprocess.run(["apt-get", "update", "-qq"], check=False).returncode == 0 and \
            subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends", *packages],
                           env=environment, stdout=subprocess.DEVNULL, check=False).returncode == 0
        if installed:
            missing = missing_needs(commands, modules, headers, probe)
    if missing:
        raise Failure(f"missing {' '.join(missing)} (Debian packages: {' '.join(missing.values())});"
                      " install them and run again", TROUBLE)
