"""charts.py: the study's charts, drawn on matplotlib's Agg canvas (no
display, no pyplot state) into figure objects that the tests read (titles,
labels, legend, text extents) and the tools save as PNG."""
from collections import namedtuple

# Where and when a chart's runs were measured.
Machine = namedtuple("Machine", "cpu_model cores date")

SPEEDUP_DEFINED = "speedup = time with 1 thread / time with N threads"
MEASURED_ENTRY = "measured (median of the runs)"
IDEAL_ENTRY = "ideal: one thread a core"
STARVED_ENTRY = "a run got too little CPU"
PAST_CORES_NOTE = "more threads than cores:\nthey take turns"


def scaling_figure(teams, limit, machine):
    """The speedup by threads. teams: one (threads, speedup, starved_runs) a
    team. Teams with a starved run are drawn again as open red squares, with
    their legend entry and a line under the title only when there are such."""
    # Imported here: matplotlib takes most of a second to load, which a
    # tool's --help or usage error should not wait for.
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    figure = Figure(figsize=(8, 5.4), dpi=100, layout="constrained")
    FigureCanvasAgg(figure)
    axes = figure.add_subplot()
    threads = [team.threads for team in teams]
    most = max(threads)
    starved = sum(team.starved_runs for team in teams)
    title = [f"prvocisla below {limit}: speedup by threads",
             f"measured {machine.date} on {machine.cores} cores of {machine.cpu_model}",
             SPEEDUP_DEFINED]
    if starved:
        title.append(f"{starved} runs got too little CPU (red squares): the machine was busy")
    axes.set_title("\n".join(title))
    axes.plot(threads, [team.speedup for team in teams], "o-", linewidth=2, color="#1f77b4", label=MEASURED_ENTRY)
    axes.plot(threads, [min(team, machine.cores) for team in threads], "--", linewidth=2, color="#404040",
              label=IDEAL_ENTRY)
    if starved:
        hungry = [team for team in teams if team.starved_runs]
        axes.plot([team.threads for team in hungry], [team.speedup for team in hungry], "s", markersize=14,
                  markerfacecolor="none", markeredgewidth=2, color="#d62728", label=STARVED_ENTRY)
    axes.axvline(machine.cores + 0.5, linestyle=":", color="#7f7f7f")
    axes.text(machine.cores + 0.6, 0.12, PAST_CORES_NOTE, transform=axes.get_xaxis_transform())
    axes.set_xlabel("threads (OMP_NUM_THREADS)")
    axes.set_ylabel("speedup over one thread")
    axes.set_xlim(0.5, most + 0.5)
    axes.set_ylim(0, max(machine.cores, max(team.speedup for team in teams)) + 1)
    axes.set_xticks(range(1, most + 1))
    axes.grid(True)
    axes.legend(loc="upper left")
    return figure


# The projection's charts: their title, a line naming the machine, and the
# line a busy machine's costs add.
PROJECTION_TITLE = "prvocisla, whole range: the model's prediction for 1 to 128 cores"
PROJECTION_TIME_TITLE = "prvocisla, whole range: where the predicted time goes, by core count"
BUSY_COSTS_LINE = "the unit costs were measured on a busy machine: this is not the program's projection"
BAND_ENTRY = "predicted range: best to worst case"
PROJECTED_IDEAL_ENTRY = "ideal: N times faster on N cores"
PREDICTED_SPEEDUP_ENTRY = "predicted speedup"
PREDICTED_EFFICIENCY_ENTRY = "predicted efficiency"
IDEAL_EFFICIENCY_ENTRY = "ideal: 100%"
SPEEDUP_PANEL = "speedup = time on 1 core / time on N cores"
EFFICIENCY_PANEL = "efficiency = speedup / N"
CORES_LABEL = "cores (one thread each)"
# The parts of the predicted time, bottom to top, and their colours.
TIME_PARTS = (("even_search", "search, an even share", "#1f77b4"),
              ("imbalance", "imbalance (the busiest share)", "#ff7f0e"),
              ("serial_writes", "batch writes, one at a time", "#d62728"),
              ("fork_join", "region start and join", "#7f7f7f"))


def costs_measured_line(machine):
    return f"unit costs measured {machine.date} on {machine.cores} cores of {machine.cpu_model}"


def measured_entry(measured):
    """The legend entry of the measured complete runs: when they ran and their speedups."""
    dates = ", ".join(sorted({run.date for run in measured}))
    speedups = ", ".join(f"{run.threads} threads: {run.speedup:.2f}" for run in measured if run.threads > 1)
    return f"measured, complete runs of {dates}" + (f" ({speedups})" if speedups else "")


