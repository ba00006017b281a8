"""test_charts.py: the scaling chart read from its figure object: the title
names the limit, machine and date and defines speedup, the axes say what
they count, legend entries only for what is drawn, and no text overlaps
another or runs off the figure."""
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


def text_boxes(figure):
    """(what, window extent) of every text a reader reads, the legend as one box."""
    figure.canvas.draw()
    renderer = figure.canvas.get_renderer()
    axes = figure.axes[0]
    texts = [axes.title, axes.xaxis.label, axes.yaxis.label, *axes.texts]
    texts += [label for label in axes.get_xticklabels() + axes.get_yticklabels()
              if label.get_visible() and label.get_text()]
    boxes = [(repr(text.get_text()), text.get_window_extent(renderer)) for text in texts]
    return boxes + [("the legend", axes.get_legend().get_window_extent(renderer))]


@pytest.mark.parametrize("teams, machine", [
    (TWO_CORES, XEON),
    (ONE_STARVED, XEON),
    (SIXTEEN_CORES, XEON._replace(cores=16)),
])
def test_no_text_overlaps_another_or_leaves_the_figure(teams, machine):
    figure = charts.scaling_figure(teams, 1000000000, machine)
    boxes = text_boxes(figure)
    whole = figure.bbox
    for what, box in boxes:
        assert whole.x0 <= box.x0 and box.x1 <= whole.x1 and whole.y0 <= box.y0 and box.y1 <= whole.y1, \
            f"{what} leaves the figure"
    for (one, first), (other, second) in itertools.combinations(boxes, 2):
        assert not first.overlaps(second), f"{one} overlaps {other}"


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


def figure_text_boxes(figure):
    """(what, window extent) of every text a reader reads on every axes, and the title over them."""
    figure.canvas.draw()
    renderer = figure.canvas.get_renderer()
    texts = [figure._suptitle] if figure._suptitle else []
    legends = []
    for axes in figure.axes:
        texts += [axes.title, axes.xaxis.label, axes.yaxis.label, *axes.texts]
        texts += [label for label in axes.get_xticklabels() + axes.get_yticklabels()
                  if label.get_visible() and label.get_text()]
        legends.append(axes.get_legend())
    boxes = [(repr(text.get_text()), text.get_window_extent(renderer)) for text in texts if text.get_text()]
    return boxes + [(f"legend {k}", legend.get_window_extent(renderer)) for k, legend in enumerate(legends)]


@pytest.mark.parametrize("busy", [False, True])
@pytest.mark.parametrize("draw", [
    lambda busy: charts.projection_figure(PROJECTED, BAND, MEASURED, EPYC, busy),
    lambda busy: charts.projection_time_figure(PARTS, EPYC, busy),
    lambda busy: charts.projection_figure(PROJECTED, BAND, MEASURED, EPYC._replace(
        cpu_model="Intel(R) Xeon(R) Platinum 8375C CPU @ 2.90GHz", cores=128), busy),
], ids=["projection", "time", "long machine name"])
def test_no_projection_text_overlaps_another_or_leaves_the_figure(busy, draw):
    figure = draw(busy)
    boxes = figure_text_boxes(figure)
    whole = figure.bbox
    for what, box in boxes:
        assert whole.x0 <= box.x0 and box.x1 <= whole.x1 and whole.y0 <= box.y0 and box.y1 <= whole.y1, \
            f"{what} leaves the figure"
    for (one, first), (other, second) in itertools.combinations(boxes, 2):
        assert not first.overlaps(second), f"{one} overlaps {other}"
