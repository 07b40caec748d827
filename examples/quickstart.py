"""A first look at brevantis."""

import brevantis

print(f"brevantis {brevantis.__version__}")
