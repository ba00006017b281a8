"""test_cpu.py: a run's CPU share from its resource usage, and the starved
verdict on made-up measurements on both sides of the threshold."""
from collections import namedtuple

import pytest

from prvocisla_study import cpu

Usage = namedtuple("Usage", "ru_utime ru_stime")


@pytest.mark.parametrize("user, system, wall, share", [
    (3.0, 1.0, 2.0, 2.0),
    (0.9, 0.0, 1.0, 0.9),
    (0.0, 0.5, 10.0, 0.05),
])
def test_cpu_share_is_user_and_system_over_wall(user, system, wall, share):
    assert cpu.cpu_share(Usage(user, system), wall) == pytest.approx(share, rel=1e-12)


@pytest.mark.parametrize("threads, cores, share", [
    (1, 2, 1.0),
    (2, 2, 2.0),
    (3, 2, 1.5),       # two shares together, then the third alone
    (4, 2, 2.0),
    (5, 2, 5 / 3),
    (3, 4, 3.0),
    (8, 4, 4.0),
    (9, 4, 3.0),
])
def test_team_share_is_its_shares_over_its_rounds(threads, cores, share):
    assert cpu.team_share(threads, cores) == pytest.approx(share, rel=1e-12)


# On 2 cores: the least share is 0.85 of 1 for one thread, of 2 for 2 and 4
# threads, of 1.5 for 3 threads.
@pytest.mark.parametrize("share, threads, seconds, verdict", [
    (0.84, 1, 10, "yes"),
    (0.86, 1, 10, "no"),
    (0.85, 1, 10, "no"),       # exactly the least share: not starved
    (1.69, 2, 10, "yes"),
    (1.71, 2, 10, "no"),
    (0.89, 3, 10, "yes"),      # a busy machine, whatever the team
    (1.27, 3, 10, "yes"),
    (1.28, 3, 10, "no"),
    (1.74, 3, 10, "no"),
    (0.89, 4, 10, "yes"),
    (0.97, 4, 10, "yes"),
    (1.69, 4, 10, "yes"),
    (1.94, 4, 10, "no"),
    (0.84, 1, 2.0, "yes"),     # the shortest run judged
    (0.10, 1, 1.99, "unjudged"),
    (0.10, 4, 0.5, "unjudged"),
    (1.99, 2, 1.99, "unjudged"),
])
def test_starved_verdict_on_two_cores(share, threads, seconds, verdict):
    assert cpu.starved_verdict(share, threads, 2, seconds) == verdict, (share, threads, seconds)

