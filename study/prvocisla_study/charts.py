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
