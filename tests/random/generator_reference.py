#!/usr/bin/python3
"""Independent reference outputs for the generator known-answer tests.

Each generator is written here from its published description (Vigna's xorshift papers,
O'Neill's PCG paper, Brent's xorgens, Salmon et al.'s Threefry, Appleby's MurmurHash3) in
plain Python integers, without the C++ code under test. Run it to print the values pasted
into generator_known_answers_test.cpp.
"""
M64 = (1 << 64) - 1
M32 = (1 << 32) - 1


def mix64(x):
    x ^= x >> 33
    x = (x * 0xff51afd7ed558ccd) & M64
    x ^= x >> 33
    x = (x * 0xc4ceb9fe1a85ec53) & M64
    x ^= x >> 33
    return x


def mix32(h):
    h ^= h >> 16
    h = (h * 0x85ebca6b) & M32
    h ^= h >> 13
    h = (h * 0xc2b2ae35) & M32
    h ^= h >> 16
    return h


def xor64(seed, n):
    x = seed
    out = []
    for _ in range(n):
        x ^= x >> 12
        x ^= (x << 25) & M64
        x ^= x >> 27
        out.append((x * 0x2545f4914f6cdd1d) & M64)
    return out


def xor128(seed, n):
    s0, s1 = seed, mix64((seed + 1) & M64)
    out = []
    for _ in range(n):
        a, b = s0, s1
        t = a ^ ((a << 23) & M64)
        s0 = b
        s1 = ((t ^ b ^ (t >> 17) ^ (b >> 26)) + b) & M64
        out.append(s1)
    return out


def xor_star(seed, n, words, a, b, c, mult):
    x = [seed] + [mix64((seed + j) & M64) for j in range(1, words)]
    p = 0
    out = []
    for _ in range(n):
        s0 = x[p]
        p = (p + 1) % words
        s1 = x[p]
        s1 ^= (s1 << a) & M64
        x[p] = s1 ^ s0 ^ (s1 >> b) ^ (s0 >> c)
        out.append((x[p] * mult) & M64)
    return out


def xorgens(seed, n):
    weyl = 0x61c8864680b583eb

    def scramble(v):
        v ^= (v << 10) & M64
        v ^= v >> 15
        v ^= (v << 4) & M64
        v ^= v >> 13
        return v

    v = seed
    for _ in range(64):
        v = scramble(v)
    w = v
    x = []
    for _ in range(64):
        v = scramble(v)
        w = (w + weyl) & M64
        x.append((v + w) & M64)
    i = 63

    def step():
        nonlocal i
        i = (i + 1) & 63
        t = x[i]
        vv = x[(i + 11) & 63]
        t ^= (t << 33) & M64
        t ^= t >> 26
        vv ^= (vv << 27) & M64
        vv ^= vv >> 29
        x[i] = vv ^ t

    for _ in range(256):
        step()
    out = []
    for _ in range(n):
        step()
        w = (w + weyl) & M64
        out.append((x[i] + (w ^ (w >> 27))) & M64)
    return out


def pcg64i(seed, n, stream=0):
    state, inc = (seed + 1) & M64, 1
    if stream:
        inc = (2 * stream + 1) & M64
        state = (state + 2 * stream) & M64
    out = []
    for _ in range(n):
        state = (state * 6364136223846793005 + inc) & M64
        w = (((state >> ((state >> 59) + 5)) ^ state) * 12605985483714917081) & M64
        out.append(w ^ (w >> 43))
    return out


def pcg32i(seed, n):
    state, inc = (seed + 1) & M32, 1
    out = []
    for _ in range(n):
        state = (state * 747796405 + inc) & M32
        w = (((state >> ((state >> 28) + 4)) ^ state) * 277803737) & M32
        out.append(w ^ (w >> 22))
    return out


def rotl(x, r, bits):
    mask = (1 << bits) - 1
    return ((x << r) | (x >> (bits - r))) & mask


