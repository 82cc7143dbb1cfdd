#!/usr/bin/env python3
"""How soon a key ends the show while the next page's photos are on their way: the show starts,
Right --right s after the first page is on screen, then Escape --keys s later; prints the time from
Escape until no process of the show's group is left, per run, with the load average. CONFIGDIR is
the $XDG_CONFIG_HOME whose settings choose the album (say one whose page 2 holds PPM photos with a
header comment of 150 MB, so the keys come while their headers are read).

  key_end.py TAVROSS CONFIGDIR [--display :N] [--right 3] [--keys 0.3,1,2] [--runs N]
"""
import argparse, os, signal, subprocess, sys, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from show_response import X, XT, XK_Right, group_alive, middle_row_colours, show_env, start_xvfb  # noqa: E402

XK_Escape = 0xff1b


def press(d, sym):
    key = X.XKeysymToKeycode(d, sym)
    XT.XTestFakeKeyEvent(d, key, 1, 0)
    XT.XTestFakeKeyEvent(d, key, 0, 0)
    X.XSync(d, 0)


def one(args, d, root, w, h, after):
    env = show_env(args.display)
    env['XDG_CONFIG_HOME'] = args.config
    proc = subprocess.Popen([args.tavross, '/s'], env=env, start_new_session=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    t0 = time.monotonic()
    while middle_row_colours(d, root, w, h) <= 300:
        if proc.poll() is not None or time.monotonic() - t0 > 60:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
            return None, 'no first page'
        time.sleep(0.005)
    first = time.monotonic()
    time.sleep(max(0.0, first + args.right - time.monotonic()))
    press(d, XK_Right)
    time.sleep(after)
    press(d, XK_Escape)
    key = time.monotonic()
    while group_alive(proc.pid) and time.monotonic() - key < 20:
        proc.poll()
        time.sleep(0.001)
    gone = time.monotonic() - key
    if group_alive(proc.pid):
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        return None, 'still there 20 s after the key'
    proc.wait()
    return gone * 1000, 'code %d' % proc.returncode


def main():
    p = argparse.ArgumentParser()
    p.add_argument('tavross')
    p.add_argument('config')
    p.add_argument('--display', default=':95')
    p.add_argument('--size', default='1920x1080')
    p.add_argument('--right', type=float, default=3.0)
    p.add_argument('--keys', default='0.3,1,2')
    p.add_argument('--runs', type=int, default=2)
    args = p.parse_args()
    w, h = (int(v) for v in args.size.split('x'))
    xvfb, d = start_xvfb(args.display, args.size)
    root = X.XDefaultRootWindow(d)
    try:
        for after in (float(v) for v in args.keys.split(',')):
            for run in range(args.runs):
                ms, what = one(args, d, root, w, h, after)
                print('key %.1f s after Right, run %d: %s ms (%s), load %.1f' %
                      (after, run + 1, '-' if ms is None else '%.0f' % ms, what, os.getloadavg()[0]), flush=True)
    finally:
        X.XCloseDisplay(d)
        xvfb.terminate()
        xvfb.wait()


if __name__ == '__main__':
    main()
