"""test_status.py: the one rule every tool ends by: 0 when all is well, a
refusal's own status, 2 for argparse's usage errors, and 130 when a stop
signal interrupted it, as a shell reports Ctrl-C."""
import signal

import pytest

from prvocisla_study.status import Failure, Interrupted, run_tool


def ends_with(outcome):
    def main(_argv):
        if isinstance(outcome, BaseException):
            raise outcome
        return outcome
    return main


@pytest.mark.parametrize("outcome, status, says", [
    (0, 0, ""),
    (Failure("x.csv: no column threads", 2), 2, "tool: x.csv: no column threads\n"),
    (Failure("the run failed", 1), 1, "tool: the run failed\n"),
    (SystemExit(2), 2, ""),
    (Interrupted(signal.SIGINT), 130, "tool: interrupted: its runs are stopped, and no result is replaced\n"),
    (Interrupted(signal.SIGTERM), 130, "tool: interrupted: its runs are stopped, and no result is replaced\n"),
])
def test_a_tool_ends_with_the_status_of_what_ended_it(capsys, outcome, status, says):
    assert run_tool("tool", ends_with(outcome), []) == status
    assert capsys.readouterr().err == says
