#!/usr/bin/env python3
"""A small tool: counts words."""
import sys
from collections import Counter

class WordCounter(Counter):
    def __init__(self, text: str, *, lower=True):
        super().__init__()
        self.lower = lower
        for w in text.split():
            self[w.lower() if lower else w] += 1

    @property
    def top(self) -> list[tuple[str, int]]:
        return self.most_common(3)

def main(argv=None):
    data = sys.stdin.read()
    c = WordCounter(data)
    print(f"top: {c.top!r} of {len(c)}", 0x1F, 1.5e-3)
    return 0 if c else 1

if __name__ == "__main__":
    raise SystemExit(main())
