#!/usr/bin/env python3
"""scripts/check_layers on small trees: a tree that keeps the order passes, and each kind of
crossing (an upward or sideways include, a link line against the order, the host's
implementation used by a library or using one it may not, the command including a module's
internal header, a subfolder of a library including a later subfolder, a module's folder
including another's, a subfolder with no place in its library's order) fails, naming the file."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECKER = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check_layers"

# A tree that keeps the order: each file includes only what lies below it.
CLEAN_TREE = {
    "host/include/tidemark/host/abi.h": "#include <cstdint>\n",
    "host/platform/extension_loader.cpp": '#include "host/platform/host_impl.h"\n#include "runtime/missing.h"\n',
    # The host's optimizer factors with the numeric library's kernels.
    "host/optimizer/newton_step.cpp": '#include "statespace/dense_algebra.h"\n',
    "host/CMakeLists.txt": "tm_folder_library(tm_host LINK tm_runtime tm_statespace EXPAT::EXPAT)\n",
    "runtime/missing.h": '#include "tidemark/host/abi.h"\n',
    "runtime/trap.cpp": '#include "runtime/missing.h"\n',
    "interval/counting.cpp": '#include "runtime/missing.h"\n',
    "statespace/smoother.cpp": '#include "interval/counting.h"\n#include <cblas.h>\n',
    "statespace/CMakeLists.txt": "tm_folder_library(tm_statespace LINK tm_runtime tm_interval)\n"
                                 "target_link_libraries(tm_statespace PUBLIC ${OPENBLAS})\n",
    "framework/model_guard.h": '#include "runtime/abort_handler.h"\n#include "spec/spec_node.h"\n',
    "engines/arima/fit.cpp": '#include "framework/model_object.h"\n',
    "engines/esm/fit.cpp": '#include "engines/arima/fit.h"\n',
    "manager/CMakeLists.txt": "# links tm_host only in a comment\n"
                              "tm_folder_library(tm_manager LINK tm_runtime)\n",
    "modules/vxgarnet/module.cpp": '#include "engines/arima/fit.h"\n',
    "cli/main.cpp": '#include "host/platform/host.h"\n',
    # The command: the host, the libraries the host uses, and the modules' binary interfaces.
    "cli/fit_command.cpp": '#include "runtime/missing.h"\n#include "interval/counting.h"\n'
                           '#include "manager/manager_abi.h"\n#include "framework/model_object.h"\n'
                           '#include "engines/ucm/ucm_options.h"\n#include "cli/engine_model.h"\n'
                           '#include "tidemark/host/abi.h"\n',
    "tests/runtime/trap_test.cpp": '#include "host/platform/host.h"\n#include "framework/model_guard.h"\n',
    # Inside a library by subfolders: the same subfolder and the ones before it; the entry at the
    # library's top uses them all; a module's folder uses its own files.
    "procs/limdep/likelihood/censored_normal.cpp": '#include "procs/limdep/likelihood/terms.h"\n'
                                                   '#include "procs/limdep/model/model_records.h"\n'
                                                   '#include "procs/limdep/frame/procedure_context.h"\n',
    "procs/limdep/proc_main.cpp": '#include "procs/limdep/bayes/bayes_run.h"\n',
    "procs/statespace/step/step_main.cpp": '#include "procs/statespace/stored/run_driver.h"\n',
    "host/procedure/proc_host.cpp": '#include "host/compiler/program_text.h"\n',
    "modules/vxgarnet/module_words.cpp": '#include "modules/vxgarnet/module_words.h"\n',
}

# Each crossing: the file added to the clean tree, its text, and what the report must say.
CROSSINGS = [
    ("runtime/task_queue.cpp", '#include "engines/arima/abort_handler.h"\n', "runtime includes"),
    ("framework/model_object.h", '#include "manager/tracker_callback.h"\n', "framework includes"),
    ("spec/reader.cpp", '#include "statespace/svd.h"\n', "spec includes"),  # sideways
    ("engines/ucm/model.cpp", '#include "engines/idm/demand.h"\n', "engines/ucm includes"),
    ("host/include/tidemark/host/file_abi.h", '#include "runtime/missing.h"\n',
     "host/include includes"),
    ("host/platform/memory_pools.cpp", '#include "framework/model_object.h"\n', "host includes"),
    # The numeric library is below the host, not the other way round.
    ("statespace/host_use.cpp", '#include "host/platform/host_impl.h"\n', "statespace includes"),
    ("host/sampler/chains.cpp", '#include "engines/arima/fit.h"\n', "host includes"),
    ("engines/ucm/host_use.cpp", '#include "host/platform/host_impl.h"\n', "engines/ucm includes"),
    ("runtime/CMakeLists.txt", "tm_folder_library(tm_runtime)\n"
     "target_link_libraries(tm_runtime PUBLIC tm_engines_arima)\n", "runtime links"),
    ("framework/CMakeLists.txt", "tm_folder_library(tm_framework LINK tm_runtime tm_host)\n",
     "framework links tm_host"),
    ("modules/vxlumen/CMakeLists.txt", "tm_module(vxlumen LINK tm_spec tm_host)\n",
     "modules links tm_host"),
    # The command reaching past a module's binary interface into its internal headers.
    ("cli/fit_results.h", '#include "engines/ucm/estimation_driver.h"\n',
     "cli includes \"engines/ucm/estimation_driver.h\", an internal header of engines/ucm"),
    ("cli/engine_model.cpp", '#include "framework/symbols.h"\n',
     "cli includes \"framework/symbols.h\", an internal header of framework"),
    ("cli/forecast_command.cpp", '#include "manager/session_state.h"\n',
     "cli includes \"manager/session_state.h\", an internal header of manager"),
    # A subfolder including a later one of its library, or the library's entry at its top.
    ("procs/limdep/frame/procedure_context.h", '#include "procs/limdep/statements/reader.h"\n',
     "procs/limdep/frame includes \"procs/limdep/statements/reader.h\" from procs/limdep/statements"),
    ("procs/statespace/likelihood/objective.cpp", '#include "procs/statespace/step/step_main.h"\n',
     "procs/statespace/likelihood includes"),
    ("host/platform/journals.cpp", '#include "host/catalogues/texts.h"\n', "host/platform includes"),
    ("procs/limdep/model/setup.cpp", '#include "procs/limdep/proc_main.h"\n',
     "from the top of procs/limdep"),
    ("modules/vxlumen/module.cpp", '#include "modules/vxgarnet/module_words.h"\n',
     "modules/vxlumen includes \"modules/vxgarnet/module_words.h\" from modules/vxgarnet"),
    ("procs/limdep/scratch/notes.cpp", "int notes = 0;\n",
     "procs/limdep/scratch has no place in the order"),
]


def run_checker(files):
    with tempfile.TemporaryDirectory() as directory:
        root = pathlib.Path(directory)
        for name, text in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        done = subprocess.run([sys.executable, str(CHECKER), str(root)], capture_output=True,
                              text=True, check=False)
        return done.returncode, done.stdout


class CheckLayersTest(unittest.TestCase):
    def test_clean_tree_passes(self):
        code, output = run_checker(CLEAN_TREE)
        self.assertEqual(code, 0, output)
        self.assertEqual(output, "")

    def test_each_crossing_fails_naming_the_file(self):
        for name, text, report in CROSSINGS:
            with self.subTest(file=name):
                code, output = run_checker({**CLEAN_TREE, name: text})
                self.assertEqual(code, 1, output)
                self.assertIn(name + ":", output)
                self.assertIn(report, output)

    def test_repository_keeps_the_order(self):
        done = subprocess.run([sys.executable, str(CHECKER)], capture_output=True, text=True,
                              check=False)
        self.assertEqual(done.returncode, 0, done.stdout)


if __name__ == "__main__":
    unittest.main()
