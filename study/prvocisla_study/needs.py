"""needs.py: what a tool needs, found by command before the long part; installed
with apt-get only where apt-get exists and the user is root, else named with
its Debian packages."""
import os
import shutil
import subprocess

from .status import TROUBLE, Failure


def missing_commands(needs):
    """The needs, {command: Debian package}, that no command on PATH answers."""
    return {command: package for command, package in needs.items() if shutil.which(command) is None}


def require_commands(needs):
    """Makes sure every command of needs is there, or fails with status 2 naming the missing."""
    missing = missing_commands(needs)
    if missing and shutil.which("apt-get") and os.geteuid() == 0:
        packages = sorted(set(missing.values()))
        print(f"installing {' '.join(packages)} with apt-get", flush=True)
        environment = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        installed = subprocess.run(["apt-get", "update", "-qq"], check=False).returncode == 0 and \
            subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends", *packages],
                           env=environment, stdout=subprocess.DEVNULL, check=False).returncode == 0
        if installed:
            missing = missing_commands(needs)
    if missing:
        raise Failure(f"missing {' '.join(missing)} (Debian packages: {' '.join(missing.values())});"
                      " install them and run again", TROUBLE)
