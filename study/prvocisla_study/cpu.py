"""cpu.py: the CPU a run got, from its own resource usage, and whether the
machine was too busy for its time to be the program's."""
import os

# The rule is the release scripts' too, defined once there.
from prvocisla_release.busy import LEAST_CPU_SHARE, LEAST_JUDGED_SECONDS, starved_verdict, team_share  # noqa: F401

UNJUDGED_NOTE = f"note: runs shorter than {LEAST_JUDGED_SECONDS:g} s are too short for their CPU share to be " \
                "judged; a busy machine is not looked for in them"


def cpu_share(rusage, wall_seconds):
    """User and system time over wall time: 2.0 is two cores kept busy."""
    return (rusage.ru_utime + rusage.ru_stime) / wall_seconds


def starved_warning(what, share, threads, cores):
    """The warning of a run whose verdict is "yes"; what names the run."""
    return (f"WARNING: {what} got only {share:.2f} CPUs' worth of time, less than {LEAST_CPU_SHARE} of the "
            f"{team_share(threads, cores):.2f} its team of {threads} can have on {cores} cores: the machine is "
            "busy, and this timing is not the program's")


def machine_cores():
    """The cores this process may run on, whatever OMP_NUM_THREADS says."""
    return len(os.sched_getaffinity(0))


def cpu_model():
    """The processor's name as /proc/cpuinfo gives it, or "unknown CPU"."""
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as info:
            for line in info:
                key, _, value = line.partition(":")
                if key.strip() == "model name" and value.strip():
                    return value.strip()
    except OSError:
        pass
    return "unknown CPU"
