"""prvocisla_study: the study's tools in Python, each a module run through
study/run (study/run scaling --help), each figure made by a tested function."""
