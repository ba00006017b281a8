"""test_stats.py: the median, speedup and efficiency against hand-computed values."""
import pytest

from prvocisla_study import stats


@pytest.mark.parametrize("values, middle", [
    ([3, 1, 2], 2),
    ([4, 1, 3, 2], 2.5),                # an even count: the mean of the two middles
    ([7.25], 7.25),
    ([10.4, 9.8, 10.1], 10.1),          # a text sort would put 10.1 first
    ([10.3, 9.5, 10.1, 9.9], 10.0),
    ([5.0, 6.0, 5.5, 4.0], 5.25),
])
def test_median_is_the_middle_of_the_sorted_values(values, middle):
    assert stats.median(values) == pytest.approx(middle, abs=1e-12), values


def test_median_of_nothing_is_refused():
    with pytest.raises(ValueError):
        stats.median([])


@pytest.mark.parametrize("one_thread, seconds, speedup", [
    (10.0, 5.0, 2.0),
    (10.0, 4.0, 2.5),
    (9.0, 12.0, 0.75),     # slower than one thread
    (11.0, 5.25, 44 / 21),
])
def test_speedup_is_one_thread_time_over_team_time(one_thread, seconds, speedup):
    assert stats.speedup(one_thread, seconds) == pytest.approx(speedup, rel=1e-12)


@pytest.mark.parametrize("speedup, threads, efficiency", [
    (2.5, 4, 0.625),
    (1.5, 3, 0.5),
    (1.0, 1, 1.0),
    (1.92, 2, 0.96),
])
def test_efficiency_is_speedup_per_thread(speedup, threads, efficiency):
    assert stats.efficiency(speedup, threads) == pytest.approx(efficiency, rel=1e-12)
