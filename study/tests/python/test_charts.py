"""test_charts.py: the scaling chart, the trace's two and the projection's two read from
their figure objects: the title names the limit, machine and date (and
defines speedup), a starved run is said only when there was one, the axes
say what they count, legend entries only for what is drawn, and no text
overlaps another or runs off the figure."""
import itertools

import pytest

from prvocisla_study import charts
from prvocisla_study.projection import Band, Measured, Parts, Row
from prvocisla_study.scaling import Team

XEON = charts.Machine("Intel(R) Xeon(R) Platinum 8375C CPU @ 2.90GHz", 2, "2026-12-15")
TWO_CORES = [Team(1, 1.0, 0), Team(2, 1.92, 0), Team(3, 1.72, 0), Team(4, 1.95, 0)]
ONE_STARVED = [Team(1, 1.0, 0), Team(2, 1.92, 0), Team(3, 0.9, 2), Team(4, 1.95, 0)]
SIXTEEN_CORES = [Team(t, min(t, 16) * 0.9, 0) for t in range(1, 33)]

MEASURED_AND_IDEAL = ["measured (median of the runs)", "ideal: one thread a core"]


def legend_entries(figure):
    return [text.get_text() for text in figure.axes[0].get_legend().get_texts()]


@pytest.mark.parametrize("teams, machine, entries, busy_line", [
    (TWO_CORES, XEON, MEASURED_AND_IDEAL, None),
    (ONE_STARVED, XEON, MEASURED_AND_IDEAL + ["a run got too little CPU"],
     "2 runs got too little CPU (red squares): the machine was busy"),
    (SIXTEEN_CORES, XEON._replace(cores=16), MEASURED_AND_IDEAL, None),
])
def test_the_chart_says_what_it_shows(teams, machine, entries, busy_line):
    figure = charts.scaling_figure(teams, 30000000, machine)
    axes = figure.axes[0]
    title = axes.get_title().split("\n")
    assert title[0] == "prvocisla below 30000000: speedup by threads"
    assert title[1] == f"measured {machine.date} on {machine.cores} cores of {machine.cpu_model}"
    assert "speedup = time with 1 thread / time with N threads" in title
    assert (busy_line in title if busy_line else not any("too little CPU" in line for line in title)), title
    assert axes.get_xlabel() == "threads (OMP_NUM_THREADS)"
    assert axes.get_ylabel() == "speedup over one thread"
    assert legend_entries(figure) == entries
    assert [text.get_text() for text in axes.texts] == ["more threads than cores:\nthey take turns"]


def test_the_ideal_line_stops_rising_at_the_cores():
    figure = charts.scaling_figure(TWO_CORES, 30000000, XEON)
    ideal = [line for line in figure.axes[0].get_lines() if line.get_label() == "ideal: one thread a core"][0]
    assert list(ideal.get_ydata()) == [1, 2, 2, 2]


def test_only_starved_teams_get_the_red_squares():
    figure = charts.scaling_figure(ONE_STARVED, 30000000, XEON)
    squares = [line for line in figure.axes[0].get_lines() if line.get_label() == "a run got too little CPU"][0]
    assert (list(squares.get_xdata()), list(squares.get_ydata())) == ([3], [0.9])


def drawn_tick_labels(axis):
    """The tick labels that are drawn: matplotlib keeps labels for ticks
    beyond the axis's limits too, and draws none of them."""
    low, high = sorted(axis.get_view_interval())
    slack = 1e-9 * (high - low)
    return [tick.label1 for tick, where in zip(axis.get_major_ticks(), axis.get_majorticklocs())
            if low - slack <= where <= high + slack and tick.label1.get_visible() and tick.label1.get_text()]


def text_boxes(figure):
    """(what, window extent) of every text a reader reads in every panel,
    the figure's title among them, each legend as one box."""
    figure.canvas.draw()
    renderer = figure.canvas.get_renderer()
    texts = [figure._suptitle] if figure._suptitle else []
    legends = []
    for axes in figure.axes:
        texts += [axes.title, axes.xaxis.label, axes.yaxis.label, *axes.texts]
        texts += drawn_tick_labels(axes.xaxis) + drawn_tick_labels(axes.yaxis)
        if axes.get_legend():
            legends.append(axes.get_legend())
    boxes = [(repr(text.get_text()), text.get_window_extent(renderer)) for text in texts if text.get_text()]
    return boxes + [("a legend", legend.get_window_extent(renderer)) for legend in legends]


