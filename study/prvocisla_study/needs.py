"""needs.py: what a tool needs, commands and Python modules, found before the
long part; installed with apt-get only where apt-get exists and the user is
root, else named with their Debian packages."""
import importlib
import importlib.util
import os
import shutil
import subprocess

from .status import TROUBLE, Failure


# Where the compiler finds the headers of Debian's library packages.
INCLUDE_FOLDERS = ("/usr/include", "/usr/local/include")


def missing_needs(commands, modules, headers=None):
    """The needs, {name: Debian package}, that no command on PATH, module or
    header in INCLUDE_FOLDERS answers."""
    missing = {name: package for name, package in commands.items() if shutil.which(name) is None}
    missing.update({name: package for name, package in (headers or {}).items()
                    if not any(os.path.isfile(os.path.join(folder, name)) for folder in INCLUDE_FOLDERS)})
    importlib.invalidate_caches()
    missing.update({name: package for name, package in modules.items() if importlib.util.find_spec(name) is None})
    return missing


def require(commands, modules=None, headers=None):
    """Makes sure every command, module and header is there, or fails with status 2 naming the missing."""
    modules = modules or {}
    missing = missing_needs(commands, modules, headers)
    if missing and shutil.which("apt-get") and os.geteuid() == 0:
        packages = sorted(set(missing.values()))
        print(f"installing {' '.join(packages)} with apt-get", flush=True)
        environment = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        installed = subprocess.run(["apt-get", "update", "-qq"], check=False).returncode == 0 and \
            subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends", *packages],
                           env=environment, stdout=subprocess.DEVNULL, check=False).returncode == 0
        if installed:
            missing = missing_needs(commands, modules, headers)
    if missing:
        raise Failure(f"missing {' '.join(missing)} (Debian packages: {' '.join(missing.values())});"
                      " install them and run again", TROUBLE)