def projection_figure(rows, band, measured, machine, busy):
    """Two panels by core count, each its own axis: the predicted speedup on
    logarithmic axes, where the ideal is the diagonal, in the band of the
    open assumptions, with the measured complete runs marked; and the
    efficiency in percent. rows: (cores, speedup, efficiency) a row; band:
    (cores, speedup_low, speedup_high); measured: (date, threads, speedup)."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    figure = Figure(figsize=(11, 6.2), dpi=100, layout="constrained")
    FigureCanvasAgg(figure)
    title = [PROJECTION_TITLE, costs_measured_line(machine)]
    if busy:
        title.append(BUSY_COSTS_LINE)
    figure.suptitle("\n".join(title), color="#b00000" if busy else "black")
    speedup_axes, efficiency_axes = figure.subplots(1, 2)
    cores = [row.cores for row in rows]
    most = max(cores)
    style = "--" if busy else "-"
    speedup_axes.fill_between([b.cores for b in band], [b.speedup_low for b in band],
                              [b.speedup_high for b in band], color="#1f77b4", alpha=0.25, linewidth=0,
                              label=BAND_ENTRY)
    speedup_axes.plot([1, most], [1, most], "--", linewidth=2, color="#404040", label=PROJECTED_IDEAL_ENTRY)
    speedup_axes.plot(cores, [row.speedup for row in rows], style, marker="o", linewidth=2, color="#1f77b4",
                      label=PREDICTED_SPEEDUP_ENTRY)
    if measured:
        speedup_axes.plot([run.threads for run in measured], [run.speedup for run in measured], "D",
                          markersize=9, color="black", label=measured_entry(measured))
    speedup_axes.set_xscale("log", base=2)
    speedup_axes.set_yscale("log", base=2)
    speedup_axes.set_xlim(0.8, most * 1.25)
    speedup_axes.set_ylim(0.8, most * 1.25)
    speedup_axes.set_title(SPEEDUP_PANEL)
    speedup_axes.set_ylabel("speedup")
    efficiency_axes.plot([1, most], [100, 100], "--", linewidth=2, color="#404040", label=IDEAL_EFFICIENCY_ENTRY)
    efficiency_axes.plot(cores, [100 * row.efficiency for row in rows], style, marker="s", linewidth=2,
                         color="#d62728", label=PREDICTED_EFFICIENCY_ENTRY)
    efficiency_axes.set_xscale("log", base=2)
    efficiency_axes.set_xlim(0.8, most * 1.25)
    efficiency_axes.set_ylim(0, 105)
    efficiency_axes.set_yticks(range(0, 101, 20))
    efficiency_axes.set_title(EFFICIENCY_PANEL)
    efficiency_axes.set_ylabel("efficiency (%)")
    for axes in (speedup_axes, efficiency_axes):
        ticks = [c for c in (1, 2, 4, 8, 16, 32, 64, 128, 256, 512) if c <= most * 1.25]
        axes.set_xticks(ticks, [str(c) for c in ticks])
        axes.set_xlabel(CORES_LABEL)
        axes.grid(True)
        axes.legend(loc="upper center", bbox_to_anchor=(0.5, -0.14), ncols=1, frameon=False)
    speedup_axes.set_yticks(ticks, [str(c) for c in ticks])
    return figure


def projection_time_figure(parts, machine, busy):
    """Where a complete run's time goes, by core count: a bar a row, its parts
    (TIME_PARTS) in percent of the predicted time, which stands above it.
    parts: (cores, seconds, even_search, imbalance, serial_writes, fork_join)."""
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    figure = Figure(figsize=(10, 6.2), dpi=100, layout="constrained")
    FigureCanvasAgg(figure)
    axes = figure.add_subplot()
    title = [PROJECTION_TIME_TITLE, costs_measured_line(machine)]
    if busy:
        title.append(BUSY_COSTS_LINE)
    axes.set_title("\n".join(title), color="#b00000" if busy else "black")
    places = range(len(parts))
    bottom = [0.0] * len(parts)
    for field, entry, colour in TIME_PARTS:
        heights = [getattr(part, field) for part in parts]
        axes.bar(places, heights, width=0.7, bottom=bottom, color=colour, label=entry)
        bottom = [b + h for b, h in zip(bottom, heights)]
    for place, part in zip(places, parts):
        axes.text(place, 103, f"{part.seconds:.0f} s", ha="center", va="bottom", fontsize=8)
    axes.set_xticks(list(places), [str(part.cores) for part in parts])
    axes.set_ylim(0, 112)
    axes.set_yticks(range(0, 101, 20))
    axes.set_ylabel("percent of the predicted complete run")
    axes.set_xlabel("cores, one thread each (above each bar: the predicted complete run)")
    axes.grid(True, axis="y")
    axes.legend(loc="upper center", bbox_to_anchor=(0.5, -0.12), ncols=4, frameon=False)
    return figure