def threefry(ctr, key, bits, rounds=20):
    """Threefry-2xW and -4x64 (Salmon et al. 2011), key schedule parity 0x1BD11BDAA9FC1A22."""
    mask = (1 << bits) - 1
    n = len(ctr)
    parity = 0x1BD11BDAA9FC1A22 if bits == 64 else 0x1BD11BDA
    ks = list(key) + [parity]
    for k in key:
        ks[n] ^= k
    if n == 2 and bits == 64:
        rot = [16, 42, 12, 31, 16, 32, 24, 21]
    elif n == 2:
        rot = [13, 15, 26, 6, 17, 29, 16, 24]
    else:
        rot = [(14, 16), (52, 57), (23, 40), (5, 37), (25, 33), (46, 12), (58, 22), (32, 32)]
    x = [(c + ks[i]) & mask for i, c in enumerate(ctr)]
    for r in range(rounds):
        if n == 2:
            x[0] = (x[0] + x[1]) & mask
            x[1] = rotl(x[1], rot[r % 8], bits) ^ x[0]
        else:
            ra, rb = rot[r % 8]
            if r % 2 == 0:
                x[0] = (x[0] + x[1]) & mask
                x[1] = rotl(x[1], ra, bits) ^ x[0]
                x[2] = (x[2] + x[3]) & mask
                x[3] = rotl(x[3], rb, bits) ^ x[2]
            else:
                x[0] = (x[0] + x[3]) & mask
                x[3] = rotl(x[3], ra, bits) ^ x[0]
                x[2] = (x[2] + x[1]) & mask
                x[1] = rotl(x[1], rb, bits) ^ x[2]
        if r % 4 == 3:
            s = r // 4 + 1
            for i in range(n):
                x[i] = (x[i] + ks[(s + i) % (n + 1)]) & mask
            x[n - 1] = (x[n - 1] + s) & mask
    return x


def murmur3_x86_32(data, seed):
    c1, c2 = 0xcc9e2d51, 0x1b873593
    h = seed & M32
    nblocks = len(data) // 4
    for i in range(nblocks):
        k = int.from_bytes(data[4 * i:4 * i + 4], "little")
        k = (k * c1) & M32
        k = rotl(k, 15, 32)
        k = (k * c2) & M32
        h ^= k
        h = rotl(h, 13, 32)
        h = (h * 5 + 0xe6546b64) & M32
    tail = data[4 * nblocks:]
    k = 0
    for i, b in enumerate(tail):
        k |= b << (8 * i)
    if tail:
        k = (k * c1) & M32
        k = rotl(k, 15, 32)
        k = (k * c2) & M32
        h ^= k
    h ^= len(data)
    return mix32(h)


if __name__ == "__main__":
    hx = lambda v: ", ".join("0x%016xull" % w for w in v)
    print("xor64", hx(xor64(1, 3)))
    print("xor128", hx(xor128(1, 3)))
    print("xor1024", hx(xor_star(1, 3, 16, 31, 11, 30, 0x106689d45497fdb5)))
    print("xor4096", hx(xor_star(1, 3, 64, 25, 3, 49, 0x74321163eec4a005)))
    print("xorgens", hx(xorgens(1, 3)))
    print("pcg64i", hx(pcg64i(1, 3)))
    print("pcg64i stream 3", hx(pcg64i(1, 3, 3)))
    print("pcg32i", ", ".join("0x%08xu" % w for w in pcg32i(1, 4)))
    print("mh3", hx([mix64(1), mix64(mix64(1))]))
    print("tf2x64 zero", hx(threefry([0, 0], [0, 0], 64)))
    print("tf2x64 ones", hx(threefry([M64, M64], [M64, M64], 64)))
    print("tf2x64 pi", hx(threefry([0x243f6a8885a308d3, 0x13198a2e03707344],
                                   [0xa4093822299f31d0, 0x082efa98ec4e6c89], 64)))
    print("tf2x32 zero", ["0x%08x" % w for w in threefry([0, 0], [0, 0], 32)])
    print("tf2x32 pi", ["0x%08x" % w for w in threefry([0x243f6a88, 0x85a308d3],
                                                       [0x13198a2e, 0x03707344], 32)])
    print("tf4x64 zero", hx(threefry([0] * 4, [0] * 4, 64)))
    print("tf4x64 pi", hx(threefry([0x243f6a8885a308d3, 0x13198a2e03707344, 0xa4093822299f31d0,
                                    0x082efa98ec4e6c89],
                                   [0x452821e638d01377, 0xbe5466cf34e90c6c, 0xc0ac29b7c97c50dd,
                                    0x3f84d5b5b5470917], 64)))
    print("fry2x64 seed 1", hx(threefry([1, 0], [1, mix64(2)], 64)))
    print("fry2x32 seed 1", ["0x%08x" % w for w in threefry([1, 0], [1, mix32(2)], 32)])
    print("fry4x64 seed 7", hx(threefry([1, 0, 0, 0], [7, mix64(8), mix64(9), mix64(10)], 64)))
    for data, seed in [(b"", 0), (b"", 1), (b"", 0xffffffff), (b"\0\0\0\0", 0),
                       (b"aaaa", 0x9747b28c), (b"Hello, world!", 0x9747b28c),
                       (b"The quick brown fox jumps over the lazy dog", 0x9747b28c)]:
        print("murmur", data, hex(seed), "0x%08x" % murmur3_x86_32(data, seed))
