"""conftest.py: the study's package and the release scripts' one it uses,
importable by its tests wherever pytest starts."""
import os
import sys

STUDY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, STUDY)
sys.path.insert(0, os.path.join(os.path.dirname(STUDY), "scripts"))
