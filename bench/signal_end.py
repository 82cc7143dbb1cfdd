#!/usr/bin/env python3
"""Times the real show's end after a signal under Xvfb: from the signal to the moment no process
of the show's group is left, once on a page and once in the gallery, at 1080p and at 4K.

  signal_end.py TAVROSS [--runs N] [--signal TERM|INT|HUP] [--sizes 1920x1080,3840x2160]
                        [--settle S] [--display :N]

The album and its settings come from $XDG_CONFIG_HOME (tools/makedemo FOLDER --use, or
tools/makecamalbum FOLDER 3 --use 600). A page run sends the signal --settle seconds after the
first page is on screen; a gallery run presses G at the first page and sends the signal --settle
seconds later, while the gallery walks (or stands at a picture in its photo window). Each size
gets an X server of its own.

Times are printed per run with the load average; the summary gives each case's median as a ratio
of the 150 ms the show is allowed, and the gallery's median as a ratio of the pages' in the same
runs, which a busy machine changes less than the times themselves."""
import argparse, ctypes, os, signal, statistics, subprocess, sys, time

X = ctypes.CDLL('libX11.so.6')
XT = ctypes.CDLL('libXtst.so.6')
X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XCloseDisplay.argtypes = [ctypes.c_void_p]
X.XDefaultRootWindow.restype = ctypes.c_ulong
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XGetImage.restype = ctypes.c_void_p
X.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
X.XKeysymToKeycode.restype = ctypes.c_ubyte
X.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
X.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
X.XFree.argtypes = [ctypes.c_void_p]
XT.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
XK_g = 0x67
BUDGET_MS = 150.0


class XImage(ctypes.Structure):
    _fields_ = [('w', ctypes.c_int), ('h', ctypes.c_int), ('xo', ctypes.c_int), ('fmt', ctypes.c_int),
                ('data', ctypes.c_void_p), ('bo', ctypes.c_int), ('bu', ctypes.c_int), ('bbo', ctypes.c_int),
                ('bp', ctypes.c_int), ('depth', ctypes.c_int), ('bpl', ctypes.c_int), ('bpp', ctypes.c_int)]


def middle_row_colours(d, root, w, h):
    img = X.XGetImage(d, root, 0, h // 2, w, 1, 0xffffffff, 2)
    if not img:
        return 0
    xi = XImage.from_address(img)
    row = ctypes.string_at(xi.data, w * 4)
    colours = len({row[i:i + 3] for i in range(0, len(row), 4)})
    X.XFree(ctypes.c_void_p(xi.data))
    X.XFree(ctypes.c_void_p(img))
    return colours


def start_xvfb(display, size):
    xvfb = subprocess.Popen(['Xvfb', display, '-screen', '0', size + 'x24', '-nolisten', 'tcp'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(200):
        d = X.XOpenDisplay(display.encode())
        if d:
            return xvfb, d
        time.sleep(0.02)
    xvfb.kill()
    sys.exit('Xvfb did not start on ' + display)


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False


def one_run(args, d, root, w, h, gallery):
    """Milliseconds from the signal until the group is gone, or None with a reason."""
    env = dict(os.environ, DISPLAY=args.display, QT_QPA_PLATFORM='xcb')
    env.setdefault('TAVROSS_AUDIO_SINK', 'fakesink sync=true')
    proc = subprocess.Popen([args.tavross, '/s'], env=env, start_new_session=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    t0 = time.monotonic()
    while middle_row_colours(d, root, w, h) <= 300:
        if proc.poll() is not None:
            return None, 'ended by itself'
        if time.monotonic() - t0 > 60:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            return None, 'no page within 60 s'
        time.sleep(0.01)
    if gallery:
        key = X.XKeysymToKeycode(d, XK_g)
        XT.XTestFakeKeyEvent(d, key, 1, 0)
        XT.XTestFakeKeyEvent(d, key, 0, 0)
        X.XSync(d, 0)
    time.sleep(args.settle)
    if proc.poll() is not None:
        return None, 'ended before the signal'
    sent = time.monotonic()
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
    args = p.parse_args()
    args.signo = getattr(signal, 'SIG' + args.signal)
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
                for case in ('pages', 'gallery'):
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
        line = '%s (load %.1f-%.1f):' % (size, min(loads), max(loads))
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
