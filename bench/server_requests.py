#!/usr/bin/env python3
"""Counts the requests a process made to the Wine server, from a trace of a
server started with `wineserver -f -d1` (every request on a line of its own,
headed by the id of the thread that made it).

    server_requests.py TRACE UNIX_PID RANGES [--by-name]

RANGES: "A:B A:B ..." line numbers of the trace (a request on a line after A
and up to B counts). The process's threads are found from the trace: its
first thread names the process's Unix pid, and every thread it or its other
threads made in the same process joins it. Prints the number of requests
(with --by-name also a line per request name, the most first).
"""
import collections
import re
import sys

FIRST = re.compile(r'^([0-9a-f]{4}): init_first_thread\( unix_pid=(\d+),')
NEW_THREAD = re.compile(r'^([0-9a-f]{4}): new_thread\( process=([0-9a-f]+),')
NEW_THREAD_REPLY = re.compile(r'^([0-9a-f]{4}): new_thread\(\) = 0 \{ tid=([0-9a-f]{4})')
REQUEST = re.compile(r'^([0-9a-f]{4}): ([a-z_0-9]+)\( ')


def main():
    trace, pid = sys.argv[1], int(sys.argv[2])
    ranges = sorted(tuple(int(x) for x in r.split(':')) for r in sys.argv[3].split())
    by_name = '--by-name' in sys.argv[4:]
    last = max(b for _, b in ranges) if ranges else 0
    threads, asked_here = set(), {}
    counts = collections.Counter()
    r = 0
    with open(trace, errors='replace') as f:
        for number, line in enumerate(f, 1):
            if number > last:
                break
            m = FIRST.match(line)
            if m and int(m.group(2)) == pid:
                threads.add(m.group(1))
                continue
            m = NEW_THREAD.match(line)
            if m:
                # (A thread made in the process itself: process ffffffff.)
                asked_here[m.group(1)] = m.group(2) == 'ffffffff'
                continue
            m = NEW_THREAD_REPLY.match(line)
            if m:
                if m.group(1) in threads and asked_here.get(m.group(1)):
                    threads.add(m.group(2))
                continue
            while r < len(ranges) and number > ranges[r][1]:
                r += 1
            if r == len(ranges) or number <= ranges[r][0]:
                continue
            m = REQUEST.match(line)
            if m and m.group(1) in threads:
                counts[m.group(2)] += 1
    print(sum(counts.values()))
    if by_name:
        for name, n in counts.most_common():
            print(f'{n:8d} {name}')


if __name__ == '__main__':
    main()
