"""charts.py: the study's charts, drawn on matplotlib's Agg canvas (no
display, no pyplot state) into figure objects that the tests read (titles,
labels, legend, text extents) and the tools save as PNG."""
from collections import namedtuple

# Where and when a chart's runs were measured; cpu_model and cores are None
# when the record of an older run does not say them.
Machine = namedtuple("Machine", "cpu_model cores date")

SPEEDUP_DEFINED = "speedup = time with 1 thread / time with N threads"
MEASURED_ENTRY = "measured (median of the runs)"
IDEAL_ENTRY = "ideal: one thread a core"
STARVED_ENTRY = "a run got too little CPU"
PAST_CORES_NOTE = "more threads than cores:\nthey take turns"
UNKNOWN_MACHINE = "an unknown machine"

# The states of a traced thread, in the order they stack, and their colours;
# "driver" is the driver thread's time alone between regions, drawn on thread 0.
TRACE_STATES = {"start wait": "#17becf", "search": "#1f77b4", "lock wait": "#ff7f0e", "lock hold": "#2ca02c",
                "batch write": "#d62728", "after merge": "#9467bd", "block end wait": "#7f7f7f",
                "greeting": "#bcbd22", "driver": "#8c564b"}
BLOCK_START_ENTRY = "block start"
# A traced run, as its charts name it: starved_share is its CPU share when
# it got too little CPU, else None.
TracedRun = namedtuple("TracedRun", "limit team machine starved_share")


def measured_on(machine, verb):
    """The line of a chart's title that names the date and the machine."""
    if machine.cpu_model is None or machine.cores is None:
        return f"{verb} {machine.date} on {UNKNOWN_MACHINE}"
    return f"{verb} {machine.date} on {machine.cores} cores of {machine.cpu_model}"


def _agg_figure(width, height):
    # Imported here: matplotlib takes most of a second to load, which a
    # tool's --help or usage error should not wait for.
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure

    figure = Figure(figsize=(width, height), dpi=100, layout="constrained")
    FigureCanvasAgg(figure)
    return figure


def scaling_figure(teams, limit, machine):
    """The speedup by threads. teams: one (threads, speedup, starved_runs) a
    team. Teams with a starved run are drawn again as open red squares, with
    their legend entry and a line under the title only when there are such."""
    figure = _agg_figure(8, 5.4)
    axes = figure.add_subplot()
    threads = [team.threads for team in teams]
    most = max(threads)
    starved = sum(team.starved_runs for team in teams)
    title = [f"prvocisla below {limit}: speedup by threads",
             measured_on(machine, "measured"),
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


def _trace_title(run, what):
    title = [f"prvocisla below {run.limit}: {what}, {run.team} threads", measured_on(run.machine, "traced")]
    if run.starved_share is not None:
        title.append(f"the run got too little CPU (share {run.starved_share:.2f}): these times are not the program's")
    return "\n".join(title)


def drawn_states(present):
    """The states of TRACE_STATES among those present, in their order."""
    return [state for state in TRACE_STATES if state in present]


def _thread_ticks(axes, positions, labels, axis):
    # Many threads would crowd their labels: about 16 are named.
    step = -(-len(labels) // 16)
    setter = axes.set_xticks if axis == "x" else axes.set_yticks
    setter(positions[::step], labels[::step])


def trace_states_figure(bars, run):
    """One stacked bar a thread, by state, over the whole run, and again
    without the search, which hides the rest. bars: (thread, {state:
    seconds}) a thread. The legend names only the states drawn."""
    figure = _agg_figure(10.5, 5.6)
    whole, rest = figure.subplots(1, 2)
    figure.suptitle(_trace_title(run, "where each thread's time goes"))
    states = drawn_states({state for _, seconds in bars for state, value in seconds.items() if value > 0})
    positions = list(range(len(bars)))
    for axes, shown, name in ((whole, states, "all states"),
                              (rest, [state for state in states if state != "search"], "all but the search")):
        bottoms = [0.0] * len(bars)
        for state in shown:
            heights = [seconds.get(state, 0.0) for _, seconds in bars]
            # No borders: thin states would pile up into a band of them.
            axes.bar(positions, heights, width=0.6, bottom=bottoms, color=TRACE_STATES[state], linewidth=0,
                     label=state)
            bottoms = [bottom + height for bottom, height in zip(bottoms, heights)]
        # A stack's empty states sit on its top, which would hold the axis there.
        axes.set_ylim(0, 1.05 * max(bottoms, default=0) or 1)
        axes.set_title(name)
        axes.set_xlabel("thread")
        axes.set_ylabel("seconds")
        axes.set_xlim(-0.7, len(bars) - 0.3)
        axes.grid(True, axis="y", linestyle=":")
        _thread_ticks(axes, positions, [thread for thread, _ in bars], "x")
    handles, labels = whole.get_legend_handles_labels()
    rest.legend(handles, labels, loc="upper left", bbox_to_anchor=(1.03, 1))
    return figure


def trace_timeline_figure(slices, blocks, run):
    """The blocks around the first batch write: one lane a thread, each state
    a bar from its begin to its end, a dashed line where each block starts,
    named above the lanes. slices: (thread, state, begin_ms, end_ms);
    blocks: (block, begin_ms)."""
    figure = _agg_figure(10.5, 4.8)
    axes = figure.add_subplot()
    axes.set_title(_trace_title(run, "the blocks around the first batch write"))
    for state in drawn_states({state for _, state, _, _ in slices}):
        mine = [piece for piece in slices if piece[1] == state]
        axes.barh([thread for thread, _, _, _ in mine], [end - begin for _, _, begin, end in mine],
                  left=[begin for _, _, begin, _ in mine], height=0.7, color=TRACE_STATES[state], linewidth=0,
                  label=state)
    lanes = max((thread for thread, _, _, _ in slices), default=0) + 1
    for number, (block, begin) in enumerate(blocks):
        axes.axvline(begin, linestyle="--", linewidth=1, color="black",
                     label=BLOCK_START_ENTRY if number == 0 else None)
        axes.annotate(f"block {block}", (begin, 1), xycoords=("data", "axes fraction"), xytext=(3, -4),
                      textcoords="offset points", va="top", ha="left")
    # Room above the lanes for the blocks' names.
    axes.set_ylim(-0.6, lanes - 0.05)
    axes.set_xlabel("milliseconds")
    axes.set_ylabel("thread")
    axes.grid(True, axis="x", linestyle=":")
    _thread_ticks(axes, list(range(lanes)), [str(lane) for lane in range(lanes)], "y")
    handles, labels = axes.get_legend_handles_labels()
    # The states first, as they stack; the block starts after them.
    order = sorted(range(len(labels)), key=lambda entry: labels[entry] == BLOCK_START_ENTRY)
    axes.legend([handles[entry] for entry in order], [labels[entry] for entry in order], loc="upper left",
                bbox_to_anchor=(1.02, 1))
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
