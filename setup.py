"""The compiled part of `pip install .`: _zant and _obx, built by the
project's CMake for the interpreter that runs the build (its headers, its
extension suffix), then put beside the package kt with _zant's type stubs.
Everything else is in pyproject.toml."""
import os
import pathlib
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

SOURCE = pathlib.Path(__file__).resolve().parent


class CMakeModule(Extension):
    """A module that CMake builds: the name of its CMake target."""

    def __init__(self, name: str) -> None:
        super().__init__(name, sources=[])


class BuildWithCMake(build_ext):
    def run(self) -> None:
        tree = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(SOURCE), "-B", str(tree),
                     f"-DPython3_EXECUTABLE={sys.executable}", "-DCMAKE_BUILD_TYPE=Release",
                     "-DKT_BUILD_TESTS=OFF", "-DKT_BUILD_EXAMPLES=OFF", "-DKT_BUILD_DOCS=OFF"]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(tree), "-j", str(os.cpu_count() or 2),
                        "--target", *(module.name for module in self.extensions)], check=True)
        suffix = sysconfig.get_config_var("EXT_SUFFIX")
        for module in self.extensions:
            built = tree / f"{module.name}{suffix}"
            if not built.is_file():
                raise RuntimeError(f"CMake built no {built.name} for {sys.executable}")
            target = pathlib.Path(self.get_ext_fullpath(module.name))
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copyfile(built, target)
        # The stubs beside the module, where a type checker finds them.
        shutil.copyfile(SOURCE / "python" / "_zant.pyi",
                        pathlib.Path(self.build_lib) / "_zant.pyi")


setup(
    ext_modules=[CMakeModule("_zant"), CMakeModule("_obx")],
    cmdclass={"build_ext": BuildWithCMake},
    # Apart from CMake's build/ trees.
    options={"build": {"build_base": "build-pip"}},
)
