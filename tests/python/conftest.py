import os
import sys

# The module is built into <build>/python; CTest sets PYTHONPATH, a manual run may set QUIL_BUILD.
_build = os.environ.get("QUIL_BUILD")
if _build:
    sys.path.insert(0, os.path.join(_build, "python"))
