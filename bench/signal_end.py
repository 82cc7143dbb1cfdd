#!/usr/bin/env python3
"""Times the real show's end after a signal under Xvfb: from the signal to the moment no process
of the show's group is left, once on a page and once in the gallery, at 1080p and at 4K.

  signal_end.py TAVROSS [--runs N] [--signal TERM|INT|HUP] [--sizes 1920x1080,3840x2160]
                        [--settle S | --at S | --after-child MS] [--group] [--display :N]
                        [--format EXT [--pages N]] [--pattern FILE]

The album and its settings come from $XDG_CONFIG_HOME (tools/makedemo FOLDER --use, or
tools/makecamalbum FOLDER 3 --use 600), or with --format from an album of photos in that format
(see show_response.py); --pattern FILE makes FILE the settings' own background pattern. A page run sends the signal --settle seconds after the first page is on
screen, or with --at that many seconds after the start, whatever is on screen then (page runs
only); a gallery run presses G at the first page and sends the signal --settle seconds later,
while the gallery walks (or stands at a picture in its photo window). Each size gets an X server
of its own. --after-child MS sends the signal MS milliseconds after the show's first decoding
child process appears (a JPEG-2000 album; page runs only); --group sends it to the show's whole
process group, as a terminal's Ctrl+C or a service manager does, instead of the program alone.

Times are printed per run with the load average; the summary gives each case's median as a ratio
of the 150 ms the show is allowed, and the gallery's median as a ratio of the pages' in the same
runs, which a busy machine changes less than the times themselves."""
import argparse, ctypes, os, signal, statistics, subprocess, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from show_response import (X, XT, XK_g, add_format_options, decoding_children, group_alive,  # noqa: E402
                           middle_row_colours, show_env, start_xvfb, use_format_album)

X.XCloseDisplay.argtypes = [ctypes.c_void_p]
BUDGET_MS = 150.0


def one_run(args, d, root, w, h, gallery):
    """Milliseconds from the signal until the group is gone, or None with a reason."""
    proc = subprocess.Popen([args.tavross, '/s'], env=show_env(args.display), start_new_session=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    t0 = time.monotonic()

    def wait_until(ready, what, pause):
        """None once ready() holds, else why the run ends here."""
        while not ready():
            if proc.poll() is not None:
                return 'ended by itself'
            if time.monotonic() - t0 > 60:
                os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
                return 'no %s within 60 s' % what
            time.sleep(pause)
        return None

    if args.at is not None:
        time.sleep(args.at)
    elif args.after_child is not None:
        why = wait_until(lambda: decoding_children(proc.pid), 'decoding child', 0.001)
        if why:
            return None, why
        time.sleep(args.after_child / 1000.0)
    else:
        why = wait_until(lambda: middle_row_colours(d, root, w, h) > 300, 'page', 0.01)
        if why:
            return None, why
        if gallery:
            key = X.XKeysymToKeycode(d, XK_g)
            XT.XTestFakeKeyEvent(d, key, 1, 0)
            XT.XTestFakeKeyEvent(d, key, 0, 0)
            X.XSync(d, 0)
        time.sleep(args.settle)
    if proc.poll() is not None:
        return None, 'ended before the signal'
    sent = time.monotonic()
    if args.group:
        os.killpg(proc.pid, args.signo)
    else:
        os.kill(proc.pid, args.signo)
    while (proc.poll() is None or group_alive(proc.pid)) and time.monotonic() - sent < 20:
        time.sleep(0.001)
    gone = (time.monotonic() - sent) * 1000
    if proc.poll() is None or group_alive(proc.pid):
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        return None, 'still running 20 s after the signal'
    if proc.returncode != 0:
        return gone, 'exit status %d' % proc.returncode
    return gone, ''


def main():
    p = argparse.ArgumentParser()
    p.add_argument('tavross')
    p.add_argument('--runs', type=int, default=5)
    p.add_argument('--signal', default='TERM', choices=['TERM', 'INT', 'HUP'])
    p.add_argument('--sizes', default='1920x1080,3840x2160')
    p.add_argument('--settle', type=float, default=3.0)
    p.add_argument('--display', default=':147')
    p.add_argument('--at', type=float, default=None,
                   help='signal this many seconds after the start instead of after the first page (page runs only)')
    p.add_argument('--after-child', type=float, default=None,
                   help='signal this many milliseconds after the first decoding child appears (page runs only)')
    p.add_argument('--group', action='store_true', help="signal the show's whole process group")
    add_format_options(p)
    args = p.parse_args()
    use_format_album(args)
    args.signo = getattr(signal, 'SIG' + args.signal)
    cases = ('pages',) if args.at is not None or args.after_child is not None else ('pages', 'gallery')
    summary = []
    for size in args.sizes.split(','):
        w, h = (int(v) for v in size.split('x'))
        xvfb, d = start_xvfb(args.display, size)
        times = {'pages': [], 'gallery': []}
        loads = []
        try:
            root = X.XDefaultRootWindow(d)
            for i in range(args.runs):
                # Pages and gallery alternate, so that both meet the same spells of load.
                for case in cases:
                    load = os.getloadavg()[0]
                    loads.append(load)
                    ms, why = one_run(args, d, root, w, h, case == 'gallery')
                    print('%s %-7s run %d: load %.1f  SIG%s to gone %s %s' % (
                        size, case, i + 1, load, args.signal, '-' if ms is None else '%.0f ms' % ms, why), flush=True)
                    if ms is not None and not why:
                        times[case].append(ms)
                    time.sleep(0.3)
        finally:
            X.XCloseDisplay(d)
            xvfb.terminate()
            xvfb.wait()
        summary.append((size, times, loads))
    print()
    for size, times, loads in summary:
        line = '%s%s (load %.1f-%.1f):' % (size, ' ' + args.format if args.format else '', min(loads), max(loads))
        for case in ('pages', 'gallery'):
            t = times[case]
            if t:
                med = statistics.median(t)
                line += '  %s median %.0f ms (%.0f-%.0f) = %.2f x budget' % (case, med, min(t), max(t), med / BUDGET_MS)
        if times['pages'] and times['gallery']:
            line += '  gallery/pages %.2f' % (statistics.median(times['gallery']) / statistics.median(times['pages']))
        print(line)


if __name__ == '__main__':
    main()
