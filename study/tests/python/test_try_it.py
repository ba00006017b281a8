"""test_try_it.py: the times of two machine states set side by side, and the
tool run on pages of stub commands."""
import csv
import os
import subprocess

import pytest

from prvocisla_study import project, try_it

LAUNCHER = os.path.join(project.ROOT, "study", "run")

def row(label, command, seconds, cpu_model="AMD EPYC", loaded_by=""):
    return {"label": label, "loaded_by": loaded_by, "command": command, "seconds": seconds, "cpu_share": "1.00",
            "load_before": "0.10", "cores": "2", "cpu_model": cpu_model, "date": "2026-12-16"}


def test_a_new_timing_replaces_only_its_own_label():
    earlier = [row("quiet", "a", "10.0"), row("loaded", "a", "30.0", loaded_by="two yes")]
    merged = try_it.merged_runs(earlier, [row("loaded", "a", "22.0", loaded_by="two yes")], "loaded")
    assert [(made["label"], made["seconds"]) for made in merged] == [("quiet", "10.0"), ("loaded", "22.0")]


def test_quiet_and_loaded_times_stand_side_by_side():
    rows = [row("quiet", "a", "10.0"), row("quiet", "b", "4.0"), row("quiet", "c", "0.00"),
            row("loaded", "a", "25.0", loaded_by="two yes"), row("loaded", "b", "24.8", loaded_by="two yes"),
            row("loaded", "c", "0.01", loaded_by="two yes")]
    table = try_it.side_by_side(rows)
    # 25 / 10 and 24.8 / 4, to one decimal; no ratio over a quiet time of nothing.
    assert [(made["command"], made["quiet_seconds"], made["loaded_seconds"], made["loaded_over_quiet"])
            for made in table] == [("a", "10.0", "25.0", "2.5"), ("b", "4.0", "24.8", "6.2"), ("c", "0.00", "0.01", "")]
    assert {made["loaded_by"] for made in table} == {"two yes"}


@pytest.mark.parametrize("rows", [
    [row("quiet", "a", "10.0"), row("quiet", "b", "4.0"), row("loaded", "a", "25.0", loaded_by="x")],
    [row("quiet", "a", "10.0"), row("loaded", "a", "25.0", cpu_model="Intel Xeon", loaded_by="x")],
], ids=["a command without its loaded time", "times of two machines"])
def test_times_that_do_not_pair_are_refused(rows):
    with pytest.raises(ValueError):
        try_it.side_by_side(rows)


@pytest.mark.parametrize("arguments", [
    ["--label", "loaded"],
    ["--label", "quiet", "--loaded-by", "two yes"],
    ["--label", "busy", "--loaded-by", "two yes"],
    [],
], ids=["loaded without its load", "quiet with a load", "an unknown label", "no label"])
def test_a_bad_command_line_is_status_2(arguments, tmp_path):
    ran = subprocess.run([LAUNCHER, "try_it", *arguments, "--out", str(tmp_path)], capture_output=True, text=True,
                         check=False)
    assert ran.returncode == 2
    assert "usage: study/run try_it" in ran.stderr
    assert os.listdir(tmp_path) == []


def read_rows(path):
    with open(path, encoding="utf-8", newline="") as table:
        return list(csv.DictReader(table))


def test_both_states_timed_make_the_table_of_the_page(tmp_path):
    page = tmp_path / "page.md"
    page.write_text("## Try it\n\n```sh\ntrue\nsh -c 'echo said this'\n```\n", encoding="utf-8")
    out = tmp_path / "out"
    first = subprocess.run([LAUNCHER, "try_it", "--label", "quiet", "--page", str(page), "--out", str(out)],
                           capture_output=True, text=True, check=False)
    assert first.returncode == 0, first.stderr
    assert "said this" in first.stdout
    assert sorted(os.listdir(out)) == ["published.sha256", try_it.RUNS]
    second = subprocess.run([LAUNCHER, "try_it", "--label", "loaded", "--loaded-by", "two yes", "--page", str(page),
                             "--out", str(out)], capture_output=True, text=True, check=False)
    assert second.returncode == 0, second.stderr
    runs = read_rows(out / try_it.RUNS)
    assert [(made["label"], made["command"]) for made in runs] == [
        ("quiet", "true"), ("quiet", "sh -c 'echo said this'"),
        ("loaded", "true"), ("loaded", "sh -c 'echo said this'")]
    table = read_rows(out / try_it.TABLE)
    assert [made["command"] for made in table] == ["true", "sh -c 'echo said this'"]
    # Values go by name, so only the header line shows the columns' order.
    assert (out / try_it.TABLE).read_text().splitlines()[0] == \
        "command,quiet_seconds,loaded_seconds,loaded_over_quiet,loaded_by,cores,cpu_model,quiet_date,loaded_date"


@pytest.mark.parametrize("page", [
    "# A page\n\n```sh\ntrue\n```\n",
    "## Try it\n\nwords\n\n## Next\n\n```sh\ntrue\n```\n",
], ids=["no section", "the block in another section"])
def test_a_page_without_the_commands_is_refused(tmp_path, page):
    (tmp_path / "page.md").write_text(page, encoding="utf-8")
    ran = subprocess.run([LAUNCHER, "try_it", "--label", "quiet", "--page", str(tmp_path / "page.md"), "--out",
                          str(tmp_path / "out")], capture_output=True, text=True, check=False)
    assert (ran.returncode, ran.stderr) == (2, f"try_it: {tmp_path / 'page.md'}: no ```sh block under \"## Try it\"\n")
    assert os.listdir(tmp_path / "out") == []


def test_an_unreadable_page_is_refused_with_the_systems_reason(tmp_path):
    ran = subprocess.run([LAUNCHER, "try_it", "--label", "quiet", "--page", str(tmp_path / "none.md"), "--out",
                          str(tmp_path / "out")], capture_output=True, text=True, check=False)
    assert ran.returncode == 2
    assert f"{tmp_path / 'none.md'}: No such file or directory" in ran.stderr


def test_a_failing_command_fails_the_tool_and_publishes_nothing(tmp_path):
    page = tmp_path / "page.md"
    page.write_text("## Try it\n\n```sh\ntrue\nsh -c 'echo broke >&2; exit 3'\n```\n", encoding="utf-8")
    out = tmp_path / "out"
    ran = subprocess.run([LAUNCHER, "try_it", "--label", "quiet", "--page", str(page), "--out", str(out)],
                         capture_output=True, text=True, check=False)
    assert ran.returncode == 1
    assert "failed with status 3" in ran.stderr and "broke" in ran.stderr
    assert os.listdir(out) == []
