"""python3 -m kt: the status tool ktstat."""
import sys

from .ktstat import main

sys.exit(main())
