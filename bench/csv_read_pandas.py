"""pandas' read of a CSV file into a data frame, timed around the read alone (wall and CPU)."""
import sys
import time

import pandas as pd

wall, cpu = time.perf_counter(), time.process_time()
frame = pd.read_csv(sys.argv[1])
print(f"read {time.perf_counter() - wall:.3f} {time.process_time() - cpu:.3f} rows={len(frame)}")
