# The module under test sits one directory up; the libraries come from CUMULON_LIB,
# SMOOTHEL_LIB and SQPE_LIB (set by CTest) or from the build tree.
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
