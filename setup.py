"""Builds the lindec Python package: CMake builds the extension module and
the plug-in it loads (python/CMakeLists.txt), and both are put into the
package beside its Python files. No download: the build uses the compiler,
CMake, pybind11 and the libraries the machine has."""

import glob
import os
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))


def package_version():
    """The version the package's __init__.py states."""
    with open(os.path.join(ROOT, "python", "lindec", "__init__.py")) as source:
        return re.search(r'^__version__ = "([^"]+)"', source.read(), re.M).group(1)


class CMakeBuild(build_ext):
    def run(self):
        build_dir = os.path.join(ROOT, "build", "python-package")
        configure = ["cmake", "-S", ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
                     "-DLINDEC_BUILD_TESTS=OFF", "-DLINDEC_BUILD_BENCH=OFF",
                     f"-DPython3_EXECUTABLE={sys.executable}"]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 2)
        subprocess.check_call(configure)
        subprocess.check_call(["cmake", "--build", build_dir, "--target", "lindec_python",
                               "-j", jobs])
        built = os.path.join(build_dir, "python", "lindec")
        target = os.path.join(os.path.abspath(self.build_lib), "lindec")
        os.makedirs(target, exist_ok=True)
        for path in glob.glob(os.path.join(built, "_lindec*.so")) + [
                os.path.join(built, "liblindec.so")]:
            shutil.copy2(path, target)


setup(
    name="lindec",
    version=package_version(),
    description="LIN bus captures decoded into pandas DataFrames, on one machine or a Dask cluster",
    packages=["lindec"],
    package_dir={"lindec": "python/lindec"},
    ext_modules=[Extension("lindec._lindec", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    install_requires=["pandas"],
    extras_require={"dask": ["dask", "distributed"]},
)
