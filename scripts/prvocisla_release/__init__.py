"""prvocisla_release: the Python tools of the release scripts, started by scripts/release."""
