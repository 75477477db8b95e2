# Writes lag_panel.csv: 120 simulated subjects observed in periods t = 1..6, a state dc (lo, mid,
# hi) that moves as a Markov chain, a regressor x, a binary outcome y from a probit model in x and
# the state one period earlier, y = 1[-0.2 + 0.7 x + b(dc at t - 1) + e > 0] with b = -0.5 (lo),
# 0 (mid), 0.6 (hi) and no lag term in period 1, and an ordinal outcome yo (0, 1, 2) from the same
# index cut at 0 and 1. Some subjects enter at period 2 and some skip one period, so an
# observation may have no observation of its subject one period earlier; the rows are shuffled.
# Run with /usr/bin/python3 from the repository's top folder.
import numpy as np

rng = np.random.default_rng(20261229)
states = ["lo", "mid", "hi"]
effect = {"lo": -0.5, "mid": 0.0, "hi": 0.6}
move = np.array([[0.6, 0.3, 0.1], [0.2, 0.6, 0.2], [0.1, 0.3, 0.6]])
rows = []
for s in range(1, 121):
    first = 2 if rng.random() < 0.1 else 1
    skipped = int(rng.integers(3, 6)) if rng.random() < 0.15 else 0
    state = int(rng.integers(0, 3))
    earlier = None
    for t in range(1, 7):
        state = int(rng.choice(3, p=move[state]))
        dc = states[state]
        x = rng.standard_normal()
        index = -0.2 + 0.7 * x + (effect[earlier] if earlier is not None else 0.0)
        latent = index + rng.standard_normal()
        # The outcome follows the state that the subject was in, observed or not.
        earlier = dc
        if t < first or t == skipped:
            continue
        y = int(latent > 0)
        yo = 0 if latent <= 0 else (1 if latent <= 1 else 2)
        rows.append(f"{s},{t},{dc},{x:.6f},{y},{yo}")
order = rng.permutation(len(rows))
with open("examples/data/lag_panel.csv", "w") as out:
    out.write("subject,t,dc,x,y,yo\n")
    out.write("\n".join(rows[k] for k in order) + "\n")
