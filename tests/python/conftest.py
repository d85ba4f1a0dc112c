import os
import subprocess
import sys

import pytest

# The module is built into <build>/python; CTest sets PYTHONPATH, a manual run may set QUIL_BUILD.
_build = os.environ.get("QUIL_BUILD")
if _build:
    sys.path.insert(0, os.path.join(_build, "python"))

import _quilhts as q  # noqa: E402  (after the path is set)


@pytest.fixture(scope="session")
def example_voice(tmp_path_factory):
    """example_voice(*options): the example voice that quil_say writes with these
    options (e.g. "--half-phones"), read back from its image; made once per set of
    options and deleted at the end of the session."""
    exe = os.path.join(_build, "quil_say") if _build else ""
    made = {}

    def get(*options):
        if options not in made:
            if not os.path.exists(exe):
                pytest.skip("QUIL_BUILD does not name a build with quil_say")
            path = tmp_path_factory.mktemp("voice") / "example.vox"
            subprocess.run([exe, *options, "--write-voice", str(path)], check=True, stdout=subprocess.DEVNULL)
            img = path.read_bytes()
            v = q.ZEVA_voice_new_const(q.ZEVAPy_data_from_bytes(img), len(img))
            assert v is not None
            made[options] = v
        return made[options]

    yield get
    for v in made.values():
        q.ZEVA_voice_delete(v)


@pytest.fixture(scope="module")
def voice(example_voice):
    """The example voice as quil_say builds it by default."""
    return example_voice()
