"""Builds razori for Python against an installed razori:

    cmake --install build --prefix PREFIX        # the render call, its header
    python3 -m venv --system-site-packages .venv  # Debian's pybind11, setuptools
    RAZORI_PREFIX=PREFIX .venv/bin/pip install --no-build-isolation ./python

RAZORI_PREFIX is where razori is installed (its include/ and lib/); without
it, pkg-config's razori-render says.
"""

import os
import shlex
import subprocess

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup


def razori_flags():
    prefix = os.environ.get("RAZORI_PREFIX")
    if prefix:
        prefix = os.path.abspath(os.path.expanduser(prefix))
        libdir = next((os.path.join(prefix, d) for d in ("lib", "lib64", "lib/x86_64-linux-gnu")
                       if os.path.exists(os.path.join(prefix, d, "librazori_render.so"))),
                      os.path.join(prefix, "lib"))
        return [os.path.join(prefix, "include")], [libdir]
    try:
        cflags = subprocess.check_output(["pkg-config", "--cflags-only-I", "razori-render"], text=True)
        libs = subprocess.check_output(["pkg-config", "--libs-only-L", "razori-render"], text=True)
    except (OSError, subprocess.CalledProcessError):
        raise SystemExit("razori: set RAZORI_PREFIX to where razori is installed "
                         "(or have pkg-config find razori-render)")
    return ([f[2:] for f in shlex.split(cflags)], [f[2:] for f in shlex.split(libs)])


include_dirs, library_dirs = razori_flags()

setup(
    ext_modules=[
        Pybind11Extension(
            "razori._razori",
            ["src/razori_module.cpp"],
            include_dirs=include_dirs,
            library_dirs=library_dirs,
            runtime_library_dirs=library_dirs,
            libraries=["razori_render"],
            cxx_std=20,
        )
    ],
)
