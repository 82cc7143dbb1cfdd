#!/usr/bin/env python3
"""How long each page of the real show stays on screen, as a ratio of its show time, on an album of
24-megapixel photos in one format, at rest or beside busy loops.

  page_times.py TAVROSS --format EXT [--show S] [--busy N] [--seconds T] [--runs N] [--right S]

--show: the page's show time in seconds, written into a copy of the album's settings (default 2).
--busy: that many busy loops run beside the show (say twice the processors).
--seconds: how long one run watches the screen (default: long enough for five pages at rest).
--right: press Right every S seconds instead of leaving the pages to the show's own timing; the run
  then also counts the decoding child processes it saw start (JPEG-2000 photos decode in them).
A page counts as on screen from the moment the screen's middle row changes to new photo content
(many distinct colours) until it changes again; the last page of a run, still on screen when the
run ends, is not counted. Prints per run the first page's time after the start, the pages shown and
the shortest and median page as a ratio of the show time; below 1 is a page cut short.
The album comes from show_response.py's --format (made once under --albums)."""
import argparse, hashlib, json, os, statistics, subprocess, sys, time

import show_response as sr
from gallery_run import KEY, find_key


def choose_show_time(secs):
    """TavSSCfg's Show Secs (a 32-bit value at byte 8) in the settings of this run."""
    reg = os.path.join(os.environ['XDG_CONFIG_HOME'], 'Orbanel', 'registry.json')
    with open(reg) as f:
        doc = json.load(f)
    values = doc['keys'][find_key(doc['keys'], KEY)]
    name = find_key(values, 'TavSSCfg')
    cfg = bytearray.fromhex(values[name]['value'])
    cfg[8:12] = int(secs).to_bytes(4, 'little', signed=True)
    values[name]['value'] = cfg.hex()
    with open(reg, 'w') as f:
        json.dump(doc, f)


def middle_row(d, root, w, h):
    """The screen's middle row: a digest of its pixels and the number of distinct colours."""
    img = sr.X.XGetImage(d, root, 0, h // 2, w, 1, 0xffffffff, 2)
    if not img:
        return b'', 0
    xi = sr.XImage.from_address(img)
    row = sr.ctypes.string_at(xi.data, w * 4)
    sr.X.XFree(sr.ctypes.c_void_p(xi.data))
    sr.X.XFree(sr.ctypes.c_void_p(img))
    return hashlib.blake2b(row, digest_size=8).digest(), len({row[i:i + 3] for i in range(0, len(row), 4)})


def one_run(args, d, root, w, h):
    t0 = time.monotonic()
    proc = subprocess.Popen([args.tavross, '/s'], env=sr.show_env(args.display),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shown = []  # monotonic times at which a new picture came
    last = None
    children = set()
    next_key = t0 + args.right if args.right else None
    while time.monotonic() - t0 < args.seconds and proc.poll() is None:
        digest, colours = middle_row(d, root, w, h)
        if colours > 300 and digest != last:
            shown.append(time.monotonic())
            last = digest
        if args.right:
            children |= sr.decoding_children(proc.pid)
            if time.monotonic() >= next_key:
                key = sr.X.XKeysymToKeycode(d, sr.XK_Right)
                sr.XT.XTestFakeKeyEvent(d, key, 1, 0)
                sr.XT.XTestFakeKeyEvent(d, key, 0, 0)
                sr.X.XSync(d, 0)
                next_key += args.right
        time.sleep(0.01)
    ended_early = proc.poll() is not None
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()
    first = shown[0] - t0 if shown else None
    times = [b - a for a, b in zip(shown, shown[1:])]
    return first, times, len(children), ended_early


def main():
    p = argparse.ArgumentParser()
    p.add_argument('tavross')
    p.add_argument('--show', type=int, default=2)
    p.add_argument('--busy', type=int, default=0)
    p.add_argument('--seconds', type=float, default=None)
    p.add_argument('--runs', type=int, default=3)
    p.add_argument('--right', type=float, default=None)
    p.add_argument('--display', default=':58')
    p.add_argument('--size', default='1920x1080')
    sr.add_format_options(p)
    args = p.parse_args()
    if not args.format:
        sys.exit('give --format')
    args.seconds = args.seconds or max(15.0, 6.0 * args.show + 8.0)
    sr.use_format_album(args)
    choose_show_time(args.show)
    w, h = (int(v) for v in args.size.split('x'))
    xvfb, d = sr.start_xvfb(args.display, args.size)
    busy = [subprocess.Popen(['sh', '-c', 'while :; do :; done']) for _ in range(args.busy)]
    try:
        root = sr.X.XDefaultRootWindow(d)
        for i in range(args.runs):
            load = os.getloadavg()[0]
            first, times, children, ended = one_run(args, d, root, w, h)
            ratios = [t / args.show for t in times]
            line = 'run %d: %s show %d s, busy %d, load %.1f: first page %s, %d pages shown' % (
                i + 1, args.format, args.show, args.busy, load,
                '-' if first is None else '%.2f s' % first, len(times) + (first is not None))
            if ratios:
                line += ', shortest %.2f, median %.2f of the show time' % (min(ratios), statistics.median(ratios))
            if args.right:
                line += ', %d decoding children seen' % children
            if ended:
                line += ' (ended by itself)'
            print(line, flush=True)
            time.sleep(0.5)
    finally:
        for b in busy:
            b.kill()
        xvfb.terminate()


if __name__ == '__main__':
    main()
