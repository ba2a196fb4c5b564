"""Runs the browser page's tests (every test_*.py here, or the modules or
tests named) and closes with one line of counts.
    /usr/bin/python3 tests/web/run.py [test_page[.Served[.test_...]] ...]"""

import sys

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

loader = unittest.TestLoader()
suite = loader.loadTestsFromNames(sys.argv[1:]) if len(sys.argv) > 1 else loader.discover(str(HERE))
result = unittest.TextTestRunner(verbosity=2).run(suite)
# A failing subtest fails its test once, however many of its cases fail.
failed_tests = {getattr(test, "test_case", test).id() for test, _ in result.failures + result.errors}
failed = len(failed_tests)
skipped = len(result.skipped)
passed = max(result.testsRun - failed - skipped, 0)
print(f"web: {passed} passed, {failed} failed, {skipped} skipped")
sys.exit(0 if result.wasSuccessful() else 1)
