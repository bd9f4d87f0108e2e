"""Builds the three shared libraries and the package's helper (libcumulon_host) with CMake and
puts them, with the host rules and the version, inside the package (see pyproject.toml).
Nothing here is copied into the source tree: every generated file goes to the build directory
only."""

import os
import re
import shutil
import subprocess
import sys

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # no wheel package: sdists only
    bdist_wheel = None

HERE = os.path.dirname(os.path.abspath(__file__))


def project_version():
    """The one version of the project: project(... VERSION x.y.z ...) in CMakeLists.txt."""
    with open(os.path.join(HERE, "CMakeLists.txt"), encoding="utf-8") as f:
        m = re.search(r"project\([^)]*VERSION\s+([0-9]+\.[0-9]+\.[0-9]+)", f.read())
    if not m:
        raise RuntimeError("no project() VERSION in CMakeLists.txt")
    return m.group(1)


def library_file(name):
    if sys.platform == "win32":
        return name + ".dll"
    return "lib" + name + (".dylib" if sys.platform == "darwin" else ".so")


class BuildWithLibraries(build_py):
    def run(self):
        super().run()
        build = os.path.join(os.path.abspath(self.get_finalized_command("build").build_temp),
                             "cmake")
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "4")
        subprocess.check_call([
            "cmake", "-S", HERE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
            "-DCUMULON_TESTS=OFF", "-DCUMULON_CLI=OFF", "-DCUMULON_BENCH=OFF",
            # The libraries find one another beside themselves, never in this build tree
            # (a temporary directory that another user could later create and fill).
            "-DCMAKE_BUILD_WITH_INSTALL_RPATH=ON", "-DCMAKE_INSTALL_RPATH=$ORIGIN"])
        targets = subprocess.run(["cmake", "--build", build, "--target", "help"], check=True,
                                 capture_output=True, text=True).stdout
        # The hosted cumulon prints through sqpe, so Python can carry its lines; a tree
        # without that build ships the plain one.
        hosted = re.search(r"\bcumulon_hosted\b", targets) is not None
        cumulon = "cumulon_hosted" if hosted else "cumulon"
        subprocess.check_call(["cmake", "--build", build, "-j", jobs, "--target", cumulon,
                               "smoothel", "sqpe", "cumulon_host"])
        target = os.path.join(os.path.abspath(self.build_lib), "cumulon")
        os.makedirs(target, exist_ok=True)
        cumulon_dir = os.path.join(build, "cumulon", "hosted" if hosted else "")
        for src in (os.path.join(cumulon_dir, library_file("cumulon")),
                    os.path.join(build, "smoothel", library_file("smoothel")),
                    os.path.join(build, "sqpe", library_file("sqpe")),
                    # The package's own helper: the rank layout it shares with the other hosts.
                    os.path.join(build, "hosts", "native", library_file("cumulon_host"))):
            shutil.copy2(src, target)
        shutil.copy2(os.path.join(HERE, "hosts", "rules", "host_rules.json"), target)
        with open(os.path.join(target, "_version.py"), "w", encoding="utf-8") as f:
            f.write(f'version = "{project_version()}"\n')


commands = {"build_py": BuildWithLibraries}


class WithLibraries(Distribution):
    """Native libraries inside: the wheel is a platform wheel."""

    def has_ext_modules(self):
        return True


if bdist_wheel is not None:
    class PlatformWheel(bdist_wheel):
        """The libraries are native, but the Python code is tied to no interpreter's ABI
        (ctypes): the wheel is py3-none-<platform>."""

        def get_tag(self):
            return "py3", "none", super().get_tag()[2]

    commands["bdist_wheel"] = PlatformWheel

setup(version=project_version(), cmdclass=commands, distclass=WithLibraries)
