#!/usr/bin/env python3
"""The benchmark's input and Python's side of it.

  formats_bench.py generate PATH   writes the 10 MB JSON array of small records
  formats_bench.py time PATH       prints "decode ms" and "encode ms", each the
                                   best of five runs of json.loads / json.dumps
"""
import json
import sys
import time

SIZE = 10 * 1024 * 1024


def generate(path):
    records = []
    size = 2
    index = 0
    while size < SIZE:
        record = {"id": index, "name": "relay-%d" % index, "port": 8000 + index % 1000,
                  "active": index % 3 == 0, "weight": (index % 97) / 8.0,
                  "tags": ["local", "tag-%d" % (index % 13)]}
        size += len(json.dumps(record, separators=(",", ":"))) + 1
        records.append(record)
        index += 1
    with open(path, "w", encoding="utf-8") as out:
        out.write(json.dumps(records, separators=(",", ":")))


def best(action, runs=5):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        action()
        times.append((time.perf_counter() - start) * 1000)
    return min(times)


def timed(path):
    with open(path, encoding="utf-8") as source:
        text = source.read()
    value = json.loads(text)
    print("decode %.2f" % best(lambda: json.loads(text)))
    print("encode %.2f" % best(lambda: json.dumps(value, separators=(",", ":"))))


if __name__ == "__main__":
    {"generate": generate, "time": timed}[sys.argv[1]](sys.argv[2])