def assert_texts_apart_and_inside(figure):
    boxes = text_boxes(figure)
    whole = figure.bbox
    for what, box in boxes:
        assert whole.x0 <= box.x0 and box.x1 <= whole.x1 and whole.y0 <= box.y0 and box.y1 <= whole.y1, \
            f"{what} leaves the figure"
    for (one, first), (other, second) in itertools.combinations(boxes, 2):
        assert not first.overlaps(second), f"{one} overlaps {other}"


@pytest.mark.parametrize("teams, machine", [
    (TWO_CORES, XEON),
    (ONE_STARVED, XEON),
    (SIXTEEN_CORES, XEON._replace(cores=16)),
])
def test_no_text_overlaps_another_or_leaves_the_figure(teams, machine):
    assert_texts_apart_and_inside(charts.scaling_figure(teams, 1000000000, machine))


# A traced run of two threads: thread 0 searched 9 s, waited 0.5 s at block
# ends and drove 0.125 s alone; thread 1 waited 0.25 s to start and searched
# 9.5 s. The greeting took no time: it is not drawn, nor is any lock state.
BARS = [("0", {"search": 9.0, "block end wait": 0.5, "greeting": 0.0, "driver": 0.125}),
        ("1", {"start wait": 0.25, "search": 9.5})]
DRAWN = ["start wait", "search", "block end wait", "driver"]
SLICES = [(0, "search", 0.0, 7.0), (1, "search", 0.0, 6.0), (1, "block end wait", 6.0, 7.0),
          (0, "batch write", 7.0, 9.5), (1, "search", 7.0, 13.0), (0, "search", 9.5, 13.0)]
BLOCKS = [(11, 0.0), (12, 7.0)]
FED = charts.TracedRun(30000000, 2, XEON._replace(date="2026-12-16"), None)
STARVED = FED._replace(starved_share=1.52)
UNKNOWN = FED._replace(machine=charts.Machine(None, None, "2026-12-16"))
MANY = [(str(thread), {"search": 5.0, "lock wait": 0.2}) for thread in range(64)]
MANY_SLICES = [(thread, "search", 0.0, 5.0) for thread in range(64)]

STARVED_LINE = "the run got too little CPU (share 1.52): these times are not the program's"
XEON_LINE = "traced 2026-12-16 on 2 cores of Intel(R) Xeon(R) Platinum 8375C CPU @ 2.90GHz"


def legend_of(axes):
    return [text.get_text() for text in axes.get_legend().get_texts()]


@pytest.mark.parametrize("run, machine_line, starved", [
    (FED, XEON_LINE, False),
    (STARVED, XEON_LINE, True),
    (UNKNOWN, "traced 2026-12-16 on an unknown machine", False),
])
def test_the_states_chart_says_what_it_shows(run, machine_line, starved):
    figure = charts.trace_states_figure(BARS, run)
    title = figure._suptitle.get_text().split("\n")
    assert title[:2] == ["prvocisla below 30000000: where each thread's time goes, 2 threads", machine_line]
    assert (STARVED_LINE in title) == starved and len(title) == 2 + starved, title
    whole, rest = figure.axes
    assert (whole.get_title(), rest.get_title()) == ("all states", "all but the search")
    assert [(axes.get_xlabel(), axes.get_ylabel()) for axes in figure.axes] == [("thread", "seconds")] * 2
    assert [label.get_text() for label in whole.get_xticklabels()] == ["0", "1"]
    assert whole.get_legend() is None and legend_of(rest) == DRAWN
    assert [bars.get_label() for bars in rest.containers] == ["start wait", "block end wait", "driver"]


def test_the_states_stack_in_their_order_below_the_top_of_the_axis():
    whole = charts.trace_states_figure(BARS, FED).axes[0]
    tops = {bars.get_label(): [(bar.get_y(), bar.get_y() + bar.get_height()) for bar in bars]
            for bars in whole.containers}
    # Thread 0: nothing waiting to start, search to 9, block end wait to 9.5, the driver to 9.625;
    # thread 1: 0.25 waiting to start, then the search to 9.75, nothing after.
    assert tops == {"start wait": [(0, 0), (0, 0.25)], "search": [(0, 9.0), (0.25, 9.75)],
                    "block end wait": [(9.0, 9.5), (9.75, 9.75)], "driver": [(9.5, 9.625), (9.75, 9.75)]}
    # The tallest stack, 9.75 s, with room above it.
    assert whole.get_ylim()[1] > 9.75


