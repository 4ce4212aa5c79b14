import os
    # VELK: how do I list files
x = 1
