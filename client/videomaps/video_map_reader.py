#!/usr/bin/python3
"""An independent reader of one video map file, as a renderer would be.

Waits for the file, maps it, and takes every picture and text the writer
hands over (storing state 0 after each) until the writer marks the map closed
(state 2). Each picture must be whole: every byte of its area carries one
stamp, and stamps must only grow. Prints one JSON line with what it saw and
exits 0 once the map is closed, 1 on a time-out.

usage: video_map_reader.py PATH [SECONDS]
"""
import json
import mmap
import os
import sys
import time

HEADER = 5
FILE_BYTES = HEADER + 704 * 576 * 3
FREE, PICTURE, CLOSED, TEXT = 0, 1, 2, 11


def main():
    path = sys.argv[1]
    deadline = time.monotonic() + (float(sys.argv[2]) if len(sys.argv) > 2 else 30.0)
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            print(json.dumps({"error": "no file"}))
            return 1
        time.sleep(0.002)
    with open(path, "r+b") as handle:
        status = os.fstat(handle.fileno())
        view = mmap.mmap(handle.fileno(), 0)
    seen = {"size": status.st_size, "mode": oct(status.st_mode & 0o777), "inode": status.st_ino,
            "pictures": 0, "sizes": [], "stamps": [], "whole": True, "texts": [], "closed": False}
    while time.monotonic() < deadline:
        state = view[0]
        if state == CLOSED:
            seen["closed"] = True
            seen["area_zeroed"] = view[1:].count(0) == FILE_BYTES - 1
            break
        if state == PICTURE:
            width = int.from_bytes(view[1:3], "big")
            height = int.from_bytes(view[3:5], "big")
            area = view[HEADER:HEADER + width * height * 3]
            stamp = area[0] if area else -1
            seen["pictures"] += 1
            if [width, height] not in seen["sizes"]:
                seen["sizes"].append([width, height])
            if not area or area.count(stamp) != len(area):
                seen["whole"] = False
            seen["stamps"].append(stamp)
            view[0] = FREE
        elif state == TEXT:
            length = int.from_bytes(view[1:3], "big")
            seen["texts"].append([view[HEADER:HEADER + length - 1].decode("utf-8", "replace"),
                                  int.from_bytes(view[3:5], "big")])
            view[0] = FREE
        else:
            time.sleep(0.002)
    stamps = seen["stamps"]
    seen["increasing"] = all(a < b for a, b in zip(stamps, stamps[1:]))
    print(json.dumps(seen))
    return 0 if seen["closed"] else 1


if __name__ == "__main__":
    sys.exit(main())