@pytest.mark.parametrize("run, starved", [(FED, False), (STARVED, True)])
def test_the_timeline_says_what_it_shows(run, starved):
    axes = charts.trace_timeline_figure(SLICES, BLOCKS, run).axes[0]
    title = axes.get_title().split("\n")
    assert title[:2] == ["prvocisla below 30000000: the blocks around the first batch write, 2 threads", XEON_LINE]
    assert (STARVED_LINE in title) == starved and len(title) == 2 + starved, title
    assert (axes.get_xlabel(), axes.get_ylabel()) == ("milliseconds", "thread")
    assert legend_of(axes) == ["search", "batch write", "block end wait", "block start"]
    assert [text.get_text() for text in axes.texts] == ["block 11", "block 12"]
    dashed = [line for line in axes.get_lines() if line.get_linestyle() == "--"]
    assert [line.get_xdata()[0] for line in dashed] == [0.0, 7.0]


def test_each_slice_is_a_bar_from_its_begin_to_its_end_in_its_threads_lane():
    axes = charts.trace_timeline_figure(SLICES, BLOCKS, FED).axes[0]
    written = {(bars.get_label(), bar.get_x(), bar.get_x() + bar.get_width(), bar.get_y() + bar.get_height() / 2)
               for bars in axes.containers for bar in bars}
    assert written == {(state, begin, end, thread) for thread, state, begin, end in SLICES}


# About 16 threads are named: every one up to 16, then every second up to 32,
# every third up to 48, every fourth up to 64.
@pytest.mark.parametrize("threads, named", [
    (2, [0, 1]),
    (16, list(range(16))),
    (17, list(range(0, 17, 2))),
    (32, list(range(0, 32, 2))),
    (33, list(range(0, 33, 3))),
    (64, list(range(0, 64, 4))),
])
def test_both_trace_charts_name_about_16_threads_and_show_every_lane(threads, named):
    bars = [(str(thread), {"search": 5.0}) for thread in range(threads)]
    slices = [(thread, "search", 0.0, 5.0) for thread in range(threads)]
    run = FED._replace(team=threads)
    states = charts.trace_states_figure(bars, run).axes[0]
    timeline = charts.trace_timeline_figure(slices, BLOCKS, run).axes[0]
    assert [label.get_text() for label in states.get_xticklabels()] == [str(thread) for thread in named]
    assert [label.get_text() for label in timeline.get_yticklabels()] == [str(thread) for thread in named]
    # Every thread's lane, the top one too, lies whole within the axis.
    low, high = timeline.get_ylim()
    lanes = [(bar.get_y(), bar.get_y() + bar.get_height()) for bars in timeline.containers for bar in bars]
    assert len(lanes) == threads and all(low <= bottom and top <= high for bottom, top in lanes), (low, high)


@pytest.mark.parametrize("draw", [
    lambda run: charts.trace_states_figure(BARS, run),
    lambda run: charts.trace_timeline_figure(SLICES, BLOCKS, run),
    lambda run: charts.trace_states_figure(MANY, run._replace(team=64)),
    lambda run: charts.trace_timeline_figure(MANY_SLICES, BLOCKS, run._replace(team=64)),
], ids=["states", "timeline", "states of 64 threads", "timeline of 64 threads"])
@pytest.mark.parametrize("run", [STARVED, UNKNOWN], ids=["starved", "unknown machine"])
def test_no_trace_text_overlaps_another_or_leaves_the_figure(draw, run):
    assert_texts_apart_and_inside(draw(run._replace(limit=1000000000)))


