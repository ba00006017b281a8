"""test_charts.py: the scaling chart read from its figure object: the title
names the limit, machine and date and defines speedup, the axes say what
they count, legend entries only for what is drawn, and no text overlaps
another or runs off the figure."""
import itertools

import pytest

from prvocisla_study import charts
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