# The projection's charts: three core counts, the last taking 18428 s, so
# that the longest label above a bar is drawn.
EPYC = charts.Machine("AMD EPYC", 2, "2026-12-15")
PROJECTED = [Row(1, 1.0, 1.0), Row(2, 1.9, 0.95), Row(128, 60.0, 0.47)]
BAND = [Band(1, 0.98, 1.01), Band(2, 1.85, 1.95), Band(128, 50.0, 100.0)]
# 1377.7 s on one thread, 687.3 s on two: 2.0045, said as 2.00.
MEASURED = [Measured("2026-12-15", 1, 1.0), Measured("2026-12-15", 2, 1377.7 / 687.3)]
PARTS = [Parts(1, 1381.0, 99.6, 0.0, 0.4, 0.0), Parts(2, 706.0, 98.7, 0.5, 0.8, 0.0),
         Parts(128, 18428.0, 50.0, 13.0, 25.0, 12.0)]
BUSY_LINE = "the unit costs were measured on a busy machine: this is not the program's projection"
MACHINE_LINE = "unit costs measured 2026-12-15 on 2 cores of AMD EPYC"


@pytest.mark.parametrize("busy", [False, True])
@pytest.mark.parametrize("measured, measured_entries", [
    (MEASURED, ["measured, complete runs of 2026-12-15 (2 threads: 2.00)"]),
    ([], []),
])
def test_the_projection_chart_says_what_it_shows(busy, measured, measured_entries):
    figure = charts.projection_figure(PROJECTED, BAND, measured, EPYC, busy)
    title = figure._suptitle.get_text().split("\n")
    assert title == ["prvocisla, whole range: the model's prediction for 1 to 128 cores", MACHINE_LINE] + \
        ([BUSY_LINE] if busy else [])
    speedup, efficiency = figure.axes
    assert (speedup.get_title(), speedup.get_ylabel()) == ("speedup = time on 1 core / time on N cores", "speedup")
    assert (efficiency.get_title(), efficiency.get_ylabel()) == ("efficiency = speedup / N", "efficiency (%)")
    assert speedup.get_xlabel() == efficiency.get_xlabel() == "cores (one thread each)"
    assert [text.get_text() for text in speedup.get_legend().get_texts()] == \
        ["predicted range: best to worst case", "ideal: N times faster on N cores", "predicted speedup"] + \
        measured_entries
    assert [text.get_text() for text in efficiency.get_legend().get_texts()] == \
        ["ideal: 100%", "predicted efficiency"]
    predicted = [line for line in efficiency.get_lines() if line.get_label() == "predicted efficiency"][0]
    assert list(predicted.get_ydata()) == pytest.approx([100, 95, 47])


@pytest.mark.parametrize("busy", [False, True])
def test_the_time_chart_says_what_it_shows(busy):
    figure = charts.projection_time_figure(PARTS, EPYC, busy)
    axes = figure.axes[0]
    assert axes.get_title().split("\n") == \
        ["prvocisla, whole range: where the predicted time goes, by core count", MACHINE_LINE] + \
        ([BUSY_LINE] if busy else [])
    assert axes.get_ylabel() == "percent of the predicted complete run"
    assert axes.get_xlabel() == "cores, one thread each (above each bar: the predicted complete run)"
    assert [text.get_text() for text in axes.get_legend().get_texts()] == \
        ["search, an even share", "imbalance (the busiest share)", "batch writes, one at a time",
         "region start and join"]
    assert [text.get_text() for text in axes.texts] == ["1381 s", "706 s", "18428 s"]
    assert [label.get_text() for label in axes.get_xticklabels()] == ["1", "2", "128"]
    # The 128-core bar: its parts stacked to 50, 63, 88 and 100 percent.
    tops = [patch.get_y() + patch.get_height() for patch in axes.patches if patch.get_x() > 1.5]
    assert tops == pytest.approx([50, 63, 88, 100])


@pytest.mark.parametrize("busy", [False, True])
@pytest.mark.parametrize("draw", [
    lambda busy: charts.projection_figure(PROJECTED, BAND, MEASURED, EPYC, busy),
    lambda busy: charts.projection_time_figure(PARTS, EPYC, busy),
    lambda busy: charts.projection_figure(PROJECTED, BAND, MEASURED, EPYC._replace(
        cpu_model="Intel(R) Xeon(R) Platinum 8375C CPU @ 2.90GHz", cores=128), busy),
], ids=["projection", "time", "long machine name"])
def test_no_projection_text_overlaps_another_or_leaves_the_figure(busy, draw):
    assert_texts_apart_and_inside(draw(busy))
